// Kept signatures on screen: the tiles of the signature window (a click picks one, a
// small button asks to delete it) and the rows of the Settings window's list.
#pragma once

#include <optional>
#include <vector>

#include <imgui.h>

#include "modes/fill/fill_state.h"
#include "ui/theme.h"

namespace norvane {

// The box of a picture fitted whole into a box, aspect kept (a height of 0 counts as
// 1, ratios at least 0.01), centred.
struct FitBox {
  ImVec2 min, max;
};
FitBox fit_picture(ImVec2 box_min, ImVec2 box_max, std::uint32_t width, std::uint32_t height);

// The tiles, one per signature; the one clicked this frame, if any.
std::optional<Sig> sig_tiles(Gui* gui, const std::vector<Sig>& list, FillState& fill);

// The Settings list: a row per signature (picture, kind, "Delete") with separators.
// Answers false when a deletion couldn't rewrite the index.
bool sig_manager_list(Gui* gui, const std::vector<Sig>& list, Rgba kind_colour);

// The kind's name in the Settings list: "Typed", "From a picture" or "Drawn".
const char* sig_kind_label(std::string_view kind);

}  // namespace norvane
