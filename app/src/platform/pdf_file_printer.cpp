// The built-in "Print to PDF" device: the printed pages become a new PDF, each placed
// as the page's own content (text stays text), written beside its target under a
// temporary name and renamed over the target only once the document is complete.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/dead_temp_files.h"
#include "platform/fd_io.h"
#include "platform/raster_pdf_device.h"
#include "platform/replace_file.h"

namespace norvane::platform {

namespace {

class PdfFilePrinter final : public RasterPdfDevice {
 public:
  PdfFilePrinter(float paper_width, float paper_height, std::filesystem::path output, PrintedFileCheck check)
      : RasterPdfDevice(PaperSpec{paper_width, paper_height, 0, 0, 0, 0, 600}, true),
        output_(std::move(output)),
        check_(std::move(check)) {}
  ~PdfFilePrinter() override { discard_output(); }

 protected:
  bool open_output(const std::string&) override {
    // Through a symbolic link into the file it names; never over what isn't a file.
    auto target = write_target(output_);
    if (!target) {
      failure_ = std::move(target.error());
      return false;
    }
    output_ = std::move(*target);
    temp_ = output_;
    temp_.replace_filename(temp_file_name(output_.filename().string(), ::getpid(), "printing"));
    under_way_.emplace(temp_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_file_mode());
    if (fd_ < 0) {
      // A folder that refuses the file is named; anything else is told about the file.
      const int err = errno;
      const bool refused = err == EACCES || err == EPERM || err == EROFS;
      return failed(err, refused && output_.has_parent_path() ? output_.parent_path() : output_);
    }
    return true;
  }
  bool put(std::span<const std::uint8_t> bytes) override {
    const int err = write_all(fd_, bytes);
    return err == 0 || failed(err, output_);
  }
  bool close_output() override {
    int err = ::fsync(fd_) == 0 ? 0 : errno;
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    std::optional<std::string> unchecked;
    if (!err && check_) unchecked = check_(temp_);
    if (err) {
      failed(err, output_);
    } else if (unchecked) {
      failure_ = std::move(*unchecked);
    } else if (auto refused = not_a_file_refusal(output_)) {
      failure_ = std::move(*refused);
    } else if (::rename(temp_.c_str(), output_.c_str()) != 0) {
      failed(errno, output_);
    } else {
      return true;
    }
    ::unlink(temp_.c_str());
    return false;
  }
  std::string failure() const override { return failure_; }
  void discard_output() override {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }

 private:
  std::filesystem::path output_, temp_;
  PrintedFileCheck check_;
  std::optional<UnfinishedTempFile> under_way_;  // until the printer is gone
  int fd_ = -1;
  std::string failure_;  // why the file couldn't be written, for the person

  // Keeps the reason for an error number about `path`; false.
  bool failed(int err, const std::filesystem::path& path) {
    failure_ = os_error_sentence(err, path, FileUse::Write);
    return false;
  }
};

}  // namespace

std::unique_ptr<PrintDevice> pdf_file_printer(float paper_width, float paper_height, std::filesystem::path output,
                                              PrintedFileCheck check) {
  return std::make_unique<PdfFilePrinter>(paper_width, paper_height, std::move(output), std::move(check));
}

}  // namespace norvane::platform
