// One line of text added to page 1 of 10,000 pages of 50 text lines, through the
// program's real path: the edit-operation core's batch on the PDF thread (its output
// read back, loaded by PDFium, the changed page surveyed again); and the same followed by
// the save over the document's file (temporary file on the disk, read back and opened by
// PDFium, backup of the old file, rename). Each against the PDF object library alone
// reading the same document and writing it to a file with its default settings, as its
// command line does for `qpdf in out`; both in turn within each iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench_support.h"
#include "documents/save.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/worker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void qpdf_in_out(const std::vector<std::uint8_t>& bytes, const fs::path& out) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("in.pdf", reinterpret_cast<const char*>(bytes.data()), bytes.size());
  QPDFWriter writer(pdf, out.c_str());
  writer.write();
}

// With `save`, the document is saved over its file after each edit.
void add_line_paired(benchmark::State& state, bool save) {
  norvane_bench::BenchWorker pdf = norvane_bench::spawn_bench_worker();
  norvane_bench::TempFolder folder("norvane-edit-save-bench");
  norvane_bench::TempFolder data("norvane-edit-save-data");
  ::setenv("NORVANE_DATA_DIR", data.path.c_str(), 1);  // the backups go there
  const std::vector<std::uint8_t>& bytes = norvane_bench::long_doc(2);
  const fs::path ours_path = folder.path / "ours.pdf";
  std::vector<double> ours, raw;
  for (auto _ : state) {
    // Each edit is the first on the file as it was opened from the disk, as the peer's is.
    if (std::FILE* f = std::fopen(ours_path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    auto opened = norvane::worker_open(*pdf.worker, bytes, ours_path, "ours.pdf", std::nullopt);
    if (!opened) {
      state.SkipWithError("the document did not open");
      break;
    }
    nlohmann::json text = {{"page", 0}, {"x", 72}, {"y", 72}, {"size", 12}, {"text", "Checked"}};
    nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", nlohmann::json::array({text})}}});
    const auto t0 = Clock::now();
    auto reply = norvane::worker_apply_ops(*pdf.worker, *opened, "Add Text", std::move(ops));
    norvane::Expected<std::uint64_t> saved = std::uint64_t{0};
    if (save) {
      saved = norvane::worker_call_sync(*pdf.worker, [&](norvane::Engine& engine) {
        return norvane::save_doc_job(engine, opened->id, ours_path, std::nullopt, false);
      });
    }
    ours.push_back(ms_since(t0));
    if (!reply || !saved) {
      state.SkipWithError("the edit or the save failed");
      norvane::worker_close(*pdf.worker, opened->id);
      break;
    }
    const auto t1 = Clock::now();
    qpdf_in_out(bytes, folder.path / "qpdf.pdf");
    raw.push_back(ms_since(t1));
    norvane::worker_close(*pdf.worker, opened->id);
  }
  norvane_bench::set_ratio_counters(state, ours, raw, "_ms");
}

void BM_AddLinePaired(benchmark::State& state) { add_line_paired(state, false); }
void BM_AddLineAndSavePaired(benchmark::State& state) { add_line_paired(state, true); }

BENCHMARK(BM_AddLinePaired)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddLineAndSavePaired)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  norvane_bench::print_ratio(reporter, "BM_AddLinePaired", "add a line to page 1 of 10,000 pages / qpdf in out", 1.3);
  norvane_bench::print_ratio(reporter, "BM_AddLineAndSavePaired",
                             "add a line to page 1 of 10,000 pages, then save the file / qpdf in out");
  norvane::pdf_threads_wait_ended(std::chrono::seconds(10));
  return 0;
}
