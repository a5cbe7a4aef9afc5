// UTF-8 helpers shared by the core: lenient decoding and encoding of code points.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane::core {

// The code points of a UTF-8 text; every invalid sequence becomes U+FFFD.
std::vector<char32_t> decode_utf8_lossy(std::string_view text);

// The bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// One code point written as UTF-8.
std::string encode_utf8(char32_t cp);

}  // namespace norvane::core
