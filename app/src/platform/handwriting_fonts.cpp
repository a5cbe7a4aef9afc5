/*
 * Finds installed font files by exact family name. Fontconfig offers its nearest face when a
 * family is missing, so the lookup compares the match with what was asked before it gives a path,
 * and the list keeps only the families that pass.
 */
#include "platform/handwriting_fonts.h"

#include <fontconfig/fontconfig.h>

#include <filesystem>

namespace norvane::platform {

std::string fontconfig_family_file(const char* family, std::optional<int> weight, int slant) {
  if (!FcInit()) return {};
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (weight) FcPatternAddInteger(pat, FC_WEIGHT, *weight);
  FcPatternAddInteger(pat, FC_SLANT, slant);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  std::string path;
  if (match) {
    FcChar8* name = nullptr;
    bool same_family = false;
    // A face can carry several family names, for instance in different languages, so each is
    // compared.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) same_family = true;
    // A face more than one weight step away is another font, not this one.
    int found = 0;
    // Asked for weight 80, this accepts 60 to 100. A face that reports no single whole-number
    // weight is refused, unless no weight was asked for.
    const bool near_weight = !weight || (FcPatternGetInteger(match, FC_WEIGHT, 0, &found) == FcResultMatch &&
                                         found >= *weight - 20 && found <= *weight + 20);
    FcChar8* file = nullptr;
    // The string belongs to the match, so it is copied before the match is destroyed.
    if (same_family && near_weight && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return path;
}

const std::vector<HandwritingFont>& handwriting_fonts() {
  static const std::vector<HandwritingFont> fonts = [] {
    // TrueType faces only: the typed signature embeds the face through PDFium's
    // TrueType loading.
    struct Entry {
      const char* name;
      const char* family;
    };
    static const Entry table[] = {
        {"Kristi", "Kristi"}, {"DKG Handwriting", "DkgHandwriting"}, {"Femke Klaver", "femkeklaver"}};
    std::vector<HandwritingFont> found;
    for (const Entry& e : table) {
      std::string path = fontconfig_family_file(e.family);
      std::error_code ec;
      // Fontconfig may still list a file that has since been deleted. The error code keeps the
      // test from throwing.
      if (path.empty() || !std::filesystem::is_regular_file(path, ec)) continue;
      found.push_back({e.name, std::move(path)});
      if (found.size() == 3) break;
    }
    return found;
  }();
  return fonts;
}

}  // namespace norvane::platform
