// Pages of one PDF copied whole into another or into a new file, and pages made to
// hold what they inherit from the page tree. A copied page brings its inherited
// boxes, turn and resources, its annotations and its form fields: the fields join
// the receiving document's form (renamed where a name is taken), and every reference
// between them points into the new file. A pop-up whose parent annotation does not
// come with it is left out, and a markup loses its link to a pop-up left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "outcome.h"

namespace norvane::core {

// The file `into` (none: a new file with no pages) with the pages of `from` at the
// 0-based indices in `pages`, in that order, inserted before page `at` of `into`
// (past its last page: after it). Neither file may need a password. Fails with
// "The PDF couldn’t be read: …" for a file that cannot be read, and with
// "That page isn’t in the PDF." for an index past the last page.
Outcome<std::vector<std::uint8_t>> copy_pages(std::optional<std::span<const std::uint8_t>> into,
                                              std::span<const std::uint8_t> from,
                                              const std::vector<std::uint64_t>& pages, std::uint64_t at);

// Handed each part of `copy_pages_parts` in turn: its place in the list, and its file
// or why it couldn't be made.
using PartCopied = std::function<void(std::size_t part, Outcome<std::vector<std::uint8_t>> file)>;

// New files, one for each list of 0-based indices of `from`'s pages, each with those
// pages in that order as `copy_pages` makes them, all from one reading of `from`: a
// file split into many parts is parsed once, not once for each part. Fails only when
// `from` cannot be read; a part with an index past the last page is handed "That page
// isn’t in the PDF." and the other parts go on.
Status copy_pages_parts(std::span<const std::uint8_t> from, const std::vector<std::vector<std::uint64_t>>& parts,
                        const PartCopied& each);

// The file with every page holding its own media box, crop box, turn and resources,
// none of them left on the page tree; none when no page inherits any of them.
Outcome<std::optional<std::vector<std::uint8_t>>> pages_with_own_attributes(std::span<const std::uint8_t> bytes);

}  // namespace norvane::core
