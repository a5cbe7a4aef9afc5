// The Help window's page: the modes, the keyboard shortcuts, touch input and the
// version line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/theme.h"

namespace norvane {

// The shortcut table as (action, keys) rows, in the order shown.
const std::vector<std::pair<const char*, const char*>>& help_shortcuts();

// "Version {version} ({build}) · PDFium {build} · " and the maker's notice.
std::string help_version_line();

void help_window_body(Rgba main, Rgba secondary, Rgba third);

}  // namespace norvane
