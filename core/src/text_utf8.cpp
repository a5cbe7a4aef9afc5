/*
 * Turns bytes into code points and back without a failure path. decode_utf8_lossy reads one
 * sequence per round, and utf8_lossy passes its code points through encode_utf8, so broken input
 * comes out as valid UTF-8.
 */
#include "text_utf8.h"

namespace norvane::core {

std::vector<char32_t> decode_utf8_lossy(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // A length of 0 marks a byte that starts nothing: a stray continuation byte, C0, C1, or F5 and
    // up.
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
      min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
      min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
      min = 0x10000;
    }
    // A lead byte that cannot start a sequence: one replacement for that byte.
    if (len == 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t taken = 1;
    // A byte that does not continue the sequence is left for the next round: E2 82 41 gives
    // U+FFFD, then A.
    while (taken < len && i + taken < text.size() && (byte(i + taken) & 0xC0) == 0x80) {
      cp = (cp << 6) | (byte(i + taken) & 0x3F);
      ++taken;
    }
    // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800, and its three bytes
    // become one U+FFFD.
    if (taken < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(cp);
    }
    i += taken;
  }
  return out;
}

// The range is not checked here; decode_utf8_lossy yields only code points that can be encoded.
std::string encode_utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // A first guess: one stray byte grows to the three of U+FFFD.
  out.reserve(bytes.size());
  for (const char32_t cp : decode_utf8_lossy(bytes)) out += encode_utf8(cp);
  return out;
}

}  // namespace norvane::core
