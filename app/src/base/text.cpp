/*
 * Builds display texts, hex digests and re-encoded strings, with no state kept between calls, so
 * results depend only on the arguments; set_status alone also reads a clock. Letter case is
 * changed byte by byte and for ASCII only, while anything that must understand UTF-8 goes through
 * the core functions. Size texts all take their digits from one locale-independent formatter.
 */
#include "base/text.h"

#include <sodium.h>

#include <charconv>

#include "text_utf8.h"

namespace norvane {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they never fall in this range.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string join_comma(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  std::string out = texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) {
    // With three texts, i = 1 adds ", " and i = 2, the last, adds " and ".
    out += (i + 1 == texts.size()) ? " and " : ", ";
    out += texts[i];
  }
  return out;
}

std::string as_sentence(std::string clause) {
  if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
  // The empty test must come first, as back() needs a character; an empty clause becomes ".".
  if (clause.empty() || clause.back() != '.') clause += '.';
  return clause;
}

std::string as_clause(std::string sentence) {
  // The second byte decides: "PDFium" has 'D' there and keeps its 'P', while "A file" has a space
  // and becomes "a file".
  const bool word_of_capitals = sentence.size() > 1 && sentence[1] >= 'A' && sentence[1] <= 'Z';
  if (!sentence.empty() && sentence[0] >= 'A' && sentence[0] <= 'Z' && !word_of_capitals)
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return sentence;
}

namespace {

// `value` with `decimals` digits after the point, rounded to nearest with an exact half
// going to the even digit; the same in every locale.
std::string fixed(double value, int decimals) {
  // The longest text asked for here, 2^64 - 1 bytes in GB, takes 14 characters; res.ec is not
  // checked, so larger values or more decimals need the buffer size rechecked.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

}  // namespace

std::string format_byte_size(std::uint64_t n) {
  const double d = static_cast<double>(n);
  if (n < 1000) return std::to_string(n) + " bytes";
  // 1500 gives 1.5 and so "2 KB"; 2500 gives 2.5, which also goes to the even "2 KB".
  if (n < 1000000) return fixed(d / 1000.0, 0) + " KB";
  if (n < 1000000000) return fixed(d / 1000000.0, 1) + " MB";
  return fixed(d / 1000000000.0, 2) + " GB";
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(2 * sizeof digest, '0');
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  // The explicit span selects the other overload; passing the string_view on would call this one
  // again.
  return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string valid_utf8(std::string_view text) { return core::utf8_lossy(text); }

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (char32_t cp : core::decode_utf8_lossy(utf8)) {
    if (cp >= 0x10000) {
      // For U+1F600, v is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give
      // 0xDE00.
      const char32_t v = cp - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  out += core::encode_utf8(cp);
}

std::string debug_quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up don't compare as below 0x20 and UTF-8 text passes through
  // unescaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 16) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void set_status(std::optional<StatusLine>& status, std::string message) {
  // A steady clock keeps the message's age right when the system time is changed.
  status = StatusLine{std::move(message), std::chrono::steady_clock::now()};
}

std::string shorten_at_word(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
  if (measure(text) <= width) return std::string(text);
  // Word ends, from the last: the text before each space.
  for (std::size_t end = text.rfind(' '); end != std::string_view::npos && end > 0; end = text.rfind(' ', end - 1)) {
    std::string_view head = text.substr(0, end);
    while (!head.empty() && (head.back() == ' ' || head.back() == ',' || head.back() == ';' || head.back() == ':'))
      head.remove_suffix(1);
    // Only spaces and punctuation precede this cut, so every earlier one would be empty too.
    if (head.empty()) break;
    // Measured with the "…" included, since the whole shown text must fit.
    std::string shown = std::string(head) + "…";
    if (measure(shown) <= width) return shown;
  }
  return std::string();
}

}  // namespace norvane
