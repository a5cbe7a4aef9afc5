/*
 * Splits and trims UTF-8 text at Unicode white space, such as the no-break space, which a
 * byte-wise test would miss. Both functions decode to code points, test them with is_unicode_space
 * and encode what they keep into new strings.
 */
#include "modes/annotate/unicode_space.h"

#include "text_utf8.h"

namespace norvane {

bool is_unicode_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<std::string> split_unicode_space(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char32_t c : core::decode_utf8_lossy(text)) {
    if (is_unicode_space(c)) {
      // A run of spaces finds `current` empty after its first one, so "a", two spaces, "b" gives
      // two tokens.
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += core::encode_utf8(c);
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

std::string trim_unicode_space(std::string_view text) {
  const std::vector<char32_t> cps = core::decode_utf8_lossy(text);
  // For text that is all white space `begin` reaches `end`, and the result is empty.
  std::size_t begin = 0, end = cps.size();
  while (begin < end && is_unicode_space(cps[begin])) ++begin;
  while (end > begin && is_unicode_space(cps[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) out += core::encode_utf8(cps[i]);
  return out;
}

}  // namespace norvane
