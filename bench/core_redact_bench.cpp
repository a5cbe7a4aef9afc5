// Redaction of a 200-page text document, one box on every page, in one batch
// (opening, rewriting every page, pruning and saving). Reports pages per second.
#include <benchmark/benchmark.h>

#include <cstdint>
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
constexpr int kPages = 200;

// 200 pages of 40 lines each in Helvetica, sharing one font.
const Bytes& text_document() {
  static const Bytes bytes = [] {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper pages(pdf);
    for (int i = 0; i < kPages; ++i) {
      std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
      for (int line = 0; line < 40; ++line) {
        content += " (Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) +
                   ": the account number 4711 0815 stays private) '";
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
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
  }();
  return bytes;
}

// One "redact" per page: a box over the middle of ten lines, painted black.
norvane::core::EditRequest one_box_per_page() {
  norvane::core::EditRequest request;
  for (int i = 0; i < kPages; ++i) {
    norvane::core::op::Redact redact;
    redact.page = static_cast<std::size_t>(i);
    redact.rects = {norvane::core::EditRect{200, 500, 320, 640}};
    request.ops.emplace_back(redact);
  }
  return request;
}

void BM_CoreRedactEveryPage(benchmark::State& state) {
  const Bytes& input = text_document();
  const norvane::core::EditRequest request = one_box_per_page();
  for (auto _ : state) {
    auto out = norvane::core::apply_ops(input, request, {});
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.value().bytes.data());
  }
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(kPages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CoreRedactEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
