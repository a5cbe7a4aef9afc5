// Page content that decompresses past the limit: it is measured without being held,
// and every edit that reads it is refused with a sentence instead of reading gigabytes.
#include <cstdint>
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

// The page's own content, decoded, counted up to a cap: a bomb costs no more than the
// cap, streams of an array add up, and a form's content is not the page's.
TEST(ContentLimit, APagesOwnContentIsCountedDecodedUpToACap) {
  Fixture f;
  const std::uint64_t small = (1 << 20) - 1024;
  QPDFObjectHandle two = f.b.page("", f.b.font_resources());
  two.replaceKey("/Contents",
                 QPDFObjectHandle::newArray({f.small_page.getKey("/Contents"), f.b.stream("0 0 m 1 1 l S\n", "<< >>"),
                                             QPDFObjectHandle::newInteger(7)}));
  QPDFObjectHandle broken = f.b.page("", f.b.font_resources());
  broken.replaceKey("/Contents", f.b.stream("not flate at all", "<< /Filter /FlateDecode >>"));
  struct Case {
    const char* what;
    QPDFObjectHandle page;
    std::uint64_t cap, decoded;
  };
  const std::vector<Case> cases = {
      {"within the cap", f.small_page, 1 << 20, small},
      {"just at the cap", f.small_page, small, small},
      {"past the cap", f.small_page, 1000, 1000},
      {"a bomb", f.bomb_page, 1 << 20, 1 << 20},
      {"a form's content is not counted", f.form_page, 1 << 20, 7},
      {"an array of streams and a stray number", two, 1 << 20, small + 14},
      {"a stream that does not decode", broken, 1 << 20, 0},
      {"no content", f.b.page("", f.b.font_resources()), 1 << 20, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(page_content_decoded(c.page, c.cap), c.decoded) << c.what;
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
}

// A page whose content is `content`.
QPDFObjectHandle packed_page(test::Builder& b, const std::string& content,
                             QPDFObjectHandle resources = QPDFObjectHandle::newNull()) {
  return b.page(content, resources);
}

// `times` copies of `text`, each with the copy's number where `text` has "#".
std::string repeated(const std::string& text, int times) {
  std::string out;
  const std::size_t at = text.find('#');
  for (int i = 0; i < times; ++i) {
    if (at == std::string::npos) {
      out += text;
    } else {
      out.append(text, 0, at).append(std::to_string(i % 500)).append(text, at + 1);
    }
  }
  return out;
}

// Resources of one kind ("/XObject", "/Pattern", "/ExtGState", "/Font") naming `object`.
QPDFObjectHandle naming(test::Builder& b, const std::string& kind, const std::string& name, QPDFObjectHandle object) {
  QPDFObjectHandle r = QPDFObjectHandle::newDictionary();
  r.replaceKey(kind, QPDFObjectHandle::newDictionary());
  r.getKey(kind).replaceKey("/" + name, object);
  return b.pdf.makeIndirectObject(r);
}

QPDFObjectHandle tiling_pattern(test::Builder& b, const std::string& cell) {
  return b.stream(cell,
                  "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                  "/Resources << >> >>");
}

// A Type 3 font whose code 97 ("a") draws a mark of three operators and code 98 ("b")
// a logo of `logo` operators; codes without an entry in its /Differences draw nothing.
QPDFObjectHandle type3_font(test::Builder& b, int logo) {
  QPDFObjectHandle a = b.stream("10 0 d0 0 0 5 5 re f", "<< >>");
  QPDFObjectHandle l =
      b.stream("10 0 d0 " + repeated("0 0 m 5 5 l S ", (logo - 1) / 3) + repeated("n ", (logo - 1) % 3), "<< >>");
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /FirstChar 97 "
      "/LastChar 98 /Widths [10 10] /Encoding << /Type /Encoding /Differences [97 /a /logo] >> /CharProcs << >> >>");
  font.getKey("/CharProcs").replaceKey("/a", a);
  font.getKey("/CharProcs").replaceKey("/logo", l);
  return b.pdf.makeIndirectObject(font);
}

// Heavy pages that every reader draws in a few seconds (maps of hundreds of thousands of
// strokes, roads of millions of operators, hatched drawings, plots under a soft mask,
// symbols drawn as groups, a logo in a Type 3 font) fit, each charged what it really
// draws; hostile pages that would take minutes or gigabytes (or never end) are still
// refused at the program's own limits, and the measure stays quick on them.
TEST(ContentLimit, HeavyOrdinaryPagesFitAndHostileOnesDoNot) {
  struct Case {
    const char* what;
    std::function<QPDFObjectHandle(test::Builder&)> page;
    PageContentFit fit;
    std::uint64_t operators;  // as drawn, when it fits
  };
  const std::string road = "#0 0 m" + repeated(" 1 # l", 10) + " S\n";  // 12 operators
  const Case cases[] = {
      {"a map of 400,000 short strokes",
       [](test::Builder& b) { return packed_page(b, repeated("# 0 m 1 5 l S\n", 400000)); }, PageContentFit::Fits,
       1'200'000},
      {"roads of ten segments, 1.5 million operators",
       [&](test::Builder& b) { return packed_page(b, repeated(road, 125000)); }, PageContentFit::Fits, 1'500'000},
      {"roads of ten segments, 6 million operators",
       [&](test::Builder& b) { return packed_page(b, repeated(road, 500000)); }, PageContentFit::Fits, 6'000'000},
      {"60,000 fills with a hatched pattern",
       [](test::Builder& b) {
         QPDFObjectHandle p = tiling_pattern(b, "0 0 m 4 4 l S 2 0 m 4 2 l S 0 2 m 2 4 l S");  // 9 operators
         return packed_page(b, "/Pattern cs /P scn\n" + repeated("# 7 3 3 re f\n", 60000),
                            naming(b, "/Pattern", "P", p));
       },
       PageContentFit::Fits, 2 + 60000 * (2 + 9)},
      {"30,000 fills under one soft mask",
       [](test::Builder& b) {
         QPDFObjectHandle group = b.stream(
             "0 g 0 0 612 792 re f 1 g 100 100 412 592 re f",
             "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> >>");
         QPDFObjectHandle gs = QPDFObjectHandle::parse("<< /Type /ExtGState /SMask << /S /Luminosity >> >>");
         gs.getKey("/SMask").replaceKey("/G", group);
         return packed_page(b, "/M gs\n" + repeated("# 9 2 2 re f\n", 30000),
                            naming(b, "/ExtGState", "M", b.pdf.makeIndirectObject(gs)));
       },
       PageContentFit::Fits, 1 + 30000 * (2 + 6)},
      {"30,000 symbols drawn as transparency groups",
       [](test::Builder& b) {
         QPDFObjectHandle symbol =
             b.stream("/GS0 gs 1 0 0 rg 0 0 m 4 0 l 2 3 l h f 0 G 0 0 m 4 0 l 2 3 l s",
                      "<< /Type /XObject /Subtype /Form /BBox [0 0 4 4] /Group << /S /Transparency >> "
                      "/Resources << /ExtGState << /GS0 << /ca 0.5 >> >> >> >>");
         return packed_page(b, repeated("q 1 0 0 1 # 40 cm /S Do Q\n", 30000), naming(b, "/XObject", "S", symbol));
       },
       PageContentFit::Fits, 30000 * (4 + 12)},
      {"a Type 3 logo of 1,200 operators shown once among 1,000 ordinary glyphs",
       [](test::Builder& b) {
         return packed_page(b, "BT /T3 12 Tf (b) Tj " + repeated("(" + std::string(100, 'a') + ") Tj ", 10) + "ET",
                            naming(b, "/Font", "T3", type3_font(b, 1200)));
       },
       PageContentFit::Fits, 4 + 10 + 1200 + 1000 * 3},
      // At the program's own limits.
      {"3 million short strokes, 9 million operators",
       [](test::Builder& b) { return packed_page(b, repeated("0 0 m 1 1 l S\n", 3000000)); },
       PageContentFit::TooManyOperators, 0},
      {"a Type 3 logo of 1,200 operators shown 10,000 times",
       [](test::Builder& b) {
         return packed_page(b, "BT /T3 12 Tf " + repeated("(" + std::string(100, 'b') + ") Tj ", 100) + "ET",
                            naming(b, "/Font", "T3", type3_font(b, 1200)));
       },
       PageContentFit::TooManyOperators, 0},
      {"forms that fan out ten times, six deep",
       [](test::Builder& b) {
         QPDFObjectHandle next = b.stream("0 0 m 1 1 l S", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
         for (int level = 0; level < 5; ++level) {
           QPDFObjectHandle f = b.stream(repeated("/X Do ", 10), "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
           f.getDict().replaceKey("/Resources", naming(b, "/XObject", "X", next));
           next = f;
         }
         return b.page("/X Do", naming(b, "/XObject", "X", next));
       },
       PageContentFit::TooManyFormDraws, 0},
      {"a chain of forms each drawing the next twice, 2^24 draws",
       [](test::Builder& b) {
         QPDFObjectHandle next = b.stream("0 0 m 1 1 l S", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
         for (int level = 0; level < 24; ++level) {
           QPDFObjectHandle f = b.stream("/X Do /X Do", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>");
           f.getDict().replaceKey("/Resources", naming(b, "/XObject", "X", next));
           next = f;
         }
         return b.page("/X Do", naming(b, "/XObject", "X", next));
       },
       PageContentFit::TooManyFormDraws, 0},
      {"100,001 fills with a pattern",
       [](test::Builder& b) {
         return packed_page(b, "/Pattern cs /P scn\n" + repeated("# 7 3 3 re f\n", 100001),
                            naming(b, "/Pattern", "P", tiling_pattern(b, "0 0 m 4 4 l S")));
       },
       PageContentFit::TooManyFormDraws, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    QPDFObjectHandle page = c.page(b);
    const PageContentCost cost = measure_page_cost(b.pdf, page);
    EXPECT_EQ(cost.fit, c.fit);
    if (c.fit == PageContentFit::Fits) {
      EXPECT_EQ(cost.operators, c.operators);
    }
  }
}

// Each glyph of a Type 3 font costs its own procedure, found through the font's
// /Differences from the codes shown, however the string writes them; a code without a
// procedure draws nothing, and strings that are not shown are not glyphs.
TEST(ContentLimit, Type3GlyphsCostTheirOwnProcedures) {
  struct Case {
    const char* shown;
    std::uint64_t operators;  // besides BT, Tf and ET
  };
  const Case cases[] = {
      {"(a) Tj", 1 + 3},
      {"(b) Tj", 1 + 300},
      {"(ab\\142) Tj", 1 + 3 + 300 + 300},
      {"<61 62 62> Tj", 1 + 3 + 300 + 300},
      {"<626> Tj", 1 + 300},  // the last digit is followed by a 0
      {"[(a) -200 (b) 100 <62>] TJ", 1 + 3 + 300 + 300},
      {"(\\(c\\)z) Tj", 1},  // codes without a procedure
      {"/Span << /ActualText (bbbb) >> BDC (a) Tj EMC", 3 + 3},
      {"(b) Tj /F1 12 Tf (bbbb) Tj", 1 + 300 + 1 + 1},  // not a Type 3 font after Tf
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    test::Builder b;
    QPDFObjectHandle resources = naming(b, "/Font", "T3", type3_font(b, 300));
    resources.getKey("/Font").replaceKey("/F1", b.helvetica());
    QPDFObjectHandle page = b.page(std::string("BT /T3 12 Tf ") + c.shown + " ET", resources);
    const PageContentCost cost = measure_page_cost(b.pdf, page);
    EXPECT_EQ(cost.fit, PageContentFit::Fits);
    EXPECT_EQ(cost.operators, 3 + c.operators);
  }
}

// What the measure tells of a page that fits: the dearest thing drawn in one go, with
// what it draws inside, and the bytes decoded.
TEST(ContentLimit, TheCostNamesTheDearestUnitDrawnInOneGo) {
  test::Builder b;
  QPDFObjectHandle inner = b.stream(repeated("0 0 612 792 re f ", 4000),
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");  // 8,000 operators
  inner.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  QPDFObjectHandle outer = b.stream("/I Do /I Do", "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
  outer.getDict().replaceKey("/Resources", naming(b, "/XObject", "I", inner));
  QPDFObjectHandle resources = naming(b, "/XObject", "O", outer);
  resources.getKey("/XObject").replaceKey("/I", inner);
  const std::string content = "/I Do /O Do 0 0 m 1 1 l S";
  const PageContentCost cost = measure_page_cost(b.pdf, b.page(content, resources));
  EXPECT_EQ(cost.fit, PageContentFit::Fits);
  EXPECT_EQ(cost.largest_unit, 2u + 2 * 8000);
  EXPECT_EQ(cost.operators, 5u + 8000 + 2 + 2 * 8000);
  EXPECT_EQ(cost.form_draws, 4u);
  // Each stream once: the page's, the outer form's and the inner one's.
  EXPECT_EQ(cost.bytes, content.size() + 11 + 4000 * 17);
}

// A fill with a tiling pattern draws its cell in each tile it may cover over the page
// (its crop box within its media box), the step cell mapped through the pattern's
// matrix: the area those cells cover counts toward the dearest tiling drawn in one go,
// never toward the bounds a page must fit in, so a fine hatch over a whole page still
// fits, and so do cells of a quarter point that overlap. Steps that make no cell are
// told.
TEST(ContentLimit, TilingPatternsCountTheAreaTheirCellsCoverApartFromTheBounds) {
  const std::string hatch = "0 0 m 4 4 l S 2 0 m 4 2 l S 0 2 m 2 4 l S";  // 9 operators
  struct Case {
    const char* what;
    std::string pattern;  // the pattern's dictionary entries besides its type and resources
    std::string content;  // the page's, naming the pattern /P and the form /F
    const char* crop_box;
    std::uint64_t operators, largest_tiling;
    bool tiles_unknown;
  };
  const std::string fill = "/Pattern cs /P scn 0 0 612 792 re f";  // 4 operators
  const std::string step4 = "/BBox [0 0 4 4] /XStep 4 /YStep 4";
  const Case cases[] = {
      // 612 × 792 / 16 = 30,294 tiles of 16 square points: the page once.
      {"a 4-pt hatch over the page", step4, fill, nullptr, 4 + 9, 484704, false},
      {"21,000 small fills of a 4-pt hatch", step4, "/Pattern cs /P scn\n" + repeated("# 7 1 1 re f\n", 21000), nullptr,
       2 + 21000 * (2 + 9), 484704, false},
      {"a stroke with a 4-pt hatch", step4, "/Pattern CS /P SCN 0 0 m 612 792 l S", nullptr, 5 + 9, 484704, false},
      // 612 × 792 / 0.0625 = 7,755,264 tiles of 400 square points, each cell
      // overlapping some 6,400 others.
      {"a 20-pt cell at steps of a quarter point", "/BBox [0 0 20 20] /XStep 0.25 /YStep 0.25", fill, nullptr, 4 + 9,
       3102105600ull, false},
      {"steps of minus a quarter point", "/BBox [0 0 20 20] /XStep -0.25 /YStep -0.25", fill, nullptr, 4 + 9,
       3102105600ull, false},
      // 612 × 792 / 64 = 7,573.5 tiles of 64 square points.
      {"a 4-pt step scaled twice by the matrix", step4 + " /Matrix [0 2 -2 0 5 5]", fill, nullptr, 4 + 9, 7574 * 64,
       false},
      {"a cell larger than the page", "/BBox [0 0 1000 1000] /XStep 1000 /YStep 1000", fill, nullptr, 4 + 9, 1000000,
       false},
      {"a cell of a tenth of a point", "/BBox [0 0 0.1 0.1] /XStep 0.1 /YStep 0.1", fill, nullptr, 4 + 9,
       48470400ull * 16, false},
      // 100 × 100 / 16.
      {"a 4-pt hatch over a page cropped to 100 × 100", step4, fill, "[50 50 150 150]", 4 + 9, 10000, false},
      {"a 4-pt hatch drawn twice in a form", step4, "/F Do /F Do", nullptr, 2 + 2 * (4 + 9), 484704, false},
      {"a step of zero", "/BBox [0 0 4 4] /XStep 0 /YStep 4", fill, nullptr, 4 + 9, 0, true},
      {"no steps", "/BBox [0 0 4 4]", fill, nullptr, 4 + 9, 0, true},
      {"a matrix that flattens the cell", step4 + " /Matrix [1 2 2 4 0 0]", fill, nullptr, 4 + 9, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    QPDFObjectHandle pattern =
        b.stream(hatch, "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 " + c.pattern + " >>");
    pattern.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    QPDFObjectHandle resources = naming(b, "/Pattern", "P", pattern);
    QPDFObjectHandle form = b.stream(fill, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
    form.getDict().replaceKey("/Resources", resources);
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    resources.getKey("/XObject").replaceKey("/F", form);
    QPDFObjectHandle page = b.page(c.content, resources);
    if (c.crop_box) page.replaceKey("/CropBox", QPDFObjectHandle::parse(c.crop_box));
    const PageContentCost cost = measure_page_cost(b.pdf, page);
    EXPECT_EQ(cost.fit, PageContentFit::Fits);
    EXPECT_EQ(cost.operators, c.operators);
    EXPECT_EQ(cost.largest_tiling, c.largest_tiling);
    // The dearest unit is the cell (9 operators) or the form that fills with it (13).
    EXPECT_EQ(cost.largest_unit, c.content.find("Do") == std::string::npos ? 9u : 13u);
    EXPECT_EQ(cost.tiles_unknown, c.tiles_unknown);
    EXPECT_FALSE(cost.unsure);
  }
}

// What one call of the engine draws without a point where it can pause, besides the
// operators of a unit: the bytes text operators show (in all, in clipping render modes
// and by the dearest one), the transparency groups one unit composites, the vertices a mesh's
// data can hold, and the references of an optional-content membership. Each hostile page
// is told by its count, and the ordinary page beside it stays below; all of them fit.
TEST(ContentLimit, WhatOneCallDrawsIsCountedForTextKnockoutsMeshesAndOptionalContent) {
  struct Counts {
    std::uint64_t glyphs = 0, clip_glyphs = 0, largest_show = 0, largest_groups = 0, largest_mesh = 0,
                  largest_optional = 0;
  };
  auto form_of = [](test::Builder& b, const std::string& body, const std::string& extra, QPDFObjectHandle resources) {
    QPDFObjectHandle form = b.stream(body, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] " + extra + " >>");
    form.getDict().replaceKey("/Resources", resources);
    return form;
  };
  // Forms nested as deep as `levels` says, each drawing the next twice, the outermost
  // named /K; a level "k" is a knockout transparency group, "t" a transparency group,
  // "f" a form of no group.
  auto nested = [&](test::Builder& b, const std::string& levels) {
    QPDFObjectHandle inner;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
      const std::string group = *level == 'k'   ? "/Group << /S /Transparency /K true >>"
                                : *level == 't' ? "/Group << /S /Transparency >>"
                                                : "";
      QPDFObjectHandle resources =
          inner.isInitialized() ? naming(b, "/XObject", "K", inner) : QPDFObjectHandle::newDictionary();
      inner = form_of(b, inner.isInitialized() ? "0 0 612 792 re f /K Do /K Do" : "0 0 612 792 re f", group, resources);
    }
    return naming(b, "/XObject", "K", inner);
  };
  // A mesh shading of `data` named /S.
  auto mesh = [](test::Builder& b, const std::string& dictionary, std::size_t bytes) {
    return naming(b, "/Shading", "S", b.stream(std::string(bytes, '\x5A'), "<< " + dictionary + " >>"));
  };
  // Resources naming /M an optional-content membership whose visibility expression ORs
  // `lists` references to one list of `refs` references to a group.
  auto membership = [](test::Builder& b, int lists, int refs) {
    QPDFObjectHandle group = b.pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCG /Name (Layer) >>"));
    QPDFObjectHandle inner = QPDFObjectHandle::parse("[/And]");
    for (int i = 0; i < refs; ++i) inner.appendItem(group);
    inner = b.pdf.makeIndirectObject(inner);
    QPDFObjectHandle expression = QPDFObjectHandle::parse("[/Or]");
    for (int i = 0; i < lists; ++i) expression.appendItem(inner);
    QPDFObjectHandle ocmd = QPDFObjectHandle::parse("<< /Type /OCMD >>");
    ocmd.replaceKey("/OCGs", QPDFObjectHandle::newArray({group}));
    ocmd.replaceKey("/VE", expression);
    return b.pdf.makeIndirectObject(ocmd);
  };
  auto with_properties = [](QPDFObjectHandle ocmd) {
    QPDFObjectHandle r = QPDFObjectHandle::newDictionary();
    r.replaceKey("/Properties", QPDFObjectHandle::newDictionary());
    r.getKey("/Properties").replaceKey("/M", ocmd);
    return r;
  };
  const std::string text = "BT /F1 12 Tf 72 700 Td ";
  struct Case {
    const char* what;
    std::function<QPDFObjectHandle(test::Builder&)> page;
    Counts counts;
  };
  const Case cases[] = {
      // Text.
      {"a dense page of text: 300 lines of 60 glyphs",
       [&](test::Builder& b) {
         return b.page(text + repeated("(" + std::string(60, 'x') + ") Tj 0 -2 Td\n", 300) + "ET", b.font_resources());
       },
       {18000, 0, 60, 0, 0, 0}},
      {"one string of 25,000 glyphs",
       [&](test::Builder& b) { return b.page(text + "(" + std::string(25000, 'A') + ") Tj ET", b.font_resources()); },
       {25000, 0, 25000, 0, 0, 0}},
      {"strings in a TJ array, hex, escapes, ' and \"",
       [&](test::Builder& b) {
         return b.page(text + "[(ab) -20 <0102 03> (\\(\\101\\n)] TJ (xy) ' 1 2 (z) \" ET", b.font_resources());
       },
       {11, 0, 8, 0, 0, 0}},
      {"a form of 1,000 glyphs drawn 250 times",
       [&](test::Builder& b) {
         QPDFObjectHandle resources = b.font_resources();
         resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
         resources.getKey("/XObject")
             .replaceKey("/T", form_of(b, text + "(" + std::string(1000, 'A') + ") Tj ET", "", b.font_resources()));
         return b.page(repeated("/T Do\n", 250), resources);
       },
       {250000, 0, 1000, 0, 0, 0}},
      {"60,000 glyphs in a clipping render mode, 100 after it, 100 in a mode restored by Q",
       [&](test::Builder& b) {
         return b.page(text + "q 7 Tr " + repeated("(" + std::string(600, 'A') + ") Tj\n", 100) + "Q " + "(" +
                           std::string(100, 'B') + ") Tj 5 Tr 0 Tr (" + std::string(100, 'C') + ") Tj ET",
                       b.font_resources());
       },
       {60200, 60000, 600, 0, 0, 0}},
      // Transparency groups: 1 + 2 + 4 + ... in one form drawn.
      {"knockout groups nested nine deep, each drawing the next twice",
       [&](test::Builder& b) { return b.page("/K Do", nested(b, "kkkkkkkkk")); },
       {0, 0, 0, 511, 0, 0}},
      {"groups of both kinds with a form of none between, drawn twice",
       [&](test::Builder& b) { return b.page("/K Do /K Do", nested(b, "tfk")); },
       {0, 0, 0, 5, 0, 0}},
      {"one group drawn 100 times, each a unit of its own",
       [&](test::Builder& b) { return b.page(repeated("/K Do\n", 100), nested(b, "t")); },
       {0, 0, 0, 1, 0, 0}},
      // Meshes: 10,000 bytes of 3-bit vertices hold 26,666; of 56-bit ones (16-bit
      // coordinates, 8-bit RGB) 10,000 vertices take 70,000 bytes.
      {"a lattice of 3-bit vertices",
       [&](test::Builder& b) {
         return b.page("/S sh", mesh(b,
                                     "/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 1 /BitsPerComponent 1 "
                                     "/VerticesPerRow 100 /Decode [0 612 0 792 0 1]",
                                     10000));
       },
       {0, 0, 0, 0, 26666, 0}},
      {"a lattice of 100 x 100 RGB vertices",
       [&](test::Builder& b) {
         return b.page("/S sh", mesh(b,
                                     "/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                     "/VerticesPerRow 100 /Decode [0 612 0 792 0 1 0 1 0 1]",
                                     70000));
       },
       {0, 0, 0, 0, 10000, 0}},
      {"a free-form mesh whose colour is a function's one input, as a shading pattern",
       [&](test::Builder& b) {
         QPDFObjectHandle shading =
             b.stream(std::string(48000, '\0'),
                      "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag "
                      "8 /Decode [0 612 0 792 0 1] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>");
         QPDFObjectHandle pattern = QPDFObjectHandle::parse("<< /PatternType 2 >>");
         pattern.replaceKey("/Shading", shading);
         return b.page("/Pattern cs /P scn 0 0 612 792 re f", naming(b, "/Pattern", "P", pattern));
       },
       {0, 0, 0, 0, 8000, 0}},
      // 4,000 Coons patches of 16-bit coordinates and RGB, none sharing an edge (488 bits
      // each), could be 6,256 sharing them (312 bits), counted three each.
      {"a Coons mesh of 4,000 patches",
       [&](test::Builder& b) {
         return b.page("/S sh", mesh(b,
                                     "/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                                     "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]",
                                     4000 * 61));
       },
       {0, 0, 0, 0, 6256 * 3, 0}},
      // Optional content: the expression's 3 items and 2 × 401 of the list it names
      // twice, and the one group in /OCGs.
      {"marked content under a membership of 806 references",
       [&](test::Builder& b) {
         return b.page("/OC /M BDC 0 0 612 792 re f EMC", with_properties(membership(b, 2, 400)));
       },
       {0, 0, 0, 0, 0, 806}},
      {"a form under a membership of 2 million references, drawn twice",
       [&](test::Builder& b) {
         QPDFObjectHandle form = form_of(b, "0 0 612 792 re f", "", QPDFObjectHandle::newDictionary());
         form.getDict().replaceKey("/OC", membership(b, 2000, 1000));
         return b.page("/K Do /K Do", naming(b, "/XObject", "K", form));
       },
       {0, 0, 0, 0, 0, 100000}},
      {"an annotation under a list that names itself",
       [&](test::Builder& b) {
         QPDFObjectHandle list = b.pdf.makeIndirectObject(QPDFObjectHandle::parse("[/Or]"));
         list.appendItem(list);
         list.appendItem(list);
         QPDFObjectHandle ocmd = b.pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /OCMD >>"));
         ocmd.replaceKey("/VE", list);
         QPDFObjectHandle annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
         annot.replaceKey("/OC", ocmd);
         QPDFObjectHandle page = b.page("0 0 m 1 1 l S");
         page.replaceKey("/Annots", QPDFObjectHandle::newArray({b.pdf.makeIndirectObject(annot)}));
         return page;
       },
       {0, 0, 0, 0, 0, 100000}},
      {"marked content tagged otherwise, under a name of the same membership",
       [&](test::Builder& b) {
         return b.page("/Span /M BDC 0 0 612 792 re f EMC", with_properties(membership(b, 2000, 1000)));
       },
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    const PageContentCost cost = measure_page_cost(b.pdf, c.page(b));
    EXPECT_EQ(cost.fit, PageContentFit::Fits);
    EXPECT_FALSE(cost.unsure);
    const Counts got{cost.glyphs,         cost.clip_glyphs,  cost.largest_show,
                     cost.largest_groups, cost.largest_mesh, cost.largest_optional};
    EXPECT_EQ(got.glyphs, c.counts.glyphs);
    EXPECT_EQ(got.clip_glyphs, c.counts.clip_glyphs);
    EXPECT_EQ(got.largest_show, c.counts.largest_show);
    EXPECT_EQ(got.largest_groups, c.counts.largest_groups);
    EXPECT_EQ(got.largest_mesh, c.counts.largest_mesh);
    EXPECT_EQ(got.largest_optional, c.counts.largest_optional);
  }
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

namespace norvane::core {
namespace {

// A JPEG 2000 codestream's start: SOC and a SIZ marker for `width` × `height` pixels of
// `components` components (the rest of the codestream is not read by the measure).
std::string jpx_codestream(std::uint32_t width, std::uint32_t height, std::uint16_t components) {
  std::string s;
  auto be = [&s](std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  be(0xFF4F, 2);
  be(0xFF51, 2);
  be(38 + 3u * components, 2);  // Lsiz
  be(0, 2);                     // Rsiz
  be(width + 10, 4);            // Xsiz, with the image at an offset of 10 on the grid
  be(height + 10, 4);
  be(10, 4);
  be(10, 4);
  be(1024, 4);  // tiles
  be(1024, 4);
  be(0, 4);
  be(0, 4);
  be(components, 2);
  for (int c = 0; c < components; ++c) s += std::string("\x07\x01\x01", 3);
  return s + std::string(64, '\0');
}

// The same in a JP2 file's boxes: signature, file type, a header box, then the codestream.
std::string jp2_file(std::uint32_t width, std::uint32_t height, std::uint16_t components) {
  auto box = [](const std::string& type, const std::string& body) {
    const std::uint64_t n = 8 + body.size();
    std::string s;
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>(n >> (8 * i) & 0xFF));
    return s + type + body;
  };
  return box("jP  ", std::string("\x0D\x0A\x87\x0A", 4)) + box("ftyp", std::string("jp2 \0\0\0\0jp2 ", 12)) +
         box("jp2h", box("ihdr", std::string(14, '\x01')) + box("colr", std::string(2000, '\x02'))) +
         box("jp2c", jpx_codestream(width, height, components));
}

// Data that decodes to `size` zero bytes, deflated.
std::string deflated_zeros(std::size_t size) { return pdf::zlib_compress(std::string(size, '\0')); }

// Streams the engine decodes whole while it draws (inline images' data, JPEG 2000
// codestreams, soft masks, ICC profiles, font files, sampled functions) and the point
// lists it makes appearances of are seen by the measure: past what they declare or past
// the side bound the page is unbounded, and a codestream or a mask is counted by its own
// size. The bounds are made small here; an ordinary page of each kind stays as it was.
TEST(ContentLimit, DataDecodedWholeWhileDrawingIsBounded) {
  PageContentLimits limits;
  limits.side_stream_bytes = 1 << 20;
  limits.inline_image_bytes = 1 << 20;
  limits.annotation_point_numbers = 1000;
  const std::string bomb = deflated_zeros(2 << 20);  // 2 MiB, some 2 kB deflated
  auto image = [](test::Builder& b, const std::string& data, const std::string& extra) {
    return b.stream(data, "<< /Type /XObject /Subtype /Image /BitsPerComponent 8 " + extra + " >>");
  };
  auto with = [](test::Builder& b, const std::string& kind, const std::string& name, QPDFObjectHandle object) {
    return naming(b, kind, name, object);
  };
  // A font whose descriptor holds `file` as its font file.
  auto font = [](test::Builder& b, QPDFObjectHandle file, bool composite) {
    QPDFObjectHandle descriptor = QPDFObjectHandle::parse("<< /Type /FontDescriptor /FontName /Embedded /Flags 32 >>");
    descriptor.replaceKey("/FontFile2", file);
    QPDFObjectHandle simple = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Embedded /FirstChar 32 /LastChar 32 "
        "/Widths [500] >>");
    simple.replaceKey("/FontDescriptor", b.pdf.makeIndirectObject(descriptor));
    if (!composite) return b.pdf.makeIndirectObject(simple);
    simple.replaceKey("/Subtype", QPDFObjectHandle::newName("/CIDFontType2"));
    QPDFObjectHandle type0 = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Embedded /Encoding /Identity-H /DescendantFonts [] >>");
    type0.getKey("/DescendantFonts").appendItem(b.pdf.makeIndirectObject(simple));
    return b.pdf.makeIndirectObject(type0);
  };
  auto sampled = [](test::Builder& b, const std::string& size, const std::string& data) {
    return b.stream(data, "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /BitsPerSample 8 /Size [" + size +
                              "] /Filter /FlateDecode >>");
  };
  auto ink = [](test::Builder& b, QPDFObjectHandle page, int points, bool appearance) {
    std::string list = "[";
    for (int i = 0; i < points; ++i) list += " " + std::to_string(100 + i % 300);
    QPDFObjectHandle annot =
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Ink /Rect [0 0 612 792] /InkList [" + list + "] ] >>");
    if (appearance) {
      annot.replaceKey("/AP", QPDFObjectHandle::newDictionary());
      annot.getKey("/AP").replaceKey(
          "/N", b.stream("0 0 m 1 1 l S", "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>"));
    }
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({b.pdf.makeIndirectObject(annot)}));
    return page;
  };
  struct Case {
    const char* what;
    std::function<QPDFObjectHandle(test::Builder&)> page;
    bool unsure;
    std::uint64_t image_pixels = 0, image_bytes = 0;
  };
  const Case cases[] = {
      {"an inline image whose data is what it declares",
       [](test::Builder& b) {
         return b.page("q 8 0 0 8 0 0 cm BI /W 8 /H 8 /CS /G /BPC 8 /F /Fl ID\n" + deflated_zeros(64) + "\nEI Q");
       },
       false, 64, 64},
      {"an inline image of 8 x 8 pixels whose data inflates to 2 MiB",
       [&](test::Builder& b) { return b.page("BI /W 8 /H 8 /CS /G /BPC 8 /F /Fl ID\n" + bomb + "\nEI"); }, true, 64,
       64},
      {"the same under a filter array, its names in full",
       [&](test::Builder& b) {
         return b.page("BI /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode] ID\n" +
                       bomb + "\nEI");
       },
       true, 64, 192},
      {"an inline image whose data ends before its filter does",
       [](test::Builder& b) {
         const std::string whole = pdf::zlib_compress(std::string(64, 'a'));
         return b.page("BI /W 8 /H 8 /CS /G /BPC 8 /F /Fl ID\n" + whole.substr(0, whole.size() / 2) + "\nEI");
       },
       true, 64, 64},
      {"an inline image whose inflating data the content ends in",
       [&](test::Builder& b) { return b.page("BI /W 8 /H 8 /CS /G /BPC 8 /F /Fl ID\n" + bomb); }, true},
      {"a JPEG 2000 image whose codestream is far larger than its dictionary",
       [&](test::Builder& b) {
         return b.page("/I Do",
                       with(b, "/XObject", "I",
                            image(b, jpx_codestream(30000, 20000, 3), "/Width 8 /Height 8 /Filter /JPXDecode")));
       },
       false, 600'000'000, 1'800'000'000},
      {"the same codestream in a JP2 file",
       [&](test::Builder& b) {
         return b.page("/I Do", with(b, "/XObject", "I",
                                     image(b, jp2_file(30000, 20000, 1), "/Width 8 /Height 8 /Filter [/JPXDecode]")));
       },
       false, 600'000'000, 600'000'000},
      {"a JP2 file whose boxes run past the side bound before its codestream",
       [&](test::Builder& b) {
         std::string padded = jp2_file(8, 8, 1);
         const std::string jp2c = padded.substr(padded.find("jp2c") - 4);
         padded = padded.substr(0, padded.find("jp2c") - 4);
         const std::uint64_t n = (2 << 20) + 8;
         std::string big;
         for (int i = 3; i >= 0; --i) big.push_back(static_cast<char>(n >> (8 * i) & 0xFF));
         padded += big + "free" + std::string(2 << 20, '\0') + jp2c;
         return b.page("/I Do", with(b, "/XObject", "I", image(b, padded, "/Width 8 /Height 8 /Filter /JPXDecode")));
       },
       true, 64, 192},
      {"an image with a soft mask of 10,000 x 10,000",
       [&](test::Builder& b) {
         QPDFObjectHandle picture = image(b, std::string(192, '\x80'), "/Width 8 /Height 8 /ColorSpace /DeviceRGB");
         picture.getDict().replaceKey("/SMask", image(b, deflated_zeros(1000),
                                                      "/Width 10000 /Height 10000 /ColorSpace /DeviceGray "
                                                      "/Filter /FlateDecode"));
         return b.page("/I Do", with(b, "/XObject", "I", picture));
       },
       false, 64 + 100'000'000, 192 + 100'000'000},
      {"a 4 kB ICC profile in a colour space the content uses",
       [&](test::Builder& b) {
         QPDFObjectHandle space = QPDFObjectHandle::parse("[/ICCBased]");
         space.appendItem(b.stream(deflated_zeros(4096), "<< /N 3 /Filter /FlateDecode >>"));
         return b.page("/C cs 1 0 0 sc 0 0 10 10 re f", with(b, "/ColorSpace", "C", space));
       },
       false},
      {"a 2 MiB ICC profile in a colour space the content uses",
       [&](test::Builder& b) {
         QPDFObjectHandle space = QPDFObjectHandle::parse("[/ICCBased]");
         space.appendItem(b.stream(bomb, "<< /N 3 /Filter /FlateDecode >>"));
         return b.page("/C cs 1 0 0 sc 0 0 10 10 re f", with(b, "/ColorSpace", "C", space));
       },
       true},
      {"the same profile in the colour space of an image drawn",
       [&](test::Builder& b) {
         QPDFObjectHandle space = QPDFObjectHandle::parse("[/ICCBased]");
         space.appendItem(b.stream(bomb, "<< /N 1 /Filter /FlateDecode >>"));
         QPDFObjectHandle picture = image(b, std::string(64, '\x80'), "/Width 8 /Height 8");
         picture.getDict().replaceKey("/ColorSpace", space);
         return b.page("/I Do", with(b, "/XObject", "I", picture));
       },
       true, 64, 192},
      {"an indexed space whose lookup table inflates to 2 MiB",
       [&](test::Builder& b) {
         QPDFObjectHandle space = QPDFObjectHandle::parse("[/Indexed /DeviceRGB 255]");
         space.appendItem(b.stream(bomb, "<< /Filter /FlateDecode >>"));
         return b.page("/C cs 1 sc 0 0 10 10 re f", with(b, "/ColorSpace", "C", space));
       },
       true},
      {"a font file of 2 MiB in a font the content uses",
       [&](test::Builder& b) {
         QPDFObjectHandle file = b.stream(bomb, "<< /Filter /FlateDecode >>");
         return b.page("BT /E 12 Tf ( ) Tj ET", with(b, "/Font", "E", font(b, file, false)));
       },
       true},
      {"the same in a composite font's descendant",
       [&](test::Builder& b) {
         QPDFObjectHandle file = b.stream(bomb, "<< /Filter /FlateDecode >>");
         return b.page("BT /E 12 Tf <0001> Tj ET", with(b, "/Font", "E", font(b, file, true)));
       },
       true},
      {"the same in a font the content never uses, and a used one of 20 kB",
       [&](test::Builder& b) {
         QPDFObjectHandle r = with(b, "/Font", "E", font(b, b.stream(bomb, "<< /Filter /FlateDecode >>"), false));
         r.getKey("/Font").replaceKey("/F", font(b, b.stream(std::string(20000, 'x'), "<< /Length1 20000 >>"), false));
         return b.page("BT /F 12 Tf ( ) Tj ET", r);
       },
       false},
      {"a shading whose sampled function declares 3 million samples",
       [&](test::Builder& b) {
         QPDFObjectHandle shading =
             QPDFObjectHandle::parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] >>");
         shading.replaceKey("/Function", sampled(b, "1000000", deflated_zeros(16)));
         return b.page("/S sh", with(b, "/Shading", "S", b.pdf.makeIndirectObject(shading)));
       },
       true},
      {"a shading whose sampled function of 256 samples inflates to 2 MiB",
       [&](test::Builder& b) {
         QPDFObjectHandle shading =
             QPDFObjectHandle::parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] >>");
         shading.replaceKey("/Function", sampled(b, "256", bomb));
         return b.page("/S sh", with(b, "/Shading", "S", b.pdf.makeIndirectObject(shading)));
       },
       true},
      {"a shading whose sampled function holds its 256 samples",
       [&](test::Builder& b) {
         QPDFObjectHandle shading =
             QPDFObjectHandle::parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] >>");
         shading.replaceKey("/Function", sampled(b, "256", deflated_zeros(768)));
         return b.page("/S sh", with(b, "/Shading", "S", b.pdf.makeIndirectObject(shading)));
       },
       false},
      {"a transfer function of a graphics state the content uses, stitched from a sampled one",
       [&](test::Builder& b) {
         QPDFObjectHandle state = QPDFObjectHandle::parse(
             "<< /Type /ExtGState /TR << /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [] >> >>");
         state.getKey("/TR").getKey("/Functions").appendItem(sampled(b, "256", bomb));
         return b.page("/G gs 0 0 10 10 re f", with(b, "/ExtGState", "G", state));
       },
       true},
      {"a tint transform of 3 million samples in a separation space the content uses",
       [&](test::Builder& b) {
         QPDFObjectHandle space = QPDFObjectHandle::parse("[/Separation /Spot /DeviceRGB]");
         space.appendItem(sampled(b, "1000000", deflated_zeros(16)));
         return b.page("/C cs 1 sc 0 0 10 10 re f", with(b, "/ColorSpace", "C", space));
       },
       true},
      {"an ink annotation of 900 numbers without an appearance",
       [&](test::Builder& b) { return ink(b, b.page("0 0 m 1 1 l S"), 900, false); }, false},
      {"an ink annotation of 1,200 numbers without an appearance",
       [&](test::Builder& b) { return ink(b, b.page("0 0 m 1 1 l S"), 1200, false); }, true},
      {"an ink annotation of 1,200 numbers with an appearance",
       [&](test::Builder& b) { return ink(b, b.page("0 0 m 1 1 l S"), 1200, true); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::Builder b;
    QPDFObjectHandle page = c.page(b);
    const PageContentCost cost = measure_page_cost(b.pdf, page, limits);
    EXPECT_EQ(cost.fit, PageContentFit::Fits);
    EXPECT_EQ(cost.unsure, c.unsure);
    EXPECT_EQ(cost.image_pixels, c.image_pixels);
    EXPECT_EQ(cost.image_bytes, c.image_bytes);
    // At the program's own bounds every one of them is ordinary except the codestreams
    // and the mask, which are counted the same.
    if (!c.unsure) {
      const PageContentCost ordinary = measure_page_cost(b.pdf, page);
      EXPECT_FALSE(ordinary.unsure);
      EXPECT_EQ(ordinary.image_bytes, c.image_bytes);
    }
  }
}

TEST(ContentLimit, TheNestingOfFormsIsToldPastTheDepthFollowed) {
  // A chain of `depth` forms, each drawing the next, the last a square.
  auto chain = [](test::Builder& b, int depth) {
    QPDFObjectHandle next;
    for (int level = depth; level >= 1; --level) {
      QPDFObjectHandle x = b.stream(next.isInitialized() ? "/X Do" : "0 0 1 rg 0 0 5 5 re f",
                                    "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>");
      if (next.isInitialized()) x.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
      if (next.isInitialized()) x.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/X", next);
      next = x;
    }
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/X", next);
    return b.page("/X Do", resources);
  };
  struct Case {
    int depth;
    std::uint32_t nesting;
    bool unsure;
  };
  // Past the 32 levels measured, the forms listed below are counted, up to 32 more.
  for (const Case c : {Case{0, 0, false}, Case{1, 1, false}, Case{32, 32, false}, Case{40, 40, true},
                       Case{41, 41, true}, Case{64, 64, true}, Case{100, 65, true}}) {
    test::Builder b;
    QPDFObjectHandle page = c.depth == 0 ? b.page("0 0 m 1 1 l S", b.font_resources()) : chain(b, c.depth);
    const PageContentCost cost = measure_page_cost(b.pdf, page);
    EXPECT_EQ(cost.fit, PageContentFit::Fits) << c.depth;
    EXPECT_EQ(cost.form_nesting, c.nesting) << c.depth;
    EXPECT_EQ(cost.unsure, c.unsure) << c.depth;
  }
}

}  // namespace
}  // namespace norvane::core
