/*
 * Tests the packing of a plainly written PDF into object streams. `plain_file` produces the two
 * inputs the packing needs, the bytes and the writer's table of offsets, and `pack_object_streams`
 * either writes a complete packed file or refuses and writes nothing. The first test compares
 * every object before and after, the second feeds in files altered in one respect each, and the
 * last runs a whole save to see that a refused file still comes out compact.
 */
#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include "ops.h"
#include "save_compact.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using test::Bytes;

// A document of `pages` text pages (four objects each: page, content, font and the
// tree's share), with an information dictionary whose strings hold the words the
// packing looks for.
std::shared_ptr<QPDF> document(int pages) {
  auto pdf = std::make_shared<QPDF>();
  pdf->emptyPDF();
  // The page text holds `endstream endobj` too, so a search for these keywords in the bytes also
  // meets them inside stream data.
  for (int i = 0; i < pages; ++i) test::add_text_page(*pdf, "Page " + std::to_string(i + 1) + " endstream endobj");
  pdf->getTrailer().replaceKey(
      "/Info", pdf->makeIndirectObject(test::parse("<< /Title (endstream) /Subject (/Size 3 trailer startxref) >>")));
  return pdf;
}

// The document written plainly, as the save writes it before packing, with the
// writer's table of what it wrote.
struct PlainFile {
  Bytes bytes;
  std::map<QPDFObjGen, QPDFXRefEntry> xref;
};
// Object streams are disabled so that each object stands on its own at an offset, while the
// version is raised to 1.5, the first that allows object streams. The table can only be asked for
// after `write`, and the buffer handed out by `Pl_Buffer` belongs to the caller, hence the
// `unique_ptr`.
PlainFile plain_file(QPDF& pdf) {
  QPDFWriter writer(pdf);
  Pl_Buffer buffer("plain");
  writer.setOutputPipeline(&buffer);
  writer.setObjectStreamMode(qpdf_o_disable);
  writer.setMinimumPDFVersion("1.5");
  writer.write();
  std::unique_ptr<Buffer> data(buffer.getBuffer());
  return {Bytes(data->getBuffer(), data->getBuffer() + data->getSize()), writer.getWrittenXRefTable()};
}

// Only the object itself is resolved: references inside it stay as numbers, so equal text also
// means equal numbering. Stream data is taken raw, so a stream that was compressed anew would show
// up as a difference.
std::string text_of(QPDFObjectHandle object) {
  if (!object.isStream()) return object.unparseResolved();
  std::shared_ptr<Buffer> data = object.getRawStreamData();
  return object.getDict().unparseResolved() + " stream " +
         std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(SaveCompact, ObjectsKeepTheirTextInObjectStreamsOfAtMostAHundred) {
  auto pdf = document(130);
  const PlainFile plain = plain_file(*pdf);
  VectorOutput out(plain.bytes.size());
  const std::optional<std::uint64_t> written = pack_object_streams(plain.bytes, plain.xref, out);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, out.bytes.size());
  EXPECT_LT(out.bytes.size(), plain.bytes.size() / 2);
  EXPECT_EQ(test::as_text(out.bytes).substr(0, 8), "%PDF-1.5");
  const auto check = test::run_qpdf("--check", out.bytes);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  // Read without the library's repair, every object says what it said in the plain file.
  auto before = test::load(plain.bytes);
  // Declared before `after`, which reads from these bytes, and so destroyed later than it.
  auto holder = std::make_shared<Bytes>(out.bytes);
  QPDF after;
  after.setAttemptRecovery(false);
  after.processMemoryFile("packed", reinterpret_cast<const char*>(holder->data()), holder->size());
  EXPECT_FALSE(after.anyWarnings());
  // The writer numbers its objects from 1 without gaps, so the size of the table is also the
  // highest number. Any higher number in the packed file was added by the packing.
  const int objects = static_cast<int>(plain.xref.size());
  int loose = 0;
  for (int number = 1; number <= objects; ++number) {
    SCOPED_TRACE(number);
    QPDFObjectHandle was = before->getObjectByID(number, 0);
    EXPECT_EQ(text_of(after.getObjectByID(number, 0)), text_of(was));
    if (!was.isStream()) ++loose;
  }
  EXPECT_EQ(after.getTrailer().getKey("/Info").getKey("/Subject").getStringValue(), "/Size 3 trailer startxref");
  // The trailer's entries move into the cross-reference stream, and the file identifier has to
  // come through unchanged.
  EXPECT_EQ(after.getTrailer().getKey("/ID").unparse(), before->getTrailer().getKey("/ID").unparse());
  EXPECT_EQ(after.getAllPages().size(), 130u);

  // The objects other than streams sit in object streams of at most a hundred, spread
  // evenly over as few as hold them; the streams themselves sit outside.
  std::vector<long long> counts;
  for (const auto& [og, entry] : after.getXRefTable()) {
    QPDFObjectHandle object = after.getObjectByObjGen(og);
    if (og.getObj() <= objects) {
      // Type 1 is an object at an offset of its own, type 2 one inside an object stream. PDF does
      // not allow a stream inside an object stream, so streams must stay type 1.
      EXPECT_EQ(entry.getType(), object.isStream() ? 1 : 2);
    } else if (object.isStream() && object.getDict().getKey("/Type").isNameAndEquals("/ObjStm")) {
      // `/N` is the number of objects the stream holds.
      counts.push_back(object.getDict().getKey("/N").getIntValue());
    }
  }
  // Division rounded up: 250 objects need (250 + 99) / 100 = 3 streams. The lower bound below is
  // then 250 / 3 = 83 for each, which a split into 100, 100 and 50 would fail.
  const long long expected_streams = (loose + 99) / 100;
  ASSERT_EQ(static_cast<long long>(counts.size()), expected_streams);
  long long sum = 0;
  for (long long n : counts) {
    EXPECT_LE(n, 100);
    EXPECT_GE(n, loose / expected_streams);
    sum += n;
  }
  // Together with the limits above, this shows that the object streams hold exactly as many
  // objects as were loose before.
  EXPECT_EQ(sum, loose);
}

TEST(SaveCompact, PlainFilesOfAnotherShapeAreLeftAlone) {
  auto pdf = document(3);
  const PlainFile plain = plain_file(*pdf);
  const std::string text = test::as_text(plain.bytes);
  // Searched from the end, because the information dictionary's strings contain `trailer` and
  // `startxref` as well.
  const std::size_t trailer_end = text.rfind(">>\nstartxref");
  ASSERT_NE(trailer_end, std::string::npos);
  // Replaces `length` bytes at `at` in a copy of the plain file; a length of 0 inserts. The table
  // is passed on unchanged, so text put in near the end leaves the offsets of earlier objects
  // valid.
  auto with_text = [&](std::size_t at, std::size_t length, const std::string& put) {
    std::string changed = text;
    changed.replace(at, length, put);
    return Bytes(changed.begin(), changed.end());
  };
  auto in_trailer = [&](const std::string& entry) { return with_text(trailer_end, 0, entry + " "); };
  struct Case {
    const char* what;
    Bytes bytes;
    std::map<QPDFObjGen, QPDFXRefEntry> xref;
  };
  auto without = [&](int number) {
    auto xref = plain.xref;
    xref.erase(QPDFObjGen(number, 0));
    return xref;
  };
  // Gives the highest-numbered object generation 1. The new entry is added before the old one is
  // erased because it copies from it; adding to a map leaves `last` valid.
  auto second_generation = [&] {
    auto xref = plain.xref;
    const auto last = std::prev(xref.end());
    xref.emplace(QPDFObjGen(last->first.getObj(), 1), last->second);
    xref.erase(last);
    return xref;
  };
  const std::size_t first_end = text.find("endobj");
  // The 10 is the length of `startxref` and its newline, so this is the first digit of the offset.
  const std::size_t start_xref = text.rfind("startxref\n") + 10;
  const Case cases[] = {
      {"not a PDF", with_text(0, 1, "X"), plain.xref},
      {"a string of the trailer names its size", in_trailer("/Note (/Size 9)"), plain.xref},
      {"a trailer entry a cross-reference stream gives a meaning", in_trailer("/Type /Catalog"), plain.xref},
      {"a trailer with an earlier table", in_trailer("/Prev 9"), plain.xref},
      {"an object that does not end as the writer ends them", with_text(first_end, 6, "endobk"), plain.xref},
      {"the table's place is wrong", with_text(start_xref, 1, "9"), plain.xref},
      {"an object missing from the numbers", plain.bytes, without(2)},
      {"an object of another generation", plain.bytes, second_generation()},
      {"no object at all", plain.bytes, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VectorOutput out(0);
    EXPECT_FALSE(pack_object_streams(c.bytes, c.xref, out));
    // The refusal must come before any byte goes out, since the same file is then saved by another
    // writer.
    EXPECT_TRUE(out.bytes.empty());
  }
}

// A file the packing does not take is saved by the library's own compact writer: the
// same form, and the same count when only its size is asked for.
TEST(SaveCompact, ASaveThePackingLeavesIsStillCompact) {
  // The first round adds nothing to the trailer; the second adds the string that the test above
  // shows being refused.
  for (const char* extra : {"", "/Note (/Size 9)"}) {
    SCOPED_TRACE(extra);
    auto pdf = document(3);
    // Cuts off the six characters of `/Note ` and leaves the value, `(/Size 9)`.
    if (*extra) pdf->getTrailer().replaceKey("/Note", test::parse(std::string(extra).substr(6)));
    // The input is written as version 1.4 without object streams, so the 1.5 header and the
    // `/ObjStm` found later can only come from the save.
    const Bytes input = test::write_pdf(*pdf, test::PdfOptions{});
    VectorOutput kept(input.size());
    CountingOutput counted;
    // The casts give both outputs their common base type, which the braced list needs. Each one
    // gets a complete save of the same input.
    for (OutputBytes* out : {static_cast<OutputBytes*>(&kept), static_cast<OutputBytes*>(&counted)}) {
      auto done = apply_ops_to(input, EditRequest{}, RasterizeCallback{}, *out, {});
      ASSERT_TRUE(done.ok()) << done.error().message;
    }
    // The counted size must match a real save to the byte, whichever of the two writers produced
    // it.
    EXPECT_EQ(counted.count, kept.bytes.size());
    const std::string text = test::as_text(kept.bytes);
    EXPECT_EQ(text.substr(0, 8), "%PDF-1.5");
    EXPECT_NE(text.find("/ObjStm"), std::string::npos);
    EXPECT_NE(text.find("/XRef"), std::string::npos);
    const auto check = test::run_qpdf("--check", kept.bytes);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_EQ(test::load(kept.bytes)->getAllPages().size(), 3u);
  }
}

}  // namespace
}  // namespace norvane::core
