/*
 * Checks the helpers behind page editing: number and matrix arithmetic, attributes inherited
 * through the page tree, resource dictionaries, and reading, replacing and appending page content.
 * The page tests build a small PDF in memory, reshape its nodes through qpdf handles, call a
 * helper with the document and the page's object id, and then compare the answer or the changed
 * tree. Handles share the object they name, so what a helper writes to the page shows through the
 * handle a test already holds. Each test, and each case that alters a tree, starts from a fresh
 * document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "content.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::parse;

// A document with one page whose tree nodes the tests shape by hand.
struct PageTree {
  // Declared before the handles, so it is destroyed after them; both point into this document.
  QPDF pdf;
  QPDFObjectHandle root;  // the catalog's Pages node
  QPDFObjectHandle page;

  PageTree() {
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    page = test::add_text_page(pdf, "hello");
    root = pdf.getRoot().getKey("/Pages");
  }
  QPDFObjGen id() const { return page.getObjGen(); }

  // Puts `levels` intermediate Pages nodes between the root and the page; answers them, top first.
  std::vector<QPDFObjectHandle> deepen(int levels) {
    std::vector<QPDFObjectHandle> nodes;
    QPDFObjectHandle parent = root;
    for (int i = 0; i < levels; ++i) {
      // Each node is indirect so that its child can name it by reference in /Parent. The count
      // stays 1 at every level because a single page lies below.
      QPDFObjectHandle node = pdf.makeIndirectObject(parse("<< /Type /Pages /Count 1 >>"));
      node.replaceKey("/Parent", parent);
      parent.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
      nodes.push_back(node);
      parent = node;
    }
    // With two levels the chain is root, nodes[0], nodes[1], page. With zero the loop is skipped
    // and the page hangs from the root again. Both /Kids and /Parent are set, so the tree reads
    // the same downward and upward.
    parent.replaceKey("/Kids", QPDFObjectHandle::newArray({page}));
    page.replaceKey("/Parent", parent);
    return nodes;
  }
};

TEST(FormatNumber, FourDecimalsAtMostNeverMinusZero) {
  // Rounding is that of the stored double. 0.03125 is exact in binary, so it is a true tie and
  // goes to the even digit, 0.0312. The double nearest 0.00005 lies slightly above the half, so
  // its negative becomes -0.0001, while -0.00004 rounds to zero and must lose its sign.
  const std::pair<double, const char*> cases[] = {
      {100.0, "100"},
      {12.5, "12.5"},
      {1.0 / 3, "0.3333"},
      {2.0 / 3, "0.6667"},
      {0.03125, "0.0312"},
      {0.0, "0"},
      {-0.0, "0"},
      {-0.00001, "0"},
      {-0.00004, "0"},
      {-0.00005, "-0.0001"},
      {-12.34, "-12.34"},
      {612.00004, "612"},
      {1e15, "1000000000000000"},
      {1e-9, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_number(value), text) << value;
}

TEST(Geometry, MatrixProductAndUnitSquare) {
  const Matrix scale{2, 0, 0, 2, 0, 0}, move{1, 0, 0, 1, 10, 20};
  // The left matrix is applied first: scaling and then moving leaves the offset at 10, 20, while
  // the reverse order doubles it to 20, 40.
  EXPECT_EQ(matrix_multiply(scale, move), (Matrix{2, 0, 0, 2, 10, 20}));
  EXPECT_EQ(matrix_multiply(move, scale), (Matrix{2, 0, 0, 2, 20, 40}));
  // This matrix sends (x, y) to (5 - y, 5 + x), so the unit square's corners span 4 to 5 across
  // and 5 to 6 up. The box lists both minimums before both maximums.
  EXPECT_EQ(unit_square_bbox(Matrix{0, 1, -1, 0, 5, 5}), (Box{4, 5, 5, 6}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Box none = unit_square_bbox(Matrix{nan, nan, nan, nan, nan, nan});
  // With NaN corners the box stays inside out, its minimum at plus infinity and its maximum at
  // minus infinity, so callers can meet infinite sides.
  EXPECT_TRUE(std::isinf(none[0]) && none[0] > 0 && std::isinf(none[2]) && none[2] < 0);
  // An operand that is not a number counts as 0 in its own place; the ones after it do not shift.
  EXPECT_EQ(matrix_from_operands({parse("1"), parse("2.5"), parse("/N"), parse("4"), parse("5"), parse("6")}),
            (Matrix{1, 2.5, 0, 4, 5, 6}));
}

TEST(PageHelpers, RotationIsInheritedAndNormalised) {
  struct Case {
    const char* page_rotate;  // nullptr: none
    const char* parent_rotate;
    std::int64_t expected;
  };
  // -90 and 450 are brought into one turn, as 270 and 90. 89.9 loses its fraction and 45 is not
  // snapped to a quarter turn. A /Rotate of the wrong type, here a name, counts as absent, so the
  // parent's 180 applies.
  const Case cases[] = {
      {"-90", nullptr, 270}, {nullptr, "90", 90},   {"/R", "180", 180},    {"45", nullptr, 45},
      {"450", nullptr, 90},  {"89.9", nullptr, 89}, {nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    PageTree t;
    if (c.page_rotate) t.page.replaceKey("/Rotate", parse(c.page_rotate));
    if (c.parent_rotate) t.root.replaceKey("/Rotate", parse(c.parent_rotate));
    EXPECT_EQ(page_rotation(t.pdf, t.id()), c.expected) << (c.page_rotate ? c.page_rotate : "-");
  }
}

TEST(PageHelpers, ResourcesInheritOverAtMost32Nodes) {
  for (const int levels : {30, 31, 32}) {
    PageTree t;
    // Without its own entry the page has to look upward for resources.
    t.page.removeKey("/Resources");
    const auto nodes = t.deepen(levels);
    // The root is node levels + 2 counted from the page.
    t.root.replaceKey("/Resources", QPDFObjectHandle::parse(&t.pdf, "<< /Font << /F9 1 0 R >> >>"));
    // The page itself is the first of the 32 nodes: 30 levels put the root at 32, still read,
    // while 31 put it at 33, out of reach.
    const bool reachable = levels + 2 <= 32;
    EXPECT_EQ(page_resources(t.pdf, t.id()).hasKey("/Font"), reachable) << levels;
  }
  PageTree direct;
  direct.page.removeKey("/Resources");
  // This parent is a direct dictionary rather than a reference, and neither its resources nor its
  // rotation is inherited.
  direct.page.replaceKey("/Parent", parse("<< /Type /Pages /Resources << /Font << >> >> /Rotate 90 >>"));
  EXPECT_EQ(page_resources(direct.pdf, direct.id()).getKeys().size(), 0u);
  EXPECT_EQ(page_rotation(direct.pdf, direct.id()), 0);
}

TEST(PageHelpers, PageByIndex) {
  QPDF pdf;
  pdf.emptyPDF();
  for (int i = 0; i < 3; ++i) test::add_text_page(pdf, "p");
  auto third = page_id_by_index(pdf, 2);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third.value(), pdf.getAllPages()[2].getObjGen());
  auto beyond = page_id_by_index(pdf, 3);
  ASSERT_FALSE(beyond.ok());
  // Indices count from 0 but the message counts from 1, so index 3 is reported as page 4.
  EXPECT_EQ(beyond.error(), core_error("no_page", "This PDF has no page 4."));
  // Indices near the top of the range name their own page number, not a wrapped one.
  const std::pair<std::size_t, const char*> far[] = {
      {std::numeric_limits<std::size_t>::max(), "This PDF has no page 18446744073709551616."},
      {std::numeric_limits<std::size_t>::max() - 1, "This PDF has no page 18446744073709551615."},
      {99, "This PDF has no page 100."},
  };
  for (const auto& [index, message] : far) {
    auto missing = page_id_by_index(pdf, index);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), core_error("no_page", message)) << index;
  }
}

TEST(ResourceHelpers, NamedResourcesTakeTheFirstFreeNumber) {
  PageTree t;
  QPDFObjectHandle image = t.pdf.makeIndirectObject(parse("<< /Subtype /Image >>"));
  // The document is handed to the parser because the text contains indirect references.
  QPDFObjectHandle resources =
      QPDFObjectHandle::parse(&t.pdf, "<< /XObject << /NorvaImage1 1 0 R /NorvaImage3 1 0 R >> >>");
  // 1 and 3 are taken, so the gap at 2 is filled. The name is answered without the slash that the
  // dictionary key carries.
  EXPECT_EQ(add_named_resource(t.pdf, resources, "XObject", "NorvaImage", image.getObjGen()), "NorvaImage2");
  EXPECT_EQ(resources.getKey("/XObject").getKey("/NorvaImage2").getObjGen(), image.getObjGen());

  QPDFObjectHandle bare = QPDFObjectHandle::newDictionary();
  // A missing category dictionary is created, and numbering starts at 1.
  EXPECT_EQ(add_named_resource(t.pdf, bare, "XObject", "NorvaImage", image.getObjGen()), "NorvaImage1");
  EXPECT_EQ(bare.getKey("/XObject").getKeys(), (std::set<std::string>{"/NorvaImage1"}));
}

TEST(ResourceHelpers, SharedDictionariesStayUnchanged) {
  PageTree t;
  // Being indirect, this dictionary could serve several pages, so adding a name in place would
  // change them too.
  QPDFObjectHandle shared = t.pdf.makeIndirectObject(QPDFObjectHandle::parse(&t.pdf, "<< /Old 1 0 R >>"));
  QPDFObjectHandle inherited = QPDFObjectHandle::newDictionary();
  inherited.replaceKey("/XObject", shared);
  t.page.removeKey("/Resources");
  t.root.replaceKey("/Resources", inherited);

  QPDFObjectHandle image = t.pdf.makeIndirectObject(parse("<< /Subtype /Image >>"));
  QPDFObjectHandle resources = page_resources(t.pdf, t.id());
  add_named_resource(t.pdf, resources, "XObject", "NorvaImage", image.getObjGen());
  ASSERT_TRUE(set_page_resources(t.pdf, t.id(), resources).ok());

  // The page must end up with a direct copy that holds the old name beside the new one.
  QPDFObjectHandle own = t.page.getKey("/Resources").getKey("/XObject");
  EXPECT_FALSE(own.isIndirect());
  EXPECT_EQ(own.getKeys(), (std::set<std::string>{"/NorvaImage1", "/Old"}));
  EXPECT_EQ(shared.getKeys(), (std::set<std::string>{"/Old"}));
  EXPECT_FALSE(inherited.getKey("/XObject").hasKey("/NorvaImage1"));

  // A form XObject's stream is no page: refused.
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&t.pdf, "x");
  auto refused = set_page_resources(t.pdf, stream.getObjGen(), resources);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().field, "pdf");
}

TEST(ContentHelpers, JoinsAppendsAndParses) {
  PageTree t;
  QPDFObjectHandle a = QPDFObjectHandle::newStream(&t.pdf, "q 1 0 0 1 5 5 cm");
  QPDFObjectHandle b = QPDFObjectHandle::newStream(&t.pdf, "/Im1 Do Q");
  // The stray integer is not a stream and must be skipped without failing the read.
  QPDFObjectHandle contents = QPDFObjectHandle::newArray({a, QPDFObjectHandle::newInteger(7), b});
  t.page.replaceKey("/Contents", contents);
  auto joined = page_contents_joined(t.pdf, t.id());
  ASSERT_TRUE(joined.ok());
  // Every stream is followed by a newline, which keeps the last token of one from running into the
  // first of the next.
  EXPECT_EQ(joined.value(), "q 1 0 0 1 5 5 cm\n/Im1 Do Q\n");

  auto ops = page_content_operations(t.pdf, t.id());
  ASSERT_TRUE(ops.ok());
  // The streams are parsed as one text: q, cm, Do and Q.
  ASSERT_EQ(ops.value().size(), 4u);
  EXPECT_EQ(ops.value()[1].op, "cm");
  EXPECT_EQ(ops.value()[1].operands.size(), 6u);
  EXPECT_EQ(ops.value()[2].op, "Do");
  EXPECT_EQ(ops.value()[2].operands[0].getName(), "/Im1");

  ASSERT_TRUE(append_page_content(t.pdf, t.id(), "0 g\n").ok());
  joined = page_contents_joined(t.pdf, t.id());
  ASSERT_TRUE(joined.ok());
  // The earlier content is enclosed in q and Q so that its graphics state does not leak into what
  // is appended. The last newline comes from joining.
  EXPECT_EQ(joined.value(), "q\nq 1 0 0 1 5 5 cm\n/Im1 Do Q\n\nQ\n0 g\n\n");

  t.page.removeKey("/Contents");
  ASSERT_TRUE(append_page_content(t.pdf, t.id(), "0 g\n").ok());
  EXPECT_EQ(page_contents_joined(t.pdf, t.id()).value(), "q\n\nQ\n0 g\n\n");
}

TEST(ContentHelpers, LongContentIsCompressedShortIsNot) {
  PageTree t;
  ASSERT_TRUE(set_page_content(t.pdf, t.id(), "0 g").ok());
  EXPECT_FALSE(t.page.getKey("/Contents").getDict().hasKey("/Filter"));
  std::string repetitive;
  // Fifty lines of 19 bytes make 950 bytes, against 3 in the short content above.
  for (int i = 0; i < 50; ++i) repetitive += "10 10 100 100 re f\n";
  ASSERT_TRUE(set_page_content(t.pdf, t.id(), repetitive).ok());
  EXPECT_EQ(t.page.getKey("/Contents").getDict().getKey("/Filter").getName(), "/FlateDecode");
  // Reading undoes the compression, so callers see the same text either way.
  EXPECT_EQ(page_contents_joined(t.pdf, t.id()).value(), repetitive + "\n");
}

TEST(ContentHelpers, DanglingContentsIsAnEmptyPageAndAttributesStillAnswer) {
  // Object 99 does not exist in the file: the reference is the null object, so the page
  // has no content and what is appended stands alone.
  const std::string text =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 99 0 R >> endobj\n"
      "trailer << /Root 1 0 R /Size 4 >>\n%%EOF\n";
  // The text has no cross-reference table, so qpdf has to find the objects by scanning.
  auto pdf = test::load(test::Bytes(text.begin(), text.end()));
  const QPDFObjGen page = pdf->getAllPages().at(0).getObjGen();
  EXPECT_EQ(page_contents_joined(*pdf, page).value(), "");
  auto appended = append_page_content(*pdf, page, "0 g\n");
  ASSERT_TRUE(appended.ok()) << appended.error().message;
  EXPECT_NE(page_contents_joined(*pdf, page).value().find("0 g"), std::string::npos);
  // The rotation comes from the Pages node, so it must survive both the dangling reference and the
  // append.
  EXPECT_EQ(page_rotation(*pdf, page), 90);
  EXPECT_EQ(page_resources(*pdf, page).getKeys().size(), 0u);
  EXPECT_TRUE(resolve_reference(*pdf, pdf->getObject(99, 0)).isNull());
}

}  // namespace
}  // namespace norvane::core
