// How the automation's words read numbers and answer arguments they can't take. The
// numbers of automation_number and automation_decimal (selftest/automation.h) are never
// NaN, an infinity or beyond kAutomationNumberLimit either way, so that no word hands
// page geometry a number that is not finite or becomes infinite on the way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

inline constexpr double kAutomationNumberLimit = 1e9;

// The words as numbers (automation_number): none when one is no number, or when there
// are fewer than `least` or more than `most`.
std::optional<std::vector<float>> automation_numbers(const std::vector<std::string>& words, std::size_t least,
                                                     std::size_t most);

// Says "automation: {word} failed: usage: {usage}", the answer of a word given
// arguments it can't take.
void automation_usage(std::string_view word, std::string_view usage);

}  // namespace norvane
