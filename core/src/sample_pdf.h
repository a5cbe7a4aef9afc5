// A small PDF object model and writer for documents built object by object.
//
// The sample documents are assembled in memory with fixed object numbers and
// dictionary entries in the order they were set, and must come out byte for byte
// the same on every build. QPDF's writer renumbers objects and sorts keys, so
// these documents are written here instead: objects keep the numbers they were
// given, dictionaries keep insertion order, nothing depends on time or chance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace norvane::core::pdf {

struct Null {
  bool operator==(const Null&) const = default;
};
struct Ref {
  std::uint32_t num = 0;  // generation is always 0
  bool operator==(const Ref&) const = default;
};
struct Name {
  std::string text;  // without the leading "/"
  bool operator==(const Name&) const = default;
};
// A single-precision real, written in its shortest fixed-point form.
struct Real {
  float value = 0;
  bool operator==(const Real&) const = default;
};
// A string written as hexadecimal digits in angle brackets.
struct HexString {
  std::string bytes;
  bool operator==(const HexString&) const = default;
};

struct Object;
using Array = std::vector<Object>;

// A dictionary that keeps its entries in the order they were first set.
class Dict {
 public:
  Dict() = default;
  Dict(std::initializer_list<std::pair<std::string, Object>> entries);

  // Replaces the value of an existing key in place, else appends the entry.
  Dict& set(std::string_view key, Object value);
  const Object* get(std::string_view key) const;
  Object* get(std::string_view key);
  const std::vector<std::pair<std::string, Object>>& entries() const { return entries_; }
  std::size_t size() const;
  bool empty() const;
  bool operator==(const Dict&) const;

 private:
  std::vector<std::pair<std::string, Object>> entries_;
};

// A direct value. Text (std::string) is a literal string of raw bytes.
struct Object {
  using Value = std::variant<Null, bool, std::int64_t, Real, Name, std::string, HexString, Array, Dict, Ref>;
  Value v;

  Object() : v(Null{}) {}
  Object(Null n) : v(n) {}
  Object(bool b) : v(b) {}
  Object(int i) : v(std::int64_t{i}) {}
  Object(std::int64_t i) : v(i) {}
  Object(std::uint32_t i) : v(std::int64_t{i}) {}
  Object(Real r) : v(r) {}
  Object(Name n) : v(std::move(n)) {}
  Object(std::string s) : v(std::move(s)) {}
  Object(const char*) = delete;  // say Name{} or std::string{} explicitly
  Object(HexString h) : v(std::move(h)) {}
  Object(Array a) : v(std::move(a)) {}
  Object(Dict d) : v(std::move(d)) {}
  Object(Ref r) : v(r) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&v);
  }
  bool operator==(const Object&) const = default;
};

// Defined once Object is complete: clang reads the vector's size there only.
inline std::size_t Dict::size() const { return entries_.size(); }
inline bool Dict::empty() const { return entries_.empty(); }

inline Name name(std::string text) { return Name{std::move(text)}; }
inline Real real(float value) { return Real{value}; }

// A stream: its dictionary and its data as stored in the file.
struct Stream {
  Dict dict;
  std::string data;
};

// A stream made from a dictionary and data; /Length is set after the given entries.
Stream make_stream(Dict dict, std::string data);

// Compresses the stream's data with zlib at the best level: with
// `only_if_smaller`, only when flate_if_smaller gives a form; otherwise always.
// Kept data gets /Filter /FlateDecode appended and /Length updated in place.
// Returns whether the data was replaced.
bool flate_stream(Stream& stream, bool only_if_smaller);

// zlib-wrapped deflate at the best compression level.
std::string zlib_compress(std::string_view data);

// The one rule for when compressing a stream pays: the zlib form of the data
// when it is at least 20 bytes shorter; none otherwise or when compression fails.
std::optional<std::string> flate_if_smaller(std::string_view data);

// A document under construction: numbered objects and the trailer entries.
class Document {
 public:
  explicit Document(std::string version = "1.7") : version_(std::move(version)) {}

  // The next object number, with nothing stored under it yet.
  Ref reserve();
  // Stores the value or stream under the next number.
  Ref add(Object value);
  Ref add(Stream stream);
  // Stores under a number handed out earlier (replacing what was there).
  void put(Ref ref, Object value);
  void put(Ref ref, Stream stream);

  // The direct value stored under a number, or nullptr (none, or a stream).
  Object* get(Ref ref);
  const Stream* get_stream(Ref ref) const;
  // The dictionary stored under a number, or nullptr.
  Dict* get_dict(Ref ref);

  Dict& trailer() { return trailer_; }
  const Dict& trailer() const { return trailer_; }
  const std::string& version() const { return version_; }
  std::uint32_t object_count() const { return static_cast<std::uint32_t>(objects_.size()); }

  using Slot = std::variant<std::monostate, Object, Stream>;
  const std::vector<Slot>& slots() const { return objects_; }

 private:
  Slot& slot(Ref ref);

  std::string version_;
  std::vector<Slot> objects_;  // object n at index n − 1
  Dict trailer_;
};

enum class XrefForm {
  Table,   // a classic cross-reference table and trailer dictionary
  Stream,  // a cross-reference stream as the last object, no filter
};

// The whole file: header, every object in number order, then the cross-reference
// section. Numbers reserved but never filled are written as null objects. No /ID
// is added.
std::string save(const Document& doc, XrefForm form);

// The byte form of one direct value, as written inside the file.
void write_object(std::string& out, const Object& value);
std::string to_text(const Object& value);

// A single-precision value in its shortest fixed-point form ("0.2", "612", "-1.5").
std::string shortest_float(float value);

}  // namespace norvane::core::pdf
