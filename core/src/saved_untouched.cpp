#include "saved_untouched.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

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

}  // namespace

bool restore_exact_numbers(QPDF& saved, QPDF& original) {
  // The original's objects by number: a save may write another generation number.
  std::unordered_map<int, QPDFObjGen> by_number;
  for (const auto& [og, entry] : original.getXRefTable()) by_number.emplace(og.getObj(), og);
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
    bool changed = holds_text(saved, kGeneratedAppearanceKey) && put_back_generated_appearances(*pdf, before.get());
    if (before) changed = restore_exact_numbers(*pdf, *before) || changed;
    if (!changed) return std::nullopt;
    QPDFWriter writer(*pdf);
    writer.setOutputMemory();
    // Stream data as it stands: neither decoded nor compressed anew.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::vector<std::uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace norvane::core
