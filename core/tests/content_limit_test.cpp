// Page content that decompresses past the limit: it is measured without being held,
// and every edit that reads it is refused with a sentence instead of reading gigabytes.
#include <gtest/gtest.h>

#include <qpdf/QPDFWriter.hh>

#include "content_limit.h"
#include "redact_fixtures.h"
#include "sample_pdf.h"

namespace norvane::core {
namespace {

using test::Bytes;

// Content of `size` bytes that draws a square and is spaces after it, compressed twice
// as a bomb is (each pass takes the run of spaces down about a thousand times).
std::string bomb_content(std::uint64_t size) {
  std::string text = "0 0 1 rg 72 600 200 100 re f\n";
  text.resize(static_cast<std::size_t>(size), ' ');
  return pdf::zlib_compress(pdf::zlib_compress(text));
}

// Content just past the limit, made once for every test.
const std::string& past_limit() {
  static const std::string bomb = bomb_content(kMaxPageContentBytes + 1);
  return bomb;
}

struct Fixture {
  test::Builder b;
  QPDFObjectHandle bomb_page, form_page, small_page;
  Fixture() {
    const std::string& bomb = past_limit();
    bomb_page = b.page("", b.font_resources());
    bomb_page.replaceKey("/Contents", b.stream(bomb, "<< /Filter [/FlateDecode /FlateDecode] >>"));
    // The same drawn through a form: the page's own content is one line.
    QPDFObjectHandle form =
        b.stream(bomb, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter [/FlateDecode /FlateDecode] >>");
    QPDFObjectHandle resources = b.font_resources();
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/X0", form);
    form_page = b.page("/X0 Do\n", resources);
    // Just within a limit of 1 MiB.
    small_page = b.page("", b.font_resources());
    small_page.replaceKey("/Contents",
                          b.stream(bomb_content((1 << 20) - 1024), "<< /Filter [/FlateDecode /FlateDecode] >>"));
  }
};

TEST(ContentLimit, PagesAreMeasuredWithTheirForms) {
  Fixture f;
  EXPECT_FALSE(page_content_fits(f.b.pdf, f.bomb_page));
  EXPECT_FALSE(page_content_fits(f.b.pdf, f.form_page));
  EXPECT_TRUE(page_content_fits(f.b.pdf, f.small_page));
  EXPECT_TRUE(page_content_fits(f.b.pdf, f.small_page, 1 << 20));
  EXPECT_FALSE(page_content_fits(f.b.pdf, f.small_page, (1 << 20) - 1025));
}

TEST(ContentLimit, EditsThatReadTheContentAreRefusedWithASentence) {
  test::Builder b;
  QPDFObjectHandle page = b.page("", b.font_resources());
  page.replaceKey("/Contents", b.stream(past_limit(), "<< /Filter [/FlateDecode /FlateDecode] >>"));
  // Written as it is: the writer would otherwise decode the content to compress it anew.
  QPDFWriter writer(b.pdf);
  writer.setOutputMemory();
  writer.setDecodeLevel(qpdf_dl_none);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  const Bytes input(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  ASSERT_LT(input.size(), 200000u);

  const std::string expected = content_too_large_error().message;
  EXPECT_EQ(expected, "This page’s content is too large to read: it comes to more than 64 MB once decompressed.");
  const char* ops[] = {
      R"([{"op": "remove_text", "page": 0, "rects": [[70, 590, 300, 710]]}])",
      R"([{"op": "redact", "page": 0, "rects": [[70, 590, 300, 710]]}])",
  };
  for (const char* op : ops) {
    SCOPED_TRACE(op);
    const test::Redacted out = test::apply(input, op);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.message, expected);
  }
}

}  // namespace
}  // namespace norvane::core
