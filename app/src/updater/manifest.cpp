/*
 * Turns the manifest's JSON into a typed record and formats parts of it as text. Parsing is strict
 * about what an offer depends on and lenient about extras: a bad required member rejects the whole
 * document, while a bad optional one is treated as absent. It checks types only; whether the
 * values make sense, such as the digest's length, is left to the offer rules. The date text reads
 * the stored string on demand, so an odd date doesn't reject a release.
 */
#include "updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/numbers.h"
#include "base/text.h"
#include "updater/update_site.h"

namespace norvane {

namespace {

using Json = nlohmann::json;

// Empty text counts as blank too, because all_of is true for an empty range.
bool blank(const std::string& text) {
  const std::u16string units = to_utf16(text);
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return is_white_space(c); });
}

// The pointer refers into the document and is valid only as long as that is. Null means the key is
// absent, which differs from a member holding JSON null.
const Json* member(const Json& doc, const char* key) {
  auto it = doc.find(key);
  return it == doc.end() ? nullptr : &*it;
}

// On false, the output is left as it was.
bool take_text(const Json& doc, const char* key, std::string& out) {
  const Json* v = member(doc, key);
  if (!v || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

// A non-negative whole JSON number written without fraction, exponent or sign.
bool take_count(const Json& doc, const char* key, std::uint64_t& out) {
  const Json* v = member(doc, key);
  // The parser stores 5 as unsigned, -5 as signed and 5.0 or 5e0 as floating point, so this one
  // test sorts them out. A whole number too large for 64 bits becomes floating point and is
  // refused instead of wrapping round.
  if (!v || !v->is_number_unsigned()) return false;
  out = v->get<std::uint64_t>();
  return true;
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + debug_quoted(texts[i]);
  return out + "]";
}

}  // namespace

Expected<Manifest, UpdateError> parse_manifest(std::string_view body) {
  const UpdateError unreadable{UpdateErrorKind::Malformed,
                               fmt::format("The release information on {} can’t be read.", builtin_update_host())};
  // With exceptions turned off, a syntax error yields a discarded value, which is tested next. A
  // valid document that isn't an object, such as a bare array, gets the same error.
  const Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return unexpected(unreadable);
  Manifest m;
  const Json* arch = member(doc, "architectures");
  if (!arch || !arch->is_array()) return unexpected(unreadable);
  // One entry that isn't a string rejects the manifest. An empty list passes here and fails later,
  // in the architecture rule.
  for (const Json& a : *arch) {
    if (!a.is_string()) return unexpected(unreadable);
    m.architectures.push_back(a.get<std::string>());
  }
  // Notes are for display, so entries that aren't text or are blank are dropped one by one, and a
  // missing list means no notes.
  if (const Json* notes = member(doc, "notes"); notes && notes->is_array()) {
    for (const Json& n : *notes) {
      if (n.is_string() && !blank(n.get<std::string>())) m.notes.push_back(n.get<std::string>());
    }
  }
  // Absent and mistyped members give the same error, so the message doesn't tell which one was at
  // fault.
  if (!take_text(doc, "app", m.app) || !take_text(doc, "version", m.version) ||
      !take_text(doc, "minimumSystemVersion", m.minimum_system_version) || !take_text(doc, "url", m.url) ||
      !take_text(doc, "sha256", m.sha256) || !take_text(doc, "signature", m.signature) ||
      !take_count(doc, "build", m.build) || !take_count(doc, "size", m.size)) {
    return unexpected(unreadable);
  }
  if (const Json* at = member(doc, "publishedAt"); at && at->is_string()) m.published_at = at->get<std::string>();
  if (const Json* c = member(doc, "critical"); c && c->is_boolean()) m.critical = c->get<bool>();
  return m;
}

std::optional<std::string> release_date_text(const Manifest& release) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  if (!release.published_at) return std::nullopt;
  const std::string_view at = *release.published_at;
  // For "2026-11-18T12:00:00Z" the dashes are at 4 and 7, giving year "2026", month "11" and the
  // two characters after the second dash, "18", as the day. What follows the day isn't looked at.
  const std::size_t first = at.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = at.find('-', first + 1);
  // At least two characters must follow the second dash, so that the day can be cut out whole.
  if (second == std::string_view::npos || at.size() - (second + 1) < 2) return std::nullopt;
  const std::string_view year = at.substr(0, first);
  if (year.size() != 4 || !std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::string_view month_text = at.substr(first + 1, second - first - 1);
  if (month_text.empty() || month_text.front() == '+') return std::nullopt;
  const auto month = parse_unsigned<std::uint64_t>(month_text);
  const auto day = parse_unsigned<std::uint64_t>(at.substr(second + 1, 2));
  if (!month || *month < 1 || *month > 12 || !day || *day < 1 || *day > 31) return std::nullopt;
  // The month is known to be 1 to 12 here, so the index stays within the table. Day and month are
  // numbers by now, so a leading zero is gone, while the year is copied as written.
  return fmt::format("{} {} {}", *day, kMonths[*month - 1], year);
}

// The doubled braces in the format string print as single ones. An absent date shows as None,
// which keeps it apart from an empty one, Some("").
std::string debug_text(const Manifest& m) {
  return fmt::format(
      "Manifest {{ app: {}, version: {}, build: {}, minimum_system_version: {}, architectures: {}, url: {}, "
      "size: {}, sha256: {}, signature: {}, published_at: {}, notes: {}, critical: {} }}",
      debug_quoted(m.app), debug_quoted(m.version), m.build, debug_quoted(m.minimum_system_version),
      quoted_list(m.architectures), debug_quoted(m.url), m.size, debug_quoted(m.sha256), debug_quoted(m.signature),
      m.published_at ? "Some(" + debug_quoted(*m.published_at) + ")" : std::string("None"), quoted_list(m.notes),
      m.critical);
}

}  // namespace norvane
