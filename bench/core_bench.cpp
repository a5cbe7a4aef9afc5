// An empty edit batch on a 1000-page file against the PDF object library alone
// opening and writing the same file with object streams. Prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "ops.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 1000 text pages sharing one font, written with a classic cross-reference table.
const Bytes& thousand_pages() {
  static const Bytes bytes = [] {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 0; i < 1000; ++i) {
      std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
      for (int line = 0; line < 40; ++line) {
        content += " (Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) + ") '";
      }
      content += " ET\n";
      QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font);
      resources.replaceKey("/Font", fonts);
      page.replaceKey("/Resources", resources);
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
      pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  }();
  return bytes;
}

void BM_CoreEmptyBatch(benchmark::State& state) {
  const Bytes& input = thousand_pages();
  for (auto _ : state) {
    auto out = norvane::core::apply_ops(input, norvane::core::EditRequest{}, {});
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(out.value().bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void BM_QpdfOpenAndWrite(benchmark::State& state) {
  const Bytes& input = thousand_pages();
  for (auto _ : state) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("input", reinterpret_cast<const char*>(input.data()), input.size());
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    benchmark::DoNotOptimize(buffer->getBuffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK(BM_CoreEmptyBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfOpenAndWrite)->Unit(benchmark::kMillisecond);

// Keeps the real time of each benchmark (the median when repetitions are asked
// for) so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians.count(name)) {
        times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("input: 1000 pages, %zu bytes\n", thousand_pages().size());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto core = reporter.times.find("BM_CoreEmptyBatch");
  const auto raw = reporter.times.find("BM_QpdfOpenAndWrite");
  if (core != reporter.times.end() && raw != reporter.times.end() && raw->second > 0) {
    const double ratio = core->second / raw->second;
    std::printf("empty batch / library alone: %.3fx (target at most 1.2x)\n", ratio);
  }
  benchmark::Shutdown();
  return 0;
}
