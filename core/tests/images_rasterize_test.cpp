/*
 * Checks rasterize_via_callback, which wraps a single image in a small one-page PDF, hands that to
 * a host callback and takes RGB pixels back. Source builds the image in a document of its own, and
 * FakeHost records the call and answers a buffer of a chosen length. The tests then compare the
 * decoded image, or load the recorded PDF again and look at how the image and the objects it
 * refers to were copied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "images_rasterize.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::parse;

// Owns the document the streams live in, so it has to outlive the handles it gives out.
struct Source {
  QPDF pdf;
  Source() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  // The data may be left out where a test is about the dictionary alone.
  QPDFObjectHandle stream(const std::string& dict, const std::string& data = "") {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, data);
    s.replaceDict(parse(pdf, dict));
    return s;
  }
};

// A fake host: remembers what it was asked and answers a buffer of the given length.
struct FakeHost {
  // Separates two kinds of failure that look alike from outside: refused before the host was asked
  // (0) and an answer that was missing or rejected (1).
  int calls = 0;
  std::uint32_t width = 0, height = 0;
  Bytes pdf;
  // The length of the answer, not its content. Left empty, the host answers nothing.
  std::optional<std::size_t> answer_bytes;
  // The lambda keeps a pointer to this object, so the host must stay alive and in place while the
  // callback is in use.
  RasterizeCallback callback() {
    return [this](std::span<const std::uint8_t> bytes, std::uint32_t w,
                  std::uint32_t h) -> std::optional<std::vector<std::uint8_t>> {
      ++calls;
      width = w;
      height = h;
      // The span is just a view of the caller's bytes, so they are copied for use after the call.
      pdf.assign(bytes.begin(), bytes.end());
      if (!answer_bytes) return std::nullopt;
      return Bytes(*answer_bytes, 0x7F);
    };
  }
};

TEST(RasterizeImage, OneImagePageAndTheCallbacksAnswer) {
  Source source;
  const auto image = source.stream(
      "<< /Type /XObject /Subtype /Image /Width 640 /Height 480 /ColorSpace "
      "[/Mystery] /BitsPerComponent 8 /Filter /FlateDecode >>",
      "stored bytes");
  const std::size_t full = 640u * 480u * 3u;
  // No answer, one byte short, four bytes per pixel, and the exact 921,600 bytes. The longer
  // buffer of 1,228,800 bytes is refused too and not cut down to fit.
  const std::optional<std::size_t> answers[] = {std::nullopt, full - 1, 640u * 480u * 4u, full};
  for (const auto& answer : answers) {
    FakeHost host;
    host.answer_bytes = answer;
    const auto decoded = rasterize_via_callback(source.pdf, image.getObjGen(), host.callback());
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(host.width, 640u);
    EXPECT_EQ(host.height, 480u);
    // An empty optional never equals a number, so the case without an answer expects no image as
    // well.
    ASSERT_EQ(decoded.has_value(), answer == full) << (answer ? *answer : 0);
    if (!decoded) continue;
    EXPECT_EQ(QPDFObjectHandle(decoded->color_space).getName(), "/DeviceRGB");
    EXPECT_EQ(decoded->components, 3u);
    EXPECT_EQ(decoded->bits_per_component, 8u);
    EXPECT_EQ(decoded->width, 640u);
    EXPECT_EQ(decoded->height, 480u);
    EXPECT_EQ(decoded->data, Bytes(full, 0x7F));

    // The page the host was given: the image as object 1 at one point per pixel.
    auto copy = test::load(host.pdf);
    EXPECT_EQ(copy->getPDFVersion(), "1.7");
    QPDFObjectHandle page = copy->getAllPages().at(0);
    EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 640 480 ]");
    EXPECT_EQ(page.getKey("/Resources").getKey("/XObject").getKey("/Im0").getObjGen(), QPDFObjGen(1, 0));
    // This image refers to no other object, so the numbers after it are fixed: 3 for the page
    // tree, 4 for the page and 5 for the catalog.
    EXPECT_EQ(page.getObjGen(), QPDFObjGen(4, 0));
    auto content = page.getKey("/Contents").getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(content->getBuffer()), content->getSize()),
              "q 640 0 0 480 0 0 cm /Im0 Do Q");
    EXPECT_EQ(page.getKey("/Parent").getObjGen(), QPDFObjGen(3, 0));
    EXPECT_EQ(copy->getRoot().getObjGen(), QPDFObjGen(5, 0));
    // Read raw because the bytes are not real Flate data: the image has to be copied as stored,
    // without being decoded.
    auto data = copy->getObjectByID(1, 0).getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), "stored bytes");
    // Exit code 0 from qpdf means it found neither errors nor warnings.
    EXPECT_EQ(test::run_qpdf("--check", host.pdf).exit_code, 0);
  }
}

TEST(RasterizeImage, SizeLimitAndMissingCallback) {
  // The host here answers nothing, so no row yields an image and the number of calls is what tells
  // them apart. 20000 × 5000 is exactly 100,000,000 pixels and is still asked for; one more row is
  // not. The two negative sides multiply to a positive 20, so the sides must be checked one by
  // one.
  struct Case {
    const char* dict;
    bool asked;
  } cases[] = {
      {"<< /Width 20000 /Height 5001 >>", false},
      {"<< /Width 20000 /Height 5000 >>", true},
      {"<< /Width 0 /Height 5 >>", false},
      {"<< /Width -4 /Height -5 >>", false},
      {"<< /Width 4 >>", false},
      {"<< /Width 4 /Height /Five >>", false},
      {"<< /Width 4.9 /Height 2 >>", true},
  };
  for (const auto& c : cases) {
    Source source;
    FakeHost host;
    EXPECT_FALSE(rasterize_via_callback(source.pdf, source.stream(c.dict).getObjGen(), host.callback()));
    EXPECT_EQ(host.calls, c.asked ? 1 : 0) << c.dict;
  }
  Source source;
  // With an empty callback there is no one to ask, and the answer is simply no image.
  EXPECT_FALSE(rasterize_via_callback(source.pdf, source.stream("<< /Width 1 /Height 1 >>").getObjGen(), {}));
  FakeHost host;
  // Its size is valid, so it is turned down for not being a stream, before the host is called.
  const QPDFObjectHandle not_stream = source.pdf.makeIndirectObject(parse(source.pdf, "<< /Width 1 /Height 1 >>"));
  EXPECT_FALSE(rasterize_via_callback(source.pdf, not_stream.getObjGen(), host.callback()));
  EXPECT_EQ(host.calls, 0);
}

TEST(RasterizeImage, DeepCopyNumbersSharesCutsAndDropsParents) {
  Source source;
  QPDFObjectHandle icc = source.stream("<< /N 3 >>", "icc");
  QPDFObjectHandle space =
      source.pdf.makeIndirectObject(QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), icc}));
  QPDFObjectHandle smask =
      source.stream("<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", "mask");
  QPDFObjectHandle shared = source.pdf.makeIndirectObject(parse(source.pdf, "<< /Shared true /Parent 1 0 R >>"));
  QPDFObjectHandle loop = source.pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  // A dictionary that contains itself: the copy has to end, and must point at its own new number.
  loop.replaceKey("/Self", loop);
  // Seventy nested arrays, more than the copy keeps, so the cut is sure to be reached.
  std::string deep = "0";
  for (int i = 0; i < 70; ++i) deep = "[" + deep + "]";
  QPDFObjectHandle image = source.stream("<< /Width 2 /Height 2 /BitsPerComponent 8 /Parent 9 0 R >>", "px");
  image.getDict().replaceKey("/ColorSpace", space);
  image.getDict().replaceKey("/SMask", smask);
  image.getDict().replaceKey("/X1", shared);
  image.getDict().replaceKey("/X2", shared);
  image.getDict().replaceKey("/X3", loop);
  image.getDict().replaceKey("/X4", parse(source.pdf, deep));
  // Object 999 does not exist. The reference still gets a number in the copy, where it leads to
  // null.
  image.getDict().replaceKey("/X5", parse(source.pdf, "[999 0 R]"));

  // No answer is set, as just the PDF passed to the host matters here.
  FakeHost host;
  (void)rasterize_via_callback(source.pdf, image.getObjGen(), host.callback());
  ASSERT_EQ(host.calls, 1);
  auto copy = test::load(host.pdf);
  QPDFObjectHandle first = copy->getObjectByID(1, 0);
  ASSERT_TRUE(first.isStream());
  QPDFObjectHandle dict = first.getDict();
  EXPECT_FALSE(dict.hasKey("/Parent"));
  // Keys are met in the library's order: ColorSpace (2, its profile 3), SMask (4), X1 (5), X3 (6), X5 (7).
  EXPECT_EQ(dict.getKey("/ColorSpace").getObjGen(), QPDFObjGen(2, 0));
  EXPECT_EQ(copy->getObjectByID(2, 0).getArrayItem(1).getObjGen(), QPDFObjGen(3, 0));
  EXPECT_EQ(dict.getKey("/SMask").getObjGen(), QPDFObjGen(4, 0));
  EXPECT_EQ(dict.getKey("/X1").getObjGen(), QPDFObjGen(5, 0));
  // Both keys lead to one object, which is copied once and keeps being shared.
  EXPECT_EQ(dict.getKey("/X2").getObjGen(), QPDFObjGen(5, 0));
  EXPECT_FALSE(copy->getObjectByID(5, 0).hasKey("/Parent"));
  EXPECT_EQ(dict.getKey("/X3").getObjGen(), QPDFObjGen(6, 0));
  EXPECT_EQ(copy->getObjectByID(6, 0).getKey("/Self").getObjGen(), QPDFObjGen(6, 0));
  EXPECT_EQ(dict.getKey("/X5").getArrayItem(0).getObjGen(), QPDFObjGen(7, 0));
  EXPECT_TRUE(copy->getObjectByID(7, 0).isNull());
  // The image dictionary's values sit at depth 2: arrays at depths 2 to 64 stay, 63 of them.
  QPDFObjectHandle nested = dict.getKey("/X4");
  int levels = 0;
  while (nested.isArray()) {
    nested = nested.getArrayItem(0);
    ++levels;
  }
  EXPECT_EQ(levels, 63);
  // The first array beyond the limit is replaced by null, so the innermost 0 is not reached.
  EXPECT_TRUE(nested.isNull());
  EXPECT_EQ(test::run_qpdf("--check", host.pdf).exit_code, 0);
}

}  // namespace
}  // namespace norvane::core
