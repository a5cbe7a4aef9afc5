// An empty edit batch of an image-heavy file of about 20 MB, as a process of its own
// (the core's command-line driver reading the file, applying no operation and writing
// the result) against `qpdf --object-streams=generate` on the same file: wall time and
// peak memory of each process, in turn, several runs. Prints the ratios of the
// minimum times and of the peak memory.
//
// The driver writes as every save of the program does: into a temporary file that
// reaches the disk (fsync) before it is renamed over the target. `qpdf` writes its file
// and leaves it to the system to write out later, so its side is timed until its file
// has reached the disk too (the file synced once it ends): the same work on both sides.
// Its time before that sync is printed beside.
//
// Not a Google benchmark: each side is a whole process, started here and waited for
// with its resource use.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core_bench_support.h"
#include "sample_jpeg.h"

namespace {

namespace fs = std::filesystem;
using norvane_core_bench::Bytes;

// A photo-like picture: gradients, waves and noise, so the JPEG stays large.
std::string photo(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::string data(std::size_t{width} * height * 3, '\0');
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double base = 90 + 60 * std::sin(x * 0.011 + c + seed % 3) + 40 * std::cos(y * 0.017);
        data[i++] = static_cast<char>(std::clamp(base + static_cast<int>(seed >> 26) - 32, 0.0, 255.0));
      }
  return data;
}

// Pages of one full-page JPEG each until the file holds at least 20 MB (six different
// pictures, each page's its own copy), with a line of text over each picture.
Bytes image_document() {
  constexpr std::uint32_t kWidth = 1600, kHeight = 1200;
  std::vector<std::string> jpegs;
  for (std::uint32_t n = 0; n < 6; ++n) {
    const std::string samples = photo(kWidth, kHeight, n + 1);
    auto jpeg = norvane::core::jpeg_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size()), kWidth, kHeight, 3, 95);
    if (!jpeg) {
      std::fprintf(stderr, "the picture could not be encoded\n");
      std::exit(1);
    }
    jpegs.push_back(std::move(*jpeg));
  }
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  QPDFObjectHandle font = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  std::size_t total = 0;
  for (int n = 0; total < (20u << 20) && n < 200; ++n) {
    const std::string& jpeg = jpegs[n % jpegs.size()];
    total += jpeg.size();
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, jpeg);
    image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) +
                                              " /Height " + std::to_string(kHeight) +
                                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>"));
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 459] >>");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< >>");
    resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/XObject").replaceKey("/Im0", image);
    resources.replaceKey("/Font", QPDFObjectHandle::parse("<< >>"));
    resources.getKey("/Font").replaceKey("/F1", font);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf,
                                                             "q 612 0 0 459 0 0 cm /Im0 Do Q BT /F1 14 Tf 36 420 "
                                                             "Td (Picture " +
                                                                 std::to_string(n + 1) + ") Tj ET\n"));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return norvane_core_bench::written(pdf);
}

struct Run {
  double ms = 0;
  long peak_kb = 0;
  double ended_ms = 0;  // when the program ended, before its output was synced
};

// Runs the program to its end; its wall time and peak resident memory. With `sync`,
// the time goes on until that file, the program's output, has reached the disk. Stops
// the benchmark when it cannot be started or fails.
Run run(const std::vector<std::string>& args, const char* sync = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  const auto ended = std::chrono::steady_clock::now();
  if (sync) {
    const int fd = ::open(sync, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      std::fprintf(stderr, "%s could not be synced\n", sync);
      std::exit(1);
    }
    ::close(fd);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss,
          std::chrono::duration<double, std::milli>(ended - t0).count()};
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A run count may be given; the benchmark library's options of the other benchmarks are passed over.
  const int runs =
      argc > 1 && std::isdigit(static_cast<unsigned char>(argv[1][0])) ? std::max(1, std::atoi(argv[1])) : 9;
  const fs::path tool = fs::canonical("/proc/self/exe").parent_path().parent_path() / "app/tools/norvane-core";
  const fs::path qpdf = "/usr/bin/qpdf";
  if (!fs::exists(tool) || !fs::exists(qpdf)) {
    std::fprintf(stderr, "needs %s and %s\n", tool.c_str(), qpdf.c_str());
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / ("norvane-bench-images-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path in = folder / "images.pdf", request = folder / "empty.json", out = folder / "out.pdf";
  // The file is made by a process of its own: a process's peak memory counts from its
  // parent's size at the fork, so this one stays small and the peaks are the tools' own.
  std::fflush(stdout);
  const pid_t maker = ::fork();
  if (maker == 0) {
    const Bytes bytes = image_document();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(request) << "{\"ops\": []}\n";
    std::printf("input: %.1f MB of full-page JPEG pictures\n", static_cast<double>(bytes.size()) / (1 << 20));
    std::fflush(stdout);
    std::_Exit(0);
  }
  int made = 0;
  if (maker < 0 || ::waitpid(maker, &made, 0) != maker || !WIFEXITED(made) || WEXITSTATUS(made) != 0) {
    std::fprintf(stderr, "the test file could not be made\n");
    return 1;
  }

  std::vector<double> ours_ms, qpdf_ms, qpdf_unsynced_ms;
  long ours_kb = 0, qpdf_kb = 0;
  for (int i = 0; i < runs; ++i) {
    const Run a = run({tool.string(), "apply", in.string(), request.string(), out.string()});
    const Run b = run({qpdf.string(), "--object-streams=generate", in.string(), out.string()}, out.c_str());
    ours_ms.push_back(a.ms);
    qpdf_ms.push_back(b.ms);
    qpdf_unsynced_ms.push_back(b.ended_ms);
    ours_kb = std::max(ours_kb, a.peak_kb);
    qpdf_kb = std::max(qpdf_kb, b.peak_kb);
  }
  const double ours_min = *std::min_element(ours_ms.begin(), ours_ms.end());
  const double qpdf_min = *std::min_element(qpdf_ms.begin(), qpdf_ms.end());
  const double unsynced_min = *std::min_element(qpdf_unsynced_ms.begin(), qpdf_unsynced_ms.end());
  std::printf(
      "empty edit batch, %d runs: norvane-core min %.1f ms (median %.1f), qpdf with its file synced min %.1f ms "
      "(median %.1f; before the sync min %.1f, median %.1f)\n",
      runs, ours_min, median(ours_ms), qpdf_min, median(qpdf_ms), unsynced_min, median(qpdf_unsynced_ms));
  std::printf("empty edit batch time, norvane-core / qpdf: %.3fx (medians %.3fx; target at most 1.30x)\n",
              ours_min / qpdf_min, median(ours_ms) / median(qpdf_ms));
  std::printf("  against qpdf's time before its file was synced: %.3fx (medians %.3fx)\n", ours_min / unsynced_min,
              median(ours_ms) / median(qpdf_unsynced_ms));
  std::printf("empty edit batch peak memory: norvane-core %.1f MB, qpdf %.1f MB: %.3fx (target at most 1.50x)\n",
              ours_kb / 1024.0, qpdf_kb / 1024.0, static_cast<double>(ours_kb) / static_cast<double>(qpdf_kb));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
