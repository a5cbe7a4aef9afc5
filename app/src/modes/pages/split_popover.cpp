/*
 * Draws the split choice and turns it into a list of page ranges. The widgets write straight into
 * the document's Pages state, and the plan is worked out from that state after they have run, so
 * the count line and the button match what was chosen in the same frame. A click closes the
 * popover and hands the ranges on to the folder picker.
 */
#include "modes/pages/split_popover.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "modes/pages/page_rules.h"
#include "modes/pages/pages_ui.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// The selection set iterates in ascending order, so the split points reach plan_split sorted and
// without duplicates.
std::vector<PageRange> current_plan(const Doc& doc) {
  const PagesState& s = doc.pages;
  const std::vector<std::uint64_t> selected(s.selection.pages.begin(), s.selection.pages.end());
  return plan_split(doc.file.page_count(), s.split_at_selected, s.split_pages_per_file, selected);
}

}  // namespace

std::string split_count_text(std::uint64_t parts) {
  return parts >= 2 ? fmt::format("Makes {} files.", parts) : std::string("That gives one file.");
}

// One page fewer than the document still leaves two files: 10 pages give a bound of 9, a split
// into 9 and 1. It never falls below 1, which keeps the clamp's range valid for an empty document.
std::uint64_t split_pages_bound(std::uint64_t page_count) { return page_count > 2 ? page_count - 1 : 1; }

void split_dialog_pages_field(Doc& doc) {
  std::uint64_t& n = doc.pages.split_pages_per_file;
  const std::uint64_t bound = split_pages_bound(doc.file.page_count());
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Pages per file");
  ImGui::SameLine(0, 6);
  if (ImGui::Button("\xE2\x88\x92") && n > 1) --n;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70);
  const std::uint64_t low = 1;
  ImGui::DragScalar("##per-file", ImGuiDataType_U64, &n, 0.1f, &low, &bound, "%llu", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  if (ImGui::Button("+") && n < bound) ++n;
  // The stored number may date from a larger page count, so it is clamped even when no widget was
  // touched: 20 becomes 9 in a document of 10 pages.
  n = std::clamp<std::uint64_t>(n, 1, bound);
}

bool split_dialog_buttons(bool can_split) {
  const bool chosen = accent_button(nullptr, "Choose Folder…", can_split).clicked;
  ImGui::SameLine();
  if (plain_button(nullptr, "Cancel", true).clicked) ImGui::CloseCurrentPopup();
  return chosen;
}

void split_dialog(AppState& app, Doc& doc) {
  PagesState& s = doc.pages;
  const bool dark = widgets_dark();
  ImGui::Dummy(ImVec2(300, 4));
  {
    const char* heading = "Split into Several PDFs";
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 ts = text_size(FontFamily::Semibold, 15, heading);
    paint_text(ImGui::GetWindowDrawList(), FontFamily::Semibold, 15, at,
               dark ? Rgba{243, 243, 243, 255} : Rgba{27, 27, 27, 255}, heading);
    ImGui::Dummy(ts);
  }
  ImGui::Dummy(ImVec2(0, 8));
  // Zero is replaced here because the field that clamps the number isn't drawn while splitting at
  // the selected pages.
  if (s.split_pages_per_file == 0) s.split_pages_per_file = 1;
  if (ImGui::RadioButton("Every few pages", !s.split_at_selected)) s.split_at_selected = false;
  if (ImGui::RadioButton("At the selected pages", s.split_at_selected)) s.split_at_selected = true;
  ImGui::Dummy(ImVec2(0, 6));
  if (s.split_at_selected)
    hint_label("Each selected page starts a new file.");
  else
    split_dialog_pages_field(doc);
  const std::vector<PageRange> plan = current_plan(doc);
  ImGui::Dummy(ImVec2(0, 6));
  hint_label(split_count_text(plan.size()).c_str());
  ImGui::Dummy(ImVec2(0, 12));
  if (!split_dialog_buttons(plan.size() >= 2)) return;

  ImGui::CloseCurrentPopup();
  std::vector<PageRange> parts = current_plan(doc);
  if (parts.size() < 2) {
    set_status(doc.status, "That gives just one part.");
    return;
  }
  pages_pick_split_folder(app, doc, std::move(parts));
}

}  // namespace norvane
