#include "page_tree_rebuild.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace norvane::core {

namespace {

// The attributes a page takes from the nodes above it when it has none of its own.
constexpr std::array<const char*, 4> kInheritedKeys = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

// The inherited attributes met on the way down to a node, nearest last.
using Inherited = std::array<QPDFObjectHandle, kInheritedKeys.size()>;

void take_inherited(QPDFObjectHandle node, Inherited& inherited) {
  for (std::size_t k = 0; k < kInheritedKeys.size(); ++k) {
    if (node.hasKey(kInheritedKeys[k])) inherited[k] = node.getKey(kInheritedKeys[k]);
  }
}

void give_inherited(QPDFObjectHandle page, const Inherited& inherited) {
  for (std::size_t k = 0; k < kInheritedKeys.size(); ++k) {
    if (inherited[k].isInitialized() && !page.hasKey(kInheritedKeys[k])) {
      page.replaceKey(kInheritedKeys[k], inherited[k]);
    }
  }
}

// The pages under the tree's root in order, each node visited once. Walked with a list
// of its own, not the call stack: a tree may be as deep as the file has objects.
std::vector<QPDFObjectHandle> walked_pages(QPDFObjectHandle root) {
  std::vector<QPDFObjectHandle> pages;
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, Inherited>> to_visit{{root, Inherited{}}};
  while (!to_visit.empty()) {
    auto [node, inherited] = std::move(to_visit.back());
    to_visit.pop_back();
    if (!node.isDictionary()) continue;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    if (node.getKey("/Type").isNameAndEquals("/Page")) {
      give_inherited(node, inherited);
      pages.push_back(node);
      continue;
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    take_inherited(node, inherited);
    for (int i = kids.getArrayNItems(); i-- > 0;) to_visit.emplace_back(kids.getArrayItem(i), inherited);
  }
  return pages;
}

// Every object marked as a page, in object-number order, each given what its /Parent
// chain holds (nearest first, each node once).
std::vector<QPDFObjectHandle> marked_pages(QPDF& pdf) {
  std::vector<QPDFObjectHandle> pages;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) pages.push_back(object);
  }
  std::sort(pages.begin(), pages.end(),
            [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjGen() < b.getObjGen(); });
  for (QPDFObjectHandle page : pages) {
    std::vector<QPDFObjectHandle> chain;
    std::set<QPDFObjGen> seen{page.getObjGen()};
    for (QPDFObjectHandle node = page.getKey("/Parent"); node.isDictionary(); node = node.getKey("/Parent")) {
      if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
      chain.push_back(node);
    }
    Inherited inherited;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) take_inherited(*it, inherited);
    give_inherited(page, inherited);
  }
  return pages;
}

}  // namespace

bool page_tree_too_deep(QPDF& pdf) {
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, std::size_t>> to_visit{{pdf.getRoot().getKey("/Pages"), 1}};
  while (!to_visit.empty()) {
    auto [node, depth] = std::move(to_visit.back());
    to_visit.pop_back();
    if (!node.isDictionary()) continue;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    if (depth > kMaxPageTreeDepth) return true;
    for (int i = kids.getArrayNItems(); i-- > 0;) to_visit.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return false;
}

bool rebuild_page_tree(QPDF& pdf) {
  QPDFObjectHandle catalog = pdf.getRoot();
  std::vector<QPDFObjectHandle> pages = walked_pages(catalog.getKey("/Pages"));
  if (pages.empty()) pages = marked_pages(pdf);
  if (pages.empty()) return false;
  QPDFObjectHandle tree = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle page : pages) {
    if (!page.isIndirect()) page = pdf.makeIndirectObject(page);
    page.replaceKey("/Parent", tree);
    kids.appendItem(page);
  }
  tree.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  catalog.replaceKey("/Pages", tree);
  pdf.updateAllPagesCache();
  return true;
}

}  // namespace norvane::core
