// Pages of other PDFs copied into a PDF that is being written front to back, each as
// a form XObject: the objects a page needs get numbers of the written file and go out
// at once, and an object equal to one copied before (a font several pages use) is
// written only once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

namespace norvane::platform {

// A copied page: the number of its form and the page's visible box (in its own
// space) and turn, which the form does not apply.
struct CopiedPage {
  std::uint32_t form = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int rotate = 0;  // 0, 90, 180 or 270, clockwise
};

class PdfFormCopier {
 public:
  // Hands out the next object number of the written file.
  using NewNumber = std::function<std::uint32_t()>;
  // Writes object `number`: its dictionary or other value and, for a stream, its data
  // as stored. False stops the copy.
  using Emit = std::function<bool(std::uint32_t number, const std::string& value,
                                  std::optional<std::span<const std::uint8_t>> stream)>;

  // Copies the first page of the PDF: its content as one form, its resources, and all
  // they refer to. Nothing when the PDF cannot be read, has no page, or a write failed.
  std::optional<CopiedPage> copy_first_page(std::span<const std::uint8_t> pdf, const NewNumber& number,
                                            const Emit& emit);

 private:
  std::unordered_map<std::string, std::uint32_t> written_;  // an object's text (and data's digest) → its number
};

}  // namespace norvane::platform
