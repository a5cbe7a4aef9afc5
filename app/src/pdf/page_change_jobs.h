// Page-organising jobs of the PDF thread that change an open document in place (move,
// insert a blank page, delete, turn), that copy chosen pages into a new PDF (extract
// and split), and that read the pages of a file for the self-test. Run them with
// worker_call_sync.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "pdf/engine.h"

namespace norvane {

// The answer of a job that changes an open document in place: the whole document as
// it was before, and, when the change failed, why (the document was then put back).
struct ChangeReply {
  std::vector<std::uint8_t> before;
  std::optional<std::string> message;
};

// Moves the pages (ascending, distinct, below the count) so that the first of them
// lands at `dest`.
struct MovePagesJob {
  std::vector<std::int32_t> pages;
  std::uint64_t dest = 0;
  std::uint64_t doc_id = 0;
  Expected<ChangeReply> operator()(Engine& engine) const;
};

// A blank page of the size (points, unturned) at the index, turned by quarter turns.
struct InsertBlankPageJob {
  std::uint64_t doc_id = 0;
  std::uint64_t index = 0;
  float width = 612, height = 792;
  std::uint32_t quarter_turns = 0;
  Expected<ChangeReply> operator()(Engine& engine) const;
};

// Deletes the pages (ascending, distinct), the highest first. A page that is heavy,
// doesn't fit or can't be bounded is deleted without being loaded.
struct DeletePagesJob {
  std::vector<std::uint64_t> pages;
  std::uint64_t doc_id = 0;
  Expected<ChangeReply> operator()(Engine& engine) const;
};

// Turns each listed page by the quarter turns (+1 right, −1 left). A page that is heavy,
// doesn't fit or can't be bounded is never loaded for it: the turn is then made in the
// document's bytes, which are opened again in its place.
struct RotatePagesJob {
  std::vector<std::uint64_t> pages;
  std::int32_t quarter_turns = 0;
  std::uint64_t doc_id = 0;
  Expected<ChangeReply> operator()(Engine& engine) const;
};

// Why pages weren't moved, turned, or copied into a new file (Extract, Split): said in the
// person's terms, with what to do.
inline constexpr const char* kPagesNotMoved =
    "The pages couldn’t be moved: the PDF’s page list is damaged. Repair it where a page offers that, then try again.";
inline constexpr const char* kPagesNotTurned =
    "The pages couldn’t be turned: the PDF’s page list is damaged. Repair it where a page offers that, then try again.";
inline constexpr const char* kPagesNotCopied =
    "The pages couldn’t be copied: the PDF’s page list is damaged. Repair it where a page offers that, or open a "
    "repaired copy, then try again.";

// A new PDF of the pages in the order given, whole: with their turns, what they
// inherit, their annotations and their form fields; the source is not changed.
struct ExtractPagesJob {
  std::vector<std::int32_t> pages;
  std::uint64_t doc_id = 0;
  Expected<std::vector<std::uint8_t>> operator()(Engine& engine) const;
};

// The same from the bytes of a document (engine_current_bytes), which a split reads
// once for all its parts.
Expected<std::vector<std::uint8_t>> pages_pdf_bytes(std::span<const std::uint8_t> source,
                                                    const std::vector<std::int32_t>& pages);

// The same for each part of a split, from one reading of the document's bytes: `each`
// gets each part's index in `parts` and its file or the failure's text, in order.
// Answers the failure's text only when the bytes cannot be read at all.
using PartPdfBytes = std::function<void(std::size_t part, Expected<std::vector<std::uint8_t>> bytes)>;
std::optional<std::string> parts_pdf_bytes(std::span<const std::uint8_t> source,
                                           const std::vector<std::vector<std::uint64_t>>& parts,
                                           const PartPdfBytes& each);

// What a file's pages read back as: each page's text, the count, each rotation.
struct PageFacts {
  std::vector<std::string> texts;
  std::uint64_t page_count = 0;
  std::vector<std::uint16_t> rotations;
};

// Reads PDF bytes that are not open as a document.
struct PagesTestGeometryJob {
  std::vector<std::uint8_t> bytes;
  Expected<PageFacts> operator()(Engine& engine) const;
};

}  // namespace norvane
