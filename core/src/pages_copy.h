// Pages of one PDF copied whole into another or into a new file, and pages made to
// hold what they inherit from the page tree. A copied page brings its inherited
// boxes, turn and resources, its annotations and its form fields: the fields join
// the receiving document's form (renamed where a name is taken), and every reference
// between them points into the new file. A pop-up whose parent annotation does not
// come with it is left out, and a markup loses its link to a pop-up left behind.
#pragma once

#include <cstdint>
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

// The file with every page holding its own media box, crop box, turn and resources,
// none of them left on the page tree; none when no page inherits any of them.
Outcome<std::optional<std::vector<std::uint8_t>>> pages_with_own_attributes(std::span<const std::uint8_t> bytes);

}  // namespace norvane::core
