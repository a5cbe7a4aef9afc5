/*
 * Measures the time from the creation of the process to the first up-to-date page preview and
 * prints it once. report_first_page is the way in: it returns early until the active document
 * qualifies, then takes the figure from ms_since_process_start, which reads the kernel's start
 * time through stat_start_ticks. The same figure goes on to startup_phases_write, so both printed
 * lines count from the same launch moment.
 */
#include "shell/startup_timing.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/tabs.h"
#include "shell/startup_phases.h"
#include "view/view_tiles.h"

namespace norvane {

std::optional<std::uint64_t> stat_start_ticks(std::string_view stat) {
  // Fields after the command name: state is field 3, the start time field 22.
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // The command name is field 2, so the first word after its closing parenthesis counts as 3.
  // Searching from the right matters because the name may itself contain a parenthesis or spaces.
  int field = 2;
  while (!rest.empty()) {
    const auto begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    const auto end = std::min(rest.find(' '), rest.size());
    ++field;
    if (field == 22) {
      std::uint64_t ticks = 0;
      const std::string_view word = rest.substr(0, end);
      const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), ticks);
      // The whole word must be a number that fits 64 bits; otherwise the result is none, not a
      // partly read value.
      if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(end);
  }
  return std::nullopt;
}

std::uint64_t ms_since_process_start(std::chrono::steady_clock::time_point launched) {
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto ticks = stat_start_ticks(stat);
  const long per_second = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  // CLOCK_BOOTTIME counts from boot and includes time spent suspended, which is the base the start
  // ticks use too.
  if (ticks && per_second > 0 && ::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
    const std::uint64_t now_ms =
        static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
    // Multiplying before dividing keeps the fraction of a second: 12,345 ticks at 100 per second
    // give 123,450 ms.
    const std::uint64_t start_ms = *ticks * 1000 / static_cast<std::uint64_t>(per_second);
    return now_ms > start_ms ? now_ms - start_ms : 0;
  }
  const auto since = std::chrono::steady_clock::now() - launched;
  return since.count() > 0
             ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count())
             : 0;
}

void report_first_page(AppState& app) {
  if (app.timing_reported) return;
  const Doc* doc = app.active_doc();
  if (!doc) return;
  // Returning here leaves `timing_reported` unset, so a later call tries again.
  if (!preview_is_current(doc->view, doc->view.current_page, doc->file.version)) return;
  // Set before the environment is looked at, so with timing off the checks above also stop after
  // the first success.
  app.timing_reported = true;
  const char* wanted = std::getenv("NORVANE_TIMING");
  if (!wanted || std::string_view(wanted) != "1") return;
  const std::uint64_t ms = ms_since_process_start(app.shared.launched);
  std::fputs(fmt::format("first page drawn {} ms after launch\n", ms).c_str(), stdout);
  std::fflush(stdout);
  startup_phases_write(ms);
}

}  // namespace norvane
