#include "saved_untouched.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "generated_appearances.h"

namespace norvane::core {

namespace {

// Deeper nesting than this is left as saved (no real file nests numbers so deep).
constexpr int kMaxDepth = 32;

std::unique_ptr<QPDF> read_pdf(std::span<const std::uint8_t> bytes, const char* description) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processMemoryFile(description, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return pdf;
}

bool holds_text(std::span<const std::uint8_t> bytes, std::string_view text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Whether two numbers are one number written at different precisions: single
// precision keeps about seven digits, and a value near zero may be written as zero.
bool same_number(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)) + 1e-6; }

// The original's number where the saved one is that number rounded; none otherwise
// (also where either is an array, a dictionary or anything else).
std::optional<QPDFObjectHandle> exact_number(QPDFObjectHandle now, QPDFObjectHandle was) {
  if (!now.isNumber() || !was.isNumber()) return std::nullopt;
  if (!now.isReal() && !was.isReal()) return std::nullopt;  // integers are written exactly
  if (now.unparse() == was.unparse()) return std::nullopt;
  if (!same_number(now.getNumericValue(), was.getNumericValue())) return std::nullopt;
  return was.isInteger() ? QPDFObjectHandle::newInteger(was.getIntValue())
                         : QPDFObjectHandle::newReal(was.getRealValue());
}

// Puts back the numbers inside the direct array or dictionary `now` from `was`, its
// counterpart: item by item in arrays of the same length, key by key in dictionaries.
// References are not followed; each object is laid beside its own counterpart.
bool restore_inside(QPDFObjectHandle now, QPDFObjectHandle was, int depth) {
  if (depth > kMaxDepth) return false;
  bool changed = false;
  const auto visit = [&](QPDFObjectHandle item, QPDFObjectHandle old, const auto& put) {
    if (item.isIndirect() || old.isIndirect()) return;
    if (auto exact = exact_number(item, old)) {
      put(*exact);
      changed = true;
    } else if ((item.isArray() && old.isArray()) || (item.isDictionary() && old.isDictionary())) {
      changed = restore_inside(item, old, depth + 1) || changed;
    }
  };
  if (now.isArray() && was.isArray()) {
    const int n = now.getArrayNItems();
    if (n != was.getArrayNItems()) return false;
    for (int i = 0; i < n; ++i) {
      visit(now.getArrayItem(i), was.getArrayItem(i), [&](QPDFObjectHandle v) { now.setArrayItem(i, v); });
    }
  } else if (now.isDictionary() && was.isDictionary()) {
    for (const std::string& key : now.getKeys()) {
      if (!was.hasKey(key)) continue;
      visit(now.getKey(key), was.getKey(key), [&](QPDFObjectHandle v) { now.replaceKey(key, v); });
    }
  }
  return changed;
}

// Whether a real number stands in the object itself (references not followed): only
// such an object is laid beside the original's, which is then read.
bool holds_real(QPDFObjectHandle o, int depth) {
  if (o.isReal()) return true;
  if (depth > kMaxDepth) return false;
  if (o.isArray()) {
    for (QPDFObjectHandle item : o.aitems())
      if (!item.isIndirect() && holds_real(item, depth + 1)) return true;
  } else if (o.isDictionary()) {
    for (auto& [key, item] : o.ditems())
      if (!item.isIndirect() && holds_real(item, depth + 1)) return true;
  }
  return false;
}

// A document's objects by number alone: a save may write an object under another
// generation number than the file it was loaded from (PDFium writes 0).
std::unordered_map<int, QPDFObjGen> objects_by_number(QPDF& pdf) {
  std::unordered_map<int, QPDFObjGen> by_number;
  for (const auto& [og, entry] : pdf.getXRefTable()) by_number.emplace(og.getObj(), og);
  return by_number;
}

// A copy for `saved` of the original's direct object `was`, each reference in it naming
// the saved object of the same number (null where there is none); none for what nests
// deeper than kMaxDepth.
std::optional<QPDFObjectHandle> carry(QPDFObjectHandle was, QPDF& saved,
                                      const std::unordered_map<int, QPDFObjGen>& saved_numbers, int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  if (was.isIndirect()) {
    auto found = saved_numbers.find(was.getObjectID());
    return found == saved_numbers.end() ? QPDFObjectHandle::newNull() : saved.getObject(found->second);
  }
  if (was.isArray()) {
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle item : was.aitems()) {
      auto copy = carry(item, saved, saved_numbers, depth + 1);
      if (!copy) return std::nullopt;
      out.appendItem(*copy);
    }
    return out;
  }
  if (was.isDictionary()) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (auto& [key, item] : was.ditems()) {
      auto copy = carry(item, saved, saved_numbers, depth + 1);
      if (!copy) return std::nullopt;
      out.replaceKey(key, *copy);
    }
    return out;
  }
  if (was.isStream()) return std::nullopt;        // never direct
  return QPDFObjectHandle::parse(was.unparse());  // a number, name, string, boolean or null as written
}

// The value of the field a widget belongs to, as written: the first /V up its /Parent
// chain, empty when there is none.
std::string field_value(QPDFObjectHandle node) {
  for (int depth = 0; depth <= kMaxDepth && node.isDictionary(); ++depth) {
    if (node.hasKey("/V")) {
      QPDFObjectHandle v = node.getKey("/V");
      if (!v.isStream()) return "value " + v.unparseResolved();
      std::shared_ptr<Buffer> data = v.getRawStreamData();
      return "stream " + std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    node = node.getKey("/Parent");
  }
  return {};
}

std::string raw_data(QPDFObjectHandle stream) {
  std::shared_ptr<Buffer> data = stream.getRawStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// A stream dictionary as written, but for its /Length (a writer works it out anew).
std::string dict_without_length(QPDFObjectHandle dict) {
  QPDFObjectHandle copy = dict.shallowCopy();
  copy.removeKey("/Length");
  return copy.unparse();
}

// The original's appearance `was` (an appearance dictionary, a state dictionary or a
// stream) for `saved`: each stream put back as it was into the saved object of its
// number where that is a stream still and `redrawn` does not name it, else copied in as
// an object of its own. Sets `changed` when it put anything back.
std::optional<QPDFObjectHandle> carry_appearance(QPDFObjectHandle was, QPDF& saved,
                                                 const std::unordered_map<int, QPDFObjGen>& saved_numbers,
                                                 const std::unordered_set<int>& redrawn, int depth, bool& changed) {
  if (depth > 2) return carry(was, saved, saved_numbers, 0);
  if (was.isStream()) {
    std::optional<QPDFObjectHandle> dict = carry(was.getDict(), saved, saved_numbers, 0);
    if (!dict) return std::nullopt;
    const std::string data = raw_data(was);
    auto found = saved_numbers.find(was.getObjectID());
    if (found != saved_numbers.end() && !redrawn.contains(was.getObjectID())) {
      QPDFObjectHandle now = saved.getObject(found->second);
      if (now.isStream()) {
        if (raw_data(now) != data || dict_without_length(now.getDict()) != dict_without_length(*dict)) {
          now.replaceDict(*dict);
          now.replaceStreamData(data, dict->getKey("/Filter"), dict->getKey("/DecodeParms"));
          changed = true;
        }
        return now;
      }
    }
    QPDFObjectHandle fresh = QPDFObjectHandle::newStream(&saved);
    fresh.replaceDict(*dict);
    fresh.replaceStreamData(data, dict->getKey("/Filter"), dict->getKey("/DecodeParms"));
    changed = true;
    return fresh.isIndirect() ? fresh : saved.makeIndirectObject(fresh);
  }
  if (!was.isDictionary()) return carry(was, saved, saved_numbers, 0);
  QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
  for (auto& [key, item] : was.ditems()) {
    std::optional<QPDFObjectHandle> copy = carry_appearance(item, saved, saved_numbers, redrawn, depth + 1, changed);
    if (!copy) return std::nullopt;
    out.replaceKey(key, *copy);
  }
  return out;
}

bool same_subtype(QPDFObjectHandle a, QPDFObjectHandle b) {
  QPDFObjectHandle x = a.getKey("/Subtype"), y = b.getKey("/Subtype");
  return x.isName() && y.isName() && x.getName() == y.getName();
}

}  // namespace

bool restore_direct_annotations(QPDF& saved, QPDF& original) {
  std::optional<std::unordered_map<int, QPDFObjGen>> original_numbers, saved_numbers;
  bool changed = false;
  for (QPDFObjectHandle page : saved.getAllObjects()) {
    if (!page.isDictionary()) continue;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    if (!original_numbers) original_numbers = objects_by_number(original);
    auto found = original_numbers->find(page.getObjectID());
    if (found == original_numbers->end()) continue;
    QPDFObjectHandle was_page = original.getObject(found->second);
    if (!was_page.isDictionary()) continue;
    QPDFObjectHandle was_annots = was_page.getKey("/Annots");
    // Laid side by side slot by slot: only an array of the same length is the same list.
    if (!was_annots.isArray() || was_annots.getArrayNItems() != annots.getArrayNItems()) continue;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
      QPDFObjectHandle was = was_annots.getArrayItem(i);
      QPDFObjectHandle now = annots.getArrayItem(i);
      if (was.isIndirect() || !was.isDictionary() || !now.isIndirect() || !now.isDictionary()) continue;
      if (!same_subtype(now, was)) continue;
      QPDFObjectHandle subtype = was.getKey("/Subtype");
      if (subtype.getName() == "/Widget") continue;
      if (!saved_numbers) saved_numbers = objects_by_number(saved);
      if (auto copy = carry(was, saved, *saved_numbers, 0)) {
        annots.setArrayItem(i, *copy);
        changed = true;
      }
    }
  }
  return changed;
}

bool restore_unchanged_widgets(QPDF& saved, QPDF& original) {
  std::optional<std::unordered_map<int, QPDFObjGen>> original_numbers;
  // The widgets whose field holds its value still, with their originals; and the
  // streams that the widgets of changed fields draw with, which stay as saved even
  // where an unchanged widget shares them.
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> unchanged;
  std::unordered_set<int> redrawn;
  const auto note_streams = [&](QPDFObjectHandle ap) {
    const auto note = [&](QPDFObjectHandle o) {
      if (o.isStream()) redrawn.insert(o.getObjectID());
    };
    if (!ap.isDictionary()) return;
    for (auto& [key, state] : ap.ditems()) {
      note(state);
      if (state.isDictionary() && !state.isStream()) {
        for (auto& [name, stream] : state.ditems()) note(stream);
      }
    }
  };
  // The pages' lists, found as the objects that hold one: a page tree that loops is
  // never walked.
  for (QPDFObjectHandle page : saved.getAllObjects()) {
    if (!page.isDictionary()) continue;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle now : annots.aitems()) {
      if (!now.isIndirect() || !now.isDictionary()) continue;
      QPDFObjectHandle subtype = now.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Widget") continue;
      if (!original_numbers) original_numbers = objects_by_number(original);
      auto found = original_numbers->find(now.getObjectID());
      if (found == original_numbers->end()) continue;
      QPDFObjectHandle was = original.getObject(found->second);
      if (!was.isDictionary() || !same_subtype(now, was)) continue;
      // A field whose value changed is drawn anew with it.
      if (field_value(now) == field_value(was))
        unchanged.emplace_back(now, was);
      else
        note_streams(now.getKey("/AP"));
    }
  }
  if (unchanged.empty()) return false;
  const std::unordered_map<int, QPDFObjGen> saved_numbers = objects_by_number(saved);
  bool changed = false;
  for (auto& [now, was] : unchanged) {
    // The dictionary itself, not a reference to it, and its appearances as they were.
    QPDFObjectHandle dict = was.shallowCopy();
    dict.removeKey("/AP");
    std::optional<QPDFObjectHandle> copy = carry(dict, saved, saved_numbers, 0);
    if (!copy) continue;
    if (was.hasKey("/AP")) {
      std::optional<QPDFObjectHandle> ap =
          carry_appearance(was.getKey("/AP"), saved, saved_numbers, redrawn, 0, changed);
      if (!ap) continue;
      copy->replaceKey("/AP", *ap);
    }
    if (copy->unparse() == now.unparseResolved()) continue;
    saved.replaceObject(now.getObjGen(), *copy);
    changed = true;
  }
  return changed;
}

bool restore_exact_numbers(QPDF& saved, QPDF& original) {
  const std::unordered_map<int, QPDFObjGen> by_number = objects_by_number(original);
  bool changed = false;
  for (QPDFObjectHandle now : saved.getAllObjects()) {
    if (!holds_real(now.isStream() ? now.getDict() : now, 0)) continue;
    auto found = by_number.find(now.getObjectID());
    if (found == by_number.end()) continue;
    QPDFObjectHandle was = original.getObject(found->second);
    if (now.isStream() && was.isStream()) {
      changed = restore_inside(now.getDict(), was.getDict(), 0) || changed;
    } else if (auto exact = exact_number(now, was)) {
      saved.replaceObject(now.getObjGen(), *exact);  // a number that is an object of its own
      changed = true;
    } else {
      changed = restore_inside(now, was, 0) || changed;
    }
  }
  return changed;
}

std::optional<std::vector<std::uint8_t>> restore_untouched(std::span<const std::uint8_t> saved,
                                                           std::span<const std::uint8_t> original) {
  try {
    std::unique_ptr<QPDF> pdf = read_pdf(saved, "saved");
    std::unique_ptr<QPDF> before;
    if (!original.empty()) {
      try {
        before = read_pdf(original, "original");
      } catch (const std::exception&) {
        before.reset();
      }
    }
    // The annotations PDFium took out of their pages first: what it made up for them goes
    // with them, and the appearances left to put back are those of objects of their own.
    bool changed = before && restore_direct_annotations(*pdf, *before);
    changed = (before && restore_unchanged_widgets(*pdf, *before)) || changed;
    changed =
        (holds_text(saved, kGeneratedAppearanceKey) && put_back_generated_appearances(*pdf, before.get())) || changed;
    if (before) changed = restore_exact_numbers(*pdf, *before) || changed;
    if (!changed) return std::nullopt;
    // The file keeps the identifier it was loaded with (the save made up another), and
    // one without gets one worked out from its content: the same document writes the
    // same bytes, save after save.
    QPDFObjectHandle id = before ? before->getTrailer().getKey("/ID") : QPDFObjectHandle::newNull();
    if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString() && id.getArrayItem(1).isString())
      pdf->getTrailer().replaceKey("/ID", QPDFObjectHandle::parse(id.unparse()));
    else
      pdf->getTrailer().removeKey("/ID");
    QPDFWriter writer(*pdf);
    writer.setOutputMemory();
    // Stream data as it stands: neither decoded nor compressed anew.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.setDeterministicID(true);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::vector<std::uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace norvane::core
