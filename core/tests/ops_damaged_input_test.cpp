// Damaged files that the core opens must still give files every reader opens,
// with every edit drawn: a trailer without Size, page content that ends inside
// an unfinished construct, and forms that draw names of the page's resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "redact_fixtures.h"

namespace norvane::core {
namespace {

using test::Bytes;

// The saved file passes qpdf's own check (content streams included) and still
// shows the line of text.
void expect_readable(const Bytes& out, const std::string& text = test::kLine) {
  const auto check = test::run_qpdf("--check", out);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_NE(test::pdftotext(out).find(text), std::string::npos) << test::pdftotext(out);
}

Bytes text_page_pdf(const std::string& tail = "") {
  test::Builder b;
  b.page("BT /F1 12 Tf 72 720 Td (" + test::kLine + ") Tj ET\n" + tail, b.font_resources());
  return b.bytes();
}

// The same file with its trailer rewritten; the trailer follows the
// cross-reference table, so no offset changes.
Bytes with_trailer(const Bytes& bytes, const std::function<std::string(const std::string&)>& rewrite) {
  std::string text = test::as_text(bytes);
  const std::size_t at = text.rfind("trailer");
  const std::size_t end = text.find("startxref", at);
  text = text.substr(0, at) + rewrite(text.substr(at, end - at)) + text.substr(end);
  return Bytes(text.begin(), text.end());
}

TEST(DamagedInput, TrailerWithoutSizeGivesAReadableFile) {
  const Bytes good = text_page_pdf();
  const Bytes misspelled =
      with_trailer(good, [](const std::string& t) { return std::regex_replace(t, std::regex("/Size"), "/Sizx"); });
  // The catalog written into the trailer itself, and no Size.
  const std::string whole = test::as_text(good);
  std::smatch root;
  ASSERT_TRUE(std::regex_search(whole, root, std::regex("/Root (\\d+) 0 R")));
  std::smatch catalog;
  ASSERT_TRUE(std::regex_search(whole, catalog, std::regex("\n" + root[1].str() + " 0 obj\n(<<[^]*?>>)\nendobj")));
  const std::string catalog_text = catalog[1].str();
  const Bytes direct_root = with_trailer(good, [&](const std::string& t) {
    return std::regex_replace(std::regex_replace(t, std::regex("/Root \\d+ 0 R"), "/Root " + catalog_text),
                              std::regex("/Size \\d+"), "");
  });
  for (const Bytes& input : {misspelled, direct_root}) {
    ASSERT_EQ(test::as_text(input).find("/Size"), std::string::npos);
    for (const std::string ops : {"[]", R"([{"op": "add_text", "page": 0, "x": 72, "y": 400, "size": 20,
                                           "text": "Added"}])"}) {
      auto out = test::apply(input, ops);
      ASSERT_TRUE(out.ok) << out.error.message;
      expect_readable(out.bytes);
      EXPECT_EQ(test::load(out.bytes)->getAllPages().size(), 1u);
    }
  }
}

// Page content that ends inside an inline image without EI, an open array,
// dictionary or string would take in whatever is appended after it: the text,
// rectangles, images and the redaction fill must still be drawn.
TEST(DamagedInput, AppendedContentDrawsAfterAnUnfinishedEnd) {
  const std::vector<std::string> tails = {
      "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02",
      "[ (a) 1",
      "<< /A 1",
      "(never closed",
  };
  test::TempFile black_rgba{Bytes{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}};
  struct Edit {
    std::string ops;
    std::string text;  // the text the page then shows besides its line, if any
    bool dark = true;  // whether the middle of the box is painted
  };
  const std::vector<Edit> edits = {
      {R"([{"op": "add_texts", "texts": [{"page": 0, "x": 72, "y": 400, "size": 20, "text": "Appended"}]}])",
       "Appended", false},
      {R"([{"op": "add_rects", "page": 0, "rects": [[100, 100, 300, 300]], "color": [0, 0, 0]}])", ""},
      {R"([{"op": "add_image", "page": 0, "matrix": [200, 0, 0, 200, 100, 100],
            "image": {"path": ")" +
           black_rgba.path() + R"(", "format": "rgba", "width": 2, "height": 2}}])",
       ""},
      {R"([{"op": "redact", "page": 0, "rects": [[100, 100, 300, 300]]}])", ""},
  };
  for (const std::string& tail : tails) {
    const Bytes input = text_page_pdf(tail);
    ASSERT_EQ(test::grey_at(input, 200, 200), 255);
    for (const Edit& edit : edits) {
      SCOPED_TRACE(tail + " / " + edit.ops);
      auto out = test::apply(input, edit.ops);
      ASSERT_TRUE(out.ok) << out.error.message;
      expect_readable(out.bytes);
      if (!edit.text.empty()) {
        EXPECT_NE(test::pdftotext(out.bytes).find(edit.text), std::string::npos);
      }
      // The rectangle, the image and the fill cover the middle of their box.
      if (edit.dark) {
        EXPECT_LT(test::grey_at(out.bytes, 200, 200), 64);
      }
    }
  }
}

// A form that draws an image its own resources lack reads it from the page's
// resources; pruning after a redaction elsewhere on the page must keep it.
TEST(DamagedInput, PruningKeepsWhatAFormBorrows) {
  struct Shape {
    const char* name;
    int levels;      // forms between the page and the image
    bool resources;  // whether the forms have Resources of their own
  };
  const Shape shapes[] = {{"own resources", 1, true}, {"no resources", 1, false}, {"nested", 2, true}};
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    test::Builder b;
    QPDFObjectHandle image = b.stream(std::string(1, '\0'),
                                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray"
                                      " /BitsPerComponent 8 >>");
    QPDFObjectHandle drawn = b.stream("/Im1 Do", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
    if (shape.resources) drawn.getDict().replaceKey("/Resources", test::parse("<< /ProcSet [/PDF] >>"));
    for (int level = 1; level < shape.levels; ++level) {
      QPDFObjectHandle outer = b.stream("/Inner Do", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
      QPDFObjectHandle own = test::parse("<< /XObject << >> >>");
      own.getKey("/XObject").replaceKey("/Inner", drawn);
      outer.getDict().replaceKey("/Resources", own);
      drawn = outer;
    }
    QPDFObjectHandle resources = b.font_resources();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im1", image);
    xobjects.replaceKey("/Fm1", drawn);
    resources.replaceKey("/XObject", xobjects);
    b.page("BT /F1 12 Tf 72 720 Td (" + test::kLine + ") Tj ET\nq 200 0 0 200 100 100 cm /Fm1 Do Q\n", resources);
    const Bytes input = b.bytes();
    ASSERT_LT(test::grey_at(input, 200, 200), 64);

    auto out = test::apply(input, std::string(R"([{"op": "redact", "page": 0, "rects": [)") + test::kSecretBox + "]}]");
    ASSERT_TRUE(out.ok) << out.error.message;
    expect_readable(out.bytes, "Alpha");
    EXPECT_LT(test::grey_at(out.bytes, 200, 200), 64);
  }
}

// A file whose last incremental update frees object 4 while page 1's /Contents still
// names it: the reference is the null object, so the page has no content, and edits
// of it go on as on an empty page.
TEST(DamagedInput, ContentsNamingAFreedObjectIsAnEmptyPage) {
  std::string file = "%PDF-1.4\n";
  std::vector<std::size_t> at;
  const auto object = [&](const std::string& body) {
    at.push_back(file.size());
    file += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::string content = "BT /F1 12 Tf 72 720 Td (Gone) Tj ET";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  object(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
      "/Contents 4 0 R >>");
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const std::size_t first_xref = file.size();
  file += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t offset : at) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    file += entry;
  }
  file += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(first_xref) + "\n%%EOF\n";
  // The update: object 4 freed (its generation raised), the free list through it.
  const std::size_t update = file.size();
  file += "xref\n0 1\n0000000004 65535 f \n4 1\n0000000000 00001 f \n";
  file += "trailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(first_xref) + " >>\nstartxref\n" +
          std::to_string(update) + "\n%%EOF\n";
  const Bytes input(file.begin(), file.end());
  ASSERT_EQ(test::run_qpdf("--check", input).exit_code, 0) << test::run_qpdf("--check", input).output;

  const std::vector<std::pair<std::string, std::string>> edits = {
      {"[]", ""},
      {R"([{"op": "add_text", "page": 0, "x": 72, "y": 400, "size": 20, "text": "Added"}])", "Added"},
      {R"([{"op": "add_rects", "page": 0, "rects": [[100, 100, 300, 300]], "color": [0, 0, 0]}])", ""},
  };
  for (const auto& [ops, text] : edits) {
    SCOPED_TRACE(ops);
    auto out = test::apply(input, ops);
    ASSERT_TRUE(out.ok) << out.error.message;
    const auto check = test::run_qpdf("--check", out.bytes);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    const std::string shown = test::pdftotext(out.bytes);
    EXPECT_EQ(shown.find("Gone"), std::string::npos) << shown;
    if (!text.empty()) {
      EXPECT_NE(shown.find(text), std::string::npos) << shown;
    }
  }
  EXPECT_LT(test::grey_at(test::apply(input, edits[2].first).bytes, 200, 200), 64);
}

}  // namespace
}  // namespace norvane::core
