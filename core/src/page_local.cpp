#include "page_local.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFObjGen.hh>

namespace norvane::core {

namespace page_local {

using Bytes = std::span<const std::uint8_t>;

// Thrown where the file stops being one this reads directly: the whole file is read
// instead.
struct NotDirect {};

// Bounds on what one page may reach before the whole file is read instead.
constexpr std::size_t kMaxLocalObjects = 20'000;
constexpr std::size_t kMaxSections = 64;
constexpr int kPlMaxDepth = 64;
constexpr std::size_t kMaxObjectStreamBytes = std::size_t{64} << 20;
// An annotation's dictionary past this many bytes of text is left out of a page's table
// (the library reads it as null) and the page is told to hold a large annotation: the
// library takes some seventy times an object's text to hold it, so a point list of
// millions of numbers would take gigabytes to read. An ink note of thousands of points,
// or a long comment, is some tens of kilobytes.
constexpr std::size_t kMaxAnnotationText = std::size_t{1} << 20;

// Each byte's class: 1 white space, 2 delimiter, 0 regular.
constexpr std::array<std::uint8_t, 256> kPlClasses = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c : {0, 9, 10, 12, 13, 32}) t[static_cast<std::size_t>(c)] = 1;
  for (char c : std::string_view("()<>[]{}/%")) t[static_cast<std::uint8_t>(c)] = 2;
  return t;
}();
inline bool pl_space(std::uint8_t c) { return kPlClasses[c] == 1; }
inline bool pl_delimiter(std::uint8_t c) { return kPlClasses[c] == 2; }
int pl_hex(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct PlRef {
  std::int64_t num = 0;
  std::int64_t gen = 0;
  auto operator<=>(const PlRef&) const = default;
};

// Keys whose values lead away from the page (to other pages, the tree above, the
// page's annotations): never followed from what the page's content reaches. (An
// annotation's /P leads back to its page too, but only their appearances are followed;
// /P is as well a name a resource may have, such as a pattern's.)
bool pl_skipped_key(std::string_view key) { return key == "/Parent" || key == "/Kids" || key == "/Annots"; }

// A value found in a dictionary: where it starts in the text it was read from.
struct PlDict {
  std::map<std::string, std::size_t> at;  // key (with its slash, #-escapes decoded) → value's position
};

// Reads PDF object syntax over some bytes.
struct PlCursor {
  Bytes b;
  std::size_t pos = 0;

  void skip_space() {
    while (pos < b.size()) {
      const std::uint8_t c = b[pos];
      if (pl_space(c)) {
        ++pos;
      } else if (c == '%') {
        while (pos < b.size() && b[pos] != '\n' && b[pos] != '\r') ++pos;
      } else {
        break;
      }
    }
  }
  std::string_view word() const {
    std::size_t end = pos;
    while (end < b.size() && !pl_space(b[end]) && !pl_delimiter(b[end])) ++end;
    return {reinterpret_cast<const char*>(b.data()) + pos, end - pos};
  }
  bool take_word(std::string_view w) {
    skip_space();
    if (word() != w) return false;
    pos += w.size();
    return true;
  }
  std::optional<std::int64_t> take_uint() {
    skip_space();
    const std::string_view w = word();
    if (w.empty() || w.size() > 18 || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::int64_t v = 0;
    for (char c : w) v = v * 10 + (c - '0');
    pos += w.size();
    return v;
  }
  std::int64_t need_uint() {
    std::optional<std::int64_t> v = take_uint();
    if (!v) throw NotDirect{};
    return *v;
  }
  // A name at the cursor, #-escapes decoded, with its slash.
  std::string name() {
    if (pos >= b.size() || b[pos] != '/') throw NotDirect{};
    std::string out = "/";
    ++pos;
    while (pos < b.size() && !pl_space(b[pos]) && !pl_delimiter(b[pos])) {
      if (b[pos] == '#' && pos + 2 < b.size() && pl_hex(b[pos + 1]) >= 0 && pl_hex(b[pos + 2]) >= 0) {
        out += static_cast<char>(pl_hex(b[pos + 1]) * 16 + pl_hex(b[pos + 2]));
        pos += 3;
      } else {
        out += static_cast<char>(b[pos++]);
      }
    }
    return out;
  }

  // Passes over one value, adding each reference in it outside the values of skipped
  // keys to `refs` (when given). A reference as the value itself counts too.
  void skip_value(std::vector<PlRef>* refs, int depth = 0) {
    if (depth > kPlMaxDepth) throw NotDirect{};
    skip_space();
    if (pos >= b.size()) throw NotDirect{};
    const std::uint8_t c = b[pos];
    if (c == '(') {
      int nest = 0;
      while (pos < b.size()) {
        const std::uint8_t s = b[pos++];
        if (s == '\\') {
          ++pos;
        } else if (s == '(') {
          ++nest;
        } else if (s == ')' && --nest == 0) {
          return;
        }
      }
      throw NotDirect{};
    }
    if (c == '<' && pos + 1 < b.size() && b[pos + 1] == '<') {
      pos += 2;
      for (;;) {
        skip_space();
        if (pos + 1 < b.size() && b[pos] == '>' && b[pos + 1] == '>') {
          pos += 2;
          return;
        }
        const std::string key = name();
        skip_value(pl_skipped_key(key) ? nullptr : refs, depth + 1);
      }
    }
    if (c == '<') {
      while (pos < b.size() && b[pos] != '>') ++pos;
      if (pos >= b.size()) throw NotDirect{};
      ++pos;
      return;
    }
    if (c == '[') {
      ++pos;
      for (;;) {
        // Numbers, keywords and spaces need no reading when no references are wanted:
        // a page list of many thousand kids is passed over at the speed of a scan.
        if (!refs) {
          while (pos < b.size() && !pl_delimiter(b[pos])) ++pos;
        }
        skip_space();
        if (pos < b.size() && b[pos] == ']') {
          ++pos;
          return;
        }
        skip_value(refs, depth + 1);
      }
    }
    if (c == '/') {
      name();
      return;
    }
    if (pl_delimiter(c)) throw NotDirect{};
    // A number or keyword; two whole numbers and R make a reference.
    const std::string_view w = word();
    if (w.empty()) throw NotDirect{};
    pos += w.size();
    const std::size_t after = pos;
    PlCursor ahead{b, pos};
    if (std::all_of(w.begin(), w.end(), [](char d) { return d >= '0' && d <= '9'; }) && w.size() <= 18) {
      if (std::optional<std::int64_t> gen = ahead.take_uint()) {
        if (ahead.take_word("R")) {
          std::int64_t num = 0;
          for (char d : w) num = num * 10 + (d - '0');
          if (refs) refs->push_back(PlRef{num, *gen});
          pos = ahead.pos;
          return;
        }
      }
    }
    pos = after;
  }

  // The dictionary at the cursor: its keys and where their values start.
  PlDict dict() {
    skip_space();
    if (pos + 1 >= b.size() || b[pos] != '<' || b[pos + 1] != '<') throw NotDirect{};
    PlDict out;
    pos += 2;
    for (;;) {
      skip_space();
      if (pos + 1 < b.size() && b[pos] == '>' && b[pos + 1] == '>') {
        pos += 2;
        return out;
      }
      std::string key = name();
      skip_space();
      out.at[key] = pos;  // a repeated key: the last one counts, as the library reads it
      skip_value(nullptr);
    }
  }
};

// What a value in a dictionary is, read at its position.
std::optional<std::int64_t> pl_int_at(Bytes b, const PlDict& d, const char* key) {
  auto it = d.at.find(key);
  if (it == d.at.end()) return std::nullopt;
  PlCursor c{b, it->second};
  std::optional<std::int64_t> v = c.take_uint();
  if (!v) return std::nullopt;
  // Not a reference: "5 0 R" is not the number 5.
  PlCursor ahead = c;
  if (ahead.take_uint() && ahead.take_word("R")) return std::nullopt;
  return v;
}
std::optional<PlRef> pl_ref_at(Bytes b, const PlDict& d, const char* key) {
  auto it = d.at.find(key);
  if (it == d.at.end()) return std::nullopt;
  PlCursor c{b, it->second};
  std::optional<std::int64_t> num = c.take_uint();
  if (!num) return std::nullopt;
  std::optional<std::int64_t> gen = c.take_uint();
  if (!gen || !c.take_word("R")) return std::nullopt;
  return PlRef{*num, *gen};
}
std::vector<PlRef> pl_refs_at(Bytes b, std::size_t pos) {
  std::vector<PlRef> refs;
  PlCursor c{b, pos};
  c.skip_value(&refs);
  return refs;
}

// Where the table puts an object: in the file (type 1: offset, generation) or in an
// object stream (type 2: the stream's number, the index in it). Type 0: not there.
struct PlEntry {
  int type = 0;
  std::int64_t a = 0;
  std::int64_t b = 0;
};

// Reads the items of a page tree node's /Kids array one after the other: a reference,
// or none for anything else. A kid written in place is left to the library.
struct PlKids {
  PlCursor c;
  std::vector<PlRef> one;

  // At the array's first item; throws when the value at `pos` is not an array.
  PlKids(Bytes text, std::size_t pos) : c{text, pos} {
    c.skip_space();
    if (c.pos >= text.size() || text[c.pos] != '[') throw NotDirect{};  // kids kept apart
    ++c.pos;
  }
  // At an item found before (`item`: its position).
  PlKids(Bytes text, std::size_t item, bool) : c{text, item} {}
  // The next item into `kid`; false at the array's end.
  bool next(std::optional<PlRef>& kid) {
    const Bytes text = c.b;
    c.skip_space();
    if (c.pos >= text.size()) throw NotDirect{};
    if (text[c.pos] == ']') return false;
    if (c.pos + 1 < text.size() && text[c.pos] == '<' && text[c.pos + 1] == '<') throw NotDirect{};
    // The usual "12 0 R", read at once.
    const std::size_t item = c.pos;
    std::int64_t num = 0, gen = 0;
    if (digits(num) && c.pos < text.size() && pl_space(text[c.pos])) {
      while (c.pos < text.size() && pl_space(text[c.pos])) ++c.pos;
      if (digits(gen) && c.pos < text.size() && pl_space(text[c.pos])) {
        while (c.pos < text.size() && pl_space(text[c.pos])) ++c.pos;
        if (c.pos < text.size() && text[c.pos] == 'R' &&
            (c.pos + 1 == text.size() || pl_space(text[c.pos + 1]) || pl_delimiter(text[c.pos + 1]))) {
          ++c.pos;
          kid = PlRef{num, gen};
          return true;
        }
      }
    }
    c.pos = item;
    const bool number = text[c.pos] >= '0' && text[c.pos] <= '9';
    one.clear();
    c.skip_value(&one);
    // A reference, or something that is not a page (passed over, as the library does).
    kid = number && one.size() == 1 ? std::optional<PlRef>(one[0]) : std::nullopt;
    return true;
  }

 private:
  bool digits(std::int64_t& v) {
    const std::size_t from = c.pos;
    v = 0;
    while (c.pos < c.b.size() && c.b[c.pos] >= '0' && c.b[c.pos] <= '9' && c.pos - from < 18)
      v = v * 10 + (c.b[c.pos++] - '0');
    return c.pos > from;
  }
};

// Where every this many kids start is kept, so that kid i is read after fewer than
// this many others.
constexpr std::size_t kKidsMark = 256;

// What the walk down the page tree and up a page's parents needs of a node (or page).
struct PlNode {
  bool has_kids = false;
  Bytes text;                      // what the kids are read from
  std::vector<std::size_t> marks;  // where kid 0, kKidsMark, 2 × kKidsMark… start
  std::size_t kid_count = 0;
  std::optional<std::int64_t> count;
  std::optional<PlRef> parent;
  std::vector<PlRef> resources;  // the references its /Resources holds

  // Kid i (i < kid_count).
  std::optional<PlRef> kid(std::size_t i) const {
    PlKids kids{text, marks[i / kKidsMark], true};
    std::optional<PlRef> out;
    for (std::size_t k = i % kKidsMark + 1; k > 0; --k) {
      if (!kids.next(out)) throw NotDirect{};
    }
    return out;
  }
};

struct PlSection {
  // A table section: its subsections (first number, count, position of the first entry).
  struct Sub {
    std::int64_t first = 0;
    std::int64_t count = 0;
    std::size_t at = 0;
  };
  std::vector<Sub> subs;
  // A cross-reference stream's decoded rows.
  bool stream = false;
  std::string rows;
  int w[3] = {0, 0, 0};
  std::vector<std::pair<std::int64_t, std::int64_t>> index;
};

// The bytes seen by the library: the file followed by a table of the objects one page
// reaches. The file's bytes are not copied.
class PlJoinedInput final : public InputSource {
 public:
  PlJoinedInput(Bytes file, std::string tail) : file_(file), tail_(std::move(tail)) {}
  qpdf_offset_t findAndSkipNextEOL() override {
    const qpdf_offset_t end = size();
    if (cur_ >= end) {
      last_offset = end;
      cur_ = end;
      return end;
    }
    while (cur_ < end && at(cur_) != '\r' && at(cur_) != '\n') ++cur_;
    if (cur_ >= end) return end;
    const qpdf_offset_t result = cur_++;
    while (cur_ < end && (at(cur_) == '\r' || at(cur_) == '\n')) ++cur_;
    return result;
  }
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return cur_; }
  void seek(qpdf_offset_t offset, int whence) override {
    qpdf_offset_t to = offset;
    if (whence == SEEK_END) to = size() + offset;
    if (whence == SEEK_CUR) to = cur_ + offset;
    if (to < 0) throw std::runtime_error("page content: seek before the start");
    cur_ = to;
  }
  void rewind() override { cur_ = 0; }
  size_t read(char* buffer, size_t length) override {
    const qpdf_offset_t end = size();
    if (cur_ >= end) {
      last_offset = end;
      return 0;
    }
    last_offset = cur_;
    std::size_t done = 0;
    while (done < length && cur_ < end) {
      const auto u = static_cast<std::size_t>(cur_);
      std::size_t n;
      if (u < file_.size()) {
        n = std::min(length - done, file_.size() - u);
        std::memcpy(buffer + done, file_.data() + u, n);
      } else {
        n = std::min(length - done, tail_.size() - (u - file_.size()));
        std::memcpy(buffer + done, tail_.data() + (u - file_.size()), n);
      }
      done += n;
      cur_ += static_cast<qpdf_offset_t>(n);
    }
    return done;
  }
  void unreadCh(char) override {
    if (cur_ > 0) --cur_;
  }

 private:
  qpdf_offset_t size() const { return static_cast<qpdf_offset_t>(file_.size() + tail_.size()); }
  char at(qpdf_offset_t p) const {
    const auto u = static_cast<std::size_t>(p);
    return u < file_.size() ? static_cast<char>(file_[u]) : tail_[u - file_.size()];
  }
  Bytes file_;
  std::string tail_;
  std::string name_ = "page content";
  qpdf_offset_t cur_ = 0;
};

// Keeps what a stream decodes to, up to a limit.
class PlLimitedSink final : public Pipeline {
 public:
  PlLimitedSink(std::string& out, std::size_t limit) : Pipeline("object stream", nullptr), out_(out), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    if (over || out_.size() + len > limit_) {
      over = true;
      return;
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool over = false;

 private:
  std::string& out_;
  std::size_t limit_;
};

struct Sections {
  Bytes bytes;
  std::vector<PlSection> sections;  // newest first
  PlRef root;                       // the catalog
  std::int64_t size = 0;            // the newest trailer's /Size
  std::optional<PlRef> pages;       // the page tree's root
  std::optional<std::uint64_t> count;
  // The nodes of the page tree walked through, as read once (those stored straight in
  // the file): a long file's nodes hold thousands of kids each.
  mutable std::map<PlRef, std::shared_ptr<const PlNode>> nodes;

  PlEntry lookup(std::int64_t num) const {
    for (const PlSection& s : sections) {
      if (s.stream) {
        const int row = s.w[0] + s.w[1] + s.w[2];
        std::int64_t before = 0;
        for (auto [first, n] : s.index) {
          if (num >= first && num < first + n) {
            const std::size_t at = static_cast<std::size_t>(before + (num - first)) * static_cast<std::size_t>(row);
            if (at + static_cast<std::size_t>(row) > s.rows.size()) throw NotDirect{};
            std::int64_t f[3] = {s.w[0] == 0 ? 1 : 0, 0, 0};
            std::size_t p = at;
            for (int k = 0; k < 3; ++k) {
              if (s.w[k] == 0) continue;
              std::int64_t v = 0;
              for (int i = 0; i < s.w[k]; ++i) v = (v << 8) | static_cast<std::uint8_t>(s.rows[p++]);
              f[k] = v;
            }
            if (f[0] == 0) return {};
            if (f[0] == 1) return {1, f[1], f[2]};
            if (f[0] == 2) return {2, f[1], f[2]};
            return {};  // an unknown type reads as a free entry
          }
          before += n;
        }
      } else {
        for (const PlSection::Sub& sub : s.subs) {
          if (num < sub.first || num >= sub.first + sub.count) continue;
          const std::size_t at = sub.at + static_cast<std::size_t>(num - sub.first) * 20;
          if (at + 18 > bytes.size()) throw NotDirect{};
          auto digits = [&](std::size_t from, std::size_t n) {
            std::int64_t v = 0;
            for (std::size_t i = from; i < from + n; ++i) {
              if (bytes[i] < '0' || bytes[i] > '9') throw NotDirect{};
              v = v * 10 + (bytes[i] - '0');
            }
            return v;
          };
          const std::int64_t offset = digits(at, 10);
          const std::int64_t gen = digits(at + 11, 5);
          if (bytes[at + 10] != ' ' || bytes[at + 16] != ' ') throw NotDirect{};
          if (bytes[at + 17] == 'f') return {};
          if (bytes[at + 17] != 'n') throw NotDirect{};
          return {1, offset, gen};
        }
      }
    }
    return {};
  }

  // The position of the value of object `r` stored at `offset`, checked against its heading.
  std::size_t value_at(PlRef r, std::int64_t offset) const {
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= bytes.size()) throw NotDirect{};
    PlCursor c{bytes, static_cast<std::size_t>(offset)};
    if (c.take_uint() != r.num || c.take_uint() != r.gen || !c.take_word("obj")) throw NotDirect{};
    c.skip_space();
    return c.pos;
  }

  // A new document over the file with a table of just these objects (and the catalog
  // as its root).
  std::shared_ptr<QPDF> open_with(const std::map<PlRef, PlEntry>& entries) const {
    std::int64_t number = size;
    for (const auto& [r, e] : entries) number = std::max(number, r.num + 1);
    std::string rows, index;
    for (const auto& [r, e] : entries) {
      rows += static_cast<char>(e.type);
      for (int i = 7; i >= 0; --i) rows += static_cast<char>((static_cast<std::uint64_t>(e.a) >> (8 * i)) & 0xff);
      for (int i = 1; i >= 0; --i) rows += static_cast<char>((static_cast<std::uint64_t>(e.b) >> (8 * i)) & 0xff);
      index += std::to_string(r.num) + " 1 ";
    }
    std::string tail = "\n";
    const std::size_t at = bytes.size() + tail.size();
    tail += std::to_string(number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(number + 1) +
            " /W [1 8 2] /Index [" + index + "] /Root " + std::to_string(root.num) + " " + std::to_string(root.gen) +
            " R /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
            std::to_string(at) + "\n%%EOF\n";
    auto pdf = QPDF::create();
    pdf->setSuppressWarnings(true);
    pdf->processInputSource(std::make_shared<PlJoinedInput>(bytes, std::move(tail)));
    return pdf;
  }

  // A stream in the file decoded by the library's general filters, within a limit.
  std::string decoded(PlRef r, std::int64_t offset, std::map<PlRef, PlEntry> with) const {
    with[r] = PlEntry{1, offset, r.gen};
    std::shared_ptr<QPDF> pdf = open_with(with);
    QPDFObjectHandle stream = pdf->getObjectByID(static_cast<int>(r.num), static_cast<int>(r.gen));
    if (!stream.isStream()) throw NotDirect{};
    std::string out;
    PlLimitedSink sink(out, kMaxObjectStreamBytes);
    if (!stream.pipeStreamData(&sink, 0, qpdf_dl_generalized, true, false) || sink.over) throw NotDirect{};
    return out;
  }
};

// The sections from the one the end of the file names, following /Prev (and a
// table's /XRefStm) back; fills in the catalog and the size from the newest.
void read_sections(Sections& s) {
  const Bytes b = s.bytes;
  if (b.size() < 32 || std::memcmp(b.data(), "%PDF-", 5) != 0) throw NotDirect{};
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  const std::size_t from = b.size() > 1024 ? b.size() - 1024 : 0;
  const std::size_t key = text.rfind("startxref");
  if (key == std::string_view::npos || key < from) throw NotDirect{};
  PlCursor c{b, key + 9};
  std::vector<std::int64_t> pending{c.need_uint()};
  std::set<std::int64_t> seen;
  bool newest = true;
  while (!pending.empty()) {
    const std::int64_t offset = pending.front();
    pending.erase(pending.begin());
    if (offset <= 0 || static_cast<std::uint64_t>(offset) >= b.size() || !seen.insert(offset).second ||
        s.sections.size() >= kMaxSections)
      throw NotDirect{};
    PlCursor at{b, static_cast<std::size_t>(offset)};
    PlSection section;
    PlDict trailer;
    if (at.take_word("xref")) {
      for (;;) {
        at.skip_space();
        if (at.take_word("trailer")) break;
        PlSection::Sub sub;
        sub.first = at.need_uint();
        sub.count = at.need_uint();
        while (at.pos < b.size() && pl_space(b[at.pos])) ++at.pos;
        sub.at = at.pos;
        if (sub.count < 0 || static_cast<std::uint64_t>(sub.count) > (b.size() - at.pos) / 20) throw NotDirect{};
        at.pos += static_cast<std::size_t>(sub.count) * 20;
        section.subs.push_back(sub);
      }
      trailer = at.dict();
      if (std::optional<std::int64_t> stm = pl_int_at(b, trailer, "/XRefStm")) pending.insert(pending.begin(), *stm);
    } else {
      const std::int64_t num = at.need_uint();
      const std::int64_t gen = at.need_uint();
      if (!at.take_word("obj")) throw NotDirect{};
      trailer = at.dict();
      const std::optional<std::int64_t> n = pl_int_at(b, trailer, "/Size");
      auto w = trailer.at.find("/W");
      if (!n || w == trailer.at.end()) throw NotDirect{};
      std::vector<std::int64_t> ws;
      PlCursor wc{b, w->second};
      wc.skip_space();
      if (wc.pos >= b.size() || b[wc.pos] != '[') throw NotDirect{};
      ++wc.pos;
      while (std::optional<std::int64_t> v = wc.take_uint()) ws.push_back(*v);
      if (ws.size() != 3 || ws[0] > 8 || ws[1] > 8 || ws[2] > 8) throw NotDirect{};
      section.stream = true;
      for (int k = 0; k < 3; ++k) section.w[k] = static_cast<int>(ws[k]);
      if (auto idx = trailer.at.find("/Index"); idx != trailer.at.end()) {
        PlCursor ic{b, idx->second};
        ic.skip_space();
        if (ic.pos >= b.size() || b[ic.pos] != '[') throw NotDirect{};
        ++ic.pos;
        while (std::optional<std::int64_t> first = ic.take_uint()) section.index.emplace_back(*first, ic.need_uint());
      } else {
        section.index.emplace_back(0, *n);
      }
      // The stream's length must be written in its dictionary.
      if (!pl_int_at(b, trailer, "/Length")) throw NotDirect{};
      section.rows = s.decoded(PlRef{num, gen}, offset, {});
      std::int64_t rows = 0;
      for (auto [first, count] : section.index) rows += count;
      if (static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(ws[0] + ws[1] + ws[2]) > section.rows.size())
        throw NotDirect{};
    }
    if (trailer.at.count("/Encrypt")) throw NotDirect{};
    if (newest) {
      const std::optional<PlRef> root = pl_ref_at(b, trailer, "/Root");
      const std::optional<std::int64_t> size = pl_int_at(b, trailer, "/Size");
      if (!root || !size) throw NotDirect{};
      s.root = *root;
      s.size = *size;
      newest = false;
    }
    if (std::optional<std::int64_t> prev = pl_int_at(b, trailer, "/Prev")) pending.push_back(*prev);
    s.sections.push_back(std::move(section));
  }
}

// Reads the objects of one page's reach: where each is and what it says.
class PlReach {
 public:
  explicit PlReach(const Sections& s) : s_(s) {}

  // The text an object's value is read from and where it starts; none for an object
  // the file does not hold (a reference to it reads as null).
  struct Body {
    Bytes text;
    std::size_t at = 0;
  };
  std::optional<Body> body(PlRef r) { return body(r, true); }

  // Whether the object is a dictionary with /Kids (a node of the page tree), read
  // without listing it in the table or keeping what it holds: a long tree's pages are
  // passed over this way. Throws when it is not a dictionary.
  bool has_kids(PlRef r) {
    if (s_.nodes.count(r)) return true;
    std::optional<Body> b = body(r, false);
    if (!b) return false;
    PlCursor c{b->text, b->at};
    c.skip_space();
    if (c.pos + 1 >= c.b.size() || c.b[c.pos] != '<' || c.b[c.pos + 1] != '<') throw NotDirect{};
    c.pos += 2;
    for (;;) {
      c.skip_space();
      if (c.pos + 1 < c.b.size() && c.b[c.pos] == '>' && c.b[c.pos + 1] == '>') return false;
      if (c.name() == "/Kids") return true;
      c.skip_value(nullptr);
    }
  }

  // The dictionary an object is (none when the file does not hold it); throws when it
  // is something else.
  std::optional<std::pair<Body, PlDict>> dict(PlRef r) {
    std::optional<Body> b = body(r);
    if (!b) return std::nullopt;
    PlCursor c{b->text, b->at};
    PlDict d = c.dict();
    return std::make_pair(*b, std::move(d));
  }

  // The node (or page) as the walk needs it; none when the file does not hold it.
  std::shared_ptr<const PlNode> node(PlRef r) {
    if (auto it = s_.nodes.find(r); it != s_.nodes.end()) {
      entries_[r] = s_.lookup(r.num);
      return it->second;
    }
    auto d = dict(r);
    if (!d) return nullptr;
    const Bytes text = d->first.text;
    auto made = std::make_shared<PlNode>();
    PlNode& n = *made;
    if (auto kids = d->second.at.find("/Kids"); kids != d->second.at.end()) {
      n.has_kids = true;
      n.text = text;
      PlKids items{text, kids->second};
      std::optional<PlRef> kid;
      for (std::size_t before = items.c.pos; items.next(kid); before = items.c.pos) {
        if (n.kid_count++ % kKidsMark == 0) n.marks.push_back(before);
      }
    }
    n.count = pl_int_at(text, d->second, "/Count");
    n.parent = pl_ref_at(text, d->second, "/Parent");
    if (auto res = d->second.at.find("/Resources"); res != d->second.at.end())
      n.resources = pl_refs_at(text, res->second);
    if (n.has_kids && entries_[r].type == 1) s_.nodes.emplace(r, made);
    return made;
  }

  // Adds the object and all it reaches (outside skipped keys) to the table.
  void reach(PlRef first) {
    std::vector<PlRef> todo{first};
    while (!todo.empty()) {
      const PlRef r = todo.back();
      todo.pop_back();
      if (!visited_.insert(r).second) continue;
      if (visited_.size() > kMaxLocalObjects) throw NotDirect{};
      std::optional<Body> b = body(r);
      if (!b) continue;
      for (PlRef to : pl_refs_at(b->text, b->at)) {
        if (!visited_.count(to)) todo.push_back(to);
      }
    }
  }

  // Whether a reference the library met in the page's reach is covered by the table:
  // listed in it, or not held by the file (null either way).
  bool covers(const QPDFObjGen& og) const {
    const PlRef r{og.getObj(), og.getGen()};
    if (entries_.count(r)) return true;
    const PlEntry e = s_.lookup(r.num);
    if (e.type == 1) return e.b != r.gen;
    if (e.type == 2) return r.gen != 0;
    return true;
  }

  std::map<PlRef, PlEntry>& entries() { return entries_; }

 private:
  // The object's text; `listed`: the object goes in the table too.
  std::optional<Body> body(PlRef r, bool listed) {
    const PlEntry e = s_.lookup(r.num);
    if (e.type == 1) {
      if (e.b != r.gen) return std::nullopt;
      if (listed) entries_[r] = e;
      return Body{s_.bytes, s_.value_at(r, e.a)};
    }
    if (e.type == 2) {
      if (r.gen != 0) return std::nullopt;
      const ObjectStream& stm = object_stream(e.a);
      const auto i = static_cast<std::size_t>(e.b);
      if (e.b < 0 || i >= stm.objects.size() || stm.objects[i].first != r.num) throw NotDirect{};
      if (listed) entries_[r] = e;
      return Body{Bytes(reinterpret_cast<const std::uint8_t*>(stm.data.data()), stm.data.size()),
                  stm.objects[i].second};
    }
    return std::nullopt;
  }

  struct ObjectStream {
    std::string data;
    std::vector<std::pair<std::int64_t, std::size_t>> objects;  // number, position of its value
  };
  const ObjectStream& object_stream(std::int64_t num) {
    if (auto it = streams_.find(num); it != streams_.end()) return it->second;
    const PlRef r{num, 0};
    const PlEntry e = s_.lookup(num);
    if (e.type != 1 || e.b != 0) throw NotDirect{};
    const std::size_t at = s_.value_at(r, e.a);
    PlCursor c{s_.bytes, at};
    PlDict d = c.dict();
    const std::optional<std::int64_t> n = pl_int_at(s_.bytes, d, "/N");
    const std::optional<std::int64_t> first = pl_int_at(s_.bytes, d, "/First");
    if (!n || !first || *n < 0 || *n > 1'000'000) throw NotDirect{};
    // What its dictionary refers to (a length kept apart) goes in the table with it.
    std::map<PlRef, PlEntry> with;
    for (PlRef to : pl_refs_at(s_.bytes, at)) {
      const PlEntry te = s_.lookup(to.num);
      if (te.type == 1 && te.b == to.gen) with[to] = te;
    }
    ObjectStream stm;
    stm.data = s_.decoded(r, e.a, with);
    for (auto& [ref, entry] : with) entries_[ref] = entry;
    entries_[r] = e;
    const Bytes data(reinterpret_cast<const std::uint8_t*>(stm.data.data()), stm.data.size());
    PlCursor h{data, 0};
    for (std::int64_t i = 0; i < *n; ++i) {
      const std::int64_t obj = h.need_uint();
      const std::int64_t off = h.need_uint();
      if (*first + off < 0 || static_cast<std::uint64_t>(*first + off) >= data.size()) throw NotDirect{};
      stm.objects.emplace_back(obj, static_cast<std::size_t>(*first + off));
    }
    return streams_.emplace(num, std::move(stm)).first->second;
  }

  const Sections& s_;
  std::map<PlRef, PlEntry> entries_;
  std::set<PlRef> visited_;
  std::map<std::int64_t, ObjectStream> streams_;
};

// Checks, as the library reads them, that every reference the page's content and
// resources hold (outside skipped keys) is covered by the table.
void pl_check_covered(const PlReach& reach, QPDFObjectHandle h, std::set<QPDFObjGen>& met, int depth) {
  if (depth > kPlMaxDepth * 4) throw NotDirect{};
  if (h.isIndirect()) {
    if (!reach.covers(h.getObjGen())) throw NotDirect{};
    if (!met.insert(h.getObjGen()).second) return;
  }
  if (h.isStream()) h = h.getDict();
  if (h.isDictionary()) {
    for (auto& [key, value] : h.ditems()) {
      if (!pl_skipped_key(key)) pl_check_covered(reach, value, met, depth + 1);
    }
  } else if (h.isArray()) {
    for (auto& item : h.aitems()) pl_check_covered(reach, item, met, depth + 1);
  }
}

}  // namespace page_local

PageLocalReader::PageLocalReader(std::unique_ptr<page_local::Sections> sections) : sections_(std::move(sections)) {}
PageLocalReader::~PageLocalReader() = default;

std::unique_ptr<PageLocalReader> PageLocalReader::open(std::span<const std::uint8_t> bytes) {
  using namespace page_local;
  auto s = std::make_unique<Sections>();
  s->bytes = bytes;
  try {
    read_sections(*s);
    PlReach reach(*s);
    auto catalog = reach.dict(s->root);
    if (!catalog) return nullptr;
    s->pages = pl_ref_at(catalog->first.text, catalog->second, "/Pages");
    if (s->pages) {
      if (auto root = reach.dict(*s->pages)) {
        const std::optional<std::int64_t> count = pl_int_at(root->first.text, root->second, "/Count");
        if (count) s->count = static_cast<std::uint64_t>(*count);
      }
    }
  } catch (...) {
    return nullptr;
  }
  return std::unique_ptr<PageLocalReader>(new PageLocalReader(std::move(s)));
}

std::optional<std::uint64_t> PageLocalReader::page_count() const { return sections_->count; }

std::optional<bool> PageLocalReader::tree_loops() const {
  using namespace page_local;
  const Sections& s = *sections_;
  if (!s.pages) return std::nullopt;
  try {
    PlReach reach(s);
    // Walked with a list of its own, not the call stack: a tree may be as deep as the
    // file has objects. A node is walked once; one met again while it is still being
    // walked lies above the kid that named it.
    struct Step {
      PlRef ref;
      std::shared_ptr<const PlNode> node;  // keeps the text its kids are read from
      PlKids kids;                         // at the kid to look at next
    };
    auto step = [](PlRef ref, std::shared_ptr<const PlNode> node) {
      PlKids kids{node->text, node->marks.empty() ? 0 : node->marks[0], true};
      return Step{ref, std::move(node), std::move(kids)};
    };
    std::set<PlRef> walking, walked;
    std::vector<Step> path;
    std::shared_ptr<const PlNode> root = reach.node(*s.pages);
    if (!root || !root->has_kids) return false;
    walking.insert(*s.pages);
    path.push_back(step(*s.pages, root));
    std::optional<PlRef> kid;
    while (!path.empty()) {
      Step& at = path.back();
      if (at.node->kid_count == 0 || !at.kids.next(kid)) {
        walking.erase(at.ref);
        walked.insert(at.ref);
        path.pop_back();
        continue;
      }
      if (!kid || walked.count(*kid)) continue;
      if (walking.count(*kid)) return true;
      if (!reach.has_kids(*kid)) continue;
      std::shared_ptr<const PlNode> node = reach.node(*kid);
      if (!node || !node->has_kids) continue;
      walking.insert(*kid);
      path.push_back(step(*kid, std::move(node)));
    }
    return false;
  } catch (...) {
    return std::nullopt;
  }
}

namespace page_local {

// Page `index` of the tree, found as the library's nth-page walk finds it; none when the
// tree does not lead to it. The nodes passed go in the reach's table.
std::optional<PlRef> pl_find_page(const Sections& s, PlReach& reach, std::uint64_t index) {
  std::optional<PlRef> found;
  PlRef node = *s.pages;
  for (int depth = 0; depth < kPlMaxDepth && !found; ++depth) {
    std::shared_ptr<const PlNode> at = reach.node(node);
    if (!at) return std::nullopt;
    if (!at->has_kids) {
      if (index != 0) return std::nullopt;
      found = node;
      break;
    }
    const auto n = static_cast<std::int64_t>(at->kid_count);
    if (at->count == n && index < static_cast<std::uint64_t>(n)) {
      if (const std::optional<PlRef> kid = at->kid(static_cast<std::size_t>(index))) {
        if (std::shared_ptr<const PlNode> leaf = reach.node(*kid); leaf && !leaf->has_kids) {
          found = *kid;
          break;
        }
      }
    }
    std::optional<PlRef> next;
    PlKids kids{at->text, at->marks.empty() ? 0 : at->marks[0], true};
    for (std::optional<PlRef> kid; !at->marks.empty() && kids.next(kid);) {
      if (!kid) continue;
      std::shared_ptr<const PlNode> kn = reach.node(*kid);
      if (!kn) continue;
      std::uint64_t pages = 1;
      if (kn->has_kids) pages = kn->count && *kn->count > 0 ? static_cast<std::uint64_t>(*kn->count) : 0;
      if (index < pages) {
        next = *kid;
        break;
      }
      index -= pages;
    }
    if (!next) return std::nullopt;
    node = *next;
  }
  return found;
}

// Puts in the reach's table what the page draws with: its content and resources, the
// appearances of its annotations and its parents' resources, with all they reach.
// False when the page is not a dictionary the file holds. An annotation past
// kMaxAnnotationText is left out, and `large_annotation` set.
bool pl_reach_page(PlReach& reach, PlRef found, bool& large_annotation) {
  auto page = reach.dict(found);
  if (!page) return false;
  for (const char* key : {"/Contents", "/Resources"}) {
    if (auto at = page->second.at.find(key); at != page->second.at.end())
      for (PlRef r : pl_refs_at(page->first.text, at->second)) reach.reach(r);
  }
  // The appearances of its annotations, drawn with it: each annotation is listed (its
  // other keys lead elsewhere and read as null), and its /AP with all it reaches.
  if (auto at = page->second.at.find("/Annots"); at != page->second.at.end()) {
    std::vector<PlRef> annots = pl_refs_at(page->first.text, at->second);
    if (annots.size() == 1) {
      // An array kept as an object of its own holds the annotations.
      if (std::optional<PlReach::Body> b = reach.body(annots.front())) {
        PlCursor c{b->text, b->at};
        c.skip_space();
        if (c.pos < c.b.size() && c.b[c.pos] == '[') annots = pl_refs_at(b->text, b->at);
      }
    }
    if (annots.size() > kMaxLocalObjects) throw NotDirect{};
    for (PlRef annot : annots) {
      std::optional<std::pair<PlReach::Body, PlDict>> d;
      try {
        d = reach.dict(annot);
      } catch (...) {
        continue;  // not a dictionary: nothing drawn
      }
      if (!d) continue;
      PlCursor span{d->first.text, d->first.at};
      span.dict();
      if (span.pos - d->first.at > kMaxAnnotationText) {
        reach.entries().erase(annot);
        large_annotation = true;
        continue;
      }
      if (auto ap = d->second.at.find("/AP"); ap != d->second.at.end())
        for (PlRef r : pl_refs_at(d->first.text, ap->second)) reach.reach(r);
    }
  }
  std::set<PlRef> parents{found};
  for (std::optional<PlRef> up = pl_ref_at(page->first.text, page->second, "/Parent");
       up && parents.insert(*up).second && parents.size() < static_cast<std::size_t>(kPlMaxDepth);) {
    std::shared_ptr<const PlNode> n = reach.node(*up);
    if (!n) break;
    for (PlRef r : n->resources) reach.reach(r);
    up = n->parent;
  }
  return true;
}

// Checks that what the page's content is read from, as the library reads the page, is
// covered by the table: every reference it holds. Parents are read only when the page
// has no resources of its own, as the content's measure reads them. `met`: what was
// checked before (with all it holds), added to.
void pl_check_page(const PlReach& reach, QPDFObjectHandle handle, std::set<QPDFObjGen>& met) {
  for (const char* key : {"/Contents", "/Resources"}) pl_check_covered(reach, handle.getKey(key), met, 0);
  std::set<QPDFObjGen> passed{handle.getObjGen()};
  for (QPDFObjectHandle at = handle; !at.getKey("/Resources").isDictionary();) {
    QPDFObjectHandle up = at.getKey("/Parent");
    if (up.isIndirect() && !reach.covers(up.getObjGen())) throw NotDirect{};
    if (!up.isDictionary() || (up.isIndirect() && !passed.insert(up.getObjGen()).second) ||
        passed.size() > static_cast<std::size_t>(kPlMaxDepth))
      break;
    pl_check_covered(reach, up.getKey("/Resources"), met, 0);
    at = up;
  }
}

}  // namespace page_local

std::optional<PageLocalReader::Page> PageLocalReader::page(std::uint64_t index) const {
  const std::uint64_t one[] = {index};
  return std::move(pages(one).front());
}

std::vector<std::optional<PageLocalReader::Page>> PageLocalReader::pages(std::span<const std::uint64_t> indexes) const {
  using namespace page_local;
  const Sections& s = *sections_;
  std::vector<std::optional<Page>> out(indexes.size());
  if (!s.pages) return out;
  try {
    PlReach reach(s);
    reach.body(s.root);
    std::vector<std::optional<PlRef>> found(indexes.size());
    std::vector<char> large(indexes.size(), 0);
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      found[i] = pl_find_page(s, reach, indexes[i]);
      bool large_annotation = false;
      if (found[i] && !pl_reach_page(reach, *found[i], large_annotation)) found[i].reset();
      large[i] = large_annotation;
    }
    if (std::none_of(found.begin(), found.end(), [](const auto& f) { return f.has_value(); })) return out;
    std::shared_ptr<QPDF> pdf = s.open_with(reach.entries());
    // What the pages share (their fonts, their parents) is checked once; a page whose
    // check fails leaves nothing of its own behind for the next.
    std::set<QPDFObjGen> checked;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      if (!found[i]) continue;
      try {
        QPDFObjectHandle handle = pdf->getObjectByID(static_cast<int>(found[i]->num), static_cast<int>(found[i]->gen));
        if (!handle.isDictionary()) continue;
        std::set<QPDFObjGen> met = checked;
        pl_check_page(reach, handle, met);
        checked.merge(met);
        out[i] = Page{pdf, handle, large[i] != 0};
      } catch (...) {
        // Read whole instead.
      }
    }
  } catch (...) {
    return std::vector<std::optional<Page>>(indexes.size());
  }
  return out;
}

}  // namespace norvane::core
