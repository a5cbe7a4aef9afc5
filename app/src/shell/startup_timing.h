// The start-up timing line: how long after the process began the first page of the
// active document was drawn, written once when NORVANE_TIMING is "1".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvane {

struct AppState;

// The start time field of a /proc/PID/stat line (clock ticks after boot); none when
// the line does not have it. The command name in parentheses may hold any bytes.
std::optional<std::uint64_t> stat_start_ticks(std::string_view stat);

// Whole milliseconds from the process's creation to now, 0 when the clock is earlier;
// from `launched` when the creation time can't be read.
std::uint64_t ms_since_process_start(std::chrono::steady_clock::time_point launched);

// Once the active document shows a preview of its current page at its edit version and
// Dark Pages state: marks the moment as seen and, when NORVANE_TIMING is exactly "1",
// writes "first page drawn {} ms after launch". Nothing more in the program's life.
void report_first_page(AppState& app);

}  // namespace norvane
