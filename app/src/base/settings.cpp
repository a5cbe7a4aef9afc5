/*
 * Turns the settings record into JSON text and back. Writing streams values through Writer, which
 * keeps one element count per open container to place commas and indentation. Reading makes a
 * single pass with Reader, a recursive parser whose position and nesting depth are shared by its
 * methods and which fills the record as it goes. A fault throws ReadError from any depth, and
 * prefs_from_json turns it into a message, so a half-read record does not get out. Field names
 * stand both in the tables and in the writing functions, so a change to one needs the other.
 */
#include "base/settings.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "base/text.h"

namespace norvane {
namespace {

// ---------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------

// Shortest decimal text that reads back to the same value of the float's own width:
// plain notation with ".0" after whole numbers for magnitudes from 1e-5 to below 1e16,
// an exponent outside that; null for values that are not finite.
template <class F>
void append_float(std::string& out, F value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  // The shortest text depends on the type: the float 0.1 gives 1e-01, while the same value widened
  // to double would give 0.10000000149011612.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));  // [-]d[.ddd]e(+|-)dd
  // The sign is set aside so that the digit arithmetic below sees only digits; negative zero keeps
  // it and comes out as -0.0.
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  // Drops the point: 123.45 arrives as 1.2345e+02 and leaves the digits 12345 with exponent 2.
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exp = 0;
  std::string_view exp_text = text.substr(e + 1);
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  const bool exp_negative = exp_text.front() == '-';
  exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);
  if (exp_negative) exp = -exp;

  if (exp >= -5 && exp < 16) {
    if (exp >= 0) {
      // The number of digits before the point. For 123.45 it is 3, giving 123 and 45; for 1500 the
      // digits are 15 and it is 4, so two zeros are added and the result is 1500.0.
      const std::size_t whole = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, whole);
        out += '.';
        out.append(digits, whole);
      }
    } else {
      // Exponent -4 with digits 15 puts three zeros after the point: 0.00015.
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
  } else {
    // The exponent is written without a plus or padding: 1e16, 2.5e-7.
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exp);
  }
}

// A JSON string; invalid UTF-8 in the text becomes U+FFFD so that the file always reads back.
void append_string(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = valid_utf8(raw);
  out += '"';
  for (char ch : text) {
    // Unsigned, so that bytes of multi-byte characters, negative where char is signed, are not
    // taken for control characters below and pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Streams JSON in the compact form or in the pretty layout of the settings file: every
// member and element on its own line, two spaces per level, empty containers as [] and {}.
class Writer {
 public:
  // Calls must nest: each begin has its end, item precedes an array element, and key precedes a
  // member's value. The value that follows key takes no item of its own.
  explicit Writer(bool pretty) : pretty_(pretty) {}

  // Moves the text out, so it comes last, once every container has been closed.
  std::string take() { return std::move(out_); }

  void begin(char open) {
    out_ += open;
    counts_.push_back(0);
  }
  void end(char close) {
    const std::size_t n = counts_.back();
    // Popped before the line break, so that the closing bracket lines up with the line that opened
    // the container. An empty container gets no break and stays [] or {}.
    counts_.pop_back();
    if (n > 0 && pretty_) newline();
    out_ += close;
  }
  // Before each element of an array.
  void item() {
    // The count is 0 for the first element, which therefore gets no comma, and is raised in the
    // same step.
    if (counts_.back()++ > 0) out_ += ',';
    if (pretty_) newline();
  }
  // Before each member's value in an object.
  void key(std::string_view name) {
    item();
    append_string(out_, name);
    out_ += pretty_ ? ": " : ":";
  }

  void string(std::string_view s) { append_string(out_, s); }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void f32(float v) { append_float(out_, v); }
  void f64(double v) { append_float(out_, v); }
  template <class Int>
  void integer(Int v) {
    // Enough for the longest 64-bit integers, which take 20 characters, sign included.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  // Writes a value of the extra map by recursion. Signed and unsigned integers go separate ways so
  // that both 64-bit ranges are written exactly.
  void json(const nlohmann::json& j) {
    using T = nlohmann::json::value_t;
    switch (j.type()) {
      case T::boolean: boolean(j.get<bool>()); break;
      case T::number_integer: integer(j.get<std::int64_t>()); break;
      case T::number_unsigned: integer(j.get<std::uint64_t>()); break;
      // A value that is not finite becomes null here, which read_value accepts, so finite_or is
      // needed only for record fields.
      case T::number_float: f64(j.get<double>()); break;
      case T::string: string(j.get_ref<const std::string&>()); break;
      case T::array:
        begin('[');
        for (const auto& e : j) {
          item();
          json(e);
        }
        end(']');
        break;
      case T::object:  // the object's map keeps its keys sorted
        begin('{');
        for (const auto& [k, v] : j.items()) {
          key(k);
          json(v);
        }
        end('}');
        break;
      default: out_ += "null"; break;
    }
  }

 private:
  void newline() {
    out_ += '\n';
    // The depth is the number of open containers: members of the outermost object are indented by
    // two spaces, those one level further in by four.
    out_.append(2 * counts_.size(), ' ');
  }

  bool pretty_;
  std::string out_;
  std::vector<std::size_t> counts_;
};

// A value that would be written as null could not be read back and would throw the whole
// file away: a record field that is not finite is written as its default instead.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Writes the forms read_zoom takes: a bare name for the two fitting modes, or an object such as
// {"Scale":1.5} when a factor goes with it.
void write_zoom(Writer& w, const ZoomMode& zoom) {
  switch (zoom.kind) {
    case ZoomMode::Kind::FitWidth: w.string("FitWidth"); break;
    case ZoomMode::Kind::FitPage: w.string("FitPage"); break;
    case ZoomMode::Kind::Scale:
      w.begin('{');
      w.key("Scale");
      w.f32(finite_or(zoom.factor, 1.0f));
      w.end('}');
      break;
  }
}

// All five fields are written even at their defaults, because read_spot refuses an object that
// lacks any of them except "within".
void write_spot(Writer& w, const ReadingSpot& spot) {
  w.begin('{');
  w.key("path");
  w.string(spot.path);
  w.key("page");
  w.integer(spot.page);
  w.key("within");
  w.f32(finite_or(spot.within, 0.0f));
  w.key("zoom");
  write_zoom(w, spot.zoom);
  w.key("layout");
  // This name must be one of kLayoutNames; any other would make the whole file unreadable.
  w.string(page_layout_debug(spot.layout));
  w.end('}');
}

// ---------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------

struct ReadError {
  // Already ends with the line and column, so it can be shown as it is.
  std::string message;
  // Byte offset into the text, held to at most its length.
  std::size_t pos;
};

// Bounds the nesting of arrays and objects. The reader recurses for each level, so without a limit
// a deeply nested file could exhaust the stack.
constexpr int kMaxDepth = 128;

// A name's index is its case number in prefs_field and its place when the record is written as an
// array. A new field therefore goes at the end, with a case of its own there.
constexpr std::array<std::string_view, 10> kPrefsFields = {
    "recent",        "reading",       "last_layout",       "dark_pages",      "sidebar_visible",
    "sidebar_width", "check_updates", "last_update_check", "skipped_version", "extra"};
// The order matches the cases of the field lambda in read_spot.
constexpr std::array<std::string_view, 5> kSpotFields = {"path", "page", "within", "zoom", "layout"};
// The index found here is cast straight to PageLayout, so the order must follow that enum's
// values; the same holds for kZoomNames and ZoomMode::Kind.
constexpr std::array<std::string_view, 4> kLayoutNames = {"Continuous", "Single", "TwoPages", "TwoPagesContinuous"};
constexpr std::array<std::string_view, 3> kZoomNames = {"FitWidth", "FitPage", "Scale"};

template <std::size_t N>
std::optional<std::size_t> find_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names) {
  // Builds the list for error messages, such as `FitWidth`, `FitPage`, `Scale`.
  std::string s;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) s += ", ";
    s += '`';
    s += names[i];
    s += '`';
  }
  return s;
}

// JSON numbers use a point whatever the user's locale. Under a locale with a decimal comma, plain
// strtod would stop at the point and read 1.5 as 1. The locale object is made once and kept for
// the life of the program.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// A number token as it stands in the text.
struct Number {
  // A view into the reader's text, not a copy: it is not null-terminated, so the strtod family
  // needs a string made from it.
  std::string_view text;
  bool integer;  // no fraction and no exponent
  bool negative;
};

// A strict JSON reader that reads the settings record straight from the text, so that
// repeated keys, field types and positions can be checked as they come.
class Reader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit Reader(std::string_view text) : s_(text) {}

  // Reads the whole text as one record, from an object with named fields or an array in field
  // order. Fields that are absent keep the defaults of a new Prefs. Empty text fails in
  // invalid_type as an early end.
  Prefs prefs() {
    Prefs p;
    ws();
    if (peek() == '{') {
      std::array<bool, kPrefsFields.size()> seen{};
      read_map("struct Prefs", [&](const std::string& key, std::size_t key_pos) {
        const auto field = find_name(kPrefsFields, key);
        if (!field) {
          // An unknown field is dropped, but its value is still parsed, so a syntax error inside
          // it rejects the file.
          skip_value();
          return;
        }
        // A repeated field is an error here, while a repeated key inside "extra" is allowed.
        if (seen[*field]) fail("duplicate field `" + key + "`", key_pos);
        seen[*field] = true;
        prefs_field(p, *field);
      });
    } else if (peek() == '[') {
      std::size_t n = 0;
      std::size_t extra_pos = 0;
      read_seq("struct Prefs", [&] {
        // An array may be shorter than the field list, which leaves the later fields at their
        // defaults. Surplus elements are read and counted first, so that the error can give the
        // full length.
        if (n < kPrefsFields.size()) {
          prefs_field(p, n);
        } else {
          // Remembers where the first surplus element starts, for the error's position.
          if (n == kPrefsFields.size()) extra_pos = pos_;
          skip_value();
        }
        ++n;
      });
      if (n > kPrefsFields.size())
        fail("invalid length " + std::to_string(n) + ", expected struct Prefs with at most 10 elements", extra_pos);
    } else {
      invalid_type("struct Prefs");
    }
    ws();
    // Only whitespace may follow the record; text such as {} {} is refused.
    if (pos_ < s_.size()) fail("trailing characters", pos_);
    return p;
  }

 private:
  // --- the record's fields -------------------------------------------------------

  void prefs_field(Prefs& p, std::size_t field) {
    switch (field) {
      case 0:
        // Emptied first, so that the file's list replaces what the record already holds and does
        // not add to it.
        p.recent.clear();
        read_seq("a sequence", [&] { p.recent.push_back(read_string()); });
        break;
      case 1:
        p.reading.clear();
        read_seq("a sequence", [&] { p.reading.push_back(read_spot()); });
        break;
      case 2: p.last_layout = read_layout(); break;
      case 3: p.dark_pages = read_bool(); break;
      case 4: p.sidebar_visible = read_bool(); break;
      case 5: p.sidebar_width = read_f32(); break;
      case 6: p.check_updates = read_bool(); break;
      case 7: p.last_update_check = read_f64(); break;
      case 8: p.skipped_version = read_string(); break;
      case 9:
        p.extra.clear();
        read_map("a map", [&](const std::string& key, std::size_t) {
          p.extra[key] = read_value();  // a repeated key keeps its last value
        });
        break;
    }
  }

  // Reads one spot as an object or an array. The object may leave out only "within", which then
  // keeps its default; the array must have exactly five elements.
  ReadingSpot read_spot() {
    ReadingSpot spot;
    ws();
    // Reads field i for both forms, from its index in kSpotFields or from its place in the array.
    const auto field = [&](std::size_t i) {
      switch (i) {
        case 0: spot.path = read_string(); break;
        case 1: spot.page = read_u64(); break;
        case 2: spot.within = read_f32(); break;
        case 3: spot.zoom = read_zoom(); break;
        case 4: spot.layout = read_layout(); break;
      }
    };
    if (peek() == '{') {
      std::array<bool, kSpotFields.size()> seen{};
      read_map("struct ReadingSpot", [&](const std::string& key, std::size_t key_pos) {
        const auto i = find_name(kSpotFields, key);
        if (!i) {
          skip_value();
          return;
        }
        if (seen[*i]) fail("duplicate field `" + key + "`", key_pos);
        seen[*i] = true;
        field(*i);
      });
      for (std::size_t i = 0; i < kSpotFields.size(); ++i) {
        // read_map has just passed the closing brace, so one position back points the error at
        // that brace.
        if (!seen[i] && kSpotFields[i] != "within")
          fail("missing field `" + std::string(kSpotFields[i]) + "`", pos_ - 1);
      }
    } else if (peek() == '[') {
      const std::size_t start = pos_;
      std::size_t n = 0;
      read_seq("struct ReadingSpot", [&] {
        if (n < kSpotFields.size())
          field(n);
        else
          skip_value();
        ++n;
      });
      if (n != kSpotFields.size())
        fail("invalid length " + std::to_string(n) + ", expected struct ReadingSpot with 5 elements", start);
    } else {
      invalid_type("struct ReadingSpot");
    }
    return spot;
  }

  PageLayout read_layout() {
    // No layout carries a value, so with_value stays at its default N, which no index equals, and
    // the empty payload is not called.
    return static_cast<PageLayout>(read_variant("enum PageLayout", kLayoutNames, [] {}));
  }

  ZoomMode read_zoom() {
    // The payload sets the factor only for "Scale"; the fitting modes leave it at its default.
    ZoomMode zoom;
    zoom.kind = static_cast<ZoomMode::Kind>(read_variant(
        "enum ZoomMode", kZoomNames, [&] { zoom.factor = read_f32(); },
        static_cast<std::size_t>(ZoomMode::Kind::Scale)));
    return zoom;
  }

  // A variant by name: a bare string for a variant without a value, or an object with
  // exactly one member named after the variant, whose value is null for a variant without
  // a value and is read by `payload()` for variant `with_value`.
  template <std::size_t N, class Payload>
  std::size_t read_variant(const char* expected, const std::array<std::string_view, N>& names, Payload payload,
                           std::size_t with_value = N) {
    ws();
    const std::size_t start = pos_;
    if (peek() == '"') {
      const std::string name = parse_string();
      const auto i = find_name(names, name);
      if (!i) fail("unknown variant `" + name + "`, expected one of " + one_of(names), start);
      // A bare "Scale" is refused, since its factor would be missing.
      if (*i == with_value) fail("invalid type: unit variant, expected newtype variant", start);
      return *i;
    }
    if (peek() != '{') invalid_type(expected);
    // This object is read by hand and not by read_map, so it must count its own nesting level and
    // give it back at the end.
    enter(start);
    ++pos_;
    ws();
    if (peek() != '"') fail("invalid length 0, expected map with a single key", pos_);
    const std::size_t key_pos = pos_;
    const std::string name = parse_string();
    const auto i = find_name(names, name);
    if (!i) fail("unknown variant `" + name + "`, expected one of " + one_of(names), key_pos);
    ws();
    expect(':');
    ws();
    if (*i == with_value) {
      payload();
    } else if (!literal("null")) {
      invalid_type("unit");
    }
    ws();
    // A second member is refused: {"Scale":1.5,"FitPage":null} fails at the comma.
    if (peek() != '}') fail("expected map with a single key", pos_);
    ++pos_;
    leave();
    return *i;
  }

  bool read_bool() {
    ws();
    if (literal("true")) return true;
    if (literal("false")) return false;
    invalid_type("a boolean");
  }

  std::string read_string() {
    ws();
    if (peek() != '"') invalid_type("a string");
    return parse_string();
  }

  std::uint64_t read_u64() {
    ws();
    const std::size_t start = pos_;
    if (!starts_number()) invalid_type("u64");
    const Number n = parse_number();
    // Any minus sign is refused, even on -0.
    if (n.integer && n.negative) fail("invalid value: integer `" + std::string(n.text) + "`, expected u64", start);
    std::uint64_t v = 0;
    const auto res = std::from_chars(n.text.data(), n.text.data() + n.text.size(), v);
    // 3.0 fails for having a fraction. An integer past 64 bits also lands here:
    // 18446744073709551616 is reported as floating point `1.8446744073709552e19`.
    if (!n.integer || res.ec != std::errc())
      fail("invalid type: floating point `" + float_text(n) + "`, expected u64", start);
    return v;
  }

  float read_f32() {
    ws();
    const std::size_t start = pos_;
    if (!starts_number()) invalid_type("f32");
    const Number n = parse_number();
    const std::string text(n.text);
    // Converted straight to float, as going through double would round twice. A value such as 1e39
    // becomes infinite and is refused; one too small for a float is accepted, as zero or a
    // subnormal.
    const float v = strtof_l(text.c_str(), nullptr, c_locale());
    if (std::isinf(v)) fail("number out of range", start);
    return v;
  }

  double read_f64() {
    ws();
    const std::size_t start = pos_;
    if (!starts_number()) invalid_type("f64");
    const Number n = parse_number();
    const double v = number_to_double(n, start);
    return v;
  }

  // Any JSON value, kept as it was written.
  nlohmann::json read_value() {
    // Chooses the type from the first character and recurses into containers. In nested objects,
    // as in "extra" itself, the last of several equal keys wins.
    ws();
    const std::size_t start = pos_;
    switch (peek()) {
      case '{': {
        nlohmann::json obj = nlohmann::json::object();
        read_map("a map", [&](const std::string& key, std::size_t) { obj[key] = read_value(); });
        return obj;
      }
      case '[': {
        nlohmann::json arr = nlohmann::json::array();
        read_seq("a sequence", [&] { arr.push_back(read_value()); });
        return arr;
      }
      case '"': return parse_string();
      case 't':
      case 'f': return read_bool();
      case 'n':
        if (literal("null")) return nullptr;
        break;
      default:
        if (starts_number()) {
          const Number n = parse_number();
          // Integers stay integers while they fit: signed 64 bits with a minus, unsigned without.
          // A larger one falls through to double and may lose digits.
          if (n.integer) {
            const char* first = n.text.data();
            const char* last = first + n.text.size();
            if (n.negative) {
              std::int64_t v = 0;
              if (std::from_chars(first, last, v).ec == std::errc()) return v;
            } else {
              std::uint64_t v = 0;
              if (std::from_chars(first, last, v).ec == std::errc()) return v;
            }
          }
          return number_to_double(n, start);
        }
    }
    // Reached by a character that starts no value and by a broken null, such as nul.
    fail("expected value", start);
  }

  // Reads and discards a value, so ignored parts meet the same grammar and depth limit as used
  // ones.
  void skip_value() { (void)read_value(); }

  // --- containers ----------------------------------------------------------------

  // An array; `each()` reads one element.
  template <class Each>
  void read_seq(const char* expected, Each each) {
    ws();
    if (peek() != '[') invalid_type(expected);
    enter(pos_);
    ++pos_;
    ws();
    if (peek() == ']') {
      ++pos_;
      leave();
      return;
    }
    for (;;) {
      // The callback must consume exactly one element, leaving the position at whitespace, a comma
      // or the closing bracket.
      each();
      ws();
      if (peek() == ',') {
        ++pos_;
        ws();
        // JSON allows no comma before the closing bracket. Checking here gives a clearer message
        // than the element reader would.
        if (peek() == ']') fail("trailing comma", pos_);
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        break;
      }
      fail(at_end() ? "EOF while parsing a list" : "expected `,` or `]`", pos_);
    }
    leave();
  }

  // An object; `each(key, key_pos)` reads the member's value.
  template <class Each>
  void read_map(const char* expected, Each each) {
    ws();
    if (peek() != '{') invalid_type(expected);
    enter(pos_);
    ++pos_;
    ws();
    if (peek() == '}') {
      ++pos_;
      leave();
      return;
    }
    for (;;) {
      ws();
      if (peek() != '"') fail(at_end() ? "EOF while parsing an object" : "key must be a string", pos_);
      // Kept from before the key is parsed, so that a duplicate-field error can point at the key
      // and not at its value.
      const std::size_t key_pos = pos_;
      const std::string key = parse_string();
      ws();
      expect(':');
      // Called right after the colon, with any whitespace still ahead: the value readers skip it
      // themselves.
      each(key, key_pos);
      ws();
      if (peek() == ',') {
        ++pos_;
        ws();
        if (peek() == '}') fail("trailing comma", pos_);
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        break;
      }
      fail(at_end() ? "EOF while parsing an object" : "expected `,` or `}`", pos_);
    }
    leave();
  }

  void enter(std::size_t at) {
    // The level is raised before the test, so 128 nested containers pass and the next one fails.
    if (++depth_ > kMaxDepth) fail("recursion limit exceeded", at);
  }
  void leave() { --depth_; }

  // --- tokens --------------------------------------------------------------------

  bool at_end() const { return pos_ >= s_.size(); }
  // The end gives -1. Bytes are widened as unsigned, so that neither 0xFF nor a zero byte can be
  // mistaken for it.
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(s_[pos_]); }

  void ws() {
    while (!at_end()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  void expect(char c) {
    if (peek() != static_cast<unsigned char>(c))
      fail(at_end() ? "EOF while parsing a value" : std::string("expected `") + c + "`", pos_);
    ++pos_;
  }

  bool literal(std::string_view word) {
    // Moves on only when the word matches, so callers can try one word after another. What follows
    // is not looked at: in truex the x is left for the caller's next check to refuse.
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool starts_number() const {
    const int c = peek();
    return c == '-' || (c >= '0' && c <= '9');
  }

  Number parse_number() {
    // Takes the longest JSON number here and leaves its conversion to the caller, which knows the
    // type it wants.
    const std::size_t start = pos_;
    const auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
    Number n{{}, true, false};
    if (peek() == '-') {
      n.negative = true;
      ++pos_;
    }
    // A leading zero stands alone: 012 yields the token 0, and the 1 after it then fails as an
    // unexpected character.
    if (peek() == '0') {
      ++pos_;
    } else if (digit()) {
      while (digit()) ++pos_;
    } else {
      fail("invalid number", pos_);
    }
    if (peek() == '.') {
      n.integer = false;
      ++pos_;
      if (!digit()) fail("invalid number", pos_);
      while (digit()) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      // An exponent makes the number non-integer even when its value is whole, so 1e3 is not
      // accepted as a page.
      n.integer = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (!digit()) fail("invalid number", pos_);
      while (digit()) ++pos_;
    }
    n.text = s_.substr(start, pos_ - start);
    return n;
  }

  double number_to_double(const Number& n, std::size_t at) {
    const std::string text(n.text);
    const double v = strtod_l(text.c_str(), nullptr, c_locale());
    if (std::isinf(v)) fail("number out of range", at);
    return v;
  }

  static std::string float_text(const Number& n) {
    std::string out;
    // Shows the number as append_float would write it, so the message may differ from the file's
    // spelling: 1.50 appears as `1.5`.
    append_float(out, strtod_l(std::string(n.text).c_str(), nullptr, c_locale()));
    return out;
  }

  unsigned hex4() {
    // Reads exactly four digits in either case, high digit first: 00e9 gives 233.
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const int c = peek();
      unsigned d = 0;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        fail(at_end() ? "EOF while parsing a string" : "invalid escape", pos_);
      v = v * 16 + d;
      ++pos_;
    }
    return v;
  }

  // Length of the valid UTF-8 sequence at pos_, or 0.
  std::size_t utf8_length() const {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short by the end
    // of the text counts as invalid.
    const auto b = [&](std::size_t k) { return pos_ + k < s_.size() ? static_cast<unsigned char>(s_[pos_ + k]) : 0u; };
    const unsigned c = b(0);
    const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(k) >= lo && b(k) <= hi; };
    // Lead bytes start at C2, since C0 and C1 could only begin overlong forms. The narrower
    // second-byte ranges below shut out the rest: overlong forms after E0 and F0, surrogates after
    // ED, and values above U+10FFFF after F4.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c >= 0xE1 && c <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  std::string parse_string() {
    // The caller has checked that the position is at a quote. On return it is just past the
    // closing one.
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string", pos_);
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Line breaks and tabs inside a string must be escaped, as append_string does.
      if (c < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string", pos_);
      if (c >= 0x80) {
        const std::size_t len = utf8_length();
        if (len == 0) fail("invalid unicode code point", pos_);
        // The whole sequence is copied at once, so its continuation bytes are not examined again
        // as characters.
        out.append(s_.substr(pos_, len));
        pos_ += len;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      // Points just after the backslash, and is where errors about this escape are reported.
      const std::size_t esc = pos_;
      const int e = peek();
      ++pos_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone trailing surrogate in hex escape", esc);
          // Characters above U+FFFF are escaped as two surrogates, so a leading one must be
          // followed at once by an escaped trailing one.
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(pos_, 2) != "\\u") fail("lone leading surrogate in hex escape", esc);
            pos_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape", esc);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: fail(e < 0 ? "EOF while parsing a string" : "invalid escape", esc);
      }
    }
  }

  // --- errors --------------------------------------------------------------------

  // The value at pos_ is not of the expected form: name what was found there.
  [[noreturn]] void invalid_type(std::string_view expected) {
    // Saved first, because naming what was found moves the position on while the error belongs at
    // its start.
    const std::size_t start = pos_;
    std::string found;
    const int c = peek();
    if (c < 0) fail("EOF while parsing a value", start);
    if (c == '"') {
      found = "string ";
      // A string that is itself malformed throws its own error here, in place of the type error.
      append_string(found, parse_string());
    } else if (literal("true") || literal("false")) {
      found = "boolean `" + std::string(s_.substr(start, pos_ - start)) + "`";
    } else if (literal("null")) {
      found = "null";
    } else if (c == '[') {
      found = "sequence";
    } else if (c == '{') {
      found = "map";
    } else if (starts_number()) {
      const Number n = parse_number();
      found = n.integer ? "integer `" + std::string(n.text) + "`" : "floating point `" + float_text(n) + "`";
    } else {
      fail("expected value", start);
    }
    fail("invalid type: " + found + ", expected " + std::string(expected), start);
  }

  [[noreturn]] void fail(std::string message, std::size_t at) const {
    at = std::min(at, s_.size());
    // Both count from 1 and are worked out only on failure, by rescanning the text. Columns count
    // bytes, so a two-byte character before the fault adds two.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < at; ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw ReadError{message + " at line " + std::to_string(line) + " column " + std::to_string(column), at};
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// Writes every field in the order of kPrefsFields. Numbers that may not be finite go through
// finite_or, since a null in a record field would make the reader refuse the whole file.
std::string prefs_to_json(const Prefs& p, bool pretty) {
  Writer w(pretty);
  w.begin('{');
  w.key("recent");
  w.begin('[');
  for (const auto& path : p.recent) {
    w.item();
    w.string(path);
  }
  w.end(']');
  w.key("reading");
  w.begin('[');
  for (const auto& spot : p.reading) {
    w.item();
    write_spot(w, spot);
  }
  w.end(']');
  w.key("last_layout");
  w.string(page_layout_debug(p.last_layout));
  w.key("dark_pages");
  w.boolean(p.dark_pages);
  w.key("sidebar_visible");
  w.boolean(p.sidebar_visible);
  w.key("sidebar_width");
  // The fallback comes from a new Prefs, so it follows the default if that changes.
  w.f32(finite_or(p.sidebar_width, Prefs{}.sidebar_width));
  w.key("check_updates");
  w.boolean(p.check_updates);
  w.key("last_update_check");
  w.f64(finite_or(p.last_update_check, 0.0));
  w.key("skipped_version");
  w.string(p.skipped_version);
  w.key("extra");
  w.begin('{');
  for (const auto& [key, value] : p.extra) {
    w.key(key);
    w.json(value);
  }
  w.end('}');
  w.end('}');
  return w.take();
}

std::variant<Prefs, std::string> prefs_from_json(std::string_view text) {
  // Only ReadError becomes a message; other exceptions, such as a failed allocation, pass on to
  // the caller.
  try {
    return Reader(text).prefs();
  } catch (const ReadError& e) {
    return e.message;
  }
}

}  // namespace norvane
