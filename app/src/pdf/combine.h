// Making PDF pages of other files: all pages of a PDF, or one page of a picture, added
// to a PDFium document, and one new document made of several files in order
// (Combine Files, Images to PDF). The functions that take a PDFium document run on the
// PDF thread; the small path helpers run anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"
#include "pdf/pdfium_api.h"

namespace norvane {

// The file name's extension (after its last dot; a name whose only dot is its first
// character has none), lower-cased, is one of the picture formats read here.
bool is_image_path(const std::filesystem::path& path);

// The name of a new document made of these files: the file name less its last
// extension for a single path with a file name, else "Images".
std::string file_stem(const std::vector<std::filesystem::path>& paths);

// The paper of pages made of large pictures, in points.
struct Paper {
  float width = 595;
  float height = 842;
  bool operator==(const Paper&) const = default;
};
inline constexpr Paper kPaperA4{595, 842};
inline constexpr Paper kPaperLetter{612, 792};

// US Letter where the locale measures in US units (LC_MEASUREMENT), else A4.
Paper locale_paper();

// Where a picture goes: the page's size and the box the picture fills, in points.
struct ImagePlacement {
  float page_width = 0, page_height = 0;
  float x = 0, y = 0, width = 0, height = 0;
};

// A picture shown upright at `shown_width` × `shown_height` points: a page of exactly
// that size when it fits on the upright paper; otherwise the paper (landscape for a
// picture wider than tall) with the picture scaled to leave 18 points on every side,
// centred.
ImagePlacement place_image(float shown_width, float shown_height, Paper paper);

// The page-object matrix [a b c d e f] that draws a picture stored with this EXIF
// orientation (none, 1, 3, 6 or 8) upright into the box.
std::array<double, 6> jpeg_placement_matrix(std::optional<int> orientation, const ImagePlacement& p);

// All pages of the PDF file, inserted at `index` (none: after the last page) of the
// document, whole: with their annotations, their form fields (which join the
// document's form) and what they inherit. The pages are copied by the core into a
// new file of the document's bytes, which `dest` then holds in place of the document.
// Answers how many pages were added, or why none were (the document is then as it
// was): the system's error for the file, the loader's text ("password" for a
// protected file), "no pages", or the copy's failure.
Expected<std::uint64_t> open_pdf_file(const Pdfium& pdfium, std::unique_ptr<OpenDoc>& dest,
                                      const std::filesystem::path& path, std::optional<std::uint64_t> index);

// One page made of the picture file, inserted at `index` (none: after the last page).
// A failure leaves the document without a new page. The caller notes the change
// (engine_mark_changed).
Expected<Done> image_to_pdf_page(const Pdfium& pdfium, FPDF_DOCUMENT dest, const std::filesystem::path& path,
                                 std::optional<std::uint64_t> index);

// What a combine makes: the new file and the names of the files left out.
struct Combined {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> left_out;
};

// One new document of the files in order: pictures (is_image_path) as one page each,
// other files as PDFs. Fails with "That file couldn’t be read." (one path) or
// "Those files couldn’t be read." when no page came together.
Expected<Combined> combine_into_pdf(const Pdfium& pdfium, const std::vector<std::filesystem::path>& paths);

// The sentence for a failure to do `what` ("draw the page for the printer"), by PDFium's
// last error, in the person's terms and with what to do: "Norvane couldn’t {what}: the
// PDF is damaged. …", "… Close other documents to free memory, then try again." and the
// like; it never names the library or its error number.
std::string pdfium_error_text(const Pdfium& pdfium, const char* what);

}  // namespace norvane
