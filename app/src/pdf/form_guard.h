// Keeps PDFium off forms whose field tree would cost it minutes to read (fields listed
// along many paths, loops, absurd depth): such a document is opened without form
// filling. Used on the PDF thread when a document is loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvane {

// What the person is told when a document's form is left alone.
inline constexpr std::string_view kFormsOffNotice =
    "Form filling is off for this file: its form fields loop or nest too deeply to be read safely.";

// Whether the form field tree of the PDF in `bytes` is too costly to hand to PDFium.
// A file the core's library cannot read counts as fine (PDFium decides then).
bool form_tree_too_costly(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password);

}  // namespace norvane
