// Page, resource and content helpers: the one place where the core decides how
// missing, wrongly typed or dangling entries of a document are read. Most of
// these never fail; only the page lookup and the readers and writers of page
// content report errors.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ops.h"

namespace norvane::core {

// One parsed content-stream operation: its operator and operands, in stream order.
// An inline image is one operation "BI" whose operands are its dictionary's keys
// and values followed by the image data (an inline-image object).
struct ContentOp {
  std::string op;
  std::vector<QPDFObjectHandle> operands;
};
using ContentOps = std::vector<ContentOp>;

// A box x0, y0, x1, y1.
using Box = std::array<double, 4>;

// ---- object access ----

// The object a reference leads to (the object itself when it is no reference);
// the null object when it leads nowhere. Never fails.
QPDFObjectHandle resolve_reference(QPDF& pdf, QPDFObjectHandle object);
std::optional<QPDFObjectHandle> object_as_stream(QPDFObjectHandle object);
std::optional<std::vector<QPDFObjectHandle>> object_as_array(QPDFObjectHandle object);
Outcome<std::string> object_as_name(QPDFObjectHandle object);  // the name's bytes, without the slash
Outcome<QPDFObjectHandle> object_as_stream_or_error(QPDFObjectHandle object);
// The kind of an object as type errors name it ("Integer", "Dictionary", ...).
std::string object_kind(QPDFObjectHandle object);
// ("pdf", "The PDF couldn’t be read: expected {expected}, found {kind}.")
OpError type_error(std::string_view expected, QPDFObjectHandle found);
// Whether the object is an Integer or a Real.
bool is_number(QPDFObjectHandle object);
// A number of an object: Integer or Real as a double, any other kind 0.
double number_value(QPDFObjectHandle object);
// Whether the object is the name (written with its slash, "/Popup").
bool is_name(QPDFObjectHandle object, std::string_view name);
// Whether the object is the boolean true.
bool is_true(QPDFObjectHandle object);
// A copy of a stream's dictionary without the keys that say how its data is
// stored (Filter, DecodeParms, DP, F, FFilter, FDecodeParms, DL, Length), for a
// stream that gets new data; a new empty dictionary when it is none.
QPDFObjectHandle dictionary_without_filters(QPDFObjectHandle dictionary);
// The text of a name entry (references followed, invalid UTF-8 replaced); empty when missing or not a name.
std::string name_entry_text(QPDF& pdf, QPDFObjectHandle dictionary, std::string_view key);
// The resources' sub-dictionary under the key (references followed), when it is a dictionary.
std::optional<QPDFObjectHandle> resource_sub_dictionary(QPDFObjectHandle resources, QPDF& pdf, std::string_view key);

struct XObjectRef {
  std::string subtype;  // the Subtype name's bytes
  QPDFObjGen id;
  QPDFObjectHandle stream;
};
// The XObject of that resource name, when its entry is a reference to a stream with a Subtype name.
std::optional<XObjectRef> xobject_by_name(QPDFObjectHandle resources, QPDF& pdf, std::string_view name);

// ---- pages ----

// Inherited attributes are looked up over at most this many nodes of the page tree.
inline constexpr int kInheritDepth = 32;

// The page at a 0-based index, or ("no_page", "This PDF has no page {n}.").
Outcome<QPDFObjGen> page_id_by_index(QPDF& pdf, std::size_t index);
// The page's Rotate, inherited, in 0..359 (0 when none is found).
std::int64_t page_rotation(QPDF& pdf, QPDFObjGen page);
// A copy of the page's Resources, inherited; an empty dictionary when none is found.
QPDFObjectHandle page_resources(QPDF& pdf, QPDFObjGen page);
// A copy of the dictionary's Resources when it is a dictionary, else a copy of the fallback.
QPDFObjectHandle resources_of(QPDF& pdf, QPDFObjectHandle dictionary, QPDFObjectHandle fallback);
// A copy of the dictionary under the key (references followed); a new empty one otherwise.
QPDFObjectHandle resolved_sub_dictionary(QPDF& pdf, QPDFObjectHandle dictionary, std::string_view key);

// ---- writing resources ----

// Adds a reference to the object under the first free name prefix1, prefix2, ...
// of the category's sub-dictionary, stored directly in `resources`; answers the name.
std::string add_named_resource(QPDF& pdf, QPDFObjectHandle resources, std::string_view category,
                               std::string_view prefix, QPDFObjGen object);
// Stores the resources directly as the page's Resources.
Status set_page_resources(QPDF& pdf, QPDFObjGen page, QPDFObjectHandle resources);

// ---- content ----

void content_reference_ids(std::vector<QPDFObjGen>& ids, const std::vector<QPDFObjectHandle>& elements);
// The page's content streams decoded and joined, each followed by a line feed.
Outcome<std::string> page_contents_joined(QPDF& pdf, QPDFObjGen page);
// Content bytes parsed into operations.
Outcome<ContentOps> parse_content(std::string_view bytes);
// Content bytes of the operations, one per line; strings of operations flagged in
// `hex_strings` are written in hexadecimal.
std::string encode_operations(const ContentOps& operations, const std::vector<bool>& hex_strings = {});
// Makes `stream` hold the data: Flate-compressed with a FlateDecode filter when
// pdf::flate_if_smaller (sample_pdf.h) gives a shorter form, else as it is and
// without a filter.
void set_flate_stream_data(QPDFObjectHandle stream, std::string_view data);
Outcome<ContentOps> page_content_operations(QPDF& pdf, QPDFObjGen page);
// A stream's content (decoded when it has a Filter) parsed; none on any failure.
std::optional<ContentOps> stream_content_operations(QPDF& pdf, QPDFObjGen stream);
// Makes the bytes the page's only content stream.
Status set_page_content(QPDF& pdf, QPDFObjGen page, std::string_view bytes);
// The content (as page_contents_joined reads it: each stream followed by a line
// feed) wrapped in q ... Q, and the operators after it, at the top level: content
// that ends inside an unfinished inline image, array, dictionary or string is
// written again from its complete operations first. Fails only when even that
// leaves the operators inside something.
Outcome<std::string> wrapped_content(std::string_view joined, std::string_view operators);
// Appends operators after the page's content, which is wrapped in q ... Q first
// (wrapped_content).
Status append_page_content(QPDF& pdf, QPDFObjGen page, std::string_view operators);

// ---- geometry and numbers ----

// The matrix that applies m1 first and m2 second.
Matrix matrix_multiply(const Matrix& m1, const Matrix& m2);
// The smallest box holding the unit square's corners under m (NaN coordinates skipped).
Box unit_square_bbox(const Matrix& m);
// Six operands read as numbers (other kinds 0).
Matrix matrix_from_operands(const std::vector<QPDFObjectHandle>& operands);
// A computed number as written into content: at most 4 decimals, no trailing
// zeros or point, never "-0", never an exponent.
std::string format_number(double value);
// A number with exactly that many decimals ("%.*f"), as colours and fills are written.
std::string format_fixed(double value, int decimals);
// The fill colour operator "r g b rg", each number with that many decimals.
std::string rg_operator(const Rgb& colour, int decimals);
// The value truncated toward zero and saturated to 64 bits; NaN gives 0.
std::int64_t truncated_i64(double value);

}  // namespace norvane::core
