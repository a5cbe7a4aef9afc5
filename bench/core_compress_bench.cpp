// The "compress" operation at the middle preset (150 ppi, quality 70) over a
// document of six large photo-like images, half stored as JPEG at a high
// quality and half as Flate-compressed samples, each shown at about 400 ppi.
// Reports the source megapixels handled per second and the output's size
// against the input's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core_bench_support.h"
#include "ops.h"
#include "sample_jpeg.h"

namespace {

using norvane_core_bench::Bytes;

// Each picture is 3.84 million pixels, 11.52 MB as raw RGB. The 3:2 shape matches the 432 by 288
// point placement below, so a change to either size must keep both axes at the same resolution.
constexpr std::uint32_t kWidth = 2400, kHeight = 1600, kImages = 6;

// Smooth shapes and gradients with sensor-like noise.
std::string photo(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::string data(std::size_t{width} * height * 3, '\0');
  std::size_t i = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
      // The boundary always lies between 0.45 and 0.75 of the height, so rows above that band are
      // sky and rows below it are hill.
      const double sky = 1 - fy, hill = std::sin(fx * 9 + seed) * 0.15 + 0.6 > fy ? 0.0 : 1.0;
      for (int c = 0; c < 3; ++c) {
        // Unsigned arithmetic wraps, so a given starting seed yields the same samples on every
        // run. The top four bits, less 8, become noise from -8 to 7.
        seed = seed * 1664525u + 1013904223u;
        // Sky fades from 240 at the top, and towards the right red loses up to 60, green up to 30
        // and blue nothing.
        const double base = hill ? 60 + 80 * fx + 30 * c * fy : 120 + 120 * sky - 30 * (2 - c) * fx;
        const double texture = 12 * std::sin(x * 0.07 + c) * std::cos(y * 0.05);
        data[i++] = static_cast<char>(std::clamp(base + texture + static_cast<int>(seed >> 28) - 8, 0.0, 255.0));
      }
    }
  return data;
}

const Bytes& photo_document() {
  // Built once, on the first call; later calls return the same bytes.
  static const Bytes bytes = [] {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pages(pdf);
    for (std::uint32_t n = 0; n < kImages; ++n) {
      const std::string samples = photo(kWidth, kHeight, n + 1);
      QPDFObjectHandle image;
      std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                         std::to_string(kHeight) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 >>";
      if (n % 2 == 0) {
        const auto jpeg = norvane::core::jpeg_encode(
            std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size()), kWidth, kHeight, 3, 92);
        image = QPDFObjectHandle::newStream(&pdf, *jpeg);
        image.replaceDict(QPDFObjectHandle::parse(dict));
        // Set after replaceDict, which swaps the whole dictionary and would drop a filter added
        // earlier.
        image.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
      } else {
        image = QPDFObjectHandle::newStream(&pdf, samples);  // the writer compresses it with Flate
        image.replaceDict(QPDFObjectHandle::parse(dict));
      }
      QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      xobjects.replaceKey("/Im1", image);
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", xobjects);
      page.replaceKey("/Resources", resources);
      // 2400 pixels over 432 points: 400 ppi.
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 432 0 0 288 90 400 cm /Im1 Do Q"));
      pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    return norvane_core_bench::written(pdf);
  }();
  return bytes;
}

void BM_CoreCompressBalanced(benchmark::State& state) {
  // Fetched before the timed loop, so making and encoding the pictures is not measured.
  const Bytes& input = photo_document();
  norvane::core::EditRequest request;
  // At 150 ppi, a 432 by 288 point placement needs only 900 by 600 pixels.
  request.ops.push_back(norvane::core::op::Compress{{150, 70}});
  std::size_t output_size = 0;
  for (auto _ : state) {
    auto out = norvane::core::apply_ops(input, request, {});
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      // Returning here, not just breaking, leaves a failed run without counters.
      return;
    }
    output_size = out.value().bytes.size();
    benchmark::DoNotOptimize(out.value().bytes.data());
  }
  // 6 × 2400 × 1600 / 1e6 = 23.04 megapixels per iteration, counted at source size.
  const double megapixels = kImages * (kWidth * static_cast<double>(kHeight)) / 1e6;
  state.counters["MPix/s"] =
      benchmark::Counter(megapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["input_MB"] = static_cast<double>(input.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(output_size) / 1e6;
  // Below 1 when the output is smaller; the size comes from the last iteration.
  state.counters["size_ratio"] = static_cast<double>(output_size) / static_cast<double>(input.size());
}
// At least two seconds of measuring, as each iteration works through all six pictures.
BENCHMARK(BM_CoreCompressBalanced)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
