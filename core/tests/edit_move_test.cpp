#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "edits.h"
#include "images_placements.h"

namespace norvane::core {
namespace {

using test::EditFixture;

ContentOps operations(QPDF& pdf) {
  auto parsed = parse_content(test::page_content(pdf, 0));
  EXPECT_TRUE(parsed.ok());
  return parsed.ok() ? parsed.take() : ContentOps{};
}

std::vector<std::string> operators(const ContentOps& ops) {
  std::vector<std::string> out;
  for (const ContentOp& op : ops) out.push_back(op.op);
  return out;
}

TEST(MoveOrDeleteImage, DeleteTakesOnlyTheDrawAndJoinsTheStreams) {
  // Operations: 0 q, 1 cm, 2 Im1 Do, 3 Q, 4 BT, 5 Tf, 6 Tj, 7 ET, 8 Fm1 Do.
  EditFixture f("q 10 0 0 10 5 5 cm /Im1 Do Q");
  QPDFObjectHandle contents = QPDFObjectHandle::newArray();
  contents.appendItem(f.page.getKey("/Contents"));
  contents.appendItem(QPDFObjectHandle::newStream(f.pdf.get(), "BT /F1 9 Tf (x) Tj ET /Fm1 Do"));
  f.page.replaceKey("/Contents", contents);

  ASSERT_TRUE(move_or_delete_image(*f.pdf, 0, 2, std::nullopt).ok());
  EXPECT_TRUE(f.page.getKey("/Contents").isStream());
  EXPECT_EQ(operators(operations(*f.pdf)), (std::vector<std::string>{"q", "cm", "Q", "BT", "Tf", "Tj", "ET", "Do"}));
  EXPECT_TRUE(f.page.getKey("/Resources").getKey("/XObject").hasKey("/Im1"));
  // The form that stands for an image goes the same way; the form object stays.
  ASSERT_TRUE(move_or_delete_image(*f.pdf, 0, 7, std::nullopt).ok());
  EXPECT_EQ(operators(operations(*f.pdf)), (std::vector<std::string>{"q", "cm", "Q", "BT", "Tf", "Tj", "ET"}));
  EXPECT_TRUE(f.page.getKey("/Resources").getKey("/XObject").getKey("/Fm1").isStream());
}

TEST(MoveOrDeleteImage, MoveDrawsTheSameImageOnTop) {
  // Operations: 0 Fm1 Do, 1 q, 2 cm, 3 Im1 Do, 4 Q, 5 BI.
  EditFixture f("/Fm1 Do q 5 0 0 5 0 0 cm /Im1 Do Q BI /W 2 /H 1 /CS /G /BPC 8 ID \x01\x02 EI");
  ASSERT_TRUE(move_or_delete_image(*f.pdf, 0, 3, Matrix{50.5, 0, 0, 20.25, 10.00001, -0.00001}).ok());
  std::string content = test::page_content(*f.pdf, 0);
  EXPECT_NE(content.find("\nQ\nq 50.5 0 0 20.25 10 0 cm /NorvaImage1 Do Q\n"), std::string::npos) << content;
  QPDFObjectHandle xobjects = f.page.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(xobjects.getKey("/NorvaImage1").getObjGen(), f.im1.getObjGen());
  EXPECT_TRUE(xobjects.hasKey("/Im1"));

  // The image of a form is drawn alone, not the form.
  auto before = list_page_images(*f.pdf, 0);
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(before.value().images.at(0).in_form);
  ASSERT_TRUE(move_or_delete_image(*f.pdf, 0, before.value().images[0].op_index, Matrix{1, 0, 0, 1, 2, 3}).ok());
  xobjects = f.page.getKey("/Resources").getKey("/XObject");
  EXPECT_EQ(xobjects.getKey("/NorvaImage2").getObjGen(), f.im1.getObjGen());

  // An inline image moves inside q ... cm ... Q, with no resource; its data survives.
  auto listed = list_page_images(*f.pdf, 0);
  ASSERT_TRUE(listed.ok());
  const auto inline_image = std::find_if(listed.value().images.begin(), listed.value().images.end(),
                                         [](const ImagePlacement& p) { return p.is_inline; });
  ASSERT_NE(inline_image, listed.value().images.end());
  ASSERT_TRUE(move_or_delete_image(*f.pdf, 0, inline_image->op_index, Matrix{7, 0, 0, 8, 9, 10}).ok());
  listed = list_page_images(*f.pdf, 0);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().images.size(), 3u);
  const ImagePlacement& moved = listed.value().images.back();
  EXPECT_TRUE(moved.is_inline);
  EXPECT_EQ(moved.matrix, (Matrix{7, 0, 0, 8, 9, 10}));
  const ContentOps ops = operations(*f.pdf);
  const ContentOp& bi = ops[moved.op_index];
  ASSERT_EQ(bi.op, "BI");
  const std::string data = QPDFObjectHandle(bi.operands.back()).getInlineImageValue();
  EXPECT_EQ(data.substr(0, 2), "\x01\x02");
  EXPECT_LE(data.size(), 3u);  // at most the one space that ended it
  EXPECT_FALSE(f.page.getKey("/Resources").getKey("/XObject").hasKey("/NorvaImage3"));
}

TEST(MoveOrDeleteImage, IndexThatNamesNoImageIsRefused) {
  // Operations: 0 BT, 1 Tf, 2 Tj, 3 ET, 4 Fm3 Do, 5 Fm4 Do, 6 Fm5 Do, 7 Im1 Do.
  EditFixture f("BT /F1 9 Tf (x) Tj ET /Fm3 Do /Fm4 Do /Fm5 Do /Im1 Do");
  const std::string before = test::page_content(*f.pdf, 0);
  for (const std::size_t index : {2, 4, 5, 6, 8, 1000}) {
    auto r = move_or_delete_image(*f.pdf, 0, index, std::nullopt);
    ASSERT_FALSE(r.ok()) << index;
    EXPECT_EQ(r.error(), (OpError{"no_image", "That image isn’t on the page any more."}));
  }
  EXPECT_EQ(move_or_delete_image(*f.pdf, 0, 7, Matrix{1, 0, 0, std::nan(""), 0, 0}).error().field, "matrix");
  EXPECT_EQ(move_or_delete_image(*f.pdf, 1, 7, std::nullopt).error().field, "no_page");
  EXPECT_EQ(test::page_content(*f.pdf, 0), before);
}

TEST(MoveOrDeleteImage, SecondMoveNeedsTheNewIndex) {
  EditFixture f("q 200 0 0 100 50 60 cm /Im1 Do Q");
  const test::Bytes input = f.bytes();
  const auto request = [](std::size_t second_index) {
    EditRequest r;
    r.ops.push_back(op::MoveImage{0, 2, {10, 0, 0, 10, 0, 0}});
    r.ops.push_back(op::MoveImage{0, second_index, {20, 0, 0, 20, 0, 0}});
    return r;
  };
  auto stale = apply_ops(input, request(2), {});
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error(), (OpError{"no_image", "That image isn’t on the page any more."}));

  // After the first move the page is q, (q cm Q), Q, q, cm, Do, Q: the draw is operation 7.
  auto fresh = apply_ops(input, request(7), {});
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  EXPECT_EQ(fresh.value().reply["results"], nlohmann::json::parse(R"([{"moved": 1}, {"moved": 1}])"));
  auto pdf = test::load(fresh.value().bytes);
  auto listed = list_page_images(*pdf, 0);
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed.value().images.size(), 1u);
  EXPECT_EQ(listed.value().images[0].matrix, (Matrix{20, 0, 0, 20, 0, 0}));
}

}  // namespace
}  // namespace norvane::core
