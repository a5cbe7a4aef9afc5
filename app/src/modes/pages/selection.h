// The page selection of Pages mode: clicks and keys that change it, the pages an
// action applies to, and what entering and leaving the mode do to it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/mode.h"
#include "modes/pages/pages_state.h"
#include "view/view.h"

namespace norvane {

struct FrameKeys;

struct ClickMods {
  bool ctrl = false;  // Ctrl or the platform command key
  bool shift = false;
};

// The parts of a document the selection rules work on.
struct PagesSelRef {
  PagesState& pages;
  ViewState& view;  // its current page, and the pending jump set on leaving
  Mode mode;
  std::uint64_t page_count;
};

void pages_select_click(PagesSelRef doc, std::uint64_t page, ClickMods mods);
void pages_select_only(PagesSelRef doc, std::uint64_t page);
// The selected pages in Pages mode when some are below the count, else the current
// page alone (clamped to the last page).
std::vector<std::uint64_t> pages_selection_list(PagesSelRef doc);

// The start of every Pages frame: on entry the current page is selected (unless it
// already is) and scrolled to; pages past the end leave the selection.
void pages_enter_frame(PagesSelRef doc);
// Leaving the mode (and before saves, closes and automation commands): a drag ends
// unfinished and the page view is sent to the first selected page.
void pages_leave(PagesSelRef doc);

// Ctrl+A and the navigation keys of Pages mode (with and without Shift).
void pages_navigation_keys(FrameKeys& keys, PagesSelRef doc);

}  // namespace norvane
