/*
 * Checks the text helpers, mostly through tables of input and exact expected output: joining
 * names, wording reasons, sizes, digests, repairing and converting UTF-8, and shortening to a
 * width. The status line and the mode names are covered as well. The tests share no state and can
 * run in any order.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "base/mode.h"

namespace norvane {
namespace {

TEST(JoinComma, JoinsIntoOnePhrase) {
  struct Case {
    std::vector<std::string> texts;
    std::string joined;
  };
  // No comma stands before "and", and an empty list gives an empty text.
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"Report"}, "Report"},
      {{"Report", "Notes"}, "Report and Notes"},
      {{"Report", "Notes", "Scan"}, "Report, Notes and Scan"},
      {{"a", "b", "c", "d"}, "a, b, c and d"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_comma(c.texts), c.joined);
}

// A reason moves between standing alone and following a colon; a word of capitals and
// a sentence that already ends keep their letters.
TEST(SentenceAndClause, TurnIntoEachOther) {
  const std::pair<std::string, std::string> cases[] = {
      {"the disk is full", "The disk is full."},
      {"/home/ann/a.pdf doesn’t exist", "/home/ann/a.pdf doesn’t exist."},
      {"PDFium couldn’t read it", "PDFium couldn’t read it."},
  };
  // Runs each pair both ways, so the two functions must undo each other for these texts.
  for (const auto& [clause, sentence] : cases) {
    EXPECT_EQ(as_sentence(clause), sentence);
    EXPECT_EQ(as_clause(sentence), clause);
  }
  EXPECT_EQ(as_sentence("Already a sentence."), "Already a sentence.");
}

TEST(FormatByteSize, ThousandBasedUnitsRoundedHalfToEven) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // The unit is chosen before rounding, so 999999 stays in KB and shows as 1000 KB. A half goes to
  // the even digit: both 1500 and 2500 give 2 KB. MB has one decimal and GB two.
  const Case cases[] = {
      {0, "0 bytes"},
      {1, "1 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {2500, "2 KB"},
      {999999, "1000 KB"},
      {1000000, "1.0 MB"},
      {1250000, "1.2 MB"},
      {1350000, "1.4 MB"},
      {999999999, "1000.0 MB"},
      {1000000000, "1.00 GB"},
      {1005000000, "1.00 GB"},  // 1.005 is a little below the half in binary
      {std::numeric_limits<std::uint64_t>::max(), "18446744073.71 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.bytes), c.text) << c.bytes;
}

TEST(Sha256Hex, KnownDigests) {
  // The explicit types pick the overload. The empty span has no data behind it, and both must give
  // the digest of no bytes.
  EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // An array of three, because a string literal would add a zero byte and change the digest.
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(sha256_hex(std::span<const std::uint8_t>(abc)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ValidUtf8, ReplacesWhatIsNotUtf8) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  };
  // The number of marks matters: a sequence cut short gives one mark for all its bytes, as do the
  // surrogate and the value beyond the range, but C0 AF gives one for each byte. The split
  // literals keep a following letter from being read as part of the hex escape.
  const Case cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80", r},
      {"\xC3", r},  // cut short at the end
      {"\xE2\x82"
       "A",
       r + "A"},                // cut short before another character
      {"\xC0\xAF", r + r},      // never valid lead byte
      {"\xED\xA0\x80", r},      // a surrogate
      {"\xF4\x90\x80\x80", r},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out);
}

TEST(ToUtf16, PairsSurrogatesBeyondTheBasicPlaneAndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  const Case cases[] = {
      {"", u""},
      {"Page 1", u"Page 1"},
      {"\xC3\xA9\xE2\x80\x93", u"\u00E9\u2013"},
      {"\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},  // U+1F600
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf16(c.in), c.out) << c.in;
}

TEST(SetStatus, TheLaterMessageReplacesTheEarlier) {
  std::optional<StatusLine> status;
  set_status(status, "Saved");
  // Taken between the two calls, so the check below fails if the second one keeps the time of the
  // first.
  const auto before_second = std::chrono::steady_clock::now();
  const std::string borrowed = "Printed";
  set_status(status, borrowed);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "Printed");
  EXPECT_GE(status->at, before_second);
}

TEST(ModeNames, AreTheVariantNames) {
  EXPECT_EQ(mode_debug(Mode::View), "View");
  EXPECT_EQ(mode_debug(Mode::Annotate), "Annotate");
  EXPECT_EQ(mode_debug(Mode::Fill), "Fill");
  EXPECT_EQ(mode_debug(Mode::Edit), "Edit");
  EXPECT_EQ(mode_debug(Mode::Pages), "Pages");
}

}  // namespace
TEST(ShortenAtWord, CutsAfterAWholeWordWithAnEllipsisOrLeavesItOut) {
  // Each byte one point wide; "…" is three bytes.
  const auto bytes = [](std::string_view t) { return static_cast<float>(t.size()); };
  struct Case {
    const char* text;
    float width;
    const char* shown;
  };
  // The ellipsis counts towards the width, and an exact fit is enough: "Click text to change" is
  // 20 bytes, so with the ellipsis it needs 23. At width 7 even "Click…", 8 bytes, is too wide,
  // and the result is empty rather than a broken word.
  const Case cases[] = {
      {"Click text to change it.", 24, "Click text to change it."},
      {"Click text to change it.", 23, "Click text to change…"},
      {"Click text to change it.", 16, "Click text to…"},
      {"Click text to change it.", 13, "Click text…"},
      {"Drag pages to reorder them, or drop PDFs", 29, "Drag pages to reorder them…"},  // the comma goes
      {"Click text to change it.", 7, ""},
      {"Unbroken", 6, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shorten_at_word(c.text, c.width, bytes), c.shown) << c.text << " in " << c.width;
}

}  // namespace norvane
