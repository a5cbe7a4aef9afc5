// Base64 of the standard alphabet with its closing "=" characters required exactly and
// no stray bits in the last character, as the release key and signatures are written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The bytes of the text exactly as written (no trimming); none when it isn't Base64.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace norvane
