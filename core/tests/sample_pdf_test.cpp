/*
 * Tests the small PDF writer from the bottom up: the text of single values, then streams and their
 * compression, then whole documents saved with either cross-reference form. Values are compared as
 * text through `to_text`, compressed data is unpacked again with zlib, and saved files are read
 * back with QPDF as an independent reader. The save tests depend on `Document` giving out object
 * numbers in the order of its `reserve` and `add` calls.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <limits>

#include "sample_pdf.h"

namespace norvane::core::pdf {
namespace {

// The returned document reads from `bytes` without copying it, so the caller must keep that string
// alive and unchanged while using the result.
std::unique_ptr<QPDF> parse(const std::string& bytes) {
  auto q = std::make_unique<QPDF>();
  q->setAttemptRecovery(false);
  q->processMemoryFile("test.pdf", bytes.data(), bytes.size());
  return q;
}

std::string inflate(const std::string& data) {
  // The output buffer is fixed at 1 MiB; longer data makes `uncompress` fail and the expectation
  // with it. `size` goes in as the capacity and comes back as the real length.
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(
      uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()),
      Z_OK);
  out.resize(size);
  return out;
}

TEST(SamplePdfValues, ShortestFloat) {
  // The text is the shortest decimal that reads back as the same float: 0.2f gives 0.2, not
  // 0.200000003. Negative zero loses its sign, and large values are written without an exponent.
  const std::pair<float, const char*> cases[] = {
      {0.2f, "0.2"},      {0.4f, "0.4"},       {612.0f, "612"},           {-0.0f, "0"}, {0.0f, "0"}, {-1.5f, "-1.5"},
      {1e7f, "10000000"}, {0.0625f, "0.0625"}, {118.66667f, "118.66667"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(shortest_float(value), text) << value;
}

TEST(SamplePdfValues, WrittenForms) {
  // Covers what differs between kinds of value: `real` keeps a decimal point on whole numbers
  // (190.0), names escape special bytes as # and two hex digits (a space becomes #20), and literal
  // strings escape parentheses, backslash and carriage return but pass byte 0x92 through. The hex
  // string needs its explicit length of 3 because its first byte is zero.
  const std::pair<Object, const char*> cases[] = {
      {Object(), "null"},
      {Object(true), "true"},
      {Object(-250), "-250"},
      {Object(real(190)), "190.0"},
      {Object(real(0.94f)), "0.94"},
      {Object(name("Helvetica-Bold")), "/Helvetica-Bold"},
      {Object(name("A B#(")), "/A#20B#23#28"},
      {Object(std::string("a(b)c\\d\r")), "(a\\(b\\)c\\\\d\\r)"},
      {Object(std::string("city\x92s")), "(city\x92s)"},
      {Object(HexString{std::string("\x00\x24\xFE", 3)}), "<0024FE>"},
      {Object(Array{1, Ref{12}, Array{}}), "[1 12 0 R []]"},
      {Object(Dict{{"Type", name("Font")}, {"W", 1}}), "<< /Type /Font /W 1 >>"},
      {Object(Dict{}), "<< >>"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(to_text(value), text);
}

TEST(SamplePdfValues, DictionaryKeepsFirstPositionWhenReplaced) {
  Dict d;
  // Setting `B` again changes its value to 3 but leaves it ahead of `A`, with no second entry.
  d.set("B", 1).set("A", 2).set("B", 3);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d.entries()[0].first, "B");
  EXPECT_EQ(*d.get("B")->as<std::int64_t>(), 3);
  EXPECT_EQ(d.get("C"), nullptr);
}

TEST(SamplePdfStreams, LengthAndFilterStandWhereTheyWereSet) {
  Stream s = make_stream(Dict{{"Type", name("XObject")}}, std::string(500, 'a'));
  EXPECT_EQ(to_text(s.dict), "<< /Type /XObject /Length 500 >>");
  ASSERT_TRUE(flate_stream(s, true));
  // `/Length` is updated where it stands and `/Filter` goes after it. The expected number is taken
  // from the data, since the compressed size depends on zlib.
  EXPECT_EQ(to_text(s.dict), "<< /Type /XObject /Length " + std::to_string(s.data.size()) + " /Filter /FlateDecode >>");
  EXPECT_EQ(inflate(s.data), std::string(500, 'a'));
}

TEST(SamplePdfStreams, SmallSavingsStayUncompressed) {
  // Compressing 30 distinct bytes makes them longer: nothing changes when the
  // compression must pay, while the unconditional form always compresses.
  const std::string data = "abcdefghijklmnopqrstuvwxyz0123";
  Stream kept = make_stream(Dict{}, data);
  EXPECT_FALSE(flate_stream(kept, true));
  EXPECT_EQ(kept.data, data);
  EXPECT_EQ(kept.dict.get("Filter"), nullptr);
  Stream forced = make_stream(Dict{}, data);
  EXPECT_TRUE(flate_stream(forced, false));
  EXPECT_EQ(inflate(forced.data), data);
}

TEST(SamplePdfStreams, SavingOfExactlyTheThresholdIsNotEnough) {
  // Find data whose compressed form is exactly 19 bytes shorter, then 20.
  for (std::size_t saving : {std::size_t{19}, std::size_t{20}}) {
    std::string found;
    for (std::size_t n = 1; n < 400 && found.empty(); ++n) {
      std::string data(n, 'x');
      // A changing letter at every seventh place makes the saving grow slowly with the length:
      // index 7 gets `h`, and index 14 gets `b` because 14 % 13 is 1.
      for (std::size_t i = 0; i < n; i += 7) data[i] = static_cast<char>('a' + i % 13);
      // Adding the saving on the left avoids an unsigned subtraction that would wrap when the
      // compressed form is the longer one.
      if (zlib_compress(data).size() + saving == data.size()) found = data;
    }
    ASSERT_FALSE(found.empty()) << saving;
    Stream s = make_stream(Dict{}, found);
    EXPECT_EQ(flate_stream(s, true), saving > 19) << saving;
  }
}

// Numbers come out as tree 1, page 2, content 3, catalog 4, and the save test relies on them. Tree
// and page refer to each other, so both are reserved before either is filled.
Document small_document() {
  Document doc("1.7");
  const Ref tree = doc.reserve();
  const Ref page = doc.reserve();
  const Ref content = doc.add(make_stream(Dict{}, "0 0 10 10 re f\n"));
  doc.put(page,
          Dict{{"Type", name("Page")}, {"Parent", tree}, {"MediaBox", Array{0, 0, 612, 792}}, {"Contents", content}});
  doc.put(tree, Dict{{"Type", name("Pages")}, {"Kids", Array{page}}, {"Count", 1}});
  const Ref catalog = doc.add(Dict{{"Type", name("Catalog")}, {"Pages", tree}});
  doc.trailer().set("Root", catalog);
  return doc;
}

TEST(SamplePdfSave, BothCrossReferenceFormsReadBackWithTheirNumbers) {
  // Both forms must yield the same objects; only the stream form has an `/XRef` object and no
  // `trailer` keyword.
  for (XrefForm form : {XrefForm::Table, XrefForm::Stream}) {
    Document doc = small_document();
    const Ref unused = doc.reserve();  // reserved, never filled: written as null
    const std::string bytes = save(doc, form);
    EXPECT_EQ(bytes.substr(0, 9), "%PDF-1.7\n");
    auto q = parse(bytes);
    EXPECT_FALSE(q->anyWarnings());
    EXPECT_EQ(q->getRoot().getObjGen().getObj(), 4);
    auto pages = q->getAllPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].getObjGen().getObj(), 2);
    // The content `0 0 10 10 re f` and its newline are 15 bytes.
    EXPECT_EQ(pages[0].getKey("/Contents").getStreamData()->getSize(), 15u);
    EXPECT_TRUE(q->getObjectByID(static_cast<int>(unused.num), 0).isNull());
    EXPECT_FALSE(q->getTrailer().hasKey("/ID"));
    if (form == XrefForm::Stream) {
      EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
      EXPECT_EQ(bytes.find("trailer"), std::string::npos);
    }
  }
}

TEST(SamplePdfSave, PutReplacesAndGetFindsDictionaries) {
  Document doc;
  const Ref a = doc.add(Dict{{"K", 1}});
  EXPECT_EQ(*doc.get_dict(a)->get("K")->as<std::int64_t>(), 1);
  doc.put(a, Dict{{"K", 2}});
  EXPECT_EQ(*doc.get_dict(a)->get("K")->as<std::int64_t>(), 2);
  // Number 0 and a number beyond the last object both give null instead of failing.
  EXPECT_EQ(doc.get_dict(Ref{0}), nullptr);
  EXPECT_EQ(doc.get_dict(Ref{9}), nullptr);
  const Ref s = doc.add(make_stream(Dict{}, "x"));
  // A stream has a dictionary, yet `get_dict` does not return it; streams are reached through
  // `get_stream`.
  EXPECT_EQ(doc.get_dict(s), nullptr);
  EXPECT_NE(doc.get_stream(s), nullptr);
}

}  // namespace
}  // namespace norvane::core::pdf
