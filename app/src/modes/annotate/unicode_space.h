// Unicode white space, as the markup texts are split and trimmed by it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane {

bool is_unicode_space(char32_t c);

// The text between runs of white space; never an empty token.
std::vector<std::string> split_unicode_space(std::string_view text);

// The text without white space at either end.
std::string trim_unicode_space(std::string_view text);

}  // namespace norvane
