/*
 * Reads a PDF's first page with qpdf and writes it out as one form XObject, turning the objects it
 * needs into text itself so that they can go out one after another. The page's box, turn and
 * packed content are worked out first; Copy then writes what the resources and group refer to, and
 * the form goes last, as it names their numbers. What was written is remembered across pages, so
 * one copier must serve just one written file. The source's object ids are remembered for a single
 * page, as they mean nothing in another PDF.
 */
#include "platform/pdf_form_copy.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "page_tree_rebuild.h"

namespace norvane::platform {

namespace {

// Nesting beyond this (arrays in arrays, or a chain of references) is refused rather
// than followed.
constexpr int kMaxDepth = 400;

std::uint64_t digest(std::span<const std::uint8_t> data) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (std::uint8_t b : data) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Fixed notation, since PDF numbers have no exponent. Trailing zeros go, then a bare point:
// "612.0000" gives "612", "0.5000" gives "0.5". The point keeps the zeros of "100" from being
// stripped, and -0.00001 comes out as "0".
std::string number_text(double v) {
  if (!std::isfinite(v)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Writes the objects a page's form needs, depth first, each before what refers to it
// (but for a cycle, whose first object keeps a number handed out early).
class Copy {
 public:
  // The functions and the map are held by reference, so a Copy must not outlive the call that made
  // it.
  Copy(const PdfFormCopier::NewNumber& number, const PdfFormCopier::Emit& emit,
       std::unordered_map<std::string, std::uint32_t>& written)
      : number_(number), emit_(emit), written_(written) {}

  // Turns false on too deep nesting or a failed write and stays so; the texts answered after that
  // are not fit for use.
  bool ok = true;

  // An indirect object is written out first and its new reference answered, as "12 0 R".
  // References add to the depth too, so a long chain of them is stopped like deep arrays.
  std::string value(QPDFObjectHandle h, int depth = 0) {
    if (h.isIndirect()) return std::to_string(indirect(h, depth + 1)) + " 0 R";
    return direct(h, depth);
  }

 private:
  std::string direct(QPDFObjectHandle h, int depth) {
    if (depth > kMaxDepth) {
      ok = false;
      return "null";
    }
    if (h.isBool()) return h.getBoolValue() ? "true" : "false";
    if (h.isInteger()) return std::to_string(h.getIntValue());
    // A real keeps the digits it has in the source, with no rounding.
    if (h.isReal()) return h.getRealValue();
    if (h.isName() || h.isString()) return h.unparse();
    if (h.isArray()) {
      std::string out = "[";
      for (QPDFObjectHandle item : h.aitems()) out += value(item, depth + 1) + " ";
      return out + "]";
    }
    if (h.isDictionary()) return dictionary(h, depth, {});
    return "null";  // null, and nothing else can stand in an object
  }

  std::string dictionary(QPDFObjectHandle h, int depth, std::string_view skip) {
    std::string out = "<<";
    for (auto [key, item] : h.ditems()) {
      // In PDF a null entry means the same as no entry, so leaving it out changes nothing.
      if (key == skip || item.isNull()) continue;
      out += QPDFObjectHandle::newName(key).unparse() + " " + value(item, depth + 1) + " ";
    }
    return out + ">>";
  }

  // Answers the object's number in the written file, writing it on first meeting. An object is
  // pending while its own parts are being walked; meeting it again then means a cycle. If A refers
  // to B and B back to A, A is given a number, B is written with it, and A goes out last under
  // that number.
  std::uint32_t indirect(QPDFObjectHandle h, int depth) {
    const QPDFObjGen id = h.getObjGen();
    if (auto d = done_.find(id); d != done_.end()) return d->second;
    if (auto p = pending_.find(id); p != pending_.end()) {
      if (!p->second) p->second = number_();  // a cycle: its number is needed before it is written
      return *p->second;
    }
    pending_[id] = std::nullopt;
    std::string text;
    std::shared_ptr<Buffer> data;
    if (h.isStream()) {
      // The data is copied as stored, so the filters named in the dictionary still hold. The
      // length is measured anew and put in before the closing ">>".
      data = h.getRawStreamData();
      text = dictionary(h.getDict(), depth, "/Length");
      text.insert(text.size() - 2, "/Length " + std::to_string(data->getSize()) + " ");
    } else {
      text = direct(h, depth);
    }
    // Read only after the walk, as a cycle found within it may have set the number.
    const std::optional<std::uint32_t> reserved = pending_[id];
    pending_.erase(id);
    if (!ok) return 0;
    std::optional<std::span<const std::uint8_t>> bytes;
    // Parts are numbered before the whole, so equal parts have equal numbers and equal objects end
    // up with equal text. For a stream, the data's size and digest stand in the key instead of the
    // data.
    std::string key = text;
    if (data) {
      bytes = std::span<const std::uint8_t>(data->getBuffer(), data->getSize());
      key += "\nstream " + std::to_string(bytes->size()) + " " + std::to_string(digest(*bytes));
    }
    // A number handed out early already stands in a written object, so it must be used and can't
    // be swapped for an equal object's.
    if (!reserved) {
      if (auto seen = written_.find(key); seen != written_.end()) return done_[id] = seen->second;
    }
    const std::uint32_t n = reserved ? *reserved : number_();
    if (!reserved) written_[key] = n;  // an object in a cycle is never shared
    if (!emit_(n, text, bytes)) ok = false;
    return done_[id] = n;
  }

  const PdfFormCopier::NewNumber& number_;
  const PdfFormCopier::Emit& emit_;
  std::unordered_map<std::string, std::uint32_t>& written_;
  std::map<QPDFObjGen, std::uint32_t> done_;
  std::map<QPDFObjGen, std::optional<std::uint32_t>> pending_;
};

std::optional<std::vector<std::uint8_t>> deflate(const std::vector<std::uint8_t>& raw) {
  // Room for the worst case; compress2 then sets `size` to what it used, and the buffer is cut to
  // that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

}  // namespace

std::optional<CopiedPage> PdfFormCopier::copy_first_page(std::span<const std::uint8_t> pdf, const NewNumber& number,
                                                         const Emit& emit) {
  // qpdf reports damaged input by throwing; the catch below turns that into an empty answer.
  try {
    QPDF source;
    source.setSuppressWarnings(true);
    source.processMemoryFile("page", reinterpret_cast<const char*>(pdf.data()), pdf.size());
    if (core::page_tree_too_deep(source)) return std::nullopt;  // the library would run out of stack
    const std::vector<QPDFObjectHandle> pages = source.getAllPages();
    if (pages.empty()) return std::nullopt;
    QPDFPageObjectHelper page(pages.front());

    // The visible box: the crop box within the media box, as readers show the page.
    QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
    QPDFObjectHandle::Rectangle crop = page.getCropBox(false, true).getArrayAsRectangle();
    CopiedPage out;
    // The corners may be given in either order, so each box is sorted before the two are
    // intersected: media 0 to 612 and crop -10 to 600 give 0 to 600.
    out.x0 = static_cast<float>(std::max(std::min(media.llx, media.urx), std::min(crop.llx, crop.urx)));
    out.y0 = static_cast<float>(std::max(std::min(media.lly, media.ury), std::min(crop.lly, crop.ury)));
    out.x1 = static_cast<float>(std::min(std::max(media.llx, media.urx), std::max(crop.llx, crop.urx)));
    out.y1 = static_cast<float>(std::min(std::max(media.lly, media.ury), std::max(crop.lly, crop.ury)));
    // Refuses boxes that don't overlap or have no area, and NaN as well.
    if (!(out.x1 > out.x0 && out.y1 > out.y0)) return std::nullopt;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    // Brought into 0 to 270 and down to a quarter turn: -90 gives 270, 450 gives 90, 100 gives 90.
    if (rotate.isInteger()) out.rotate = static_cast<int>(((rotate.getIntValue() % 360 + 360) % 360) / 90 * 90);

    Pl_Buffer buffer("contents");
    // A page's content may be split over several streams; this joins them into one, as a form has
    // just one.
    page.pipeContents(&buffer);
    std::shared_ptr<Buffer> content = buffer.getBufferSharedPointer();
    std::vector<std::uint8_t> raw;
    if (content) raw.assign(content->getBuffer(), content->getBuffer() + content->getSize());
    std::optional<std::vector<std::uint8_t>> packed = deflate(raw);
    if (!packed) return std::nullopt;

    Copy copy(number, emit, written_);
    std::string form = "<</Type /XObject /Subtype /Form /BBox [" + number_text(out.x0) + " " + number_text(out.y0) +
                       " " + number_text(out.x1) + " " + number_text(out.y1) + "]";
    // getAttribute also finds resources inherited from the page tree, which the page's own
    // dictionary would not show.
    QPDFObjectHandle resources = page.getAttribute("/Resources", false);
    if (resources.isDictionary()) form += " /Resources " + copy.value(resources);
    QPDFObjectHandle group = page.getAttribute("/Group", false);
    if (group.isDictionary()) form += " /Group " + copy.value(group);
    form += " /Filter /FlateDecode /Length " + std::to_string(packed->size()) + ">>";
    // Checked before the form takes a number, so a failed copy writes no form, though objects
    // written earlier stay in the file.
    if (!copy.ok) return std::nullopt;
    out.form = number();
    if (!emit(out.form, form, std::span<const std::uint8_t>(*packed))) return std::nullopt;
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace norvane::platform
