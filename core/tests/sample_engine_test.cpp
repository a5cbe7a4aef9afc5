/*
 * Builds the sample document with `build_sample_pdf` and pins down its exact shape: object
 * numbers, dictionary text, content operators, image data and form field. Most tests go through
 * `Parsed`, which reads the bytes with QPDF and looks objects up by number, so renumbering an
 * object breaks several tests at once. What parsing would hide, such as the order of dictionary
 * entries, is checked on the raw bytes instead. The last test writes the document to disk and has
 * the qpdf tool judge it.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "sample_engine.h"

namespace norvane::core {
namespace {

// QPDF reads the bytes in place: they live as long as the parsed document.
struct Parsed {
  // Declared before `q`, so it is filled before the constructor body passes its address on and is
  // destroyed after `q`.
  std::string bytes = build_sample_pdf();
  QPDF q;
  Parsed() {
    // With recovery off, a damaged cross-reference table makes the parse throw instead of being
    // quietly rebuilt.
    q.setAttemptRecovery(false);
    q.processMemoryFile("engine-sample.pdf", bytes.data(), bytes.size());
  }
  QPDF* operator->() { return &q; }
};

// A direct object has number 0, so comparing with a positive number also proves that the value is
// an indirect reference.
int num(QPDFObjectHandle h) { return h.getObjGen().getObj(); }

// Width and height from a JPEG's start-of-frame marker.
std::pair<int, int> jpeg_size(const std::string& j) {
  // Starts after the two-byte start-of-image marker. The bound keeps the furthest read, `i + 8`,
  // inside the string.
  for (std::size_t i = 2; i + 9 < j.size();) {
    if (static_cast<unsigned char>(j[i]) != 0xFF) return {0, 0};
    const unsigned char marker = static_cast<unsigned char>(j[i + 1]);
    const std::size_t len = (static_cast<unsigned char>(j[i + 2]) << 8) | static_cast<unsigned char>(j[i + 3]);
    // After the marker come two length bytes and one precision byte, then height before width,
    // both big-endian. A width of 200 is stored as 00 C8, giving (0 << 8) | 200.
    if (marker >= 0xC0 && marker <= 0xC2) {
      const int h = (static_cast<unsigned char>(j[i + 5]) << 8) | static_cast<unsigned char>(j[i + 6]);
      const int w = (static_cast<unsigned char>(j[i + 7]) << 8) | static_cast<unsigned char>(j[i + 8]);
      return {w, h};
    }
    // The stored length counts its own two bytes but not the marker's two. A segment at 2 with
    // length 16 is followed by one at 20.
    i += 2 + len;
  }
  return {0, 0};
}

TEST(EngineSample, TwoBuildsAreByteIdentical) { EXPECT_EQ(build_sample_pdf(), build_sample_pdf()); }

TEST(EngineSample, ObjectNumbersAndTrailer) {
  Parsed q;
  EXPECT_EQ(q.bytes.substr(0, 9), "%PDF-1.7\n");
  EXPECT_FALSE(q->anyWarnings());
  auto trailer = q->getTrailer();
  EXPECT_EQ(num(trailer.getKey("/Root")), 17);
  EXPECT_FALSE(trailer.hasKey("/ID"));
  EXPECT_FALSE(trailer.hasKey("/Info"));
  // `/Size` is one more than the highest object number: objects 1 to 18 give 19.
  EXPECT_EQ(trailer.getKey("/Size").getIntValue(), 19);
  auto pages = q->getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(num(pages[0]), 12);
  EXPECT_EQ(num(pages[1]), 15);
  EXPECT_EQ(num(q->getRoot().getKey("/Pages")), 1);
  EXPECT_EQ(num(q->getRoot().getKey("/AcroForm")), 16);
  EXPECT_EQ(q->getObjectCount(), 18u);
  // The cross-reference stream takes the last number and is itself among the 18 objects.
  EXPECT_EQ(q->getObjectByID(18, 0).getDict().getKey("/Type").getName(), "/XRef");
  for (auto& page : pages) {
    EXPECT_EQ(num(page.getKey("/Resources")), 9);
    EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
    EXPECT_FALSE(page.hasKey("/Rotate"));
  }
  auto annots = pages[0].getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 2);
  EXPECT_EQ(num(annots.getArrayItem(0)), 13);
  EXPECT_EQ(num(annots.getArrayItem(1)), 14);
}

TEST(EngineSample, DictionariesKeepTheirEntryOrder) {
  const std::string bytes = build_sample_pdf();
  // QPDF keeps dictionary keys sorted, so the order can only be seen in the file's text. Bodies
  // that end in `/Length ` stop before the number and leave the data size open.
  const std::pair<const char*, const char*> cases[] = {
      {"1 0 obj\n", "<< /Type /Pages /Kids [12 0 R 15 0 R] /Count 2 >>"},
      {"3 0 obj\n", "<< /Type /Font /Subtype /Type1 /BaseFont /MysteryFont >>"},
      {"4 0 obj\n",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialMT /CIDSystemInfo << /Registry (Adobe) "
       "/Ordering (Identity) /Supplement 0 >> /DW 500 /W [36 [667 667 722] 3 3 278] >>"},
      {"6 0 obj\n",
       "<< /Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace /DeviceRGB "
       "/BitsPerComponent 8 /Filter /DCTDecode /Length "},
      {"7 0 obj\n",
       "<< /Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceRGB "
       "/BitsPerComponent 8 /Length "},
      {"14 0 obj\n",
       "<< /Type /Annot /Subtype /Highlight /Rect [70 695 250 716] /C [1 1 0] "
       "/QuadPoints [70 716 250 716 70 695 250 695] >>"},
      {"16 0 obj\n", "<< /Fields [13 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 2 0 R >> >> >>"},
      {"17 0 obj\n", "<< /Type /Catalog /Pages 1 0 R /AcroForm 16 0 R >>"},
  };
  for (auto [head, body] : cases) {
    // The leading newline keeps `4 0 obj` from matching inside `14 0 obj`; the `+ 1` below steps
    // over it again.
    const auto at = bytes.find(std::string("\n") + head);
    ASSERT_NE(at, std::string::npos) << head;
    EXPECT_EQ(bytes.compare(at + 1 + std::strlen(head), std::strlen(body), body), 0) << head;
  }
  EXPECT_NE(bytes.find("/Filter /FlateDecode"), std::string::npos);
}

TEST(EngineSample, ContentStreams) {
  Parsed q;
  auto pages = q->getAllPages();
  // `getStreamData` undoes the compression, so the comparison is with the plain operators, byte
  // for byte, including the missing newline at the end.
  auto data1 = pages[0].getKey("/Contents").getStreamData();
  const std::string page1(reinterpret_cast<const char*>(data1->getBuffer()), data1->getSize());
  EXPECT_EQ(page1,
            "BT\n/F1 14 Tf\n72 700 Td\n(Account number 1234-5678) Tj\n0 -50 Td\n[(Public) -250(line)] TJ\nET\n"
            "q\n200 0 0 100 300 400 cm\n/Im1 Do\nQ\nq\n40 0 0 40 72 500 cm\n/Im2 Do\nQ\n"
            "q\n0.2 0.4 0.8 rg\n72 300 100 50 re\nf\nQ\n/Fm1 Do");
  auto data2 = pages[1].getKey("/Contents").getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data2->getBuffer()), data2->getSize()),
            "BT\n/F2 20 Tf\n72 700 Td\n<0024002500260003> Tj\n/F3 12 Tf\n0 -100 Td\n(Unknown widths here) Tj\nET");
  auto form = q->getObjectByID(8, 0);
  auto fdata = form.getStreamData();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fdata->getBuffer()), fdata->getSize()),
            "BT\n/F1 12 Tf\n0 0 Td\n(Form secret) Tj\nET");
  // This matrix only translates: the form's origin lands at 72, 200 of the space it is drawn in.
  EXPECT_EQ(form.getDict().getKey("/Matrix").unparse(), "[ 1 0 0 1 72 200 ]");
}

TEST(EngineSample, Images) {
  Parsed q;
  auto im1 = q->getObjectByID(6, 0);
  // The raw data is still the JPEG file itself, so its markers can be read without decoding the
  // picture.
  auto raw = im1.getRawStreamData();
  const std::string jpeg(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(jpeg_size(jpeg), std::make_pair(200, 100));
  EXPECT_EQ(im1.getDict().getKey("/Length").getIntValue(), static_cast<long long>(jpeg.size()));
  auto im2 = q->getObjectByID(7, 0);
  auto pixels = im2.getStreamData(qpdf_dl_generalized);
  // 40 by 40 pixels with three one-byte components make 4800 bytes.
  ASSERT_EQ(pixels->getSize(), 4800u);
  for (std::size_t i = 0; i < 4800; ++i) ASSERT_EQ(pixels->getBuffer()[i], 200);
}

TEST(EngineSample, FieldAndHighlight) {
  Parsed q;
  auto field = q->getObjectByID(13, 0);
  EXPECT_EQ(field.getKey("/T").getUTF8Value(), "name");
  EXPECT_EQ(field.getKey("/V").getUTF8Value().size(), 3u);
  EXPECT_EQ(num(field.getKey("/P")), 12);
  EXPECT_FALSE(field.hasKey("/AP"));
  EXPECT_FALSE(q->getObjectByID(14, 0).hasKey("/AP"));
}

TEST(EngineSample, QpdfCheckPasses) {
  const std::string path = ::testing::TempDir() + "engine-sample-check.pdf";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool opens it.
  std::ofstream(path, std::ios::binary) << build_sample_pdf();
  const std::string cmd = std::string(NORVANE_QPDF_EXE) + " --check " + path + " > /dev/null 2>&1";
  // qpdf exits with a nonzero status for warnings as well as errors, so either one fails the test.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace norvane::core
