// The text-recognition engine (Tesseract): one engine for the languages installed that
// match the person's locale, reading one page image and answering its lines with the
// boxes of their words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"

namespace norvane::platform {

// A word's box in pixels of the image, origin at the top left, y downwards.
struct OcrWordBox {
  float x = 0, y = 0, width = 0, height = 0;
};

// One line as the engine reports it: its whole text and each word's box (none for a
// word the engine gave no box).
struct OcrEngineLine {
  std::string text;
  std::vector<std::optional<OcrWordBox>> words;
};

class OcrEngine {
 public:
  virtual ~OcrEngine() = default;
  // The longest image side the engine takes; none when it doesn't say.
  virtual std::optional<std::uint32_t> max_image_dimension() const = 0;
  // Reads the image (width × height × 4 bytes: blue, green, red, alpha; rows from the
  // top) drawn at `ppi` pixels per inch. Fails with the engine's own message.
  virtual Expected<std::vector<OcrEngineLine>> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                         std::uint32_t height, float ppi) = 0;
};

// An engine for the installed languages that match the locale (English when none
// does); none when no such language is installed.
std::unique_ptr<OcrEngine> ocr_engine_create();

// The engine's languages for a locale's language codes (ISO 639-1 or 639-2, as
// "de" or "deu", in order of preference) among the installed ones: the matching ones
// in that order, else "eng" when it is installed, else none.
std::vector<std::string> ocr_engine_languages(const std::vector<std::string>& locale_languages,
                                              const std::vector<std::string>& installed);

// The language codes of the locale: LANGUAGE's list, then LC_ALL, LC_MESSAGES, LANG
// ("de_AT.UTF-8" gives "de", "de_AT" is kept as "de" with the territory for Chinese).
std::vector<std::string> ocr_locale_languages();

}  // namespace norvane::platform
