// Form completion: gathers the fields of the widget annotations on the pages
// into the document's interactive form, so that fields which exist only as
// widgets are treated as form fields when the file is opened.
#include "content.h"
#include "ops_run.h"

namespace norvane::core {

namespace {

// Steps up a widget's Parent chain at most this many times.
constexpr int kMaxClimb = 8;

// The top-level fields of the widget annotations, in page and Annots order, without repeats.
std::vector<QPDFObjGen> widget_fields(QPDF& pdf) {
  std::vector<QPDFObjGen> found;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = pdf.getAllPages();
  } catch (...) {
    return found;
  }
  for (QPDFObjectHandle page : pages) {
    try {
      QPDFObjectHandle dict = pdf.getObject(page.getObjGen());
      if (!dict.isDictionary()) continue;
      QPDFObjectHandle annots = resolve_reference(pdf, dict.getKey("/Annots"));
      if (!annots.isArray()) continue;
      for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
        if (!annot.isIndirect() || !annot.isDictionary()) continue;
        if (!is_name(annot.getKey("/Subtype"), "/Widget")) continue;
        QPDFObjGen current = annot.getObjGen();
        for (int step = 0; step < kMaxClimb; ++step) {
          QPDFObjectHandle node = pdf.getObject(current);
          if (!node.isDictionary()) break;
          QPDFObjectHandle parent = node.getKey("/Parent");
          if (!parent.isIndirect()) break;
          current = parent.getObjGen();
        }
        QPDFObjectHandle field = pdf.getObject(current);
        // A top-level node without a partial name is not a field.
        if (field.isDictionary() && field.hasKey("/T") && seen.insert(current).second) found.push_back(current);
      }
    } catch (...) {}
  }
  return found;
}

// The interactive form to complete: the catalog's AcroForm object when it is a
// reference; otherwise a new object (a copy of a direct AcroForm dictionary, or
// an empty one) with a default appearance and font, which the catalog then refers to.
QPDFObjectHandle interactive_form(QPDF& pdf) {
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle acro_form = root.getKey("/AcroForm");
  if (acro_form.isIndirect()) return acro_form;
  QPDFObjectHandle form = acro_form.isDictionary() ? acro_form.shallowCopy() : QPDFObjectHandle::newDictionary();
  if (!form.hasKey("/DA")) form.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
  if (!form.hasKey("/DR")) {
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", pdf.makeIndirectObject(font));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    form.replaceKey("/DR", resources);
  }
  form = pdf.makeIndirectObject(form);
  root.replaceKey("/AcroForm", form);
  return form;
}

}  // namespace

std::uint64_t complete_form(QPDF& pdf) {
  const std::vector<QPDFObjGen> found = widget_fields(pdf);
  if (found.empty()) return 0;
  try {
    QPDFObjectHandle form = interactive_form(pdf);
    if (!form.isDictionary()) return 0;
    // A Fields array held in an object of its own is extended where it is, so
    // whatever else refers to it sees the same list; a direct one is replaced.
    QPDFObjectHandle listed = form.getKey("/Fields");
    const bool shared_array = listed.isIndirect() && listed.isArray();
    QPDFObjectHandle fields = shared_array       ? listed
                              : listed.isArray() ? listed.shallowCopy()
                                                 : QPDFObjectHandle::newArray();
    std::set<QPDFObjGen> present;
    for (QPDFObjectHandle item : fields.getArrayAsVector()) {
      if (item.isIndirect()) present.insert(item.getObjGen());
    }
    for (const QPDFObjGen& id : found) {
      if (present.insert(id).second) fields.appendItem(pdf.getObject(id));
    }
    if (!shared_array) form.replaceKey("/Fields", fields);
    form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  } catch (...) {
    // The document stays as far as it was completed.
  }
  return found.size();
}

OpValue run_op(Batch& batch, const op::CompleteForm&) {
  return nlohmann::json::object({{"fields", complete_form(*batch.document.pdf)}});
}

}  // namespace norvane::core
