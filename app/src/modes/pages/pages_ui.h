// Pages mode's pieces of the window: the start of each Pages frame, the keys that
// turn pages and insert a blank one in every mode, the thumbnail context menu of the
// sidebar, the Insert menu, and the Extract and file dialogs, which are polled each
// frame while they are up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modes/pages/page_rules.h"
#include "platform/file_dialog.h"

namespace norvane {

struct AppState;
struct Doc;
struct FrameKeys;

// What a dialog of Pages mode does with its answer.
struct PagesDialog {
  enum class Kind { Extract, InsertFiles, SplitFolder };
  Kind kind = Kind::Extract;
  std::unique_ptr<platform::FileDialog> dialog;
  std::vector<std::uint64_t> pages;  // Extract: the pages to write
  std::uint64_t gap = 0;             // InsertFiles: where the pages go
  std::vector<PageRange> plan;       // SplitFolder: the parts to write
};

// Every Pages frame: one batch of the pointer input the automation queued.
void pages_frame_start(AppState& app, Doc& doc);

// Ctrl+L, Ctrl+R (turn the target pages) and Ctrl+Shift+N (a blank page after them).
void pages_shortcut_keys(FrameKeys& keys, AppState& app, Doc& doc);
// In Pages mode: Delete or Backspace (handled by the caller's binding), Ctrl+A and the
// navigation keys.
void pages_mode_keys(FrameKeys& keys, AppState& app, Doc& doc, bool delete_pressed);

// The entries of a sidebar thumbnail's context menu, and the chosen entry carried out
// on that page (after the list is drawn, as it changes the pages).
enum class ThumbAction { RotateLeft, RotateRight, InsertBlank, Extract, Delete };
std::optional<ThumbAction> pages_thumbnail_menu(const Doc& doc);
void pages_thumbnail_action(AppState& app, Doc& doc, std::uint64_t page, ThumbAction action);
// Blank Page, Pages from a File…, Images… (after the page `after`).
void insert_menu(AppState& app, Doc& doc, std::uint64_t after);

// The save dialog for the target pages, then the extract; nothing under automation.
void pages_extract_dialog(AppState& app, Doc& doc, std::vector<std::uint64_t> pages);
// The open dialog for PDFs and pictures (or pictures only), then the insertion.
void pages_pick_files(AppState& app, Doc& doc, std::uint64_t gap, bool images_only);
// The folder dialog for the parts of a split, then the split; nothing under automation.
void pages_pick_split_folder(AppState& app, Doc& doc, std::vector<PageRange> plan);
// Looks at the dialogs of every document once a frame.
void poll_pages_dialogs(AppState& app);

// The chosen extract path, with ".pdf" added when its file name has no extension.
std::filesystem::path extract_chosen_path(std::filesystem::path chosen);

}  // namespace norvane
