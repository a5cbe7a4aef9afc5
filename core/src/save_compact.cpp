#include "save_compact.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "work_pool.h"

namespace norvane::core {

namespace {

constexpr std::size_t kPerStream = 100;  // objects in one object stream at most
constexpr std::string_view kObjectEnd = "\nendobj\n";

// One object of the plain file: where its whole text lies, and for an object other
// than a stream where its value lies inside it.
struct Placed {
  int number = 0;
  std::size_t begin = 0, end = 0;
  std::size_t value_begin = 0, value_end = 0;
  bool stream = false;
};

// The plain file taken apart.
struct Plain {
  std::string_view header;      // everything before the first object
  std::vector<Placed> objects;  // by object number, from 1
  std::string trailer_entries;  // the trailer's entries other than /Size
};

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// Whether the name `key` (with its slash) stands whole anywhere in `text`.
bool names(std::string_view text, std::string_view key) {
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const std::size_t after = at + key.size();
    if (after == text.size() || is_space(text[after]) || is_delimiter(text[after])) return true;
  }
  return false;
}

// The trailer dictionary's entries without its /Size, which must be `size`; nothing
// when the trailer is not the plain writer's or holds an entry that a cross-reference
// stream's dictionary gives a meaning of its own.
std::optional<std::string> trailer_entries(std::string_view dict, long long size) {
  while (!dict.empty() && is_space(dict.front())) dict.remove_prefix(1);
  while (!dict.empty() && is_space(dict.back())) dict.remove_suffix(1);
  if (dict.size() < 4 || dict.substr(0, 2) != "<<" || dict.substr(dict.size() - 2) != ">>") return std::nullopt;
  std::string_view inner = dict.substr(2, dict.size() - 4);
  static constexpr std::array<std::string_view, 12> kTaken = {"/Type",         "/W",    "/Index",   "/Filter",
                                                              "/Length",       "/F",    "/FFilter", "/DecodeParms",
                                                              "/FDecodeParms", "/Prev", "/XRefStm", "/Encrypt"};
  for (std::string_view key : kTaken) {
    if (names(inner, key)) return std::nullopt;
  }
  const std::string size_entry = "/Size " + std::to_string(size);
  const std::size_t at = inner.find("/Size");
  if (at == std::string_view::npos || inner.find("/Size", at + 1) != std::string_view::npos) return std::nullopt;
  if (inner.substr(at, size_entry.size()) != size_entry) return std::nullopt;
  const std::size_t after = at + size_entry.size();
  if (after < inner.size() && !is_space(inner[after]) && !is_delimiter(inner[after])) return std::nullopt;
  std::string entries(inner.substr(0, at));
  entries += inner.substr(after);
  // Trimmed of the spaces around it: the caller puts one before.
  const std::size_t first = entries.find_first_not_of(" \n\r\t\f");
  if (first == std::string::npos) return std::string();
  const std::size_t last = entries.find_last_not_of(" \n\r\t\f");
  return entries.substr(first, last - first + 1);
}

// Reads the positions in `text` as a decimal number, from `at` up to a line end.
std::optional<std::size_t> number_line(std::string_view text, std::size_t at) {
  std::size_t value = 0, digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 18; ++at, ++digits)
    value = value * 10 + static_cast<std::size_t>(text[at] - '0');
  if (digits == 0 || at >= text.size() || (text[at] != '\n' && text[at] != '\r')) return std::nullopt;
  return value;
}

std::optional<Plain> take_apart(std::string_view text, const std::map<QPDFObjGen, QPDFXRefEntry>& xref) {
  const std::size_t n = xref.size();
  if (n == 0 || text.substr(0, 5) != "%PDF-") return std::nullopt;
  // The end: "startxref", the table's place, "%%EOF".
  const std::size_t start_xref = text.rfind("startxref");
  if (start_xref == std::string_view::npos || start_xref == 0 || text[start_xref - 1] != '\n') return std::nullopt;
  std::size_t line = start_xref + 9;
  if (line < text.size() && text[line] == '\r') ++line;
  if (line >= text.size() || text[line] != '\n') return std::nullopt;
  const std::optional<std::size_t> table = number_line(text, line + 1);
  if (!table || *table >= start_xref || text.substr(*table, 5) != "xref\n") return std::nullopt;
  // The table's lines hold digits, spaces and the letters n and f only: the first
  // "trailer" after its start is the trailer's.
  const std::size_t trailer = text.find("trailer", *table);
  if (trailer == std::string_view::npos || trailer >= start_xref) return std::nullopt;
  std::optional<std::string> entries =
      trailer_entries(text.substr(trailer + 7, start_xref - trailer - 7), static_cast<long long>(n) + 1);
  if (!entries) return std::nullopt;

  Plain plain;
  plain.trailer_entries = std::move(*entries);
  plain.objects.resize(n);
  int expected = 1;
  for (const auto& [og, entry] : xref) {
    // Objects 1 to n, each once, of generation 0, each at a place of its own.
    if (og.getObj() != expected || og.getGen() != 0 || entry.getType() != 1 || entry.getOffset() <= 0)
      return std::nullopt;
    Placed& placed = plain.objects[static_cast<std::size_t>(expected - 1)];
    placed.number = expected++;
    placed.begin = static_cast<std::size_t>(entry.getOffset());
    if (placed.begin >= *table) return std::nullopt;
  }
  // Each object runs up to the next one (the last up to the table), with nothing
  // between them.
  std::vector<Placed*> by_place;
  by_place.reserve(n);
  for (Placed& placed : plain.objects) by_place.push_back(&placed);
  std::sort(by_place.begin(), by_place.end(), [](const Placed* a, const Placed* b) { return a->begin < b->begin; });
  for (std::size_t i = 0; i < n; ++i) {
    Placed& placed = *by_place[i];
    placed.end = i + 1 < n ? by_place[i + 1]->begin : *table;
    const std::string head = std::to_string(placed.number) + " 0 obj\n";
    if (placed.end - placed.begin < head.size() + kObjectEnd.size()) return std::nullopt;
    const std::string_view whole = text.substr(placed.begin, placed.end - placed.begin);
    if (whole.substr(0, head.size()) != head || whole.substr(whole.size() - kObjectEnd.size()) != kObjectEnd)
      return std::nullopt;
    placed.value_begin = placed.begin + head.size();
    placed.value_end = placed.end - kObjectEnd.size();
    // No value other than a stream ends with the keyword that ends a stream's data.
    const std::string_view value = text.substr(placed.value_begin, placed.value_end - placed.value_begin);
    placed.stream = value.size() >= 9 && value.substr(value.size() - 9) == "endstream";
  }
  plain.header = text.substr(0, by_place.front()->begin);
  return plain;
}

std::string deflated(std::string_view data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw std::runtime_error("The file’s objects couldn’t be compressed.");
  packed.resize(size);
  return packed;
}

// One object stream: the numbers of its objects and the stream object's whole text.
struct Packed {
  int number = 0;
  std::vector<int> members;
  std::string text;
};

// The object stream of `members` (objects of `text`), as object `number`.
std::string object_stream(std::string_view text, const Plain& plain, int number, const std::vector<int>& members) {
  std::string head, body;
  for (int member : members) {
    const Placed& placed = plain.objects[static_cast<std::size_t>(member - 1)];
    head += std::to_string(member) + ' ' + std::to_string(body.size()) + ' ';
    body += text.substr(placed.value_begin, placed.value_end - placed.value_begin);
    body += '\n';
  }
  head.back() = '\n';
  const std::string data = deflated(head + body);
  std::string whole = std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(members.size()) +
                      " /First " + std::to_string(head.size()) + " /Filter /FlateDecode /Length " +
                      std::to_string(data.size()) + " >>\nstream\n";
  whole += data;
  whole += "\nendstream\nendobj\n";
  return whole;
}

void append(OutputBytes& out, std::string_view text, std::uint64_t& at) {
  out.append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  at += text.size();
}

}  // namespace

std::optional<std::uint64_t> pack_object_streams(std::span<const std::uint8_t> bytes,
                                                 const std::map<QPDFObjGen, QPDFXRefEntry>& xref, OutputBytes& out) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<Plain> plain = take_apart(text, xref);
  if (!plain) return std::nullopt;
  const int n = static_cast<int>(plain->objects.size());

  // The objects other than streams, in number order, spread evenly over as few object
  // streams as hold them, numbered after the last object.
  std::vector<int> packable;
  for (const Placed& placed : plain->objects) {
    if (!placed.stream) packable.push_back(placed.number);
  }
  const std::size_t stream_count = (packable.size() + kPerStream - 1) / kPerStream;
  std::vector<Packed> packed(stream_count);
  std::vector<int> stream_of(static_cast<std::size_t>(n) + 1, 0);  // object → its object stream's index + 1
  for (std::size_t s = 0, taken = 0; s < stream_count; ++s) {
    const std::size_t share = (packable.size() - taken + (stream_count - s) - 1) / (stream_count - s);
    packed[s].number = n + 1 + static_cast<int>(s);
    packed[s].members.assign(packable.begin() + static_cast<std::ptrdiff_t>(taken),
                             packable.begin() + static_cast<std::ptrdiff_t>(taken + share));
    for (int member : packed[s].members) stream_of[static_cast<std::size_t>(member)] = static_cast<int>(s) + 1;
    taken += share;
  }
  {
    WorkPool pool(stream_count > 1 ? image_work_threads() : 0, stream_count);
    for (Packed& p : packed) {
      pool.submit([&text, &plain, &p] { p.text = object_stream(text, *plain, p.number, p.members); });
    }
    pool.wait();
  }
  for (const Packed& p : packed) {
    if (p.text.empty()) throw std::runtime_error("The file’s objects couldn’t be compressed.");
  }

  // The cross-reference entries: type, then offset or object stream, then generation
  // or place in the object stream.
  const int xref_number = n + 1 + static_cast<int>(stream_count);
  const std::size_t size = static_cast<std::size_t>(xref_number) + 1;
  struct Entry {
    std::uint8_t type = 0;
    std::uint64_t field2 = 0;
    std::uint16_t field3 = 0;
  };
  std::vector<Entry> entries(size);
  entries[0] = {0, 0, 65535};
  std::uint64_t at = 0;
  append(out, plain->header, at);
  for (const Placed& placed : plain->objects) {
    const int s = stream_of[static_cast<std::size_t>(placed.number)];
    if (s == 0) {
      entries[static_cast<std::size_t>(placed.number)] = {1, at, 0};
      append(out, text.substr(placed.begin, placed.end - placed.begin), at);
      continue;
    }
    const Packed& p = packed[static_cast<std::size_t>(s - 1)];
    const auto place = std::find(p.members.begin(), p.members.end(), placed.number) - p.members.begin();
    entries[static_cast<std::size_t>(placed.number)] = {2, static_cast<std::uint64_t>(p.number),
                                                        static_cast<std::uint16_t>(place)};
    if (place == 0) {
      entries[static_cast<std::size_t>(p.number)] = {1, at, 0};
      append(out, p.text, at);
    }
  }
  const std::uint64_t xref_at = at;
  entries[static_cast<std::size_t>(xref_number)] = {1, xref_at, 0};
  int width = 1;  // bytes of the second field, enough for the largest offset
  while (width < 8 && (std::max<std::uint64_t>(xref_at, size) >> (8 * width)) != 0) ++width;
  std::string table;
  table.reserve(size * static_cast<std::size_t>(width + 3));
  for (const Entry& e : entries) {
    table += static_cast<char>(e.type);
    for (int b = width - 1; b >= 0; --b) table += static_cast<char>((e.field2 >> (8 * b)) & 0xff);
    table += static_cast<char>(e.field3 >> 8);
    table += static_cast<char>(e.field3 & 0xff);
  }
  const std::string data = deflated(table);
  std::string tail = std::to_string(xref_number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [ 1 " +
                     std::to_string(width) + " 2 ] /Filter /FlateDecode /Length " + std::to_string(data.size());
  if (!plain->trailer_entries.empty()) tail += ' ' + plain->trailer_entries;
  tail += " >>\nstream\n";
  tail += data;
  tail += "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  append(out, tail, at);
  return at;
}

}  // namespace norvane::core
