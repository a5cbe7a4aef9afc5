#include "pages_copy.h"

#include <algorithm>
#include <map>
#include <set>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ops_document.h"

namespace norvane::core {

namespace {

constexpr const char* kInheritable[] = {"/MediaBox", "/CropBox", "/Rotate", "/Resources"};

// Whether a node of the page tree above the pages holds an attribute its pages
// inherit. Each node is looked at once, so a tree that loops ends.
bool tree_holds_inheritable(QPDFObjectHandle root) {
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending{root};
  while (!pending.empty()) {
    QPDFObjectHandle node = pending.back();
    pending.pop_back();
    if (!node.isDictionary()) continue;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;  // a page
    for (const char* key : kInheritable) {
      if (node.hasKey(key)) return true;
    }
    for (QPDFObjectHandle kid : kids.aitems()) pending.push_back(kid);
  }
  return false;
}

// The annotations of the pages, by object.
std::set<QPDFObjGen> annotations_of(std::vector<QPDFObjectHandle> pages) {
  std::set<QPDFObjGen> found;
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (annot.isIndirect() && annot.isDictionary()) found.insert(annot.getObjGen());
    }
  }
  return found;
}

bool is_popup(QPDFObjectHandle annot) { return annot.getKey("/Subtype").isNameAndEquals("/Popup"); }

// A pop-up belongs to the markup annotation that is its parent. Among the pages'
// annotations, a pop-up whose parent is not one of them is left out, and a markup
// whose pop-up is not one of them loses the link.
void drop_stray_popups(std::vector<QPDFObjectHandle> pages) {
  std::set<QPDFObjGen> carried = annotations_of(pages);
  const auto among = [&](QPDFObjectHandle ref) { return ref.isIndirect() && carried.count(ref.getObjGen()) > 0; };
  const auto stray = [&](QPDFObjectHandle annot) {
    return annot.isDictionary() && is_popup(annot) && annot.hasKey("/Parent") && !among(annot.getKey("/Parent"));
  };
  std::set<QPDFObjGen> left_out;
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (annot.isIndirect() && stray(annot)) left_out.insert(annot.getObjGen());
    }
  }
  for (const QPDFObjGen& og : left_out) carried.erase(og);
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    std::vector<QPDFObjectHandle> kept;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (annot.isDictionary()) {
        if ((annot.isIndirect() && left_out.count(annot.getObjGen()) > 0) || stray(annot)) continue;
        if (annot.hasKey("/Popup") && !among(annot.getKey("/Popup"))) annot.removeKey("/Popup");
      }
      kept.push_back(annot);
    }
    if (kept.size() != static_cast<std::size_t>(annots.getArrayNItems()))
      page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
  }
}

std::vector<QPDFObjectHandle> annotation_list(QPDFObjectHandle page) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  return annots.isArray() ? annots.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
}

// Joining a copied page's fields to the form replaces each of its annotations with a
// copy of its own, in the same order; a markup's /Popup and its pop-up's /Parent
// still name the annotations that were replaced. They are pointed at the
// replacements, on whichever of the copied pages those are.
void relink_replaced_annotations(const std::vector<std::vector<QPDFObjectHandle>>& before,
                                 const std::vector<QPDFObjectHandle>& pages) {
  std::map<QPDFObjGen, QPDFObjectHandle> replaced;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::vector<QPDFObjectHandle> after = annotation_list(pages[k]);
    if (after.size() != before[k].size()) continue;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (before[k][i].isIndirect() && after[i].isIndirect() && before[k][i].getObjGen() != after[i].getObjGen())
        replaced.emplace(before[k][i].getObjGen(), after[i]);
    }
  }
  if (replaced.empty()) return;
  const auto relink = [&](QPDFObjectHandle annot, const char* key) {
    QPDFObjectHandle ref = annot.getKey(key);
    if (!ref.isIndirect()) return;
    auto found = replaced.find(ref.getObjGen());
    if (found != replaced.end()) annot.replaceKey(key, found->second);
  };
  for (QPDFObjectHandle page : pages) {
    for (QPDFObjectHandle annot : annotation_list(page)) {
      if (!annot.isDictionary()) continue;
      relink(annot, "/Popup");
      if (is_popup(annot)) relink(annot, "/Parent");
    }
  }
}

}  // namespace

namespace {

// The source of a copy, read once: its page list and its form.
struct CopySource {
  QPDF& pdf;
  std::vector<QPDFPageObjectHelper> pages;
  QPDFAcroFormDocumentHelper form;
  explicit CopySource(QPDF& from) : pdf(from), pages(QPDFPageDocumentHelper(from).getAllPages()), form(from) {}
};

// Inserts the source's pages at the indices in `pages` into `target` before its page
// `at` (past its last page: after it), and writes the target.
Outcome<std::vector<std::uint8_t>> copy_into(CopySource& source, Document& target,
                                             const std::vector<std::uint64_t>& pages, std::uint64_t at) {
  const std::vector<QPDFPageObjectHelper>& src_list = source.pages;
  for (std::uint64_t p : pages) {
    if (p >= src_list.size()) return core_error("pages", "That page isn’t in the PDF.");
  }
  QPDFPageDocumentHelper to_pages(*target.pdf);
  const std::vector<QPDFPageObjectHelper> before = to_pages.getAllPages();
  const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(at, before.size()));
  // Adding a page of another file copies it with what it inherits and everything
  // it refers to, its references turned to the copies.
  for (std::uint64_t p : pages) {
    if (first < before.size())
      to_pages.addPageAt(src_list[p], true, before[first]);
    else
      to_pages.addPage(src_list[p], false);
  }
  const std::vector<QPDFPageObjectHelper> after = to_pages.getAllPages();
  std::vector<QPDFObjectHandle> copied;
  for (std::size_t k = 0; k < pages.size(); ++k) copied.push_back(after[first + k].getObjectHandle());
  // The pages' fields become fields of this file's form, with the default
  // resources their appearances name.
  QPDFAcroFormDocumentHelper to_form(*target.pdf);
  if (source.form.hasAcroForm()) {
    std::vector<std::vector<QPDFObjectHandle>> listed;
    for (QPDFObjectHandle page : copied) listed.push_back(annotation_list(page));
    for (std::size_t k = 0; k < pages.size(); ++k)
      to_form.fixCopiedAnnotations(copied[k], src_list[pages[k]].getObjectHandle(), source.form);
    relink_replaced_annotations(listed, copied);
  }
  drop_stray_popups(copied);
  return save_document(target);
}

// A new file with no pages.
Document empty_document() {
  Document target;
  target.pdf = QPDF::create();
  target.pdf->emptyPDF();
  return target;
}

}  // namespace

Outcome<std::vector<std::uint8_t>> copy_pages(std::optional<std::span<const std::uint8_t>> into,
                                              std::span<const std::uint8_t> from,
                                              const std::vector<std::uint64_t>& pages, std::uint64_t at) {
  // The source stays open until the file is written: the copied streams' data is
  // read from it then.
  Outcome<Document> source = open_borrowed(from, std::nullopt);
  if (!source) return source.error();
  Document target;
  if (into) {
    Outcome<Document> opened = open_borrowed(*into, std::nullopt);
    if (!opened) return opened.error();
    target = opened.take();
  }
  return guarded([&]() -> Outcome<std::vector<std::uint8_t>> {
    if (!into) target = empty_document();
    CopySource read(*source.value().pdf);
    return copy_into(read, target, pages, at);
  });
}

Status copy_pages_parts(std::span<const std::uint8_t> from, const std::vector<std::vector<std::uint64_t>>& parts,
                        const PartCopied& each) {
  Outcome<Document> source = open_borrowed(from, std::nullopt);
  if (!source) return source.error();
  std::optional<CopySource> read;
  if (Status listed = guarded([&]() -> Status {
        read.emplace(*source.value().pdf);
        return Done{};
      });
      !listed)
    return listed;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Outcome<std::vector<std::uint8_t>> part = guarded([&]() -> Outcome<std::vector<std::uint8_t>> {
      Document target = empty_document();
      return copy_into(*read, target, parts[k], 0);
    });
    each(k, std::move(part));
  }
  return Done{};
}

Outcome<std::optional<std::vector<std::uint8_t>>> pages_with_own_attributes(std::span<const std::uint8_t> bytes) {
  Outcome<Document> opened = open_borrowed(bytes, std::nullopt);
  if (!opened) return opened.error();
  return guarded([&]() -> Outcome<std::optional<std::vector<std::uint8_t>>> {
    QPDF& pdf = *opened.value().pdf;
    if (!tree_holds_inheritable(pdf.getRoot().getKey("/Pages"))) return std::optional<std::vector<std::uint8_t>>();
    pdf.pushInheritedAttributesToPage();
    Outcome<std::vector<std::uint8_t>> saved = save_document(opened.value());
    if (!saved) return saved.error();
    return std::optional<std::vector<std::uint8_t>>(saved.take());
  });
}

}  // namespace norvane::core
