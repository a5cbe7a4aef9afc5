#include "documents/dialogs.h"
#include "documents/combine_files.h"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "base/settings.h"
#include "documents/closing.h"
#include "documents/dispatch.h"
#include "documents/help.h"
#include "documents/opening.h"
#include "ui/frame_keys.h"
#include "ui/gui.h"
#include "ui/layout_boxes.h"
#include "ui/widgets.h"

namespace norvane {

namespace {

// The Settings card's height beyond its scrolling body (padding, title, section switch,
// button row), with a margin to the window's edges.
constexpr float kSettingsChrome = 230;
// The Help card's height beyond its scrolling body (padding, title, button row), and a
// card's width beyond its content (padding), each with a margin to the window's edges.
constexpr float kHelpChrome = 190;
constexpr float kCardChromeWidth = 48 + 32;

// Enter and Escape with any modifiers, taken from the frame's key list so that no
// other card sees them again.
bool take_enter() {
  FrameKeys& keys = frame_keys();
  bool a = keys.take_any(SDL_SCANCODE_RETURN);
  bool b = keys.take_any(SDL_SCANCODE_KP_ENTER);
  return a || b;
}
bool take_escape() { return frame_keys().take_any(SDL_SCANCODE_ESCAPE); }
// Whether Escape is still in the frame's key list, with any modifiers; the press stays
// there for the topmost card to take.
bool escape_pressed() {
  const std::vector<KeyPress>& presses = frame_keys().presses();
  return std::any_of(presses.begin(), presses.end(), [](const KeyPress& p) { return p.key == SDL_SCANCODE_ESCAPE; });
}

// The item spacing in force around the cards: the card lays its own items out with
// none between them, and gives this back to the bodies of its scroll areas.
ImVec2& outer_item_spacing() {
  static ImVec2 spacing(8, 6);
  return spacing;
}

// A vertical scroll area as wide as the card's content and as high as what it holds,
// but at least `min_height` and at most `max_height`; its body is laid out with the
// usual item spacing.
void card_scroll_area(const char* id, float width, float max_height, const std::function<void()>& body,
                      float min_height = 0) {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID height_id = ImGui::GetID(fmt::format("{}-height", id).c_str());
  // The height the body took in the last frame; the most on the first.
  const float height =
      std::clamp(storage->GetFloat(height_id, max_height), std::min(min_height, max_height), max_height);
  ImGui::BeginChild(id, ImVec2(width, std::max(height, 1.0f)), false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, outer_item_spacing());
  body();
  ImGui::PopStyleVar();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float used = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
  ImGui::EndChild();
  storage->SetFloat(height_id, used);
}

struct CardButtons {
  int frame = -1;
  std::vector<CardButton> buttons;
};
CardButtons& recorded_buttons() {
  static CardButtons b;
  return b;
}

// Places the next widget so that it ends at the row's right edge as it stood last
// frame, and moves the edge left past it afterwards.
class RightToLeftRow {
 public:
  RightToLeftRow()
      : right_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x), y_(ImGui::GetCursorScreenPos().y) {}
  template <class F>
  Response add(const char* key, F&& widget) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    ImGuiID id = ImGui::GetID(key);
    float w = storage->GetFloat(id, 80.0f);
    ImGui::SetCursorScreenPos(ImVec2(right_ - w, y_));
    Response r = widget();
    CardButtons& rec = recorded_buttons();
    if (rec.frame != ImGui::GetFrameCount()) {
      rec.frame = ImGui::GetFrameCount();
      rec.buttons.clear();
    }
    rec.buttons.push_back(CardButton{key, r.min.x, r.min.y, r.max.x, r.max.y});
    note_layout_box(std::string("button ") + key, r.min, r.max);
    float real = r.max.x - r.min.x;
    if (real > 0) storage->SetFloat(id, real);
    right_ -= (real > 0 ? real : w) + 8;
    bottom_ = std::max(bottom_, r.max.y);
    return r;
  }
  void finish() {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, y_));
    if (bottom_ > y_) ImGui::Dummy(ImVec2(0, bottom_ - y_));
  }

 private:
  float right_, y_;
  float bottom_ = 0;
};

void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, bool dark) {
  // A soft shadow 12 points down, blurred over 32: eight rings of falling strength.
  paint_soft_shadow(list, min, max, SoftShadow{12, 32, 8, (dark ? 90.0f : 28.0f) / 8 * 1.6f, 8});
}

}  // namespace

const std::vector<CardButton>& card_buttons() {
  CardButtons& rec = recorded_buttons();
  if (rec.frame != ImGui::GetFrameCount() && rec.frame != ImGui::GetFrameCount() - 1) rec.buttons.clear();
  return rec.buttons;
}

Rgba dialog_title_colour(bool dark) { return widget_palette(dark).text; }
Rgba dialog_text_colour(bool dark) { return widget_palette(dark).secondary; }

void dialog_frame(float content_width, const std::string& title, const std::string& text, Rgba title_colour,
                  Rgba text_colour, const std::function<void()>& content, const std::function<void()>& buttons) {
  Gui* gui = Gui::current();
  ImGui::Dummy(ImVec2(content_width, 0));  // fixes the card's width
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content_width);
  if (!title.empty()) {
    if (gui) gui->push_font(FontFamily::Semibold, 20);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(title_colour));
    ImGui::TextWrapped("%s", title.c_str());
    ImGui::PopStyleColor();
    if (gui) gui->pop_font();
  }
  if (!text.empty()) {
    ImGui::Dummy(ImVec2(0, 2));
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(text_colour));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  if (!title.empty() || !text.empty()) ImGui::Dummy(ImVec2(0, 16));
  if (content) content();
  ImGui::Dummy(ImVec2(0, 20));
  ImGui::PushItemWidth(content_width);
  buttons();
  ImGui::PopItemWidth();
}

CardResult show_card(const char* id, bool topmost, const std::function<void()>& inside) {
  CardResult result;
  const bool dark = widgets_dark();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse;

  // The backdrop: the whole window dimmed; it takes clicks and drags.
  std::string backdrop_id = fmt::format("##backdrop-{}", id);
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, (dark ? 110.0f : 60.0f) / 255.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImDrawList* backdrop_list = nullptr;
  // Raised above the panels without taking the focus: focusing every frame would drop
  // a button press held on the card.
  if (ImGui::Begin(backdrop_id.c_str(), nullptr, fixed)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::InvisibleButton("##backdrop", vp->Size);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) result.close_request = true;
    backdrop_list = ImGui::GetWindowDrawList();
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();

  // The card, centred, above its backdrop.
  std::string card_id = fmt::format("##card-{}", id);
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(dark ? rgb(39, 39, 39) : rgb(255, 255, 255)));
  ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(dark ? rgb(56, 56, 56) : rgb(227, 227, 227)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
  // Inside the card the spaces between items are the ones it leaves itself, 8 across.
  const ImVec2 outer_spacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
  if (ImGui::Begin(card_id.c_str(), nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    if (backdrop_list) paint_shadow(backdrop_list, pos, ImVec2(pos.x + size.x, pos.y + size.y), dark);
    const ImVec2 saved = outer_item_spacing();
    outer_item_spacing() = outer_spacing;
    inside();
    outer_item_spacing() = saved;
  }
  ImGui::End();
  ImGui::PopStyleVar(4);
  ImGui::PopStyleColor(2);

  // Escape closes the topmost card while no popup is open, and is then used up.
  if (topmost && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId) && take_escape()) result.close_request = true;
  return result;
}

bool ok_button_row() {
  RightToLeftRow row;
  bool ok = row.add("OK", [] { return accent_button(nullptr, "OK", true); }).clicked;
  row.finish();
  return ok;
}

SaveAnswer save_prompt_buttons() {
  RightToLeftRow row;
  SaveAnswer answer = SaveAnswer::None;
  // Added from the right edge leftwards; of several clicked in one frame the last wins.
  if (row.add("Cancel", [] { return plain_button(nullptr, "Cancel", true); }).clicked) answer = SaveAnswer::Cancel;
  if (row.add("Don’t Save", [] { return plain_button(nullptr, "Don’t Save", true); }).clicked)
    answer = SaveAnswer::DontSave;
  if (row.add("Save", [] { return accent_button(nullptr, "Save", true); }).clicked) answer = SaveAnswer::Save;
  row.finish();
  return answer;
}

ActionRow cancel_action_row(const char* action) {
  RightToLeftRow row;
  ActionRow answer;
  answer.action = row.add(action, [action] { return accent_button(nullptr, action, true); }).clicked;
  answer.cancel = row.add("Cancel", [] { return plain_button(nullptr, "Cancel", true); }).clicked;
  row.finish();
  return answer;
}

bool done_button_row() {
  RightToLeftRow row;
  bool done = row.add("Done", [] { return accent_button(nullptr, "Done", true); }).clicked;
  row.finish();
  return done;
}

void app_windows(AppState& app) {
  const bool dark = widgets_dark();
  const Rgba title = dialog_title_colour(dark), text = dialog_text_colour(dark);
  // The last open card of the frame is the topmost: its close request takes Escape. The
  // message dialog, Settings and Help also close on an Escape still in the frame's keys,
  // whichever card is on top.
  const bool help = app.help_open, settings = app.settings_open.has_value(), prompt = app.save_prompt.has_value();
  const bool notice = app.shared.error_notice.has_value();
  const bool question = app.save_question.has_value();

  // 1. The message dialog.
  if (notice) {
    bool ok = false, repair = false;
    ErrorNotice shown = *app.shared.error_notice;
    CardResult card = show_card("message", !prompt && !question && !settings && !help, [&] {
      dialog_frame(420, shown.title, shown.detail, title, text, nullptr, [&] {
        if (shown.repaired) {
          const ActionRow row = cancel_action_row("Open Repaired Copy");
          repair = row.action;
          ok = row.cancel;
        } else {
          ok = ok_button_row();
        }
      });
    });
    if (repair) {
      app.shared.error_notice.reset();
      open_repaired_copy(app, shown.repaired);
    } else if (ok || card.close_request || take_enter() || escape_pressed()) {
      app.shared.error_notice.reset();
    }
  }

  // 2. The save-changes prompt.
  if (prompt) {
    auto [index, quitting] = *app.save_prompt;
    std::string name = index < app.tabs.size() ? tab_title(app.tabs[index]) : std::string();
    SaveAnswer answer = SaveAnswer::None;
    CardResult card = show_card("save-prompt", !settings && !help, [&] {
      dialog_frame(440, fmt::format("Save changes to “{}”?", name), "Your changes will be lost if you don’t save them.",
                   title, text, nullptr, [&] { answer = save_prompt_buttons(); });
    });
    if (card.close_request) answer = SaveAnswer::Cancel;
    if (answer != SaveAnswer::None) answer_save_prompt(app, answer);
  }

  // 2b. The question a save asks before it writes.
  if (question) {
    std::string heading, detail;
    if (app.save_question->kind == SaveQuestion::Kind::Stale) {
      heading = fmt::format("{} was changed by another program since it was opened. Save over it?",
                            file_name_text(app.save_question->path));
      detail = "To keep both, cancel and use Save As.";
    } else {
      heading = "Saving will make the signatures in this document invalid.";
    }
    ActionRow row;
    CardResult card = show_card("save-question", !settings && !help, [&] {
      dialog_frame(440, heading, detail, title, text, nullptr, [&] { row = cancel_action_row("Save"); });
    });
    if (row.action || (!settings && !help && take_enter()))
      answer_save_question(app, true);
    else if (row.cancel || card.close_request)
      answer_save_question(app, false);
  }

  // 3. Full screen.
  if (app.full_screen_request) {
    bool on = *app.full_screen_request;
    app.full_screen_request.reset();
    app.full_screen = on;
    if (app.shared.gui) app.shared.gui->platform().set_full_screen(on);
  }

  // 4. The Open dialog.
  if (app.open_dialog_wanted) {
    app.open_dialog_wanted = false;
    open_file_dialog(app);
  }

  // 5. Combine Files / Images to PDF.
  if (app.combine_request) {
    bool images_only = *app.combine_request;
    app.combine_request.reset();
    combine_files_dialog(app, images_only);
  }

  // 6. Settings.
  if (app.settings_open) {
    bool done = false;
    std::size_t section = static_cast<std::size_t>(app.settings_open->section);
    std::optional<std::size_t> chosen;
    // The body keeps one height whatever the section, so the card keeps its size and
    // place when the section changes: the most that leaves the card whole in the window.
    const float body_h = std::clamp(ImGui::GetMainViewport()->Size.y - kSettingsChrome, 120.0f, 400.0f);
    CardResult card = show_card("settings", !help, [&] {
      dialog_frame(
          520, "Settings", "", title, text,
          [&] {
            chosen = segmented_control({"General", "Signatures", "Updates"}, section, 32);
            ImGui::Dummy(ImVec2(0, 8));
            card_scroll_area(
                "##settings-body", 520, body_h, [&] { settings_window_body(app, section); }, body_h);
          },
          [&] { done = done_button_row(); });
    });
    if (done || card.close_request || escape_pressed()) {
      save_prefs(app.shared.prefs);
      app.settings_open.reset();
    } else if (chosen) {
      app.settings_open->section = static_cast<int>(*chosen);
    }
  }

  // 7. Help.
  if (app.help_open) {
    bool done = false;
    // At most 620 points wide and a 520-point body, less in a smaller window: the card
    // stays whole inside it, Done included, and its text wraps to the narrower width.
    const ImVec2 room = ImGui::GetMainViewport()->Size;
    const float help_w = std::clamp(room.x - kCardChromeWidth, 200.0f, 620.0f);
    const float help_h = std::clamp(room.y - kHelpChrome, 120.0f, 520.0f);
    CardResult card = show_card("help", true, [&] {
      dialog_frame(
          help_w, "Norvane Help", "", title, text,
          [&] {
            card_scroll_area("##help-body", help_w, help_h,
                             [&] { help_window_body(title, text, widget_palette(dark).disabled); });
          },
          [&] { done = done_button_row(); });
    });
    if (done || card.close_request || escape_pressed()) app.help_open = false;
  }
}

}  // namespace norvane
