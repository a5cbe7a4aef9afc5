// Edit mode's row under the toolbar: the tool strip (Text, Image, Whiteout, Redact),
// then the current tool's options placed from the right end and a one-line hint.
#pragma once

#include <string>

namespace norvane {

struct AppState;
struct Doc;

// The strip and the options; may change the tool and run the options' actions.
void edit_tool_row(AppState& app, Doc& doc);

// "{} pt": whole sizes without decimals (within 0.05), others with one.
std::string edit_drag_value_format(double size);

// The hint line of the current tool: its text, whether it takes the notice colour, and
// its icon (empty for none).
struct EditHint {
  std::string text;
  bool notice = false;
  const char* icon = "";
};
EditHint edit_hint(const Doc& doc);

}  // namespace norvane
