/*
 * Builds one PDF from pictures and PDFs. A picture becomes a new page made directly in the
 * destination through PDFium, while a PDF's pages are merged by the core at byte level and the
 * result is loaded as a new document that takes the destination's place. Raw document handles are
 * therefore valid only until the next PDF is inserted. combine_into_pdf runs both over a list of
 * paths, appending in list order, and notes the files that fail instead of stopping at them.
 */
#include "pdf/combine.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/text.h"
#include "images_jpeg.h"
#include "pages_copy.h"
#include "pdf/doc.h"
#include "pdf/doc_file.h"
#include "pdf/images.h"

namespace norvane {

namespace {

// Where new pages go: the index clamped to the page count, or after the last page.
int insert_at(const Pdfium& pdfium, FPDF_DOCUMENT dest, std::optional<std::uint64_t> index) {
  const std::uint64_t count = pdfium_page_count(pdfium, dest);
  return static_cast<int>(index ? std::min(*index, count) : count);
}

// Borrows the file's bytes, which have to stay alive while PDFium reads through it.
struct JpegSource {
  std::span<const std::uint8_t> bytes;
};

int jpeg_get_block(void* param, unsigned long position, unsigned char* buf, unsigned long size) {
  const auto* src = static_cast<const JpegSource*>(param);
  // The position is checked first so that the subtraction can't wrap. With 100 bytes, a request
  // for 20 at position 90 is refused, as only 10 are left.
  if (position > src->bytes.size() || size > src->bytes.size() - position) return 0;
  std::memcpy(buf, src->bytes.data() + position, size);
  return 1;
}

// The picture as an image object: the file's own JPEG bytes, or decoded pixels.
Expected<FPDF_PAGEOBJECT> make_image_object(const Pdfium& pdfium, FPDF_DOCUMENT dest, FPDF_PAGE page,
                                            std::span<const std::uint8_t> bytes, const ImageInfo& info,
                                            const ImagePlacement& box) {
  const std::optional<int> o = info.orientation;
  // Orientations 1, 3, 6 and 8 are pure turns, which jpeg_placement_matrix can express. The
  // mirrored ones, 2, 4, 5 and 7, go through decoding, where the pixels themselves are rearranged.
  const bool plain_turn = !o || *o == 1 || *o == 3 || *o == 6 || *o == 8;
  // Four-component (CMYK, YCCK) files are decoded below rather than embedded as they are.
  const auto four_components = [&] {
    const std::optional<core::JpegHeader> header = core::jpeg_read_header(bytes);
    return header && header->components == 4;
  };
  if (info.format == ImageFormat::Jpeg && plain_turn && !four_components()) {
    FPDF_PAGEOBJECT obj = pdfium.FPDFPageObj_NewImageObj(dest);
    if (!obj) return unexpected(pdfium_error_text(pdfium, "make an image"));
    JpegSource src{bytes};
    FPDF_FILEACCESS access{static_cast<unsigned long>(bytes.size()), jpeg_get_block, &src};
    const auto m = jpeg_placement_matrix(o, box);
    // The inline variant reads the whole file during the call, so the local source and access
    // structs may end with this block.
    if (!pdfium.FPDFImageObj_LoadJpegFileInline(&page, 1, obj, &access) ||
        !pdfium.FPDFImageObj_SetMatrix(obj, m[0], m[1], m[2], m[3], m[4], m[5])) {
      // The object isn't on a page yet, so it still has to be destroyed here.
      pdfium.FPDFPageObj_Destroy(obj);
      return unexpected(pdfium_error_text(pdfium, "place the JPEG picture"));
    }
    return obj;
  }

  auto decoded = decode_image(bytes);
  if (!decoded) return unexpected(decoded.error());
  // The orientation is applied to the pixels here, so the matrix further down only scales and
  // moves.
  const RgbImage rgb = flatten_onto_white(apply_orientation(std::move(*decoded), o.value_or(1)));
  FPDF_BITMAP bitmap = pdfium.FPDFBitmap_CreateEx(static_cast<int>(rgb.width), static_cast<int>(rgb.height),
                                                  fpdf::kBitmapBGR, nullptr, 0);
  if (!bitmap) return unexpected(pdfium_error_text(pdfium, "make a bitmap"));
  auto* buffer = static_cast<std::uint8_t*>(pdfium.FPDFBitmap_GetBuffer(bitmap));
  const std::size_t stride = static_cast<std::size_t>(pdfium.FPDFBitmap_GetStride(bitmap));
  // The decoded rows are tightly packed RGB, while the bitmap wants blue first and may pad its
  // rows, hence the separate stride and the swap of the outer two bytes.
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    const std::uint8_t* from = &rgb.pixels[static_cast<std::size_t>(y) * rgb.width * 3];
    std::uint8_t* to = buffer + y * stride;
    for (std::uint32_t x = 0; x < rgb.width; ++x) {
      to[x * 3] = from[x * 3 + 2];
      to[x * 3 + 1] = from[x * 3 + 1];
      to[x * 3 + 2] = from[x * 3];
    }
  }
  FPDF_PAGEOBJECT obj = pdfium.FPDFPageObj_NewImageObj(dest);
  const bool ok = obj && pdfium.FPDFImageObj_SetBitmap(&page, 1, obj, bitmap) &&
                  pdfium.FPDFImageObj_SetMatrix(obj, box.width, 0, 0, box.height, box.x, box.y);
  // Released before the outcome is looked at, so both exits below free it.
  pdfium.FPDFBitmap_Destroy(bitmap);
  if (!ok) {
    if (obj) pdfium.FPDFPageObj_Destroy(obj);
    return unexpected(pdfium_error_text(pdfium, "place the picture"));
  }
  return obj;
}

}  // namespace

// The text in what completes "Norvane couldn’t …", so callers pass a verb phrase such as "make a
// page".
std::string pdfium_error_text(const Pdfium& pdfium, const char* what) {
  // The person is told what failed and what to do in their terms: neither the
  // library nor its error number means anything to them.
  switch (pdfium.FPDF_GetLastError()) {
    case fpdf::kErrFormat:
    case fpdf::kErrPage:
      return fmt::format("Norvane couldn’t {}: the PDF is damaged. Repair it where a page offers that, then try again.",
                         what);
    case fpdf::kErrFile:
      return fmt::format(
          "Norvane couldn’t {}: the file couldn’t be read. Check that it is still there, then try again.", what);
    case fpdf::kErrPassword:
    case fpdf::kErrSecurity: return fmt::format("Norvane couldn’t {}: the PDF’s protection doesn’t allow it.", what);
    default:
      // No error recorded (most failures to make something) comes from running short
      // of memory.
      return fmt::format("Norvane couldn’t {}. Close other documents to free memory, then try again.", what);
  }
}

// Goes by the extension alone, in either case, without opening the file. Names without an
// extension, or ending in a bare dot, are not pictures.
bool is_image_path(const std::filesystem::path& path) {
  std::string ext = path.filename().extension().string();
  if (ext.size() < 2) return false;
  ext = ascii_lower(ext.substr(1));
  for (const char* e : {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "jfif"}) {
    if (ext == e) return true;
  }
  return false;
}

// A single path lends its own name without the extension; several paths, or none, give the general
// name.
std::string file_stem(const std::vector<std::filesystem::path>& paths) {
  if (paths.size() == 1 && paths[0].has_filename()) return valid_utf8(paths[0].filename().stem().string());
  return "Images";
}

Paper locale_paper() {
  // A locale object of its own: the process's locale is never changed from here.
  locale_t loc = ::newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc) return kPaperA4;
  const char* m = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
  // glibc gives the measurement system as a raw byte rather than a digit character, with 2 for US
  // units.
  const bool us = m && m[0] == 2;
  ::freelocale(loc);
  return us ? kPaperLetter : kPaperA4;
}

// A picture that fits the upright paper gets a page of exactly its own size, without margins.
// Otherwise the paper is turned to suit the picture and the picture is scaled and centred with at
// least 18 points free on each side. On paper of 600 by 800, a picture of 1528 by 400 gets a page
// of 800 by 600 and a scale of 0.5, so it is drawn 764 by 200 at x 18, y 200.
ImagePlacement place_image(float wd, float hd, Paper paper) {
  if (wd <= paper.width && hd <= paper.height) return {wd, hd, 0, 0, wd, hd};
  ImagePlacement p;
  const float long_side = std::max(paper.width, paper.height), short_side = std::min(paper.width, paper.height);
  p.page_width = wd > hd ? long_side : short_side;
  p.page_height = wd > hd ? short_side : long_side;
  const float s = std::min((p.page_width - 36) / wd, (p.page_height - 36) / hd);
  p.width = wd * s;
  p.height = hd * s;
  p.x = (p.page_width - p.width) / 2;
  p.y = (p.page_height - p.height) / 2;
  return p;
}

// PDF draws an image in a unit square, and the matrix maps that square onto the box, whose sides
// are already those of the turned picture. For orientation 6 with a box of 200 by 100 at (10, 20),
// the result is {0, -100, 200, 0, 10, 120}: the stored top-left corner (0, 1) lands at (210, 120),
// the box's top right, which is a quarter turn clockwise.
std::array<double, 6> jpeg_placement_matrix(std::optional<int> orientation, const ImagePlacement& p) {
  const double w = p.width, h = p.height, x = p.x, y = p.y;
  switch (orientation.value_or(1)) {
    case 6: return {0, -h, w, 0, x, y + h};
    case 3: return {-w, 0, 0, -h, x + w, y + h};
    case 8: return {0, h, -w, 0, x + w, y};
    default: return {w, 0, 0, h, x, y};
  }
}

// Inserts all pages of the file and returns how many there were. On success dest holds a newly
// loaded document, so handles taken from the old one are no longer valid; on failure dest keeps
// the document it had.
Expected<std::uint64_t> open_pdf_file(const Pdfium& pdfium, std::unique_ptr<OpenDoc>& dest,
                                      const std::filesystem::path& path, std::optional<std::uint64_t> index) {
  auto bytes = read_document_file(path);
  if (!bytes) return unexpected(bytes.error());
  std::uint64_t n = 0;
  {
    // PDFium's reading decides whether the file can be inserted, as it decides whether
    // it can be opened.
    auto src = engine_load_borrowed(pdfium, *bytes, std::nullopt);
    if (!src) return unexpected(src.error());
    n = pdfium_page_count(pdfium, (*src)->doc);
  }
  if (n == 0) return unexpected(std::string("no pages"));
  // PDFium's own import leaves references between the copied objects (a field's
  // parent, a pop-up's parent) pointing into the source document, which is gone once
  // it is closed: the core copies the pages instead, into a new file.
  const std::uint64_t count = pdfium_page_count(pdfium, dest->doc);
  // Left unset for a destination without pages, so the core starts a new file from the source
  // pages alone.
  std::optional<std::vector<std::uint8_t>> into;
  if (count > 0) {
    auto current = engine_current_bytes(*dest);
    if (!current) return unexpected(current.error());
    into = std::move(*current);
  }
  std::vector<std::uint64_t> pages(n);
  for (std::uint64_t i = 0; i < n; ++i) pages[i] = i;
  const auto to_span = [](const std::vector<std::uint8_t>& v) { return std::span<const std::uint8_t>(v); };
  auto copied = core::copy_pages(into ? std::optional(to_span(*into)) : std::nullopt, *bytes, pages,
                                 index ? std::min(*index, count) : count);
  if (!copied) return unexpected(copied.error().message);
  auto loaded = engine_load_bytes(pdfium, copied.take(), std::nullopt);
  if (!loaded) return unexpected(loaded.error());
  // Replaced only now that the merged bytes have loaded, so an earlier failure can't lose the
  // destination.
  dest = std::move(*loaded);
  return n;
}

// Adds the page to dest itself, and takes it out again if the picture can't be placed on it.
Expected<Done> image_to_pdf_page(const Pdfium& pdfium, FPDF_DOCUMENT dest, const std::filesystem::path& path,
                                 std::optional<std::uint64_t> index) {
  auto bytes = read_document_file(path);
  if (!bytes) return unexpected(bytes.error());
  // The header first: a picture that declares too many pixels is refused here.
  auto info = read_image_info(*bytes);
  if (!info) return unexpected(info.error());

  const double dpi = jfif_dpi(*bytes);
  // Pixels become points at 72 to the inch: 3000 pixels at 300 dpi make 720 points.
  const auto w = static_cast<float>(info->width * 72.0 / dpi), h = static_cast<float>(info->height * 72.0 / dpi);
  // The header gives the sides as stored, so for a quarter turn they trade places before the page
  // is laid out: 720 by 480 is placed as 480 by 720.
  const bool swap = orientation_swaps_sides(info->orientation);
  const ImagePlacement box = place_image(swap ? h : w, swap ? w : h, locale_paper());

  const int at = insert_at(pdfium, dest, index);
  PageCloser page{pdfium, pdfium.FPDFPage_New(dest, at, box.page_width, box.page_height)};
  if (!page.page) return unexpected(pdfium_error_text(pdfium, "make a page"));

  auto obj = make_image_object(pdfium, dest, page.page, *bytes, *info, box);
  Expected<Done> outcome = Done{};
  if (!obj) {
    outcome = unexpected(obj.error());
  } else {
    // From here the page owns the object, so a failure to write the content doesn't destroy it
    // separately.
    pdfium.FPDFPage_InsertObject(page.page, *obj);
    if (!pdfium.FPDFPage_GenerateContent(page.page)) outcome = unexpected(pdfium_error_text(pdfium, "write the page"));
  }
  if (!outcome) {
    // No blank page stays behind for a picture that could not be placed.
    pdfium.FPDF_ClosePage(page.page);
    // Cleared because the page is already closed, so that the closer doesn't close it a second
    // time on return.
    page.page = nullptr;
    pdfium.FPDFPage_Delete(dest, at);
  }
  return outcome;
}

// Fails as a whole only when the new document can't be made or saved, or when no file gave a page;
// other failures end up in left_out.
Expected<Combined> combine_into_pdf(const Pdfium& pdfium, const std::vector<std::filesystem::path>& paths) {
  auto doc = std::make_unique<OpenDoc>();
  doc->doc = pdfium.FPDF_CreateNewDocument();
  if (!doc->doc) return unexpected(pdfium_error_text(pdfium, "make a new document"));
  doc->pdfium = &pdfium;  // closes the new document in every case

  Combined out;
  for (const auto& path : paths) {
    bool ok = false;
    if (is_image_path(path)) {
      engine_mark_changed(*doc);  // a picture's page is made in the document itself
      ok = image_to_pdf_page(pdfium, doc->doc, path, std::nullopt).has_value();
    } else {
      // This may swap the document behind doc, so the loop reads doc->doc afresh for each file
      // instead of holding on to the handle.
      ok = open_pdf_file(pdfium, doc, path, std::nullopt).has_value();
    }
    if (!ok) out.left_out.push_back(file_name_text(path));
  }
  if (pdfium_page_count(pdfium, doc->doc) == 0) {
    return unexpected(std::string(paths.size() == 1 ? "That file couldn’t be read." : "Those files couldn’t be read."));
  }
  auto bytes = engine_save_bytes(*doc);
  if (!bytes) return unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  return out;
}

}  // namespace norvane
