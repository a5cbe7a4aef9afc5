// Page content that decompresses past the limit: it is measured without being held,
// and every edit that reads it is refused with a sentence instead of reading gigabytes.
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Operators are counted as drawn: strings, comments and inline image data hold none,
// and a form's operators count each time it is drawn, as do its draws of other forms.
TEST(ContentLimit, PagesAreMeasuredByTheOperatorsAndFormsTheyDraw) {
  PageContentLimits limits;
  limits.operators = 1000;
  limits.form_draws = 100;
  std::string ops;
  for (int i = 0; i < 330; ++i) ops += "0 0 m 1 1 l S\n";  // 990 operators
  // A form that draws the form named `next` `times` times, then a line.
  auto form = [](test::Builder& b, const std::string& next, int times, QPDFObjectHandle inner) {
    std::string body;
    for (int i = 0; i < times; ++i) body += "/" + next + " Do ";
    body += "0 0 m 1 1 l S";
    QPDFObjectHandle f = b.stream(body, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
    if (inner.isStream()) f.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
    if (inner.isStream()) f.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/" + next, inner);
    return f;
  };
  auto with_forms = [](QPDFObjectHandle x) {
    QPDFObjectHandle r = QPDFObjectHandle::parse("<< /XObject << >> >>");
    r.getKey("/XObject").replaceKey("/X", x);
    return r;
  };
  struct Case {
    const char* what;
    std::function<QPDFObjectHandle(test::Builder&)> page;
    PageContentFit fit;
  };
  const Case cases[] = {
      {"1000 operators", [&](test::Builder& b) { return b.page(ops + "0 0 m 1 1 l S 0 0 m 1 1 l S 0 0 m 1 1 l S n"); },
       PageContentFit::Fits},
      {"1001 operators",
       [&](test::Builder& b) { return b.page(ops + "0 0 m 1 1 l S 0 0 m 1 1 l S 0 0 m 1 1 l S n n"); },
       PageContentFit::TooManyOperators},
      {"operator names in strings, comments and inline image data",
       [&](test::Builder& b) {
         return b.page(ops +
                       "BT (S S S \\) S \\( f f) Tj ET % S S S S\n<53 53> pop "
                       "BI /W 4 /H 1 /CS /G /BPC 8 ID S S EI");
       },
       PageContentFit::Fits},  // BT, Tj, ET, pop and BI ID EI: 997
      {"a form drawn many times counts each time",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "", 0, QPDFObjectHandle::newNull());  // 3 operators
         std::string draws;
         for (int i = 0; i < 300; ++i) draws += "/X Do ";  // 300 + 900 operators
         return b.page(draws, with_forms(x));
       },
       PageContentFit::TooManyOperators},
      {"forms that fan out",
       [&](test::Builder& b) {
         QPDFObjectHandle leaf = form(b, "", 0, QPDFObjectHandle::newNull());
         QPDFObjectHandle mid = form(b, "Y", 10, leaf);
         QPDFObjectHandle top = form(b, "Y", 10, mid);  // 1 + 10 + 100 draws
         return b.page("/X Do", with_forms(top));
       },
       PageContentFit::TooManyFormDraws},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    QPDFObjectHandle page = c.page(b);
    EXPECT_EQ(measure_page_content(b.pdf, page, limits), c.fit);
  }
  // The program's own limits: a page of 3 million path operators does not fit.
  test::Builder b;
  std::string many;
  for (int i = 0; i < 1000000; ++i) many += "0 0 m 1 1 l S\n";
  QPDFObjectHandle page = b.page("");
  page.replaceKey("/Contents", b.stream(pdf::zlib_compress(many), "<< /Filter /FlateDecode >>"));
  EXPECT_EQ(measure_page_content(b.pdf, page), PageContentFit::TooManyOperators);
  EXPECT_FALSE(page_content_fits(b.pdf, page));
}

// A form met again while it is being drawn is a cycle, whatever name reaches it and
// however many forms lie between; a form drawn more than once, but never inside itself,
// is not.
TEST(ContentLimit, FormsThatDrawThemselvesAreCycles) {
  // A form of `body` that looks names up in `names` (name, form) or, with none, in
  // its drawer's resources.
  auto form = [](test::Builder& b, const std::string& body) {
    return b.stream(body, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
  };
  auto resources = [](std::vector<std::pair<std::string, QPDFObjectHandle>> names) {
    QPDFObjectHandle r = QPDFObjectHandle::parse("<< /XObject << >> >>");
    for (auto& [name, x] : names) r.getKey("/XObject").replaceKey("/" + name, x);
    return r;
  };
  auto give = [](QPDFObjectHandle x, QPDFObjectHandle r) { x.getDict().replaceKey("/Resources", r); };
  struct Case {
    const char* what;
    std::function<QPDFObjectHandle(test::Builder&)> page;
    PageContentFit fit;
  };
  const Case cases[] = {
      {"a form that draws itself by its own name",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "/X Do /X Do");
         give(x, resources({{"X", x}}));
         return b.page("/X Do", resources({{"X", x}}));
       },
       PageContentFit::FormCycle},
      {"a form that draws itself by another name",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "0 0 m 1 1 l S /Again Do");
         give(x, resources({{"X", x}, {"Again", x}}));
         return b.page("/X Do", resources({{"X", x}}));
       },
       PageContentFit::FormCycle},
      {"two forms that draw each other",
       [&](test::Builder& b) {
         QPDFObjectHandle a = form(b, "/B Do");
         QPDFObjectHandle c = form(b, "/A Do");
         give(a, resources({{"B", c}}));
         give(c, resources({{"A", a}}));
         return b.page("/A Do", resources({{"A", a}}));
       },
       PageContentFit::FormCycle},
      {"a ring of three forms entered halfway",
       [&](test::Builder& b) {
         QPDFObjectHandle a = form(b, "/N Do"), c = form(b, "/N Do"), d = form(b, "/N Do");
         give(a, resources({{"N", c}}));
         give(c, resources({{"N", d}}));
         give(d, resources({{"N", a}}));
         return b.page("/X Do", resources({{"X", c}}));
       },
       PageContentFit::FormCycle},
      {"a form without resources that draws itself through the page's",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "/X Do");
         return b.page("/X Do", resources({{"X", x}}));
       },
       PageContentFit::FormCycle},
      {"a form without resources, harmless from the page, a cycle from another form",
       [&](test::Builder& b) {
         QPDFObjectHandle leaf = form(b, "0 0 m 1 1 l S");
         QPDFObjectHandle f = form(b, "/Y Do");  // Y: the leaf from the page, G from G
         QPDFObjectHandle g = form(b, "/F Do");
         give(g, b.pdf.makeIndirectObject(resources({{"F", f}, {"Y", g}})));
         return b.page("/F Do /G Do", b.pdf.makeIndirectObject(resources({{"F", f}, {"Y", leaf}, {"G", g}})));
       },
       PageContentFit::FormCycle},
      {"a form drawn twice side by side",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "0 0 m 1 1 l S");
         return b.page("/X Do /X Do q /X Do Q", resources({{"X", x}}));
       },
       PageContentFit::Fits},
      {"a form drawn by two forms side by side",
       [&](test::Builder& b) {
         QPDFObjectHandle leaf = form(b, "0 0 m 1 1 l S");
         QPDFObjectHandle a = form(b, "/L Do"), c = form(b, "/L Do /L Do");
         give(a, resources({{"L", leaf}}));
         give(c, resources({{"L", leaf}}));
         QPDFObjectHandle top = form(b, "/A Do /C Do /A Do");
         give(top, resources({{"A", a}, {"C", c}}));
         return b.page("/T Do /L Do", resources({{"T", top}, {"L", leaf}}));
       },
       PageContentFit::Fits},
      {"a form that lists itself but never draws itself",
       [&](test::Builder& b) {
         QPDFObjectHandle x = form(b, "0 0 m 1 1 l S");
         give(x, resources({{"X", x}}));
         return b.page("/X Do", resources({{"X", x}}));
       },
       PageContentFit::Fits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    QPDFObjectHandle page = c.page(b);
    EXPECT_EQ(measure_page_content(b.pdf, page), c.fit);
    EXPECT_EQ(page_form_cycle(b.pdf, page.getObjGen()).has_value(), c.fit == PageContentFit::FormCycle);
  }

  // The edits that read such a page refuse it with the sentence, whichever page of the
  // file it is; the page after it is edited.
  test::Builder b;
  QPDFObjectHandle x = form(b, "0 0 m 1 1 l S /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do /X Do");
  give(x, resources({{"X", x}}));
  b.page("/X Do", resources({{"X", x}}));
  b.page("BT /F1 12 Tf 72 720 Td (" + test::kLine + ") Tj ET", b.font_resources());
  const Bytes input = b.bytes();
  const std::string expected = form_cycle_error().message;
  for (const char* op : {
           R"([{"op": "remove_text", "page": 0, "rects": [[0, 0, 612, 792]]}])",
           R"([{"op": "redact", "page": 0, "rects": [[0, 0, 612, 792]]}])",
           R"([{"op": "delete_image", "page": 0, "op_index": 0}])",
       }) {
    SCOPED_TRACE(op);
    const test::Redacted out = test::apply(input, op);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error.message, expected);
  }
  EXPECT_TRUE(test::apply(input, R"([{"op": "redact", "page": 1, "rects": [[0, 0, 612, 792]]}])").ok);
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
