// Whole numbers as people and scripts type them.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace norvane {

// Digits with one optional leading "+", no overflow.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The page count of `--make-sample <out.pdf> [pages]`: digits with one optional
// leading "+", fitting in 64 bits; anything else is no page count. The automation's
// counts and the go-to-page entry read their numbers the same way.
inline std::optional<std::uint64_t> parse_page_count(std::string_view text) {
  return parse_unsigned<std::uint64_t>(text);
}

}  // namespace norvane
