#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "images_placements.h"

namespace norvane::core {
namespace {

using test::EditFixture;

PageObjects listed(EditFixture& f, std::size_t page = 0) {
  auto result = list_page_images(*f.pdf, page);
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
  return result.ok() ? result.take() : PageObjects{};
}

TEST(ImagePlacements, DrawUnderMatrixIsListedWithItsBoxAndSize) {
  EditFixture f("q 200 0 0 100 50 60 cm /Im1 Do Q q 0 1 -1 0 300 300 cm /Im1 Do Q /Im2 Do");
  f.page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(-90));
  const PageObjects objects = listed(f);
  ASSERT_EQ(objects.images.size(), 3u);
  const ImagePlacement& first = objects.images[0];
  EXPECT_EQ(first.matrix, (Matrix{200, 0, 0, 100, 50, 60}));
  EXPECT_EQ(first.bbox, (Box{50, 60, 250, 160}));
  EXPECT_EQ(first.op_index, 2u);
  EXPECT_EQ(first.width, 4);
  EXPECT_EQ(first.height, 2);
  EXPECT_FALSE(first.in_form || first.is_inline);
  // Turned by the cm: the upright box around the turned square.
  EXPECT_EQ(objects.images[1].bbox, (Box{299, 300, 300, 301}));
  EXPECT_EQ(objects.images[1].op_index, 6u);
  // A Real width is truncated, a missing height is 0.
  EXPECT_EQ(objects.images[2].width, 640);
  EXPECT_EQ(objects.images[2].height, 0);
  EXPECT_EQ(objects.rotation, 270);
  EXPECT_EQ(objects.page, 0u);
}

TEST(ImagePlacements, SingleImageFormsStandForTheirImage) {
  // Operations: 0 q, 1 cm, 2 Fm1 Do, 3 Q, 4 Fm2 Do, 5 Fm3 Do, 6 Fm4 Do, 7 Fm5 Do, 8 BI.
  EditFixture f(
      "q 2 0 0 2 0 0 cm /Fm1 Do Q /Fm2 Do /Fm3 Do /Fm4 Do /Fm5 Do "
      "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI");
  const PageObjects objects = listed(f);
  ASSERT_EQ(objects.images.size(), 3u);
  const ImagePlacement& scaled = objects.images[0];
  EXPECT_TRUE(scaled.in_form);
  EXPECT_EQ(scaled.op_index, 2u);
  // Image 30 × 40, form moved by (10, 20), all doubled by the page's cm.
  EXPECT_EQ(scaled.matrix, (Matrix{60, 0, 0, 80, 20, 40}));
  EXPECT_EQ(scaled.width, 4);
  EXPECT_EQ(objects.images[1].op_index, 4u);  // the clip ended by n does not count
  EXPECT_TRUE(objects.images[1].in_form);
  const ImagePlacement& inline_image = objects.images[2];
  EXPECT_TRUE(inline_image.is_inline);
  EXPECT_EQ(inline_image.op_index, 8u);
  EXPECT_EQ(inline_image.width, 0);
  EXPECT_EQ(inline_image.height, 0);
}

TEST(ImagePlacements, TextRunsCarryTheirFontAndLook) {
  // Operations 0-8 show text in a font the resources lack, 9-12 in the subset font F1.
  EditFixture f("q BT /F9 12 Tf 3 Tr 0.5 0 1 rg 72 700 Td (Hi) Tj ET Q BT /F1 12 Tf (Hi) Tj ET");
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Body /FirstChar 72 /LastChar 105 >>");
  QPDFObjectHandle descriptor = QPDFObjectHandle::newDictionary();
  descriptor.replaceKey("/FontFile2", f.stream("<< >>", "font"));
  font.replaceKey("/FontDescriptor", descriptor);
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", f.pdf->makeIndirectObject(font));
  f.page.getKey("/Resources").replaceKey("/Font", fonts);

  const PageObjects objects = listed(f);
  ASSERT_EQ(objects.texts.size(), 2u);
  const PageObjects::TextRun& unknown = objects.texts[0];
  EXPECT_EQ(unknown.font, "F9");  // no such font: the resource name
  EXPECT_FALSE(unknown.embedded || unknown.subset || unknown.widths_known);
  EXPECT_TRUE(unknown.invisible);
  EXPECT_EQ(unknown.glyphs, 2u);
  EXPECT_EQ(unknown.color, (Rgb{0.5, 0, 1}));
  EXPECT_EQ(unknown.op_index, 6u);
  EXPECT_EQ(unknown.origin, (std::array<double, 2>{72, 700}));
  EXPECT_DOUBLE_EQ(unknown.size, 12);

  const PageObjects::TextRun& known = objects.texts[1];
  EXPECT_EQ(known.font, "ABCDEF+Body");
  EXPECT_TRUE(known.embedded);
  EXPECT_TRUE(known.subset);
  EXPECT_FALSE(known.invisible);
  EXPECT_EQ(known.op_index, 11u);
}

TEST(ImagePlacements, EmptyPageAndMissingPage) {
  EditFixture f("", 2);
  const PageObjects objects = listed(f, 1);
  EXPECT_TRUE(objects.images.empty());
  EXPECT_TRUE(objects.texts.empty());
  EXPECT_EQ(objects.page, 1u);
  auto missing = list_page_images(*f.pdf, 2);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), (OpError{"no_page", "This PDF has no page 3."}));
}

}  // namespace
}  // namespace norvane::core
