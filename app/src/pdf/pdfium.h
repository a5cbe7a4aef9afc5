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

// The descriptor of the sealed in-memory copy of the library this process loaded, for
// a helper process of the program's own (pdf/draw_process.h) to load the same checked
// bytes without reading and comparing them again; -1 while none is loaded.
int pdfium_library_fd();
// In a helper process: sets PDFium up from the descriptor its parent handed over
// (pdfium_library_fd), once; a descriptor that is not a sealed copy is closed and the
// usual set-up runs. Later calls of pdfium_load answer the same.
Expected<const Pdfium*> pdfium_load_handed(int fd);

// The library file's path in the cache folder.
std::filesystem::path pdfium_library_path();

}  // namespace norvane
