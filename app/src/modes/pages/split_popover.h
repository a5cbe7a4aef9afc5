// The body of the Split popover: every few pages or at the selected pages, how many
// files that makes, and the folder the parts go to.
#pragma once

#include <cstdint>
#include <string>

namespace norvane {

struct AppState;
struct Doc;

// Drawn every frame while the popover is open; asks for the folder and splits.
void split_dialog(AppState& app, Doc& doc);
// "Pages per file" with "−", the number and "+", kept within 1 … max(pages − 1, 1).
void split_dialog_pages_field(Doc& doc);
// "Choose Folder…" (enabled from two parts on; true when clicked) and "Cancel".
bool split_dialog_buttons(bool can_split);

// The count line under the choice.
std::string split_count_text(std::uint64_t parts);
// The largest number of pages per file.
std::uint64_t split_pages_bound(std::uint64_t page_count);

}  // namespace norvane
