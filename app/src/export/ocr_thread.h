// The text-recognition thread "ocr" and the only way into it: one thread per process,
// started on first use, answering requests one at a time in arrival order. It reads
// page images and answers lines; it knows nothing of documents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"
#include "export/ocr_records.h"
#include "platform/ocr_engine.h"

namespace norvane {

inline constexpr const char* kOcrNoLanguage =
    "Tesseract has no text-recognition language installed. Add one by installing a Tesseract language package "
    "(for example tesseract-ocr-eng).";
inline constexpr const char* kOcrStopped = "Recognition stopped.";
inline constexpr const char* kOcrDamagedImage = "The page image is damaged.";

// Makes the engine of one request; none when no language is installed.
using OcrEngineFactory = std::function<std::unique_ptr<platform::OcrEngine>()>;

// "Tesseract couldn’t recognize the text: {message}".
std::string ocr_error_text(const std::string& message);

// An image brought down to the engine's limit: its size, pixels and the factor s.
struct OcrWorkingImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 1.0f;
  std::vector<std::uint8_t> pixels;
};

// The image as the engine with limit `limit` reads it: unchanged (s = 1) when its
// longer side is within the limit, else reduced with a triangle filter to
// trunc(side × s) (at least 1) with s = limit / longer side. A reduction of a pixel
// list shorter than width × height × 4 fails with "The page image is damaged.".
Expected<OcrWorkingImage> ocr_working_image(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t limit);

// The work of one recognition, on the recognition thread: an engine from the factory,
// the image within the engine's limit, and each line boxed by the union of its words
// in pixels of the image as it was sent. Blank lines and lines without a box are left
// out.
OcrReply recognize_page_image(const OcrPageImage& image, const OcrEngineFactory& make_engine);

// Starts the thread with its own engine factory and returns the sending end of its
// request channel. The process-wide sender below calls it once.
Sender<OcrRequest> ocr_thread_start(OcrEngineFactory make_engine);

// Hands the image to the thread and returns at once with the channel of its answer;
// the channel reports closed when the request was never served.
Receiver<OcrReply> ocr_recognize_request(OcrPageImage image);

// Whether an engine can be made for the installed languages; waits behind every
// request queued before it.
bool ocr_language_available();

// How many times the process-wide recognition thread was started (0, then 1).
std::uint64_t ocr_threads_started();

}  // namespace norvane
