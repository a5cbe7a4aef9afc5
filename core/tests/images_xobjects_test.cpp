/*
 * Checks the three ways image objects are put into a document: a JPEG embedded byte for byte, RGBA
 * pixels split into colour and an optional soft mask, and a new stream that takes over the
 * dictionary of an older image. Each test adds to an ImageDoc, then reads back the dictionary and
 * data. Where input is refused, the number of objects must be the same as before. The rule for
 * when compression is worth it has its own test, and its effect shows in whether /Filter is
 * present on the built streams.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include "content.h"
#include "images_xobjects.h"
#include "sample_jpeg.h"
#include "sample_pdf.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

// Makes an 8 × 8 CMYK picture directly with TurboJPEG. If compression fails the string is empty,
// which jpeg_to_xobject refuses, so the calling test fails at its first assertion.
std::string cmyk_jpeg() {
  std::vector<std::uint8_t> pixels(8 * 8 * 4, 0x30);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows without padding. With a null output pointer the library allocates the
  // buffer itself.
  const int rc = tjCompress2(handle, pixels.data(), 8, 0, 8, TJPF_CMYK, &out, &size, TJSAMP_444, 90, 0);
  std::string jpeg = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  // The buffer belongs to TurboJPEG and goes back through tjFree, after its bytes have been copied
  // into the string.
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

struct ImageDoc {
  QPDF pdf;
  ImageDoc() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
  }
  // Comparing this count before and after a call reveals objects left behind by a refusal.
  std::size_t objects() { return pdf.getAllObjects().size(); }
  QPDFObjectHandle object(QPDFObjGen id) { return pdf.getObject(id); }
};

TEST(JpegXObject, EmbedsTheFileUnchangedWithItsColourSpace) {
  const std::vector<std::uint8_t> rgb(16 * 8 * 3, 0x80), gray(16 * 8, 0x80);
  struct Case {
    const char* name;
    std::string jpeg;
    const char* color_space;
    // Whether an inverting /Decode array is expected. The CMYK case gets [1 0] for each of its
    // four inks, while gray and RGB have no such key.
    bool decode;
  };
  const std::vector<Case> cases = {
      {"gray", *jpeg_encode(gray, 16, 8, 1, 80), "/DeviceGray", false},
      {"colour", *jpeg_encode(rgb, 16, 8, 3, 80), "/DeviceRGB", false},
      {"cmyk", cmyk_jpeg(), "/DeviceCMYK", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDoc doc;
    auto id = jpeg_to_xobject(doc.pdf, c.jpeg);
    ASSERT_TRUE(id);
    QPDFObjectHandle stream = doc.object(*id);
    QPDFObjectHandle dict = stream.getDict();
    EXPECT_EQ(dict.getKey("/Subtype").getName(), "/Image");
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.color_space);
    EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    EXPECT_EQ(dict.getKey("/Filter").getName(), "/DCTDecode");
    // Wrapped in a std::string because comparing two C strings would compare their addresses.
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), c.name == std::string("cmyk") ? 8 : 16);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), 8);
    EXPECT_EQ(dict.hasKey("/Decode"), c.decode);
    if (c.decode) {
      EXPECT_EQ(dict.getKey("/Decode").unparse(), "[ 1 0 1 0 1 0 1 0 ]");
    }
    // The raw data skips the DCT filter, so the comparison is with the file's own bytes and not
    // with decoded pixels.
    auto raw = stream.getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), c.jpeg);
  }
}

TEST(JpegXObject, RefusesWhatItCannotDescribe) {
  const std::vector<std::uint8_t> rgb(16 * 8 * 3, 0x80);
  const std::string good = *jpeg_encode(rgb, 16, 8, 3, 80);
  // A lossless frame header (SOF3) of 16-bit grey, then a scan header.
  const std::string lossless("\xFF\xD8\xFF\xC3\x00\x0B\x10\x00\x08\x00\x08\x01\x01\x11\x00\xFF\xDA", 17);
  std::string twelve_bit = good;
  // FF C0 starts the baseline frame header. Two marker bytes and two length bytes come first, so
  // the sample precision is at offset 4.
  const std::size_t sof = twelve_bit.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  twelve_bit[sof + 4] = 12;
  // The strings with zero bytes are given their length, or they would end at the first zero. The
  // last row stops six bytes into the frame header, between the two bytes of the height.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"16-bit lossless grey", lossless},
      {"12-bit colour", twelve_bit},
      {"cut in its headers", good.substr(0, sof + 6)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ImageDoc doc;
    const std::size_t before = doc.objects();
    EXPECT_FALSE(jpeg_to_xobject(doc.pdf, bytes));
    // A refusal must come before anything is added to the document.
    EXPECT_EQ(doc.objects(), before);
  }
}

TEST(RgbaXObject, SoftMaskOnlyWhenSomePixelIsNotOpaque) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < 64 * 64; ++i) rgba.insert(rgba.end(), {10, 20, 30, 255});
  rgba.insert(rgba.end(), {1, 2, 3});  // extra bytes are ignored

  ImageDoc opaque;
  auto id = rgba_to_xobject(opaque.pdf, rgba, 64, 64);
  ASSERT_TRUE(id);
  QPDFObjectHandle image = opaque.object(*id);
  EXPECT_FALSE(image.getDict().hasKey("/SMask"));
  EXPECT_EQ(image.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
  EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/FlateDecode");  // uniform: compression pays
  auto data = image.getStreamData(qpdf_dl_generalized);
  // Alpha is dropped from the colour data, leaving 12,288 bytes. Byte 5 is then the blue of the
  // second pixel.
  ASSERT_EQ(data->getSize(), 64u * 64 * 3);
  EXPECT_EQ(data->getBuffer()[0], 10);
  EXPECT_EQ(data->getBuffer()[5], 30);

  // The alpha of pixel 100. One step below opaque in a single pixel is enough to call for a mask.
  rgba[4 * 100 + 3] = 254;
  ImageDoc masked;
  const std::size_t before = masked.objects();
  id = rgba_to_xobject(masked.pdf, rgba, 64, 64);
  ASSERT_TRUE(id);
  // One object for the image and one for its mask. The mask has the lower number because it is
  // added first, so that the image can refer to it.
  EXPECT_EQ(masked.objects(), before + 2);
  QPDFObjectHandle mask = masked.object(*id).getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  EXPECT_LT(mask.getObjGen().getObj(), id->getObj());
  EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  auto alpha = mask.getStreamData(qpdf_dl_generalized);
  ASSERT_EQ(alpha->getSize(), 64u * 64);
  EXPECT_EQ(alpha->getBuffer()[100], 254);
  EXPECT_EQ(alpha->getBuffer()[99], 255);
}

TEST(RgbaXObject, SizeChecksComeBeforeAnyPixel) {
  const std::vector<std::uint8_t> pixel = {1, 2, 3, 255};
  ImageDoc doc;
  auto tiny = rgba_to_xobject(doc.pdf, pixel, 1, 1);
  ASSERT_TRUE(tiny);
  EXPECT_FALSE(doc.object(*tiny).getDict().hasKey("/Filter"));  // 1 × 1 cannot save 20 bytes

  const std::size_t before = doc.objects();
  // 2 × 3 pixels need 24 bytes, and this is 23.
  const std::vector<std::uint8_t> short_by_one(2 * 3 * 4 - 1, 0xFF);
  EXPECT_FALSE(rgba_to_xobject(doc.pdf, short_by_one, 2, 3));
  EXPECT_FALSE(rgba_to_xobject(doc.pdf, pixel, 0, 1));
  // Over the cap, and sizes whose byte count overflows 32 or 64 bits: refused
  // from the declared size alone.
  EXPECT_FALSE(rgba_to_xobject(doc.pdf, pixel, 20000, 10001));
  // Wrapped to 32 or 64 bits, the byte count could pass for one that four bytes cover.
  EXPECT_FALSE(rgba_to_xobject(doc.pdf, pixel, 0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_EQ(doc.objects(), before);
}

TEST(FlateRule, KeptOnlyWhenTwentyBytesShorter) {
  const std::string zeros(1000, '\0');
  auto packed = pdf::flate_if_smaller(zeros);
  ASSERT_TRUE(packed);
  // Adding 19 and asking for less is the same as saving at least 20: the 1000 zeros may take 980
  // bytes at most.
  EXPECT_LT(packed->size() + 19, zeros.size());
  std::string noise(64, '\0');
  std::uint32_t x = 12345;
  // A fixed generator gives the same bytes on each run. The top byte of the state is used, and
  // unsigned overflow wraps as intended. Deflate finds no repeats in it worth 20 bytes.
  for (auto& b : noise) b = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  EXPECT_FALSE(pdf::flate_if_smaller(noise));
  // Empty input has nothing to save, so it stays unfiltered.
  EXPECT_FALSE(pdf::flate_if_smaller({}));
}

TEST(ReplacedImageData, KeepsTheOldDictionaryButItsFilters) {
  ImageDoc doc;
  QPDFObjectHandle mask = QPDFObjectHandle::newStream(&doc.pdf, "m");
  QPDFObjectHandle old = QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Image /Width 9 /Height 9 /ColorSpace /DeviceCMYK /BitsPerComponent 8"
      " /Filter /DCTDecode /DecodeParms << /ColorTransform 0 >> /Length 99 /Decode [0 1 0 1 0 1] /Intent /Perceptual "
      ">>");
  old.replaceKey("/SMask", mask);
  // Copies of a QPDFObjectHandle share one dictionary, so a change made through the new stream
  // could reach the old one. This text is kept to show that it does not.
  const std::string before = old.unparse();

  DecodedImage flat;
  flat.color_space = QPDFObjectHandle::newName("/DeviceRGB");
  flat.width = 40;
  flat.height = 30;
  flat.components = 3;
  flat.bits_per_component = 8;
  flat.data.assign(40 * 30 * 3 + 7, 0x11);  // a tail beyond the samples is left out
  // Size, colour space and filter follow the new samples, while keys such as /Decode, /SMask and
  // /Intent are carried over as they stand.
  QPDFObjectHandle stream = replace_stream_data(doc.pdf, flat, old);
  QPDFObjectHandle dict = stream.getDict();
  EXPECT_EQ(old.unparse(), before);
  // These parameters belong to the DCT filter that was removed and would be wrong for Flate.
  EXPECT_FALSE(dict.hasKey("/DecodeParms"));
  EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
  EXPECT_EQ(dict.getKey("/Width").getIntValue(), 40);
  EXPECT_EQ(dict.getKey("/Height").getIntValue(), 30);
  EXPECT_EQ(dict.getKey("/ColorSpace").getName(), "/DeviceRGB");
  EXPECT_EQ(dict.getKey("/Decode").unparse(), "[ 0 1 0 1 0 1 ]");
  EXPECT_EQ(dict.getKey("/SMask").getObjGen(), mask.getObjGen());
  EXPECT_EQ(dict.getKey("/Intent").getName(), "/Perceptual");
  // 40 × 30 × 3 = 3600 bytes, without the seven at the end.
  EXPECT_EQ(stream.getStreamData(qpdf_dl_generalized)->getSize(), 40u * 30 * 3);

  // A stencil mask keeps its own keys; a few bytes stay unfiltered.
  QPDFObjectHandle stencil = QPDFObjectHandle::parse(
      "<< /Subtype /Image /ImageMask true /Width 8 /Height 1 /BitsPerComponent 1 /Filter /CCITTFaxDecode >>");
  // The colour space is left unset, as for a mask, and the result must then have no /ColorSpace
  // key.
  DecodedImage bits;
  bits.width = 16;
  bits.height = 1;
  bits.components = 1;
  bits.bits_per_component = 1;
  bits.data = {0xF0, 0x0F};
  QPDFObjectHandle small = replace_stream_data(doc.pdf, bits, stencil);
  // Two bytes cannot become 20 shorter, so they are stored plain. The old fax filter must still
  // go, or a reader would try to decode plain bits as fax data.
  EXPECT_FALSE(small.getDict().hasKey("/Filter"));
  EXPECT_FALSE(small.getDict().hasKey("/ColorSpace"));
  EXPECT_TRUE(small.getDict().getKey("/ImageMask").getBoolValue());
  EXPECT_EQ(small.getDict().getKey("/BitsPerComponent").getIntValue(), 1);
  EXPECT_EQ(small.getDict().getKey("/Width").getIntValue(), 16);
}

}  // namespace
}  // namespace norvane::core
