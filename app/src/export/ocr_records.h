// What travels to and from the text-recognition thread: the page image sent, the
// request that carries it, the answer and one recognised line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "base/expected.h"

namespace norvane {

// One rendered page, moved (never shared) into a request.
struct OcrPageImage {
  std::vector<std::uint8_t> pixels;  // width × height × 4: blue, green, red, alpha; rows from the top
  std::array<float, 4> page_box{};   // x0, y0, x1, y1 in PDF points
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 0;  // pixels per PDF point
};

// One recognised line; the box is in pixels of the page image as it was sent, origin
// at the top left, y growing downwards.
struct OcrLine {
  std::string text;  // as recognised, never blank
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  bool operator==(const OcrLine&) const = default;
};

// The lines of a page (possibly none), or a sentence for the person.
using OcrReply = Expected<std::vector<OcrLine>>;

struct OcrRecognize {
  Sender<OcrReply> reply;
  std::unique_ptr<OcrPageImage> image;
};
struct OcrCheckLanguage {
  Sender<bool> reply;
};
using OcrRequest = std::variant<OcrRecognize, OcrCheckLanguage>;

}  // namespace norvane
