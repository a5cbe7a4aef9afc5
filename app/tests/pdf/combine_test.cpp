/*
 * Checks how files become pages: PDFs keep their page sizes, pictures get a page fitted to their
 * resolution and the locale's paper, and unreadable inputs are reported by name instead of
 * stopping the rest. The fixture tests write inputs to a temporary folder, run jobs on a spawned
 * worker and compare the resulting page sizes. Documents they open stay in the worker until closed
 * by id. The plain image tests call the pixel and path helpers directly, with no worker.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "jpeg_fixtures.h"
#include "pdf/combine.h"
#include "pdf/doc_calls.h"
#include "pdf/images.h"
#include "pdf/page_jobs.h"
#include "pdf/render.h"
#include "pdf_fixtures.h"
#include "sample_jpeg.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::halves_jpeg;
using test::png_bytes;
using test::run_program;
using test::with_orientation;
using test::write_file;

// Bitwise CRC-32 as PNG chunks need it, low bit first. Subtracting the low bit from zero gives an
// all-ones mask for 1 and zero for 0, so the polynomial is folded in without a branch.
std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Headers that declare far more pixels than may be decoded.
Bytes huge_png() {
  // The signature, then an IHDR with a 13-byte body: 0x4E20 is 20000, so it declares 20000 by
  // 20000 pixels.
  Bytes b = {0x89, 'P', 'N', 'G',  '\r', '\n', 0x1A, '\n', 0,    0, 0, 13, 'I', 'H', 'D',
             'R',  0,   0,   0x4E, 0x20, 0,    0,    0x4E, 0x20, 8, 2, 0,  0,   0};
  // A chunk's CRC covers its type and body but not its length field, hence 4 + 13 = 17 bytes from
  // offset 12.
  const std::uint32_t crc = crc32_of(&b[12], 17);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(crc >> s));
  // An empty IDAT, so that the header is read to its end.
  const std::uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
  b.insert(b.end(), std::begin(idat), std::end(idat));
  const std::uint32_t idat_crc = crc32_of(&idat[4], 4);
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(idat_crc >> s));
  return b;
}
Bytes huge_gif() { return {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B}; }
Bytes huge_bmp() {
  // A 14-byte file header and a 40-byte info header make 54 bytes, which is also the pixel data
  // offset stored at byte 10. Fields are little-endian, so 0x30 then 0x75 reads as 0x7530, or
  // 30000.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  b[10] = 54;
  b[14] = 40;
  b[18] = 0x30;  // 30000 wide
  b[19] = 0x75;
  b[22] = 0x30;  // 30000 high
  b[23] = 0x75;
  b[26] = 1;
  b[28] = 24;
  return b;
}

std::vector<std::pair<float, float>> page_sizes(const DocInfo& info) {
  std::vector<std::pair<float, float>> sizes;
  for (const auto& p : info.pages) sizes.emplace_back(p.x1 - p.x0, p.y1 - p.y0);
  return sizes;
}

class Combine : public ::testing::Test {
 protected:
  void SetUp() override { dir = test::temp_folder("norvane-combine"); }

  // The combined file opened as a document, and what was left out.
  std::pair<DocFile, std::vector<std::string>> combine(const std::vector<fs::path>& paths) {
    auto got = worker_call_sync(*worker, combine_job(paths));
    EXPECT_TRUE(got) << (got ? "" : got.error());
    if (!got) return {};
    auto opened = worker_open(*worker, got->bytes, std::nullopt, "Combined", std::nullopt);
    EXPECT_TRUE(opened);
    return {std::move(*opened), got->left_out};
  }

  std::unique_ptr<PdfWorker> worker = test::spawn_worker();
  // LC_ALL overrides LC_MEASUREMENT, which overrides LANG, so the three are cleared together to
  // keep the machine's own locale from choosing the paper size.
  test::EnvGuard all{"LC_ALL", std::nullopt};
  test::EnvGuard measurement{"LC_MEASUREMENT", std::nullopt};
  test::EnvGuard lang{"LANG", std::nullopt};
  fs::path dir;
};

TEST_F(Combine, PdfsAndPicturesInOrderWithUnreadableFilesNamed) {
  write_file(dir / "a.pdf", test::to_bytes(test::blank_pdf(3)));
  write_file(dir / "b.png", test::grey_png(300, 200, 90));
  write_file(dir / "c.pdf",
             test::to_bytes(test::make_pdf({test::PageSpec("", "", 400, 500), test::PageSpec("", "", 400, 500)})));
  write_file(dir / "locked.pdf", test::qpdf_encrypt(test::to_bytes(test::blank_pdf(1)), "pw", "owner"));
  write_file(dir / "fake.jpg", test::to_bytes("not a picture"));
  // Opening a FIFO for reading normally blocks until a writer appears, and there is none here, so
  // the test would hang if the job opened it like an ordinary file.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  auto [six, none] = combine({dir / "a.pdf", dir / "b.png", dir / "c.pdf"});
  using Size = std::pair<float, float>;
  EXPECT_EQ(page_sizes(six.info),
            (std::vector<Size>{{200, 200}, {200, 200}, {200, 200}, {300, 200}, {400, 500}, {400, 500}}));
  EXPECT_TRUE(none.empty());
  worker_close(*worker, six.id);

  // b.png is the one usable input, giving the single page; the rejects are named in the order they
  // were passed, without their folder.
  auto [some, left_out] =
      combine({dir / "locked.pdf", dir / "missing.pdf", dir / "b.png", dir / "fake.jpg", dir / "pipe.png"});
  EXPECT_EQ(some.page_count(), 1u);
  EXPECT_EQ(left_out, (std::vector<std::string>{"locked.pdf", "missing.pdf", "fake.jpg", "pipe.png"}));
  worker_close(*worker, some.id);

  // With nothing usable the job itself fails rather than returning an empty PDF, and the wording
  // follows the number of paths given.
  auto one = worker_call_sync(*worker, combine_job({dir / "missing.pdf"}));
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error(), "That file couldn’t be read.");
  auto several = worker_call_sync(*worker, combine_job({dir / "missing.pdf", dir / "pipe.png"}));
  ASSERT_FALSE(several);
  EXPECT_EQ(several.error(), "Those files couldn’t be read.");
}

TEST_F(Combine, PicturesOverThePixelCapAreRefusedFromTheirHeaders) {
  const std::pair<const char*, Bytes> cases[] = {
      {"big.png", huge_png()}, {"big.gif", huge_gif()}, {"big.bmp", huge_bmp()}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto info = read_image_info(bytes);
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().find("too large"), std::string::npos) << info.error();
    EXPECT_FALSE(decode_image(bytes));
    write_file(dir / name, bytes);
  }
  write_file(dir / "small.png", test::grey_png(30, 20, 90));
  auto [doc, left_out] = combine({dir / "big.png", dir / "small.png", dir / "big.gif", dir / "big.bmp"});
  EXPECT_EQ(doc.page_count(), 1u);
  EXPECT_EQ(left_out, (std::vector<std::string>{"big.png", "big.gif", "big.bmp"}));
  worker_close(*worker, doc.id);
}

TEST_F(Combine, PicturesPlacedByResolutionAndPaper) {
  struct Case {
    const char* name;
    float w, h;
    Paper paper;
    ImagePlacement want;
  };
  // Wide pictures turn the paper to landscape, and scaled pictures are centred inside 18-point
  // margins. For 1200 by 1600 on A4 the usable area is 559 by 806, so the scale is 559 / 1200 and
  // the height 745.333, leaving (842 - 745.333) / 2 = 48.333 above and below. A picture that fits
  // the paper gets a page of its own size, while 595.2 is wider than 595 and is scaled.
  const Case cases[] = {
      {"small stays its size", 300, 200, kPaperA4, {300, 200, 0, 0, 300, 200}},
      {"tall on A4", 1200, 1600, kPaperA4, {595, 842, 18, 48.333f, 559, 745.333f}},
      {"300 dpi scan a hair wider than A4", 595.2f, 841.92f, kPaperA4, {595, 842, 18, 25.644f, 559, 790.712f}},
      {"wide on Letter", 1600, 1200, kPaperLetter, {792, 612, 18, 22.5f, 756, 567}},
      {"tall on Letter", 1000, 2000, kPaperLetter, {612, 792, 117, 18, 378, 756}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImagePlacement got = place_image(c.w, c.h, c.paper);
    EXPECT_FLOAT_EQ(got.page_width, c.want.page_width);
    EXPECT_FLOAT_EQ(got.page_height, c.want.page_height);
    EXPECT_NEAR(got.x, c.want.x, 0.01);
    EXPECT_NEAR(got.y, c.want.y, 0.01);
    EXPECT_NEAR(got.width, c.want.width, 0.01);
    EXPECT_NEAR(got.height, c.want.height, 0.01);
  }

  // A JPEG start marker and JFIF segment, with the unit at byte 13 and the horizontal density at
  // bytes 14 and 15, high byte first. The vertical density stays 1.
  auto jfif = [](std::uint8_t units, std::uint16_t density) {
    Bytes b = {0xFF,
               0xD8,
               0xFF,
               0xE0,
               0,
               16,
               'J',
               'F',
               'I',
               'F',
               0,
               1,
               1,
               units,
               static_cast<std::uint8_t>(density >> 8),
               static_cast<std::uint8_t>(density),
               0,
               1,
               0,
               0};
    return b;
  };
  // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 becomes 118 × 2.54 = 299.72.
  // Densities of 49 dpi and 19 per centimetre (48.26 dpi) fall back to 72, as does unit 0, which
  // gives no absolute resolution.
  EXPECT_DOUBLE_EQ(jfif_dpi(jfif(1, 300)), 300);
  EXPECT_DOUBLE_EQ(jfif_dpi(jfif(1, 49)), 72);
  EXPECT_NEAR(jfif_dpi(jfif(2, 118)), 299.72, 1e-9);
  EXPECT_DOUBLE_EQ(jfif_dpi(jfif(2, 19)), 72);
  EXPECT_DOUBLE_EQ(jfif_dpi(jfif(0, 300)), 72);

  // End to end: a 144-dpi JPEG is half its pixel size; a large picture lands on A4
  // landscape under a metric (here: the C) locale.
  Bytes jpeg = halves_jpeg(200, 100);
  jpeg[13] = 1;
  jpeg[14] = 0;
  jpeg[15] = 144;
  write_file(dir / "dense.jpg", jpeg);
  write_file(dir / "wide.png", test::grey_png(1000, 700, 90));
  auto [doc, left_out] = combine({dir / "dense.jpg", dir / "wide.png"});
  EXPECT_EQ(page_sizes(doc.info), (std::vector<std::pair<float, float>>{{100, 50}, {842, 595}}));
  worker_close(*worker, doc.id);
}

TEST_F(Combine, LocaleMeasuringInUsUnitsGivesLetterPages) {
  const fs::path locales = test::temp_folder("norvane-locales");
  // Builds the locale on the spot so the test does not depend on what the machine has installed;
  // if that fails, the test is skipped.
  run_program({"localedef", "-i", "en_US", "-f", "UTF-8", (locales / "en_US.UTF-8").string()});
  if (!fs::exists(locales / "en_US.UTF-8" / "LC_MEASUREMENT")) GTEST_SKIP() << "localedef could not build en_US";
  test::EnvGuard locpath("LOCPATH", locales.string());
  EXPECT_EQ(locale_paper(), kPaperA4);
  test::EnvGuard us("LC_MEASUREMENT", "en_US.UTF-8");
  EXPECT_EQ(locale_paper(), kPaperLetter);

  write_file(dir / "wide.png", test::grey_png(1000, 700, 90));
  write_file(dir / "tall.png", test::grey_png(700, 1000, 90));
  auto [doc, left_out] = combine({dir / "wide.png", dir / "tall.png"});
  EXPECT_EQ(page_sizes(doc.info), (std::vector<std::pair<float, float>>{{792, 612}, {612, 792}}));
  worker_close(*worker, doc.id);
}

TEST_F(Combine, TurnedJpegsAreUpright) {
  // Stored 160 × 120 with the left half red. A quarter turn clockwise (6) or the
  // mirrored turn that also puts the left column on top (5) shows red on top; the
  // other two quarter turns show blue on top.
  const Bytes plain = halves_jpeg(160, 120);
  struct Case {
    int orientation;
    bool red_on_top;
    bool bytes_kept;
  };
  const Case cases[] = {{6, true, true}, {8, false, true}, {5, true, false}, {7, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const Bytes jpeg = with_orientation(plain, c.orientation);
    ASSERT_EQ(read_image_info(jpeg)->orientation, c.orientation);
    const fs::path path = dir / ("turned" + std::to_string(c.orientation) + ".jpg");
    write_file(path, jpeg);
    auto got = worker_call_sync(*worker, combine_job({path}));
    ASSERT_TRUE(got);
    // The JPEG is searched for whole inside the PDF. Plain quarter turns must embed it untouched,
    // while for the mirrored ones (5 and 7) the original bytes must be gone.
    const bool kept = std::search(got->bytes.begin(), got->bytes.end(), jpeg.begin(), jpeg.end()) != got->bytes.end();
    EXPECT_EQ(kept, c.bytes_kept);
    auto doc = worker_open(*worker, got->bytes, std::nullopt, "t", std::nullopt);
    ASSERT_TRUE(doc);
    EXPECT_EQ(page_sizes(doc->info), (std::vector<std::pair<float, float>>{{120, 160}}));

    RenderRequest req;
    req.doc_id = doc->id;
    req.version = doc->version;
    req.zoom = 1000;
    req.x = RenderRequest::kPreviewX;
    req.width = 120;
    req.height = 160;
    auto px = worker_selftest_render(*worker, req);
    ASSERT_TRUE(px);
    // The render is 120 pixels wide with four bytes a pixel. The samples sit 20 rows from the top
    // and bottom edges, well clear of the colour boundary at row 80.
    auto at = [&](int x, int y) { return &(*px)[(std::size_t(y) * 120 + x) * 4]; };
    const std::uint8_t* top = at(60, 20);
    const std::uint8_t* bottom = at(60, 140);
    // The limits are loose since JPEG colours are not exact. With blue on top, these checks just
    // confirm that the top is not red and the bottom not blue.
    EXPECT_EQ(top[0] > 150 && top[2] < 80, c.red_on_top) << int(top[0]) << "," << int(top[2]);
    EXPECT_EQ(bottom[2] > 150 && bottom[0] < 80, c.red_on_top) << int(bottom[0]) << "," << int(bottom[2]);
    worker_close(*worker, doc->id);
  }
}

TEST(Images, OrientationsTurnAndMirrorThePixels) {
  // The red channel numbers the pixels, 0 1 2 over 3 4 5, so a result reads as a permutation.
  // Orientation 6 turns clockwise: the left column read upwards, 3 then 0, becomes the top row.
  RgbImage in{3, 2, 3, {}};
  for (std::uint8_t i = 0; i < 6; ++i) in.pixels.insert(in.pixels.end(), {i, 0, 0});
  const std::pair<int, std::vector<std::uint8_t>> cases[] = {
      {1, {0, 1, 2, 3, 4, 5}}, {2, {2, 1, 0, 5, 4, 3}}, {3, {5, 4, 3, 2, 1, 0}}, {4, {3, 4, 5, 0, 1, 2}},
      {5, {0, 3, 1, 4, 2, 5}}, {6, {3, 0, 4, 1, 5, 2}}, {7, {5, 2, 4, 1, 3, 0}}, {8, {2, 5, 1, 4, 0, 3}},
  };
  for (const auto& [orientation, want] : cases) {
    const RgbImage out = apply_orientation(in, orientation);
    EXPECT_EQ(out.width, orientation >= 5 ? 2u : 3u) << orientation;
    std::vector<std::uint8_t> ids;
    for (std::size_t i = 0; i < out.pixels.size(); i += 3) ids.push_back(out.pixels[i]);
    EXPECT_EQ(ids, want) << orientation;
  }
}

TEST(Images, TransparencyIsLaidOverWhite) {
  // Fully transparent red becomes white; blue at alpha 128 lets 255 - 128 = 127 of the white
  // through in red and green; the opaque pixel is unchanged.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 0, 0, 0, 255, 128, 10, 20, 30, 255};
  auto decoded = decode_image(png_bytes(3, 1, rgba, true));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channels, 4);
  EXPECT_EQ(flatten_onto_white(*decoded).pixels, (std::vector<std::uint8_t>{255, 255, 255, 127, 127, 255, 10, 20, 30}));
}

TEST(Images, PathsAndNames) {
  // The match ignores case and looks at the last path component's extension, so a dot file such as
  // .png has none and a folder called a.png does not count.
  const std::pair<const char*, bool> images[] = {{"/a/b.JPG", true}, {"b.jfif", true}, {"/a/.png", false},
                                                 {"/a/png", false},  {"x.pdf", false}, {"/a.png/b", false}};
  for (const auto& [path, want] : images) EXPECT_EQ(is_image_path(path), want) << path;
  EXPECT_EQ(file_stem({"/a/holiday.photo.jpg"}), "holiday.photo");
  EXPECT_EQ(file_stem({"/a/.png"}), ".png");
  EXPECT_EQ(file_stem({"/a/x.png", "/a/y.png"}), "Images");
  EXPECT_EQ(file_stem({}), "Images");
}

TEST_F(Combine, InsertingFilesKeepsTheirOrderOrPutsTheDocumentBack) {
  auto opened = worker_open(*worker, test::to_bytes(test::blank_pdf(2)), std::nullopt, "d", std::nullopt);
  ASSERT_TRUE(opened);
  DocFile file = std::move(*opened);
  write_file(dir / "two.pdf",
             test::to_bytes(test::make_pdf({test::PageSpec("", "", 300, 300), test::PageSpec("", "", 300, 300)})));
  write_file(dir / "three.pdf",
             test::to_bytes(test::make_pdf({test::PageSpec("", "", 400, 400), test::PageSpec("", "", 400, 400),
                                            test::PageSpec("", "", 400, 400)})));
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
    write_file(dir / name, test::qpdf_encrypt(test::to_bytes(test::blank_pdf(1)), "pw", "owner"));

  // Inserting at 1 puts the new pages after the first existing one. The missing file gets an
  // explanation with its full path rather than a place in skipped, and the other files still go
  // in: 2 + 3 = 5 pages.
  auto added = worker_call_sync(
      *worker, insert_pages_job({dir / "two.pdf", dir / "missing.pdf", dir / "three.pdf"}, 1, file.id));
  ASSERT_TRUE(added);
  const auto* a = std::get_if<InsertPagesReply::Added>(&added->outcome);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pages, 5u);
  EXPECT_EQ(a->skipped, std::vector<std::string>{});
  EXPECT_EQ(a->explained, std::vector<std::string>{(dir / "missing.pdf").string() + " doesn’t exist."});
  worker_doc_info(*worker, file);
  using Size = std::pair<float, float>;
  EXPECT_EQ(page_sizes(file.info),
            (std::vector<Size>{{200, 200}, {300, 300}, {300, 300}, {400, 400}, {400, 400}, {400, 400}, {200, 200}}));

  // A refused insert is still a successful call, with Failed as its outcome. The page count read
  // back afterwards must still be 7.
  auto failed = worker_call_sync(*worker, insert_pages_job({dir / "a.pdf", dir / "b.pdf", dir / "c.pdf"}, 99, file.id));
  ASSERT_TRUE(failed);
  const auto* f = std::get_if<InsertPagesReply::Failed>(&failed->outcome);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->message, "Couldn’t add a.pdf, b.pdf and c.pdf: protected or not readable.");
  worker_doc_info(*worker, file);
  EXPECT_EQ(file.page_count(), 7u);
  worker_close(*worker, file.id);

  // With the document closed the call itself fails, so there is no outcome to look at.
  auto closed = worker_call_sync(*worker, insert_pages_job({dir / "two.pdf"}, 0, file.id));
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "The document is closed.");
}

}  // namespace
}  // namespace norvane
