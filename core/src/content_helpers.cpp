/*
 * Reads page content, resources and inherited attributes from a PDF through qpdf, and writes
 * changed content and resources back. Reading joins a page's content streams under one byte budget
 * and parses the text into a list of operations, each an operator with its operands. Appending
 * wraps the joined text, parses the result to check that the new operators stand at the top level,
 * and stores it as one new stream. Nothing is kept between calls: the state is in the QPDF object
 * and the handles passed in.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include <qpdf/Buffer.hh>

#include "content.h"
#include "content_limit.h"
#include "ops_document.h"
#include "sample_pdf.h"
#include "text_utf8.h"

namespace norvane::core {

namespace {

// The library's names carry their slash, so callers pass "XObject" and the lookup uses "/XObject".
std::string key(std::string_view k) { return "/" + std::string(k); }

// The copy is a direct object, so replacing one of its keys leaves the source as it was; its
// indirect values still point to the same objects. Anything that is not a dictionary gives an
// empty one.
QPDFObjectHandle copy_of(QPDFObjectHandle dictionary) {
  return dictionary.isDictionary() ? dictionary.shallowCopy() : QPDFObjectHandle::newDictionary();
}

// Walks from the page up the page tree until `found` accepts a node's value of
// the attribute; a Parent that is not a reference ends the walk.
template <class Accept>
std::optional<QPDFObjectHandle> inherited(QPDF& pdf, QPDFObjGen page, std::string_view attribute, Accept found) {
  // A throw from the library counts as the attribute not being found: page_rotation then gives 0
  // and page_resources an empty dictionary.
  try {
    QPDFObjectHandle node = pdf.getObject(page);
    if (!node.isDictionary()) return std::nullopt;
    std::set<QPDFObjGen> met;  // a Parent chain that loops ends at the first node met again
    // The page is the first node examined, so at most kInheritDepth - 1 of its ancestors are read.
    for (int examined = 0; examined < kInheritDepth; ++examined) {
      if (node.isIndirect() && !met.insert(node.getObjGen()).second) return std::nullopt;
      QPDFObjectHandle value = resolve_reference(pdf, node.getKey(key(attribute)));
      // A value of the wrong type does not end the walk: a page whose Rotate is a name takes the
      // number of the nearest ancestor that has one.
      if (found(value)) return value;
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect()) return std::nullopt;
      node = resolve_reference(pdf, parent);
      if (!node.isDictionary()) return std::nullopt;
    }
  } catch (...) {}
  return std::nullopt;
}

// Operands come before their operator in content, so they are held until it arrives: "1 0 0 rg"
// gives three held numbers, then one operation that takes them. Operands with no operator after
// them are dropped at the end.
class OpCollector final : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit OpCollector(ContentOps& out) : out_(out) {}
  void handleObject(QPDFObjectHandle object, size_t, size_t) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    std::string op = object.getOperatorValue();
    // The library reports an inline image as BI, its dictionary's keys and
    // values, ID, the image data and EI; they become one operation BI whose
    // operands are the keys and values followed by the data.
    if (in_inline_image_ && (op == "ID" || op == "EI")) {
      // The last operation is the image's BI: the flag is set only as a BI is pushed, and any
      // operator other than ID clears it.
      auto& image = out_.back().operands;
      image.insert(image.end(), operands_.begin(), operands_.end());
      operands_.clear();
      if (op == "EI") in_inline_image_ = false;
      return;
    }
    // Set before the push, which moves op away.
    in_inline_image_ = op == "BI";
    out_.push_back(ContentOp{std::move(op), std::move(operands_)});
    // A vector that was moved from has no specified content, so it is emptied before the next
    // operands are held.
    operands_.clear();
  }
  void handleEOF() override {
    // An inline image that the content ends inside (no EI) never drew and is
    // left out, so content written back from these operations ends at the top level.
    if (in_inline_image_) out_.pop_back();
  }

 private:
  // The caller's list, which must outlive the collector.
  ContentOps& out_;
  std::vector<QPDFObjectHandle> operands_;
  bool in_inline_image_ = false;
};

}  // namespace

// ---- object access ----

OpError type_error(std::string_view expected, QPDFObjectHandle found) {
  return core_error(
      "pdf", "The PDF couldn’t be read: expected " + std::string(expected) + ", found " + object_kind(found) + ".");
}

// Gives back the handle itself, not its target, so isIndirect and getObjGen still tell about the
// reference. An uninitialized handle or a throw gives a direct null.
QPDFObjectHandle resolve_reference(QPDF&, QPDFObjectHandle object) {
  // The library follows references itself (bounding chains and cycles) and reads
  // a missing object as null.
  try {
    if (object.isInitialized() && !object.isNull()) return object;
  } catch (...) {}
  return QPDFObjectHandle::newNull();
}

std::string object_kind(QPDFObjectHandle object) {
  try {
    switch (object.getTypeCode()) {
      case ::ot_boolean: return "Boolean";
      case ::ot_integer: return "Integer";
      case ::ot_real: return "Real";
      case ::ot_string: return "String";
      case ::ot_name: return "Name";
      case ::ot_array: return "Array";
      case ::ot_dictionary: return "Dictionary";
      case ::ot_stream: return "Stream";
      case ::ot_operator: return "Operator";
      case ::ot_inlineimage: return "InlineImage";
      default: return "Null";
    }
  } catch (...) {
    return "Null";
  }
}

bool is_number(QPDFObjectHandle object) {
  try {
    return object.isInteger() || object.isReal();
  } catch (...) {
    return false;
  }
}

// Anything that is not a number reads as 0, so a caller that must tell the two apart asks
// is_number first.
double number_value(QPDFObjectHandle object) {
  try {
    if (object.isInteger()) return static_cast<double>(object.getIntValue());
    if (object.isReal()) return object.getNumericValue();
  } catch (...) {}
  return 0.0;
}

std::optional<QPDFObjectHandle> object_as_stream(QPDFObjectHandle object) {
  if (object.isStream()) return object;
  return std::nullopt;
}

std::optional<std::vector<QPDFObjectHandle>> object_as_array(QPDFObjectHandle object) {
  if (object.isArray()) return object.getArrayAsVector();
  return std::nullopt;
}

// The name comes without its slash, "/Form" as "Form", in its own bytes; name_entry_text passes
// them through utf8_lossy instead.
Outcome<std::string> object_as_name(QPDFObjectHandle object) {
  if (!object.isName()) return type_error("Name", object);
  return object.getName().substr(1);
}

Outcome<QPDFObjectHandle> object_as_stream_or_error(QPDFObjectHandle object) {
  if (!object.isStream()) return type_error("Stream", object);
  return object;
}

// Here the name is given with its slash, unlike in the lookups that go through key().
bool is_name(QPDFObjectHandle object, std::string_view name) { return object.isName() && object.getName() == name; }

bool is_true(QPDFObjectHandle object) { return object.isBool() && object.getBoolValue(); }

// These keys say how and where the stored bytes are held; kept beside data held another way, they
// would have a reader decode it wrongly. /F names an external file in a stream's dictionary but
// the filter in an inline image's.
QPDFObjectHandle dictionary_without_filters(QPDFObjectHandle dictionary) {
  QPDFObjectHandle copy = copy_of(dictionary);
  for (const char* k : {"/Filter", "/DecodeParms", "/DP", "/F", "/FFilter", "/FDecodeParms", "/DL", "/Length"}) {
    copy.removeKey(k);
  }
  return copy;
}

// A missing entry, one that is not a name and an empty name all give the empty string.
std::string name_entry_text(QPDF& pdf, QPDFObjectHandle dictionary, std::string_view k) {
  if (!dictionary.isDictionary()) return {};
  QPDFObjectHandle value = resolve_reference(pdf, dictionary.getKey(key(k)));
  if (!value.isName()) return {};
  return utf8_lossy(value.getName().substr(1));
}

// Hands out the document's own dictionary, so a change to it changes the PDF;
// resolved_sub_dictionary gives a copy to change.
std::optional<QPDFObjectHandle> resource_sub_dictionary(QPDFObjectHandle resources, QPDF& pdf, std::string_view k) {
  if (!resources.isDictionary()) return std::nullopt;
  QPDFObjectHandle sub = resolve_reference(pdf, resources.getKey(key(k)));
  if (!sub.isDictionary()) return std::nullopt;
  return sub;
}

std::optional<XObjectRef> xobject_by_name(QPDFObjectHandle resources, QPDF& pdf, std::string_view name) {
  auto xobjects = resource_sub_dictionary(resources, pdf, "XObject");
  if (!xobjects) return std::nullopt;
  QPDFObjectHandle entry = xobjects->getKey(key(name));
  // The result carries the object's id, so an entry held directly has nothing to give.
  if (!entry.isIndirect() || !entry.isStream()) return std::nullopt;
  QPDFObjectHandle subtype = entry.getDict().getKey("/Subtype");
  if (!subtype.isName()) return std::nullopt;
  return XObjectRef{subtype.getName().substr(1), entry.getObjGen(), entry};
}

// ---- pages ----

namespace {

// The 1-based number of a 0-based index, in decimal: the last index a size_t
// holds has a number one past what it can hold, so the digits are counted up by
// hand rather than wrapping to 0.
std::string page_number(std::size_t index) {
  std::string digits = std::to_string(index);
  // Carries from the last digit: 129 turns its 9 into 0 and its 2 into 3, giving 130.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  // Each digit was a 9 and is now 0: 99 has become 00, and the leading 1 makes it 100.
  return "1" + digits;
}

}  // namespace

Outcome<QPDFObjGen> page_id_by_index(QPDF& pdf, std::size_t index) {
  return guarded([&]() -> Outcome<QPDFObjGen> {
    const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
    if (index >= pages.size()) {
      return core_error("no_page", "This PDF has no page " + page_number(index) + ".");
    }
    return pages[index].getObjGen();
  });
}

std::int64_t page_rotation(QPDF& pdf, QPDFObjGen page) {
  auto value = inherited(pdf, page, "Rotate", [](QPDFObjectHandle v) { return v.isInteger() || v.isReal(); });
  if (!value) return 0;
  // C++ keeps the sign in a remainder, so 360 is added before the second one: -90 gives 270, and
  // 450 gives 90. The result is from 0 to 359 and need not be a multiple of 90.
  return ((truncated_i64(number_value(*value)) % 360) + 360) % 360;
}

// The nearest dictionary counts whole and is not merged with those above it. The result is a copy:
// additions reach the page only through set_page_resources.
QPDFObjectHandle page_resources(QPDF& pdf, QPDFObjGen page) {
  auto value = inherited(pdf, page, "Resources", [](QPDFObjectHandle v) { return v.isDictionary(); });
  return value ? value->shallowCopy() : QPDFObjectHandle::newDictionary();
}

// Either the dictionary's own resources or the fallback, never a mix, and a copy in both cases.
QPDFObjectHandle resources_of(QPDF& pdf, QPDFObjectHandle dictionary, QPDFObjectHandle fallback) {
  if (dictionary.isDictionary()) {
    QPDFObjectHandle own = resolve_reference(pdf, dictionary.getKey("/Resources"));
    if (own.isDictionary()) return own.shallowCopy();
  }
  return copy_of(fallback);
}

QPDFObjectHandle resolved_sub_dictionary(QPDF& pdf, QPDFObjectHandle dictionary, std::string_view k) {
  if (!dictionary.isDictionary()) return QPDFObjectHandle::newDictionary();
  return copy_of(resolve_reference(pdf, dictionary.getKey(key(k))));
}

// ---- writing resources ----

std::string add_named_resource(QPDF& pdf, QPDFObjectHandle resources, std::string_view category,
                               std::string_view prefix, QPDFObjGen object) {
  // The category is copied because it may be an object that other pages share; the copy with the
  // new entry then takes its place in these resources alone.
  QPDFObjectHandle sub = resolved_sub_dictionary(pdf, resources, category);
  std::string name;
  // Takes the first free number: with Im1 and Im3 present, the prefix Im gives Im2.
  for (std::uint64_t n = 1;; ++n) {
    name = std::string(prefix) + std::to_string(n);
    if (!sub.hasKey(key(name))) break;
  }
  sub.replaceKey(key(name), pdf.getObject(object));
  resources.replaceKey(key(category), sub);
  return name;
}

// Resources set on the page hide those it inherited, so the dictionary must hold every name the
// page's content still uses.
Status set_page_resources(QPDF& pdf, QPDFObjGen page, QPDFObjectHandle resources) {
  return guarded([&]() -> Status {
    QPDFObjectHandle object = pdf.getObject(page);
    if (!object.isDictionary()) return type_error("Dictionary", object);
    object.replaceKey("/Resources", resources);
    return Done{};
  });
}

// ---- content ----

void content_reference_ids(std::vector<QPDFObjGen>& ids, const std::vector<QPDFObjectHandle>& elements) {
  for (const QPDFObjectHandle& element : elements) {
    // Direct elements have no id and are passed over. A stream listed twice stays twice, since it
    // also draws twice.
    if (element.isIndirect()) ids.push_back(element.getObjGen());
  }
}

Outcome<std::string> page_contents_joined(QPDF& pdf, QPDFObjGen page) {
  return guarded([&]() -> Outcome<std::string> {
    QPDFObjectHandle dict = pdf.getObject(page);
    if (!dict.isDictionary()) return type_error("Dictionary", dict);
    QPDFObjectHandle contents = dict.getKey("/Contents");
    std::vector<QPDFObjGen> ids;
    // A reference to an object that is freed or not in the file is the null object:
    // such a page has no content, and what is added to it stands alone.
    if (contents.isIndirect() && !contents.isNull()) {
      if (contents.isArray())
        content_reference_ids(ids, contents.getArrayAsVector());
      else
        ids.push_back(contents.getObjGen());
    } else if (contents.isArray()) {
      content_reference_ids(ids, contents.getArrayAsVector());
    }
    std::string joined;
    // One budget runs down over the streams together, so many small ones can't pass the page's
    // limit.
    std::uint64_t budget = kMaxPageContentBytes;
    for (const QPDFObjGen& id : ids) {
      QPDFObjectHandle stream = pdf.getObject(id);
      if (!stream.isStream()) continue;
      joined += read_content_stream(stream, budget);
      // Keeps the last token of one stream apart from the first of the next: "Q" and "q" would
      // otherwise read as one operator, "Qq".
      joined.push_back('\n');
    }
    return joined;
  });
}

Outcome<ContentOps> parse_content(std::string_view bytes) {
  return guarded([&]() -> Outcome<ContentOps> {
    // The library parses content held in a stream object; a scratch document holds
    // it so the document being edited gains no stray objects.
    std::shared_ptr<QPDF> scratch = QPDF::create();
    scratch->setSuppressWarnings(true);
    scratch->emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(scratch.get(), std::string(bytes));
    // Operands in content are direct objects, not references, so the list can outlive the scratch
    // document.
    ContentOps ops;
    OpCollector collector(ops);
    QPDFObjectHandle::parseContentStream(stream, &collector);
    return ops;
  });
}

Outcome<ContentOps> page_content_operations(QPDF& pdf, QPDFObjGen page) {
  auto joined = page_contents_joined(pdf, page);
  if (!joined) return joined.error();
  return parse_content(joined.value());
}

// Gives none for each kind of failure, content past the limit included, so the caller can't learn
// the reason. The budget is for this stream alone.
std::optional<ContentOps> stream_content_operations(QPDF& pdf, QPDFObjGen id) {
  try {
    QPDFObjectHandle stream = pdf.getObject(id);
    if (!stream.isStream()) return std::nullopt;
    std::uint64_t budget = kMaxPageContentBytes;
    auto ops = parse_content(read_content_stream(stream, budget));
    if (!ops) return std::nullopt;
    return ops.take();
  } catch (...) {
    return std::nullopt;
  }
}

// The old streams are only unlinked from this page, not changed, so a page that shares them keeps
// its content.
Status set_page_content(QPDF& pdf, QPDFObjGen page, std::string_view bytes) {
  return guarded([&]() -> Status {
    QPDFObjectHandle dict = pdf.getObject(page);
    if (!dict.isDictionary()) return type_error("Dictionary", dict);
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    set_flate_stream_data(stream, bytes);
    dict.replaceKey("/Contents", stream);
    return Done{};
  });
}

namespace {

// The q and Q keep the old content's matrix, colours and clip from reaching the new operators. The
// line break before Q ends a last token or comment, which would otherwise swallow it.
std::string wrap(std::string_view joined, std::string_view operators) {
  std::string content = "q\n";
  content.append(joined);
  content.append("\nQ\n");
  content.append(operators);
  return content;
}

// Whether the content ends with the wrapper's Q followed by exactly these
// operations: nothing before them left an array, dictionary, string or inline
// image open that would take them in.
bool ends_with_on_top(std::string_view content, const ContentOps& operators) {
  auto all = parse_content(content);
  if (!all) return false;
  const ContentOps& ops = all.value();
  if (ops.size() < operators.size() + 1) return false;
  // With 10 operations in all and 2 wanted, start is 8 and the Q must be at 7; the size check
  // above keeps both from going below 0.
  const std::size_t start = ops.size() - operators.size();
  // Operands on the Q are leftovers: old content that ends in a lone "5" hands it to the Q.
  if (ops[start - 1].op != "Q" || !ops[start - 1].operands.empty()) return false;
  for (std::size_t i = 0; i < operators.size(); ++i) {
    const ContentOp& a = ops[start + i];
    const ContentOp& b = operators[i];
    if (a.op != b.op || a.operands.size() != b.operands.size()) return false;
  }
  return true;
}

}  // namespace

Outcome<std::string> wrapped_content(std::string_view joined, std::string_view operators) {
  auto wanted = parse_content(operators);
  if (!wanted) return wanted.error();
  std::string content = wrap(joined, operators);
  // The text as it stands is tried first, so content that ends complete keeps its bytes.
  if (ends_with_on_top(content, wanted.value())) return content;
  // The old content ends inside something unfinished (an inline image without
  // EI, an open array, dictionary or string): it is written again from its
  // complete operations, which leaves the unfinished tail out.
  auto old = parse_content(joined);
  if (!old) return old.error();
  content = wrap(encode_operations(old.value()), operators);
  if (ends_with_on_top(content, wanted.value())) return content;
  return core_error("pdf", "The PDF couldn’t be read: the page’s content can’t be added to.");
}

// The page is written last, so a failure before that leaves it as it was. Each call adds a level:
// after two, the content is q q old Q first Q second.
Status append_page_content(QPDF& pdf, QPDFObjGen page, std::string_view operators) {
  auto old = page_contents_joined(pdf, page);
  if (!old) return old.error();
  auto content = wrapped_content(old.value(), operators);
  if (!content) return content.error();
  return set_page_content(pdf, page, content.value());
}

// ---- geometry and numbers ----

Matrix matrix_multiply(const Matrix& m1, const Matrix& m2) {
  // The product applies m1 first, then m2. Scaling by 2 and then moving by 10 takes x = 1 to 12;
  // the other order takes it to 22.
  return Matrix{m1.a * m2.a + m1.b * m2.c, m1.a * m2.b + m1.b * m2.d,        m1.c * m2.a + m1.d * m2.c,
                m1.c * m2.b + m1.d * m2.d, m1.e * m2.a + m1.f * m2.c + m2.e, m1.e * m2.b + m1.f * m2.d + m2.f};
}

// The box is left, bottom, right, top. All four corners are needed once the matrix turns the
// square: 0 2 -3 0 10 5 puts them at (10,5), (10,7), (7,7) and (7,5), so the box is 7 5 10 7.
Box unit_square_bbox(const Matrix& m) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Box box{inf, inf, -inf, -inf};
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& p : corners) {
    const double x = m.a * p[0] + m.c * p[1] + m.e;
    const double y = m.b * p[0] + m.d * p[1] + m.f;
    // A NaN coordinate is left out. If an axis has no other, its minimum stays at infinity and its
    // maximum at minus infinity.
    if (!std::isnan(x)) {
      box[0] = std::min(box[0], x);
      box[2] = std::max(box[2], x);
    }
    if (!std::isnan(y)) {
      box[1] = std::min(box[1], y);
      box[3] = std::max(box[3], y);
    }
  }
  return box;
}

// Missing operands read as 0, not as the identity's values, and those past the sixth are ignored.
Matrix matrix_from_operands(const std::vector<QPDFObjectHandle>& operands) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 6 && i < operands.size(); ++i) v[i] = number_value(operands[i]);
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

std::string format_fixed(double value, int decimals) {
  // A double has up to 309 digits before the point; with the sign, the point and the ending zero
  // byte, 88 decimals still fit, and snprintf cuts off more.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string rg_operator(const Rgb& colour, int decimals) {
  return format_fixed(colour[0], decimals) + " " + format_fixed(colour[1], decimals) + " " +
         format_fixed(colour[2], decimals) + " rg";
}

std::int64_t truncated_i64(double value) {
  // Comes first because each comparison with NaN is false: it would reach the cast, whose result
  // is then undefined.
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // The cast drops the fraction toward zero, so -2.7 gives -2.
  return static_cast<std::int64_t>(value);
}

// Gives at most four decimals without trailing zeros: 12.5 goes from "12.5000" to "12.5". In
// "100.0000" the point stops the stripping, so 100 keeps its own zeros.
std::string format_number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // printf rounds the exact binary value, an exact tie to the even digit.
  std::string text = format_fixed(value, 4);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A small negative value such as -0.00001 rounds to "-0.0000", which the stripping leaves as
  // "-0".
  if (text == "-0") text = "0";
  return text;
}

namespace {

// Arrays are written element by element so that hex reaches the strings inside them, as in TJ;
// strings inside a dictionary are written by the library's own choice.
void write_operand(std::string& out, QPDFObjectHandle operand, bool hex) {
  if (operand.isArray()) {
    out += '[';
    bool first = true;
    for (QPDFObjectHandle element : operand.getArrayAsVector()) {
      if (!first) out += ' ';
      first = false;
      write_operand(out, element, hex);
    }
    out += ']';
    return;
  }
  out += hex && operand.isString() ? operand.unparseBinary() : operand.unparse();
}

}  // namespace

std::string encode_operations(const ContentOps& operations, const std::vector<bool>& hex_strings) {
  std::string out;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const ContentOp& op = operations[i];
    // The flags go by operation index; operations past the end of the list are written without
    // forced hex.
    const bool hex = i < hex_strings.size() && hex_strings[i];
    const auto write = [&](QPDFObjectHandle operand) {
      // The image data is no ordinary operand: it goes out as raw bytes after ID.
      if (operand.isInlineImage()) return;
      write_operand(out, operand, hex);
      out += ' ';
    };
    if (op.op == "BI") {
      // The library hands the data over as it stood after "ID ", the white
      // space before EI included.
      out += "BI ";
      for (const QPDFObjectHandle& operand : op.operands) write(operand);
      out += "ID ";
      std::string data;
      QPDFObjectHandle last = op.operands.empty() ? QPDFObjectHandle::newNull() : op.operands.back();
      if (last.isInlineImage()) data = last.getInlineImageValue();
      out += data;
      // EI needs white space before it. Data that already ends in some gets no more, so reading
      // and writing content again does not make the data grow.
      if (data.empty() || !std::isspace(static_cast<unsigned char>(data.back()))) out += '\n';
      out += "EI\n";
      continue;
    }
    for (const QPDFObjectHandle& operand : op.operands) write(operand);
    out += op.op;
    out += '\n';
  }
  return out;
}

void set_flate_stream_data(QPDFObjectHandle stream, std::string_view data) {
  // The data and its filter are set in one call so that they match.
  if (std::optional<std::string> packed = pdf::flate_if_smaller(data)) {
    stream.replaceStreamData(std::move(*packed), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
  } else {
    // The null filter and parameters clear what the stream had before, so plain bytes are not
    // taken for compressed ones.
    stream.replaceStreamData(std::string(data), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  }
}

}  // namespace norvane::core
