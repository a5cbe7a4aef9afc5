/*
 * Reads version texts into three numbers and an optional label, and puts two such versions in
 * order. parse_semver cuts the text at its first "-", has valid_label check the label and
 * version_piece read the numbers, and answers nothing as soon as a piece fails. semver_cmp goes
 * through the numbers first and turns to label_cmp only when they are equal and both sides carry a
 * label.
 */
#include "updater/semver.h"

#include <algorithm>

namespace norvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<std::uint64_t> version_piece(std::string_view piece) {
  // At most nine digits keep the sum far below the 64-bit limit, so the loop needs no overflow
  // test. Leading zeros pass: "007" reads as 7.
  if (piece.empty() || piece.size() > 9) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : piece) {
    if (!is_digit(c)) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

bool valid_label(std::string_view label) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = label.find('.', start);
    const std::string_view id =
        label.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches "beta..2" and also "beta.", where the search goes on behind the last dot and finds
    // an empty identifier.
    if (id.empty()) return false;
    if (!std::all_of(id.begin(), id.end(), [](char c) { return is_digit(c) || is_alpha(c) || c == '-'; })) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::strong_ordering label_cmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    const bool a_done = i == a.size(), b_done = j == b.size();
    if (a_done && b_done) return std::strong_ordering::equal;
    if (a_done) return std::strong_ordering::less;
    if (b_done) return std::strong_ordering::greater;
    if (!is_digit(a[i]) || !is_digit(b[j])) {
      const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
      if (ca != cb) return ca <=> cb;
      ++i;
      ++j;
      continue;
    }
    std::size_t ie = i, je = j;
    while (ie < a.size() && is_digit(a[ie])) ++ie;
    while (je < b.size() && is_digit(b[je])) ++je;
    std::string_view ra = a.substr(i, ie - i), rb = b.substr(j, je - j);
    while (!ra.empty() && ra.front() == '0') ra.remove_prefix(1);
    while (!rb.empty() && rb.front() == '0') rb.remove_prefix(1);
    // With leading zeros gone, the longer run is the larger number, so runs too long for an
    // integer still compare correctly: "beta.10" comes after "beta.9".
    if (ra.size() != rb.size()) return ra.size() <=> rb.size();
    if (const int c = ra.compare(rb); c != 0) return c <=> 0;
    i = ie;
    j = je;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.find('+') != std::string_view::npos) return std::nullopt;
  std::string_view core = text;
  std::optional<std::string> pre;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    const std::string_view label = text.substr(dash + 1);
    if (label.empty() || !valid_label(label)) return std::nullopt;
    pre = std::string(label);
  }
  std::uint64_t parts[3];
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t dot = core.find('.', start);
    if ((k < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto n = version_piece(core.substr(start, k < 2 ? dot - start : std::string_view::npos));
    if (!n) return std::nullopt;
    parts[k] = *n;
    start = dot + 1;
  }
  return SemVer{parts[0], parts[1], parts[2], std::move(pre)};
}

std::strong_ordering semver_cmp(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The operands are swapped on purpose: a missing label ranks higher, so "1.0.0" is above
  // "1.0.0-beta".
  if (!a.pre || !b.pre) return b.pre.has_value() <=> a.pre.has_value();
  return label_cmp(*a.pre, *b.pre);
}

}  // namespace norvane
