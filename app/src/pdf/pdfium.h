// Setting PDFium up: the library carried inside the program is written to the cache
// folder, checked against its digest, loaded and initialised once per process.
#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"
#include "pdf/pdfium_api.h"

namespace norvane {

// A label for the carried build (the first hex digits of its digest), naming the file.
extern const char* const PDFIUM_BUILD;
// SHA-256 of the carried library, 64 lower-case hex digits.
extern const char* const PDFIUM_SHA256;

// The PDFium access, or the error text of the set-up. Runs the set-up on the first
// call only; later and concurrent calls get that first result.
Expected<const Pdfium*> pdfium_load();

// The library file's path in the cache folder.
std::filesystem::path pdfium_library_path();

}  // namespace norvane
