// Scanning a text-heavy page: 5,000 glyphs in 100 lines, shown with Tj and TJ in
// a standard font. Reports glyphs per second for the scanner alone, and for the
// library's content parser alone and parser plus scanner, to compare.
#include <benchmark/benchmark.h>

#include <string>

#include <qpdf/QPDF.hh>

#include "content_scanner.h"

namespace {

using namespace norvane::core;

constexpr int kLines = 100;
constexpr int kGlyphsPerLine = 50;
constexpr double kGlyphs = kLines * kGlyphsPerLine;

// Every line holds 50 glyphs: half in a Tj, half in a TJ with kerning numbers.
std::string page_content() {
  const std::string words = "The quick brown fox jumps over the lazy dog again ";  // 50 bytes
  std::string content = "BT /F1 10 Tf 12 TL 72 760 Td\n";
  for (int line = 0; line < kLines; ++line) {
    content += "(" + words.substr(0, 25) + ") Tj [";
    for (int i = 25; i < kGlyphsPerLine; i += 5) content += "(" + words.substr(i, 5) + ") -12 ";
    content += "] TJ T*\n";
  }
  content += "ET\n";
  return content;
}

struct Page {
  QPDF pdf;
  QPDFObjectHandle resources;
  std::string content = page_content();
  ContentOps operations;
  Page() {
    pdf.emptyPDF();
    resources = QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    operations = parse_content(content).take();
  }
};

Page& page() {
  static Page p;
  return p;
}

std::size_t glyphs_of(const ScanResult& result) {
  std::size_t n = 0;
  for (const TextRun& run : result.runs) n += run.glyphs.size();
  return n;
}

void report(benchmark::State& state) {
  state.counters["glyphs_per_second"] =
      benchmark::Counter(kGlyphs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScanParsedPage(benchmark::State& state) {
  Page& p = page();
  for (auto _ : state) {
    ScanContext context{p.resources, &p.pdf, {}};
    ScanResult result = scan_content(p.operations, context, Matrix{});
    if (glyphs_of(result) != kGlyphs) state.SkipWithError("wrong glyph count");
    benchmark::DoNotOptimize(result);
  }
  report(state);
}
BENCHMARK(BM_ScanParsedPage);

void BM_LibraryParseOnly(benchmark::State& state) {
  Page& p = page();
  for (auto _ : state) {
    auto ops = parse_content(p.content);
    benchmark::DoNotOptimize(ops);
  }
  report(state);
}
BENCHMARK(BM_LibraryParseOnly);

void BM_ParseAndScanPage(benchmark::State& state) {
  Page& p = page();
  for (auto _ : state) {
    auto ops = parse_content(p.content);
    ScanContext context{p.resources, &p.pdf, {}};
    ScanResult result = scan_content(ops.value(), context, Matrix{});
    benchmark::DoNotOptimize(result);
  }
  report(state);
}
BENCHMARK(BM_ParseAndScanPage);

}  // namespace

BENCHMARK_MAIN();
