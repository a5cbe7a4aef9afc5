#include <gtest/gtest.h>

#include <functional>

#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "ops.h"
#include "ops_document.h"
#include "page_tree_rebuild.h"
#include "test_pdf.h"

namespace norvane::core {
namespace {

using nlohmann::json;
using test::Bytes;

EditRequest request_of(const std::string& ops, std::optional<std::string> password = std::nullopt) {
  auto r = deserialize_edit_request(json::parse(R"({"ops": )" + ops + "}"));
  EXPECT_TRUE(std::holds_alternative<EditRequest>(r));
  EditRequest request = std::get<EditRequest>(r);
  request.password = std::move(password);
  return request;
}

Outcome<AppliedOps> run_batch(const Bytes& pdf, const std::string& ops, std::optional<std::string> password = {}) {
  return apply_ops(pdf, request_of(ops, std::move(password)), RasterizeCallback{});
}

TEST(ApplyOps, EmptyBatchRewritesTheFileCompactly) {
  const Bytes input = test::make_pdf(2, "1.4");
  ASSERT_EQ(test::as_text(input).substr(0, 8), "%PDF-1.4");
  auto out = run_batch(input, "[]");
  ASSERT_TRUE(out.ok()) << out.error().message;
  const AppliedOps& applied = out.value();
  EXPECT_EQ(applied.reply.dump(),
            R"({"redacted":{"annotations_removed":0,"glyphs_removed":0,"images_changed":0,"images_removed":0,)"
            R"("paths_removed":0,"runs_removed_whole":0},"results":[],"size":)" +
                std::to_string(applied.bytes.size()) + "}");
  const std::string text = test::as_text(applied.bytes);
  EXPECT_EQ(text.substr(0, 8), "%PDF-1.5");
  EXPECT_NE(text.find("/ObjStm"), std::string::npos);
  EXPECT_NE(text.find("/XRef"), std::string::npos);
  const auto check = test::run_qpdf("--check", applied.bytes);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(test::load(applied.bytes)->getAllPages().size(), 2u);
}

TEST(ApplyOps, NewerVersionIsKept) {
  auto out = run_batch(test::make_pdf(1, "1.7"), "[]");
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(test::as_text(out.value().bytes).substr(0, 8), "%PDF-1.7");
}

TEST(ApplyOps, OpeningRefusals) {
  QPDF empty;
  empty.emptyPDF();
  const Bytes no_pages = test::write_pdf(empty, test::PdfOptions{});
  auto out = run_batch(no_pages, "[]");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(), core_error("pdf", "This PDF has no pages."));

  const std::string junk = "this is not a PDF at all";
  out = run_batch(Bytes(junk.begin(), junk.end()), "[]");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().field, "pdf");
  EXPECT_EQ(out.error().message.rfind("The PDF couldn’t be read: ", 0), 0u) << out.error().message;
  EXPECT_EQ(out.error().message.back(), '.');
  EXPECT_NE(out.error().message.substr(out.error().message.size() - 2), "..");
}

TEST(ApplyOps, Passwords) {
  const Bytes locked = test::make_locked_pdf("secret", "boss");
  const Bytes open_lock = test::make_locked_pdf("", "boss");
  const auto needs = core_error("password", "This PDF needs its password.");
  const auto wrong = core_error("password", "The password isn’t right.");
  struct Case {
    const char* what;
    const Bytes& pdf;
    std::optional<std::string> password;
    std::optional<OpError> error;
  };
  const Case cases[] = {
      {"no password", locked, std::nullopt, needs},
      {"wrong password", locked, "nope", wrong},
      {"empty password", locked, "", wrong},
      {"user password", locked, "secret", std::nullopt},
      {"owner password", locked, "boss", std::nullopt},
      {"empty user password, none given", open_lock, std::nullopt, std::nullopt},
      {"empty user password, empty given", open_lock, "", std::nullopt},
      {"empty user password, wrong given", open_lock, "nope", wrong},
  };
  for (const auto& c : cases) {
    auto out = run_batch(c.pdf, "[]", c.password);
    if (c.error) {
      ASSERT_FALSE(out.ok()) << c.what;
      EXPECT_EQ(out.error(), *c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(out.ok()) << c.what << ": " << out.error().message;
    // Saved without encryption: opens with no password and passes the check.
    const auto check = test::run_qpdf("--check", out.value().bytes);
    EXPECT_EQ(check.exit_code, 0) << c.what << check.output;
    EXPECT_NE(check.output.find("File is not encrypted"), std::string::npos) << c.what << check.output;
  }
}

TEST(ApplyOps, EncryptWritesAes256Revision6) {
  const Bytes input = test::make_pdf(1, "1.4");
  auto out = run_batch(input, R"([{"op": "encrypt", "user_password": "pw"}])");
  ASSERT_TRUE(out.ok()) << out.error().message;
  EXPECT_EQ(out.value().reply["results"], json::parse(R"([{"encrypted": true}])"));
  const Bytes& encrypted = out.value().bytes;
  EXPECT_EQ(out.value().reply["size"], encrypted.size());

  const auto shown = test::run_qpdf("--show-encryption --password=pw", encrypted);
  EXPECT_EQ(shown.exit_code, 0) << shown.output;
  for (const char* line :
       {"R = 6", "P = 3900", "stream encryption method: AESv3", "string encryption method: AESv3",
        "file encryption method: AESv3", "print low resolution: allowed", "print high resolution: allowed",
        "modify document assembly: allowed", "modify forms: allowed", "modify annotations: allowed",
        "modify other: allowed", "extract for accessibility: allowed", "extract for any purpose: allowed"}) {
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;
  }
  const auto check = test::run_qpdf("--check --password=pw", encrypted);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(test::run_qpdf("--requires-password", encrypted).exit_code, 0);

  // The empty owner password took the user password: "pw" opens as owner too.
  EXPECT_TRUE(test::load(encrypted, "pw")->ownerPasswordMatched());

  // Without the password the core refuses it; with it, the next batch saves it plain.
  auto again = run_batch(encrypted, "[]");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message, "This PDF needs its password.");
  again = run_batch(encrypted, "[]", "pw");
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_EQ(test::run_qpdf("--requires-password", again.value().bytes).exit_code, 2);

  // A fresh key (and identifier) every time.
  auto second = run_batch(input, R"([{"op": "encrypt", "user_password": "pw"}])");
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second.value().bytes, encrypted);
}

TEST(ApplyOps, EncryptOwnerPasswordAndExistingIdentifier) {
  const Bytes input = test::make_pdf();
  const std::string id_before = test::load(input)->getTrailer().getKey("/ID").getArrayItem(0).getStringValue();
  auto out = run_batch(input, R"([{"op": "encrypt", "user_password": "u", "owner_password": "o"}])");
  ASSERT_TRUE(out.ok()) << out.error().message;
  auto as_owner = test::load(out.value().bytes, "o");
  EXPECT_TRUE(as_owner->ownerPasswordMatched());
  EXPECT_FALSE(test::load(out.value().bytes, "u")->ownerPasswordMatched());
  EXPECT_EQ(as_owner->getTrailer().getKey("/ID").getArrayItem(0).getStringValue(), id_before);
}

TEST(ApplyOps, EncryptRefusesAnEmptyPassword) {
  for (const char* ops : {R"([{"op": "encrypt", "user_password": ""}])",
                          R"([{"op": "encrypt", "user_password": "", "owner_password": "owner"}])"}) {
    auto out = run_batch(test::make_pdf(), ops);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error(), core_error("password", "Choose a password."));
  }
}

TEST(ApplyOps, ChangesAfterEncryptAreEncryptedToo) {
  auto opened = open_document(test::make_pdf(), std::nullopt);
  ASSERT_TRUE(opened.ok());
  Document& doc = opened.value();
  ASSERT_TRUE(encrypt_document(doc, "pw", "").ok());
  // A change made after the encryption was prepared, as a later operation of the batch would.
  const std::string secret = "Quarterly figures nobody may read";
  QPDFObjectHandle info = doc.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(secret));
  doc.pdf->getTrailer().replaceKey("/Info", info);
  auto saved = save_document(doc);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(test::as_text(saved.value()).find(secret), std::string::npos);
  auto reopened = test::load(saved.value(), "pw");
  EXPECT_EQ(reopened->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), secret);
}

TEST(ApplyOps, FirstFailureFailsTheWholeBatch) {
  auto out = run_batch(test::make_pdf(),
                       R"([{"op": "encrypt", "user_password": "a"}, {"op": "encrypt", "user_password": "b"},
                       {"op": "encrypt", "user_password": ""}])");
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().message, "Choose a password.");
}

// An output that can hide the end of what was written from the read-back, or refuse
// to take more bytes.
class TestOutput : public OutputBytes {
 public:
  void append(std::span<const std::uint8_t> more) override {
    if (refuse) throw std::runtime_error("There isn’t enough space on the disk to save out.pdf.");
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  std::span<const std::uint8_t> written() override {
    if (damage) std::exchange(damage, nullptr)(bytes);
    return std::span(bytes).first(bytes.size() - hidden);
  }
  Bytes bytes;
  std::size_t hidden = 0;
  bool refuse = false;
  std::function<void(Bytes&)> damage;  // done to the bytes before the read-back sees them
};

// The input as an open file, as the command-line driver hands it over.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> as_file(const Bytes& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
  EXPECT_TRUE(f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size());
  std::rewind(f.get());
  return f;
}

// The bytes with the file identifier's digits blanked: the writer makes a new one from
// the clock's seconds, so two runs that fall in different seconds differ there.
Bytes without_id(Bytes bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (std::size_t at = text.find("/ID ["); at != std::string_view::npos; at = text.find("/ID [", at + 1)) {
    for (std::size_t i = at + 5; i < bytes.size() && bytes[i] != ']'; ++i)
      if (std::isxdigit(bytes[i])) bytes[i] = '0';
  }
  return bytes;
}

TEST(ApplyOps, WrittenPieceByPieceFromAFileTheSameAsInMemory) {
  const Bytes input = test::make_pdf(3, "1.4");
  const std::string ops =
      R"([{"op": "add_texts", "texts": [{"page": 2, "x": 72, "y": 72, "size": 12, "text": "Hi"}]}])";
  auto in_memory = run_batch(input, ops);
  ASSERT_TRUE(in_memory.ok()) << in_memory.error().message;
  auto file = as_file(input);
  TestOutput out;
  auto reply = apply_ops_to(file.get(), request_of(ops), RasterizeCallback{}, out);
  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ(reply.value(), in_memory.value().reply);
  ASSERT_NE(std::string(out.bytes.begin(), out.bytes.end()).find("/ID ["), std::string::npos);
  EXPECT_EQ(without_id(out.bytes), without_id(in_memory.value().bytes));

  // What the read-back finds broken, or an output that takes no more, fails the batch.
  struct Case {
    std::size_t hidden;
    bool refuse;
    const char* message_start;
  };
  for (const Case& c : {Case{40, false, "The edited PDF couldn’t be read back: "},
                        Case{0, true, "There isn’t enough space on the disk to save out.pdf."}}) {
    TestOutput broken;
    broken.hidden = c.hidden;
    broken.refuse = c.refuse;
    std::rewind(file.get());
    auto failed = apply_ops_to(file.get(), request_of(ops), RasterizeCallback{}, broken);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().field, "write");
    EXPECT_EQ(failed.error().message.rfind(c.message_start, 0), 0u) << failed.error().message;
  }

  // Work done while the read-back runs sees the written bytes; the read-back's verdict
  // still decides.
  for (std::size_t hidden : {std::size_t{0}, std::size_t{40}}) {
    TestOutput mirrored;
    mirrored.hidden = hidden;
    Bytes seen;
    auto done =
        apply_ops_to(input, request_of(ops), RasterizeCallback{}, mirrored,
                     [&](std::span<const std::uint8_t> written) { seen.assign(written.begin(), written.end()); });
    EXPECT_EQ(done.ok(), hidden == 0);
    EXPECT_EQ(seen, Bytes(mirrored.bytes.begin(), mirrored.bytes.end() - static_cast<std::ptrdiff_t>(hidden)));
  }

  const std::string junk = "not a PDF";
  auto unreadable =
      apply_ops_to(as_file(Bytes(junk.begin(), junk.end())).get(), request_of("[]"), RasterizeCallback{}, out);
  EXPECT_FALSE(unreadable.ok());
}

// The read-back finds a page the write lost or put somewhere else than its
// cross-reference says, whether the pages are plain objects (an encrypted file) or sit
// in object streams.
TEST(ApplyOps, TheReadBackFindsPagesLostOrMisplacedByTheWrite) {
  const Bytes input = test::make_pdf(3, "1.4");
  const auto text_of = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  // Overwrites the first match of `what` after the first match of `after` with spaces.
  const auto blank = [&](const std::string& after, const std::string& what) {
    return [=](Bytes& bytes) {
      const std::string text = text_of(bytes);
      const std::size_t from = text.find(after);
      ASSERT_NE(from, std::string::npos) << after;
      const std::size_t at = text.find(what, from);
      ASSERT_NE(at, std::string::npos) << what;
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), what.size(), ' ');
    };
  };
  const std::string encrypt = R"([{"op": "encrypt", "user_password": "pw"}])";
  const std::string add =
      R"([{"op": "add_texts", "texts": [{"page": 0, "x": 72, "y": 72, "size": 12, "text": "Hi"}]}])";
  struct Case {
    const char* what;
    std::string ops;
    std::function<void(Bytes&)> damage;
    std::string found;
  };
  const Case cases[] = {
      {"a page's object moved", encrypt,
       [](Bytes& bytes) {
         // The header of the object that holds the last page dictionary loses its "obj".
         const std::string text(bytes.begin(), bytes.end());
         const std::size_t page = text.rfind("/Type /Page >>");
         ASSERT_NE(page, std::string::npos);
         const std::size_t head = text.rfind(" obj", page);
         ASSERT_NE(head, std::string::npos);
         bytes[head + 1] = 'x';
       },
       "is not where the cross-reference says"},
      {"a page left out of the tree", encrypt, blank("/Kids", "4 0 R"), "2 of 3 pages read back"},
      {"an object stream that doesn't decode", add, blank("/Type /ObjStm", "stream"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestOutput out;
    out.damage = c.damage;
    auto failed = apply_ops_to(input, request_of(c.ops), RasterizeCallback{}, out, {});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().field, "write");
    EXPECT_EQ(failed.error().message.rfind("The edited PDF couldn’t be read back: ", 0), 0u) << failed.error().message;
    EXPECT_NE(failed.error().message.find(c.found), std::string::npos) << failed.error().message;
    // Undamaged, the same batch passes its read-back.
    TestOutput whole;
    EXPECT_TRUE(apply_ops_to(input, request_of(c.ops), RasterizeCallback{}, whole, {}).ok());
  }
}

// A box corner that is not a number (possible only when a caller builds the request in
// code) reaches the operation, which refuses the box instead of redacting less.
TEST(ApplyOps, NonFiniteBoxCornerIsRefusedNotDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf}) {
    json ops =
        json::array({{{"op", "redact"}, {"page", 0}, {"rects", json::array({json::array({bad, 0, 100, 100})})}}});
    auto read = deserialize_edit_request(json{{"ops", ops}});
    ASSERT_TRUE(std::holds_alternative<EditRequest>(read));
    auto out = apply_ops(test::make_pdf(), std::get<EditRequest>(read), RasterizeCallback{});
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().field, "no_area");
  }
}

// One page under a chain of `levels` page tree nodes, each the only kid of the one above.
Bytes deep_tree_pdf(int levels) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  const auto add = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  add("<< /Type /Catalog /Pages 2 0 R >>");
  // Node k (object k + 2) has node k + 1 as its kid; the page follows the last node.
  for (int k = 0; k < levels; ++k) {
    const std::string parent = k ? " /Parent " + std::to_string(k + 1) + " 0 R" : "";
    add("<< /Type /Pages /Kids [" + std::to_string(k + 3) + " 0 R] /Count 1" + parent + " >>");
  }
  add("<< /Type /Page /Parent " + std::to_string(levels + 1) + " 0 R /MediaBox [0 0 612 792] >>");
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (std::size_t at : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return Bytes(out.begin(), out.end());
}

// A page tree nested deeper than the library's reading of the pages can follow (it
// runs out of stack at some tens of thousands of levels) is refused with a sentence by
// an edit, and built anew as one flat node by the batch without operations, from bytes
// and from a file alike; a tree as deep as the bound is edited as it is.
TEST(ApplyOps, PageTreeNestedTooDeep) {
  const std::string edit =
      R"([{"op": "add_texts", "texts": [{"page": 0, "x": 72, "y": 72, "size": 12, "text": "Hi"}]}])";
  for (const int levels : {1024, 1025, 30000}) {
    SCOPED_TRACE(levels);
    const Bytes input = deep_tree_pdf(levels);
    const bool fits = levels <= static_cast<int>(kMaxPageTreeDepth);
    auto edited = run_batch(input, edit);
    if (fits) {
      ASSERT_TRUE(edited.ok()) << edited.error().message;
      EXPECT_EQ(edited.value().reply["results"][0]["added"], 1);
    } else {
      ASSERT_FALSE(edited.ok());
      EXPECT_EQ(edited.error(), core_error("pdf", kPageTreeTooDeep));
    }
    auto file = as_file(input);
    TestOutput out;
    auto reply = apply_ops_to(file.get(), request_of("[]"), RasterizeCallback{}, out);
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    auto rebuilt = run_batch(input, "[]");
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().message;
    for (const Bytes& written : {out.bytes, rebuilt.value().bytes}) {
      std::shared_ptr<QPDF> back = test::load(written);
      std::vector<QPDFObjectHandle> pages = back->getAllPages();
      ASSERT_EQ(pages.size(), 1u);
      // Rebuilt, the page hangs from the root; kept, under its chain.
      EXPECT_EQ(pages[0].getKey("/Parent").getObjGen() == back->getRoot().getKey("/Pages").getObjGen(), !fits);
    }
  }
}

}  // namespace
}  // namespace norvane::core
