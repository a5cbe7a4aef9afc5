// The page view of one open document, drawn once per frame in the central panel:
// layout, pages with their previews and tiles, search matches and the selection, the
// mode's input and overlays, panning, links, cursors, scrollbars and banners.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/mode.h"
#include "base/text.h"
#include "pdf/doc_file.h"
#include "view/view.h"

namespace norvane {

struct AppShared;
struct PagesState;
struct Doc;

// The parts of an open document that the page view works on.
struct ViewDocRef {
  DocFile& file;
  ViewState& view;
  Mode& mode;
  std::optional<StatusLine>& status;
  bool restricted = false;      // the document limits changes
  PagesState* pages = nullptr;  // Pages mode's selection and grid state
  Doc* owner = nullptr;         // the whole document, for the modes' input, overlays and commits
};

// What the frame hands to the modes: this frame's slots and the view rectangle.
struct PageArea {
  std::span<const PageSlot> slots;
  ViewRect view;
};

// The page area's interaction in this frame.
struct AreaResponse {
  bool hovered = false;
  bool clicked = false;  // primary press and release without a drag
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
};

void view_ui(AppShared& shared, ViewDocRef doc);

// The current mode's pointer handling; true when it took this frame's pointer input.
bool view_mode_input(AppShared& shared, ViewDocRef doc, const PageArea& area, const AreaResponse& response);
// The current mode's drawing over the pages, clipped to the view.
void view_mode_overlays(AppShared& shared, ViewDocRef doc, const PageArea& area);
// Finishes what the current mode holds half-done; harmless when nothing is.
void commit_pending_edit(AppShared& shared, ViewDocRef doc);
// Switches the document to `mode`: when it differs, what the old mode holds is
// committed first; nothing happens when the mode is already `mode`.
void set_mode(AppShared& shared, ViewDocRef doc, Mode mode);

// Brings the current search match into view when asked to (before the page view runs).
void view_scroll_to_search_match(AppShared& shared, ViewDocRef doc);

// The logic pass's part for one open document: its search and render results.
void view_poll_search(ViewDocRef doc);

// Whether every page laid out in the last frame shows a preview of the current version
// (or failed to render): what the automation's "rendered" wait looks for.
bool view_rendered(const ViewState& view, std::uint64_t version);

// The banner the page view shows over the current page in View mode, as "{key}: {text}"
// (the key one of "repair", "restricted", "fields", "scan"), or none.
std::optional<std::string> view_banner_text(const ViewDocRef& doc);

}  // namespace norvane
