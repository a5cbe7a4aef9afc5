// Form field trees that a reader would walk along too many paths (kids listed twice,
// loops, absurd depth) are told apart by a walk that reads each field once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "form_tree_limit.h"
#include "redact_fixtures.h"

namespace norvane::core {
namespace {

// A form of `depth` fields, each listing the next `copies` times among its kids; with
// `loop` the last lists the first.
FormTreeShape shape_of(int depth, int copies, bool loop) {
  test::Builder b;
  std::vector<QPDFObjectHandle> fields;
  for (int i = 0; i < depth; ++i)
    fields.push_back(b.pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /T (f" + std::to_string(i) + ") >>")));
  for (int i = 0; i < depth; ++i) {
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    if (i + 1 < depth)
      for (int k = 0; k < copies; ++k) kids.appendItem(fields[i + 1]);
    if (i + 1 == depth && loop) kids.appendItem(fields[0]);
    if (kids.getArrayNItems() > 0) fields[i].replaceKey("/Kids", kids);
  }
  QPDFObjectHandle form = QPDFObjectHandle::parse("<< /Fields [] >>");
  if (depth > 0) form.getKey("/Fields").appendItem(fields[0]);
  b.pdf.getRoot().replaceKey("/AcroForm", form);
  return measure_form_tree(b.pdf);
}

TEST(FormTreeLimit, TreesAReaderWouldWalkForMinutesAreToldApart) {
  struct Case {
    const char* what;
    int depth, copies;
    bool loop;
    FormTreeShape shape;
  };
  const Case cases[] = {
      {"no fields", 0, 1, false, FormTreeShape::Sound},
      {"a chain of 20 fields", 20, 1, false, FormTreeShape::Sound},
      {"each field's kid listed twice, 10 deep", 10, 2, false, FormTreeShape::Sound},  // 1023 visits
      {"each field's kid listed twice, 26 deep", 26, 2, false, FormTreeShape::TooLarge},
      {"a chain that loops", 5, 1, true, FormTreeShape::Loops},
      {"a chain 40 deep", 40, 1, false, FormTreeShape::TooDeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shape_of(c.depth, c.copies, c.loop), c.shape);
  }
  test::Builder none;
  EXPECT_EQ(measure_form_tree(none.pdf), FormTreeShape::Sound);
}

}  // namespace
}  // namespace norvane::core
