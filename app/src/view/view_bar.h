// The view bar along the bottom of the window: the page field with its go-to-page
// entry, the status message, and the zoom buttons with the zoom menu.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/text.h"
#include "view/view.h"

namespace norvane {

struct DocFile;

// The zoom factor after one step in or out from the resolved zoom.
float zoom_step_factor(float px_per_pt, bool in);
// Steps the zoom in or out (a fit mode becomes Scale).
void zoom_step(ViewState& view, bool in);

// The page number typed into the go-to-page entry: an optional "+" and decimal digits
// fitting 64 bits, white space around; none for anything else.
std::optional<std::uint64_t> parse_goto_page(std::string_view text);
// The jump the entry asks for: page n (0 counts as 1) clamped to the document.
std::optional<PageJump> goto_page_jump(std::string_view text, std::uint64_t page_count);

// Chooses a page layout as the zoom menu does: two-up layouts fit the page when the
// zoom was a Scale; the current page stays in view from its top.
void choose_layout(ViewState& view, PageLayout layout);

// The bar for one document; `goto_entry` is the window's go-to-page entry.
void view_bar_ui(ViewState& view, DocFile& file, std::optional<StatusLine>& status, bool pages_mode,
                 std::optional<std::string>& goto_entry, PageLayout& remembered_layout);

void goto_page_field(DocFile& file, ViewState& view, std::optional<std::string>& goto_entry);
// The four page-layout rows of a menu, the current one checked: a click chooses the
// layout (choose_layout) and remembers it for new documents.
void layout_rows(ViewState& view, PageLayout& remembered_layout);
void zoom_menu(ViewState& view, PageLayout& remembered_layout);

}  // namespace norvane
