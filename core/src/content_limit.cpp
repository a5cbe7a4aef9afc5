#include "content_limit.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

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

bool is_space(unsigned char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The names in some content's resources by which it draws other content: forms (Do),
// tiling patterns (scn, SCN, then a fill or stroke), graphics states that set a soft
// mask or clear it (gs, then whatever is painted under the mask draws its group), and
// Type 3 fonts (Tf, then each glyph shown draws its procedure).
struct Drawables {
  std::set<std::string> forms;
  std::set<std::string> patterns;
  std::set<std::string> masks;
  std::set<std::string> unmasks;
  std::set<std::string> type3;
};

// Reads content as it streams by, a byte at a time, and counts its operators and how
// often it draws each of the given drawables. Strings, comments and inline image data
// hold no operators. It keeps only the token being read (its first bytes), and of the
// graphics state only which pattern, mask and Type 3 font are current.
class OperatorCounter {
 public:
  OperatorCounter(const Drawables& names, std::uint64_t max_operators) : names_(names), max_operators_(max_operators) {}

  void feed(const unsigned char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) step(data[i]);
  }
  // The end of a stream: a token ends there.
  void end() { step(' '); }

  std::uint64_t operators = 0;
  std::map<std::string, std::uint64_t> drawn;      // forms, by the times drawn
  std::map<std::string, std::uint64_t> patterned;  // patterns, by the fills and strokes made with them
  std::map<std::string, std::uint64_t> masked;     // masks, by what was painted under them
  std::map<std::string, std::uint64_t> glyphs;     // Type 3 fonts, by the glyphs shown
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
      case State::String:
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '(') {
          ++depth_;
        } else if (c == ')' && --depth_ == 0) {
          operand();
          state_ = State::Space;
          return;
        }
        ++shown_;
        return;
      case State::Hex:
        if (c == '>') {
          operand();
          state_ = State::Space;
        } else if (!is_space(c)) {
          ++hex_digits_;
        }
        return;
      case State::LessThan:
        state_ = State::Space;
        if (c == '<') {
          operand();  // a dictionary opens
          return;
        }
        state_ = State::Hex;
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
        window_ = (window_ << 8) | c;
        if ((window_ >> 8 & 0xFFFF) == ('E' << 8 | 'I') && is_space(static_cast<unsigned char>(window_ >> 24)) &&
            (is_space(c) || is_delimiter(c))) {
          count_operator();
          drawing_state("EI");
          state_ = State::Space;
          start(c);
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
      last_name_ = token_;
      named_ = true;
      name_seen_ = true;
      state_ = State::Space;
      return;
    }
    state_ = State::Space;
    const std::string_view t = token_;
    if (t.find_first_not_of("0123456789+-.") == std::string_view::npos || t == "true" || t == "false" || t == "null") {
      operand();
      return;
    }
    count_operator();
    drawing_state(t);
    if (t == "ID") state_ = State::Inline;
    named_ = false;
    name_seen_ = false;
    shown_ = 0;
    hex_digits_ = 0;
  }

  // What the graphics state keeps of the drawables, saved by q and restored by Q.
  struct Current {
    std::string fill, stroke, mask, font;
  };

  // Follows the operator `t` in what it draws and what it makes current.
  void drawing_state(std::string_view t) {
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
    const bool fills = t == "f" || t == "F" || t == "f*" || t == "B" || t == "B*" || t == "b" || t == "b*";
    const bool strokes = t == "S" || t == "s" || t == "B" || t == "B*" || t == "b" || t == "b*";
    const bool shows = t == "Tj" || t == "TJ" || t == "'" || t == "\"";
    const bool draws = t == "Do" && named_;
    if (!(fills || strokes || shows || draws || t == "sh" || t == "EI")) return;
    if (draws && names_.forms.count(name)) ++drawn[name];
    if ((fills || shows) && !current_.fill.empty()) ++patterned[current_.fill];
    if (strokes && !current_.stroke.empty()) ++patterned[current_.stroke];
    if (shows && !current_.font.empty())
      glyphs[current_.font] += std::max<std::uint64_t>(shown_ + (hex_digits_ + 1) / 2, 1);
    if (!current_.mask.empty()) ++masked[current_.mask];
  }

  void operand() { named_ = false; }

  void count_operator() {
    if (++operators > max_operators_) {
      over = true;
      throw TooManyOperators();
    }
  }

  static constexpr std::size_t kMaxSaved = 64;

  const Drawables& names_;
  const std::uint64_t max_operators_;
  State state_ = State::Space;
  std::string token_;
  std::string last_name_;
  bool named_ = false;
  bool name_seen_ = false;        // a name among the operands of the operator to come
  std::uint64_t shown_ = 0;       // the bytes of the literal strings among them
  std::uint64_t hex_digits_ = 0;  // and the digits of the hex ones, two a byte
  Current current_;
  std::vector<Current> saved_;
  std::size_t saved_depth_ = 0;
  int depth_ = 0;
  bool escaped_ = false;
  std::uint32_t window_ = 0;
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
// both with what the forms it draws cost.
struct Cost {
  std::uint64_t operators = 0;
  std::uint64_t form_draws = 0;
};

class Measure {
 public:
  explicit Measure(const PageContentLimits& limits) : limits_(limits), budget_(limits.bytes) {}

  Cost content(std::vector<QPDFObjectHandle> streams, QPDFObjectHandle resources, int depth) {
    // What the content can draw by name: forms, tiling patterns, the groups of soft
    // masks, and the glyph procedures of Type 3 fonts.
    std::map<std::string, QPDFObjectHandle> forms, patterns, masks, type3;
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
      }
    }
    for (auto& [name, entry] : category("/Pattern")) {
      if (entry.isStream() && entry.getDict().getKey("/PatternType").isInteger() &&
          entry.getDict().getKey("/PatternType").getIntValue() == 1) {
        patterns.emplace(name.substr(1), entry);
        names.patterns.insert(name.substr(1));
      }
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
    OperatorCounter counter(names, limits_.operators);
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
    Cost cost{counter.operators, 0};
    // Each form, pattern cell and mask group drawn counts as a form drawn, with what it
    // draws; a glyph counts what its procedure draws.
    for (const auto& [name, times] : counter.drawn) add(cost, form_cost(forms[name], resources, depth + 1), times, 1);
    for (const auto& [name, times] : counter.patterned)
      add(cost, form_cost(patterns[name], resources, depth + 1), times, 1);
    for (const auto& [name, times] : counter.masked) add(cost, form_cost(masks[name], resources, depth + 1), times, 1);
    for (const auto& [name, times] : counter.glyphs) add(cost, glyph_cost(type3[name], resources, depth + 1), times, 0);
    return cost;
  }

  // What the page's annotations draw: the normal appearance of each (each of its states).
  Cost appearances(QPDFObjectHandle page, QPDFObjectHandle resources) {
    Cost cost;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return cost;
    const int n = std::min(annots.getArrayNItems(), kMaxAnnots);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle annot = annots.getArrayItem(i);
      QPDFObjectHandle ap = annot.isDictionary() ? annot.getKey("/AP") : QPDFObjectHandle();
      QPDFObjectHandle normal = ap.isDictionary() ? ap.getKey("/N") : QPDFObjectHandle();
      if (normal.isStream()) {
        add(cost, form_cost(normal, resources, 1), 1, 1);
      } else if (normal.isDictionary()) {
        for (auto& [state, look] : normal.ditems())
          if (look.isStream()) add(cost, form_cost(look, resources, 1), 1, 1);
      }
    }
    return cost;
  }

 private:
  static constexpr int kMaxAnnots = 100'000;

  // Adds `times` drawings of something that costs `part`, each counted as `draws` form
  // draws besides those it makes, and checks the limits.
  void add(Cost& cost, const Cost& part, std::uint64_t times, std::uint64_t draws) {
    cost.operators = add_capped(cost.operators, times_capped(times, part.operators));
    cost.form_draws = add_capped(cost.form_draws, times_capped(times, add_capped(part.form_draws, draws)));
    if (cost.operators > limits_.operators) throw TooManyOperators();
    if (cost.form_draws > limits_.form_draws) throw TooManyFormDraws();
  }

  // What one glyph of a Type 3 font may cost: the dearest of its procedures, each read
  // with the font's resources, or its drawer's when it has none.
  Cost glyph_cost(QPDFObjectHandle font, QPDFObjectHandle outer_resources, int depth) {
    QPDFObjectHandle own = font.getKey("/Resources");
    QPDFObjectHandle resources = own.isDictionary() ? own : outer_resources;
    Cost dearest;
    for (auto& [code, proc] : font.getKey("/CharProcs").ditems()) {
      if (!proc.isStream()) continue;
      const Cost glyph = form_cost(proc, resources, depth);
      dearest.operators = std::max(dearest.operators, glyph.operators);
      dearest.form_draws = std::max(dearest.form_draws, glyph.form_draws);
    }
    return dearest;
  }

  Cost form_cost(QPDFObjectHandle form, QPDFObjectHandle outer_resources, int depth) {
    if (depth > 32) return {};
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
    if (keyed) known_[key] = cost;
    return cost;
  }

  // A form and, when it borrows its drawer's resources, those resources.
  using Key = std::pair<QPDFObjGen, QPDFObjGen>;

  const PageContentLimits& limits_;
  std::uint64_t budget_;
  std::map<Key, Cost> known_;
  std::set<QPDFObjGen> drawing_;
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

PageContentFit measure_page_content(QPDF&, QPDFObjectHandle page, const PageContentLimits& limits) {
  try {
    if (!page.isDictionary()) return PageContentFit::Fits;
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
    Measure measure(limits);
    const Cost drawn = measure.content(streams, resources, 0);
    const Cost annotations = measure.appearances(page, resources);
    if (add_capped(drawn.operators, annotations.operators) > limits.operators) return PageContentFit::TooManyOperators;
    if (add_capped(drawn.form_draws, annotations.form_draws) > limits.form_draws)
      return PageContentFit::TooManyFormDraws;
  } catch (const ContentTooLarge&) {
    return PageContentFit::TooManyBytes;
  } catch (const TooManyOperators&) {
    return PageContentFit::TooManyOperators;
  } catch (const TooManyFormDraws&) {
    return PageContentFit::TooManyFormDraws;
  } catch (const FormCycle&) {
    return PageContentFit::FormCycle;
  } catch (...) {}
  return PageContentFit::Fits;
}

bool page_content_fits(QPDF& pdf, QPDFObjectHandle page, std::uint64_t limit) {
  PageContentLimits limits;
  limits.bytes = limit;
  return measure_page_content(pdf, page, limits) == PageContentFit::Fits;
}

}  // namespace norvane::core
