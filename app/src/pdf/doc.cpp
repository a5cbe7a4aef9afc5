#include "pdf/doc.h"

#include "base/text.h"
#include "pdf/content_guard.h"
#include "pdf/form_guard.h"
#include "pdf/kept_pages.h"
#include "pdf/page_reading.h"
#include "platform/thread_cpu_time.h"
#include "saved_untouched.h"
#include "text_utf8.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

namespace norvane {

namespace {

constexpr std::uint64_t kOutlineMaxDepth = 12;
constexpr std::size_t kOutlineMaxItems = 5000;
// The time PDFium may spend in all looking up the outline's destinations. A named one
// is looked up in the document's tree of names, comparing the names of the leaf it
// lands in one by one, and each kid of a node whose kids' /Limits are missing: a flat
// tree of a million names costs some 20 ms a look-up, and 5,000 bookmarks naming them
// held the PDF thread for minutes. An ordinary outline's look-ups take microseconds.
// Counted in the thread's own processor time, so a busy machine loses none of them.
constexpr std::chrono::milliseconds kOutlineLookupBudget{1500};

// Why bytes that didn't load aren't a PDF one can read, from what they begin with: a
// picture's signature, a PDF's header in the first kilobyte (a damaged PDF), or neither.
const char* unreadable_reason(std::span<const std::uint8_t> bytes) {
  const auto starts = [&](std::string_view head) {
    return bytes.size() >= head.size() &&
           std::equal(head.begin(), head.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  for (std::string_view picture :
       {std::string_view("\x89PNG\r\n\x1a\n", 8), std::string_view("\xFF\xD8\xFF"), std::string_view("GIF8"),
        std::string_view("II*\0", 4), std::string_view("MM\0*", 4), std::string_view("BM")}) {
    if (starts(picture)) return kPictureNotPdf;
  }
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024));
  return head.find("%PDF-") != std::string_view::npos ? kDamagedPdf : kNotAPdf;
}

// The smaller and the larger of two sides; where one is not a number the other is taken
// (and 0 when neither is).
std::pair<float, float> ordered(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return {0.0f, 0.0f};
  if (std::isnan(a)) return {b, b};
  if (std::isnan(b)) return {a, a};
  return {std::min(a, b), std::max(a, b)};
}

bool is_scalar_value(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool only_white_space(std::string_view s) {
  for (char32_t c : core::decode_utf8_lossy(s)) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

// The largest page side taken as it stands, in points: about 70 metres, far past the
// 200 inches a PDF page can have (or anything its user unit scales to that people draw);
// a side beyond it, like one that is not a finite number, comes from a damaged file.
constexpr float kMaxPageSide = 200000.0f;

bool sane_side(float side) { return side > 0.0f && side <= kMaxPageSide; }  // false for NaN
bool sane_corner(float at) { return std::isfinite(at) && std::fabs(at) <= kMaxPageSide * 10; }

// The page size from the document's page list, for a page that will not load.
PageInfo unloadable_page(const OpenDoc& doc, int index, const std::vector<PageInfo>& before) {
  PageInfo info;
  FS_SIZEF size{0, 0};
  if (doc.pdfium->FPDF_GetPageSizeByIndexF(doc.doc, index, &size) && size.width >= 1 && size.height >= 1 &&
      sane_side(size.width) && sane_side(size.height)) {
    info.x1 = size.width;
    info.y1 = size.height;
  } else if (!before.empty()) {
    // Not even the size is readable: take the size of the page before it, so the page
    // still gets a place in the layout.
    info.x0 = before.back().x0;
    info.y0 = before.back().y0;
    info.x1 = before.back().x1;
    info.y1 = before.back().y1;
  } else {
    info.x1 = 612;  // US Letter
    info.y1 = 792;
  }
  return info;
}

std::uint64_t count_widgets(const Pdfium& pdfium, FPDF_PAGE page) {
  std::uint64_t widgets = 0;
  int count = pdfium.FPDFPage_GetAnnotCount(page);
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = pdfium.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;  // an entry that is no annotation dictionary
    if (pdfium.FPDFAnnot_GetSubtype(annot) == fpdf::kAnnotWidget) ++widgets;
    pdfium.FPDFPage_CloseAnnot(annot);
  }
  return widgets;
}

bool page_has_text(const Pdfium& pdfium, FPDF_PAGE page) {
  FPDF_TEXTPAGE text = pdfium.FPDFText_LoadPage(page);
  if (!text) return false;
  bool has = pdfium.FPDFText_CountChars(text) > 0;
  pdfium.FPDFText_ClosePage(text);
  return has;
}

// True when one image of the page covers more than 60 % of it.
bool page_looks_scanned(const Pdfium& pdfium, FPDF_PAGE page) {
  float threshold = pdfium.FPDF_GetPageWidthF(page) * pdfium.FPDF_GetPageHeightF(page) * 0.6f;
  int count = pdfium.FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT obj = pdfium.FPDFPage_GetObject(page, i);
    if (!obj || pdfium.FPDFPageObj_GetType(obj) != fpdf::kPageObjImage) continue;
    FS_QUADPOINTSF q{};
    if (!pdfium.FPDFPageObj_GetRotatedBounds(obj, &q)) continue;
    float min_x = std::min({q.x1, q.x2, q.x3, q.x4});
    float max_x = std::max({q.x1, q.x2, q.x3, q.x4});
    float min_y = std::min({q.y1, q.y2, q.y3, q.y4});
    float max_y = std::max({q.y1, q.y2, q.y3, q.y4});
    if ((max_x - min_x) * (max_y - min_y) > threshold) return true;
  }
  return false;
}

PageInfo survey_page(const Pdfium& pdfium, FPDF_PAGE page) {
  PageInfo info;
  PageGeometry g = page_geometry(pdfium, page);
  info.x0 = g.x0;
  info.y0 = g.y0;
  info.x1 = g.x1;
  info.y1 = g.y1;
  info.rotation = g.rotation;
  info.widgets = count_widgets(pdfium, page);
  // The image walk is cheap and rules most pages out; only a page with a large image
  // needs its text read. The outcome is the same either way round.
  info.scanned = page_looks_scanned(pdfium, page) && !page_has_text(pdfium, page);
  return info;
}

// Calls `visit` for the bookmark and each following sibling, each once: a sibling list
// that loops back ends at the first bookmark met again.
template <class Visit>
void walk_siblings(const OpenDoc& doc, FPDF_BOOKMARK first, std::vector<OutlineItem>& list, Visit&& visit) {
  std::unordered_set<FPDF_BOOKMARK> met;
  for (FPDF_BOOKMARK b = first; b; b = doc.pdfium->FPDFBookmark_GetNextSibling(doc.doc, b)) {
    if (!met.insert(b).second) break;
    if (list.size() > kOutlineMaxItems) break;  // nothing more would be added
    visit(b);
  }
}

}  // namespace

std::string utf16le_to_utf8(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::size_t units = bytes / 2;
  std::string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u == 0 && i + 1 == units) break;  // the terminating zero
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      std::uint32_t lo = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

std::vector<FPDF_WCHAR> utf16z(std::string_view utf8) {
  const std::u16string units = to_utf16(utf8);
  std::vector<FPDF_WCHAR> out(units.begin(), units.end());
  out.push_back(0);
  return out;
}

namespace {

// Loads the document over `bytes`, which are `doc->bytes` or ones that the caller hands
// over to it later.
Expected<std::unique_ptr<OpenDoc>> load_document(const Pdfium& pdfium, std::unique_ptr<OpenDoc> doc,
                                                 std::span<const std::uint8_t> bytes,
                                                 const std::optional<std::string>& password) {
  doc->doc = pdfium.FPDF_LoadMemDocument64(bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
  if (!doc->doc) {
    unsigned long code = pdfium.FPDF_GetLastError();
    if (code == fpdf::kErrPassword) return unexpected(std::string(kPasswordError));
    return unexpected(std::string(unreadable_reason(bytes)));
  }
  doc->pdfium = &pdfium;

  // Form filling: a version-2 environment without callbacks, kept only for a document
  // that has a form. The record must outlive the environment, so the document owns it.
  doc->form_info = std::make_unique<FPDF_FORMFILLINFO>();
  *doc->form_info = FPDF_FORMFILLINFO{};
  doc->form_info->version = 2;
  // A form whose field tree would keep PDFium busy for minutes is not set up: the
  // document opens without form filling, and says so.
  doc->forms_off = pdfium.FPDF_GetFormType(doc->doc) != fpdf::kFormNone && form_tree_too_costly(bytes, password);
  FPDF_FORMHANDLE form =
      doc->forms_off ? nullptr : pdfium.FPDFDOC_InitFormFillEnvironment(doc->doc, doc->form_info.get());
  if (form && pdfium.FPDF_GetFormType(doc->doc) != fpdf::kFormNone) {
    doc->form = form;
  } else {
    if (form) pdfium.FPDFDOC_ExitFormFillEnvironment(form);
    doc->form_info.reset();
  }
  doc->bytes_current = !doc->form && pdfium.FPDF_GetSecurityHandlerRevision(doc->doc) == -1 &&
                       pdfium.FPDF_DocumentHasValidCrossReferenceTable(doc->doc);
  return doc;
}

}  // namespace

Expected<std::unique_ptr<OpenDoc>> engine_load_bytes(const Pdfium& pdfium, std::vector<std::uint8_t> bytes,
                                                     const std::optional<std::string>& password) {
  auto doc = std::make_unique<OpenDoc>();
  doc->bytes = std::move(bytes);
  const std::span<const std::uint8_t> own(doc->bytes);
  return load_document(pdfium, std::move(doc), own, password);
}

Expected<std::unique_ptr<OpenDoc>> engine_load_borrowed(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                                        const std::optional<std::string>& password) {
  return load_document(pdfium, std::make_unique<OpenDoc>(), bytes, password);
}

namespace {
struct ByteWriter : FPDF_FILEWRITE {
  std::vector<std::uint8_t>* out = nullptr;
};
int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* writer = static_cast<ByteWriter*>(self);
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size > 0) writer->out->insert(writer->out->end(), p, p + size);
  return 1;
}
}  // namespace

std::string damaged_page_sentence(std::uint64_t index, std::string_view then) {
  return fmt::format("Page {} is damaged and can’t be read. Repair the PDF from that page’s banner, then {}.",
                     index + 1, then);
}

bool page_loads(const Pdfium& pdfium, FPDF_DOCUMENT doc, std::uint64_t index) {
  FS_SIZEF size{0, 0};
  return index <= static_cast<std::uint64_t>(INT_MAX) &&
         pdfium.FPDF_GetPageSizeByIndexF(doc, static_cast<int>(index), &size);
}

std::uint64_t pdfium_page_count(const Pdfium& pdfium, FPDF_DOCUMENT doc) {
  return static_cast<std::uint64_t>(std::max(0, pdfium.FPDF_GetPageCount(doc)));
}

std::optional<std::string_view> pdfium_error_name(unsigned long code) {
  switch (code) {
    case fpdf::kErrFile: return "file";
    case fpdf::kErrFormat: return "format";
    case fpdf::kErrPassword: return "password";
    case fpdf::kErrSecurity: return "security";
    case fpdf::kErrPage: return "page";
    default: return std::nullopt;
  }
}

// The loaded bytes while they are current, else PDFium's save with what it changed on
// its own put back as it was loaded: the appearances it made up for drawing and the
// numbers it rounded to single precision (core::restore_untouched).
Expected<std::vector<std::uint8_t>> engine_save_bytes(const OpenDoc& doc) {
  // Unchanged, the document is the bytes it was loaded from: a save through PDFium
  // would also write the appearances it made up for drawing annotations without one.
  if (doc.bytes_current && !doc.bytes.empty()) return doc.bytes;
  std::vector<std::uint8_t> out;
  ByteWriter writer;
  writer.version = 1;
  writer.WriteBlock = &write_block;
  writer.out = &out;
  if (!doc.pdfium->FPDF_SaveAsCopy(doc.doc, &writer, fpdf::kRemoveSecurity)) {
    return unexpected(std::string(kDocNotWritten));
  }
  // What PDFium drew for annotations without an appearance is not written: those
  // annotations go back to what the loaded bytes held; nor are the numbers it rounded.
  if (auto restored = core::restore_untouched(out, doc.bytes)) return std::move(*restored);
  return out;
}

Expected<std::vector<std::uint8_t>> engine_current_bytes(const OpenDoc& doc) {
  if (doc.bytes_current) return doc.bytes;
  return engine_save_bytes(doc);
}

PageGeometry page_geometry(const Pdfium& pdfium, FPDF_PAGE page) {
  PageGeometry g;
  FS_RECTF r{0, 0, 0, 0};
  if (pdfium.FPDF_GetPageBoundingBox(page, &r)) {
    std::tie(g.x0, g.x1) = ordered(r.left, r.right);
    std::tie(g.y0, g.y1) = ordered(r.top, r.bottom);
  }
  g.rotation = static_cast<std::uint16_t>((pdfium.FPDFPage_GetRotation(page) & 3) * 90);
  // A degenerate box (also one that could not be read, or NaN on both sides): the page
  // size instead. PDFium gives the size as displayed, turned with the page, while the
  // box is in page space, so a quarter turn swaps the two back.
  if (!(g.x1 - g.x0 >= 1) || !(g.y1 - g.y0 >= 1)) {
    float w = pdfium.FPDF_GetPageWidthF(page);
    float h = pdfium.FPDF_GetPageHeightF(page);
    if (g.rotation == 90 || g.rotation == 270) std::swap(w, h);
    g.x0 = 0;
    g.y0 = 0;
    g.x1 = w;
    g.y1 = h;
  }
  // Still no usable size (a damaged file: zero, not a number, infinite, or far beyond
  // any paper): US Letter from the origin, so that nothing later divides by it.
  if (!sane_side(g.x1 - g.x0) || !sane_side(g.y1 - g.y0) || !sane_corner(g.x0) || !sane_corner(g.y0)) {
    g.x0 = 0;
    g.y0 = 0;
    g.x1 = 612;
    g.y1 = 792;
  }
  return g;
}

namespace {

// Outline, title and whether form filling is off: they come from the document
// catalogue, not from the pages. Whether the page tree loops is asked later, once the
// first pages are drawn (documents/doc_repair.cpp), since its walk grows with the tree.
void read_outline_and_title(const OpenDoc& doc, DocInfo& info) {
  const Pdfium& pdfium = *doc.pdfium;
  FPDF_BOOKMARK first = pdfium.FPDFBookmark_GetFirstChild(doc.doc, nullptr);
  OutlineLookups lookups;
  walk_siblings(doc, first, info.outline, [&](FPDF_BOOKMARK b) { outline_collect(doc, b, 0, info.outline, lookups); });

  std::string title =
      read_utf16([&](void* buf, unsigned long len) { return pdfium.FPDF_GetMetaText(doc.doc, "Title", buf, len); });
  if (!only_white_space(title)) info.title = std::move(title);
  info.forms_off = doc.forms_off;
}

}  // namespace

DocInfo engine_doc_info(const OpenDoc& doc) {
  const Pdfium& pdfium = *doc.pdfium;
  DocInfo info;

  int count = pdfium.FPDF_GetPageCount(doc.doc);
  info.pages.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    FPDF_PAGE page = engine_load_page_to_read(doc, doc.doc, static_cast<std::uint64_t>(i));
    if (!page) {
      // One broken page must not hide the pages after it.
      info.pages.push_back(unloadable_page(doc, i, info.pages));
      continue;
    }
    info.pages.push_back(survey_page(pdfium, page));
    pdfium.FPDF_ClosePage(page);
  }
  read_outline_and_title(doc, info);
  info.signed_fields = pdfium.FPDF_GetSignatureCount(doc.doc) > 0;
  return info;
}

DocInfo engine_doc_info_unsurveyed(const OpenDoc& doc, std::size_t sized) {
  DocInfo info;
  const std::size_t count = static_cast<std::size_t>(std::max(doc.pdfium->FPDF_GetPageCount(doc.doc), 0));
  info.pages.reserve(count);
  for (std::size_t i = 0; i < std::min(sized, count); ++i) {
    // The page-list size is the displayed one, already turned with the page.
    info.pages.push_back(unloadable_page(doc, static_cast<int>(i), info.pages));
    info.pages.back().surveyed = false;
  }
  if (info.pages.size() < count) {
    // Reading each page's size costs a look at its dictionary: the others wait for the
    // background survey and stand in with the first page's size meanwhile.
    PageInfo stand_in = info.pages.empty() ? unloadable_page(doc, 0, info.pages) : info.pages.front();
    stand_in.surveyed = false;
    stand_in.sized = false;
    info.pages.resize(count, stand_in);
  }
  read_outline_and_title(doc, info);
  info.signed_fields = doc.pdfium->FPDF_GetSignatureCount(doc.doc) > 0;
  return info;
}

std::vector<std::pair<std::uint64_t, PageInfo>> engine_page_sizes(const OpenDoc& doc,
                                                                  const std::vector<std::uint64_t>& pages) {
  std::vector<std::pair<std::uint64_t, PageInfo>> out;
  const std::uint64_t count = pdfium_page_count(*doc.pdfium, doc.doc);
  std::vector<PageInfo> none;
  for (std::uint64_t p : pages) {
    if (p >= count || p > static_cast<std::uint64_t>(INT_MAX)) continue;
    PageInfo info = unloadable_page(doc, static_cast<int>(p), none);
    info.surveyed = false;
    out.emplace_back(p, info);
  }
  return out;
}

namespace {

// How a page surveyed in the document itself is loaded: kept for the drawings to come
// (the pages a change touched, the first ones of a document just opened), or only read,
// through the kept page when there is one.
enum class SurveyLoad { Keep, Read };

PageInfo survey_page_in(const OpenDoc& doc, FPDF_DOCUMENT from, std::uint64_t index, const PageInfo& before,
                        SurveyLoad how) {
  PageInfo out = before;
  out.surveyed = true;
  if (index > static_cast<std::uint64_t>(INT_MAX)) return out;
  out.nested_too_deep = engine_page_nested_too_deep(doc, index);
  const Pdfium& pdfium = *doc.pdfium;
  std::shared_ptr<LoadedPage> page;
  if (engine_page_heavy(doc, index)) {
    // Loaded only where it is drawn, apart: its facts are those of the page list.
  } else if (from == doc.doc) {
    page = how == SurveyLoad::Keep ? engine_kept_page(doc, index) : engine_page_to_read(doc, index);
  } else if (engine_page_fits(doc, index) && (page = doc.kept.find(index))) {
    // Loaded in the document already: no second copy in the survey's document.
  } else if (FPDF_PAGE apart = engine_load_page_to_read(doc, from, index)) {
    page = std::make_shared<LoadedPage>(pdfium, apart, index);
  }
  if (!page) {
    if (!out.sized) {
      // Not even loaded: at least its size from the page list.
      PageInfo sized = unloadable_page(doc, static_cast<int>(index), {});
      std::tie(out.x0, out.y0, out.x1, out.y1, out.rotation) =
          std::tie(sized.x0, sized.y0, sized.x1, sized.y1, sized.rotation);
      out.sized = true;
    }
    return out;
  }
  PageInfo surveyed = survey_page(pdfium, page->page);
  surveyed.nested_too_deep = out.nested_too_deep;
  return surveyed;
}

// The file's bytes a page on average: what a loaded page is taken to leave parsed.
std::uint64_t average_page_bytes(const OpenDoc& doc) {
  const std::uint64_t count = std::max<std::uint64_t>(1, pdfium_page_count(*doc.pdfium, doc.doc));
  return std::max<std::uint64_t>(1, doc.bytes.size() / count);
}

}  // namespace

PageInfo engine_survey_page(const OpenDoc& doc, std::uint64_t index, const PageInfo& before) {
  return survey_page_in(doc, doc.doc, index, before, SurveyLoad::Keep);
}

std::vector<std::pair<std::uint64_t, PageInfo>> engine_survey_pages(OpenDoc& doc,
                                                                    const std::vector<std::uint64_t>& pages,
                                                                    const std::vector<PageInfo>& before) {
  std::vector<std::pair<std::uint64_t, PageInfo>> out;
  const std::uint64_t page_bytes = average_page_bytes(doc);
  const bool apart = doc.bytes_current && page_bytes >= kSurveyApartPageBytes;
  const std::size_t loads =
      static_cast<std::size_t>(std::clamp<std::uint64_t>(kSurveyDocBytes / page_bytes, 1, kSurveyDocLoads));
  for (std::size_t i = 0; i < pages.size() && i < before.size(); ++i) {
    FPDF_DOCUMENT from = doc.doc;
    if (apart) {
      if (doc.survey_loads >= loads) engine_survey_rest(doc);
      if (!doc.survey) doc.survey = doc.pdfium->FPDF_LoadMemDocument64(doc.bytes.data(), doc.bytes.size(), nullptr);
      if (doc.survey) {
        from = doc.survey;
        ++doc.survey_loads;
      }
    }
    out.emplace_back(pages[i], survey_page_in(doc, from, pages[i], before[i], SurveyLoad::Read));
  }
  return out;
}

void engine_survey_first_pages(const OpenDoc& doc, DocInfo& info, std::size_t count) {
  for (std::size_t i = 0; i < std::min(count, info.pages.size()); ++i) {
    if (!info.pages[i].surveyed) info.pages[i] = engine_survey_page(doc, i, info.pages[i]);
  }
}

void outline_collect(const OpenDoc& doc, FPDF_BOOKMARK bookmark, std::uint64_t depth, std::vector<OutlineItem>& list,
                     OutlineLookups& lookups) {
  if (depth > kOutlineMaxDepth || list.size() > kOutlineMaxItems) return;
  const Pdfium& pdfium = *doc.pdfium;
  OutlineItem item;
  item.depth = depth;
  FPDF_DEST dest = nullptr;
  if (lookups.spent < kOutlineLookupBudget) {
    const std::chrono::nanoseconds start = platform::thread_cpu_time();
    dest = pdfium.FPDFBookmark_GetDest(doc.doc, bookmark);
    lookups.spent += platform::thread_cpu_time() - start;
  }
  if (dest) {
    int page = pdfium.FPDFDest_GetDestPageIndex(doc.doc, dest);
    if (page != -1) {
      item.has_page = true;
      item.page = page;
    }
  }
  item.title =
      read_utf16([&](void* buf, unsigned long len) { return pdfium.FPDFBookmark_GetTitle(bookmark, buf, len); });
  list.push_back(std::move(item));

  FPDF_BOOKMARK child = pdfium.FPDFBookmark_GetFirstChild(doc.doc, bookmark);
  walk_siblings(doc, child, list, [&](FPDF_BOOKMARK b) { outline_collect(doc, b, depth + 1, list, lookups); });
}

namespace {

// Reads the loaded page's characters in the order and numbering of the page's character
// list: `take(i, code)` for each character kept, with PDFium's index i; a run of line
// breaks is one line feed. False when its text can't be loaded.
template <class Take>
bool read_page_text(const Pdfium& pdfium, FPDF_PAGE page, Take take) {
  FPDF_TEXTPAGE text = pdfium.FPDFText_LoadPage(page);
  if (!text) return false;
  const int n = std::max(pdfium.FPDFText_CountChars(text), 0);
  std::vector<std::uint32_t> units(static_cast<std::size_t>(n));
  pdfium.with_lock([&](const PdfiumFunctions& f) {
    for (int i = 0; i < n; ++i) units[static_cast<std::size_t>(i)] = f.FPDFText_GetUnicode(text, i);
  });
  bool last_was_break = false;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t u = units[static_cast<std::size_t>(i)];
    std::uint32_t code = u;
    if (!is_scalar_value(u)) {
      code = 0xFFFD;
    } else if (u == 13 || u == 10) {
      // A carriage return and line feed pair, and any run of line breaks, is one line feed.
      if (last_was_break) continue;
      code = 10;
    }
    last_was_break = code == 10;
    take(pdfium, text, i, code, n);
  }
  pdfium.FPDFText_ClosePage(text);
  return true;
}

// The page to read on this thread; null when it can't be loaded or is read in its
// document's drawing process.
std::shared_ptr<LoadedPage> page_to_read_here(const OpenDoc& doc, std::uint64_t page_index) {
  if (page_index > static_cast<std::uint64_t>(INT_MAX)) return nullptr;
  return engine_page_to_read(doc, page_index);
}

}  // namespace

std::vector<PageChar> page_chars_of(const Pdfium& pdfium, FPDF_PAGE page) {
  std::vector<PageChar> out;
  read_page_text(pdfium, page, [&](const Pdfium& p, FPDF_TEXTPAGE text, int i, std::uint32_t code, int n) {
    if (out.empty()) out.reserve(static_cast<std::size_t>(n));
    PageChar c;
    c.ch = code;
    if (p.FPDFText_IsGenerated(text, i) != 1) {
      FS_RECTF r{0, 0, 0, 0};
      if (p.FPDFText_GetLooseCharBox(text, i, &r)) {
        std::tie(c.x0, c.x1) = ordered(r.left, r.right);
        std::tie(c.y0, c.y1) = ordered(r.top, r.bottom);
      }
    }
    out.push_back(c);
  });
  return out;
}

std::vector<PageChar> page_chars(const OpenDoc& doc, std::uint64_t page_index) {
  if (page_read_in_process(doc, page_index)) {
    const std::shared_ptr<const PageReading> held = page_reading_held(doc, page_index);
    return held ? held->chars : std::vector<PageChar>{};
  }
  const std::shared_ptr<LoadedPage> page = page_to_read_here(doc, page_index);
  if (!page) return {};
  return page_chars_of(*doc.pdfium, page->page);
}

std::vector<std::uint32_t> page_char_codes(const OpenDoc& doc, std::uint64_t page_index) {
  std::vector<std::uint32_t> out;
  if (page_read_in_process(doc, page_index)) {
    if (const std::shared_ptr<const PageReading> held = page_reading_held(doc, page_index))
      out = page_reading_codes(*held);
    return out;
  }
  const std::shared_ptr<LoadedPage> page = page_to_read_here(doc, page_index);
  if (!page) return out;
  return page_char_codes_of(*doc.pdfium, page->page);
}

std::vector<std::uint32_t> page_char_codes_of(const Pdfium& pdfium, FPDF_PAGE page) {
  std::vector<std::uint32_t> out;
  read_page_text(pdfium, page, [&](const Pdfium&, FPDF_TEXTPAGE, int, std::uint32_t code, int n) {
    if (out.empty()) out.reserve(static_cast<std::size_t>(n));
    out.push_back(code);
  });
  return out;
}

std::string page_chars_text(std::span<const PageChar> chars) {
  std::string out;
  out.reserve(chars.size());
  for (const PageChar& c : chars) append_utf8(out, c.ch);
  return out;
}

std::vector<PageChar> page_chars_job(Engine& engine, std::uint64_t id, std::uint64_t page) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return {};
  return page_chars(**doc, page);
}

}  // namespace norvane
