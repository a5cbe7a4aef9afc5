// A printer as the print code drives it: one document at a time, made of pages, each
// page receiving one picture stretched onto a rectangle of the printable area. Two
// devices exist: the CUPS printers of the system and the built-in "Print to PDF".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvane::platform {

// The printer's measures for the current page: its resolution in dots per inch and
// its printable area in printer pixels.
struct DeviceCaps {
  int dpi_x = 0;
  int dpi_y = 0;
  int width = 0;
  int height = 0;
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  // Opens the printer document: above 0 when the printer accepts it.
  virtual int start_doc(const std::string& name) = 0;
  // The paper's orientation for the pages that follow.
  virtual void set_orientation(bool landscape) = 0;
  // Above 0 when a new page was started.
  virtual int start_page() = 0;
  virtual DeviceCaps caps() = 0;
  // Puts the picture (rows top to bottom, 4 bytes a pixel in the order blue, green,
  // red, alpha) onto the rectangle at x, y of size dw × dh in printer pixels of the
  // current page. 0 when it could not.
  virtual int stretch(int x, int y, int dw, int dh, const std::uint8_t* bgra, int width, int height) = 0;
  // Above 0 when the page was accepted.
  virtual int end_page() = 0;
  // Finishes the document: above 0 when the printer has it all.
  virtual int end_doc() = 0;
  // Abandons the document: nothing of it is printed or left behind.
  virtual void abort_doc() = 0;
  // Why the last call that answered 0 failed, as a sentence for the person ("There
  // isn’t enough space on the disk to save …"), when the device knows; else empty.
  virtual std::string failure() const { return {}; }
};

// The name of the built-in device that prints into a PDF file.
inline constexpr const char* kPrintToPdf = "Print to PDF";

// The built-in "Print to PDF" device: pages of the given paper (in points, portrait),
// at 600 dots per inch with no margins, written to `output` through a temporary file
// beside it that replaces it only when the document is finished. With `check`, the
// finished temporary file is handed to it first, and a reason it answers keeps the
// target as it was (the device's failure() then gives the reason).
using PrintedFileCheck = std::function<std::optional<std::string>(const std::filesystem::path& written)>;
std::unique_ptr<PrintDevice> pdf_file_printer(float paper_width, float paper_height, std::filesystem::path output,
                                              PrintedFileCheck check = {});

// A printer of the system's print service, as the print dialog lists it.
struct PrinterInfo {
  std::string name;   // the queue's name, which the device is opened with
  std::string label;  // what the dialog shows
  bool is_default = false;
};

// The print service's printers, the default one first; empty when there is none or
// the service does not answer. May take as long as the service does: never call it on
// the window thread.
std::vector<PrinterInfo> list_printers();

// A printer of the print service by its queue name; resolution and paper come from its
// defaults (300 dpi and `fallback_paper_*` points when it has none). An error text
// when the printer is not there.
struct OpenedPrinter {
  std::unique_ptr<PrintDevice> device;
  std::string error;
};
OpenedPrinter cups_printer(const std::string& name, float fallback_paper_width, float fallback_paper_height);

}  // namespace norvane::platform
