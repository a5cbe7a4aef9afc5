/*
 * Builds a PDF in memory and turns it into file bytes. Document numbers objects by appending
 * slots, and a reserved number can be referred to before put fills it, so objects can point at
 * each other. At the end, save walks the slots in number order, writes values through Writer,
 * which recurses through arrays and dictionaries, and notes where each object begins; the
 * cross-reference section is made from those offsets. Stream data is written as it is held, so any
 * compression has to come before save.
 */
#include "sample_pdf.h"

#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace norvane::core::pdf {

// Entries go through set, so a key listed twice keeps its first place and takes the last value.
Dict::Dict(std::initializer_list<std::pair<std::string, Object>> entries) {
  for (const auto& [k, v] : entries) set(k, v);
}

Dict& Dict::set(std::string_view key, Object value) {
  if (Object* old = get(key)) {
    *old = std::move(value);
  } else {
    entries_.emplace_back(std::string(key), std::move(value));
  }
  return *this;
}

const Object* Dict::get(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return &v;
  }
  return nullptr;
}

// The pointer leads into the entry vector: appending another key may move the entries and leave it
// dangling.
Object* Dict::get(std::string_view key) {
  for (auto& [k, v] : entries_) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Order counts: the same entries set in a different order compare unequal.
bool Dict::operator==(const Dict& other) const { return entries_ == other.entries_; }

Stream make_stream(Dict dict, std::string data) {
  // A /Length already among the entries is overwritten where it stands, so it agrees with the
  // data.
  dict.set("Length", static_cast<std::int64_t>(data.size()));
  return Stream{std::move(dict), std::move(data)};
}

namespace {

// One deflate state per thread, reset between streams: a fresh state costs about
// 270 KB of allocation each time, which dominates documents of many small streams.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&z_, Z_BEST_COMPRESSION) != Z_OK) throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string compress(std::string_view data) {
    // Clears what the previous run left behind, total_out included, which gives the output's
    // length below.
    if (deflateReset(&z_) != Z_OK) throw std::bad_alloc();
    std::string out(deflateBound(&z_, static_cast<uLong>(data.size())), '\0');
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::bad_alloc();  // the bound always suffices
    out.resize(z_.total_out);
    return out;
  }

 private:
  z_stream z_{};
};

}  // namespace

std::string zlib_compress(std::string_view data) {
  // zlib's buffer counts are 32-bit; this limit keeps the casts in compress from cutting the input
  // size or the slightly larger bound.
  if (data.size() > 0x7FFFFFFFu) throw std::length_error("stream too large to compress");
  thread_local Deflater deflater;
  return deflater.compress(data);
}

std::optional<std::string> flate_if_smaller(std::string_view data) {
  std::string packed;
  try {
    packed = zlib_compress(data);
  } catch (...) {
    return std::nullopt;
  }
  // For 100 bytes of data, 80 packed bytes pass (99 < 100) and 81 do not. Adding on the left
  // avoids the unsigned wrap that data.size() - 19 would have for short data.
  if (!(std::uint64_t{packed.size()} + 19 < data.size())) return std::nullopt;
  return packed;
}

// The stream is changed only once the packed data is ready, so a false return or an exception
// leaves it as it was. An existing /Filter is replaced, not chained, so the data must come in
// unencoded.
bool flate_stream(Stream& stream, bool only_if_smaller) {
  std::string packed;
  if (only_if_smaller) {
    std::optional<std::string> smaller = flate_if_smaller(stream.data);
    if (!smaller) return false;
    packed = std::move(*smaller);
  } else {
    packed = zlib_compress(stream.data);
  }
  stream.data = std::move(packed);
  stream.dict.set("Length", static_cast<std::int64_t>(stream.data.size()));
  stream.dict.set("Filter", name("FlateDecode"));
  return true;
}

// --- Document -----------------------------------------------------------------

Ref Document::reserve() {
  // The number is the slot count after appending: the first object is 1, and 0 is never handed
  // out.
  objects_.emplace_back(std::monostate{});
  return Ref{static_cast<std::uint32_t>(objects_.size())};
}

Ref Document::add(Object value) {
  objects_.emplace_back(std::move(value));
  return Ref{static_cast<std::uint32_t>(objects_.size())};
}

Ref Document::add(Stream stream) {
  objects_.emplace_back(std::move(stream));
  return Ref{static_cast<std::uint32_t>(objects_.size())};
}

// Storing under an unknown number throws, while the get functions answer it with nullptr.
Document::Slot& Document::slot(Ref ref) {
  if (ref.num == 0 || ref.num > objects_.size()) throw std::out_of_range("no such object number");
  return objects_[ref.num - 1];
}

void Document::put(Ref ref, Object value) { slot(ref) = std::move(value); }
void Document::put(Ref ref, Stream stream) { slot(ref) = std::move(stream); }

// The pointer leads into the slot vector, so a later add or reserve may invalidate it.
Object* Document::get(Ref ref) {
  if (ref.num == 0 || ref.num > objects_.size()) return nullptr;
  return std::get_if<Object>(&objects_[ref.num - 1]);
}

const Stream* Document::get_stream(Ref ref) const {
  if (ref.num == 0 || ref.num > objects_.size()) return nullptr;
  return std::get_if<Stream>(&objects_[ref.num - 1]);
}

// A stream's own dictionary is not reached this way, because get gives nullptr for a stream slot.
Dict* Document::get_dict(Ref ref) {
  Object* o = get(ref);
  return o ? o->as<Dict>() : nullptr;
}

// --- Writing values -------------------------------------------------------------

std::string shortest_float(float value) {
  if (value == 0) return "0";  // also -0
  char buf[64];
  // PDF numbers have no exponent form, hence fixed. Very small floats need many zeros after the
  // point, which the 64 bytes leave room for.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

namespace {

// Bytes outside the printable range, delimiters and the escape sign itself become # and two hex
// digits: "A B" is written /A#20B. Looping over unsigned char keeps the table index within 0 to 15
// for bytes above 0x7F.
void write_name(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  out += '/';
  for (unsigned char c : text) {
    const bool delimiter = c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
                           c == '}' || c == '/' || c == '%' || c == '#';
    if (c < 0x21 || c > 0x7E || delimiter) {
      out += '#';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

// Parentheses are escaped even when balanced, so no pairing has to be tracked.
void write_literal(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";  // a raw carriage return would be read back as a line feed
    } else {
      out += c;
    }
  }
  out += ')';
}

void write_hex(std::string& out, std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  out += '<';
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  out += '>';
}

void write_dict(std::string& out, const Dict& dict) {
  out += "<<";
  for (const auto& [key, value] : dict.entries()) {
    out += ' ';
    write_name(out, key);
    out += ' ';
    write_object(out, value);
  }
  out += " >>";
}

// Each alternative of Object::Value has its own overload. The wrapper types decide the form: the
// same three letters come out as /Ada, (Ada) or <416461>.
struct Writer {
  std::string& out;
  void operator()(const Null&) const { out += "null"; }
  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(std::int64_t i) const { out += std::to_string(i); }
  void operator()(const Real& r) const {
    std::string text = shortest_float(r.value);
    // A real 612 becomes 612.0, while the integer 612 stays 612.
    if (text.find('.') == std::string::npos) text += ".0";  // keep the kind visible
    out += text;
  }
  void operator()(const Name& n) const { write_name(out, n.text); }
  void operator()(const std::string& s) const { write_literal(out, s); }
  void operator()(const HexString& h) const { write_hex(out, h.bytes); }
  void operator()(const Array& a) const {
    out += '[';
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i) out += ' ';
      write_object(out, a[i]);
    }
    out += ']';
  }
  void operator()(const Dict& d) const { write_dict(out, d); }
  void operator()(const Ref& r) const {
    out += std::to_string(r.num);
    out += " 0 R";
  }
};

void write_indirect_head(std::string& out, std::uint32_t num) {
  out += std::to_string(num);
  out += " 0 obj\n";
}

// The line feed before endstream is not data and not counted in /Length. That entry is written as
// the dictionary holds it, so whoever changes the data directly must update it.
void write_stream(std::string& out, const Stream& s) {
  write_dict(out, s.dict);
  out += "\nstream\n";
  out += s.data;
  out += "\nendstream";
}

// Highest byte first: 258 in 4 bytes gives 00 00 01 02. Bits above the width are dropped, so the
// value must fit.
void put_be(std::string& out, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

void write_object(std::string& out, const Object& value) { std::visit(Writer{out}, value.v); }

std::string to_text(const Object& value) {
  std::string out;
  write_object(out, value);
  return out;
}

std::string save(const Document& doc, XrefForm form) {
  // The second line is a comment of bytes above 0x7F, the customary sign that the file is binary.
  std::string out = "%PDF-" + doc.version() + "\n%\xE2\xE3\xCF\xD3\n";
  const auto& slots = doc.slots();
  std::vector<std::size_t> offsets;
  offsets.reserve(slots.size() + 1);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Taken before the head is written, because a cross-reference offset must point at the
    // object's number.
    offsets.push_back(out.size());
    write_indirect_head(out, static_cast<std::uint32_t>(i + 1));
    if (const auto* o = std::get_if<Object>(&slots[i])) {
      write_object(out, *o);
    } else if (const auto* s = std::get_if<Stream>(&slots[i])) {
      write_stream(out, *s);
    } else {
      out += "null";
    }
    out += "\nendobj\n";
  }

  if (form == XrefForm::Table) {
    const std::size_t xref_at = out.size();
    out += "xref\n0 " + std::to_string(slots.size() + 1) + "\n";
    // Object 0 heads the list of free numbers, which is why the counts are one more than the
    // slots.
    out += "0000000000 65535 f \n";
    char line[32];
    for (std::size_t off : offsets) {
      // Readers find entries by multiplying, so each must be exactly 20 bytes, counting the space
      // before the line feed. With version 1.7 the header takes 15 bytes, so object 1 gives
      // "0000000015 00000 n ".
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      out += line;
    }
    Dict trailer;
    trailer.set("Size", static_cast<std::int64_t>(slots.size() + 1));
    for (const auto& [k, v] : doc.trailer().entries()) {
      // /Size follows from the slots, so one set by the caller is ignored.
      if (k != "Size") trailer.set(k, v);
    }
    out += "trailer\n";
    write_dict(out, trailer);
    out += "\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
    return out;
  }

  // Cross-reference stream: the next number, entries of type (1 byte), offset
  // (4 bytes) and generation (2 bytes), the stream listing itself too.
  const std::uint32_t xref_num = static_cast<std::uint32_t>(slots.size() + 1);
  const std::size_t xref_at = out.size();
  // This is the largest offset in the table, so one check covers every 4-byte field.
  if (xref_at > 0xFFFFFFFFu) throw std::length_error("file too large for the cross-reference stream");
  std::string table;
  // The free entry for object 0: type 0, next free number 0, generation 65535.
  put_be(table, 0, 1);
  put_be(table, 0, 4);
  put_be(table, 0xFFFF, 2);
  offsets.push_back(xref_at);
  for (std::size_t off : offsets) {
    put_be(table, 1, 1);
    put_be(table, off, 4);
    put_be(table, 0, 2);
  }
  Dict dict;
  dict.set("Type", name("XRef"));
  // With three objects the stream is number 4, so /Size is 5 and the table holds five entries of 7
  // bytes, 35 in all.
  dict.set("Size", static_cast<std::int64_t>(xref_num + 1));
  dict.set("Index", Array{0, static_cast<std::int64_t>(xref_num + 1)});
  dict.set("W", Array{1, 4, 2});
  for (const auto& [k, v] : doc.trailer().entries()) {
    // This form has no separate trailer, so its entries go into the stream's dictionary. Keys
    // describing the table itself are held back, since set would replace the values computed
    // above.
    if (k != "Size" && k != "Type" && k != "Index" && k != "W" && k != "Length") dict.set(k, v);
  }
  Stream xref = make_stream(std::move(dict), std::move(table));
  write_indirect_head(out, xref_num);
  write_stream(out, xref);
  out += "\nendobj\n";
  out += "startxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return out;
}

}  // namespace norvane::core::pdf
