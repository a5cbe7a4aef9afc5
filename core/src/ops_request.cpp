// The reader of edit requests. Its fault descriptions follow the usual texts of a
// JSON reader ("missing field `ops`", "invalid type: ..., expected ...") so the
// host can show them after "Bad engine request: ".
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "ops.h"

namespace norvane::core {

namespace {

using nlohmann::json;
using Fault = std::optional<ReadError>;

// The readers below answer a Fault, which is empty on success, so `if (auto f = ...) return f;`
// stops at the first error and hands it up unchanged. What a reader has written to its output
// before a fault is not to be used.
ReadError fault(std::string text) { return ReadError{std::move(text)}; }

// A float as the reader names it: the shortest text that reads back, with a ".0"
// when it would otherwise look like an integer.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Fixed notation can run long: 1e300 takes 301 digits, and 5e-324 takes "0." and 324 decimals.
  // 400 bytes hold either one with a sign.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(v);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Escapes quotes, backslashes and control characters so that a hostile or odd string can't break
// the message over several lines; UTF-8 sequences pass through byte by byte.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(ch)));
          out += hex;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out + "\"";
}

// How a faulty value is named inside a description.
std::string unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "unit value";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + float_text(v.get<double>()) + "`";
    case json::value_t::string: return "string " + quoted(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "unit value";
  }
}

// For a value of the wrong JSON kind. A number of the right kind but outside the range of its
// field is reported as "invalid value" by read_unsigned instead.
ReadError invalid_type(const json& v, std::string_view expected) {
  return fault("invalid type: " + unexpected(v) + ", expected " + std::string(expected));
}

ReadError missing_field(std::string_view name) { return fault("missing field `" + std::string(name) + "`"); }

// ---- scalar readers ----

// A non-negative JSON integer that fits T; `expected` names the field's type.
template <class T>
Fault read_unsigned(const json& v, const char* expected, T& out) {
  // The limit is widened to 64 bits so that the comparison happens before the narrowing cast. For
  // an 8-bit T, 255 passes and 256 is refused rather than wrapping to 0.
  constexpr std::uint64_t max = std::numeric_limits<T>::max();
  std::uint64_t value = 0;
  if (v.is_number_unsigned()) {
    value = v.get<std::uint64_t>();
  } else if (v.is_number_integer()) {
    // The JSON parser stores non-negative integers as unsigned, so a signed one is normally
    // negative. A json value built in code can also hold a positive signed number, which is
    // accepted.
    const auto s = v.get<std::int64_t>();
    if (s < 0) return fault("invalid value: " + unexpected(v) + ", expected " + expected);
    value = static_cast<std::uint64_t>(s);
  } else {
    // A number written as 5.0 is stored as a float and ends up here, although its value is whole.
    return invalid_type(v, expected);
  }
  if (value > max) return fault("invalid value: " + unexpected(v) + ", expected " + expected);
  out = static_cast<T>(value);
  return std::nullopt;
}

Fault read_usize(const json& v, std::size_t& out) { return read_unsigned(v, "usize", out); }

Fault read_f64(const json& v, double& out) {
  // Integers count as numbers too, so 12 is read as 12.0.
  if (!v.is_number()) return invalid_type(v, "f64");
  out = v.get<double>();
  return std::nullopt;
}

// An explicit null clears the value. An absent key never gets this far and leaves the member as
// its struct initialised it.
Fault read_optional_f64(const json& v, std::optional<double>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  double value = 0;
  if (auto f = read_f64(v, value)) return f;
  out = value;
  return std::nullopt;
}

Fault read_bool(const json& v, bool& out) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  out = v.get<bool>();
  return std::nullopt;
}

Fault read_string(const json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.get<std::string>();
  return std::nullopt;
}

Fault read_optional_string(const json& v, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  std::string value;
  if (auto f = read_string(v, value)) return f;
  out = std::move(value);
  return std::nullopt;
}

// An array of exactly N numbers.
template <std::size_t N>
Fault read_numbers(const json& v, std::array<double, N>& out) {
  // Elements are read before the length is judged, so the first bad element wins. With N = 4, [1,
  // "x"] reports the string, [1, 2] reports "invalid length 2, expected an array of length 4", and
  // five numbers report "invalid length 5, expected 4 elements in sequence".
  const std::string expected = "an array of length " + std::to_string(N);
  if (!v.is_array()) return invalid_type(v, expected);
  const std::size_t count = v.size();
  for (std::size_t i = 0; i < N; ++i) {
    if (i >= count) return fault("invalid length " + std::to_string(count) + ", expected " + expected);
    if (auto f = read_f64(v[i], out[i])) return f;
  }
  if (count > N) {
    return fault("invalid length " + std::to_string(count) + ", expected " + std::to_string(N) +
                 " elements in sequence");
  }
  return std::nullopt;
}

Fault read_rect(const json& v, EditRect& out) {
  std::array<double, 4> n{};
  if (auto f = read_numbers(v, n)) return f;
  // A corner that is not a finite number is kept as given, so the operation that uses
  // the box refuses it rather than min/max quietly dropping it.
  for (double c : n) {
    if (!std::isfinite(c)) {
      out = EditRect{n[0], n[1], n[2], n[3]};
      return std::nullopt;
    }
  }
  // The two corners may come in either order; the result has the smaller coordinates first: [10,
  // 50, 2, 20] becomes 2, 20, 10, 50.
  out = EditRect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
  return std::nullopt;
}

Fault read_color(const json& v, Rgb& out) { return read_numbers(v, out); }

// Null is allowed here, unlike in read_color: `"fill": null` clears the colour, while `"color":
// null` is refused because it is not an array.
Fault read_optional_color(const json& v, std::optional<Rgb>& out) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  Rgb c{};
  if (auto f = read_color(v, c)) return f;
  out = c;
  return std::nullopt;
}

Fault read_matrix(const json& v, Matrix& out) {
  std::array<double, 6> n{};
  if (auto f = read_numbers(v, n)) return f;
  out = Matrix{n[0], n[1], n[2], n[3], n[4], n[5]};
  return std::nullopt;
}

// Reads each item into a fresh T, so nothing carries over from one element to the next. An empty
// array is accepted; the first faulty element ends the reading.
template <class T>
Fault read_seq(const json& v, std::vector<T>& out, const std::function<Fault(const json&, T&)>& element) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const json& item : v) {
    T value{};
    if (auto f = element(item, value)) return f;
    out.push_back(std::move(value));
  }
  return std::nullopt;
}

Fault read_rects(const json& v, std::vector<EditRect>& out) {
  // The element type is spelled out because T can't be deduced from a lambda passed as a
  // std::function.
  return read_seq<EditRect>(v, out, [](const json& e, EditRect& r) { return read_rect(e, r); });
}

// ---- records ----

// One field of a record: its key, how its value is read, and whether it must be given.
struct Field {
  const char* name;
  bool required;
  // The readers capture the members they fill by reference, so the target must stay alive and in
  // place until read_fields is done.
  std::function<Fault(const json&)> read;
  // Set once the value has been read without a fault; it decides whether a required field is
  // missing.
  bool seen = false;
};

// Reads the entries of an object (in the object's key order, which is byte order)
// against the fields; unknown keys and `skip_key` are passed over. Missing
// required fields are reported after all keys, in field order.
Fault read_fields(const json& object, std::vector<Field>& fields, const char* skip_key = nullptr) {
  // With several bad values, key order decides which one is reported, not the order in the request
  // text: a bad "page" comes before a bad "y" even when "y" was written first.
  for (const auto& [key, value] : object.items()) {
    if (skip_key && key == skip_key) continue;
    for (Field& field : fields) {
      if (key != field.name) continue;
      if (auto f = field.read(value)) return f;
      field.seen = true;
      break;
    }
  }
  // Reached when every known key that was given has been read. For a TextSpec, {"x": "a"}
  // therefore reports the string in "x", not the missing "page", while {} reports "page".
  for (const Field& field : fields) {
    if (field.required && !field.seen) return missing_field(field.name);
  }
  return std::nullopt;
}

// Serves two layouts: the operation that carries one text's fields beside its "op" key, and the
// objects inside a "texts" array. It does not reset `t`, so callers pass a fresh TextSpec and
// fields left out keep their defaults.
Fault read_text_spec_fields(const json& object, TextSpec& t, const char* skip_key) {
  std::vector<Field> fields = {
      {"page", true, [&](const json& v) { return read_usize(v, t.page); }},
      {"x", true, [&](const json& v) { return read_f64(v, t.x); }},
      {"y", true, [&](const json& v) { return read_f64(v, t.y); }},
      {"size", true, [&](const json& v) { return read_f64(v, t.size); }},
      {"font", false, [&](const json& v) { return read_string(v, t.font); }},
      {"color", false, [&](const json& v) { return read_color(v, t.color); }},
      {"text", true, [&](const json& v) { return read_string(v, t.text); }},
      {"rotation", false, [&](const json& v) { return read_f64(v, t.rotation); }},
      {"invisible", false, [&](const json& v) { return read_bool(v, t.invisible); }},
      {"width", false, [&](const json& v) { return read_optional_f64(v, t.width); }},
      {"leading", false, [&](const json& v) { return read_optional_f64(v, t.leading); }},
  };
  return read_fields(object, fields, skip_key);
}

Fault read_text_spec(const json& v, TextSpec& out) {
  if (!v.is_object()) return invalid_type(v, "struct TextSpec");
  // Clears what the caller's object held, since optional fields that are absent are not written.
  out = TextSpec{};
  return read_text_spec_fields(v, out, nullptr);
}

Fault read_image_source(const json& v, ImageSource& out) {
  if (!v.is_object()) return invalid_type(v, "struct ImageSource");
  out = ImageSource{};
  std::vector<Field> fields = {
      {"path", true, [&](const json& x) { return read_string(x, out.path); }},
      {"format", true, [&](const json& x) { return read_string(x, out.format); }},
      {"width", false, [&](const json& x) { return read_unsigned(x, "u32", out.width); }},
      {"height", false, [&](const json& x) { return read_unsigned(x, "u32", out.height); }},
  };
  return read_fields(v, fields);
}

// The fields of one operation, the tag already known.
Fault read_op_fields(const json& object, std::size_t tag, Op& out) {
  // A case first emplaces its alternative in `out`, because the readers collected here refer to
  // members inside it. Nothing may replace that alternative until read_fields at the end has run,
  // or those references would dangle.
  std::vector<Field> fields;
  // Capturing the reference parameter binds to the member it refers to, so the reader stays valid
  // after this helper returns. The same holds for the three helpers below.
  const auto page = [&](std::size_t& p) {
    fields.push_back({"page", true, [&p](const json& v) { return read_usize(v, p); }});
  };
  const auto rects = [&](std::vector<EditRect>& r) {
    fields.push_back({"rects", true, [&r](const json& v) { return read_rects(v, r); }});
  };
  const auto matrix = [&](Matrix& m) {
    fields.push_back({"matrix", true, [&m](const json& v) { return read_matrix(v, m); }});
  };
  const auto op_index = [&](std::size_t& i) {
    fields.push_back({"op_index", true, [&i](const json& v) { return read_usize(v, i); }});
  };
  // The numbers are positions in kOpTags, as op_tag_visitor answers them. The order there and the
  // cases here must change together, or one operation would be read as another.
  switch (tag) {
    case 0: {
      auto& o = out.emplace<op::Redact>();
      page(o.page);
      rects(o.rects);
      fields.push_back({"fill", false, [&o](const json& v) { return read_optional_color(v, o.fill); }});
      fields.push_back({"keep_annotations", false, [&o](const json& v) { return read_bool(v, o.keep_annotations); }});
      break;
    }
    case 1: {
      auto& o = out.emplace<op::RemoveText>();
      page(o.page);
      rects(o.rects);
      break;
    }
    case 2: return read_text_spec_fields(object, out.emplace<op::AddText>().text, "op");
    case 3: {
      auto& o = out.emplace<op::AddTexts>();
      // The texts are objects of their own, so an "op" key inside one is merely an unknown key and
      // is passed over.
      fields.push_back({"texts", true, [&o](const json& v) {
                          return read_seq<TextSpec>(v, o.texts,
                                                    [](const json& e, TextSpec& t) { return read_text_spec(e, t); });
                        }});
      break;
    }
    case 4: {
      auto& o = out.emplace<op::AddRects>();
      page(o.page);
      rects(o.rects);
      fields.push_back({"color", false, [&o](const json& v) { return read_color(v, o.color); }});
      break;
    }
    case 5: {
      auto& o = out.emplace<op::AddImage>();
      page(o.page);
      fields.push_back({"image", true, [&o](const json& v) { return read_image_source(v, o.image); }});
      matrix(o.matrix);
      break;
    }
    case 6: {
      auto& o = out.emplace<op::MoveImage>();
      page(o.page);
      op_index(o.op_index);
      matrix(o.matrix);
      break;
    }
    case 7: {
      auto& o = out.emplace<op::DeleteImage>();
      page(o.page);
      op_index(o.op_index);
      break;
    }
    case 8: {
      auto& o = out.emplace<op::Compress>();
      fields.push_back({"max_ppi", true, [&o](const json& v) { return read_f64(v, o.options.max_ppi); }});
      // "u8" only names the type in the message; the limit enforced is that of the member's own
      // type.
      fields.push_back({"quality", true, [&o](const json& v) { return read_unsigned(v, "u8", o.options.quality); }});
      fields.push_back({"sizes_only", false, [&o](const json& v) { return read_bool(v, o.options.sizes_only); }});
      break;
    }
    // This operation has no parameters, so the object's other keys are not looked at.
    case 9: out.emplace<op::CompleteForm>(); return std::nullopt;
    case 10: {
      auto& o = out.emplace<op::Encrypt>();
      fields.push_back({"user_password", true, [&o](const json& v) { return read_string(v, o.user_password); }});
      // May be left out but not null, which read_string refuses. encrypt_document uses the user
      // password when the owner password is empty.
      fields.push_back({"owner_password", false, [&o](const json& v) { return read_string(v, o.owner_password); }});
      break;
    }
    // An operation added to kOpTags needs a case above; without one, `out` would keep its default
    // alternative and no fault would be reported.
    default: break;
  }
  return read_fields(object, fields, "op");
}

}  // namespace

// Answers the tag's index in kOpTags, the number read_op_fields switches on. The match is exact,
// including case, and an unknown tag is reported with the full list of accepted ones.
ReadResult<std::size_t> op_tag_visitor(const json& value) {
  if (!value.is_string()) return invalid_type(value, "variant identifier");
  const auto& tag = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kOpTags.size(); ++i) {
    if (tag == kOpTags[i]) return i;
  }
  std::string expected = "one of ";
  for (std::size_t i = 0; i < kOpTags.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += "`" + std::string(kOpTags[i]) + "`";
  }
  return fault("unknown variant `" + tag + "`, expected " + expected);
}

ReadResult<Op> deserialize_op(const json& value) {
  if (!value.is_object()) return invalid_type(value, "internally tagged enum Op");
  // The tag is looked up first, wherever it stands in the object, because it decides which fields
  // the rest is read against. A missing or unknown tag is thus reported before any fault in the
  // fields.
  const auto tag_it = value.find("op");
  if (tag_it == value.end()) return missing_field("op");
  auto tag = op_tag_visitor(*tag_it);
  if (auto* e = std::get_if<ReadError>(&tag)) return *e;
  Op op;
  if (auto f = read_op_fields(value, std::get<std::size_t>(tag), op)) return *f;
  return op;
}

// Wraps the internal reader, which fills an output parameter, into a result holding either the
// value or the error; a partly filled spec is dropped on a fault. deserialize_image_source does
// the same.
ReadResult<TextSpec> deserialize_text_spec(const json& value) {
  TextSpec spec;
  if (auto f = read_text_spec(value, spec)) return *f;
  return spec;
}

ReadResult<ImageSource> deserialize_image_source(const json& value) {
  ImageSource source;
  if (auto f = read_image_source(value, source)) return *f;
  return source;
}

// One bad operation refuses the whole request, so a caller never gets a shortened list. "ops"
// sorts before "password", so a fault in an operation is reported ahead of a bad password value.
// `{"ops": []}` is a valid request.
ReadResult<EditRequest> deserialize_edit_request(const json& value) {
  if (!value.is_object()) return invalid_type(value, "struct EditRequest");
  EditRequest request;
  std::vector<Field> fields = {
      {"password", false, [&](const json& v) { return read_optional_string(v, request.password); }},
      {"ops", true,
       [&](const json& v) {
         return read_seq<Op>(v, request.ops, [](const json& item, Op& op) -> Fault {
           auto read = deserialize_op(item);
           // Turns the result back into the Fault that read_seq expects; the operation itself is
           // moved into the element read_seq is about to append.
           if (auto* e = std::get_if<ReadError>(&read)) return *e;
           op = std::move(std::get<Op>(read));
           return std::nullopt;
         });
       }},
  };
  if (auto f = read_fields(value, fields)) return *f;
  return request;
}

}  // namespace norvane::core
