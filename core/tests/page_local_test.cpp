// One page read from the file's bytes alone: the page found and its content measured
// must be those the whole file gives, in every layout of the file's tables, and a file
// the page-by-page reading does not follow must be left to the whole reading.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "content_limit.h"
#include "page_local.h"
#include "sample_pdf.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::Bytes;

// The limit the fixtures are measured against: small, so that "too much" is small too.
PageContentLimits small_limits() {
  PageContentLimits limits;
  limits.bytes = 4096;
  return limits;
}

// A stream object's body: the data compressed, with the dictionary's other entries.
std::string flate_stream(const std::string& data, const std::string& entries = "") {
  const std::string packed = pdf::zlib_compress(data);
  return "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " " + entries + " >>\nstream\n" + packed +
         "\nendstream";
}

// A file of the objects' bodies (object i + 1 is bodies[i]), object 1 the catalog, with
// a classic cross-reference table.
std::string raw_pdf(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// An update appended to the file: objects replaced (number → new body) and a new
// section whose /Prev is the file's table.
std::string with_update(const std::string& file, const std::vector<std::pair<int, std::string>>& replaced, int size) {
  const std::size_t prev = std::stoul(file.substr(file.rfind("startxref") + 10));
  std::string out = file;
  std::string table = "xref\n0 1\n0000000000 65535 f \n";
  for (const auto& [num, body] : replaced) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", out.size());
    table += std::to_string(num) + " 1\n" + line;
    out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += table + "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R /Prev " + std::to_string(prev) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The library's own rewrite of the file with object streams (and so a cross-reference
// stream).
std::string with_object_streams(const std::string& file) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("fixture", file.data(), file.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setStaticID(true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

const std::string kLines = "BT /F1 12 Tf 72 720 Td (Fits) Tj ET\n";
std::string too_much() { return "0 0 1 rg 72 600 200 100 re f\n" + std::string(8000, ' '); }

// Five pages under two levels of nodes: page 3 (index 2) draws a form, inherited from
// its grandparent node, whose content is past the limit; page 5 has too much content of
// its own; the others fit.
std::string tree_pdf() {
  const std::string page = "<< /Type /Page /MediaBox [0 0 612 792] /Parent ";
  return raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R 11 0 R] /Resources << /XObject << /X0 8 0 R >> /Font << /F1 9 0 "
      "R >> >> >>",
      "<< /Type /Pages /Parent 2 0 R /Count 3 /Kids [5 0 R 6 0 R 7 0 R] >>",
      page + "2 0 R /Contents 12 0 R /Resources << /Font << /F1 9 0 R >> >> >>",
      page + "3 0 R /Contents 10 0 R >>",
      page + "3 0 R /Contents 10 0 R >>",
      page + "3 0 R /Contents [10 0 R 13 0 R] >>",
      flate_stream(too_much(), "/Type /XObject /Subtype /Form /BBox [0 0 612 792]"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      flate_stream(kLines),
      page + "2 0 R /Contents 14 0 R >>",
      flate_stream(kLines),
      flate_stream("/X0 Do\n"),
      flate_stream(too_much()),
  });
}

// Page `index` measured through the page-by-page reading, and through the whole file.
struct Measured {
  bool alone = false;
  PageContentFit fit_alone = PageContentFit::Fits;
  PageContentFit fit_whole = PageContentFit::Fits;
  bool same_page = false;
};
Measured measure(const std::string& file, std::uint64_t index) {
  const Bytes bytes(file.begin(), file.end());
  Measured m;
  std::shared_ptr<QPDF> whole = test::load(bytes);
  QPDFObjectHandle page = QPDFPageDocumentHelper(*whole).getAllPages().at(index).getObjectHandle();
  m.fit_whole = measure_page_content(*whole, page, small_limits());
  std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
  std::optional<PageLocalReader::Page> alone = reader ? reader->page(index) : std::nullopt;
  if (alone) {
    m.alone = true;
    m.fit_alone = measure_page_content(*alone->pdf, alone->page, small_limits());
    m.same_page = alone->page.getObjGen() == page.getObjGen();
  }
  return m;
}

TEST(PageLocal, PagesAreFoundAndMeasuredAsTheWholeFileGivesThem) {
  using F = PageContentFit;
  const std::string tree = tree_pdf();
  // Page 2's content replaced by content past the limit, page 5's by content that fits.
  const std::string updated = with_update(tree,
                                          {{6,
                                            "<< /Type /Page /MediaBox [0 0 612 792] /Parent 3 0 R "
                                            "/Contents 15 0 R >>"},
                                           {15, flate_stream(too_much())},
                                           {14, flate_stream(kLines)}},
                                          16);
  struct Case {
    const char* what;
    std::string file;
    std::vector<F> fits;
  };
  const Case cases[] = {
      {"a classic table", tree, {F::Fits, F::Fits, F::TooManyBytes, F::Fits, F::TooManyBytes}},
      {"object streams", with_object_streams(tree), {F::Fits, F::Fits, F::TooManyBytes, F::Fits, F::TooManyBytes}},
      {"an appended update", updated, {F::Fits, F::TooManyBytes, F::TooManyBytes, F::Fits, F::Fits}},
      {"an update rewritten with object streams",
       with_object_streams(updated),
       {F::Fits, F::TooManyBytes, F::TooManyBytes, F::Fits, F::Fits}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes(c.file.begin(), c.file.end());
    std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->page_count(), c.fits.size());
    for (std::size_t i = 0; i < c.fits.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      const Measured m = measure(c.file, i);
      ASSERT_TRUE(m.alone);
      EXPECT_TRUE(m.same_page);
      EXPECT_EQ(m.fit_whole, c.fits[i]);
      EXPECT_EQ(m.fit_alone, c.fits[i]);
    }
    EXPECT_FALSE(reader->page(c.fits.size()));
  }
}

// Pages read as a run see what all of them reach in one document: each is the page read
// alone gives, measured alike, in every layout of the file's tables and in any order; an
// index past the last page gives none for itself alone, and a run whose pages reach more
// than one page may gives none for any of them (each is read alone then).
TEST(PageLocal, PagesReadAsARunAreThoseReadAlone) {
  using F = PageContentFit;
  const std::string tree = tree_pdf();
  const std::vector<F> fits = {F::Fits, F::Fits, F::TooManyBytes, F::Fits, F::TooManyBytes};
  for (const auto& [what, file] : {std::pair<const char*, std::string>{"a classic table", tree},
                                   std::pair<const char*, std::string>{"object streams", with_object_streams(tree)}}) {
    SCOPED_TRACE(what);
    const Bytes bytes(file.begin(), file.end());
    std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
    ASSERT_TRUE(reader);
    const std::vector<std::uint64_t> run = {4, 0, 2, 9, 1, 3, 2};
    const std::vector<std::optional<PageLocalReader::Page>> pages = reader->pages(run);
    ASSERT_EQ(pages.size(), run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(run[i] + 1));
      const std::optional<PageLocalReader::Page> alone = reader->page(run[i]);
      ASSERT_EQ(pages[i].has_value(), alone.has_value());
      if (!alone) continue;
      EXPECT_EQ(pages[i]->page.getObjGen(), alone->page.getObjGen());
      EXPECT_EQ(pages[i]->pdf, pages.front()->pdf) << "one document for the run";
      EXPECT_EQ(measure_page_content(*pages[i]->pdf, pages[i]->page, small_limits()), fits[run[i]]);
      EXPECT_EQ(measure_page_cost(*pages[i]->pdf, pages[i]->page).operators,
                measure_page_cost(*alone->pdf, alone->page).operators);
    }
    EXPECT_FALSE(pages[3]) << "no tenth page";
  }

  // Pages that each reach a few thousand objects of their own: alone each is read, as a
  // run they reach more than one page may.
  constexpr int kOwn = 12'000;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"};
  for (int p = 0; p < 2; ++p) {
    std::string fonts;
    for (int k = 0; k < kOwn; ++k) fonts += "/F" + std::to_string(k) + " " + std::to_string(5 + p * kOwn + k) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                     ">> >> >>");
  }
  for (int k = 0; k < 2 * kOwn; ++k) bodies.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string wide = raw_pdf(bodies);
  const Bytes bytes(wide.begin(), wide.end());
  std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->page(0) && reader->page(1));
  const std::uint64_t both[] = {0, 1};
  const std::vector<std::optional<PageLocalReader::Page>> pages = reader->pages(both);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(pages[0] || pages[1]);
}

// A node of many kids is read once and its kids found by their place, with references
// written in more than one way (spaces, line ends, comments between them).
TEST(PageLocal, KidsOfALongNodeAreFoundByTheirPlace) {
  constexpr int kPages = 600;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "", flate_stream(kLines),
                                     flate_stream(too_much())};
  std::string kids;
  for (int i = 0; i < kPages; ++i) {
    const bool past = i == 256 || i == kPages - 1;
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::string(past ? "4" : "3") +
                     " 0 R >>");
    kids += std::to_string(5 + i) + (i % 7 == 0 ? "\n0\r\nR %kid\n" : " 0 R ");
  }
  bodies[1] = "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids + "] >>";
  const std::string file = raw_pdf(bodies);
  for (int index : {0, 1, 255, 256, 257, 511, 512, kPages - 1}) {
    SCOPED_TRACE("page " + std::to_string(index + 1));
    const Measured m = measure(file, static_cast<std::uint64_t>(index));
    ASSERT_TRUE(m.alone);
    EXPECT_TRUE(m.same_page);
    const PageContentFit fit =
        index == 256 || index == kPages - 1 ? PageContentFit::TooManyBytes : PageContentFit::Fits;
    EXPECT_EQ(m.fit_whole, fit);
    EXPECT_EQ(m.fit_alone, fit);
  }
}

// What the page-by-page reading does not follow is left to the whole reading: it never
// gives a page whose measure could differ from the whole file's.
TEST(PageLocal, FilesItDoesNotFollowAreLeftToTheWholeReading) {
  const std::string tree = tree_pdf();
  // Every offset three bytes off, as after bytes put in front of the objects.
  std::string shifted = tree;
  shifted.insert(tree.find("1 0 obj"), "abc");
  // Entries of 19 bytes, a common fault.
  std::string short_entries = tree;
  for (std::size_t at = 0; (at = short_entries.find(" n \n", at)) != std::string::npos;)
    short_entries.replace(at, 4, " n\n");
  std::vector<std::pair<const char*, std::string>> unread = {
      {"offsets three bytes off", shifted},
      {"entries of 19 bytes", short_entries},
      {"no table at the end", tree.substr(0, tree.find("xref"))},
  };
  for (const auto& [what, file] : unread) {
    SCOPED_TRACE(what);
    const Bytes bytes(file.begin(), file.end());
    std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
    EXPECT_FALSE(reader && reader->page(2));
  }
  const Bytes locked = test::make_locked_pdf("user", "owner");
  EXPECT_FALSE(PageLocalReader::open(locked));

  // Keys written with escapes, a kid written in place, and content whose /Length is
  // wrong (its data found by its end, as the library and PDFium find it): either read as
  // the library reads them or left to it.
  std::string escaped = tree;
  escaped.replace(escaped.find("/Contents [10 0 R 13 0 R]"), 9, "/Cont#65nts");
  const std::string in_place = raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2 /Kids [<< /Type /Page /Parent 2 0 R /Contents 3 0 R >> 4 0 R] >>",
      flate_stream(kLines),
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
      flate_stream(too_much()),
  });
  std::string wrong_length = tree;
  const std::string bomb = flate_stream(too_much());
  const std::size_t bomb_at = wrong_length.rfind(bomb.substr(0, 40));
  const std::size_t length_at = wrong_length.find("/Length ", bomb_at) + 8;
  wrong_length.replace(length_at, wrong_length.find(' ', length_at) - length_at,
                       std::to_string(std::stoul(wrong_length.substr(length_at)) + 2));
  for (const auto& [file, index] : {std::pair{escaped, 2}, std::pair{in_place, 1}, std::pair{wrong_length, 4}}) {
    const Measured m = measure(file, static_cast<std::uint64_t>(index));
    EXPECT_EQ(m.fit_whole, PageContentFit::TooManyBytes);
    if (m.alone) {
      EXPECT_TRUE(m.same_page);
      EXPECT_EQ(m.fit_alone, PageContentFit::TooManyBytes);
    }
  }
}

// Whether the page tree comes back to a node above a kid, read from the tree's nodes
// alone: a node listed twice side by side is no loop; a kid that leads back up is,
// however far down it lies and however the file's tables are laid out.
TEST(PageLocal, APageTreeThatLoopsBackIsToldFromOneThatDoesNot) {
  const std::string page = "<< /Type /Page /MediaBox [0 0 612 792] /Contents 3 0 R /Parent ";
  // Object 2 is the root, 4 a node under it, 5 a node under 4; 6, 7, 8 are pages.
  auto tree = [&](const std::string& root_kids, const std::string& node_kids, const std::string& lower_kids) {
    return raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 3 /Kids [" + root_kids + "] >>",
        flate_stream(kLines),
        "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [" + node_kids + "] >>",
        "<< /Type /Pages /Parent 4 0 R /Count 1 /Kids [" + lower_kids + "] >>",
        page + "2 0 R >>",
        page + "4 0 R >>",
        page + "5 0 R >>",
    });
  };
  struct Case {
    const char* what;
    std::string file;
    std::optional<bool> loops;
  };
  const std::string root_again = tree("6 0 R 4 0 R", "7 0 R 2 0 R 5 0 R", "8 0 R");
  const Case cases[] = {
      {"two levels of nodes", tree_pdf(), false},
      {"a node listed twice under the root", tree("6 0 R 4 0 R 4 0 R", "7 0 R 5 0 R", "8 0 R"), false},
      {"a page listed twice", tree("6 0 R 4 0 R 6 0 R", "7 0 R 5 0 R", "8 0 R"), false},
      {"the root among a node's kids", root_again, true},
      {"the root among them, rewritten with object streams", with_object_streams(root_again), true},
      {"a node among its own kids", tree("6 0 R 4 0 R", "7 0 R 4 0 R 5 0 R", "8 0 R"), true},
      {"a node two levels down back to its parent", tree("6 0 R 4 0 R", "7 0 R 5 0 R", "8 0 R 4 0 R"), true},
      {"a kid written in place", tree("6 0 R << /Type /Page >> 4 0 R", "7 0 R 5 0 R", "8 0 R"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes(c.file.begin(), c.file.end());
    std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->tree_loops(), c.loops);
  }
}

// An annotation whose dictionary is too large to read (a point list of 300,000 numbers)
// is left out of the page, which says so; an ordinary one, with or without an
// appearance, is read as it is and leaves the page as it was. Pages read as a run tell
// it each for itself.
TEST(PageLocal, AnAnnotationTooLargeToReadIsLeftOutAndTold) {
  std::string points;
  for (int i = 0; i < 300000; ++i) points += std::to_string(100 + i % 400) + " ";
  const std::string page = "<< /Type /Page /MediaBox [0 0 612 792] /Parent 2 0 R /Contents 5 0 R /Annots ";
  const std::string file = raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
      page + "[6 0 R 7 0 R] >>",
      page + "[7 0 R] >>",
      flate_stream("0 0 m 1 1 l S\n"),
      "<< /Type /Annot /Subtype /Ink /Rect [0 0 612 792] /InkList [[" + points + "]] >>",
      "<< /Type /Annot /Subtype /Ink /Rect [0 0 612 792] /InkList [[10 10 20 20 30 10]] >>",
  });
  const Bytes bytes(file.begin(), file.end());
  std::unique_ptr<PageLocalReader> reader = PageLocalReader::open(bytes);
  ASSERT_TRUE(reader);
  const std::uint64_t both[] = {0, 1};
  std::vector<std::optional<PageLocalReader::Page>> run = reader->pages(both);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    std::optional<PageLocalReader::Page> alone = reader->page(i);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(run[i]);
    EXPECT_EQ(alone->large_annotation, i == 0);
    EXPECT_EQ(run[i]->large_annotation, i == 0);
    QPDFObjectHandle annots = alone->page.getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), i == 0 ? 2 : 1);
    EXPECT_EQ(annots.getArrayItem(0).isNull(), i == 0);
    EXPECT_TRUE(annots.getArrayItem(annots.getArrayNItems() - 1).isDictionary());
    EXPECT_FALSE(measure_page_cost(*alone->pdf, alone->page).unsure);
  }
}

}  // namespace
}  // namespace norvane::core
