// Pages turned in a PDF's bytes through the core's library: only the pages' /Rotate
// changes, and their content is never read, however large it is.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "outcome.h"

namespace norvane::core {

// The file with each page at the 0-based indices in `pages` turned by `quarter_turns`
// (+1 a quarter turn right, −1 left) from the turn it shows: its own /Rotate, else the
// first one up its /Parent chain, counted in whole quarter turns as PDF readers count
// them. The turn is set on the page itself; everything else stays as it was. Fails with
// "The PDF couldn’t be read: …" for a file that cannot be read (or needs a password),
// and with "That page isn’t in the PDF." for an index past the last page.
Outcome<std::vector<std::uint8_t>> turn_pages(std::span<const std::uint8_t> bytes,
                                              const std::vector<std::uint64_t>& pages, std::int32_t quarter_turns);

}  // namespace norvane::core
