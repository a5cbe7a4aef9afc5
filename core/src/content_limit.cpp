#include "content_limit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <zlib.h>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

namespace norvane::core {

namespace {

// Keeps (or only counts) what comes through, up to a budget; one byte more throws.
class BudgetSink final : public Pipeline {
 public:
  BudgetSink(std::uint64_t& budget, std::string* keep)
      : Pipeline("page content", nullptr), budget_(budget), keep_(keep) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > budget_) {
      over = true;
      throw ContentTooLarge();
    }
    budget_ -= len;
    if (keep_) keep_->append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}

  bool over = false;

 private:
  std::uint64_t& budget_;
  std::string* keep_;
};

// Answers whether the library decoded the stream into `sink`. It reports a failing
// pipeline as a failed decode and goes on; the sink's own mark says whether it was
// the budget.
bool pipe_within(QPDFObjectHandle stream, BudgetSink& sink) {
  const bool filtered = stream.getDict().hasKey("/Filter");
  bool ok = false;
  try {
    ok = stream.pipeStreamData(&sink, nullptr, 0, filtered ? qpdf_dl_specialized : qpdf_dl_none, true, false);
  } catch (const ContentTooLarge&) {
    throw;
  } catch (...) {
    if (!sink.over) throw;
  }
  if (sink.over) throw ContentTooLarge();
  return ok;
}

bool pipe_within(QPDFObjectHandle stream, std::uint64_t& budget, std::string* keep) {
  BudgetSink sink(budget, keep);
  return pipe_within(stream, sink);
}

struct TooManyOperators final : std::exception {};
struct TooManyFormDraws final : std::exception {};
struct FormCycle final : std::exception {};

std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t times_capped(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

constexpr bool is_space(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}
constexpr bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The bytes that end a token (white space and delimiters), and those a number is made of.
struct ByteClasses {
  std::array<bool, 256> ends{}, numeric{};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      ends[b] = is_space(b) || is_delimiter(b);
      numeric[b] = (b >= '0' && b <= '9') || b == '+' || b == '-' || b == '.';
    }
  }
};
constexpr ByteClasses kBytes;

// The colour components of an image's pixels once decoded, by its colour space's name
// (the abbreviations of inline images too): one for grey, four for CMYK, and three for
// the rest (RGB, and what is drawn as RGB).
std::uint64_t components_of(std::string_view space) {
  if (space == "G" || space == "DeviceGray" || space == "CalGray" || space == "Indexed" || space == "I") return 1;
  if (space == "CMYK" || space == "DeviceCMYK") return 4;
  return 3;
}

// Whether an image of `pixels` whose data is `data` bytes in the file is drawn: past
// kImagePixelsAlwaysDrawn it must hold a byte for every kImagePixelsPerByte pixels.
bool image_drawn(std::uint64_t pixels, std::uint64_t data) {
  return pixels <= kImagePixelsAlwaysDrawn || times_capped(data, kImagePixelsPerByte) >= pixels;
}

// The names in some content's resources by which it draws other content: forms (Do),
// tiling patterns (scn, SCN, then a fill or stroke), graphics states that set a soft
// mask or clear it (gs, then whatever is painted under the mask draws its group), and
// Type 3 fonts (Tf, then each glyph shown draws its procedure).
struct Drawables {
  std::set<std::string> forms;
  std::set<std::string> patterns;  // tiling patterns and shading patterns
  std::set<std::string> shadings;  // painted with sh
  std::set<std::string> images;
  std::set<std::string> masks;
  std::set<std::string> unmasks;
  std::set<std::string> type3;
};

enum class Inflated : std::uint8_t { Within, Past, Unended };

// Inflates `data`, counting what it comes to and holding none of it: Past once that
// passes `limit`, Unended when the data ends before its deflated stream does (or is
// broken), Within otherwise.
Inflated inflated_past(const std::string& data, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Inflated::Unended;
  std::array<unsigned char, 64 * 1024> out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  std::uint64_t total = 0;
  Inflated result = Inflated::Unended;
  for (;;) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    total += out.size() - z.avail_out;
    if (total > limit) {
      result = Inflated::Past;
      break;
    }
    if (status == Z_STREAM_END) {
      result = Inflated::Within;
      break;
    }
    if (status != Z_OK) break;  // broken, or the input ran out first
  }
  inflateEnd(&z);
  return result;
}

// Decodes the data of the inline images some content holds, each as it is read, to
// see that it comes to no more than the image declares: the engine decodes an inline
// image's data whole, whatever its dictionary says, so a few megabytes that inflate to
// gigabytes under a dictionary of 8 × 8 pixels would take them all. The dictionary's
// text and the data still encoded are kept while the image is read (the data up to the
// cap, past which the image is not bounded); what they decode to is only counted.
class InlineImageCheck {
 public:
  explicit InlineImageCheck(std::uint64_t cap) : cap_(cap) {}

  // Bytes of the dictionary between BI and ID, the ID itself last.
  void dictionary(const unsigned char* data, std::size_t len) {
    if (dictionary_.size() <= kMaxDictionary)
      dictionary_.append(reinterpret_cast<const char*>(data), std::min(len, kMaxDictionary + 1 - dictionary_.size()));
  }
  // BI: a new dictionary begins.
  void begin() { dictionary_.clear(); }
  // ID: the data begins.
  void data_begins() {
    raw_.clear();
    filters_ = QPDFObjectHandle();
    parms_ = QPDFObjectHandle();
    limit_ = 0;
    holding_ = false;
    if (dictionary_.size() > kMaxDictionary) {
      // A dictionary no writer makes: what it declares is not read.
      unsure = true;
      return;
    }
    if (dictionary_.size() >= 2) dictionary_.resize(dictionary_.size() - 2);  // the ID
    QPDFObjectHandle dict;
    try {
      dict = QPDFObjectHandle::parse("<< " + dictionary_ + " >>");
    } catch (...) {
      return;  // the engine reads no image of it either
    }
    if (!dict.isDictionary()) return;
    QPDFObjectHandle filter = dict.hasKey("/F") ? dict.getKey("/F") : dict.getKey("/Filter");
    if (filter.isName()) filter = QPDFObjectHandle::newArray({filter});
    if (!filter.isArray() || filter.getArrayNItems() == 0) return;  // read as it is stored
    std::vector<QPDFObjectHandle> full;
    for (QPDFObjectHandle& f : filter.getArrayAsVector()) {
      const std::string name = f.isName() ? f.getName() : std::string();
      std::string expanded;
      if (name == "/Fl" || name == "/FlateDecode") expanded = "/FlateDecode";
      if (name == "/LZW" || name == "/LZWDecode") expanded = "/LZWDecode";
      if (name == "/RL" || name == "/RunLengthDecode") expanded = "/RunLengthDecode";
      if (name == "/AHx" || name == "/ASCIIHexDecode") expanded = "/ASCIIHexDecode";
      if (name == "/A85" || name == "/ASCII85Decode") expanded = "/ASCII85Decode";
      // A picture codec last (JPEG, fax) decodes to what its own header says; the
      // general filters before it are not checked.
      if (expanded.empty()) return;
      full.push_back(QPDFObjectHandle::newName(expanded));
    }
    filters_ = QPDFObjectHandle::newArray(full);
    parms_ = dict.hasKey("/DP") ? dict.getKey("/DP") : dict.getKey("/DecodeParms");
    if (parms_.isDictionary()) parms_ = QPDFObjectHandle::newArray({parms_});
    if (!parms_.isArray() || parms_.getArrayNItems() != filter.getArrayNItems()) parms_ = QPDFObjectHandle::newNull();
    // What the dictionary declares: its rows, each a whole number of bytes, and one byte
    // more a row for a predictor's tag.
    auto number = [&dict](const char* abbreviation, const char* key) -> std::uint64_t {
      QPDFObjectHandle v = dict.hasKey(abbreviation) ? dict.getKey(abbreviation) : dict.getKey(key);
      if (!v.isInteger() || v.getIntValue() <= 0) return 0;
      return std::min<std::uint64_t>(static_cast<std::uint64_t>(v.getIntValue()), std::uint64_t{1} << 31);
    };
    QPDFObjectHandle mask = dict.hasKey("/IM") ? dict.getKey("/IM") : dict.getKey("/ImageMask");
    const bool stencil = mask.isBool() && mask.getBoolValue();
    std::uint64_t bits = stencil ? 1 : std::clamp<std::uint64_t>(number("/BPC", "/BitsPerComponent"), 1, 16);
    if (!stencil && number("/BPC", "/BitsPerComponent") == 0) bits = 8;
    QPDFObjectHandle space = dict.hasKey("/CS") ? dict.getKey("/CS") : dict.getKey("/ColorSpace");
    if (space.isArray() && space.getArrayNItems() > 0) space = space.getArrayItem(0);
    const std::string space_name = space.isName() ? space.getName().substr(1) : std::string();
    std::uint64_t components = 4;  // a space of the resources: as many as any has
    if (stencil || space_name == "G" || space_name == "DeviceGray" || space_name == "CalGray" || space_name == "I" ||
        space_name == "Indexed")
      components = 1;
    if (space_name == "RGB" || space_name == "DeviceRGB" || space_name == "CalRGB") components = 3;
    const std::uint64_t rows = number("/H", "/Height");
    const std::uint64_t row_bytes = (times_capped(times_capped(number("/W", "/Width"), components), bits) + 7) / 8;
    limit_ = std::min(add_capped(add_capped(times_capped(rows, row_bytes), rows), kSlack), cap_);
    holding_ = true;
  }
  // A byte of the data (the white space, E and I that end it among them).
  void data(unsigned char c) {
    if (!holding_) return;
    if (raw_.size() >= cap_ + 3) {
      // More encoded data than the cap allows decoded: not bounded here.
      unsure = true;
      holding_ = false;
      raw_.clear();
      return;
    }
    raw_.push_back(static_cast<char>(c));
  }
  // EI: the data, without the white space, E and I that ended it, is decoded and counted.
  // At the end of the content (`ended` false) the data is all that came.
  void data_ends(bool ended = true) {
    if (!holding_) return;
    holding_ = false;
    if (ended) raw_.resize(raw_.size() >= 3 ? raw_.size() - 3 : 0);
    if (filters_.getArrayNItems() == 1 && filters_.getArrayItem(0).isNameAndEquals("/FlateDecode")) {
      // Data that seems to end before its deflated stream does: the engine finds an
      // image's end by decoding it, so the data may go on for good.
      // White space the writer put after ID is no part of it (no deflated stream starts
      // with such a byte).
      const std::size_t from = std::min(raw_.find_first_not_of(std::string_view("\0\t\n\f\r ", 6)), raw_.size());
      if (inflated_past(raw_.substr(from), limit_) != Inflated::Within) unsure = true;
      raw_.clear();
      return;
    }
    if (!scratch_) {
      scratch_ = std::make_unique<QPDF>();
      scratch_->emptyPDF();
      scratch_->setSuppressWarnings(true);
      stream_ = scratch_->newStream();
    }
    stream_.replaceStreamData(raw_, filters_, parms_);
    raw_.clear();
    std::uint64_t budget = limit_;
    BudgetSink sink(budget, nullptr);
    bool decoded = false;
    try {
      decoded = stream_.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false);
    } catch (...) {}
    // Past what it declares, or data that ends before its filters do: the engine finds
    // an image's end by decoding it, so data that seems to end early may go on for good.
    if (sink.over || !decoded) unsure = true;
    stream_.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }

  bool unsure = false;

 private:
  // A dictionary's text past this is no writer's: they come to some tens of bytes.
  static constexpr std::size_t kMaxDictionary = 4096;
  // What the data may decode to beyond what the dictionary declares, for padding.
  static constexpr std::uint64_t kSlack = 4096;

  const std::uint64_t cap_;
  std::string dictionary_;
  std::string raw_;
  QPDFObjectHandle filters_, parms_;
  std::uint64_t limit_ = 0;
  bool holding_ = false;
  std::unique_ptr<QPDF> scratch_;
  QPDFObjectHandle stream_;
};

// Reads content as it streams by, a byte at a time, and counts its operators and how
// often it draws each of the given drawables. Strings, comments and inline image data
// hold no operators. It keeps only the token being read (its first bytes), the codes
// shown in the operands read since the last operator while a Type 3 font is current,
// and of the graphics state only which pattern, mask and Type 3 font are current.
class OperatorCounter {
 public:
  OperatorCounter(const Drawables& names, std::uint64_t max_operators, InlineImageCheck* inline_check = nullptr)
      : names_(names), max_operators_(max_operators), inline_check_(inline_check) {}

  void feed(const unsigned char* data, std::size_t len) {
    std::size_t i = 0;
    while (i < len) {
      if (state_ == State::Name || state_ == State::Regular) {
        // The rest of the token at once (its first kKept bytes kept), up to the byte that
        // ends it, which is stepped through.
        std::size_t end = i;
        while (end < len && !kBytes.ends[data[end]]) ++end;
        if (in_image_dict_ && inline_check_) inline_check_->dictionary(data + i, end - i);
        if (token_.size() < kKept)
          token_.append(reinterpret_cast<const char*>(data + i), std::min(end - i, kKept - token_.size()));
        i = end;
        if (i == len) break;
      }
      step(data[i]);
      if (in_image_dict_ && inline_check_) inline_check_->dictionary(data + i, 1);
      ++i;
    }
  }
  // The end of a stream: a token ends there.
  void end() { step(' '); }

  std::uint64_t operators = 0;
  std::map<std::string, std::uint64_t> drawn;      // forms, by the times drawn
  std::map<std::string, std::uint64_t> patterned;  // patterns, by the fills and strokes made with them
  std::map<std::string, std::uint64_t> masked;     // masks, by what was painted under them
  std::map<std::string, std::uint64_t> shaded;     // shadings, by the times painted with sh
  std::map<std::string, std::uint64_t> imaged;     // image XObjects, by the times drawn
  // The names of the fonts (Tf), graphics states (gs) and colour spaces (cs, CS, an
  // inline image's) the content uses.
  std::set<std::string> fonts_used, states_used, spaces_used;
  // Pixels of the inline images, each counted as drawn, and the decoded bytes of the
  // largest one.
  std::uint64_t inline_pixels = 0;
  std::uint64_t inline_bytes = 0;
  // Type 3 fonts, by how often each code was shown with them.
  std::map<std::string, std::array<std::uint64_t, 256>> glyphs;
  // The bytes of the strings the text-showing operators show (a glyph each, or more in
  // a font of multi-byte codes), those shown in a clipping render mode (Tr 4 to 7, each
  // glyph's outline added to the clip), and the most one operator shows.
  std::uint64_t shown_bytes = 0;
  std::uint64_t clip_shown_bytes = 0;
  std::uint64_t largest_show = 0;
  // The names of the property lists marked content is tagged with as optional content
  // (BDC with the tag /OC).
  std::set<std::string> optional_used;
  // Set once the operators passed the limit: the library reports what a pipeline threw
  // as a failed decode.
  bool over = false;

 private:
  enum class State : std::uint8_t { Space, Comment, String, Hex, LessThan, GreaterThan, Name, Regular, Inline };
  static constexpr std::size_t kKept = 128;

  void step(unsigned char c) {
    switch (state_) {
      case State::Comment:
        if (c == '\n' || c == '\r') state_ = State::Space;
        return;
      case State::String: string_byte(c); return;
      case State::Hex:
        if (c == '>') {
          if (nibbles_ == 1) shown(nibble_ << 4);
          operand();
          state_ = State::Space;
        } else if (const int v = hex_value(c); v >= 0) {
          if (nibbles_ == 1) {
            shown(nibble_ << 4 | static_cast<unsigned>(v));
            nibbles_ = 0;
          } else {
            nibble_ = static_cast<unsigned>(v);
            nibbles_ = 1;
          }
        }
        return;
      case State::LessThan:
        state_ = State::Space;
        if (c == '<') {
          operand();  // a dictionary opens
          return;
        }
        state_ = State::Hex;
        nibbles_ = 0;
        step(c);
        return;
      case State::GreaterThan:
        state_ = State::Space;
        if (c == '>') return;  // a dictionary closes
        start(c);
        return;
      case State::Name:
      case State::Regular:
        if (is_space(c) || is_delimiter(c)) {
          token_end();
          if (state_ == State::Inline) {
            window_ = c;  // the one byte after ID belongs to the operator
          } else {
            start(c);
          }
        } else if (token_.size() < kKept) {
          token_.push_back(static_cast<char>(c));
        }
        return;
      case State::Inline:
        // The image data ends at white space, EI and white space or a delimiter.
        ++inline_data_;
        window_ = (window_ << 8) | c;
        if ((window_ >> 8 & 0xFFFF) == ('E' << 8 | 'I') && is_space(static_cast<unsigned char>(window_ >> 24)) &&
            (is_space(c) || is_delimiter(c))) {
          count_operator();
          drawing_state("EI");
          if (inline_image_ && inline_check_) inline_check_->data_ends();
          inline_image_end();
          state_ = State::Space;
          start(c);
        } else if (inline_image_ && inline_check_) {
          inline_check_->data(c);
        }
        return;
      case State::Space: start(c); return;
    }
  }

  // A byte read between tokens.
  void start(unsigned char c) {
    token_.clear();
    switch (c) {
      case '%': state_ = State::Comment; break;
      case '(':
        state_ = State::String;
        depth_ = 1;
        escaped_ = false;
        octal_digits_ = 0;
        break;
      case '<': state_ = State::LessThan; break;
      case '>': state_ = State::GreaterThan; break;
      case '/': state_ = State::Name; break;
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
        operand();
        state_ = State::Space;
        break;
      default:
        if (is_space(c)) {
          state_ = State::Space;
        } else {
          state_ = State::Regular;
          token_.push_back(static_cast<char>(c));
        }
    }
  }

  void token_end() {
    if (state_ == State::Name) {
      if (in_image_dict_ && named_ && (last_name_ == "CS" || last_name_ == "ColorSpace")) {
        image_space_ = token_;
        spaces_used.insert(token_);
      }
      previous_name_.swap(last_name_);
      last_name_ = token_;
      named_ = true;
      name_seen_ = true;
      state_ = State::Space;
      return;
    }
    state_ = State::Space;
    const std::string_view t = token_;
    if (std::all_of(t.begin(), t.end(), [](char c) { return kBytes.numeric[static_cast<unsigned char>(c)]; }) ||
        t == "true" || t == "false" || t == "null") {
      if (in_image_dict_ && named_) inline_size(t);
      last_integer_ = integer_of(t);
      operand();
      return;
    }
    count_operator();
    drawing_state(t);
    if (t == "BI") {
      in_image_dict_ = true;
      image_width_ = image_height_ = 0;
      image_space_.clear();
      if (inline_check_) inline_check_->begin();
    }
    if (t == "ID") {
      state_ = State::Inline;
      inline_image_ = in_image_dict_;
      if (inline_image_ && inline_check_) inline_check_->data_begins();
      inline_data_ = 0;
      in_image_dict_ = false;
    }
    named_ = false;
    name_seen_ = false;
    pending_bytes_ = 0;
    if (pending_any_) {
      pending_.fill(0);
      pending_any_ = false;
    }
  }

  // An inline image's data has been read: its pixels count, unless the image declares
  // far more of them than its data can hold (such an image is not drawn).
  void inline_image_end() {
    if (!inline_image_) return;
    inline_image_ = false;
    const std::uint64_t pixels = times_capped(image_width_, image_height_);
    if (!image_drawn(pixels, inline_data_)) return;
    inline_pixels = add_capped(inline_pixels, pixels);
    inline_bytes = std::max(inline_bytes, times_capped(pixels, components_of(image_space_)));
  }

  // A number after /W or /Width, /H or /Height in an inline image's dictionary.
  void inline_size(std::string_view t) {
    std::uint64_t v = 0;
    for (const char c : t) {
      if (c == '.') break;
      if (c < '0' || c > '9') return;
      v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(c - '0'), std::uint64_t{1} << 31);
    }
    if (last_name_ == "W" || last_name_ == "Width") image_width_ = v;
    if (last_name_ == "H" || last_name_ == "Height") image_height_ = v;
  }

  static int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A byte of a literal string: escapes are read as the codes they stand for, an octal
  // one of up to three digits.
  void string_byte(unsigned char c) {
    if (octal_digits_ > 0) {
      if (c >= '0' && c <= '7' && octal_digits_ < 3) {
        octal_ = octal_ * 8 + (c - '0');
        if (++octal_digits_ == 3) {
          shown(octal_ & 0xFF);
          octal_digits_ = 0;
        }
        return;
      }
      shown(octal_ & 0xFF);
      octal_digits_ = 0;
    }
    if (escaped_) {
      escaped_ = false;
      switch (c) {
        case 'n': shown('\n'); return;
        case 'r': shown('\r'); return;
        case 't': shown('\t'); return;
        case 'b': shown('\b'); return;
        case 'f': shown('\f'); return;
        case '\r':
        case '\n': return;  // the line goes on
        default:
          if (c >= '0' && c <= '7') {
            octal_ = static_cast<unsigned>(c - '0');
            octal_digits_ = 1;
          } else {
            shown(c);
          }
          return;
      }
    }
    if (c == '\\') {
      escaped_ = true;
    } else if (c == '(') {
      ++depth_;
      shown(c);
    } else if (c == ')' && --depth_ == 0) {
      operand();
      state_ = State::Space;
    } else {
      shown(c);
    }
  }

  // A code in a string operand: counted, and while a Type 3 font is current counted by
  // code, to be charged to the font if the operator turns out to show text.
  void shown(unsigned code) {
    ++pending_bytes_;
    if (current_.font.empty()) return;
    ++pending_[code & 0xFF];
    pending_any_ = true;
  }

  // What the graphics state keeps of the drawables, saved by q and restored by Q.
  struct Current {
    std::string fill, stroke, mask, font;
    bool clip_text = false;  // a clipping text render mode
  };

  // Follows the operator `t` in what it draws and what it makes current.
  void drawing_state(std::string_view t) {
    // Most of a drawing: operators that build paths or set what is not followed here.
    if (t.size() == 1) switch (t[0]) {
        case 'm':
        case 'l':
        case 'c':
        case 'v':
        case 'y':
        case 'h':
        case 'n':
        case 'w':
        case 'W':
        case 'J':
        case 'j':
        case 'M':
        case 'd':
        case 'i': return;
        default: break;
      }
    if (t == "re" || t == "cm") return;
    const std::string& name = last_name_;
    if (t == "q") {
      if (++saved_depth_ <= kMaxSaved) saved_.push_back(current_);
      return;
    }
    if (t == "Q") {
      if (saved_depth_ > 0 && saved_depth_-- <= kMaxSaved) {
        current_ = std::move(saved_.back());
        saved_.pop_back();
      }
      return;
    }
    if ((t == "cs" || t == "CS") && named_) spaces_used.insert(name);
    if (t == "gs" && named_) states_used.insert(name);
    if (t == "Tf" && name_seen_) fonts_used.insert(name);
    if (t == "scn" || t == "SCN") {
      std::string& pattern = t == "scn" ? current_.fill : current_.stroke;
      pattern = named_ && names_.patterns.count(name) ? name : std::string();
      return;
    }
    if (t == "sc" || t == "g" || t == "rg" || t == "k" || t == "cs") {
      current_.fill.clear();
      return;
    }
    if (t == "SC" || t == "G" || t == "RG" || t == "K" || t == "CS") {
      current_.stroke.clear();
      return;
    }
    if (t == "gs") {
      if (named_ && names_.masks.count(name)) current_.mask = name;
      if (named_ && names_.unmasks.count(name)) current_.mask.clear();
      return;
    }
    if (t == "Tf") {
      current_.font = name_seen_ && names_.type3.count(name) ? name : std::string();
      return;
    }
    if (t == "Tr") {
      current_.clip_text = last_integer_ >= 4 && last_integer_ <= 7;
      return;
    }
    if (t == "BDC") {
      if (named_ && previous_name_ == "OC") optional_used.insert(name);
      return;
    }
    const bool fills = t == "f" || t == "F" || t == "f*" || t == "B" || t == "B*" || t == "b" || t == "b*";
    const bool strokes = t == "S" || t == "s" || t == "B" || t == "B*" || t == "b" || t == "b*";
    const bool shows = t == "Tj" || t == "TJ" || t == "'" || t == "\"";
    const bool draws = t == "Do" && named_;
    if (!(fills || strokes || shows || draws || t == "sh" || t == "EI")) return;
    if (shows) {
      shown_bytes = add_capped(shown_bytes, pending_bytes_);
      if (current_.clip_text) clip_shown_bytes = add_capped(clip_shown_bytes, pending_bytes_);
      largest_show = std::max(largest_show, pending_bytes_);
    }
    if (draws && names_.forms.count(name)) ++drawn[name];
    if (draws && names_.images.count(name)) ++imaged[name];
    if (t == "sh" && named_ && names_.shadings.count(name)) ++shaded[name];
    if ((fills || shows) && !current_.fill.empty()) ++patterned[current_.fill];
    if (strokes && !current_.stroke.empty()) ++patterned[current_.stroke];
    if (shows && !current_.font.empty() && pending_any_) {
      std::array<std::uint64_t, 256>& codes = glyphs.try_emplace(current_.font).first->second;
      for (std::size_t code = 0; code < codes.size(); ++code) codes[code] = add_capped(codes[code], pending_[code]);
    }
    if (!current_.mask.empty()) ++masked[current_.mask];
  }

  void operand() { named_ = false; }

  // A number token's value when it is a whole number (of a few digits), -1 otherwise.
  static int integer_of(std::string_view t) {
    if (t.empty() || t.size() > 6) return -1;
    int v = 0;
    for (const char c : t) {
      if (c < '0' || c > '9') return -1;
      v = v * 10 + (c - '0');
    }
    return v;
  }

  void count_operator() {
    if (++operators > max_operators_) {
      over = true;
      throw TooManyOperators();
    }
  }

  static constexpr std::size_t kMaxSaved = 64;

  const Drawables& names_;
  const std::uint64_t max_operators_;
  InlineImageCheck* const inline_check_;
  State state_ = State::Space;
  std::string token_;
  std::string last_name_;
  std::string previous_name_;  // the name before it
  int last_integer_ = -1;      // the last number read, when a whole one
  bool named_ = false;
  bool name_seen_ = false;  // a name among the operands of the operator to come
  // The codes of the strings among them, counted while a Type 3 font is current.
  std::array<std::uint64_t, 256> pending_{};
  bool pending_any_ = false;
  std::uint64_t pending_bytes_ = 0;  // the bytes of all the strings among them
  unsigned nibble_ = 0;              // a hex string's first digit of a pair
  int nibbles_ = 0;
  unsigned octal_ = 0;  // an octal escape being read
  int octal_digits_ = 0;
  Current current_;
  std::vector<Current> saved_;
  std::size_t saved_depth_ = 0;
  int depth_ = 0;
  bool escaped_ = false;
  std::uint32_t window_ = 0;
  bool in_image_dict_ = false;  // between BI and ID
  std::uint64_t image_width_ = 0, image_height_ = 0;
  std::string image_space_;
  bool inline_image_ = false;      // reading an inline image's data
  std::uint64_t inline_data_ = 0;  // its bytes so far
};

// Reads the start of a JPEG 2000 image, a bare codestream or one in the boxes of a JP2
// file (skipped over by their lengths, never held), for the size its codestream's SIZ
// marker gives: that is what the engine decodes, whatever the image's dictionary says.
// It reads no more once it has the size, and gives up past `limit` bytes.
class JpxHead final : public Pipeline {
 public:
  explicit JpxHead(std::uint64_t limit) : Pipeline("jpeg 2000 head", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    std::size_t i = 0;
    while (i < len && !done) {
      if (skip_ > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, len - i));
        skip_ -= n;
        i += n;
        read_ += n;
      } else {
        head_.push_back(data[i++]);
        ++read_;
        parse();
      }
      if (read_ > limit_ && !done) {
        too_far = true;
        done = true;
      }
    }
    if (done) throw std::runtime_error("read enough");
  }
  void finish() override {}

  bool done = false;
  bool found = false;
  bool too_far = false;  // no codestream within the limit
  std::uint64_t width = 0, height = 0, components = 0;

 private:
  static std::uint64_t be(const std::string& s, std::size_t at, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
  }
  void parse() {
    if (!codestream_ && !boxes_) {
      if (head_.size() < 2) return;
      if (static_cast<unsigned char>(head_[0]) == 0xFF && static_cast<unsigned char>(head_[1]) == 0x4F) {
        codestream_ = true;
      } else {
        boxes_ = true;
      }
    }
    if (codestream_) {
      // SOC, then SIZ: its length, capabilities, the reference grid's size and the
      // image's offset on it, the tiles' size and offset, then the components.
      if (head_.size() < 42) return;
      done = true;
      if (be(head_, 0, 2) != 0xFF4F || be(head_, 2, 2) != 0xFF51) return;
      const std::uint64_t x = be(head_, 8, 4), y = be(head_, 12, 4), x0 = be(head_, 16, 4), y0 = be(head_, 20, 4);
      if (x <= x0 || y <= y0) return;
      width = x - x0;
      height = y - y0;
      components = be(head_, 40, 2);
      found = true;
      return;
    }
    // A box: its length (1: a 64-bit one follows its type; 0: it runs to the end) and
    // type; the codestream is the contents of the 'jp2c' box.
    if (head_.size() < 8) return;
    const std::uint64_t length = be(head_, 0, 4);
    if (length == 1 && head_.size() < 16) return;
    const std::uint64_t header = length == 1 ? 16 : 8;
    const std::uint64_t size = length == 1 ? be(head_, 8, 8) : length;
    if (head_.compare(4, 4, "jp2c") == 0) {
      head_.clear();
      boxes_ = false;
      codestream_ = true;
      return;
    }
    if (size < header) {
      done = true;  // the rest is one box, or the boxes are broken: no codestream
      return;
    }
    skip_ = size - header;
    head_.clear();
  }

  const std::uint64_t limit_;
  std::string head_;
  bool codestream_ = false, boxes_ = false;
  std::uint64_t skip_ = 0, read_ = 0;
};

// Whether a stream decodes to at most `bound` bytes, or declares no more (a stream
// without filters), decoded only as far as the bound. A single Flate filter inflates at
// most some thousand times what it is stored in, so a small one is not decoded at all.
bool side_stream_within(QPDFObjectHandle stream, std::uint64_t bound) {
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle filter = dict.getKey("/Filter");
  QPDFObjectHandle length = dict.getKey("/Length");
  const std::uint64_t stored =
      length.isInteger() && length.getIntValue() > 0 ? static_cast<std::uint64_t>(length.getIntValue()) : 0;
  if (filter.isNull() || (filter.isArray() && filter.getArrayNItems() == 0)) return stored <= bound;
  constexpr std::uint64_t kMostFlateRatio = 1032;
  if (filter.isNameAndEquals("/FlateDecode") && stored <= bound / kMostFlateRatio) return true;
  std::uint64_t budget = bound;
  BudgetSink sink(budget, nullptr);
  try {
    stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_specialized, true, false);
  } catch (...) {}
  return !sink.over;
}

// What an image holds once decoded: its pixels and its bytes.
struct ImageSize {
  std::uint64_t pixels = 0, bytes = 0;
};

// Hands what the library decodes on to the counter, within the byte budget.
class CountingSink final : public Pipeline {
 public:
  CountingSink(BudgetSink& budget, OperatorCounter& counter)
      : Pipeline("page content", nullptr), budget_(budget), counter_(counter) {}
  void write(unsigned char const* data, size_t len) override {
    budget_.write(data, len);
    counter_.feed(data, len);
  }
  void finish() override {}

 private:
  BudgetSink& budget_;
  OperatorCounter& counter_;
};

// What drawing some content costs: its operators, and how many form XObjects it draws,
// both with what the forms it draws cost, and the operators of the dearest single thing
// it draws in one go (a form, a fill with a pattern's cell over its tiles, a mask group,
// a glyph).
struct Cost {
  std::uint64_t operators = 0;
  std::uint64_t form_draws = 0;
  std::uint64_t largest_unit = 0;
  std::uint64_t masked = 0;          // operators drawn as mask groups
  std::uint64_t image_pixels = 0;    // pixels of the images drawn, each time drawn
  std::uint64_t largest_tiling = 0;  // square points one fill covers with pattern cells
  std::uint32_t nesting = 0;         // forms, cells, groups and glyphs drawn one in another
  std::uint64_t glyphs = 0;          // bytes shown by text operators, each time drawn
  std::uint64_t clip_glyphs = 0;     // of them, those shown in a clipping render mode
  std::uint64_t largest_show = 0;    // the most bytes one text operator shows
  std::uint64_t groups = 0;          // transparency groups composited, each time drawn
  std::uint64_t largest_groups = 0;  // those of the dearest unit
};

// The most a fill's tiling is counted for: far past every bound, and far from
// overflowing when added.
constexpr double kMaxTiling = 0x1p50;
// What the smallest cell counts for, in square points.
constexpr double kLeastTileArea = 16;

// The area of a page in default user space, in square points: its crop box within its
// media box (both inherited from the page tree when the page has none), as the engine
// draws it; a page without a media box is US Letter.
double page_area(QPDFObjectHandle page) {
  struct Box {
    double left, bottom, right, top;
  };
  auto box_of = [](QPDFObjectHandle a) -> std::optional<Box> {
    if (!a.isArray() || a.getArrayNItems() != 4) return std::nullopt;
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
      QPDFObjectHandle n = a.getArrayItem(i);
      if (!n.isNumber()) return std::nullopt;
      v[static_cast<std::size_t>(i)] = n.getNumericValue();
      if (!std::isfinite(v[static_cast<std::size_t>(i)])) return std::nullopt;
    }
    Box b{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
    if (b.right <= b.left || b.top <= b.bottom) return std::nullopt;
    return b;
  };
  std::optional<Box> media, crop;
  std::set<QPDFObjGen> met;
  // The walk up stops at the first media box: a crop box inherited from above it is left
  // out (the area counted is then the media box's, never less than the page shows), and a
  // page tree's node is not read (a node of 10,000 kids costs more than the page's measure).
  for (QPDFObjectHandle node = page; node.isDictionary() && met.size() < 64 && !media;) {
    if (node.isIndirect() && !met.insert(node.getObjGen()).second) break;
    if (!media) media = box_of(node.getKey("/MediaBox"));
    if (!crop) crop = box_of(node.getKey("/CropBox"));
    node = node.getKey("/Parent");
  }
  Box shown = media.value_or(Box{0, 0, 612, 792});
  if (crop) {
    const Box within{std::max(shown.left, crop->left), std::max(shown.bottom, crop->bottom),
                     std::min(shown.right, crop->right), std::min(shown.top, crop->top)};
    if (within.right > within.left && within.top > within.bottom) shown = within;
  }
  return (shown.right - shown.left) * (shown.top - shown.bottom);
}

// The area one fill with the tiling pattern `dict` covers with its cells, in square
// points, when the fill covers `area`: the tiles (that area over the area of one step
// cell, XStep by YStep mapped through the pattern's matrix) times the area of one cell
// (its BBox through the matrix), each cell counted as at least 16 square points (the
// engine places each tile, however small); at most kMaxTiling. None when the steps are
// missing or make a cell of no area: the engine's tiling of it is not known.
std::optional<std::uint64_t> tiling_over(QPDFObjectHandle dict, double area) {
  QPDFObjectHandle x = dict.getKey("/XStep"), y = dict.getKey("/YStep");
  if (!x.isNumber() || !y.isNumber()) return std::nullopt;
  auto numbers = [](QPDFObjectHandle a, std::size_t n) -> std::optional<std::array<double, 6>> {
    if (!a.isArray() || a.getArrayNItems() != static_cast<int>(n)) return std::nullopt;
    std::array<double, 6> read{};
    for (std::size_t i = 0; i < n; ++i) {
      QPDFObjectHandle v = a.getArrayItem(static_cast<int>(i));
      if (!v.isNumber()) return std::nullopt;
      read[i] = v.getNumericValue();
    }
    return read;
  };
  const std::array<double, 6> m = numbers(dict.getKey("/Matrix"), 6).value_or(std::array<double, 6>{1, 0, 0, 1, 0, 0});
  const double scale = std::fabs(m[0] * m[3] - m[1] * m[2]);
  const double step = std::fabs(x.getNumericValue() * y.getNumericValue()) * scale;
  if (std::isnan(step) || step == 0) return std::nullopt;
  double cell = 0;
  if (const auto box = numbers(dict.getKey("/BBox"), 4))
    cell = std::fabs(((*box)[2] - (*box)[0]) * ((*box)[3] - (*box)[1])) * scale;
  if (!(cell >= kLeastTileArea)) cell = kLeastTileArea;
  const double tiles = std::max(1.0, std::ceil(area / step));
  const double covered = tiles * cell;
  if (!(covered < kMaxTiling)) return static_cast<std::uint64_t>(kMaxTiling);
  return static_cast<std::uint64_t>(covered);
}

// Whether a form is a transparency group (knockout or not), by its dictionary.
bool transparency_group(QPDFObjectHandle dict) {
  QPDFObjectHandle group = dict.getKey("/Group");
  return group.isDictionary() && group.getKey("/S").isNameAndEquals("/Transparency");
}

class Measure {
 public:
  Measure(const PageContentLimits& limits, QPDFObjectHandle page)
      : limits_(limits), budget_(limits.bytes), page_(page) {}

  Cost content(std::vector<QPDFObjectHandle> streams, QPDFObjectHandle resources, int depth) {
    // What the content can draw by name: forms, tiling patterns, the groups of soft
    // masks, and the glyph procedures of Type 3 fonts.
    std::map<std::string, QPDFObjectHandle> forms, patterns, masks, type3, shadings;
    std::map<std::string, QPDFObjectHandle> images;
    Drawables names;
    auto category = [&resources](const char* key) {
      QPDFObjectHandle d = resources.isDictionary() ? resources.getKey(key) : QPDFObjectHandle();
      return d.isDictionary() ? d.getDictAsMap() : std::map<std::string, QPDFObjectHandle>();
    };
    // Names without the slash, as the counter reads them.
    for (auto& [name, entry] : category("/XObject")) {
      if (entry.isStream() && entry.getDict().getKey("/Subtype").isNameAndEquals("/Form")) {
        forms.emplace(name.substr(1), entry);
        names.forms.insert(name.substr(1));
      } else if (entry.isStream() && entry.getDict().getKey("/Subtype").isNameAndEquals("/Image") &&
                 (is_jpx(entry.getDict()) ||
                  image_drawn(image_pixels(entry.getDict()), stored_length(entry.getDict())))) {
        images.emplace(name.substr(1), entry);
        names.images.insert(name.substr(1));
      }
    }
    for (auto& [name, entry] : category("/Pattern")) {
      // A tiling pattern draws its cell; a shading pattern (a dictionary, or a stream
      // some writers make of it) paints its shading.
      QPDFObjectHandle dict = entry.isStream() ? entry.getDict() : entry;
      if (!dict.isDictionary() || !dict.getKey("/PatternType").isInteger()) continue;
      const long long type = dict.getKey("/PatternType").getIntValue();
      if ((type == 1 && entry.isStream()) || type == 2) {
        patterns.emplace(name.substr(1), entry);
        names.patterns.insert(name.substr(1));
      }
    }
    for (auto& [name, entry] : category("/Shading")) {
      shadings.emplace(name.substr(1), entry);
      names.shadings.insert(name.substr(1));
    }
    for (auto& [name, entry] : category("/ExtGState")) {
      if (!entry.isDictionary() || !entry.hasKey("/SMask")) continue;
      QPDFObjectHandle group = entry.getKey("/SMask");
      group = group.isDictionary() ? group.getKey("/G") : QPDFObjectHandle();
      if (group.isStream()) {
        masks.emplace(name.substr(1), group);
        names.masks.insert(name.substr(1));
      } else {
        names.unmasks.insert(name.substr(1));
      }
    }
    for (auto& [name, entry] : category("/Font")) {
      if (entry.isDictionary() && entry.getKey("/Subtype").isNameAndEquals("/Type3") &&
          entry.getKey("/CharProcs").isDictionary()) {
        type3.emplace(name.substr(1), entry);
        names.type3.insert(name.substr(1));
      }
    }
    InlineImageCheck inline_check(limits_.inline_image_bytes);
    OperatorCounter counter(names, limits_.operators, &inline_check);
    BudgetSink bytes(budget_, nullptr);
    CountingSink sink(bytes, counter);
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      try {
        const bool filtered = stream.getDict().hasKey("/Filter");
        stream.pipeStreamData(&sink, nullptr, 0, filtered ? qpdf_dl_specialized : qpdf_dl_none, true, false);
      } catch (const ContentTooLarge&) {
        throw;
      } catch (const TooManyOperators&) {
        throw;
      } catch (const FormCycle&) {
        throw;
      } catch (...) {
        if (bytes.over) throw ContentTooLarge();
        if (counter.over) throw TooManyOperators();
        // A stream that does not decode draws what came out of it.
      }
      if (bytes.over) throw ContentTooLarge();
      if (counter.over) throw TooManyOperators();
      counter.end();
    }
    // Inline image data the content ends in: the engine decodes it all the same.
    inline_check.data_ends(false);
    Cost cost{counter.operators, 0, 0, 0, counter.inline_pixels, 0};
    cost.glyphs = counter.shown_bytes;
    cost.clip_glyphs = counter.clip_shown_bytes;
    cost.largest_show = counter.largest_show;
    // Optional content the content's forms, images and marked content are drawn under.
    for (const auto& [name, times] : counter.drawn) check_optional(forms[name].getDict().getKey("/OC"));
    for (const auto& [name, times] : counter.imaged) check_optional(images[name].getDict().getKey("/OC"));
    if (!counter.optional_used.empty()) {
      QPDFObjectHandle properties = resources.isDictionary() ? resources.getKey("/Properties") : QPDFObjectHandle();
      for (const std::string& name : counter.optional_used)
        if (properties.isDictionary()) check_optional(properties.getKey("/" + name));
    }
    for (const auto& [name, times] : counter.imaged) {
      QPDFObjectHandle image = images[name];
      const ImageSize size = image_size(image);
      cost.image_pixels = add_capped(cost.image_pixels, times_capped(times, size.pixels));
      // The engine keeps each image it decoded while it draws the page: each counts once.
      if (image.isIndirect() && images_seen_.insert(image.getObjGen()).second)
        image_bytes_ = add_capped(image_bytes_, size.bytes);
    }
    if (inline_check.unsure) unsure_ = true;
    check_used(counter, resources);
    largest_inline_ = std::max(largest_inline_, counter.inline_bytes);
    for (const auto& [name, times] : counter.shaded) check_shading(shadings[name]);
    // Each form, pattern cell and mask group drawn counts as a form drawn, with what it
    // draws; a glyph counts what its own procedure draws.
    for (const auto& [name, times] : counter.drawn) add(cost, form_cost(forms[name], resources, depth + 1), times, 1);
    for (const auto& [name, times] : counter.patterned) {
      QPDFObjectHandle pattern = patterns[name];
      QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
      if (dict.getKey("/PatternType").getIntValue() == 2) {
        check_shading(dict.getKey("/Shading"));
      } else {
        // A fill draws the cell in each tile it may cover, all in one go; its operators
        // count once, as bounded (the engine parses the cell once).
        Cost fill = form_cost(pattern, resources, depth + 1);
        const std::optional<std::uint64_t> tiling = tiling_over(dict, area());
        if (!tiling) tiles_unknown_ = true;
        fill.largest_tiling = std::max(fill.largest_tiling, tiling.value_or(0));
        add(cost, fill, times, 1);
      }
    }
    for (const auto& [name, times] : counter.masked) {
      const Cost group = form_cost(masks[name], resources, depth + 1);
      add(cost, group, times, 1);
      // Each thing painted under the mask composites the whole group, pixel by pixel.
      cost.masked = add_capped(cost.masked, times_capped(times, group.operators));
    }
    for (const auto& [name, codes] : counter.glyphs) glyphs_cost(cost, type3[name], codes, resources, depth + 1);
    return cost;
  }

  // The decoded bytes read so far.
  std::uint64_t bytes_read() const { return limits_.bytes - budget_; }
  // Whether some of what the content draws could not be bounded (see PageContentCost).
  bool unsure() const { return unsure_; }
  // Whether a tiling pattern drawn has steps that make no cell (see PageContentCost).
  bool tiles_unknown() const { return tiles_unknown_; }
  // The decoded bytes of the images drawn (see PageContentCost).
  std::uint64_t image_bytes() const { return add_capped(image_bytes_, largest_inline_); }
  // The vertices of the largest mesh drawn (see PageContentCost).
  std::uint64_t largest_mesh() const { return largest_mesh_; }
  // The references of the largest optional-content membership used (see PageContentCost).
  std::uint64_t largest_optional() const { return largest_optional_; }
  // The form widgets among the page's annotations read (see PageContentCost).
  std::uint64_t widgets() const { return widgets_; }

  // What the page's annotations draw: the normal appearance of each (each of its states).
  Cost appearances(QPDFObjectHandle page, QPDFObjectHandle resources) {
    Cost cost;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return cost;
    if (annots.getArrayNItems() > kMaxAnnots) unsure_ = true;
    const int n = std::min(annots.getArrayNItems(), kMaxAnnots);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle annot = annots.getArrayItem(i);
      if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget")) ++widgets_;
      QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle();
      QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle();
      bool looks = false;
      if (normal.isStream()) {
        add(cost, form_cost(normal, resources, 1), 1, 1);
        looks = true;
      } else if (normal.isDictionary()) {
        for (auto& [state, look] : normal.ditems())
          if (look.isStream()) {
            add(cost, form_cost(look, resources, 1), 1, 1);
            looks = true;
          }
      }
      if (!looks && annot.isDictionary()) check_points(annot);
      if (annot.isDictionary()) check_optional(annot.getKey("/OC"));
    }
    return cost;
  }

 private:
  static constexpr int kMaxAnnots = 100'000;
  static constexpr int kMaxDifferences = 4096;
  static constexpr int kMaxDepth = 32;
  static constexpr std::uint32_t kMaxListedLevels = 32;
  static constexpr std::size_t kMaxListedForms = 10'000;
  static constexpr std::uint64_t kMaxMeshBytes = std::uint64_t{1} << 20;
  static constexpr std::uint64_t kMaxOptionalCount = 100'000;
  static constexpr std::size_t kMaxOptionalDepth = 64;
  static constexpr std::uint64_t kMaxPostScriptBytes = 4096;
  static constexpr std::uint64_t kMaxFunctions = 256;
  static constexpr int kMaxFunctionDepth = 16;
  static constexpr int kMaxSpaceDepth = 8;
  static constexpr std::uint64_t kMaxSide = std::uint64_t{1} << 31;

  // Adds `times` drawings of something that costs `part`, each counted as `draws` form
  // draws besides those it makes, and checks the limits. Each drawing is one thing the
  // engine draws in one go.
  void add(Cost& cost, const Cost& part, std::uint64_t times, std::uint64_t draws) {
    if (times == 0) return;
    cost.nesting = std::max(cost.nesting, part.nesting + 1);
    cost.largest_unit = std::max(cost.largest_unit, part.operators);
    cost.largest_tiling = std::max(cost.largest_tiling, part.largest_tiling);
    cost.largest_show = std::max(cost.largest_show, part.largest_show);
    cost.largest_groups = std::max(cost.largest_groups, part.groups);
    cost.groups = add_capped(cost.groups, times_capped(times, part.groups));
    cost.glyphs = add_capped(cost.glyphs, times_capped(times, part.glyphs));
    cost.clip_glyphs = add_capped(cost.clip_glyphs, times_capped(times, part.clip_glyphs));
    cost.masked = add_capped(cost.masked, times_capped(times, part.masked));
    cost.image_pixels = add_capped(cost.image_pixels, times_capped(times, part.image_pixels));
    cost.operators = add_capped(cost.operators, times_capped(times, part.operators));
    cost.form_draws = add_capped(cost.form_draws, times_capped(times, add_capped(part.form_draws, draws)));
    if (cost.operators > limits_.operators) throw TooManyOperators();
    if (cost.form_draws > limits_.form_draws) throw TooManyFormDraws();
  }

  // Adds the glyphs of a Type 3 font shown with the given codes: each code's own
  // procedure, found through the font's /Differences, read with the font's resources
  // or its drawer's when it has none. A code without a procedure draws nothing.
  void glyphs_cost(Cost& cost, QPDFObjectHandle font, const std::array<std::uint64_t, 256>& codes,
                   QPDFObjectHandle outer_resources, int depth) {
    QPDFObjectHandle own = font.getKey("/Resources");
    QPDFObjectHandle resources = own.isDictionary() ? own : outer_resources;
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    std::array<std::string, 256> names;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences") : QPDFObjectHandle();
    if (differences.isArray()) {
      // Only the first codes' worth of entries can name a glyph a byte shows.
      const int n = std::min(differences.getArrayNItems(), kMaxDifferences);
      long long code = 256;
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = differences.getArrayItem(i);
        if (item.isInteger()) {
          code = item.getIntValue();
        } else if (item.isName()) {
          if (code >= 0 && code < 256) names[static_cast<std::size_t>(code)] = item.getName();
          ++code;
        }
      }
    }
    for (std::size_t code = 0; code < codes.size(); ++code) {
      if (codes[code] == 0 || names[code].empty() || !procs.hasKey(names[code])) continue;
      QPDFObjectHandle proc = procs.getKey(names[code]);
      if (proc.isStream()) add(cost, form_cost(proc, resources, depth), codes[code], 0);
    }
  }

  // The pixels of an image XObject as its dictionary gives them.
  static std::uint64_t image_pixels(QPDFObjectHandle dict) {
    auto side = [&dict](const char* key) -> std::uint64_t {
      QPDFObjectHandle v = dict.getKey(key);
      if (!v.isInteger() || v.getIntValue() <= 0) return 0;
      return std::min<std::uint64_t>(static_cast<std::uint64_t>(v.getIntValue()), std::uint64_t{1} << 31);
    };
    return times_capped(side("/Width"), side("/Height"));
  }

  // A stream's length in the file, as its dictionary gives it.
  static std::uint64_t stored_length(QPDFObjectHandle dict) {
    QPDFObjectHandle length = dict.getKey("/Length");
    return length.isInteger() && length.getIntValue() > 0 ? static_cast<std::uint64_t>(length.getIntValue()) : 0;
  }

  // The bytes of an image XObject once decoded, as its dictionary gives it: its pixels
  // times its colour components (a mask's one).
  static std::uint64_t image_bytes(QPDFObjectHandle dict) {
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (space.isArray() && space.getArrayNItems() > 0) space = space.getArrayItem(0);
    std::uint64_t components = 3;
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) {
      components = 1;
    } else if (space.isName()) {
      components = components_of(space.getName().substr(1));
    }
    return times_capped(image_pixels(dict), components);
  }

  // The bytes the stream decodes to when they are at most `limit` (a stream that fails to
  // decode counts what came out before), none past it.
  static std::optional<std::uint64_t> decoded_size(QPDFObjectHandle stream, std::uint64_t limit) {
    std::uint64_t budget = limit;
    try {
      BudgetSink sink(budget, nullptr);
      pipe_within(stream, sink);
    } catch (const ContentTooLarge&) {
      return std::nullopt;
    } catch (...) {}
    return limit - budget;
  }

  // The colour components of a colour space: an ICC profile's /N, a DeviceN space's
  // names, one for grey, separations and indexed spaces, four for CMYK, three for the rest.
  static std::uint64_t space_components(QPDFObjectHandle space) {
    if (space.isName()) return components_of(space.getName().substr(1));
    if (!space.isArray() || space.getArrayNItems() == 0 || !space.getArrayItem(0).isName()) return 3;
    const std::string family = space.getArrayItem(0).getName();
    if (family == "/ICCBased" && space.getArrayNItems() > 1 && space.getArrayItem(1).isStream()) {
      QPDFObjectHandle n = space.getArrayItem(1).getDict().getKey("/N");
      if (n.isInteger() && n.getIntValue() >= 1 && n.getIntValue() <= 32) return n.getUIntValue();
    }
    if (family == "/DeviceN" && space.getArrayNItems() > 1 && space.getArrayItem(1).isArray())
      return static_cast<std::uint64_t>(std::clamp(space.getArrayItem(1).getArrayNItems(), 1, 32));
    if (family == "/Separation") return 1;
    return components_of(family.substr(1));
  }

  // The vertices a mesh shading's decoded data can hold at the fewest bits each, a
  // patch of a patch mesh (types 6 and 7) counted as three: a vertex takes
  // its flag (none in a lattice), two coordinates and its colour (one component with a
  // function); a patch takes at the least its flag, the points and the two colours it
  // adds to the patch it shares an edge with (8 points of a Coons patch, 12 of a tensor
  // one).
  static std::uint64_t mesh_vertices(QPDFObjectHandle dict, long long type, std::uint64_t decoded) {
    auto bits = [&dict](const char* key, std::uint64_t most) -> std::uint64_t {
      QPDFObjectHandle v = dict.getKey(key);
      return v.isInteger() && v.getIntValue() > 0 ? std::min<std::uint64_t>(v.getUIntValue(), most) : 1;
    };
    const std::uint64_t coordinate = bits("/BitsPerCoordinate", 32);
    const std::uint64_t component = bits("/BitsPerComponent", 16);
    const std::uint64_t flag = type == 5 ? 0 : bits("/BitsPerFlag", 8);
    const std::uint64_t colour =
        (dict.hasKey("/Function") ? 1 : space_components(dict.getKey("/ColorSpace"))) * component;
    const std::uint64_t data_bits = times_capped(decoded, 8);
    if (type <= 5) return data_bits / (flag + 2 * coordinate + colour);
    const std::uint64_t points = type == 6 ? 8 : 12;
    return data_bits / (flag + points * 2 * coordinate + 2 * colour) * 3;
  }

  // An optional-content membership the content is drawn under: the items of the lists
  // of its groups and of its visibility expression are counted (a list among them
  // too, and its own items each time it is named, as the engine evaluates it; a single
  // group in place of a list counts one), walked from a list, never by calls within
  // calls, up to kMaxOptionalCount. Each is counted once a measure.
  void check_optional(QPDFObjectHandle oc) {
    if (!oc.isDictionary() || !oc.getKey("/Type").isNameAndEquals("/OCMD")) return;
    if (oc.isIndirect() && !optional_seen_.insert(oc.getObjGen()).second) return;
    std::uint64_t refs = 0;
    std::vector<std::pair<QPDFObjectHandle, int>> lists;  // a list, and its next item
    auto visit = [&](QPDFObjectHandle item) {
      if (!item.isArray()) {
        if (!item.isNull()) ++refs;
      } else if (lists.size() < kMaxOptionalDepth) {
        lists.emplace_back(item, 0);
      }
    };
    visit(oc.getKey("/OCGs"));
    visit(oc.getKey("/VE"));
    while (!lists.empty() && refs <= kMaxOptionalCount) {
      auto& [list, next] = lists.back();
      if (next >= list.getArrayNItems()) {
        lists.pop_back();
        continue;
      }
      QPDFObjectHandle item = list.getArrayItem(next++);
      ++refs;  // each item of a list walked, a list among them
      if (item.isArray() && lists.size() < kMaxOptionalDepth) lists.emplace_back(item, 0);
    }
    largest_optional_ = std::max(largest_optional_, std::min(refs, kMaxOptionalCount));
  }

  // Whether the decoded stream stays within `limit` bytes (a stream that fails to
  // decode counts what came out before).
  static bool decodes_within(QPDFObjectHandle stream, std::uint64_t limit) {
    return decoded_size(stream, limit).has_value();
  }

  // A shading is drawn in one call whose work grows with its mesh and with its
  // functions, evaluated for each point: a mesh of more than kMaxMeshBytes, or functions
  // check_functions does not bound, are not bounded here; nor is a colour space whose
  // data passes the side bound.
  void check_shading(QPDFObjectHandle shading) {
    if (unsure_) return;
    const bool indirect = shading.isIndirect();
    if (indirect && !shadings_checked_.insert(shading.getObjGen()).second) return;
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary()) return;
    QPDFObjectHandle type = dict.getKey("/ShadingType");
    if (type.isInteger() && type.getIntValue() >= 4 && type.getIntValue() <= 7 && shading.isStream()) {
      const std::optional<std::uint64_t> decoded = decoded_size(shading, kMaxMeshBytes);
      if (!decoded) {
        unsure_ = true;
        return;
      }
      largest_mesh_ = std::max(largest_mesh_, mesh_vertices(dict, type.getIntValue(), *decoded));
    }
    check_colour_space(dict.getKey("/ColorSpace"));
    check_functions(dict.getKey("/Function"));
  }

  // Data the engine decodes whole while it draws (see kMaxSideStreamBytes): each stream
  // is checked once, and one that decodes past the bound leaves the page unbounded.
  void check_side_stream(QPDFObjectHandle stream) {
    if (unsure_ || !stream.isStream()) return;
    if (stream.isIndirect() && !side_checked_.insert(stream.getObjGen()).second) return;
    std::set<QPDFObjGen>* known = stream.isIndirect() ? limits_.side_streams_within : nullptr;
    if (known && known->count(stream.getObjGen())) return;
    if (!side_stream_within(stream, limits_.side_stream_bytes)) {
      unsure_ = true;
    } else if (known) {
      known->insert(stream.getObjGen());
    }
  }

  // Functions (a transfer function, a shading's, a tint transform), walked from a list,
  // never by calls within calls, however deep: a sampled one whose samples, declared or
  // decoded, pass the side bound, a PostScript one of more than kMaxPostScriptBytes, or
  // functions that nest deeper than kMaxFunctionDepth or number more than kMaxFunctions
  // are not bounded here.
  void check_functions(QPDFObjectHandle root) {
    std::vector<std::pair<QPDFObjectHandle, int>> todo{{root, 0}};
    std::uint64_t seen = 0;
    while (!todo.empty() && !unsure_) {
      auto [f, depth] = todo.back();
      todo.pop_back();
      if (++seen > kMaxFunctions || depth > kMaxFunctionDepth) {
        unsure_ = true;
        return;
      }
      if (f.isArray()) {
        for (QPDFObjectHandle& item : f.getArrayAsVector()) todo.emplace_back(item, depth + 1);
        continue;
      }
      QPDFObjectHandle d = f.isStream() ? f.getDict() : f;
      if (!d.isDictionary() || !d.getKey("/FunctionType").isInteger()) continue;
      const long long kind = d.getKey("/FunctionType").getIntValue();
      if (kind == 4 && f.isStream() && !decodes_within(f, kMaxPostScriptBytes)) {
        unsure_ = true;
        return;
      }
      if (kind == 0 && f.isStream()) {
        // The samples: the product of the sizes, times the outputs, times their bits.
        std::uint64_t samples = 1;
        QPDFObjectHandle sizes = d.getKey("/Size");
        for (QPDFObjectHandle& n : sizes.isArray() ? sizes.getArrayAsVector() : std::vector<QPDFObjectHandle>{})
          samples = times_capped(samples, n.isInteger() && n.getIntValue() > 0 ? n.getUIntValue() : 0);
        QPDFObjectHandle range = d.getKey("/Range");
        QPDFObjectHandle bits = d.getKey("/BitsPerSample");
        samples = times_capped(samples, range.isArray() ? static_cast<std::uint64_t>(range.getArrayNItems() / 2) : 1);
        samples = times_capped(samples, bits.isInteger() && bits.getIntValue() > 0 ? bits.getUIntValue() : 1);
        if (samples / 8 > limits_.side_stream_bytes) {
          unsure_ = true;
          return;
        }
        check_side_stream(f);
      }
      if (kind == 3) todo.emplace_back(d.getKey("/Functions"), depth + 1);
    }
  }

  // A colour space and those it is made of: an ICC profile, an indexed space's lookup
  // table, the tint transform of a separation or DeviceN space.
  void check_colour_space(QPDFObjectHandle space) {
    std::vector<std::pair<QPDFObjectHandle, int>> todo{{space, 0}};
    while (!todo.empty() && !unsure_) {
      auto [cs, depth] = todo.back();
      todo.pop_back();
      if (!cs.isArray() || cs.getArrayNItems() < 2 || depth > kMaxSpaceDepth) continue;
      QPDFObjectHandle family = cs.getArrayItem(0);
      if (family.isNameAndEquals("/ICCBased")) check_side_stream(cs.getArrayItem(1));
      if (family.isNameAndEquals("/Indexed") || family.isNameAndEquals("/I")) {
        todo.emplace_back(cs.getArrayItem(1), depth + 1);
        check_side_stream(cs.getArrayItem(3));
      }
      if (family.isNameAndEquals("/Separation") || family.isNameAndEquals("/DeviceN")) {
        todo.emplace_back(cs.getArrayItem(2), depth + 1);
        check_functions(cs.getArrayItem(3));
      }
      if (family.isNameAndEquals("/Pattern")) todo.emplace_back(cs.getArrayItem(1), depth + 1);
    }
  }

  // What the content uses by name from its resources besides what it draws: the font
  // files of its fonts (a composite font's in its descendant), its graphics states'
  // transfer, black generation and undercolour functions, and its colour spaces.
  void check_used(const OperatorCounter& counter, QPDFObjectHandle resources) {
    auto entry = [&resources](const char* category, const std::string& name) {
      QPDFObjectHandle d = resources.isDictionary() ? resources.getKey(category) : QPDFObjectHandle();
      return d.isDictionary() ? d.getKey("/" + name) : QPDFObjectHandle::newNull();
    };
    for (const std::string& name : counter.fonts_used) {
      QPDFObjectHandle font = entry("/Font", name);
      if (!font.isDictionary()) continue;
      QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
      if (descendants.isArray() && descendants.getArrayNItems() > 0) font = descendants.getArrayItem(0);
      QPDFObjectHandle descriptor = font.isDictionary() ? font.getKey("/FontDescriptor") : QPDFObjectHandle();
      if (!descriptor.isDictionary()) continue;
      for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) check_side_stream(descriptor.getKey(key));
    }
    for (const std::string& name : counter.states_used) {
      QPDFObjectHandle state = entry("/ExtGState", name);
      if (!state.isDictionary()) continue;
      for (const char* key : {"/TR", "/TR2", "/BG", "/BG2", "/UCR", "/UCR2"}) check_functions(state.getKey(key));
      QPDFObjectHandle mask = state.getKey("/SMask");
      if (mask.isDictionary()) check_functions(mask.getKey("/TR"));
    }
    for (const std::string& name : counter.spaces_used) check_colour_space(entry("/ColorSpace", name));
  }

  // Whether an image XObject is JPEG 2000 (its one filter).
  static bool is_jpx(QPDFObjectHandle dict) {
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
    return filter.isNameAndEquals("/JPXDecode");
  }

  // What one image holds once decoded: a JPEG 2000 image by its codestream's own size
  // (a codestream that can't be found within the side bound leaves the page unbounded),
  // any other by its dictionary.
  ImageSize own_size(QPDFObjectHandle image) {
    QPDFObjectHandle dict = image.getDict();
    ImageSize size{image_pixels(dict), image_bytes(dict)};
    if (!is_jpx(dict)) return size;
    JpxHead head(limits_.side_stream_bytes);
    try {
      image.pipeStreamData(&head, nullptr, 0, qpdf_dl_none, true, false);
    } catch (...) {}
    if (head.too_far) unsure_ = true;
    if (!head.found) return size;
    size.pixels = times_capped(std::min(head.width, kMaxSide), std::min(head.height, kMaxSide));
    size.bytes = times_capped(size.pixels, std::clamp<std::uint64_t>(head.components, 1, 4));
    return size;
  }

  // What an image XObject holds once decoded with its masks (a soft mask, or a stencil
  // mask given as an image), measured once each; its colour space is checked.
  ImageSize image_size(QPDFObjectHandle image) {
    const bool indirect = image.isIndirect();
    if (indirect) {
      if (auto it = image_sizes_.find(image.getObjGen()); it != image_sizes_.end()) return it->second;
    }
    ImageSize size = own_size(image);
    QPDFObjectHandle dict = image.getDict();
    for (const char* key : {"/SMask", "/Mask"}) {
      QPDFObjectHandle mask = dict.getKey(key);
      if (!mask.isStream()) continue;
      QPDFObjectHandle mask_dict = mask.getDict();
      if (!is_jpx(mask_dict) && !image_drawn(image_pixels(mask_dict), stored_length(mask_dict))) continue;
      const ImageSize m = own_size(mask);
      size.pixels = add_capped(size.pixels, m.pixels);
      size.bytes = add_capped(size.bytes, m.pixels);  // one component
    }
    check_colour_space(dict.getKey("/ColorSpace"));
    if (indirect) image_sizes_[image.getObjGen()] = size;
    return size;
  }

  // Annotations without an appearance of their own get one made by the engine from their
  // point lists: the numbers of all of the page's count together.
  void check_points(QPDFObjectHandle annot) {
    auto numbers = [](QPDFObjectHandle list) -> std::uint64_t {
      return list.isArray() ? static_cast<std::uint64_t>(list.getArrayNItems()) : 0;
    };
    QPDFObjectHandle ink = annot.getKey("/InkList");
    if (ink.isArray()) {
      const int n = ink.getArrayNItems();
      for (int i = 0; i < n && !unsure_; ++i)
        annotation_numbers_ = add_capped(annotation_numbers_, numbers(ink.getArrayItem(i)));
    }
    annotation_numbers_ = add_capped(annotation_numbers_, numbers(annot.getKey("/Vertices")));
    annotation_numbers_ = add_capped(annotation_numbers_, numbers(annot.getKey("/QuadPoints")));
    if (annotation_numbers_ > limits_.annotation_point_numbers) unsure_ = true;
  }

  Cost form_cost(QPDFObjectHandle form, QPDFObjectHandle outer_resources, int depth) {
    if (depth > kMaxDepth) {
      // Deeper than is followed: what it draws is not known, only how deep the forms it
      // lists go.
      unsure_ = true;
      Cost listed;
      listed.nesting = listed_form_levels(form);
      return listed;
    }
    QPDFObjectHandle own = form.getDict().getKey("/Resources");
    const bool inherits = !own.isDictionary();
    QPDFObjectHandle resources = inherits ? outer_resources : own;
    const bool indirect = form.isIndirect();
    const QPDFObjGen id = indirect ? form.getObjGen() : QPDFObjGen();
    // What a form costs follows from the resources its names are looked up in: its
    // own, or its drawer's when it has none. Those of a drawer are told apart only
    // when they are an object of their own; a form that borrows direct ones is
    // measured each time it is drawn.
    const bool keyed = indirect && (!inherits || !resources.isDictionary() || resources.isIndirect());
    const Key key{id, inherits && resources.isIndirect() ? resources.getObjGen() : QPDFObjGen()};
    if (keyed) {
      if (auto it = known_.find(key); it != known_.end()) return it->second;
    }
    // A form met again while it is being drawn draws itself, through its own names or
    // others' however deep: drawing it never ends.
    if (indirect && !drawing_.insert(id).second) throw FormCycle();
    Cost cost = content({form}, resources, depth);
    if (indirect) drawing_.erase(id);
    if (transparency_group(form.getDict())) cost.groups = add_capped(cost.groups, 1);
    if (keyed) known_[key] = cost;
    return cost;
  }

  // How many levels of forms lie below `form` by the forms its resources list, each
  // form met once, up to kMaxListedLevels, without reading any content: for forms past
  // kMaxDepth, to tell how deep the nesting goes. The walks of one measure list
  // kMaxListedForms forms in all (a form's answer is kept): past that, as deep as is told.
  std::uint32_t listed_form_levels(QPDFObjectHandle form) {
    const bool indirect = form.isIndirect();
    if (indirect) {
      if (auto it = listed_levels_.find(form.getObjGen()); it != listed_levels_.end()) return it->second;
    }
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> level{form};
    std::uint32_t levels = 0;
    while (!level.empty() && levels < kMaxListedLevels) {
      std::vector<QPDFObjectHandle> next;
      for (QPDFObjectHandle& f : level) {
        QPDFObjectHandle resources = f.isStream() ? f.getDict().getKey("/Resources") : QPDFObjectHandle();
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (!xobjects.isDictionary()) continue;
        for (auto& [name, x] : xobjects.ditems()) {
          if (++listed_ > kMaxListedForms) return kMaxListedLevels;
          if (!x.isStream() || !x.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
          if (x.isIndirect() && !seen.insert(x.getObjGen()).second) continue;
          next.push_back(x);
        }
      }
      if (next.empty()) break;
      ++levels;
      level = std::move(next);
    }
    if (indirect) listed_levels_[form.getObjGen()] = levels;
    return levels;
  }

  // A form and, when it borrows its drawer's resources, those resources.
  using Key = std::pair<QPDFObjGen, QPDFObjGen>;

  const PageContentLimits& limits_;
  std::uint64_t budget_;
  std::map<Key, Cost> known_;
  std::set<QPDFObjGen> drawing_;
  std::set<QPDFObjGen> shadings_checked_;
  std::uint64_t widgets_ = 0;
  std::map<QPDFObjGen, std::uint32_t> listed_levels_;  // listed_form_levels' answers
  std::size_t listed_ = 0;                             // the forms its walks listed
  std::set<QPDFObjGen> optional_seen_;
  std::uint64_t largest_mesh_ = 0;
  std::uint64_t largest_optional_ = 0;
  std::set<QPDFObjGen> images_seen_;
  std::set<QPDFObjGen> side_checked_;
  std::map<QPDFObjGen, ImageSize> image_sizes_;
  std::uint64_t annotation_numbers_ = 0;
  std::uint64_t image_bytes_ = 0;
  std::uint64_t largest_inline_ = 0;
  // The page, and its area once a tiling pattern asked for it (most pages have none).
  QPDFObjectHandle page_;
  std::optional<double> area_;
  double area() {
    if (!area_) area_ = page_area(page_);
    return *area_;
  }
  bool unsure_ = false;
  bool tiles_unknown_ = false;
};

}  // namespace

OpError content_too_large_error(bool operators) {
  if (operators)
    return core_error("pdf", "This page’s content is too large to read: it holds more than a million operators.");
  return core_error("pdf", "This page’s content is too large to read: it comes to more than 64 MB once decompressed.");
}

OpError form_cycle_error() {
  return core_error("pdf", "This page can’t be read: a form in its content draws itself, so drawing it never ends.");
}

std::optional<OpError> page_form_cycle(QPDF& pdf, QPDFObjGen page) {
  try {
    if (measure_page_content(pdf, pdf.getObject(page)) == PageContentFit::FormCycle) return form_cycle_error();
  } catch (...) {}
  return std::nullopt;
}

std::string read_content_stream(QPDFObjectHandle stream, std::uint64_t& budget) {
  std::string out;
  const bool decoded = pipe_within(stream, budget, &out);
  // Parsing takes many times the content's size for each operator: a stream of millions
  // is refused like one of too many bytes.
  try {
    const Drawables none;
    OperatorCounter counter(none, kMaxPageOperators);
    counter.feed(reinterpret_cast<const unsigned char*>(out.data()), out.size());
  } catch (const TooManyOperators&) {
    ContentTooLarge error;
    error.operators = true;
    throw error;
  }
  if (decoded) return out;
  // A stream that does not decode fails as the library reports it; what it gave
  // before failing was within the budget.
  std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

PageContentCost measure_page_cost(QPDF&, QPDFObjectHandle page, const PageContentLimits& limits) {
  PageContentCost found;
  if (!page.isDictionary()) return found;
  Measure measure(limits, page);
  Cost drawn;
  try {
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
      streams = contents.getArrayAsVector();
    } else {
      streams.push_back(contents);
    }
    // Resources inherited from the page tree count the same; the walk up ends at a
    // node already met.
    QPDFObjectHandle resources;
    std::set<QPDFObjGen> met;
    for (QPDFObjectHandle node = page; node.isDictionary() && met.size() < 64;) {
      if (node.isIndirect() && !met.insert(node.getObjGen()).second) break;
      resources = node.getKey("/Resources");
      if (resources.isDictionary()) break;
      node = node.getKey("/Parent");
    }
    drawn = measure.content(streams, resources, 0);
    const Cost annotations = measure.appearances(page, resources);
    drawn.largest_unit = std::max(drawn.largest_unit, annotations.largest_unit);
    drawn.operators = add_capped(drawn.operators, annotations.operators);
    drawn.form_draws = add_capped(drawn.form_draws, annotations.form_draws);
    drawn.masked = add_capped(drawn.masked, annotations.masked);
    drawn.image_pixels = add_capped(drawn.image_pixels, annotations.image_pixels);
    drawn.largest_tiling = std::max(drawn.largest_tiling, annotations.largest_tiling);
    drawn.nesting = std::max(drawn.nesting, annotations.nesting);
    drawn.glyphs = add_capped(drawn.glyphs, annotations.glyphs);
    drawn.clip_glyphs = add_capped(drawn.clip_glyphs, annotations.clip_glyphs);
    drawn.largest_show = std::max(drawn.largest_show, annotations.largest_show);
    drawn.largest_groups = std::max(drawn.largest_groups, annotations.largest_groups);
    if (drawn.operators > limits.operators) {
      found.fit = PageContentFit::TooManyOperators;
    } else if (drawn.form_draws > limits.form_draws) {
      found.fit = PageContentFit::TooManyFormDraws;
    }
  } catch (const ContentTooLarge&) {
    found.fit = PageContentFit::TooManyBytes;
  } catch (const TooManyOperators&) {
    found.fit = PageContentFit::TooManyOperators;
  } catch (const TooManyFormDraws&) {
    found.fit = PageContentFit::TooManyFormDraws;
  } catch (const FormCycle&) {
    found.fit = PageContentFit::FormCycle;
  } catch (...) {}
  found.operators = drawn.operators;
  found.form_draws = drawn.form_draws;
  found.largest_unit = drawn.largest_unit;
  found.masked = drawn.masked;
  found.image_pixels = drawn.image_pixels;
  found.largest_tiling = drawn.largest_tiling;
  found.form_nesting = drawn.nesting;
  found.glyphs = drawn.glyphs;
  found.clip_glyphs = drawn.clip_glyphs;
  found.largest_show = drawn.largest_show;
  found.largest_groups = drawn.largest_groups;
  found.largest_mesh = measure.largest_mesh();
  found.largest_optional = measure.largest_optional();
  found.widgets = measure.widgets();
  found.tiles_unknown = measure.tiles_unknown();
  found.unsure = measure.unsure();
  found.image_bytes = measure.image_bytes();
  found.bytes = measure.bytes_read();
  return found;
}

PageContentFit measure_page_content(QPDF& pdf, QPDFObjectHandle page, const PageContentLimits& limits) {
  return measure_page_cost(pdf, page, limits).fit;
}

std::uint64_t page_content_decoded(QPDFObjectHandle page, std::uint64_t cap) {
  std::uint64_t budget = cap;
  try {
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams =
        contents.isArray() ? contents.getArrayAsVector() : std::vector<QPDFObjectHandle>{contents};
    for (QPDFObjectHandle& stream : streams) {
      if (!stream.isStream()) continue;
      try {
        pipe_within(stream, budget, nullptr);
      } catch (const ContentTooLarge&) {
        return cap;
      } catch (...) {
        // What came out before the stream failed is counted; the next stream goes on.
      }
    }
  } catch (...) {
    return 0;
  }
  return cap - budget;
}

bool page_content_fits(QPDF& pdf, QPDFObjectHandle page, std::uint64_t limit) {
  PageContentLimits limits;
  limits.bytes = limit;
  return measure_page_content(pdf, page, limits) == PageContentFit::Fits;
}

}  // namespace norvane::core
