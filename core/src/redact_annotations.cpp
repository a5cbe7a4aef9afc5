// Annotations lying over redaction boxes leave the page with their pop-ups; the
// form fields whose widgets went are unhooked from the interactive form; and
// nothing else the document keeps (replies, the calculation order, the
// structure tree) goes on holding on to what was removed.
#include <algorithm>
#include <cmath>

#include "ops_document.h"
#include "redact.h"

namespace norvane::core {

namespace {

constexpr int kFieldPasses = 4;

bool is_removed_reference(QPDFObjectHandle element, const std::set<QPDFObjGen>& removed) {
  return element.isIndirect() && removed.contains(element.getObjGen());
}

// The annotation's Rect, normalised; none unless it is an array of exactly four.
std::optional<Box> annotation_rect(QPDF& pdf, QPDFObjectHandle annotation) {
  QPDFObjectHandle rect = resolve_reference(pdf, annotation.getKey("/Rect"));
  if (!rect.isArray() || rect.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) v[i] = number_value(resolve_reference(pdf, rect.getArrayItem(i)));
  return Box{std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
}

// The elements without references to removed objects; whether any went.
bool filter_references(const std::vector<QPDFObjectHandle>& elements, const std::set<QPDFObjGen>& removed,
                       std::vector<QPDFObjectHandle>& kept) {
  kept.clear();
  for (QPDFObjectHandle element : elements) {
    if (!is_removed_reference(element, removed)) kept.push_back(element);
  }
  return kept.size() != elements.size();
}

}  // namespace

Outcome<std::uint64_t> remove_annotations_in_boxes(QPDF& pdf, QPDFObjGen page_id, const std::vector<EditRect>& boxes) {
  std::vector<QPDFObjectHandle> elements;
  std::set<QPDFObjGen> removed;
  try {
    QPDFObjectHandle page = pdf.getObject(page_id);
    if (!page.isDictionary() || !page.hasKey("/Annots")) return std::uint64_t{0};
    QPDFObjectHandle annots = resolve_reference(pdf, page.getKey("/Annots"));
    if (!annots.isArray()) return std::uint64_t{0};
    elements = annots.getArrayAsVector();

    for (QPDFObjectHandle element : elements) {
      if (!element.isIndirect() || !element.isDictionary()) continue;
      const auto rect = annotation_rect(pdf, element);
      if (!rect || !overlaps_any(*rect, boxes)) continue;
      if (!is_name(element.getKey("/Subtype"), "/Popup")) removed.insert(element.getObjGen());
    }
    if (!removed.empty()) {
      for (QPDFObjectHandle element : elements) {
        if (!element.isIndirect() || !element.isDictionary()) continue;
        QPDFObjectHandle parent = element.getKey("/Parent");
        if (is_removed_reference(parent, removed) && is_name(element.getKey("/Subtype"), "/Popup")) {
          removed.insert(element.getObjGen());
        }
      }
    }
  } catch (...) {
    return std::uint64_t{0};
  }
  if (removed.empty()) return std::uint64_t{0};

  return guarded([&]() -> Outcome<std::uint64_t> {
    std::uint64_t count = 0;
    for (QPDFObjectHandle element : elements) {
      if (!is_removed_reference(element, removed)) continue;
      QPDFObjectHandle subtype = element.isDictionary() ? element.getKey("/Subtype") : QPDFObjectHandle::newNull();
      if (!is_name(subtype, "/Popup")) ++count;
    }
    QPDFObjectHandle page = pdf.getObject(page_id);
    if (!page.isDictionary()) return type_error("Dictionary", page);
    std::vector<QPDFObjectHandle> kept;
    filter_references(elements, removed, kept);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    // A reply that stays would keep the annotation it answers in the file.
    for (QPDFObjectHandle& annotation : kept) {
      try {
        if (annotation.isDictionary() && is_removed_reference(annotation.getKey("/IRT"), removed)) {
          annotation.removeKey("/IRT");
        }
      } catch (...) {}
    }
    prune_form_fields(pdf, removed);
    scrub_structure_tree(pdf, page_id, {}, removed);
    return count;
  });
}

void prune_form_fields(QPDF& pdf, const std::set<QPDFObjGen>& removed) {
  try {
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.isDictionary() || !root.hasKey("/AcroForm")) return;
    QPDFObjectHandle form_entry = root.getKey("/AcroForm");

    std::set<QPDFObjGen> working = removed;
    std::vector<QPDFObjectHandle> kept;
    // Only Kids arrays change between passes, so the objects are listed once; a
    // pass that changes nothing ends the passes.
    std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    std::sort(objects.begin(), objects.end(),
              [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjGen() < b.getObjGen(); });
    bool changed = true;
    for (int pass = 0; pass < kFieldPasses && changed; ++pass) {
      changed = false;
      for (QPDFObjectHandle& object : objects) {
        try {
          if (!object.isDictionary()) continue;
          QPDFObjectHandle kids = resolve_reference(pdf, object.getKey("/Kids"));
          if (!kids.isArray() || kids.getArrayNItems() == 0) continue;
          if (is_name(object.getKey("/Type"), "/Pages")) continue;
          if (!filter_references(kids.getArrayAsVector(), working, kept)) continue;
          object.replaceKey("/Kids", QPDFObjectHandle::newArray(kept));
          changed = true;
          if (kept.empty()) working.insert(object.getObjGen());
        } catch (...) {}
      }
    }

    QPDFObjectHandle form = form_entry;
    if (form_entry.isIndirect()) form = pdf.getObject(form_entry.getObjGen());
    if (!form.isDictionary()) return;
    QPDFObjectHandle fields = resolve_reference(pdf, form.getKey("/Fields"));
    if (!fields.isArray()) return;
    filter_references(fields.getArrayAsVector(), working, kept);
    form.replaceKey("/Fields", QPDFObjectHandle::newArray(kept));
    // The calculation order lists fields too, and would keep a removed one (and
    // its value) in the file.
    QPDFObjectHandle order = resolve_reference(pdf, form.getKey("/CO"));
    if (order.isArray() && filter_references(order.getArrayAsVector(), working, kept)) {
      form.replaceKey("/CO", QPDFObjectHandle::newArray(kept));
    }
  } catch (...) {}
}

}  // namespace norvane::core
