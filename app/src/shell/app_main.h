// The program's entry: command line, start-up and the exit path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

int app_main(int argc, char** argv);

// Shows a start failure to the person.
void show_fatal_error(const char* message);

// The process id of `--wait-pid=`: digits with one optional leading "+". Pid 0 and
// ids above the largest process id Linux can have (2^31 − 1) are refused.
std::optional<std::uint32_t> parse_wait_pid(std::string_view text);

// The files to open: every argument that does not begin with "--", in order.
std::vector<std::string> command_line_files(const std::vector<std::string>& args);

// The update-log line of the wait for a previous copy of the program.
std::string wait_pid_log_line(std::uint32_t pid, bool quit);

}  // namespace norvane
