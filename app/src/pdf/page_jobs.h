// Page-organising jobs of the PDF thread that bring other files in: inserting the
// pages of files into an open document, and combining files into a new document.
// Run them with worker_call_sync, which carries the answer back to the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "base/expected.h"
#include "pdf/combine.h"
#include "pdf/engine.h"

namespace norvane {

// What inserting files gave: the document's bytes from before, and either the pages
// added with the names of the files that were skipped, or why nothing was added (the
// document was then put back as it was).
struct InsertPagesReply {
  struct Added {
    std::uint64_t pages = 0;
    std::vector<std::string> skipped;    // names of files left out that couldn't be read
    std::vector<std::string> explained;  // sentences for files left out that are missing or plainly aren't PDFs
  };
  struct Failed {
    std::string message;
  };
  std::vector<std::uint8_t> before;
  std::variant<Added, Failed> outcome;
};

// What is said of the files left out: "Couldn’t add {names}: protected or not readable."
// for those that couldn't be read, then a sentence for each that can't be reached (as
// opening says it: "/home/ann/b.pdf doesn’t exist."), is a folder, empty or not a PDF
// ("b.pdf is empty."); empty when none was left out.
std::string insert_left_out_text(const std::vector<std::string>& skipped, const std::vector<std::string>& explained);

// Inserts the files' pages, in the order of the paths, at the page index (clamped to
// the page count) of the open document: pictures as one page each, PDFs whole.
struct InsertPagesJob {
  std::vector<std::filesystem::path> paths;
  std::uint64_t index = 0;
  std::uint64_t doc_id = 0;
  Expected<InsertPagesReply> operator()(Engine& engine) const;
};
inline InsertPagesJob insert_pages_job(std::vector<std::filesystem::path> paths, std::uint64_t index,
                                       std::uint64_t doc_id) {
  return {std::move(paths), index, doc_id};
}

// One new document of the files in order (combine_into_pdf).
struct CombineJob {
  std::vector<std::filesystem::path> paths;
  Expected<Combined> operator()(Engine& engine) const;
};
inline CombineJob combine_job(std::vector<std::filesystem::path> paths) { return {std::move(paths)}; }

// Puts the bytes back under the document's id in place of what it holds now.
Expected<Done> engine_restore_bytes(Engine& engine, std::uint64_t id, const std::vector<std::uint8_t>& before);

}  // namespace norvane
