// The system's printers through CUPS. A print document is one CUPS job holding one PDF
// document, streamed page by page as the pages are printed; abandoning it cancels the
// job. The connection is the device's own (the default connection of the CUPS library
// belongs to one thread, and a print document moves between two).
#include <cups/cups.h>

#include <algorithm>
#include <cmath>

#include "platform/print_device.h"
#include "platform/raster_pdf_device.h"
#include "platform/system_library.h"

namespace norvane::platform {

namespace {

// The CUPS library's functions, from the library opened when printers are first listed.
struct Cups {
  // Each pointer takes its type from the CUPS header through decltype, which doesn't evaluate the
  // function and so needs no link to the library. A function added here must also be bound in
  // cups_library(), or it stays null.
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsCreateDestJob) cupsCreateDestJob = nullptr;
  decltype(&::cupsStartDestDocument) cupsStartDestDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDestDocument) cupsFinishDestDocument = nullptr;
  decltype(&::cupsCancelDestJob) cupsCancelDestJob = nullptr;
  decltype(&::cupsFindDestDefault) cupsFindDestDefault = nullptr;
  decltype(&::ippGetValueTag) ippGetValueTag = nullptr;
  decltype(&::ippGetResolution) ippGetResolution = nullptr;
  decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
  decltype(&::cupsGetOption) cupsGetOption = nullptr;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
  decltype(&::cupsGetDestMediaDefault) cupsGetDestMediaDefault = nullptr;
};

// None when the library or one of its functions is missing.
const Cups* cups_library() {
  // The static is set once, even when several threads arrive together, and a failure is remembered
  // too: a null result is not tried again while the program runs.
  static const Cups* const lib = []() -> const Cups* {
    void* handle = open_system_library("libcups.so.2");
    if (!handle) return nullptr;
    Cups c;
    // The chain stops at the first name that can't be bound, so a partly filled table is never
    // handed out.
    const bool all = bind_function(handle, "cupsFreeDests", c.cupsFreeDests) &&
                     bind_function(handle, "cupsFreeDestInfo", c.cupsFreeDestInfo) &&
                     bind_function(handle, "httpClose", c.httpClose) &&
                     bind_function(handle, "cupsCreateDestJob", c.cupsCreateDestJob) &&
                     bind_function(handle, "cupsStartDestDocument", c.cupsStartDestDocument) &&
                     bind_function(handle, "cupsWriteRequestData", c.cupsWriteRequestData) &&
                     bind_function(handle, "cupsFinishDestDocument", c.cupsFinishDestDocument) &&
                     bind_function(handle, "cupsCancelDestJob", c.cupsCancelDestJob) &&
                     bind_function(handle, "cupsFindDestDefault", c.cupsFindDestDefault) &&
                     bind_function(handle, "ippGetValueTag", c.ippGetValueTag) &&
                     bind_function(handle, "ippGetResolution", c.ippGetResolution) &&
                     bind_function(handle, "cupsGetDests2", c.cupsGetDests2) &&
                     bind_function(handle, "cupsGetOption", c.cupsGetOption) &&
                     bind_function(handle, "httpConnect2", c.httpConnect2) &&
                     bind_function(handle, "cupsServer", c.cupsServer) && bind_function(handle, "ippPort", c.ippPort) &&
                     bind_function(handle, "cupsEncryption", c.cupsEncryption) &&
                     bind_function(handle, "cupsGetNamedDest", c.cupsGetNamedDest) &&
                     bind_function(handle, "cupsCopyDestInfo", c.cupsCopyDestInfo) &&
                     bind_function(handle, "cupsGetDestMediaDefault", c.cupsGetDestMediaDefault);
    return all ? new Cups(c) : nullptr;  // kept for the program's life, as the library is
  }();
  return lib;
}

// The functions, where the library is known to be there (the two entry points check).
const Cups& cups() { return *cups_library(); }

// Frees the destination list on each way out of list_printers. `count` must be the number the
// library returned with the list, as cupsFreeDests walks that many entries.
struct DestsGuard {
  int count = 0;
  cups_dest_t* dests = nullptr;
  ~DestsGuard() {
    if (dests) cups().cupsFreeDests(count, dests);
  }
};

// Sends the PDF bytes to one CUPS job at a time. `job_` and `streaming_` hold the state: no job, a
// job without an open document, or a job whose document is being written. open_output moves
// forward through these, and close_output or discard_output returns to no job.
class CupsPrinter final : public RasterPdfDevice {
 public:
  // Takes over the connection, the destination and its info, which the destructor frees; `info`
  // may be null.
  CupsPrinter(PaperSpec paper, http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
      : RasterPdfDevice(paper), http_(http), dest_(dest), info_(info) {}
  ~CupsPrinter() override {
    // An unfinished job is cancelled first, while the connection and the destination it needs are
    // still there; the connection is closed last.
    discard_output();
    if (info_) cups().cupsFreeDestInfo(info_);
    if (dest_) cups().cupsFreeDests(1, dest_);
    if (http_) cups().httpClose(http_);
  }

 protected:
  bool open_output(const std::string& name) override {
    if (cups().cupsCreateDestJob(http_, dest_, info_, &job_, name.c_str(), 0, nullptr) != IPP_STATUS_OK || job_ <= 0) {
      // Zero marks that there is no job, so a later discard_output does nothing.
      job_ = 0;
      return false;
    }
    // The final 1 says that this is the job's last document, so the job needs no further one.
    if (cups().cupsStartDestDocument(http_, dest_, info_, job_, name.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE) {
      // The job exists but no document is open: `streaming_` is still false, so this only cancels
      // the job.
      discard_output();
      return false;
    }
    streaming_ = true;
    return true;
  }
  bool put(std::span<const std::uint8_t> bytes) override {
    // HTTP_STATUS_CONTINUE means that the connection is ready for more data; another status is a
    // failed write.
    return cups().cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
           HTTP_STATUS_CONTINUE;
  }
  bool close_output() override {
    streaming_ = false;
    const bool ok = cups().cupsFinishDestDocument(http_, dest_, info_) == IPP_STATUS_OK;
    // A job whose document wasn't accepted is cancelled, so that it isn't left in the queue.
    if (!ok) cups().cupsCancelDestJob(http_, dest_, job_);
    // Forgotten in both cases, so the destructor doesn't cancel a job that was handed over for
    // printing.
    job_ = 0;
    return ok;
  }
  void discard_output() override {
    if (job_ <= 0) return;
    // The document's request is still open on this connection and has to be ended before the
    // cancel request can go out on it.
    if (streaming_) cups().cupsFinishDestDocument(http_, dest_, info_);
    streaming_ = false;
    cups().cupsCancelDestJob(http_, dest_, job_);
    job_ = 0;
  }

 private:
  http_t* http_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_;
  // The number of the job under way, above zero; 0 when there is none.
  int job_ = 0;
  // True from a started document until it is finished or discarded.
  bool streaming_ = false;
};

// The destination's default resolution in dots per inch, or none.
std::optional<int> default_dpi(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* attr = cups().cupsFindDestDefault(http, dest, info, "printer-resolution");
  // The type is checked because ippGetResolution is meant for resolution values only.
  if (!attr || cups().ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return std::nullopt;
  int yres = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  // The call returns the horizontal value, which is the one used; the vertical one goes to `yres`
  // and is ignored.
  int xres = cups().ippGetResolution(attr, 0, &yres, &units);
  // An inch is 2.54 cm: 118 dots per centimetre make 299.72, rounded to 300.
  if (units == IPP_RES_PER_CM) xres = static_cast<int>(std::lround(xres * 2.54));
  if (xres <= 0) return std::nullopt;
  return xres;
}

}  // namespace

std::vector<PrinterInfo> list_printers() {
  if (!cups_library()) return {};
  DestsGuard d;
  // The library allocates the list, and the guard frees it after the names have been copied out.
  d.count = cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &d.dests);
  std::vector<PrinterInfo> out;
  for (int i = 0; i < d.count; ++i) {
    const cups_dest_t& dest = d.dests[i];
    if (dest.instance) continue;  // instances are option sets of a printer listed already
    PrinterInfo p;
    p.name = dest.name;
    const char* info = cups().cupsGetOption("printer-info", dest.num_options, dest.options);
    // A missing or empty description falls back to the queue name, so the label isn't blank for
    // want of one.
    p.label = info && *info ? info : dest.name;
    p.is_default = dest.is_default != 0;
    out.push_back(std::move(p));
  }
  // Puts the default printer first and keeps the order of the others as CUPS gave it.
  std::stable_partition(out.begin(), out.end(), [](const PrinterInfo& p) { return p.is_default; });
  return out;
}

OpenedPrinter cups_printer(const std::string& name, float fallback_paper_width, float fallback_paper_height) {
  OpenedPrinter out;
  if (!cups_library()) {
    out.error = "The print service didn’t answer.";
    return out;
  }
  // A connection of its own, made in blocking mode with a limit of 30000 milliseconds, to the
  // server, port and encryption that CUPS is set up with.
  http_t* http = cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(),
                                     1, 30000, nullptr);
  if (!http) {
    out.error = "The print service didn’t answer.";
    return out;
  }
  cups_dest_t* dest = cups().cupsGetNamedDest(http, name.c_str(), nullptr);
  if (!dest) {
    // No device owns the connection yet, so it is closed by hand here.
    cups().httpClose(http);
    out.error = "The printer couldn’t be opened.";
    return out;
  }
  cups_dinfo_t* info = cups().cupsCopyDestInfo(http, dest);
  // Used when the printer's details or its default paper can't be read: the caller's size, no
  // margins and 300 dots per inch.
  PaperSpec paper{fallback_paper_width, fallback_paper_height, 0, 0, 0, 0, 300};
  cups_size_t size{};
  if (info && cups().cupsGetDestMediaDefault(http, dest, info, 0, &size) && size.width > 0 && size.length > 0) {
    // Sizes come in hundredths of a millimetre.
    auto pt = [](int hmm) { return static_cast<float>(hmm) / 2540.0f * 72.0f; };
    // Width, length and the four margins become points, 72 to the inch of 2540 units: an A4 width
    // of 21000 gives about 595.3.
    paper =
        PaperSpec{pt(size.width), pt(size.length), pt(size.left), pt(size.top), pt(size.right), pt(size.bottom), 300};
  }
  // Asked for apart from the paper, so a printer with no default size can still supply its
  // resolution.
  if (info) paper.dpi = default_dpi(http, dest, info).value_or(300);
  // The device now owns all three handles, including an `info` that may be null.
  out.device = std::make_unique<CupsPrinter>(paper, http, dest, info);
  return out;
}

}  // namespace norvane::platform
