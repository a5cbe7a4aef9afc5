// The document building blocks of the PDF thread: loading PDF bytes as a PDFium
// document, writing a document back to bytes, surveying a loaded document and reading
// a page's characters. Everything here runs on the PDF thread, inside jobs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/pdfium_api.h"

namespace norvane {

// One page as the survey sees it. The box is in PDF points, page space (origin at the
// bottom left), with x0 <= x1 and y0 <= y1.
struct PageInfo {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint16_t rotation = 0;  // degrees clockwise: 0, 90, 180 or 270
  std::uint64_t widgets = 0;   // form-widget annotations on the page
  bool scanned = false;        // no text, and one image covers most of the page
  // Forms drawn one inside another deeper than the engine follows: what lies past that
  // depth is left out of the drawing.
  bool nested_too_deep = false;
  // Whether the page itself was looked at: until then `widgets` and `scanned` are not
  // known yet, and the box is the page's displayed size from the origin, unturned.
  bool surveyed = true;
  // Whether the box is this page's own size. Until it is read the box is a stand-in
  // (another page's size) that gives the page a place in the layout.
  bool sized = true;

  bool operator==(const PageInfo&) const = default;
};

// One character of a page's text with its loose box in page space; the box is all 0
// for a character without one (a space or line break PDFium made up).
struct PageChar {
  std::uint32_t ch = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  bool operator==(const PageChar&) const = default;
};
static_assert(sizeof(PageChar) == 20, "page characters are stored as flat 20-byte records");

// One outline entry; the list holds each entry followed by its children.
struct OutlineItem {
  bool has_page = false;
  std::int64_t page = 0;  // 0-based; meaningful only when has_page
  std::string title;
  std::uint64_t depth = 0;  // 0 for a top-level entry

  bool operator==(const OutlineItem&) const = default;
};

// What the survey of a loaded document reports.
struct DocInfo {
  std::vector<PageInfo> pages;       // one per page of the document, in order
  std::vector<OutlineItem> outline;  // depth-first
  std::optional<std::string> title;  // the information Title, when not only white space
  // Whether the document limits changes. The survey does not look for such limits
  // yet, so it is always false.
  bool restricted = false;
  // Whether the document's form was left without form filling (`OpenDoc::forms_off`).
  bool forms_off = false;
  // Whether a signature field of the form holds a signature: writing the file again
  // makes such a signature invalid.
  bool signed_fields = false;
  // Whether the page tree loops back to a node above a kid (engine_page_tree_loops):
  // the pages shown are not the ones the file lists, and a repair is offered.
  bool page_tree_loops = false;

  bool operator==(const DocInfo&) const = default;
};

// The page's box and rotation.
struct PageGeometry {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint16_t rotation = 0;
};

// Why bytes that aren't a readable PDF didn't load, in the person's terms; what to do
// is for the caller to add, as it knows what can be done.
inline constexpr const char* kPictureNotPdf = "This file is a picture, not a PDF.";
inline constexpr const char* kDamagedPdf = "This PDF is damaged and can’t be read.";
inline constexpr const char* kNotAPdf = "This file isn’t a PDF, or it is damaged.";

// The error text of a load that failed for want of the right password.
inline constexpr std::string_view kPasswordError = "password";

// Loads the bytes (the document keeps them: PDFium reads them in place) with the
// password, sets up form filling when the document has a form, and notes whether the
// bytes can stand for the document (`OpenDoc::bytes_current`). Fails with
// kPasswordError for a missing or wrong password, else with
// one of the sentences below, by what the bytes start with.
Expected<std::unique_ptr<OpenDoc>> engine_load_bytes(const Pdfium& pdfium, std::vector<std::uint8_t> bytes,
                                                     const std::optional<std::string>& password);

// The same over bytes that stay where they are, unchanged, until the caller moves the
// vector that holds them into the document's `bytes` (a move keeps their storage), or
// else until the document is closed.
Expected<std::unique_ptr<OpenDoc>> engine_load_borrowed(const Pdfium& pdfium, std::span<const std::uint8_t> bytes,
                                                        const std::optional<std::string>& password);

inline constexpr const char* kDocNotWritten =
    "The document couldn’t be written out. Close other documents to free memory, then try again.";

// A complete, unencrypted copy of the document, or kDocNotWritten.
Expected<std::vector<std::uint8_t>> engine_save_bytes(const OpenDoc& doc);

// The document as it stands: the bytes it was loaded from while they are current
// (`OpenDoc::bytes_current`), else a save (engine_save_bytes).
Expected<std::vector<std::uint8_t>> engine_current_bytes(const OpenDoc& doc);

// What a copy or a print of a page that counts but doesn't load says, `then` what to do
// once it is repaired: "Page 2 is damaged and can’t be read. Repair the PDF from that
// page’s banner, then print again."
std::string damaged_page_sentence(std::uint64_t index, std::string_view then);

// Whether PDFium loads page `index`: whether it finds the page's dictionary, which is
// all that loading a page can fail on. Asked without reading the page's content, so
// that it costs little and is safe on a page whose content the content guard holds back.
bool page_loads(const Pdfium& pdfium, FPDF_DOCUMENT doc, std::uint64_t index);

// The document's page count; 0 when PDFium reports an error.
std::uint64_t pdfium_page_count(const Pdfium& pdfium, FPDF_DOCUMENT doc);

// What kind of failure a PDFium error code names: "file", "format", "password",
// "security" or "page"; none for success, the unknown error and any other code.
std::optional<std::string_view> pdfium_error_name(unsigned long code);

// Pages, outline and title of the document. Never fails: what cannot be read counts
// as absent, and a page that does not load still gets its entry.
DocInfo engine_doc_info(const OpenDoc& doc);

// The same without loading any page and in time that does not grow with the page
// count: no page is surveyed, the first `sized` pages come with their displayed size
// and the others with the first page's size as a stand-in, not yet sized.
DocInfo engine_doc_info_unsurveyed(const OpenDoc& doc, std::size_t sized);

// The displayed sizes of the listed pages, each not yet surveyed; pages out of range
// are passed over.
std::vector<std::pair<std::uint64_t, PageInfo>> engine_page_sizes(const OpenDoc& doc,
                                                                  const std::vector<std::uint64_t>& pages);

// One page surveyed: loads it and reads its box, rotation, widgets and scanned look.
// A page that does not load keeps `before`'s box, marked surveyed. The page stays
// loaded for its drawings (pdf/kept_pages.h): it is surveyed at once when it is about to
// be shown (the first page of a document just opened, a page a change touched).
PageInfo engine_survey_page(const OpenDoc& doc, std::uint64_t page, const PageInfo& before);

// The same for each listed page, with `before[i]` for `pages[i]`. PDFium keeps every
// object a page parsed (an image's stored data among them) as long as its document is
// open, and a survey passes over pages no one may look at. So where the pages are heavy
// (the file comes to kSurveyApartPageBytes a page or more) and the bytes are current,
// they load in a second document over the bytes (`OpenDoc::survey`), which the end of
// the survey closes (`engine_survey_rest`). Light pages load in the document itself:
// they leave little behind, and a second document would parse the page list again.
// A page the document keeps loaded (pdf/kept_pages.h) is surveyed from that copy, and
// the pages surveyed are not kept.
//
// The second document is opened afresh after kSurveyDocLoads pages, or once the pages
// it loaded come to kSurveyDocBytes of the file at the file's average a page, so that
// what they parsed stays bounded through a long survey.
inline constexpr std::uint64_t kSurveyApartPageBytes = 64u << 10;
inline constexpr std::size_t kSurveyDocLoads = 64;
inline constexpr std::uint64_t kSurveyDocBytes = 16u << 20;
std::vector<std::pair<std::uint64_t, PageInfo>> engine_survey_pages(OpenDoc& doc,
                                                                    const std::vector<std::uint64_t>& pages,
                                                                    const std::vector<PageInfo>& before);

// Surveys the document's pages below `count` in place.
void engine_survey_first_pages(const OpenDoc& doc, DocInfo& info, std::size_t count);

PageGeometry page_geometry(const Pdfium& pdfium, FPDF_PAGE page);

// The time spent looking up the destinations of an outline's bookmarks.
struct OutlineLookups {
  std::chrono::nanoseconds spent{};
};

// Appends the bookmark and, one level deeper each, its children (depths 0 to 12, and
// about 5000 items in all). Bookmarks read once the look-ups of their destinations
// (a named one is looked up in the document's tree of names) have taken a second and
// a half in all are listed without a destination.
void outline_collect(const OpenDoc& doc, FPDF_BOOKMARK bookmark, std::uint64_t depth, std::vector<OutlineItem>& list,
                     OutlineLookups& lookups);

// The page's characters in reading order, a run of line breaks folded into one line
// feed. Anything unreadable gives an empty list.
// A page read in its document's drawing process (pdf/page_reading.h) gives the reading
// the document holds, and nothing while it has none.
std::vector<PageChar> page_chars(const OpenDoc& doc, std::uint64_t page);
// The characters of a loaded page, as page_chars gives them.
std::vector<PageChar> page_chars_of(const Pdfium& pdfium, FPDF_PAGE page);
// The code points of page_chars alone, numbered the same, without their boxes.
std::vector<std::uint32_t> page_char_codes(const OpenDoc& doc, std::uint64_t page);
// The code points of a loaded page, as page_char_codes gives them.
std::vector<std::uint32_t> page_char_codes_of(const Pdfium& pdfium, FPDF_PAGE page);

// The characters as UTF-8 text.
std::string page_chars_text(std::span<const PageChar> chars);

// The characters of a page of the open document with this id; an empty list when the
// document is not open.
std::vector<PageChar> page_chars_job(Engine& engine, std::uint64_t id, std::uint64_t page);

// PDFium's UTF-16LE text (as its text getters write it, with or without the
// terminating zero) as UTF-8; unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8(const void* data, std::size_t bytes);

// Reads a UTF-16LE text through one of PDFium's two-call getters: the first call with
// no buffer gives the length in bytes, the second fills the buffer. Empty when PDFium
// gives nothing (or an unlikely length).
template <class Getter>
std::string read_utf16(Getter&& get) {
  unsigned long need = get(nullptr, 0);
  if (need < 2 || need > (64u << 20)) return {};
  std::vector<unsigned char> buf(need);
  unsigned long got = get(buf.data(), need);
  if (got == 0 || got > need) return {};
  return utf16le_to_utf8(buf.data(), got);
}

// The text as PDFium's zero-terminated UTF-16 (characters above U+FFFF as surrogate
// pairs, invalid UTF-8 as U+FFFD).
std::vector<FPDF_WCHAR> utf16z(std::string_view utf8);

}  // namespace norvane
