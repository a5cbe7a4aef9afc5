// Making a 1000-page chapters document with the sample writer, against building the
// same pages as QPDF objects and saving them with QPDF's writer.
#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "samples/sample.h"

namespace {

// Times two ways of producing a thousand-page PDF: one call to the sample writer, and pages
// assembled from QPDF objects and written to memory. Each iteration starts from an empty document,
// so building and writing both fall inside the measured time. Both benchmarks leave their last
// output size in a counter of the same name, which lets size be weighed against speed.
constexpr std::uint64_t kPages = 1000;

void BM_ChaptersDocument(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = norvane::sample_chapters_pdf(kPages);
    if (!bytes) {
      state.SkipWithError(bytes.error().c_str());
      // Leaving the loop keeps the lines below from reading a result that holds no bytes.
      break;
    }
    size = bytes->size();
    benchmark::DoNotOptimize(bytes->data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ChaptersDocument)->Unit(benchmark::kMillisecond);

// The same page contents (made by the same primitives) written through QPDF.
void BM_ChaptersThroughQpdf(benchmark::State& state) {
  std::string body;
  norvane::sample_paragraph(body, std::string(norvane::kSampleBodyText) + " " + std::string(norvane::kSampleBodyText),
                            90, 600, 11);
  std::size_t size = 0;
  for (auto _ : state) {
    QPDF q;
    q.emptyPDF();
    auto fonts = QPDFObjectHandle::newDictionary();
    const char* names[] = {"Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Italic", "Times-Bold"};
    for (int i = 0; i < 5; ++i) {
      auto f = QPDFObjectHandle::parse(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + names[i] +
                                       " /Encoding /WinAnsiEncoding >>");
      // Indirect objects let every page refer to the same five fonts, named /F1 to /F5, instead of
      // carrying copies.
      fonts.replaceKey("/F" + std::to_string(i + 1), q.makeIndirectObject(f));
    }
    for (std::uint64_t j = 0; j < kPages; ++j) {
      std::string content;
      // Ten pages share a chapter number: j = 9 gives chapter 1, page 10, and j = 10 gives chapter
      // 2, page 11.
      norvane::sample_text_line(content, norvane::SampleFont::HelveticaBold, 22, 72, 725.06f,
                                "Chapter " + std::to_string(j / 10 + 1) + ", page " + std::to_string(j + 1),
                                {0.1f, 0.1f, 0.1f}, 0);
      content += body;
      auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, content));
      auto resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/Font", fonts);
      page.replaceKey("/Resources", resources);
      q.addPage(page, false);
    }
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setCompressStreams(true);
    // A fixed file ID replaces one that would differ from run to run, so the output stays
    // repeatable.
    w.setStaticID(true);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    size = buffer->getSize();
    benchmark::DoNotOptimize(buffer->getBuffer());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ChaptersThroughQpdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
