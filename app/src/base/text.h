// Small text helpers shared across the program, and a document's status line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The text with A–Z turned into a–z (other bytes as they are).
std::string ascii_lower(std::string text);

// Whether the code point is Unicode White_Space: the ASCII and Unicode spaces and line
// breaks.
bool is_white_space(std::uint32_t c);

// "A", "A and B", "A, B and C".
std::string join_comma(const std::vector<std::string>& texts);

// A clause that stands as a sentence: its first letter raised, a full stop added unless
// it ends with one. "the disk is full" gives "The disk is full.".
std::string as_sentence(std::string clause);

// A sentence that follows a colon: its first letter lowered (not in a word of capitals
// such as "PDFium"), its final full stop dropped. "The disk is full." gives "the disk
// is full".
std::string as_clause(std::string sentence);

// Byte counts in 1000-based units: "999 bytes", "2 KB", "1.2 MB", "1.00 GB".
std::string format_byte_size(std::uint64_t bytes);

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The text as UTF-16 code units, surrogate pairs beyond U+FFFF; every invalid UTF-8
// sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view utf8);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void append_utf8(std::string& out, std::uint32_t cp);

// The text in double quotes with quotes, backslashes and control characters escaped, as
// state and report lines show texts.
std::string debug_quoted(std::string_view text);

// The text as it fits `width` by `measure` (the width a text takes): whole when it fits,
// else cut after its last whole word that leaves room for "…", with the "…"; empty when
// not even the first word fits so. Trailing spaces and commas before the "…" go.
std::string shorten_at_word(std::string_view text, float width, const std::function<float(std::string_view)>& measure);

// A short message shown in the view bar for a few seconds.
struct StatusLine {
  std::string text;
  std::chrono::steady_clock::time_point at;
};

void set_status(std::optional<StatusLine>& status, std::string message);

}  // namespace norvane
