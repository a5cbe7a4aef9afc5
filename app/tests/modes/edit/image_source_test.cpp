#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jpeg_fixtures.h"
#include "modes/edit/image_geometry.h"
#include "modes/edit/image_source.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

std::size_t rgba_files(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".rgba") ++n;
  return n;
}

TEST(ImageSource, JpegPassesThroughOnlyUprightAndNotFourComponent) {
  const Bytes plain = test::halves_jpeg(300, 200);
  Bytes cmyk = plain;
  const auto frame = jpeg_frame_position(cmyk);
  ASSERT_TRUE(frame);
  cmyk[*frame + 9] = 4;
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<int> orientation;
    bool passes;
  } cases[] = {
      {"plain", plain, std::nullopt, true},
      {"orientation 1", plain, 1, true},
      {"turned", plain, 6, false},
      {"four components", cmyk, std::nullopt, false},
      {"cut before the frame", Bytes(plain.begin(), plain.begin() + static_cast<long>(*frame) + 5), std::nullopt,
       false},
      {"not a JPEG", test::grey_png(4, 4, 9), std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(jpeg_passes_through(c.bytes, c.orientation, 300, 200), c.passes) << c.name;
  EXPECT_FALSE(jpeg_passes_through(plain, std::nullopt, 0, 200));
}

TEST(ImageSource, PreparesEachKindAndLeavesNoPixelFileBehind) {
  const fs::path dir = test::temp_folder("image-source");
  const fs::path temp = dir / "Temp";
  const auto write = [&](const char* name, const Bytes& bytes) {
    test::write_file(dir / name, bytes);
    return dir / name;
  };

  // A plain JPEG goes in as it is, under its own path.
  const fs::path jpg = write("photo.jpg", test::halves_jpeg(300, 200));
  {
    auto got = prepare_image_file(jpg, temp);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->source["format"], "jpeg");
    EXPECT_EQ(got->source["path"], jpg.string());
    EXPECT_EQ(got->width, 300u);
    EXPECT_FALSE(got->temp);
  }

  // A JPEG that asks for a quarter turn is decoded and stands upright: 200 × 300.
  const fs::path turned = write("turned.jpg", test::with_orientation(test::halves_jpeg(300, 200), 6));
  {
    auto got = prepare_image_file(turned, temp);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->source["format"], "rgba");
    EXPECT_EQ(got->width, 200u);
    EXPECT_EQ(got->height, 300u);
    ASSERT_TRUE(got->temp);
    EXPECT_EQ(fs::file_size(got->temp->path()), 200u * 300u * 4u);
    EXPECT_TRUE(got->temp->path().filename().string().starts_with("image-"));
    EXPECT_EQ(rgba_files(temp), 1u);
  }
  EXPECT_EQ(rgba_files(temp), 0u);

  // A picture over 4000 pixels a side is scaled to fit, its proportions kept.
  const fs::path wide = write("wide.png", test::grey_png(6000, 3000, 128));
  {
    auto got = prepare_image_file(wide, temp);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->width, 4000u);
    EXPECT_EQ(got->height, 2000u);
    EXPECT_EQ(got->source["width"], 4000u);
  }
  EXPECT_EQ(rgba_files(temp), 0u);

  // Not a picture, a missing file, a picture whose header declares too much: refused,
  // nothing written.
  const Bytes huge_png = [] {
    Bytes png = test::grey_png(2, 2, 0);
    png[16] = 0x00, png[17] = 0x01, png[18] = 0x00, png[19] = 0x00;  // width 65536
    png[20] = 0x00, png[21] = 0x01, png[22] = 0x00, png[23] = 0x00;  // height 65536
    return png;
  }();
  for (const fs::path& bad :
       {write("notes.png", test::to_bytes("just text")), dir / "missing.png", write("huge.png", huge_png)}) {
    auto got = prepare_image_file(bad, temp);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error(), kImageUnreadable);
  }
  EXPECT_EQ(rgba_files(temp), 0u);
  EXPECT_EQ(pixel_file_name(42, -5), "image-42-0.rgba");
}

TEST(ImageGeometry, MatrixBoxesMovesTurnsAndPlacement) {
  const PlaceMatrix m{200, 0, 0, 100, 300, 400};
  EXPECT_EQ(matrix_box(m), (PlaceBox{300, 400, 500, 500}));
  // Moving and scaling carry the picture into the new box.
  EXPECT_EQ(matrix_box(moved_matrix(m, {300, 400, 500, 500}, {200, 350, 300, 400})), (PlaceBox{200, 350, 300, 400}));
  // A quarter turn keeps the centre and swaps the sides; two give the picture upside down.
  const PlaceBox small{200, 350, 300, 400};
  const PlaceMatrix s{100, 0, 0, 50, 200, 350};
  const PlaceMatrix once = quarter_turned_matrix(s, small);
  EXPECT_EQ(matrix_box(once), (PlaceBox{225, 325, 275, 425}));
  const PlaceMatrix twice = quarter_turned_matrix(once, matrix_box(once));
  EXPECT_EQ(twice[0], -100);
  EXPECT_EQ(twice[3], -50);
  EXPECT_EQ(matrix_box(twice), small);

  // New pictures: 144 per inch capped at half the page, or the width asked for.
  const PlaceBox letter{0, 0, 612, 792};
  EXPECT_EQ(matrix_box(new_picture_matrix(4000, 2000, letter, std::nullopt, std::nullopt)),
            (PlaceBox{153, 319.5, 459, 472.5}));
  EXPECT_EQ(matrix_box(new_picture_matrix(300, 200, letter, std::nullopt, std::nullopt)),
            (PlaceBox{231, 346, 381, 446}));
  EXPECT_EQ(matrix_box(new_picture_matrix(60, 30, letter, std::array<double, 2>{100, 200}, 60.0)),
            (PlaceBox{70, 185, 130, 215}));
}

TEST(ImageGeometry, CornerDragKeepsProportionsAndNeverFlips) {
  const PlaceBox r{0, 0, 100, 50};
  // Corner 2 dragged 50 points right: 150 × 75 with corner 0 fixed.
  EXPECT_EQ(resized_box(r, 2, 150, 50), (PlaceBox{0, 0, 150, 75}));
  // Dragged onto the anchor: at least 8 points on the shorter side; past it, the box
  // grows again on the dragged corner's side.
  EXPECT_EQ(resized_box(r, 2, 1, 1), (PlaceBox{0, 0, 16, 8}));
  EXPECT_EQ(resized_box(r, 2, -300, -300), (PlaceBox{0, 0, 600, 300}));
  // Corner 0 dragged: corner 2 stays.
  EXPECT_EQ(resized_box(r, 0, -100, 0), (PlaceBox{-100, -50, 100, 50}));
  EXPECT_FALSE(boxes_differ(r, {0.005, 0, 100, 50}, 0.01));
  EXPECT_TRUE(boxes_differ(r, {0.01, 0, 100, 50}, 0.01));
}

}  // namespace
}  // namespace norvane
