// The lines of a text box: its text split at every line feed, empty pieces kept (an
// empty text is one empty line; a text ending in a line feed ends with an empty line).
#pragma once

#include <string_view>
#include <vector>

namespace norvane {

inline std::vector<std::string_view> markup_text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace norvane
