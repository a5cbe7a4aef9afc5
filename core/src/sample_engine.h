// The engine sample: a two-page PDF with fixed object numbers that holds most kinds
// of page content the program deals with (standard, unknown and composite fonts,
// a JPEG and a Flate image, a filled rectangle, a form XObject with text, a text
// field and a highlight). The self-test and the automation harness open it.
#pragma once

#include <string>

namespace norvane::core {

// The bytes of the complete file; every call returns the same bytes. Throws
// std::logic_error ("jpeg") only when the fixed picture cannot be encoded, which
// is a fault of the program.
std::string build_sample_pdf();

// The three-letter given name the text field starts with.
inline constexpr const char* kEngineSampleFieldValue = "Ada";

}  // namespace norvane::core
