/*
 * Checks the byte form of a page's characters and links, the shorter form with codes alone, and
 * the bounded store of readings. For both byte forms, encoding and decoding must give back the
 * same value, and hand-built damaged input must decode to nothing. The damaged inputs are mostly
 * right, each broken in one place, so the builders here have to follow the encoder's layout and
 * change with it. The store's test is one sequence in which each step depends on what was kept or
 * looked up before.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pdf/page_reading.h"

namespace norvane {
namespace {

// Covers the values likely to get lost on the way: a code point above 0xFFFF, a line break with an
// empty box, negative coordinates, both kinds of link target, and an address that is empty.
PageReading sample_reading() {
  PageReading r;
  r.chars = {{'A', 10, 20, 18, 32}, {0x1F600, 20.5f, 20, 30, 32}, {10, 0, 0, 0, 0}, {0xE9, -1, -2, 3, 4}};
  r.links = {{{LinkTarget::Page{7}}, {1, 2, 3, 4}},
             {{LinkTarget::Uri{"https://\xE4\xBE\x8B.jp/?q=1"}}, {10, 20, 30, 40}},
             {{LinkTarget::Uri{""}}, {0, 0, 0, 0}}};
  // All eight bytes differ, so a stamp cut to fewer bytes would not compare equal.
  r.stamp = 0x8877665544332211u;
  return r;
}

// Appends the low n bytes of v, lowest first: put(out, 1000, 4) adds E8 03 00 00. n must be at
// most 8, as a shift by 64 bits is undefined.
void put(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(PageReadingBytes, RoundTripKeepsEveryCharacterAndLink) {
  for (const PageReading& r : {PageReading{}, sample_reading()}) {
    const std::vector<std::uint8_t> bytes = page_reading_encode(r);
    const std::optional<PageReading> back = page_reading_decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, r);
  }
}

TEST(PageReadingBytes, MalformedBytesAreNoReading) {
  const std::vector<std::uint8_t> good = page_reading_encode(sample_reading());
  // Each made reading starts with its page's stamp.
  auto with_counts = [](std::uint64_t chars, std::uint64_t links) {
    // The layout is an 8-byte stamp, an 8-byte character count, the characters at 20 bytes each,
    // an 8-byte link count, then the links. Nothing follows the counts here, so any count above
    // zero promises data that isn't there.
    std::vector<std::uint8_t> b;
    put(b, 5, 8);
    put(b, chars, 8);
    put(b, links, 8);
    return b;
  };
  // One character whose code point is `code`, and no links.
  auto one_char = [](std::uint64_t code) {
    std::vector<std::uint8_t> b;
    put(b, 5, 8);
    put(b, 1, 8);
    put(b, code, 4);
    b.insert(b.end(), 16, 0);  // its box
    put(b, 0, 8);
    return b;
  };
  // No characters and one link of this kind and body.
  auto one_link = [](std::uint8_t kind, const std::vector<std::uint8_t>& body) {
    // A link is one byte for its kind, then its target, then a 16-byte rectangle. Kind 0 has an
    // 8-byte page index as its target, kind 1 a 4-byte length and the address.
    std::vector<std::uint8_t> b;
    put(b, 5, 8);
    put(b, 0, 8);
    put(b, 1, 8);
    b.push_back(kind);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  };
  // Claims 1000 bytes of address with only 16 bytes after the length.
  std::vector<std::uint8_t> uri_past_end;
  put(uri_past_end, 1000, 4);
  uri_past_end.insert(uri_past_end.end(), 16, 0);
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The length and
  // rectangle are right, so only the encoding is at fault.
  std::vector<std::uint8_t> uri_bad_utf8;
  put(uri_bad_utf8, 2, 4);
  uri_bad_utf8.push_back(0xC3);
  uri_bad_utf8.push_back(0x28);
  uri_bad_utf8.insert(uri_bad_utf8.end(), 16, 0);
  std::vector<std::uint8_t> uri_nul;
  put(uri_nul, 1, 4);
  uri_nul.push_back(0);
  uri_nul.insert(uri_nul.end(), 16, 0);
  // A complete page index with nothing after it.
  std::vector<std::uint8_t> page_no_rect;
  put(page_no_rect, 3, 8);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The slices of the good bytes end exactly between fields: 8 is the end of the stamp, and 16 +
  // 20 * 4 = 96 the end of the four characters. The huge counts would overflow 64 bits when
  // multiplied by an entry's size. The unknown kind gets 24 bytes, just what a page link needs, so
  // its length can't be the reason for refusal.
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"a stamp cut short", {1, 0, 0}},
      {"no character count", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
      {"no link count", std::vector<std::uint8_t>(good.begin(), good.begin() + 16 + 20 * 4)},
      {"the last byte missing", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"a byte left over",
       [&] {
         auto b = good;
         b.push_back(0);
         return b;
       }()},
      {"more characters than bytes", with_counts(std::numeric_limits<std::uint64_t>::max(), 0)},
      {"characters past the end", with_counts(2, 0)},
      {"more links than bytes", with_counts(0, std::uint64_t{1} << 60)},
      {"a surrogate", one_char(0xD800)},
      {"past Unicode", one_char(0x110000)},
      {"an unknown kind of link", one_link(9, std::vector<std::uint8_t>(24, 0))},
      {"an address longer than the bytes", one_link(1, uri_past_end)},
      {"an address that is no UTF-8", one_link(1, uri_bad_utf8)},
      {"an address holding a NUL", one_link(1, uri_nul)},
      {"a link without its rectangle", one_link(0, page_no_rect)},
  };
  for (const Case& c : cases) EXPECT_FALSE(page_reading_decode(c.bytes)) << c.what;
}

// A page's codes alone, as a search asks its process for them.
TEST(PageReadingBytes, CodesRoundTripAndMalformedCodesAreNone) {
  // The empty list must come back as an empty list, which is different from no result. 0x10FFFF is
  // the highest code point there is.
  for (const std::vector<std::uint32_t>& codes :
       {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{'A', 0x1F600, 10, 0xFFFD, 0x10FFFF}}) {
    const std::optional<std::vector<std::uint32_t>> back = page_codes_decode(page_codes_encode(codes));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, codes);
  }
  auto counted = [](std::uint64_t count, std::vector<std::uint32_t> codes, std::size_t extra = 0) {
    // An 8-byte count, then 4 bytes a code. With a count of 1, two codes leave 4 bytes over, and
    // extra adds a partial code of 2 bytes.
    std::vector<std::uint8_t> b;
    put(b, count, 8);
    for (std::uint32_t c : codes) put(b, c, 4);
    b.insert(b.end(), extra, 0);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"a count cut short", {1, 0}},
      {"more codes than bytes", counted(std::numeric_limits<std::uint64_t>::max(), {'A'})},
      {"fewer codes than bytes", counted(1, {'A', 'B'})},
      {"a code cut short", counted(1, {'A'}, 2)},
      {"a surrogate", counted(1, {0xDC00})},
      {"past Unicode", counted(1, {0x110000})},
  };
  for (const Case& c : cases) EXPECT_FALSE(page_codes_decode(c.bytes)) << c.what;
}

TEST(PageReadingsKept, OldestGoPastTheBoundAndGivenUpPagesReadEmptyUntilCleared) {
  PageReadings kept;
  // Each reading some 6 MiB: two fit, a third lets the oldest go (the one found last stays).
  auto big = [] {
    auto r = std::make_shared<PageReading>();
    // Sized by the character array alone, which makes up nearly all of a reading's memory.
    r->chars.resize((6u << 20) / sizeof(PageChar));
    return std::shared_ptr<const PageReading>(r);
  };
  kept.keep(0, big());
  kept.keep(1, big());
  // Looking a page up also renews it, so page 1 is now the oldest and goes when page 2 comes in.
  ASSERT_TRUE(kept.find(0));  // now the newest
  kept.keep(2, big());
  EXPECT_TRUE(kept.find(0));
  EXPECT_FALSE(kept.find(1));
  EXPECT_TRUE(kept.find(2));
  EXPECT_LE(kept.bytes(), kPageReadingsBytes);
  // One larger than the bound is kept alone.
  auto huge = std::make_shared<PageReading>();
  // At 20 MiB it exceeds the bound by itself, so everything else is dropped but the new reading
  // stays.
  huge->chars.resize((20u << 20) / sizeof(PageChar));
  kept.keep(3, huge);
  EXPECT_TRUE(kept.find(3));
  EXPECT_FALSE(kept.find(0));

  kept.give_up(5);
  // A page given up is found as an empty reading, not as null, so it can be told from a page that
  // was never read.
  const std::shared_ptr<const PageReading> given = kept.find(5);
  ASSERT_TRUE(given);
  EXPECT_TRUE(given->chars.empty() && given->links.empty());
  // Taken before clearing, since clearing must raise it as well as forget both the readings and
  // the pages given up.
  const std::uint64_t generation = kept.generation();
  kept.clear();
  EXPECT_GT(kept.generation(), generation);
  EXPECT_FALSE(kept.find(5));
  EXPECT_FALSE(kept.find(3));
  EXPECT_EQ(kept.bytes(), 0u);
}

}  // namespace
}  // namespace norvane
