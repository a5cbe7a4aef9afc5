/*
 * Tests drawing filled boxes and images on top of an existing page. Each test loads a small
 * generated PDF, calls add_rects or add_image on it, and compares either the operators appended to
 * the page or the error that came back. Refusal tests keep the page content from before the first
 * call and compare it at the end, so a refused request that wrote something would show.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <limits>

#include "edit_fixture.h"
#include "edit_place.h"
#include "edits.h"
#include "sample_jpeg.h"

namespace norvane::core {
namespace {

using test::appended;

// All boxes share one q ... Q block, one colour and one fill. A box arrives as two corners and
// leaves as corner, width and height: 100, 200, 150, 230 becomes 100 200 50 30 re.
TEST(AddRects, FillsTheBoxesTogether) {
  struct Case {
    std::vector<EditRect> rects;
    Rgb color;
    std::string wanted;
  };
  // Colours are written with four fixed decimals; coordinates are rounded to four and lose their
  // trailing zeros. In the second case 200 - 100.123456 = 99.876544 comes out as 99.8765, and 100
  // - 72.00001 as 28. An empty list still succeeds and writes the colour and a fill with no path.
  const std::vector<Case> cases = {
      {{{100, 200, 150, 230}}, {1, 1, 1}, "q 1.0000 1.0000 1.0000 rg\n100 200 50 30 re\nf Q\n"},
      {{{0, 0, 1, 1}, {100.123456, 72.00001, 200, 100}},
       {0, 0, 0},
       "q 0.0000 0.0000 0.0000 rg\n0 0 1 1 re\n100.1235 72 99.8765 28 re\nf Q\n"},
      {{}, {1, 0.5, 0}, "q 1.0000 0.5000 0.0000 rg\nf Q\n"},
  };
  for (const Case& c : cases) {
    auto pdf = test::load(test::make_pdf());
    ASSERT_TRUE(add_rects(*pdf, 0, c.rects, c.color).ok());
    EXPECT_EQ(appended(*pdf, 0), c.wanted);
  }
}

TEST(AddRects, RefusesNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  auto pdf = test::load(test::make_pdf());
  const std::string before = test::page_content(*pdf, 0);
  // The second call passes finite corners, but 1.7e308 + 1.7e308 exceeds the largest double, about
  // 1.8e308, so the width overflows to infinity.
  EXPECT_EQ(add_rects(*pdf, 0, {{0, 0, 1, inf}}, {1, 1, 1}).error().field, "rects");
  // Finite corners an infinite distance apart.
  EXPECT_EQ(add_rects(*pdf, 0, {{-1.7e308, 0, 1.7e308, 1}}, {1, 1, 1}).error().field, "rects");
  EXPECT_EQ(add_rects(*pdf, 0, {}, {std::nan(""), 1, 1}).error(),
            (OpError{"color", "“color” must be a finite number."}));
  EXPECT_EQ(add_rects(*pdf, 1, {}, {1, 1, 1}).error().field, "no_page");
  EXPECT_EQ(test::page_content(*pdf, 0), before);
}

// Members are initialised in the order they are declared, and later ones read earlier ones: pixels
// feeds jpeg_bytes, which feeds the jpeg file. Reordering them would read data that does not exist
// yet.
class AddImage : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(8 * 4 * 3, 0x55);
  test::Bytes jpeg_bytes = [this] {
    const std::string jpeg = *jpeg_encode(pixels, 8, 4, 3, 80);
    return test::Bytes(jpeg.begin(), jpeg.end());
  }();
  test::TempFile jpeg{jpeg_bytes};
  // A 2 by 2 RGBA image needs 2 * 2 * 4 = 16 bytes. This file holds 15 and is refused; the next
  // holds 21 and is accepted despite the surplus.
  test::TempFile rgba_short{test::Bytes(2 * 2 * 4 - 1, 0xFF)};
  test::TempFile rgba_extra{test::Bytes(2 * 2 * 4 + 5, 0x80)};

  static ImageSource source(const std::string& path, const std::string& format, std::uint32_t w = 0,
                            std::uint32_t h = 0) {
    return ImageSource{path, format, w, h};
  }
};

TEST_F(AddImage, DrawsUnderTheFirstFreeNameOverEverything) {
  auto pdf = test::load(test::make_pdf());
  ASSERT_TRUE(add_image(*pdf, 0, {200, 0, 0, 100, 50, 600}, source(jpeg.path(), "jpeg")).ok());
  EXPECT_EQ(appended(*pdf, 0), "q 200 0 0 100 50 600 cm /NorvaImage1 Do Q\n");
  ASSERT_TRUE(add_image(*pdf, 0, {2, 0, 0, 2, 0.5, 0}, source(rgba_extra.path(), "rgba", 2, 2)).ok());
  const std::string content = test::page_content(*pdf, 0);
  // The Q before the new draw closes the block around the earlier content, so the second image
  // starts from a restored graphics state and paints over the first.
  EXPECT_NE(content.find("NorvaImage1 Do Q\n\n\nQ\nq 2 0 0 2 0.5 0 cm /NorvaImage2 Do Q\n"), std::string::npos)
      << content;
  QPDFObjectHandle xobjects = QPDFObjectHandle(pdf->getAllPages()[0]).getKey("/Resources").getKey("/XObject");
  QPDFObjectHandle image = xobjects.getKey("/NorvaImage1");
  EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
  auto raw = image.getRawStreamData();
  EXPECT_EQ(test::Bytes(raw->getBuffer(), raw->getBuffer() + raw->getSize()), jpeg_bytes);
  EXPECT_TRUE(QPDFObjectHandle(pdf->getAllPages()[0]).getKey("/Resources").getKey("/Font").hasKey("/F1"));
}

TEST_F(AddImage, InheritedResourcesStayWithTheParent) {
  auto pdf = test::load(test::make_pdf());
  QPDFObjectHandle page = pdf->getAllPages()[0];
  QPDFObjectHandle parent = page.getKey("/Parent");
  QPDFObjectHandle inherited = QPDFObjectHandle::parse("<< /XObject << >> >>");
  // The taken name exists only in the inherited resources, so the search for a free name has to
  // look there and settle on /NorvaImage2.
  inherited.getKey("/XObject").replaceKey("/NorvaImage1", QPDFObjectHandle::newStream(pdf.get(), "x"));
  inherited.replaceKey("/Font", page.getKey("/Resources").getKey("/Font"));
  parent.replaceKey("/Resources", inherited);
  page.removeKey("/Resources");
  ASSERT_TRUE(add_image(*pdf, 0, {1, 0, 0, 1, 0, 0}, source(jpeg.path(), "jpeg")).ok());
  EXPECT_EQ(appended(*pdf, 0), "q 1 0 0 1 0 0 cm /NorvaImage2 Do Q\n");
  EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").hasKey("/F1"));
  // The new name must go into the page's own copy; a change to the parent would reach other pages
  // that inherit from it.
  EXPECT_FALSE(parent.getKey("/Resources").getKey("/XObject").hasKey("/NorvaImage2"));
}

TEST_F(AddImage, RefusalsLeaveThePageAlone) {
  auto pdf = test::load(test::make_pdf());
  const std::string before = test::page_content(*pdf, 0);
  // Counting objects catches an image stream that was created before the refusal and left unused
  // in the document.
  const std::size_t objects = pdf->getAllObjects().size();
  const std::string unreadable = "The image couldn’t be read.";
  struct Case {
    Matrix matrix;
    ImageSource image;
    OpError wanted;
  };
  // Format names are case-sensitive. A missing path is reported before an unknown format: the
  // third case says png too, but gets the file error. 20000 by 20000 pixels would need 1.6 GB from
  // a 21-byte file.
  const std::vector<Case> cases = {
      {{}, source(jpeg.path(), "JPEG"), {"image", "Unknown image format JPEG."}},
      {{}, source(jpeg.path(), "png"), {"image", "Unknown image format png."}},
      {{}, source("/nonexistent/picture", "png"), {"image", "The image couldn’t be read: No such file or directory."}},
      {{}, source(rgba_short.path(), "rgba", 2, 2), {"image", unreadable}},
      {{}, source(rgba_extra.path(), "rgba", 0, 2), {"image", unreadable}},
      {{}, source(rgba_extra.path(), "rgba", 20000, 20000), {"image", unreadable}},
      {{}, source(rgba_extra.path(), "jpeg"), {"image", unreadable}},
      {{1, 0, 0, std::nan(""), 0, 0}, source(jpeg.path(), "jpeg"), {"matrix", "“matrix” must be a finite number."}},
  };
  for (const Case& c : cases) {
    auto r = add_image(*pdf, 0, c.matrix, c.image);
    ASSERT_FALSE(r.ok()) << c.image.path;
    EXPECT_EQ(r.error(), c.wanted);
  }
  EXPECT_EQ(add_image(*pdf, 3, {}, source(jpeg.path(), "jpeg")).error().field, "no_page");
  EXPECT_EQ(test::page_content(*pdf, 0), before);
  EXPECT_EQ(pdf->getAllObjects().size(), objects);
}

// Devices, FIFOs, folders and oversized files are refused before a byte is read:
// nothing waits for a writer, nothing grows without bound.
TEST_F(AddImage, RefusesWhatIsNoRegularFileAtOnce) {
  char folder[] = "/tmp/norvane-image-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/fifo", large = std::string(folder) + "/large.jpg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // A sparse file one byte over the cap takes no room on the disk.
    std::FILE* f = std::fopen(large.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(kMaxImageFileBytes + 1)), 0);
    std::fclose(f);
  }
  const OpError not_regular{"image", "The image couldn’t be read: it isn’t a regular file."};
  struct Case {
    ImageSource image;
    OpError wanted;
  };
  // An unknown format is reported before the kind of file, which is why the gif and tiff cases
  // don't get the regular-file message.
  const std::vector<Case> cases = {
      {source("/dev/zero", "jpeg"), not_regular},
      {source("/dev/zero", "rgba", 100, 100), not_regular},
      {source(fifo, "jpeg"), not_regular},
      {source(fifo, "rgba", 2, 2), not_regular},
      {source(fifo, "gif"), {"image", "Unknown image format gif."}},
      {source("/dev/zero", "tiff"), {"image", "Unknown image format tiff."}},
      {source(folder, "jpeg"), not_regular},
      {source(large, "jpeg"), {"image", "The image couldn’t be read: it is larger than 1 GiB."}},
  };
  auto pdf = test::load(test::make_pdf());
  const std::string before = test::page_content(*pdf, 0);
  for (const Case& c : cases) {
    auto r = add_image(*pdf, 0, {1, 0, 0, 1, 0, 0}, c.image);
    ASSERT_FALSE(r.ok()) << c.image.path;
    EXPECT_EQ(r.error(), c.wanted) << c.image.path << " " << c.image.format;
  }
  EXPECT_EQ(test::page_content(*pdf, 0), before);
  std::remove(fifo.c_str());
  std::remove(large.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace norvane::core
