// Edit mode on the page: the pointer input over the pages and what is drawn over them,
// with the inline text editor last.
#pragma once

#include <optional>
#include <string>

#include <imgui.h>

#include "ui/gui.h"
#include "view/view_frame.h"

namespace norvane {

struct AppShared;
struct Doc;

// The page view's Edit input of one frame: true when it took the pointer. A selection
// made at another edit version is dropped first.
bool edit_page_input(AppShared& shared, Doc& doc, const PageArea& area, const AreaResponse& response);

// Edit mode's drawing over the laid-out pages; the inline editor, whatever the tool,
// comes last.
void edit_overlays(AppShared& shared, Doc& doc, const PageArea& area);

// The editor's text size in pixels: the size in points at the page's scale, 4 to 400.
float editor_font_px(double size, float scale);
// The editor's box on the screen: from 3 pixels left of the baseline start and a line's
// ascent above it, wide enough for the laid-out text with room to type (never narrower
// than a replaced line, nor than 80 pixels at scale 1), one line high at least.
ViewRect editor_box(ImVec2 anchor, float scale, float size_px, ImVec2 laid, std::optional<double> replace_width);

// The editor's face for a standard font: the family "norva-{font}" once loaded; the
// first asking of a run loads it (one try per family per run) and asks for another
// frame. Null until then, and always when no face could be read.
ImFont* editor_face(Gui& gui, const std::string& standard_font);

}  // namespace norvane
