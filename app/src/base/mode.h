// The document modes of the mode row.
#pragma once

#include <string_view>

namespace norvane {

enum class Mode { View, Annotate, Fill, Edit, Pages };

// The mode's name as the automation state lines write it.
constexpr std::string_view mode_debug(Mode mode) {
  switch (mode) {
    case Mode::View: return "View";
    case Mode::Annotate: return "Annotate";
    case Mode::Fill: return "Fill";
    case Mode::Edit: return "Edit";
    case Mode::Pages: return "Pages";
  }
  return "View";
}

}  // namespace norvane
