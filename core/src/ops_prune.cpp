// Pruning of XObject resource entries that no content draws any more, so that
// images taken off a page by redaction or text removal do not stay in the file.
// The entries are dropped here; the objects they referred to leave the file when
// it is written, since the writer writes only what the trailer reaches.
#include <unordered_set>

#include "content.h"
#include "ops_run.h"

namespace norvane::core {

namespace {

bool is_form(QPDFObjectHandle object) {
  if (!object.isStream()) return false;
  QPDFObjectHandle subtype = object.getDict().getKey("/Subtype");
  return subtype.isName() && subtype.getName() == "/Form";
}

// A form without Resources of its own looks the names it draws up in the
// resources of the content that draws it, so what it draws counts as drawn by
// that content. Follows such forms through any depth, each form once.
void add_names_of_borrowing_forms(QPDF& pdf, QPDFObjectHandle xobjects, std::set<std::string>& used) {
  std::vector<std::string> pending(used.begin(), used.end());
  std::unordered_set<std::string> examined;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (!examined.insert(name).second) continue;
    try {
      QPDFObjectHandle entry = xobjects.getKey("/" + name);
      if (!entry.isIndirect() || !is_form(entry)) continue;
      if (resolve_reference(pdf, entry.getDict().getKey("/Resources")).isDictionary()) continue;
      const auto operations = stream_content_operations(pdf, entry.getObjGen());
      if (!operations) continue;
      for (const std::string& drawn : collect_used_xobject_names(*operations)) {
        if (used.insert(drawn).second) pending.push_back(drawn);
      }
    } catch (...) {
    }
  }
}

// Keeps the XObject entries of `resources` that `used` names and pushes the
// kept references onto the work stack; answers whether any entry was dropped
// (`resources` then holds the reduced XObject dictionary).
bool reduce_xobjects(QPDF& pdf, QPDFObjectHandle resources, std::set<std::string> used,
                     std::vector<QPDFObjGen>& work) {
  QPDFObjectHandle xobjects = resolved_sub_dictionary(pdf, resources, "XObject");
  add_names_of_borrowing_forms(pdf, xobjects, used);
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
  std::vector<QPDFObjGen> pages;
  try {
    for (QPDFObjectHandle page : pdf.getAllPages()) pages.push_back(page.getObjGen());
  } catch (...) {
    return;
  }
  for (const QPDFObjGen& page : pages) {
    try {
      auto operations = page_content_operations(pdf, page);
      if (!operations) continue;
      QPDFObjectHandle resources = page_resources(pdf, page);
      if (reduce_xobjects(pdf, resources, collect_used_xobject_names(operations.value()), work)) {
        (void)set_page_resources(pdf, page, resources);
      }
    } catch (...) {
    }
  }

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
      if (reduce_xobjects(pdf, resources, collect_used_xobject_names(*operations), work)) {
        form.getDict().replaceKey("/Resources", resources);
      }
    } catch (...) {
    }
  }
}

}  // namespace norvane::core
