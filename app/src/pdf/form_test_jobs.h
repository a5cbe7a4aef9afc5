// The self-test's form jobs on the PDF thread: what a reader without form filling
// shows of a saved file, the values a saved sample report reads back, and filling the
// open sample report's form. Run them with worker_call_sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"

namespace norvane {

// The name the self-test types into the sample report's "full_name": 12 characters,
// 13 bytes of UTF-8, its last letter outside WinAnsi.
inline constexpr std::string_view kReportTestName = "Joanna Gawe\u0142";

// The dark pixels (red + green + blue below 450) inside the rectangle (PDF points, y
// upwards) of the page of the bytes, flattened and drawn at two pixels per point
// without form filling; 0 on any failure. With FILL_DEBUG set, one line about the
// picture goes to standard error first.
struct FillTestRenderJob {
  std::vector<std::uint8_t> bytes;
  std::uint64_t page = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::uint64_t operator()(Engine& engine) const;
};
inline FillTestRenderJob fill_test_render_job(std::vector<std::uint8_t> bytes, std::uint64_t page, float x0, float y0,
                                              float x1, float y1) {
  return {std::move(bytes), page, x0, y0, x1, y1};
}

// What the third page of a saved sample report holds: the value of the text field
// "full_name" (the last such field) and the on state of its check box (the last one).
struct FormReadback {
  std::optional<std::string> full_name;
  std::optional<bool> checked;
  bool operator==(const FormReadback&) const = default;
};

// "Ok(FormReadback { full_name: Some(\"…\"), checked: Some(true) })" or "Err(\"…\")".
std::string debug_text(const Expected<FormReadback>& readback);

struct SelftestFieldsJob {
  std::vector<std::uint8_t> bytes;
  Expected<FormReadback> operator()(Engine& engine) const;
};
inline SelftestFieldsJob selftest_fields_job(std::vector<std::uint8_t> bytes) { return {std::move(bytes)}; }

// A change of an open document made for the self-test: the bytes from before it, and
// why it failed after they were taken (the document is then those bytes again).
struct EditOutcome {
  std::vector<std::uint8_t> before;
  std::optional<std::string> failure;
};

// Fills the third page of the open document with this id through PDFium's form
// filling: every check box that is off is clicked on, and "full_name" gets
// kReportTestName. Errors: "The document is closed.", the save's error, or a failed
// reload's error.
struct SelftestFillJob {
  std::uint64_t doc_id = 0;
  Expected<EditOutcome> operator()(Engine& engine) const;
};
inline SelftestFillJob selftest_fill_job(std::uint64_t doc_id) { return {doc_id}; }

}  // namespace norvane
