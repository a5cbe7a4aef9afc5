// Pruning of XObject resource entries that no content draws any more, so that
// images taken off a page by redaction or text removal do not stay in the file.
// The entries are dropped here; the objects they referred to leave the file when
// it is written, since the writer writes only what the trailer reaches.
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "content.h"
#include "ops_run.h"

namespace norvane::core {

namespace {

bool is_form(QPDFObjectHandle object) {
  return object.isStream() && is_name(object.getDict().getKey("/Subtype"), "/Form");
}

// Readers look a name that a form draws up in the form's own resources and,
// when they do not define it (or the form has none), in the resources of the
// content that draws the form or of the page. Such borrowed names count as drawn
// by that content. Each form's borrowed names are worked out once; a form met again
// while its own are being worked out (a cycle) borrows nothing more.
class BorrowedNames {
 public:
  explicit BorrowedNames(QPDF& pdf) : pdf_(pdf) {}

  // Adds to `used` what the forms that `used` names in `xobjects` borrow, through
  // any depth of such forms.
  void add_to(QPDFObjectHandle xobjects, std::set<std::string>& used) {
    std::vector<std::string> pending(used.begin(), used.end());
    std::unordered_set<std::string> examined;
    while (!pending.empty()) {
      const std::string name = std::move(pending.back());
      pending.pop_back();
      if (!examined.insert(name).second) continue;
      try {
        QPDFObjectHandle entry = xobjects.getKey("/" + name);
        if (!entry.isIndirect() || !is_form(entry)) continue;
        for (const std::string& borrowed : of(entry)) {
          if (used.insert(borrowed).second) pending.push_back(borrowed);
        }
      } catch (...) {}
    }
  }

 private:
  const std::set<std::string>& of(QPDFObjectHandle form) {
    const QPDFObjGen id = form.getObjGen();
    if (auto found = known_.find(id); found != known_.end()) return found->second;
    known_[id];  // empty while being worked out
    std::set<std::string> borrowed;
    try {
      if (const auto operations = stream_content_operations(pdf_, id)) {
        std::set<std::string> drawn = collect_used_xobject_names(*operations);
        QPDFObjectHandle own = resolve_reference(pdf_, form.getDict().getKey("/Resources"));
        if (!own.isDictionary()) {
          borrowed = std::move(drawn);
        } else {
          // What the forms it draws borrow goes on up as well: some readers look
          // a name a nested form lacks up in the page's resources, not the form's.
          QPDFObjectHandle xobjects = resolved_sub_dictionary(pdf_, own, "XObject");
          std::set<std::string> used = drawn;
          add_to(xobjects, used);
          for (const std::string& name : used) {
            if (!drawn.contains(name) || !xobjects.hasKey("/" + name)) borrowed.insert(name);
          }
        }
      }
    } catch (...) {}
    return known_[id] = std::move(borrowed);
  }

  QPDF& pdf_;
  std::map<QPDFObjGen, std::set<std::string>> known_;
};

// Keeps the XObject entries of `resources` that `used` names and pushes the
// kept references onto the work stack; answers whether any entry was dropped
// (`resources` then holds the reduced XObject dictionary).
bool reduce_xobjects(QPDF& pdf, QPDFObjectHandle resources, std::set<std::string> used, std::vector<QPDFObjGen>& work,
                     BorrowedNames& borrowed) {
  QPDFObjectHandle xobjects = resolved_sub_dictionary(pdf, resources, "XObject");
  borrowed.add_to(xobjects, used);
  QPDFObjectHandle kept = QPDFObjectHandle::newDictionary();
  std::size_t listed = 0, kept_count = 0;
  for (auto [key, value] : xobjects.getDictAsMap()) {
    if (value.isNull() && !value.isIndirect()) continue;  // the library's way of saying "absent"
    ++listed;
    if (!used.contains(key.substr(1))) continue;
    kept.replaceKey(key, value);
    ++kept_count;
    if (value.isIndirect()) work.push_back(value.getObjGen());
  }
  if (kept_count == listed) return false;
  resources.replaceKey("/XObject", kept);
  return true;
}

// The node of the page tree (the page itself included) whose Resources the page
// uses, with every tree node above the page; none when the walk fails.
struct ResourceSource {
  std::optional<QPDFObjGen> source;
  std::vector<QPDFObjGen> ancestors;
};

ResourceSource resource_source(QPDF& pdf, QPDFObjGen page) {
  ResourceSource out;
  try {
    QPDFObjectHandle node = pdf.getObject(page);
    std::set<QPDFObjGen> met;  // a Parent chain that loops ends at the first node met again
    for (int examined = 0; examined < kInheritDepth && node.isDictionary(); ++examined) {
      if (node.isIndirect() && !met.insert(node.getObjGen()).second) break;
      if (examined > 0) out.ancestors.push_back(node.getObjGen());
      if (!out.source && resolve_reference(pdf, node.getKey("/Resources")).isDictionary()) {
        out.source = node.getObjGen();
      }
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect()) break;
      node = resolve_reference(pdf, parent);
    }
  } catch (...) {}
  return out;
}

// A page that got Resources of its own no longer reads those of the tree nodes
// above it, which would otherwise keep the images and forms it stopped drawing
// in the file. A node's XObject entries stay only when a page still inheriting
// them draws them (or cannot be read, which keeps them all).
void reduce_page_tree_nodes(QPDF& pdf, const std::map<QPDFObjGen, std::optional<std::set<std::string>>>& drawn,
                            std::vector<QPDFObjGen>& work, BorrowedNames& borrowed) {
  std::map<QPDFObjGen, std::set<std::string>> used_by_node;
  std::set<QPDFObjGen> keep_all;
  for (const auto& [page, names] : drawn) {
    const ResourceSource found = resource_source(pdf, page);
    for (const QPDFObjGen& node : found.ancestors) used_by_node[node];
    if (!found.source || *found.source == page) continue;
    if (!names) {
      keep_all.insert(*found.source);
      continue;
    }
    used_by_node[*found.source].insert(names->begin(), names->end());
  }
  for (auto& [id, used] : used_by_node) {
    if (keep_all.contains(id)) continue;
    try {
      QPDFObjectHandle node = pdf.getObject(id);
      if (!node.isDictionary()) continue;
      QPDFObjectHandle own = resolve_reference(pdf, node.getKey("/Resources"));
      if (!own.isDictionary()) continue;
      QPDFObjectHandle resources = own.shallowCopy();
      if (reduce_xobjects(pdf, resources, used, work, borrowed)) node.replaceKey("/Resources", resources);
    } catch (...) {}
  }
}

}  // namespace

std::set<std::string> collect_used_xobject_names(const ContentOps& operations) {
  std::set<std::string> names;
  for (const ContentOp& op : operations) {
    if (op.op != "Do" || op.operands.empty()) continue;
    QPDFObjectHandle name = op.operands[0];
    if (name.isName()) names.insert(name.getName().substr(1));
  }
  return names;
}

void prune_unused_xobjects(QPDF& pdf) {
  std::vector<QPDFObjGen> work;
  BorrowedNames borrowed(pdf);
  std::vector<QPDFObjGen> pages;
  try {
    for (QPDFObjectHandle page : pdf.getAllPages()) pages.push_back(page.getObjGen());
  } catch (...) {
    return;
  }
  // The names each page draws; none when its content cannot be read.
  std::map<QPDFObjGen, std::optional<std::set<std::string>>> drawn;
  for (const QPDFObjGen& page : pages) {
    drawn[page] = std::nullopt;
    try {
      auto operations = page_content_operations(pdf, page);
      if (!operations) continue;
      std::set<std::string> used = collect_used_xobject_names(operations.value());
      drawn[page] = used;
      QPDFObjectHandle resources = page_resources(pdf, page);
      if (reduce_xobjects(pdf, resources, std::move(used), work, borrowed)) {
        (void)set_page_resources(pdf, page, resources);
      }
    } catch (...) {}
  }
  reduce_page_tree_nodes(pdf, drawn, work, borrowed);

  std::set<QPDFObjGen> visited;
  while (!work.empty()) {
    const QPDFObjGen id = work.back();
    work.pop_back();
    if (!visited.insert(id).second) continue;
    try {
      QPDFObjectHandle form = pdf.getObject(id);
      if (!is_form(form)) continue;
      auto operations = stream_content_operations(pdf, id);
      if (!operations) continue;
      QPDFObjectHandle own = resolve_reference(pdf, form.getDict().getKey("/Resources"));
      if (!own.isDictionary()) continue;
      QPDFObjectHandle resources = own.shallowCopy();
      if (reduce_xobjects(pdf, resources, collect_used_xobject_names(*operations), work, borrowed)) {
        form.getDict().replaceKey("/Resources", resources);
      }
    } catch (...) {}
  }
}

}  // namespace norvane::core
