#include "modes/annotate/changes.h"

#include <chrono>
#include <cmath>
#include <memory>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/app_state.h"
#include "base/prefs_extra.h"
#include "base/text.h"
#include "modes/annotate/markup_read.h"
#include "modes/annotate/markup_write.h"
#include "modes/annotate/unicode_space.h"
#include "pdf/doc_calls.h"
#include "ui/notice.h"

namespace norvane {

namespace {

// A document loaded by QPDF from the bytes it reads in place.
struct Loaded {
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<QPDF> pdf;
};

Expected<Loaded> load_document(AppShared& app, const Doc& doc) {
  Expected<std::vector<std::uint8_t>> bytes = worker_save_bytes(*app.worker, doc.file.id);
  if (!bytes) return unexpected(bytes.error());
  Loaded loaded{std::move(*bytes), std::make_unique<QPDF>()};
  try {
    loaded.pdf->setSuppressWarnings(true);
    loaded.pdf->processMemoryFile("document", reinterpret_cast<const char*>(loaded.bytes.data()), loaded.bytes.size());
  } catch (const std::exception& e) {
    return unexpected("This PDF couldn’t be read (" + std::string(e.what()) + ").");
  }
  return loaded;
}

struct PageRefs {
  QPDFObjGen page;
  std::vector<QPDFObjectHandle> refs;
};

Expected<PageRefs> page_refs(QPDF& pdf, std::uint64_t page) {
  Expected<QPDFObjGen> id = page_object_id(pdf, page);
  if (!id) return unexpected(id.error());
  Expected<std::vector<QPDFObjectHandle>> refs = page_annot_refs(pdf, *id);
  if (!refs) return unexpected(refs.error());
  return PageRefs{*id, std::move(*refs)};
}

Expected<Done> set_annots(QPDF& pdf, QPDFObjGen page, const std::vector<QPDFObjectHandle>& refs) {
  try {
    QPDFObjectHandle dict = pdf.getObject(page);
    if (!dict.isDictionary()) return unexpected(std::string("The page isn’t a dictionary."));
    dict.replaceKey("/Annots", QPDFObjectHandle::newArray(refs));
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return Done{};
}

// Writes the document, swaps the new bytes in as one step and reads the markups back
// from the edited document.
Expected<Done> finish_change(AppShared& app, Doc& doc, QPDF& pdf, const std::string& label) {
  std::vector<std::uint8_t> out;
  try {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    out.assign(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  Expected<Done> swapped = worker_replace_bytes(*app.worker, doc.file, label, std::move(out));
  if (!swapped) return swapped;
  doc.annotate.markups = std::make_shared<const MarkupCache>(read_markups(pdf));
  doc.annotate.markups_revision = doc.file.version;
  doc.annotate.synced_revision = doc.file.version;
  return Done{};
}

const std::string kGone = "That markup is gone.";

std::uint64_t nanoseconds_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

bool made_here(QPDFObjectHandle annot) {
  QPDFObjectHandle nm = annot.getKey("/NM");
  return nm.isString() && nm.getStringValue().starts_with("norva-");
}

// The numbers of the value moved by (dx, dy) pair by pair, or nothing when it is not
// an array of numbers.
std::optional<QPDFObjectHandle> moved_numbers(QPDFObjectHandle value, float dx, float dy) {
  if (!value.isArray()) return std::nullopt;
  std::vector<float> nums;
  for (QPDFObjectHandle item : value.aitems()) {
    if (!item.isNumber()) return std::nullopt;
    nums.push_back(static_cast<float>(item.getNumericValue()));
  }
  for (std::size_t i = 0; i < nums.size(); ++i) nums[i] += i % 2 == 0 ? dx : dy;
  return number_array(nums);
}

// Moves a markup that was not made here: only its geometry keys move, its style and
// appearance stay exactly as their maker wrote them.
void translate_geometry(QPDFObjectHandle dict, float dx, float dy) {
  for (const char* key : {"/Rect", "/QuadPoints", "/L", "/Vertices", "/CL"}) {
    if (auto moved = moved_numbers(dict.getKey(key), dx, dy)) dict.replaceKey(key, *moved);
  }
  QPDFObjectHandle ink = dict.getKey("/InkList");
  if (ink.isArray()) {
    std::vector<QPDFObjectHandle> strokes;
    for (QPDFObjectHandle stroke : ink.aitems()) {
      auto moved = moved_numbers(stroke, dx, dy);
      strokes.push_back(moved ? *moved : stroke);
    }
    dict.replaceKey("/InkList", QPDFObjectHandle::newArray(strokes));
  }
  dict.replaceKey("/M", QPDFObjectHandle::newString(pdf_date_now()));
}

// The offset from the annotation's rectangle to the markup's when the markup only
// moved (same size); nothing otherwise.
std::optional<std::pair<float, float>> move_offset(QPDFObjectHandle dict, const Markup& m) {
  QPDFObjectHandle rect = dict.getKey("/Rect");
  if (!rect.isArray() || rect.getArrayNItems() != 4) return std::nullopt;
  float r[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle v = rect.getArrayItem(i);
    if (!v.isNumber()) return std::nullopt;
    r[i] = static_cast<float>(v.getNumericValue());
  }
  const float x0 = std::min(r[0], r[2]), y0 = std::min(r[1], r[3]);
  const float w = std::fabs(r[2] - r[0]), h = std::fabs(r[3] - r[1]);
  const float tolerance = 0.002f;
  if (std::fabs((m.rect[2] - m.rect[0]) - w) > tolerance || std::fabs((m.rect[3] - m.rect[1]) - h) > tolerance) {
    return std::nullopt;
  }
  return std::pair<float, float>{m.rect[0] - x0, m.rect[1] - y0};
}

}  // namespace

Expected<std::vector<std::uint64_t>> markups_add(AppShared& app, Doc& doc, std::uint64_t page,
                                                 const std::vector<Markup>& markups, const std::string& label) {
  if (markups.empty()) return std::vector<std::uint64_t>{};
  const std::string author = trim_unicode_space(extra_text(app.prefs, "author").value_or(""));
  Expected<Loaded> loaded = load_document(app, doc);
  if (!loaded) return unexpected(loaded.error());
  QPDF& pdf = *loaded->pdf;
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  std::vector<std::uint64_t> positions;
  try {
    const QPDFObjectHandle page_ref = pdf.getObject(refs->page);
    for (std::size_t i = 0; i < markups.size(); ++i) {
      const Markup& m = markups[i];
      const bool note = m.subtype == "Text";
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + m.subtype));
      dict.replaceKey("/F", QPDFObjectHandle::newInteger(note ? 28 : 4));
      dict.replaceKey("/P", page_ref);
      dict.replaceKey(
          "/NM", QPDFObjectHandle::newString("norva-" + std::to_string(nanoseconds_now()) + "-" + std::to_string(i)));
      dict.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdf_date_now()));
      if (!author.empty()) dict.replaceKey("/T", encode_pdf_text(author));
      if (note) {
        dict.replaceKey("/Name", QPDFObjectHandle::newName("/Comment"));
        dict.replaceKey("/Open", QPDFObjectHandle::newBool(false));
      }
      write_markup_dict(pdf, dict, m, true);
      positions.push_back(refs->refs.size());
      refs->refs.push_back(pdf.makeIndirectObject(dict));
    }
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  if (Expected<Done> set = set_annots(pdf, refs->page, refs->refs); !set) return unexpected(set.error());
  if (Expected<Done> done = finish_change(app, doc, pdf, label); !done) return unexpected(done.error());
  return positions;
}

Expected<Done> markup_replace(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup,
                              bool rebuild_appearance, const std::string& label) {
  Expected<Loaded> loaded = load_document(app, doc);
  if (!loaded) return unexpected(loaded.error());
  QPDF& pdf = *loaded->pdf;
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  if (markup.index >= refs->refs.size()) return unexpected(kGone);
  try {
    QPDFObjectHandle annot = refs->refs[markup.index];
    if (!annot.isDictionary()) return unexpected(std::string("The markup isn’t a dictionary."));
    QPDFObjectHandle copy = annot.shallowCopy();
    std::optional<std::pair<float, float>> offset;
    if (!rebuild_appearance && !made_here(copy)) offset = move_offset(copy, markup);
    if (offset) {
      translate_geometry(copy, offset->first, offset->second);
    } else if (is_editable_subtype(markup.subtype)) {
      write_markup_dict(pdf, copy, markup, rebuild_appearance);
    } else {
      copy.replaceKey("/Rect", number_array(markup.rect));
      copy.replaceKey("/M", QPDFObjectHandle::newString(pdf_date_now()));
      if (markup.colour) copy.replaceKey("/C", number_array(*markup.colour));
    }
    pdf.replaceObject(annot.getObjGen(), copy);
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return finish_change(app, doc, pdf, label);
}

Expected<Done> markup_delete(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  std::string kind = "Markup";
  if (std::optional<Markup> cached = markup_get(app, doc, page, index)) kind = markup_kind_name(*cached);
  Expected<Loaded> loaded = load_document(app, doc);
  if (!loaded) return unexpected(loaded.error());
  QPDF& pdf = *loaded->pdf;
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  if (index >= refs->refs.size()) return unexpected(kGone);
  try {
    std::vector<QPDFObjectHandle>& list = refs->refs;
    QPDFObjectHandle removed = list[index];
    const QPDFObjGen removed_id = removed.getObjGen();
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    if (removed.isDictionary()) {
      QPDFObjectHandle popup = removed.getKey("/Popup");
      if (popup.isIndirect()) {
        const QPDFObjGen popup_id = popup.getObjGen();
        std::erase_if(list, [&](const QPDFObjectHandle& r) { return r.getObjGen() == popup_id; });
        pdf.replaceObject(popup_id, QPDFObjectHandle::newNull());
      }
    }
    std::erase_if(list, [&](const QPDFObjectHandle& r) { return annot_parent_is(pdf, removed_id, r.getObjGen()); });
    pdf.replaceObject(removed_id, QPDFObjectHandle::newNull());
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  if (Expected<Done> set = set_annots(pdf, refs->page, refs->refs); !set) return set;
  if (Expected<Done> done = finish_change(app, doc, pdf, "Delete " + kind); !done) return done;
  doc.annotate.selected.reset();
  return Done{};
}

void markup_set_colour(AppShared& app, Doc& doc, std::uint64_t page, const Markup& markup, std::size_t palette_index) {
  Markup changed = markup_clone(markup);
  changed.colour = MarkupPalette::colour(palette_index);
  Expected<Done> done = markup_replace(app, doc, page, changed, true, "Change Colour");
  if (!done) show_error_notice(app, kMarkupChangeFailed, done.error());
}

MarkupCacheRef doc_markups(AppShared& app, Doc& doc) {
  AnnotateState& state = doc.annotate;
  if (state.markups && state.markups_revision == doc.file.version) return state.markups;
  MarkupCache read;
  if (Expected<Loaded> loaded = load_document(app, doc)) read = read_markups(*loaded->pdf);
  state.markups = std::make_shared<const MarkupCache>(std::move(read));
  state.markups_revision = doc.file.version;
  return state.markups;
}

std::optional<Markup> markup_get(AppShared& app, Doc& doc, std::uint64_t page, std::uint64_t index) {
  const MarkupCacheRef cache = doc_markups(app, doc);
  if (page >= cache->size() || index >= (*cache)[page].size()) return std::nullopt;
  return markup_clone((*cache)[page][index]);
}

void annotate_sync_revision(Doc& doc) {
  AnnotateState& state = doc.annotate;
  if (state.synced_revision == doc.file.version) return;
  state.synced_revision = doc.file.version;
  state.selected.reset();
  state.note.reset();
  if (state.text_box && state.text_box->index != NEW_MARKUP) state.text_box.reset();
  state.gesture.reset();
}

}  // namespace norvane
