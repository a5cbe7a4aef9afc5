#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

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

Answer answer_of(const Expected<std::uint64_t>& got) {
  if (got) return *got;
  return got.error();
}

TEST(ReadBack, SaveCheckWithAndWithoutASavePassword) {
  auto w = test::spawn_worker();
  Bytes plain = test::to_bytes(test::blank_pdf(3));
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

TEST(ReadBack, AutomationCheckAnswersTheLoadersText) {
  auto w = test::spawn_worker();
  Bytes plain = test::to_bytes(test::blank_pdf(2));
  struct Case {
    const char* name;
    Bytes bytes;
    Answer answer;
  };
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
