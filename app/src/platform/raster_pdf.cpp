/*
 * Builds a PDF strictly forward: an object gets its number from begin_object, the current offset_
 * is stored in offsets_ under that number, and its bytes go to the sink through write. Calls run
 * begin, then add_page or add_placed_page for each page, then finish. Both page methods put out
 * their picture or form first and end in write_page, which records the page for the page tree.
 * When the sink fails, ok_ turns false and write sends nothing more.
 */
#include "platform/raster_pdf.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace norvane::platform {

namespace {

// Fixed numbers, because the catalog and each page refer to object 2 before finish writes it. The
// literal "1 0" and "2 0" in the object texts must agree with these.
constexpr std::uint32_t kCatalog = 1;
constexpr std::uint32_t kPageTree = 2;

// The title as a PDF text string: UTF-16BE with its byte-order mark, in hexadecimal.
std::string pdf_text_hex(const std::string& utf8) {
  std::string out = "<FEFF";
  for (char16_t u : to_utf16(utf8)) {
    char buf[5];
    // One UTF-16 unit gives four digits, so "A" becomes 0041 and a character beyond U+FFFF becomes
    // two groups, its surrogate pair.
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(u));
    out += buf;
  }
  return out + ">";
}

}  // namespace

// Prints four decimals and strips them back: 12.5 goes from "12.5000" to "12.5", and 100 from
// "100.0000" through "100." to "100", the point shielding the zeros before it. A tiny negative
// such as -0.00001 ends as "-0" and becomes "0". Infinity and NaN, which PDF can't express, also
// give "0".
std::string pdf_number(float value) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(value));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

RasterPdfWriter::RasterPdfWriter(std::function<bool(std::span<const std::uint8_t>)> sink) : sink_(std::move(sink)) {
  offsets_.assign(2, 0);  // the catalog and the page tree have their numbers from the start
}

// Output passes through here so that offset_ stays equal to the file position, which the
// cross-reference table depends on. Callers may ignore the result of a single write, since ok_
// stays false after a failure.
bool RasterPdfWriter::write(std::span<const std::uint8_t> bytes) {
  if (!ok_) return false;
  if (bytes.empty()) return true;
  ok_ = sink_(bytes);
  offset_ += bytes.size();
  return ok_;
}

bool RasterPdfWriter::write(std::string_view text) {
  return write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Numbers start at 1, so the new size of offsets_ is the new number; the first one handed out is
// 3. The caller must store the offset just before writing the object.
std::uint32_t RasterPdfWriter::begin_object() {
  offsets_.push_back(0);
  return static_cast<std::uint32_t>(offsets_.size());
}

bool RasterPdfWriter::begin() {
  write(std::string_view("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"));
  // Taken after the header has gone out, so that it points at "1 0 obj".
  offsets_[kCatalog - 1] = offset_;
  return write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
}

bool RasterPdfWriter::add_page(float page_width, float page_height, const std::uint8_t* bgra, int pixels_wide,
                               int pixels_high, float x, float y, float width, float height) {
  if (!ok_) return false;
  const bool picture = bgra && pixels_wide > 0 && pixels_high > 0;
  std::uint32_t image = 0;
  if (picture) {
    // The picture as RGB, compressed row by row so that only one row is ever copied.
    std::vector<std::uint8_t> packed;
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) return ok_ = false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixels_wide) * 3);
    std::vector<std::uint8_t> chunk(1 << 16);
    bool fine = true;
    for (int r = 0; r < pixels_high && fine; ++r) {
      const std::uint8_t* from = bgra + static_cast<std::size_t>(r) * pixels_wide * 4;
      for (int c = 0; c < pixels_wide; ++c) {
        // Blue, green, red, alpha becomes red, green, blue: the bytes 10, 20, 30, 255 turn into
        // 30, 20, 10.
        row[c * 3] = from[c * 4 + 2];
        row[c * 3 + 1] = from[c * 4 + 1];
        row[c * 3 + 2] = from[c * 4];
      }
      z.next_in = row.data();
      z.avail_in = static_cast<uInt>(row.size());
      // Only the last row finishes the stream; the earlier ones may leave data inside zlib.
      const int flush = r + 1 == pixels_high ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      // A full chunk may mean more output is waiting, so deflate runs again. On the last row it
      // runs until Z_STREAM_END, or the end of the compressed data would be lost.
      do {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) fine = false;
        packed.insert(packed.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
      } while (fine && (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
    }
    deflateEnd(&z);
    if (!fine) return ok_ = false;
    // The object starts only once compression is done, because its /Length comes before the data.
    image = begin_object();
    offsets_[image - 1] = offset_;
    write(std::to_string(image) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(pixels_wide) +
          " /Height " + std::to_string(pixels_high) +
          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
          " >>\nstream\n");
    write(packed);
    write("\nendstream\nendobj\n");
  }
  // A PDF image fills the unit square, so the matrix scales it to the rectangle and moves it: 200
  // × 100 points at (36, 50) gives "q 200 0 0 100 36 50 cm /Im0 Do Q".
  const std::string content = picture ? "q " + pdf_number(width) + " 0 0 " + pdf_number(height) + " " + pdf_number(x) +
                                            " " + pdf_number(y) + " cm /Im0 Do Q\n"
                                      : std::string();
  std::string resources = picture ? " /Resources << /XObject << /Im0 " + std::to_string(image) + " 0 R >> >>" : "";
  return write_page(page_width, page_height, content, resources);
}

// Writes the content stream, then the page object that refers to it. /Length counts only the
// content, not the line break before "endstream". Kids follow the order of page_objects_, so pages
// appear in the order they were added.
bool RasterPdfWriter::write_page(float page_width, float page_height, const std::string& content,
                                 const std::string& resources) {
  const std::uint32_t contents = begin_object();
  offsets_[contents - 1] = offset_;
  write(std::to_string(contents) + " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
        "\nendstream\nendobj\n");
  const std::uint32_t page = begin_object();
  offsets_[page - 1] = offset_;
  write(std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pdf_number(page_width) + " " +
        pdf_number(page_height) + "]" + resources + " /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n");
  page_objects_.push_back(page);
  return ok_;
}

bool RasterPdfWriter::add_placed_page(float page_width, float page_height, std::span<const std::uint8_t> pdf, bool turn,
                                      float x, float y, float width, float height) {
  if (!ok_) return false;
  // The copier takes numbers through the first callback and writes objects through the second, so
  // a number can be referred to before its object is written.
  std::optional<CopiedPage> copied = copier_.copy_first_page(
      pdf, [this] { return begin_object(); },
      [this](std::uint32_t n, const std::string& value, std::optional<std::span<const std::uint8_t>> stream) {
        offsets_[n - 1] = offset_;
        write(std::to_string(n) + " 0 obj\n" + value);
        if (stream) {
          write(std::string_view("\nstream\n"));
          write(*stream);
          write(std::string_view("\nendstream"));
        }
        return write(std::string_view("\nendobj\n"));
      });
  if (!ok_) return false;
  if (!copied) return false;  // the document goes on; this page was not added

  // The page's box turned clockwise by its own turn and the one asked for, onto the
  // origin: (u, v) from the box's lower-left corner goes to one of
  // (u, v), (v, w − u), (w − u, h − v), (h − v, u).
  const float bw = copied->x1 - copied->x0, bh = copied->y1 - copied->y0;
  const float bx = copied->x0, by = copied->y0;
  // Quarter turns add up and wrap: a page with rotate 270 and `turn` set gives (3 + 1) % 4 = 0,
  // upright.
  const int turns = ((copied->rotate / 90) + (turn ? 1 : 0)) % 4;
  float m[6];
  // m holds the six numbers of a PDF matrix, x' = m0·x + m2·y + m4 and y' = m1·x + m3·y + m5. For
  // one turn of a box with bx = 10 and bw = 600, the left edge x = 10 lands at y' = 600, the top.
  switch (turns) {
    case 1: m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = -by, m[5] = bw + bx; break;
    case 2: m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = bw + bx, m[5] = bh + by; break;
    case 3: m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = bh + by, m[5] = -bx; break;
    default: m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = -bx, m[5] = -by; break;
  }
  const float shown_w = turns % 2 == 1 ? bh : bw, shown_h = turns % 2 == 1 ? bw : bh;
  // The smaller ratio keeps the whole page inside: a shown size of 200 × 100 in a 400 × 400
  // rectangle gives k = 2, a 400 × 200 result, and 100 points of space below and above.
  const float k = std::min(width / shown_w, height / shown_h);
  const float tx = x + (width - shown_w * k) / 2.0f, ty = y + (height - shown_h * k) / 2.0f;
  std::string content = "q";
  for (int i = 0; i < 4; ++i) content += " " + pdf_number(m[i] * k);
  content += " " + pdf_number(m[4] * k + tx) + " " + pdf_number(m[5] * k + ty) + " cm /P0 Do Q\n";
  return write_page(page_width, page_height, content,
                    " /Resources << /XObject << /P0 " + std::to_string(copied->form) + " 0 R >> >>");
}

bool RasterPdfWriter::finish(const std::string& title) {
  // The tree waits until now because its /Kids and /Count need all the pages.
  offsets_[kPageTree - 1] = offset_;
  std::string kids;
  for (std::uint32_t p : page_objects_) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
  write("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page_objects_.size()) +
        " >>\nendobj\n");
  const std::uint32_t info = begin_object();
  offsets_[info - 1] = offset_;
  write(std::to_string(info) + " 0 obj\n<< /Title " + pdf_text_hex(title) + " /Producer (Norvane) >>\nendobj\n");
  // The info object is already out, so offsets_ is complete here; this position is what startxref
  // reports.
  const std::uint64_t xref = offset_;
  std::string table = "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
  for (std::uint64_t o : offsets_) {
    char line[32];
    // Each entry must be exactly 20 bytes, space and line break included, because readers find
    // entries by multiplying. The sizes are one more than offsets_.size() to count the free entry
    // 0.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
    table += line;
  }
  write(table);
  return write("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root 1 0 R /Info " +
               std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace norvane::platform
