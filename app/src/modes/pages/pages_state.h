// The per-document state of Pages mode: the page selection with its anchor, the grid
// layout of the last frame, and what the grid, the drag and the tool row carry from
// one frame to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <deque>
#include <memory>

#include <imgui.h>

#include "ui/gui.h"

namespace norvane {

struct PagesDialog;  // a file or save dialog of Pages mode while it is up

// The page grid's geometry for one frame, in GUI points from the top-left corner of
// the grid's content.
struct GridLayout {
  std::vector<std::pair<float, float>> thumb_sizes;  // width, height per page
  std::vector<std::pair<float, float>> rows;         // top, height per row
  std::uint64_t page_count = 0;
  std::uint64_t columns = 1;
  float column_width = 0;
  float total_height = 56;
};

// The selected pages (ascending, no repeats) and the page Shift ranges start from.
struct PageSelection {
  std::set<std::uint64_t> pages;
  std::optional<std::uint64_t> anchor;
};

// A page's box (x0, y0, x1, y1) and rotation, as the grid saw it at a version.
struct PageBoxEntry {
  float box[4] = {0, 0, 0, 0};
  std::uint16_t rotation = 0;
  bool operator==(const PageBoxEntry&) const = default;
};

struct PagesState {
  PageSelection selection;
  std::optional<std::uint64_t> drop_gap;
  std::optional<std::uint64_t> scroll_to_page;
  std::optional<std::uint64_t> first_changed;  // first page an operation may have changed
  GridLayout last_layout;
  std::vector<PageBoxEntry> prev_page_boxes;
  std::uint64_t boxes_version = 0;
  std::vector<bool> keep_preview;
  std::optional<std::vector<std::uint64_t>> dragging;
  std::optional<ImVec2> drag_pointer;
  // Whether the last press moved past the drag threshold before its release: the press
  // after it is no double-click, however soon it comes.
  bool last_press_dragged = false;
  std::optional<float> scroll_request;
  float scroll_offset = 0;
  float viewport_height = 0;
  ImVec2 grid_origin{0, 0};
  std::optional<std::pair<ImVec2, ImVec2>> viewport;
  float thumb_size = 0;  // 0: not read from the settings yet
  bool files_hovered = false;
  bool entered = false;
  std::optional<std::string> popover_request;  // "insert" or "split"
  std::uint64_t split_pages_per_file = 0;
  bool split_at_selected = false;
  // Pointer input the automation queued for the grid: one batch a frame.
  std::deque<std::vector<InjectedEvent>> input_batches;
  std::shared_ptr<PagesDialog> dialog;
};

}  // namespace norvane
