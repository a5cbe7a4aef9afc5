// The built-in self-test (--self-test): groups of checks run against documents the
// program makes itself, through the same PDF thread and document commands a person's
// actions reach. No window is opened. One line per check on standard output, then a
// summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "app/app_state.h"
#include "base/text.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"

namespace norvane {

// What every group is handed. The application services hold the run's own PDF thread,
// default settings, no notice, and the automation flag on (so every notice is also
// printed as an "alert:" line). No GUI context: nothing here draws.
struct SelfTestContext {
  AppShared app;
  std::filesystem::path folder;  // the cache folder's SelfTest folder
  std::string group;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
};

// An open document of the self-test: its file state and its status line.
struct SelfTestDoc {
  DocFile file;
  std::optional<StatusLine> status;
};

// Runs every group and prints the summary; true when no check failed. A PDF thread
// that stops during the run raises PdfThreadStopped out of here.
bool selftest_run();

// Makes `name` the running group and prints it on a line of its own.
void selftest_start_group(SelfTestContext& ctx, std::string name);

// Counts one check and prints "  ok   {group} › {name}" or
// "  FAIL {group} › {name}: {detail}".
void selftest_check(SelfTestContext& ctx, std::string_view name, bool passed, std::string detail);

// Opens PDF bytes on the run's PDF thread under a display name; on failure records
// the failed check "open {name}" and answers nothing.
std::optional<SelfTestDoc> selftest_open_fixture(SelfTestContext& ctx, std::vector<std::uint8_t> bytes,
                                                 std::string name);

// The application groups, in order: "Open and render", "Text and search", "Geometry",
// "Undo and save", "Password", "Images to PDF and combine", "Reading memory and settings".
void selftest_app_groups(SelfTestContext& ctx);

// "Print": the engine sample printed into a PDF file (selftest_print.cpp).
void selftest_print(SelfTestContext& ctx);

// The groups that act on the engine sample after it opened (selftest_save.cpp).
void selftest_undo_and_save(SelfTestContext& ctx, SelfTestDoc& doc);
void selftest_password(SelfTestContext& ctx, SelfTestDoc& doc);

// The groups of pages made of pictures and of remembered settings (selftest_images.cpp).
void selftest_images_and_combine(SelfTestContext& ctx);
void selftest_reading_memory(SelfTestContext& ctx);

// The Export groups, in order: "Export: compress", "Export: images", "Export: password"
// and "Export: flatten" (selftest_export.cpp).
void export_self_test(SelfTestContext& ctx);

// The group "Recognize Text": the scanned-page sample recognised (selftest_ocr.cpp).
void selftest_recognize_text(SelfTestContext& ctx);

// The group "Sample report": the illustrated report as the program sees it
// (selftest_report.cpp).
void selftest_sample_report(SelfTestContext& ctx);

// What "Sample report" checks, piece by piece:
// - the outline: exactly "Highlights", "Budget", "Membership form", "Autumn meeting",
//   "Thanks", entry i pointing at page index i (depths play no part);
bool selftest_report_outline_ok(const std::vector<OutlineItem>& outline);
// - the number of entries of the catalog's /AcroForm /Fields array, references
//   followed; nothing when the bytes don't load or the form dictionary or its field
//   list is missing or of another kind;
std::optional<std::size_t> selftest_acroform_field_count(const std::vector<std::uint8_t>& bytes);
// - page 1 as the edit-operation core lists it: exactly one image, every text run
//   editable (its glyph positions rest on the font's own widths) and at least one in
//   a Times font. Answers the verdict and the number of text runs (0 when the bytes
//   or the page can't be read).
std::pair<bool, std::size_t> selftest_report_first_page_ok(const std::vector<std::uint8_t>& bytes);

// A PNG file's bytes of w × h 8-bit RGB (or, with `alpha`, RGBA) pixels, rows from the
// top; empty on failure.
std::vector<std::uint8_t> selftest_rgb_png(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgb,
                                           bool alpha = false);

// An outcome for a failed check's detail: "Ok(())" or "Err(\"…\")".
std::string selftest_debug_outcome(const Expected<Done>& outcome);

// The whole file, or no bytes when it can't be read.
std::vector<std::uint8_t> selftest_read_file(const std::filesystem::path& path);

// The group "Fill & Sign: form fields" (selftest_fill.cpp), and what it reads of saved files:
void fill_self_test(SelfTestContext& ctx);
// The groups "Fill & Sign: saved signatures" and "Fill & Sign: placing"
// (selftest_signatures.cpp), on the form document that the form-fields group filled;
// the form is closed at their end.
void fill_signature_self_test(SelfTestContext& ctx, SelfTestDoc& form, std::string_view test_name);
// An object's text: a name's bytes (without the slash) as UTF-8, a string with the
// UTF-16BE byte-order mark decoded as UTF-16BE, any other string one character per
// byte, anything else empty.
std::string pdf_object_text(QPDFObjectHandle object);

// What a saved file holds for a field: of the first plain dictionary (in object
// order) whose /T is the name, its /V and /AS texts and whether its /AP has /N. None
// when the bytes don't parse or no dictionary has that /T.
struct SavedFieldFacts {
  std::string value;
  std::string state;
  bool appearance = false;
};
std::optional<SavedFieldFacts> saved_field_facts(const std::vector<std::uint8_t>& bytes, std::string_view name);

// Page texts for a failed check's detail: "Ok((count, [\"…\", …]))" or "Err(\"…\")".
std::string selftest_debug_page_texts(const Expected<PageTexts>& texts);

}  // namespace norvane
