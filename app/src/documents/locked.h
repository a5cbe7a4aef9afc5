// The page area of a locked tab: a prompt for the password of a protected file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ui/theme.h"

namespace norvane {

class Gui;
struct LockedFile;

inline constexpr const char* kWrongPassword = "That password isn’t right.";

// The colours of the prompt's title, text line, lock glyph and error line.
struct PromptColours {
  Rgba title, text, glyph, error;
};
PromptColours locked_prompt_colours(bool dark);

// The prompt in a card centred in the current window's free area. `submit` is set in
// the frame in which the person asked to open the file.
void locked_tab_panel(Gui* gui, LockedFile& locked, bool& submit);

// The prompt's column: lock, "“{name}” is protected", the line under it, the password
// field with its Open button, and the error line when there is one.
void password_prompt(Gui* gui, const PromptColours& colours, const std::filesystem::path& path, std::string& password,
                     const std::optional<std::string>& error, bool& submit);

// A masked field bound to the password, asking for the keyboard focus while nothing
// else holds it, and the Open button. Enter in the field or the button sets `submit`.
void password_field_row(std::string& password, bool& submit);

}  // namespace norvane
