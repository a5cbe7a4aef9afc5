/*
 * Changes a page's annotations by way of a full rewrite of the document. The builders wrap their
 * arguments in a MarkupEdit, which markup_change_job runs later: it saves the open document to
 * bytes, has QPDF parse them, applies the edit, writes the result and loads that into the engine.
 * The engine's entry is swapped only after every fallible step before it has succeeded, so a
 * failed edit just drops its QPDF copy. Positions in the page's annotation list are the only link
 * between a markup and its annotation, which is why the markups are read again after each edit.
 */
#include "modes/annotate/markup_jobs.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <qpdf/QPDFWriter.hh>

#include "modes/annotate/markup_read.h"
#include "modes/annotate/markup_write.h"
#include "ops_document.h"
#include "page_tree_rebuild.h"
#include "pdf/doc.h"

namespace norvane {

namespace {

// The document QPDF reads from the bytes in place: they must outlive it.
Expected<std::unique_ptr<QPDF>> parse_document(const std::vector<std::uint8_t>& bytes) {
  // Warnings are silenced before the parse because damaged but repairable files raise them there.
  // Exceptions of the library end here as error texts, so callers handle only Expected.
  auto pdf = std::make_unique<QPDF>();
  try {
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("document", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The library reads the pages by calls within calls: a tree deeper than it can
    // follow is not handed to it.
    if (core::page_tree_too_deep(*pdf)) return unexpected(std::string(core::kPageTreeTooDeep));
  } catch (const std::exception& e) {
    return unexpected("This PDF couldn’t be read (" + std::string(e.what()) + ").");
  }
  return pdf;
}

Expected<std::vector<std::uint8_t>> write_document(QPDF& pdf) {
  try {
    QPDFWriter writer(pdf);
    // The memory output must be chosen before write, and the buffer can be fetched only after it.
    // The bytes are copied into a vector so that they don't depend on the writer.
    writer.setOutputMemory();
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::vector<std::uint8_t>(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
}

// A page's object id with its annotation list. Adding and deleting change this list in memory,
// then hand it to set_annots.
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
    // The handle shares the page object held by the document, so this changes the document itself.
    // The whole list is replaced by a new array, so refs must hold every annotation that is to
    // stay.
    dict.replaceKey("/Annots", QPDFObjectHandle::newArray(refs));
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return Done{};
}

const std::string kGone = "That markup is gone.";

std::uint64_t nanoseconds_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge number; it becomes
  // 0.
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

// Recognises the /NM prefix that add_markups writes; the two must stay the same. A missing /NM
// reads as null and counts as not made here.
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
  // Even positions are x and odd ones y: [10 20 30 40] moved by (5, -2) becomes [15 18 35 38].
  for (std::size_t i = 0; i < nums.size(); ++i) nums[i] += i % 2 == 0 ? dx : dy;
  return number_array(nums);
}

// Moves a markup that was not made here: only its geometry keys move, its style and
// appearance stay exactly as their maker wrote them.
void translate_geometry(QPDFObjectHandle dict, float dx, float dy) {
  // A key the annotation lacks reads as null, which moved_numbers refuses, so no key is added that
  // was not there.
  for (const char* key : {"/Rect", "/QuadPoints", "/L", "/Vertices", "/CL"}) {
    if (auto moved = moved_numbers(dict.getKey(key), dx, dy)) dict.replaceKey(key, *moved);
  }
  QPDFObjectHandle ink = dict.getKey("/InkList");
  if (ink.isArray()) {
    std::vector<QPDFObjectHandle> strokes;
    for (QPDFObjectHandle stroke : ink.aitems()) {
      auto moved = moved_numbers(stroke, dx, dy);
      // A stroke that isn't a list of numbers is kept as it is, so the strokes keep their count
      // and order.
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
  // A /Rect may name any two opposite corners, so it is put in order before comparing. For [100 50
  // 20 10] and a markup rectangle of 25 13 105 53 both are 80 by 40, and the offset is (5, 3).
  const float x0 = std::min(r[0], r[2]), y0 = std::min(r[1], r[3]);
  const float w = std::fabs(r[2] - r[0]), h = std::fabs(r[3] - r[1]);
  // Adding an offset to floats can change the size by a rounding error; without this tolerance a
  // plain move could pass for a resize.
  const float tolerance = 0.002f;
  if (std::fabs((m.rect[2] - m.rect[0]) - w) > tolerance || std::fabs((m.rect[3] - m.rect[1]) - h) > tolerance) {
    return std::nullopt;
  }
  return std::pair<float, float>{m.rect[0] - x0, m.rect[1] - y0};
}

Expected<std::vector<std::uint64_t>> add_markups(QPDF& pdf, std::uint64_t page, const std::vector<Markup>& markups,
                                                 const std::string& author) {
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  std::vector<std::uint64_t> positions;
  try {
    // An indirect handle, so /P is written as a reference to the page and not as a copy of it.
    const QPDFObjectHandle page_ref = pdf.getObject(refs->page);
    for (std::size_t i = 0; i < markups.size(); ++i) {
      const Markup& m = markups[i];
      const bool note = m.subtype == "Text";
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
      dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + m.subtype));
      // Flag bits of the PDF standard: 4 prints the annotation, and a note adds 8 and 16 so that
      // it neither zooms nor rotates with the page.
      dict.replaceKey("/F", QPDFObjectHandle::newInteger(note ? 28 : 4));
      dict.replaceKey("/P", page_ref);
      // The position in the batch is part of the name because two markups can get the same clock
      // reading.
      dict.replaceKey(
          "/NM", QPDFObjectHandle::newString("norva-" + std::to_string(nanoseconds_now()) + "-" + std::to_string(i)));
      dict.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdf_date_now()));
      if (!author.empty()) dict.replaceKey("/T", encode_pdf_text(author));
      if (note) {
        dict.replaceKey("/Name", QPDFObjectHandle::newName("/Comment"));
        dict.replaceKey("/Open", QPDFObjectHandle::newBool(false));
      }
      write_markup_dict(pdf, dict, m, true);
      // Taken before the push, so it is the index the new entry gets: two markups added to a page
      // with three annotations answer 3 and 4.
      positions.push_back(refs->refs.size());
      refs->refs.push_back(pdf.makeIndirectObject(dict));
    }
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  if (Expected<Done> set = set_annots(pdf, refs->page, refs->refs); !set) return unexpected(set.error());
  return positions;
}

Expected<std::vector<std::uint64_t>> replace_markup(QPDF& pdf, std::uint64_t page, const Markup& markup,
                                                    bool rebuild_appearance) {
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  // A markup that still has the index NEW_MARKUP ends here too, since that is the largest value
  // there is.
  if (markup.index >= refs->refs.size()) return unexpected(kGone);
  try {
    QPDFObjectHandle annot = refs->refs[markup.index];
    if (!annot.isDictionary()) return unexpected(std::string("The markup isn’t a dictionary."));
    // The edit is made on a copy of the dictionary, which carries over the keys that aren't
    // rewritten below, such as /NM, /P and /Popup.
    QPDFObjectHandle copy = annot.shallowCopy();
    std::optional<std::pair<float, float>> offset;
    // Only a markup from elsewhere whose look is to stay can take the pure move. A resize gives no
    // offset and goes on to the branches below.
    if (!rebuild_appearance && !made_here(copy)) offset = move_offset(copy, markup);
    if (offset) {
      translate_geometry(copy, offset->first, offset->second);
    } else if (is_editable_subtype(markup.subtype)) {
      // A note drawn as PDFium's icon gets its own appearance where the icon was.
      Markup written = markup;
      if (rebuild_appearance && written.icon) written.rect = *written.icon;
      write_markup_dict(pdf, copy, written, rebuild_appearance);
    } else {
      // Other subtypes, such as a stamp, keep their appearance stream; viewers fit it into the new
      // rectangle.
      copy.replaceKey("/Rect", number_array(markup.rect));
      copy.replaceKey("/M", QPDFObjectHandle::newString(pdf_date_now()));
      if (markup.colour) copy.replaceKey("/C", number_array(*markup.colour));
    }
    // The copy takes over the object number, so references from the page's list or from a popup's
    // /Parent stay valid and the list needs no rewriting.
    pdf.replaceObject(annot.getObjGen(), copy);
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return std::vector<std::uint64_t>{};
}

Expected<std::vector<std::uint64_t>> set_note_text(QPDF& pdf, std::uint64_t page, std::uint64_t index,
                                                   const std::string& text) {
  Expected<QPDFObjGen> id = page_object_id(pdf, page);
  if (!id) return unexpected(id.error());
  try {
    QPDFObjectHandle annots = pdf.getObject(*id).getKey("/Annots");
    // The count is an int, so an index that passes this check also fits the cast below.
    if (!annots.isArray() || index >= static_cast<std::uint64_t>(annots.getArrayNItems())) return unexpected(kGone);
    const int at = static_cast<int>(index);
    QPDFObjectHandle annot = annots.getArrayItem(at);
    if (!annot.isDictionary()) return unexpected(std::string("The markup isn’t a dictionary."));
    QPDFObjectHandle copy = annot.shallowCopy();
    copy.replaceKey("/Contents", encode_pdf_text(text));
    copy.replaceKey("/M", QPDFObjectHandle::newString(pdf_date_now()));
    // An annotation written directly in the array has no object number to replace, so its copy
    // goes back into its slot.
    if (annot.isIndirect())
      pdf.replaceObject(annot.getObjGen(), copy);
    else
      annots.setArrayItem(at, copy);
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return std::vector<std::uint64_t>{};
}

Expected<std::vector<std::uint64_t>> delete_markup(QPDF& pdf, std::uint64_t page, std::uint64_t index) {
  Expected<PageRefs> refs = page_refs(pdf, page);
  if (!refs) return unexpected(refs.error());
  if (index >= refs->refs.size()) return unexpected(kGone);
  try {
    std::vector<QPDFObjectHandle>& list = refs->refs;
    QPDFObjectHandle removed = list[index];
    // The id is noted and the entry erased by index first, because the sweeps below shift the
    // positions. Deleting index 0 of [note, its popup, line] leaves [line], now at index 0.
    const QPDFObjGen removed_id = removed.getObjGen();
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    if (removed.isDictionary()) {
      QPDFObjectHandle popup = removed.getKey("/Popup");
      // Only an indirect popup has an id by which it can be found in the list and replaced with
      // null.
      if (popup.isIndirect()) {
        const QPDFObjGen popup_id = popup.getObjGen();
        std::erase_if(list, [&](const QPDFObjectHandle& r) { return r.getObjGen() == popup_id; });
        pdf.replaceObject(popup_id, QPDFObjectHandle::newNull());
      }
    }
    // Catches popups that name the markup as their parent although its own /Popup doesn't lead to
    // them.
    std::erase_if(list, [&](const QPDFObjectHandle& r) { return annot_parent_is(pdf, removed_id, r.getObjGen()); });
    // References left elsewhere now lead to null instead of to the deleted annotation.
    pdf.replaceObject(removed_id, QPDFObjectHandle::newNull());
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  if (Expected<Done> set = set_annots(pdf, refs->page, refs->refs); !set) return unexpected(set.error());
  return std::vector<std::uint64_t>{};
}

// What the edit of the bytes gives: the written document, its markups and the
// positions the edit answered.
struct Edited {
  std::vector<std::uint8_t> bytes;
  MarkupCache markups;
  std::vector<std::uint64_t> positions;
};

// The local QPDF reads from bytes while it lives, so the caller's buffer must stay unchanged until
// this returns. The markups are read from the edited document, so their indexes match the written
// file.
Expected<Edited> edit_bytes(const std::vector<std::uint8_t>& bytes, MarkupEdit& edit) {
  Expected<std::unique_ptr<QPDF>> pdf = parse_document(bytes);
  if (!pdf) return unexpected(pdf.error());
  Expected<std::vector<std::uint64_t>> positions = edit(**pdf);
  if (!positions) return unexpected(positions.error());
  Expected<std::vector<std::uint8_t>> out = write_document(**pdf);
  if (!out) return unexpected(out.error());
  return Edited{std::move(*out), read_markups(**pdf), std::move(*positions)};
}

}  // namespace

MarkupEdit add_markups_edit(std::uint64_t page, std::vector<Markup> markups, std::string author) {
  // The task owns its arguments, since it runs after the builder has returned. Page and index are
  // looked up only then, in the document as it is at that time.
  return [page, markups = std::move(markups), author = std::move(author)](QPDF& pdf) {
    return add_markups(pdf, page, markups, author);
  };
}

MarkupEdit replace_markup_edit(std::uint64_t page, Markup markup, bool rebuild_appearance) {
  return [page, markup = std::move(markup), rebuild_appearance](QPDF& pdf) {
    return replace_markup(pdf, page, markup, rebuild_appearance);
  };
}

MarkupEdit note_text_edit(std::uint64_t page, std::uint64_t index, std::string text) {
  return [page, index, text = std::move(text)](QPDF& pdf) { return set_note_text(pdf, page, index, text); };
}

MarkupEdit delete_markup_edit(std::uint64_t page, std::uint64_t index) {
  return [page, index](QPDF& pdf) { return delete_markup(pdf, page, index); };
}

Expected<MarkupAnswer> markup_change_job(Engine& engine, std::uint64_t id, MarkupEdit edit, const ChangedPages& changed,
                                         std::size_t old_count) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  // These bytes serve twice: as the source of the edit and, moved into the answer at the end, as
  // the state before the change. Nothing in between may alter them.
  Expected<std::vector<std::uint8_t>> previous = engine_save_bytes(**doc);
  if (!previous) return unexpected(std::move(previous.error()));
  Expected<Edited> edited = edit_bytes(*previous, edit);
  if (!edited) return unexpected(std::move(edited.error()));
  Expected<std::unique_ptr<OpenDoc>> loaded = engine_load_bytes(engine.pdfium, std::move(edited->bytes), std::nullopt);
  if (!loaded) return unexpected(std::move(loaded.error()));
  // From here on the pointer in doc is dangling. change_answer comes after the swap because it has
  // to read the pages of the new document.
  engine.docs[id] = std::move(*loaded);  // the replaced document is closed
  return MarkupAnswer{change_answer(engine, id, std::move(*previous), changed, old_count), std::move(edited->markups),
                      std::move(edited->positions)};
}

MarkupCache markups_read_job(Engine& engine, std::uint64_t id) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return {};
  // Declared before pdf, so the bytes are destroyed after the QPDF that reads them. A failure at
  // any step gives the same empty result as a document that can't be found.
  Expected<std::vector<std::uint8_t>> bytes = engine_save_bytes(**doc);
  if (!bytes) return {};
  Expected<std::unique_ptr<QPDF>> pdf = parse_document(*bytes);
  if (!pdf) return {};
  return read_markups(**pdf);
}

}  // namespace norvane
