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

// Whether the text reads as a decimal number at all, one that automation_number refuses
// included: NaN, an infinity, a number that overflows or lies beyond the limit. Such a
// number is refused with the word's usage; a text that is no number takes the word's
// default instead.
bool automation_reads_as_number(std::string_view text);

// The words that are numbers, in order, the others left out; none when a word reads as
// a number that can't be used (automation_reads_as_number).
std::optional<std::vector<float>> automation_numbers_among(const std::vector<std::string>& words);

// Says "automation: {word} failed: usage: {usage}", the answer of a word given
// arguments it can't take.
void automation_usage(std::string_view word, std::string_view usage);

}  // namespace norvane
