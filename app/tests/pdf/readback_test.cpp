/*
 * Builds small PDFs in memory, hands their bytes to the save, copy and automation checks, and
 * compares what comes back: a page count when the bytes read well, an error text when they don't.
 * Each test starts its own worker and runs a table of cases through it, with answer_of bringing
 * results and expectations to one comparable type. Since no test opens a document itself, the
 * closing count of zero open documents shows that the checks left none behind.
 */
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <variant>

#include "pdf/doc.h"
#include "pdf/engine.h"
#include "pdf/readback.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::Bytes;

// A page count or an error text, for comparing answers in one table.
using Answer = std::variant<std::uint64_t, std::string>;

// Two variants are equal only when they hold the same alternative, so a count can't match an error
// text, and a mismatch shows whichever was returned.
Answer answer_of(const Expected<std::uint64_t>& got) {
  if (got) return *got;
  return got.error();
}

TEST(ReadBack, SaveCheckWithAndWithoutASavePassword) {
  auto w = test::spawn_worker();
  Bytes plain = test::to_bytes(test::blank_pdf(3));
  // Needs "secret" to open, while plain holds the same three pages without protection.
  Bytes locked = test::qpdf_encrypt(plain, "secret", "owner");
  Bytes no_pages = test::to_bytes(test::blank_pdf(0));
  const std::string wrong_password = "The new file can’t be opened with its password.";
  const std::string unprotected = "The new file opens without its password.";
  const std::string unreadable = "The new file isn’t a readable PDF.";
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
    Answer answer;
  };
  // Counts are written as std::uint64_t{3} because a plain int would be a narrowing conversion,
  // which the variant's constructor rejects.
  const Case cases[] = {
      {"protected, read with its password", locked, "secret", std::uint64_t{3}},
      {"protected, read without a password", locked, std::nullopt, wrong_password},
      {"protected, read with an empty password", locked, "", wrong_password},
      {"protected, read with another password", locked, "other", wrong_password},
      // The save meant to protect the file, but the written file opens without a
      // password: the protection was lost and the save must not pass.
      {"unprotected, expected to need a password", plain, "secret", unprotected},
      {"unprotected, no password expected", plain, std::nullopt, std::uint64_t{3}},
      {"unprotected, empty password counts as none", plain, "", std::uint64_t{3}},
      {"empty bytes", Bytes{}, std::nullopt, unreadable},
      {"no PDF", test::to_bytes("<html></html>"), "secret", unreadable},
      {"no pages", no_pages, std::nullopt, std::uint64_t{0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_of(worker_save_check(*w, c.bytes, c.password)), c.answer);
  }
  // The checks keep their documents private.
  EXPECT_EQ(test::open_documents(*w), 0u);
}

// A copy of the document's pages must load every page: one that counts a page whose
// object isn't in the file is refused, naming the document's page it was made from when
// that is known.
TEST(ReadBack, CopyCheckLoadsEveryPage) {
  auto w = test::spawn_worker();
  // Objects are numbered in the order they are added, from 1. The page tree claims two pages, but
  // its second entry points at object 9, which is never added.
  test::PdfBuilder b;
  b.add("<< /Type /Catalog /Pages 2 0 R >>");
  b.add("<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>");
  b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
  const Bytes counted = test::to_bytes(b.finish(1));
  const Bytes plain = test::to_bytes(test::blank_pdf(2));
  // Zero-based pages of the source document, in copy order. The copy's second page, index 1, came
  // from from[1] = 6, which the message shows as page 7.
  const std::vector<std::uint64_t> from = {4, 6};
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<std::string> password;
    // A view that owns nothing, so from must outlive the table. When empty, the error gives the
    // page's number in the new file instead.
    std::span<const std::uint64_t> source;
    Answer answer;
  };
  const Case cases[] = {
      {"whole", plain, std::nullopt, {}, std::uint64_t{2}},
      {"whole, with its password", test::qpdf_encrypt(plain, "secret", "owner"), "secret", {}, std::uint64_t{2}},
      {"a counted page missing", counted, std::nullopt, {}, std::string("Page 2 of the new file can’t be read.")},
      {"a counted page missing, pages 5 and 7 copied", counted, std::nullopt, from,
       damaged_page_sentence(6, "try again")},
      {"empty bytes", Bytes{}, std::nullopt, {}, std::string("The new file isn’t a readable PDF.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got =
        worker_call_sync(*w, [&](Engine& engine) { return copy_check_job(engine, c.bytes, c.password, c.source); });
    EXPECT_EQ(answer_of(got), c.answer);
  }
  // The table builds its expected text with this same function, so only this literal catches a
  // change in the wording.
  EXPECT_EQ(damaged_page_sentence(6, "try again"),
            "Page 7 is damaged and can’t be read. Repair the PDF from that page’s banner, then try again.");
  EXPECT_EQ(test::open_documents(*w), 0u);
}

TEST(ReadBack, AutomationCheckAnswersTheLoadersText) {
  auto w = test::spawn_worker();
  Bytes plain = test::to_bytes(test::blank_pdf(2));
  struct Case {
    const char* name;
    Bytes bytes;
    Answer answer;
  };
  // This check takes no password: a protected file gives the short text "password" rather than a
  // sentence, and a file without pages still counts as readable.
  const Case cases[] = {
      {"a PDF", plain, std::uint64_t{2}},
      {"no pages", test::to_bytes(test::blank_pdf(0)), std::uint64_t{0}},
      {"empty bytes", Bytes{}, std::string(kNotAPdf)},
      {"protected", test::qpdf_encrypt(plain, "u", "o"), std::string("password")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_of(worker_automation_pdf_check(*w, c.bytes)), c.answer);
  }
  EXPECT_EQ(test::open_documents(*w), 0u);
}

}  // namespace
}  // namespace norvane
