#include "pdf/pdfium.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "base/folders.h"
#include "base/text.h"
#include "pdfium_build.h"
#include "platform/fd_io.h"

extern "C" const unsigned char norvane_pdfium_blob[];
extern "C" const unsigned char norvane_pdfium_blob_end[];

namespace norvane {

const char* const PDFIUM_BUILD = NORVANE_PDFIUM_BUILD;
const char* const PDFIUM_SHA256 = NORVANE_PDFIUM_SHA256;

std::mutex& Pdfium::lock() {
  static std::mutex* m = new std::mutex;  // never destroyed
  return *m;
}

namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> carried_library() {
  return {norvane_pdfium_blob, static_cast<std::size_t>(norvane_pdfium_blob_end - norvane_pdfium_blob)};
}

std::string errno_text(int err) { return platform::os_error_text(err); }

// Whether the bytes are exactly the carried library. A byte-for-byte comparison proves
// what the digest stands for without hashing 7 MB at every start; the carried image
// itself was checked against its digest when it was built in.
bool is_carried_library(std::span<const std::uint8_t> bytes) {
  std::span<const std::uint8_t> carried = carried_library();
  return bytes.size() == carried.size() && std::memcmp(bytes.data(), carried.data(), carried.size()) == 0;
}

int open_library(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }

// Writes the carried library to the temporary path; the error text on failure.
std::string write_library(const fs::path& tmp) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errno_text(errno);
  if (const int err = platform::write_all(fd, carried_library())) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return errno_text(err);
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return errno_text(err);
  }
  return {};
}

// The sealed in-memory copy of the library this process loaded; -1 until it is loaded.
std::atomic<int>& library_fd() {
  static std::atomic<int> fd{-1};
  return fd;
}

// Loads the checked library from its sealed in-memory copy `mem`, which stays open.
Expected<const Pdfium*> load_sealed(int mem) {
  int flags = RTLD_NOW | RTLD_LOCAL;
#ifndef NORVANE_SANITIZE
  flags |= RTLD_DEEPBIND;  // bind PDFium to its own FreeType, not the system's
#endif
  const std::string proc_path = fmt::format("/proc/self/fd/{}", mem);
  void* lib = ::dlopen(proc_path.c_str(), flags);
  if (!lib) {
    const char* why = ::dlerror();
    ::close(mem);
    return unexpected(fmt::format("Couldn't load PDFium: {}", why ? why : "unknown error"));
  }

  PdfiumFunctions fns;
  const char* missing = nullptr;
#define NORVANE_PDFIUM_BIND(ret, name, params)                     \
  fns.name = reinterpret_cast<ret(*) params>(::dlsym(lib, #name)); \
  if (!fns.name && !missing) missing = #name;
  NORVANE_PDFIUM_FUNCTIONS(NORVANE_PDFIUM_BIND)
#undef NORVANE_PDFIUM_BIND
  if (missing) {
    // The library stays loaded; the set-up result is final for the process anyway.
    return unexpected(fmt::format("Couldn't load PDFium: the library has no function {}", missing));
  }

  // The in-memory copy stays open until the process exits, for helper processes.
  library_fd().store(mem);
  static Pdfium* access = new Pdfium(fns);  // never destroyed: the library stays loaded
  access->FPDF_InitLibrary();
  return access;
}

Expected<const Pdfium*> setup() {
  const fs::path path = pdfium_library_path();

  // The file is held open for the rest of the run, and what is checked and loaded is
  // what was read through that descriptor. An identical file already there is used as
  // it is; otherwise the carried library is put in place and read again.
  int held = open_library(path);
  std::vector<std::uint8_t> bytes;
  if (held < 0 || platform::read_all(held, bytes) != 0 || !is_carried_library(bytes)) {
    if (held >= 0) ::close(held);
    bytes.clear();
    fs::path tmp = path;
    tmp.replace_extension(fmt::format("{}.tmp", ::getpid()));
    if (std::string err = write_library(tmp); !err.empty())
      return unexpected(fmt::format("Couldn't write PDFium to {}: {}", path.string(), err));
    ::unlink(path.c_str());
    if (::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());

    held = open_library(path);
    if (held < 0) return unexpected(fmt::format("Couldn't open PDFium at {}: {}", path.string(), errno_text(errno)));
    if (const int err = platform::read_all(held, bytes)) {
      ::close(held);
      return unexpected(fmt::format("Couldn't read PDFium: {}", errno_text(err)));
    }
    if (!is_carried_library(bytes)) {
      ::close(held);
      return unexpected(fmt::format(
          "PDFium at {} has changed (its SHA-256 doesn't match). Delete it and start the app again.", path.string()));
    }
  }

  // Load exactly the bytes that were checked: a sealed in-memory copy, so nothing can
  // change the file between the check and the load.
  int mem = ::memfd_create("libpdfium", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (mem < 0 || platform::write_all(mem, bytes) != 0 ||
      ::fcntl(mem, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    std::string err = errno_text(errno);
    if (mem >= 0) ::close(mem);
    ::close(held);
    return unexpected(fmt::format("Couldn't load PDFium: {}", err));
  }
  bytes.clear();
  bytes.shrink_to_fit();

  // The held file stays open for the rest of the run, as the in-memory copy does.
  return load_sealed(mem);
}

}  // namespace

fs::path pdfium_library_path() { return cache_dir() / fmt::format("libpdfium-{}.so", PDFIUM_BUILD); }

namespace {

// A helper process's library, handed over by its parent (pdfium_load_handed).
std::atomic<const Expected<const Pdfium*>*>& handed() {
  static std::atomic<const Expected<const Pdfium*>*> h{nullptr};
  return h;
}

}  // namespace

Expected<const Pdfium*> pdfium_load() {
  if (const Expected<const Pdfium*>* h = handed().load()) return *h;
  static Expected<const Pdfium*>* result = new Expected<const Pdfium*>(setup());
  return *result;
}

int pdfium_library_fd() { return library_fd().load(); }

Expected<const Pdfium*> pdfium_load_handed(int fd) {
  // Only a copy sealed against every change is taken as checked; anything else is set
  // up as usual.
  constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
  const int seals = fd >= 0 ? ::fcntl(fd, F_GET_SEALS) : -1;
  if (seals < 0 || (seals & kSealed) != kSealed || library_fd().load() >= 0 || handed().load()) {
    if (fd >= 0) ::close(fd);
    return pdfium_load();
  }
  static Expected<const Pdfium*>* result = new Expected<const Pdfium*>(load_sealed(fd));
  if (!*result) return pdfium_load();
  handed().store(result);
  return *result;
}

}  // namespace norvane
