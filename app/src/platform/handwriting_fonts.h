// The handwriting faces that typed signatures are drawn in, found through fontconfig in
// a fixed order; at most three.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norvane::platform {

struct HandwritingFont {
  std::string name;  // as the font picker shows it
  std::string path;  // the font file
};

// Made once per process on first use (other threads wait for it); may be empty.
const std::vector<HandwritingFont>& handwriting_fonts();

// The face of exactly this family (upright unless a slant, FC_SLANT_*, is given) as fontconfig holds it, or "" when it has
// none; with a weight (FC_WEIGHT_*), only a face within one weight step of it.
std::string fontconfig_family_file(const char* family, std::optional<int> weight = std::nullopt, int slant = 0);

}  // namespace norvane::platform
