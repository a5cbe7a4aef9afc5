// The system's printers through CUPS. A print document is one CUPS job holding one PDF
// document, streamed page by page as the pages are printed; abandoning it cancels the
// job. The connection is the device's own (the default connection of the CUPS library
// belongs to one thread, and a print document moves between two).
#include <cups/cups.h>

#include <algorithm>
#include <cmath>

#include "platform/print_device.h"
#include "platform/raster_pdf_device.h"

namespace norvane::platform {

namespace {

struct DestsGuard {
  int count = 0;
  cups_dest_t* dests = nullptr;
  ~DestsGuard() {
    if (dests) cupsFreeDests(count, dests);
  }
};

class CupsPrinter final : public RasterPdfDevice {
 public:
  CupsPrinter(PaperSpec paper, http_t* http, cups_dest_t* dest, cups_dinfo_t* info)
      : RasterPdfDevice(paper), http_(http), dest_(dest), info_(info) {}
  ~CupsPrinter() override {
    discard_output();
    if (info_) cupsFreeDestInfo(info_);
    if (dest_) cupsFreeDests(1, dest_);
    if (http_) httpClose(http_);
  }

 protected:
  bool open_output(const std::string& name) override {
    if (cupsCreateDestJob(http_, dest_, info_, &job_, name.c_str(), 0, nullptr) != IPP_STATUS_OK || job_ <= 0) {
      job_ = 0;
      return false;
    }
    if (cupsStartDestDocument(http_, dest_, info_, job_, name.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE) {
      discard_output();
      return false;
    }
    streaming_ = true;
    return true;
  }
  bool put(std::span<const std::uint8_t> bytes) override {
    return cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
           HTTP_STATUS_CONTINUE;
  }
  bool close_output() override {
    streaming_ = false;
    const bool ok = cupsFinishDestDocument(http_, dest_, info_) == IPP_STATUS_OK;
    if (!ok) cupsCancelDestJob(http_, dest_, job_);
    job_ = 0;
    return ok;
  }
  void discard_output() override {
    if (job_ <= 0) return;
    if (streaming_) cupsFinishDestDocument(http_, dest_, info_);
    streaming_ = false;
    cupsCancelDestJob(http_, dest_, job_);
    job_ = 0;
  }

 private:
  http_t* http_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_;
  int job_ = 0;
  bool streaming_ = false;
};

// The destination's default resolution in dots per inch, or none.
std::optional<int> default_dpi(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  ipp_attribute_t* attr = cupsFindDestDefault(http, dest, info, "printer-resolution");
  if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return std::nullopt;
  int yres = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  int xres = ippGetResolution(attr, 0, &yres, &units);
  if (units == IPP_RES_PER_CM) xres = static_cast<int>(std::lround(xres * 2.54));
  if (xres <= 0) return std::nullopt;
  return xres;
}

}  // namespace

std::vector<PrinterInfo> list_printers() {
  DestsGuard d;
  d.count = cupsGetDests2(CUPS_HTTP_DEFAULT, &d.dests);
  std::vector<PrinterInfo> out;
  for (int i = 0; i < d.count; ++i) {
    const cups_dest_t& dest = d.dests[i];
    if (dest.instance) continue;  // instances are option sets of a printer listed already
    PrinterInfo p;
    p.name = dest.name;
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    p.label = info && *info ? info : dest.name;
    p.is_default = dest.is_default != 0;
    out.push_back(std::move(p));
  }
  std::stable_partition(out.begin(), out.end(), [](const PrinterInfo& p) { return p.is_default; });
  return out;
}

OpenedPrinter cups_printer(const std::string& name, float fallback_paper_width, float fallback_paper_height) {
  OpenedPrinter out;
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  if (!http) {
    out.error = "The print service didn’t answer.";
    return out;
  }
  cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
  if (!dest) {
    httpClose(http);
    out.error = "The printer couldn’t be opened.";
    return out;
  }
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  PaperSpec paper{fallback_paper_width, fallback_paper_height, 0, 0, 0, 0, 300};
  cups_size_t size{};
  if (info && cupsGetDestMediaDefault(http, dest, info, 0, &size) && size.width > 0 && size.length > 0) {
    // Sizes come in hundredths of a millimetre.
    auto pt = [](int hmm) { return static_cast<float>(hmm) / 2540.0f * 72.0f; };
    paper =
        PaperSpec{pt(size.width), pt(size.length), pt(size.left), pt(size.top), pt(size.right), pt(size.bottom), 300};
  }
  if (info) paper.dpi = default_dpi(http, dest, info).value_or(300);
  out.device = std::make_unique<CupsPrinter>(paper, http, dest, info);
  return out;
}

}  // namespace norvane::platform
