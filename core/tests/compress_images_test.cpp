/*
 * Checks how images in a PDF are scaled down and re-encoded as JPEG for a resolution limit and a
 * quality. Most tests build a small document in memory with Doc, run compress_images on it and
 * compare the image's size and filter through shape_of. Two others write the document out and go
 * through apply_ops, to check the reply, the saved bytes and sizes that are measured without
 * keeping a file. The resolutions follow from the cm matrix in the page content: pixels divided by
 * points, times 72.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "edits.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

// Smooth shading with a little noise, like a photo: JPEG beats the raw samples.
std::string photo(std::uint32_t width, std::uint32_t height, std::uint32_t components) {
  // One byte per sample, row by row with the components of a pixel side by side, as an
  // uncompressed 8-bit PDF image stores them.
  std::string data(std::size_t{width} * height * components, '\0');
  // A fixed seed gives the same samples in each run, so sizes can be compared between runs of the
  // compressor.
  std::uint32_t seed = 12345;
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t c = 0; c < components; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The shade lies between 38 and 218, and the top three bits of the seed add -4 to 3, so
        // the samples stay within 34 to 221. Adding c shifts the wave per component, which keeps
        // the colours from being plain gray.
        const double shade = 128 + 90 * std::sin(x / 37.0 + c) * std::cos(y / 23.0);
        data[i++] = static_cast<char>(std::clamp(shade + static_cast<int>(seed >> 29) - 4, 0.0, 255.0));
      }
  return data;
}

// A document of one page that draws images with the given content.
struct Doc {
  QPDF pdf;
  // One dictionary is shared through its handle by the forms and pages made here. A name entered
  // later is therefore visible to a form made earlier, which lets forms draw themselves or each
  // other.
  QPDFObjectHandle page, xobjects = QPDFObjectHandle::newDictionary();

  Doc() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  QPDFObjectHandle stream(const std::string& dict, const std::string& data) {
    return test::new_stream(pdf, dict, data);
  }
  // An image resource of photo samples; `extra` entries go into its dictionary.
  QPDFObjectHandle image(const std::string& name, std::uint32_t width, std::uint32_t height,
                         const std::string& extra = "/ColorSpace /DeviceRGB", std::uint32_t components = 3) {
    // With 8 bits per component the data length is width times height times components, so
    // `components` has to agree with the colour space named in `extra`.
    QPDFObjectHandle im = stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                     std::to_string(height) + " /BitsPerComponent 8 " + extra + " >>",
                                 photo(width, height, components));
    xobjects.replaceKey("/" + name, im);
    return im;
  }
  QPDFObjectHandle form(const std::string& name, const std::string& content) {
    QPDFObjectHandle f = stream("<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] >>", content);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    f.getDict().replaceKey("/Resources", resources);
    // Entered in the same dictionary the form has as its resources, so its content can draw the
    // form by its own name.
    xobjects.replaceKey("/" + name, f);
    return f;
  }
  void add_page(const std::string& content) {
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    // With several pages, `page` is the last one added.
    page = test::add_page(pdf, content, resources);
  }
};

// What the tests compare of an image: its size in pixels and whether its data is stored as JPEG.
struct Shape {
  std::int64_t width, height;
  bool dct;
  bool operator==(const Shape&) const = default;
};

Shape shape_of(QPDFObjectHandle image) {
  QPDFObjectHandle dict = image.getDict();
  // An image without a filter yields null here and an array of filters is no name, so both count
  // as not JPEG. The images Doc makes start out that way.
  QPDFObjectHandle filter = dict.getKey("/Filter");
  return {dict.getKey("/Width").getIntValue(), dict.getKey("/Height").getIntValue(),
          filter.isName() && filter.getName() == "/DCTDecode"};
}

// The limit in ppi, then the quality. An image 300 pixels wide drawn 72 points (one inch) wide
// stands at 300 ppi, twice this limit, and is halved to 150 pixels.
const CompressOptions kMiddle{150, 75};

TEST(CompressImages, OptionsAreChecked) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The cases sit on both sides of each bound: 36 ppi passes and 35.9 does not, quality 1 and 100
  // pass and 0 and 101 do not. NaN is among them because each ordered comparison with it is false,
  // so a plain "less than 36" test would let it through.
  const std::pair<CompressOptions, bool> cases[] = {
      {{35.9, 75}, false}, {{nan, 75}, false},  {{-1, 75}, false}, {{36, 75}, true},
      {{150, 0}, false},   {{150, 101}, false}, {{150, 1}, true},  {{150, 100}, true},
  };
  for (const auto& [options, ok] : cases) {
    Doc doc;
    QPDFObjectHandle im = doc.image("Im1", 300, 200);
    doc.add_page("q 72 0 0 48 0 0 cm /Im1 Do Q");
    const auto result = compress_images(doc.pdf, options);
    ASSERT_EQ(result.ok(), ok) << options.max_ppi << " " << int(options.quality);
    // Accepted options end here; what follows concerns refusals.
    if (ok) continue;
    EXPECT_EQ(result.error(),
              (OpError{"options", "Choose a resolution of at least 36 ppi and a quality from 1 to 100."}));
    // A refusal leaves the image as it was, although its 300 ppi lies above several of the limits
    // tried.
    EXPECT_EQ(shape_of(im), (Shape{300, 200, false}));
  }
}

TEST(CompressImages, SizeFollowsTheDensestDraw) {
  // How the expected sizes come about: 300 pixels over 144 points are 150 ppi, just at the limit,
  // and 315 are 157.5, close enough to keep their size. In the denser-axis case the height has 300
  // pixels over 14.4 points, 1500 ppi, so both axes shrink tenfold to 30. A turned draw is
  // measured by the lengths of its matrix's vectors, 72 and 48 points. The 3 x 3 image has 27
  // bytes of samples, fewer than a JPEG needs for its headers, and so stays.
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::string content;
    std::optional<Shape> expect;  // none: the image stays as it was
  } cases[] = {
      {"at the limit: recompressed only", 300, 200, "q 144 0 0 96 0 0 cm /Im1 Do Q", Shape{300, 200, true}},
      {"5 % above keeps its size", 315, 210, "q 144 0 0 96 0 0 cm /Im1 Do Q", Shape{315, 210, true}},
      {"300 ppi is halved", 300, 200, "q 72 0 0 48 0 0 cm /Im1 Do Q", Shape{150, 100, true}},
      {"smallest of two draws counts", 300, 200, "q 144 0 0 96 0 0 cm /Im1 Do Q q 72 0 0 48 0 0 cm /Im1 Do Q",
       Shape{150, 100, true}},
      {"denser axis counts", 300, 300, "q 144 0 0 14.4 0 0 cm /Im1 Do Q", Shape{30, 30, true}},
      {"turned draw", 300, 200, "q 0 72 -48 0 0 0 cm /Im1 Do Q", Shape{150, 100, true}},
      {"3 x 3 never below 1 x 1", 3, 3, "q 0.144 0 0 0.144 0 0 cm /Im1 Do Q", std::nullopt},
      {"axis below 0.01 pt ignored", 300, 200, "q 72 0 0 0.005 0 0 cm /Im1 Do Q", std::nullopt},
      {"never drawn", 300, 200, "", std::nullopt},
      {"form eight deep counts", 300, 200, "/F8 Do", Shape{150, 100, true}},
      {"form nine deep does not", 300, 200, "/F9 Do", std::nullopt},
      {"unreadable page content", 300, 200, "q 72 0 0 48 0 0 cm /Im1 Do Q (unclosed", std::nullopt},
  };
  for (const auto& c : cases) {
    Doc doc;
    QPDFObjectHandle im = doc.image("Im1", c.width, c.height);
    // The image is looked up again by this number after the compress, so the check sees what the
    // document then holds under it.
    const QPDFObjGen id = im.getObjGen();
    // F1 draws the image at 300 ppi; F(n) draws F(n-1): F8 puts it eight forms deep.
    doc.form("F1", "q 72 0 0 48 0 0 cm /Im1 Do Q");
    // The forms are in the resources in each case, but count only where the page's content reaches
    // them: the image of the "never drawn" case stays although F1 would draw it at 300 ppi.
    for (int n = 2; n <= 9; ++n) doc.form("F" + std::to_string(n), "/F" + std::to_string(n - 1) + " Do");
    doc.add_page(c.content);
    // The content keeps its plain bytes but is now declared as Flate data, so it cannot be
    // decoded. The compress must still succeed and leave alone an image whose draws it could not
    // measure.
    if (std::string(c.what) == "unreadable page content")
      doc.page.getKey("/Contents").replaceDict(QPDFObjectHandle::parse("<< /Filter /FlateDecode >>"));
    const auto stats = compress_images(doc.pdf, kMiddle);
    ASSERT_TRUE(stats.ok()) << c.what;
    EXPECT_EQ(shape_of(doc.pdf.getObject(id)), c.expect.value_or(Shape{c.width, c.height, false})) << c.what;
    // An image counts once, as downsampled when its size changed and otherwise as recompressed,
    // even though a downsampled one is encoded anew too.
    const bool down = c.expect && c.expect->width != c.width;
    EXPECT_EQ(stats.value().images_downsampled, down ? 1u : 0u) << c.what;
    EXPECT_EQ(stats.value().images_recompressed, c.expect && !down ? 1u : 0u) << c.what;
    if (c.expect) {
      // The samples were put in without a filter, so the stored size before is the plain sample
      // count: 300 x 200 x 3 is 180000 bytes.
      EXPECT_EQ(stats.value().image_bytes_before, std::uint64_t{c.width} * c.height * 3) << c.what;
      EXPECT_EQ(stats.value().image_bytes_after, doc.pdf.getObject(id).getRawStreamData()->getSize()) << c.what;
    }
  }
}

// Forms that each draw the next twenty times, eight deep, would mean 20^8 measurements:
// the walk stops at its budget and the compress still finishes with an answer.
TEST(CompressImages, FanOutOfNestedFormsIsBounded) {
  Doc doc;
  doc.image("Im1", 300, 200);
  doc.form("F1", "q 72 0 0 48 0 0 cm /Im1 Do Q");
  for (int n = 2; n <= 8; ++n) {
    std::string content;
    // Twenty draws of the form one level down, so the number of draws grows twentyfold with each
    // level.
    for (int k = 0; k < 20; ++k) content += "/F" + std::to_string(n - 1) + " Do ";
    doc.form("F" + std::to_string(n), content);
  }
  doc.add_page("/F8 Do");
  const auto stats = compress_images(doc.pdf, kMiddle);
  // What became of the image is not asserted, just that the call comes back with success; a walk
  // without a bound would show as a test that does not end.
  ASSERT_TRUE(stats.ok());
}

// A form that draws itself (or its partner, which draws it back) is not followed again:
// walked down to the depth limit, ten draws at each level, it would spend the whole
// budget of form measurements on the first page, and the image a form draws on the next
// page would go unmeasured and keep its size.
TEST(CompressImages, FormsThatDrawThemselvesLeaveTheOtherPagesMeasured) {
  // The first round has a form that draws itself, the second a pair: Loop draws Back and Back
  // draws Loop.
  for (const bool pair : {false, true}) {
    Doc doc;
    doc.image("Im1", 300, 200);
    doc.form("F1", "q 72 0 0 48 0 0 cm /Im1 Do Q");
    std::string loop, back;
    for (int k = 0; k < 10; ++k) {
      loop += pair ? "/Back Do " : "/Loop Do ";
      back += "/Loop Do ";
    }
    doc.form("Loop", loop);
    if (pair) doc.form("Back", back);
    // The order of the pages matters: the looping form has to come first, so that a walk that
    // wasted its budget there would have none left for F1 on the second page.
    doc.add_page("/Loop Do");
    doc.add_page("/F1 Do");
    const QPDFObjGen id = doc.xobjects.getKey("/Im1").getObjGen();
    const auto stats = compress_images(doc.pdf, kMiddle);
    ASSERT_TRUE(stats.ok()) << pair;
    // Half the size shows that the second page was measured: F1's draw, at 300 ppi, is the one
    // that can call for it.
    EXPECT_EQ(shape_of(doc.pdf.getObject(id)), (Shape{150, 100, true})) << pair;
  }
}

TEST(CompressImages, KindsLeftAlone) {
  struct Case {
    const char* what;
    std::string extra;
    std::uint32_t components;
    // Each image is drawn at 300 ppi, so one that is touched comes out halved and as JPEG; one
    // that is not must keep its dictionary to the letter.
    bool touched;
  } cases[] = {
      {"gray", "/ColorSpace /DeviceGray", 1, true},
      {"CalRGB", "/ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>]", 3, true},
      {"ICC of 3", "/ColorSpace [/ICCBased ICC]", 3, true},
      {"CMYK", "/ColorSpace /DeviceCMYK", 4, false},
      {"indexed", "/ColorSpace [/Indexed /DeviceRGB 255 <00>]", 1, false},
      {"Lab", "/ColorSpace [/Lab << /WhitePoint [1 1 1] >>]", 3, false},
      {"DeviceRGB in an array", "/ColorSpace [/DeviceRGB]", 3, false},
      {"colour-key mask", "/ColorSpace /DeviceRGB /Mask [0 10 0 10 0 10]", 3, false},
      {"decode kept", "/ColorSpace /DeviceGray /Decode [1 0]", 1, true},
  };
  for (const auto& c : cases) {
    Doc doc;
    std::string extra = c.extra;
    // The ICC in the table stands for a reference that exists only once this document has its
    // profile stream. Searching with the space and the bracket misses the /ICCBased name, and at +
    // 1 keeps the space.
    if (auto at = extra.find(" ICC]"); at != std::string::npos)
      extra.replace(at + 1, 3, doc.stream("<< /N 3 >>", "icc").unparse());
    QPDFObjectHandle im = doc.image("Im1", 300, 200, extra, c.components);
    doc.add_page("q 72 0 0 48 0 0 cm /Im1 Do Q");
    const std::string before = im.getDict().unparse();
    ASSERT_TRUE(compress_images(doc.pdf, kMiddle).ok());
    EXPECT_EQ(shape_of(im), (c.touched ? Shape{150, 100, true} : Shape{300, 200, false})) << c.what;
    if (!c.touched) {
      EXPECT_EQ(im.getDict().unparse(), before) << c.what;
    }
  }
  // 16-bit samples, an image mask, and an image that is another's soft mask.
  Doc doc;
  // Two bytes per sample make 300 x 200 x 2 = 120000 bytes, which the helper for single bytes
  // delivers as 300 x 400.
  QPDFObjectHandle deep = doc.stream(
      "<< /Type /XObject /Subtype /Image /Width 300 /Height 200 /ColorSpace /DeviceGray"
      " /BitsPerComponent 16 >>",
      photo(300, 400, 1));
  // A mask has one bit per pixel and its rows are padded to whole bytes: 300 bits take 38 bytes,
  // times 200 rows.
  QPDFObjectHandle stencil =
      doc.stream("<< /Type /XObject /Subtype /Image /Width 300 /Height 200 /ImageMask true >>", photo(38, 200, 1));
  // This gray image is of a kind that is compressed elsewhere in this test. It is drawn by the
  // page itself as well, so being the soft mask of Im4 is what spares it.
  QPDFObjectHandle masked = doc.image("Im3", 300, 200, "/ColorSpace /DeviceGray", 1);
  doc.image("Im4", 300, 200).getDict().replaceKey("/SMask", masked);
  doc.xobjects.replaceKey("/Im1", deep);
  doc.xobjects.replaceKey("/Im2", stencil);
  // One matrix puts the three at 300 ppi, so none is spared for a low resolution.
  doc.add_page("q 72 0 0 48 0 0 cm /Im1 Do /Im2 Do /Im3 Do Q");
  ASSERT_TRUE(compress_images(doc.pdf, kMiddle).ok());
  for (QPDFObjectHandle image : {deep, stencil, masked}) EXPECT_FALSE(shape_of(image).dct);
}

TEST(CompressImages, SmallImageThatWouldGrowStays) {
  Doc doc;
  // Four pixels of three bytes are 12 bytes, less than a JPEG's headers take. Drawn an inch wide
  // the image has 2 ppi, so scaling down plays no part.
  QPDFObjectHandle im = doc.image("Im1", 2, 2);
  doc.add_page("q 72 0 0 72 0 0 cm /Im1 Do Q");
  const auto stats = compress_images(doc.pdf, kMiddle);
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(shape_of(im), (Shape{2, 2, false}));
  // Both counts are unsigned, so a sum of zero means that each is zero.
  EXPECT_EQ(stats.value().images_recompressed + stats.value().images_downsampled, 0u);
}

TEST(CompressImages, SoftMaskFollowsOrKeepsTheImage) {
  // A mask of the image's own size is scaled with it; one that is a pixel narrower makes the image
  // stay as it is, mask included.
  for (const std::uint32_t mask_width : {300u, 299u}) {
    Doc doc;
    QPDFObjectHandle mask = doc.stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(mask_width) +
                                           " /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8 /Matte [0 0 0]"
                                           " /DP << /Columns 4 >> /DL 60000 >>",
                                       photo(mask_width, 200, 1));
    QPDFObjectHandle im = doc.image("Im1", 300, 200);
    im.getDict().replaceKey("/SMask", mask);
    doc.add_page("q 72 0 0 48 0 0 cm /Im1 Do Q");
    ASSERT_TRUE(compress_images(doc.pdf, kMiddle).ok());
    QPDFObjectHandle new_mask = im.getDict().getKey("/SMask");
    if (mask_width == 300) {
      EXPECT_EQ(shape_of(im), (Shape{150, 100, true}));
      // The scaled mask is an object of its own, not the old one rewritten under its number.
      EXPECT_NE(new_mask.getObjGen(), mask.getObjGen());
      // The mask is scaled but not turned into JPEG, while the image itself is.
      EXPECT_EQ(shape_of(new_mask), (Shape{150, 100, false}));
      EXPECT_EQ(new_mask.getDict().getKey("/Matte").unparse(), "[ 0 0 0 ]");
      // Keys that described the old data do not describe the new.
      EXPECT_FALSE(new_mask.getDict().hasKey("/DP"));
      EXPECT_FALSE(new_mask.getDict().hasKey("/DL"));
      // Read decoded, so the count is one byte for each of the 150 x 100 samples whatever lossless
      // filter the stream has.
      EXPECT_EQ(new_mask.getStreamData()->getSize(), 150u * 100u);
    } else {
      EXPECT_EQ(shape_of(im), (Shape{300, 200, false}));
      EXPECT_EQ(new_mask.getObjGen(), mask.getObjGen());
    }
  }
}

TEST(CompressImages, ThroughApplyOpsEveryReferenceNamesTheNewImage) {
  Doc doc;
  // 3000 pixels over the first page's 720 points are 300 ppi, over the second's 1440 points 150.
  // The denser draw decides for the shared image, hence 1500 x 1000 on both pages.
  doc.image("Im1", 3000, 2000);
  doc.add_page("q 720 0 0 480 0 0 cm /Im1 Do Q");
  doc.add_page("q 1440 0 0 960 0 0 cm /Im1 Do Q");
  const test::Bytes input = test::write_pdf(doc.pdf, test::PdfOptions{});
  auto original = test::load(input);
  QPDFObjectHandle first = original->getAllPages().at(0);
  // Taken from the written file, since the writer may have compressed the samples: the reply's
  // size before is that of the stored data, not of the decoded pixels.
  const std::uint64_t stored =
      first.getKey("/Resources").getKey("/XObject").getKey("/Im1").getRawStreamData()->getSize();

  auto request = deserialize_edit_request(
      nlohmann::json::parse(R"({"ops": [{"op": "compress", "max_ppi": 150, "quality": 75}]})"));
  auto applied = apply_ops(input, std::get<EditRequest>(request), RasterizeCallback{});
  ASSERT_TRUE(applied.ok()) << applied.error().message;
  const auto& result = applied.value().reply["results"][0];
  // One image shown on two pages is counted once.
  EXPECT_EQ(result["images_downsampled"], 1);
  EXPECT_EQ(result["images_recompressed"], 0);
  EXPECT_EQ(result["image_bytes_before"], stored);
  EXPECT_LT(result["image_bytes_after"].get<std::uint64_t>(), stored / 4);
  EXPECT_LT(applied.value().bytes.size(), input.size() / 4);

  auto output = test::load(applied.value().bytes);
  std::vector<QPDFObjGen> ids;
  for (QPDFObjectHandle page : output->getAllPages()) {
    QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im1");
    EXPECT_EQ(shape_of(image), (Shape{1500, 1000, true}));
    ids.push_back(image.getObjGen());
  }
  ASSERT_EQ(ids.size(), 2u);
  // Both pages must still refer to one object; a copy for each page would store the image twice.
  EXPECT_EQ(ids[0], ids[1]);
  // Exit code 0 means that qpdf found neither errors nor warnings in the file.
  EXPECT_EQ(test::run_qpdf("--check", applied.value().bytes).exit_code, 0);

  for (const char* options : {R"("max_ppi": 35.9, "quality": 75)", R"("max_ppi": 150, "quality": 101)"}) {
    // The values have to get through deserializing, as std::get throws when the variant holds
    // something else; the range is checked when the operation is applied.
    auto bad = deserialize_edit_request(
        nlohmann::json::parse(std::string(R"({"ops": [{"op": "compress", )") + options + "}]}"));
    auto refused = apply_ops(input, std::get<EditRequest>(bad), RasterizeCallback{});
    ASSERT_FALSE(refused.ok()) << options;
    EXPECT_EQ(refused.error().field, "options");
  }
}

TEST(CompressImages, MeasuredOnlyTheSizeIsTheSavedFilesSize) {
  // Two images, one with a soft mask (written as it is), one shown twice.
  Doc doc;
  doc.image("Im1", 3000, 2000);
  // Drawn 300 by 200 points, it stands at 288 ppi across and 324 down.
  QPDFObjectHandle masked = doc.image("Im2", 1200, 900);
  masked.getDict().replaceKey(
      "/SMask", doc.stream("<< /Type /XObject /Subtype /Image /Width 1200 /Height 900 /BitsPerComponent 8 "
                           "/ColorSpace /DeviceGray >>",
                           photo(1200, 900, 1)));
  doc.add_page("q 720 0 0 480 0 0 cm /Im1 Do Q q 300 0 0 200 0 500 cm /Im2 Do Q");
  doc.add_page("q 1440 0 0 960 0 0 cm /Im1 Do Q");
  const test::Bytes input = test::write_pdf(doc.pdf, test::PdfOptions{});

  std::vector<std::uint64_t> saved_sizes;
  std::vector<std::vector<std::uint8_t>> saved_bytes;
  // The first setting scales images down. The second has a limit above both images' resolution,
  // 300 and 324 ppi at most, so it just encodes them anew at a lower quality.
  for (const char* options : {R"("max_ppi": 150, "quality": 75)", R"("max_ppi": 1000, "quality": 40)"}) {
    // The extra text lands right before the closing brace, so it is either empty or starts with a
    // comma.
    auto request = [&](const char* extra) {
      return std::get<EditRequest>(deserialize_edit_request(
          nlohmann::json::parse(std::string(R"({"ops": [{"op": "compress", )") + options + extra + "}]}")));
    };
    auto saved = apply_ops(input, request(""), RasterizeCallback{});
    ASSERT_TRUE(saved.ok()) << saved.error().message;

    CountingOutput counted;
    auto measured = apply_ops_to(input, request(R"(, "sizes_only": true)"), RasterizeCallback{}, counted, {});
    ASSERT_TRUE(measured.ok()) << measured.error().message;
    saved_sizes.push_back(saved.value().bytes.size());
    saved_bytes.push_back(saved.value().bytes);
    // The bytes counted, the size told in the reply and the length of a real save have to be one
    // number, and the per-image results must match as well.
    EXPECT_EQ(counted.count, saved.value().bytes.size()) << options;
    EXPECT_EQ(measured.value()["size"], saved.value().bytes.size()) << options;
    EXPECT_EQ(measured.value()["results"], saved.value().reply["results"]) << options;

    // Its stand-in images never reach a file that is kept.
    auto kept = apply_ops(input, request(R"(, "sizes_only": true)"), RasterizeCallback{});
    ASSERT_FALSE(kept.ok()) << options;
    EXPECT_EQ(kept.error().field, "options");
  }

  // Both measured at once, each image decoded once for both: the same sizes, told in order.
  const std::vector<CompressOptions> both{{150, 75, true}, {1000, 40, true}};
  std::vector<std::pair<std::size_t, std::uint64_t>> told;
  auto together = measure_compress_presets(
      input, both, [&](std::size_t i, const MeasuredCompress& one) { told.emplace_back(i, one.size); }, true);
  ASSERT_TRUE(together.ok()) << together.error().message;
  ASSERT_EQ(together.value().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(together.value()[i].size, saved_sizes[i]) << i;
    // Written again from its kept images: the size that was measured and that a compress of its own saves.
    VectorOutput written(input.size());
    auto size = write_kept_compress(input, *together.value()[i].kept, written);
    ASSERT_TRUE(size.ok()) << size.error().message;
    EXPECT_EQ(size.value(), saved_sizes[i]) << i;
    EXPECT_EQ(written.bytes.size(), saved_bytes[i].size()) << i;
  }
  // Other bytes than the measured ones are refused, never written with the wrong images.
  test::Bytes other = input;
  // One more byte at the end is enough to make it another input, although the document before it
  // is unchanged.
  other.push_back('\n');
  VectorOutput refused_out(other.size());
  auto mismatch = write_kept_compress(other, *together.value()[0].kept, refused_out);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().field, "kept");
  ASSERT_EQ(told.size(), 2u);
  // Each preset is told once, under its index in the list and with the size a real save has.
  EXPECT_EQ(told[0], std::make_pair(std::size_t{0}, saved_sizes[0]));
  EXPECT_EQ(told[1], std::make_pair(std::size_t{1}, saved_sizes[1]));
  // One option out of range refuses them all.
  const std::vector<CompressOptions> refused{{150, 75, true}, {30, 40, true}};
  auto none = measure_compress_presets(input, refused);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().field, "options");
}

}  // namespace
}  // namespace norvane::core
