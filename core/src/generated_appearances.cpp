#include "generated_appearances.h"

#include <string>
#include <unordered_map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace norvane::core {

namespace {

bool marked(QPDFObjectHandle annot) {
  return annot.isDictionary() && annot.hasKey("/" + std::string(kGeneratedAppearanceKey));
}

// The original's objects by number. A save may write an object under another
// generation number than the file it was loaded from (PDFium writes 0), so an object
// is found by its number alone.
class OriginalObjects {
 public:
  explicit OriginalObjects(QPDF* original) : original_(original) {}

  // The same object in the original when it is the same annotation (a dictionary of
  // the same subtype); a null object otherwise.
  QPDFObjectHandle annotation(QPDFObjectHandle annot) {
    if (!original_ || !annot.isIndirect()) return QPDFObjectHandle::newNull();
    if (by_number_.empty()) {
      for (const auto& [og, entry] : original_->getXRefTable()) by_number_.emplace(og.getObj(), og);
    }
    auto found = by_number_.find(annot.getObjectID());
    if (found == by_number_.end()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle before = original_->getObject(found->second);
    if (!before.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle subtype = before.getKey("/Subtype");
    QPDFObjectHandle now = annot.getKey("/Subtype");
    if (!subtype.isName() || !now.isName() || subtype.getName() != now.getName()) return QPDFObjectHandle::newNull();
    return before;
  }

 private:
  QPDF* original_;
  std::unordered_map<int, QPDFObjGen> by_number_;
};

}  // namespace

bool put_back_generated_appearances(QPDF& pdf, QPDF* before) {
  OriginalObjects original(before);
  bool changed = false;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!marked(annot)) continue;
      QPDFObjectHandle was = original.annotation(annot);
      if (marked(was)) continue;  // the file came with it
      changed = true;
      if (was.isDictionary()) {
        // Read in the saved document, its references name the same objects there.
        pdf.replaceObject(annot.getObjGen(), QPDFObjectHandle::parse(&pdf, was.unparseResolved(), "annotation"));
      } else {
        annot.removeKey("/AP");
        annot.removeKey("/" + std::string(kGeneratedAppearanceKey));
      }
    }
  }
  return changed;
}

}  // namespace norvane::core
