/*
 * Checks the decoding of PDF image streams into raw samples, the helpers that read colour spaces,
 * numbers and filter names, and two operations on pixels: blanking a rectangle and resizing by box
 * average. The decoding tests write a dictionary as text, let the Images fixture turn it into a
 * stream with the given bytes, and compare what decode_image_xobject answers; an empty optional is
 * a refusal. The pixel tests need no PDF and start from blank_image or from plain byte vectors.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "images_decode.h"
#include "images_resample.h"
#include "sample_jpeg.h"
#include "sample_pdf.h"

namespace norvane::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes four bytes at a time as one big-endian number written in five base-85 digits. The single
// byte "A" becomes the word 0x41000000, whose first two digits are 20 and 75, so the output is
// "5l~>".
std::string ascii85(const std::string& data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t word = 0;
    // Bytes missing from the last group count as zero. The cast to unsigned keeps a byte of 0x80
    // or more from being sign-extended over the bytes already in the word.
    for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? static_cast<std::uint8_t>(data[i + k]) : 0);
    char digits[5];
    // Division yields the lowest digit first, so the digits are filled from the back.
    for (int k = 4; k >= 0; --k, word /= 85) digits[k] = static_cast<char>('!' + word % 85);
    // A group of n bytes is written as n + 1 digits, which is how a decoder learns the length of a
    // short last group.
    out.append(digits, n + 1);
  }
  return out + "~>";
}

// Despite the name, three components give a colour JPEG. The sample bytes climb by 7 and wrap at
// 256, so the picture is not flat. The result is dereferenced unchecked, so the arguments must be
// ones the encoder accepts.
std::string gray_jpeg(std::uint32_t width, std::uint32_t height, int components) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * components);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  return *jpeg_encode(pixels, width, height, components, 90);
}

// Owns the document that the returned streams belong to, so it must outlive them. Warnings are
// silenced because several cases feed damaged data on purpose.
struct Images {
  QPDF pdf;
  Images() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  // An image stream whose dictionary is the text with "ICC<n>" replaced by a
  // reference to an ICC profile stream of N n.
  QPDFObjectHandle image(std::string dict, const std::string& data) {
    // For "ICC<4>" the text between the brackets is "4", which becomes /N 4 in the profile's
    // dictionary. The search includes the bracket, so the name /ICCBased in front of it does not
    // match.
    if (auto at = dict.find("ICC<"); at != std::string::npos) {
      const auto end = dict.find('>', at);
      QPDFObjectHandle icc = QPDFObjectHandle::newStream(&pdf, "profile");
      icc.replaceDict(QPDFObjectHandle::parse("<< /N " + dict.substr(at + 4, end - at - 4) + " >>"));
      // The profile is an indirect object, so unparse gives a reference such as "1 0 R" and not
      // the stream itself.
      dict.replace(at, end + 1 - at, icc.unparse());
    }
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
    // The document is passed to the parser because the text may now hold a reference, which can be
    // resolved only within its own document.
    stream.replaceDict(QPDFObjectHandle::parse(&pdf, dict));
    return stream;
  }
};

// The decoded size and layout a case should have. The byte count is the length of the data as
// returned, which may be more than the samples need.
struct Expect {
  std::uint32_t width, height, components, bits;
  std::size_t bytes;
};

// Data must cover the declared samples: one byte short is refused, while surplus bytes stay in the
// result, so a 3 × 1 gray image with four inflated bytes keeps all four. A JPEG must also agree
// with its dictionary in height and number of components.
TEST(DecodeImage, CasesOfSizeDepthColourSpaceAndFilter) {
  // Four bytes fill several layouts: 2 × 2 at 8 bits, 1 × 2 at 16 bits, one CMYK pixel, or a 9 × 2
  // mask, whose nine one-bit samples per row are padded to two bytes.
  const std::string four(4, '\x11'), six(6, '\x22');
  const std::string gray10x1(10, '\x05');
  const std::string jpeg_gray = gray_jpeg(16, 8, 1);
  const std::string jpeg_rgb = gray_jpeg(16, 8, 3);
  const std::string flate4 = pdf::zlib_compress(four);
  const std::string g = " /ColorSpace /DeviceGray /BitsPerComponent 8";
  // An empty expectation means the image must be refused. The width 4294967297 is 2^32 + 1 and
  // would turn into 1 if it were cut to 32 bits. The last row declares 20000 × 10000 × 3 × 2 =
  // 1,200,000,000 bytes, more than a GiB.
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    std::optional<Expect> expect;
  } cases[] = {
      {"8-bit gray", "<< /Width 2 /Height 2" + g + " >>", four, Expect{2, 2, 1, 8, 4}},
      {"real width truncated", "<< /Width 10.9 /Height 1" + g + " >>", gray10x1, Expect{10, 1, 1, 8, 10}},
      {"width 0", "<< /Width 0 /Height 2" + g + " >>", four, std::nullopt},
      {"negative width", "<< /Width -5 /Height 2" + g + " >>", four, std::nullopt},
      {"width past 32 bits", "<< /Width 4294967297 /Height 1" + g + " >>", four, std::nullopt},
      {"missing height", "<< /Width 2" + g + " >>", four, std::nullopt},
      {"3 bits", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 3 >>", four, std::nullopt},
      {"0 bits", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 0 >>", four, std::nullopt},
      {"32 bits", "<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 32 >>", four, std::nullopt},
      {"16 bits", "<< /Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 16 >>", four,
       Expect{1, 2, 1, 16, 4}},
      {"image mask", "<< /Width 9 /Height 2 /ImageMask true >>", four, Expect{9, 2, 1, 1, 4}},
      {"no colour space", "<< /Width 2 /Height 2 /BitsPerComponent 8 >>", four, std::nullopt},
      {"indexed", "<< /Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /BitsPerComponent 8 >>",
       four, Expect{2, 2, 1, 8, 4}},
      {"ICC with N 4", "<< /Width 1 /Height 1 /ColorSpace [/ICCBased ICC<4>] /BitsPerComponent 8 >>", four,
       Expect{1, 1, 4, 8, 4}},
      {"DeviceN of 2",
       "<< /Width 1 /Height 2 /ColorSpace [/DeviceN [/Cyan /Black] /DeviceCMYK 0] "
       "/BitsPerComponent 8 >>",
       four, Expect{1, 2, 2, 8, 4}},
      {"DeviceN of 33",
       "<< /Width 1 /Height 1 /ColorSpace [/DeviceN [/a /b /c /d /e /f /g /h /i /j /k /l /m /n "
       "/o /p /q /r /s /t /u /v /w /x /y /z /A /B /C /D /E /F /G] /DeviceCMYK 0] "
       "/BitsPerComponent 8 >>",
       std::string(33, 'x'), std::nullopt},
      {"ICC with N 0", "<< /Width 1 /Height 1 /ColorSpace [/ICCBased ICC<0>] /BitsPerComponent 8 >>", four,
       std::nullopt},
      {"ICC with N 33", "<< /Width 1 /Height 1 /ColorSpace [/ICCBased ICC<33>] /BitsPerComponent 8 >>",
       std::string(33, 'x'), std::nullopt},
      {"pattern", "<< /Width 2 /Height 2 /ColorSpace /Pattern /BitsPerComponent 8 >>", four, std::nullopt},
      {"lab", "<< /Width 1 /Height 2 /ColorSpace [/Lab << >>] /BitsPerComponent 8 >>", six, Expect{1, 2, 3, 8, 6}},
      {"JPX", "<< /Width 2 /Height 2 /Filter /JPXDecode" + g + " >>", four, std::nullopt},
      {"JBIG2", "<< /Width 2 /Height 2 /Filter /JBIG2Decode" + g + " >>", four, std::nullopt},
      {"CCITT", "<< /Width 2 /Height 2 /Filter /CCITTFaxDecode" + g + " >>", four, std::nullopt},
      {"unknown filter", "<< /Width 2 /Height 2 /Filter /Mystery" + g + " >>", four, std::nullopt},
      {"flate", "<< /Width 2 /Height 2 /Filter /FlateDecode" + g + " >>", flate4, Expect{2, 2, 1, 8, 4}},
      {"ascii85 then flate", "<< /Width 2 /Height 2 /Filter [/ASCII85Decode /FlateDecode]" + g + " >>", ascii85(flate4),
       Expect{2, 2, 1, 8, 4}},
      {"flate one byte short", "<< /Width 5 /Height 1 /Filter /FlateDecode" + g + " >>", flate4, std::nullopt},
      {"flate longer keeps extra", "<< /Width 3 /Height 1 /Filter /FlateDecode" + g + " >>", flate4,
       Expect{3, 1, 1, 8, 4}},
      {"damaged flate", "<< /Width 2 /Height 2 /Filter /FlateDecode" + g + " >>", "garbage!", std::nullopt},
      {"raw one byte short", "<< /Width 5 /Height 1" + g + " >>", four, std::nullopt},
      {"gray JPEG", "<< /Width 16 /Height 8 /Filter /DCTDecode" + g + " >>", jpeg_gray, Expect{16, 8, 1, 8, 128}},
      {"colour JPEG", "<< /Width 16 /Height 8 /Filter /DCTDecode /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
       jpeg_rgb, Expect{16, 8, 3, 8, 384}},
      {"gray JPEG under RGB", "<< /Width 16 /Height 8 /Filter /DCTDecode /ColorSpace /DeviceRGB >>", jpeg_gray,
       std::nullopt},
      {"JPEG under CMYK", "<< /Width 16 /Height 8 /Filter /DCTDecode /ColorSpace /DeviceCMYK >>", jpeg_gray,
       std::nullopt},
      {"JPEG height differs", "<< /Width 16 /Height 9 /Filter /DCTDecode" + g + " >>", jpeg_gray, std::nullopt},
      {"flate then DCT", "<< /Width 16 /Height 8 /Filter [/FlateDecode /DCTDecode]" + g + " >>",
       pdf::zlib_compress(jpeg_gray), std::nullopt},
      {"truncated JPEG", "<< /Width 16 /Height 8 /Filter /DCTDecode" + g + " >>",
       jpeg_gray.substr(0, jpeg_gray.size() - 40), std::nullopt},
      {"over a GiB declared", "<< /Width 20000 /Height 10000 /ColorSpace /DeviceRGB /BitsPerComponent 16 >>", six,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // A new document for each row keeps the objects of one case out of the next.
    Images images;
    const auto decoded = decode_image_xobject(images.pdf, images.image(c.dict, c.data));
    // Stops the test on a mismatch, so that neither optional is read below while empty.
    ASSERT_EQ(decoded.has_value(), c.expect.has_value()) << c.what;
    // After the assertion an empty result is an expected refusal, with nothing more to compare.
    if (!decoded) continue;
    EXPECT_EQ(decoded->width, c.expect->width) << c.what;
    EXPECT_EQ(decoded->height, c.expect->height) << c.what;
    EXPECT_EQ(decoded->components, c.expect->components) << c.what;
    EXPECT_EQ(decoded->bits_per_component, c.expect->bits) << c.what;
    EXPECT_EQ(decoded->data.size(), c.expect->bytes) << c.what;
  }
}

TEST(DecodeImage, SamplesStayAsStored) {
  Images images;
  // Palette indices are not expanded and a Decode array is not applied.
  const std::string indices("\x00\x01\x01\x00", 4);
  auto indexed = decode_image_xobject(
      images.pdf, images.image("<< /Width 2 /Height 2 /ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
                               " /BitsPerComponent 8 /Decode [1 0] >>",
                               indices));
  ASSERT_TRUE(indexed);
  // Expanding the palette would have given 4 × 3 = 12 bytes of RGB.
  EXPECT_EQ(indexed->data, (Bytes{0, 1, 1, 0}));
  ASSERT_TRUE(indexed->color_space.isArray());
  EXPECT_EQ(indexed->color_space.getArrayItem(0).getName(), "/Indexed");

  // Nine one-bit samples take two bytes: the ninth is the top bit of 0x80, and the seven bits
  // below it are padding.
  auto mask = decode_image_xobject(images.pdf, images.image("<< /Width 9 /Height 1 /ImageMask true >>", "\xA5\x80"));
  ASSERT_TRUE(mask);
  // A stencil mask has no colour space of its own, which is reported as a null object.
  EXPECT_TRUE(mask->color_space.isNull());
  EXPECT_EQ(mask->data, (Bytes{0xA5, 0x80}));

  // 16-bit samples keep their byte order.
  auto deep = decode_image_xobject(
      images.pdf, images.image("<< /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 >>", "\x12\x34"));
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->data, (Bytes{0x12, 0x34}));
}

TEST(DecodeImage, SizeCapIsCheckedBeforeAnyData) {
  Images images;
  // 20,000 × 10,000 one-bit mask: exactly the pixel cap, 25 MB of samples.
  const std::string zeros = pdf::zlib_compress(std::string(2500u * 10000u, '\0'));
  EXPECT_TRUE(decode_image_xobject(
      images.pdf, images.image("<< /Width 20000 /Height 10000 /ImageMask true /Filter /FlateDecode >>", zeros)));
  // One more row makes 200,020,000 pixels, just over the cap of 200,000,000.
  EXPECT_FALSE(decode_image_xobject(
      images.pdf, images.image("<< /Width 20000 /Height 10001 /ImageMask true /Filter /FlateDecode >>", zeros)));
}

TEST(ParseColorSpace, Components) {
  Images images;
  // The short names used by inline images count like the full ones. An Indexed or Separation
  // sample is a single value, a palette index or a tint, whatever the base space has. Indexed
  // without its array, a string where a name belongs, and a DeviceN whose colorants are not an
  // array give no count.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"/G", 1},
      {"/RGB", 3},
      {"/CMYK", 4},
      {"[/I /DeviceRGB 0 <000000>]", 1},
      {"[/CalGray << >>]", 1},
      {"[/CalRGB << >>]", 3},
      {"[/Separation /Spot /DeviceCMYK 0]", 1},
      {"[]", std::nullopt},
      {"[(DeviceRGB)]", std::nullopt},
      {"/Indexed", std::nullopt},
      {"[/ICCBased << /N 3 >>]", std::nullopt},  // the profile must be a stream
      {"[/DeviceN /All /DeviceGray 0]", std::nullopt},
  };
  for (const auto& [text, components] : cases)
    EXPECT_EQ(parse_color_space(images.pdf, QPDFObjectHandle::parse(text)), components) << text;
}

TEST(DictInteger, NumbersTruncatedAndSaturated) {
  Images images;
  // Reals are cut towards zero, so -3.9 gives -3 and not -4. The two huge values do not fit 64
  // bits and must end at the nearest limit, since in C++ a plain cast of such a double is
  // undefined.
  QPDFObjectHandle dict = QPDFObjectHandle::parse(
      "<< /I 7 /R -3.9 /Big 100000000000000000000000000.0 /Small -100000000000000000000000000.0 /N /Seven >>");
  EXPECT_EQ(dict_integer(images.pdf, dict, "/I"), 7);
  EXPECT_EQ(dict_integer(images.pdf, dict, "/R"), -3);
  EXPECT_EQ(dict_integer(images.pdf, dict, "/Big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(dict_integer(images.pdf, dict, "/Small"), std::numeric_limits<std::int64_t>::min());
  // A value that is not a number is treated like a missing key, so callers cannot tell the two
  // apart.
  EXPECT_EQ(dict_integer(images.pdf, dict, "/N"), std::nullopt);
  EXPECT_EQ(dict_integer(images.pdf, dict, "/Missing"), std::nullopt);

  const auto filters = QPDFObjectHandle::parse("[1 /A (x) /B]").getArrayAsVector();
  // The position is carried from call to call. The first call skips the number and finds /A, the
  // second skips the string and finds /B, and the third reaches the end and answers nothing.
  std::size_t at = 0;
  EXPECT_EQ(next_filter_name(images.pdf, filters, at)->getName(), "/A");
  EXPECT_EQ(next_filter_name(images.pdf, filters, at)->getName(), "/B");
  EXPECT_FALSE(next_filter_name(images.pdf, filters, at));
}

// Sets all bits, so whatever a fill clears stands out as zeros. byte_size is dereferenced
// unchecked, so the dimensions must have a valid byte count.
DecodedImage blank_image(std::uint32_t width, std::uint32_t height, std::uint32_t components, std::uint32_t bits) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.components = components;
  image.bits_per_component = bits;
  image.data.assign(*image.byte_size(), 0xFF);
  return image;
}

TEST(FillImageRect, ClearsExactlyTheCoveredSamples) {
  // In the first row columns 3 and 4 are bits 0x10 and 0x08, so 0xFF becomes 0xE7; ten columns
  // take two bytes, and the second byte of each row stays whole. In the 4-bit row columns 1 and 2
  // are the low half of one byte and the high half of the next, giving 0xF0 0x0F.
  struct Case {
    const char* what;
    DecodedImage image;
    // Left, top, right and bottom, with right and bottom excluded: 3 to 5 covers columns 3 and 4,
    // and 2 to 2 covers none.
    std::array<std::uint32_t, 4> rect;
    // Counts pixels, not samples or bytes: one RGB pixel clears three bytes but counts as 1.
    std::uint64_t blanked;
    Bytes data;
  } cases[] = {
      {"1-bit bits 3 and 4", blank_image(10, 2, 1, 1), {3, 0, 5, 2}, 4, {0xE7, 0xFF, 0xE7, 0xFF}},
      {"clamped at the right", blank_image(3, 1, 1, 8), {1, 0, 99, 1}, 2, {0xFF, 0, 0}},
      {"empty", blank_image(3, 1, 1, 8), {2, 0, 2, 1}, 0, {0xFF, 0xFF, 0xFF}},
      {"rgb row 1",
       blank_image(2, 2, 3, 8),
       {1, 1, 2, 5},
       1,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
      {"4-bit gray across a byte", blank_image(3, 1, 1, 4), {1, 0, 3, 1}, 2, {0xF0, 0x0F}},
      {"16-bit", blank_image(2, 1, 1, 16), {0, 0, 1, 1}, 1, {0, 0, 0xFF, 0xFF}},
  };
  // Taken by reference because the fill changes the image in place.
  for (auto& c : cases) {
    EXPECT_EQ(fill_image_rect(c.image, c.rect[0], c.rect[1], c.rect[2], c.rect[3]), c.blanked) << c.what;
    EXPECT_EQ(c.image.data, c.data) << c.what;
  }
}

TEST(FillImageRect, ShortOrInconsistentImagesAreLeftAlone) {
  DecodedImage short_data = blank_image(4, 4, 3, 8);
  // 4 × 4 × 3 needs 48 bytes. With one missing, nothing at all may be filled, not even the rows
  // that are complete.
  short_data.data.resize(47);
  EXPECT_EQ(fill_image_rect(short_data, 0, 0, 4, 4), 0u);
  EXPECT_EQ(short_data.data, Bytes(47, 0xFF));

  DecodedImage huge = blank_image(1, 1, 1, 8);
  // The product of the three is 6.4 × 10^28, far beyond 64 bits. It has to be noticed as an
  // overflow, since a wrapped value could look like a size that the single byte satisfies.
  huge.width = 4'000'000'000u;
  huge.height = 4'000'000'000u;
  huge.components = 4'000'000'000u;
  EXPECT_EQ(fill_image_rect(huge, 0, 0, 10, 10), 0u);
}

TEST(ResizePixels, BoxAverages) {
  // Each target pixel averages a whole number of source pixels. Three columns to two split after
  // the first, giving 10 and (20 + 40) / 2 = 30; five rows to two split after the second, giving
  // 1.5 rounded up to 2 and 27 / 3 = 9. When enlarging, a source pixel is repeated.
  struct Case {
    const char* what;
    Bytes source;
    // Source width and height, samples per pixel, then target width and height. A target side of 0
    // counts as 1, while zero channels or too few source bytes give an empty result.
    std::uint32_t sw, sh, channels, tw, th;
    Bytes expect;
  } cases[] = {
      {"2x2 to 1x1", {0, 1, 0, 1}, 2, 2, 1, 1, 1, {1}},
      {"1x1 to 3x3", {7}, 1, 1, 1, 3, 3, Bytes(9, 7)},
      {"0x0 target is 1x1", {4, 6}, 2, 1, 1, 0, 0, {5}},
      {"halves round up", {0, 1, 2, 3}, 4, 1, 1, 2, 1, {1, 3}},
      {"3 to 2 columns", {10, 20, 40}, 3, 1, 1, 2, 1, {10, 30}},
      {"channels stay apart", {255, 0, 10, 255, 0, 20}, 2, 1, 3, 1, 1, {255, 0, 15}},
      {"enlarge one axis", {1, 2}, 2, 1, 1, 4, 1, {1, 1, 2, 2}},
      {"5 to 2 rows", {0, 3, 6, 9, 12}, 1, 5, 1, 1, 2, {2, 9}},
      {"no channels", {1}, 1, 1, 0, 1, 1, {}},
      {"source too short", {1, 2, 3}, 2, 2, 1, 1, 1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resize_pixels(c.source, c.sw, c.sh, c.channels, c.tw, c.th), c.expect) << c.what;
}

}  // namespace
}  // namespace norvane::core
