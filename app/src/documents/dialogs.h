// The modal cards above the document view: one card shape (a dimmed backdrop, a
// centred card with title, text, optional content and a right-to-left button row) and
// the windows the frame shows with it: the message dialog, the save-changes prompt,
// Settings and Help.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/theme.h"

namespace norvane {

struct AppState;

// Answers of the save-changes prompt's buttons.
enum class SaveAnswer { None = 0, Save = 1, DontSave = 2, Cancel = 3 };

// What one shown card reports in this frame.
struct CardResult {
  bool close_request = false;  // backdrop clicked, or Escape on the topmost card
};

// The inside of a card: title, text, the content routine, then the button row (laid out
// from the right edge leftwards). `content_width` fixes the width the text wraps to.
void dialog_frame(float content_width, const std::string& title, const std::string& text, Rgba title_colour,
                  Rgba text_colour, const std::function<void()>& content, const std::function<void()>& buttons);

// Shows one card with its backdrop for this frame. `topmost` lets Escape close it (the
// press is then taken out of the frame's keys). Inside, items have no vertical spacing
// between them but what the card leaves itself.
CardResult show_card(const char* id, bool topmost, const std::function<void()>& inside);

// The button rows. The save prompt's reads "Save", "Don’t Save", "Cancel" from left to
// right; when several are clicked in one frame Save wins over Don’t Save over Cancel.
bool ok_button_row();
SaveAnswer save_prompt_buttons();
bool done_button_row();
// "Cancel" and the action's accent button, the action rightmost.
struct ActionRow {
  bool cancel = false, action = false;
};
ActionRow cancel_action_row(const char* action);

// The buttons of the cards drawn in the last frame, with their screen rectangles: what
// a script or a test clicks.
struct CardButton {
  std::string label;
  float min_x, min_y, max_x, max_y;
};
const std::vector<CardButton>& card_buttons();

// The card colours of the theme in force.
Rgba dialog_title_colour(bool dark);
Rgba dialog_text_colour(bool dark);

// The per-frame step that shows the application's windows and carries out the dialog
// requests: the message dialog, the save-changes prompt, full screen, the Open and
// combine dialogs, Settings and Help.
void app_windows(AppState& app);

}  // namespace norvane
