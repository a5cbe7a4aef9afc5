// The PDF-thread jobs of the Export panel's flattened copy, and the self-test's jobs
// that judge a flattened copy and the open document it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"

namespace norvane {

// A copy of the open document with this id in which every annotation and form field
// is drawn into its page; the open document itself is never changed. Fails with a
// text when the document is closed, can't be saved or reloaded, a page can't be
// flattened (one the content guard holds back says why: "Page 2 can’t be shown: …")
// or the result doesn't load.
Expected<std::vector<std::uint8_t>> flatten_job(Engine& engine, std::uint64_t id);

// What a reader of a flattened copy sees.
struct FlattenCheck {
  std::int64_t annotation_count = 0;  // over every page
  bool highlight_visible = false;     // more than 50 highlight-yellow pixels on page 1
  std::string first_page_text;
};

// Opens the bytes privately (without a password) and measures them; the loader's or
// the drawing's error text when that fails.
Expected<FlattenCheck> export_test_job(Engine& engine, std::vector<std::uint8_t> bytes);

// The number of annotations on the first page of the open document with this id; 0
// when the document or the page is missing.
std::uint64_t export_test_annots_job(Engine& engine, std::uint64_t id);

}  // namespace norvane
