#include "shell/app_main.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/version.h"
#include "documents/save.h"
#include "export/export_process.h"
#include "pdf/draw_process.h"
#include "pdf/draw_protocol.h"
#include "pdf/work_process.h"
#include "pdf/worker.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/replace_file.h"
#include "platform/terminate_signal.h"
#include "samples/sample.h"
#include "samples/sample_jobs.h"
#include "selftest/selftest.h"
#include "shell/shell.h"
#include "shell/startup_phases.h"
#include "updater/update_state.h"

namespace norvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kWaitPid{20000};

// Ends the program's PDF threads before static objects go away. A thread caught in
// one page for long is given only a short wait.
int finish(int code, std::chrono::milliseconds wait = std::chrono::seconds(20)) {
  std::fflush(stdout);
  if (!pdf_threads_wait_ended(wait)) {
    remove_unfinished_saves();  // never a stray temporary file, never a half-replaced file
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}

bool has_arg(const std::vector<std::string>& args, std::string_view what) {
  for (const auto& a : args) {
    if (a == what) return true;
  }
  return false;
}

void append_update_log_hook(const std::string& line) { append_update_log(line); }

// The self-test: no window; the report goes to standard output, and the status is 0
// only when every check passed. A PDF thread that stops mid-run ends it as a failure.
int run_self_test() {
  bool ok = false;
  try {
    ok = selftest_run();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return finish(1);
  }
  return finish(ok ? 0 : 1);
}

int run_make_sample(const std::vector<std::string>& args, std::size_t i) {
  // Standard output and error are the console already: nothing to attach.
  // Only a missing output is wrong use; words after the page count are not looked at.
  if (i + 1 >= args.size()) {
    std::fputs("usage: --make-sample <out.pdf> [pages]\n", stderr);
    return 2;
  }
  // A whole number after the output is the chapters document's page count (0 too; the
  // chapters limit is the builder's to tell); any other word there is no page count,
  // and the report is written.
  const std::optional<std::uint64_t> pages =
      i + 2 < args.size() ? parse_page_count(args[i + 2]) : std::optional<std::uint64_t>();
  auto worker = worker_spawn();
  if (!worker) {
    std::fprintf(stderr, "%s\n", worker.error().c_str());
    return finish(1);
  }
  const std::string& out = args[i + 1];
  std::optional<Expected<PdfBytes>> answer;
  try {
    answer.emplace(worker_call_sync(**worker, make_sample_job(pages)));
  } catch (const std::exception& e) {
    // The PDF thread stopped, or the build failed inside: that ends the program.
    std::fprintf(stderr, "%s\n", e.what());
    worker_stop(std::move(*worker));
    return finish(1);
  }
  Expected<PdfBytes>& bytes = *answer;
  int result = 0;
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.error().c_str());
    result = 1;
  } else if (auto written = platform::replace_file(out, *bytes); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    result = 1;
  } else {
    std::printf("wrote %s\n", out.c_str());
  }
  worker_stop(std::move(*worker));
  return finish(result);
}

// The window's step of the start: opens the window and runs its event loop until
// the window closes.
int open_window(PendingWorker worker, std::vector<std::string> files, Clock::time_point launch) {
  bool stuck = false;
  const int code = run_window(std::move(worker), std::move(files), launch, stuck);
  // Ended by SIGTERM, the program is gone within seconds even while a long job runs.
  const auto wait = stuck                             ? std::chrono::milliseconds(500)
                    : platform::terminate_requested() ? std::chrono::milliseconds(3000)
                                                      : std::chrono::milliseconds(20000);
  return finish(code, wait);
}

}  // namespace

void show_fatal_error(const char* message) { platform::show_error_box(message); }

std::optional<std::uint32_t> parse_wait_pid(std::string_view text) {
  const auto pid = parse_unsigned<std::uint32_t>(text);
  if (!pid || *pid == 0 || *pid > static_cast<std::uint32_t>(INT32_MAX)) return std::nullopt;
  return pid;
}

std::vector<std::string> command_line_files(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a.rfind("--", 0) != 0) files.push_back(a);
  }
  return files;
}

std::string wait_pid_log_line(std::uint32_t pid, bool quit) {
  return "waited for the previous copy (" + std::to_string(pid) + ") to quit: " + (quit ? "it quit" : "timed out");
}

int app_main(int argc, char** argv) {
  // The drawing process of a running copy (pdf/draw_process.h): no window, no set-up
  // beyond PDFium's.
  if (argc == 2 && std::string_view(argv[1]) == kDrawProcessArg) return draw_process_main();
  // A work process (pdf/work_process.h): one order of printing, a picture or a copy.
  if (argc == 2 && std::string_view(argv[1]) == kWorkProcessArg) return export_process_main();
  const Clock::time_point launch = Clock::now();
  startup_phase("main");
  const std::vector<std::string> args(argv + 1, argv + argc);
  (void)platform::program_path();  // read once, before an update can move the file

  if (!args.empty()) {
    if (has_arg(args, "--version")) {
      std::printf("%s\n", version_line().c_str());
      return finish(0);
    }
    if (has_arg(args, "--self-test")) return run_self_test();
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--make-sample") return run_make_sample(args, i);
    }
    for (const auto& a : args) {
      if (a.rfind("--wait-pid=", 0) != 0) continue;
      if (const auto pid = parse_wait_pid(std::string_view(a).substr(11))) {
        bool quit = false;
        if (platform::wait_for_process(*pid, kWaitPid, quit)) append_update_log_hook(wait_pid_log_line(*pid, quit));
      }
      break;
    }
  }
  // NORVANE_AUTOMATION and NORVANE_TIMING ask for the parent's console: on Linux the
  // standard streams are inherited, so there is nothing to attach.

  std::vector<std::string> files = command_line_files(args);
  // PDFium is set up while the window is made; the window step waits for it.
  PendingWorker worker = std::async(std::launch::async, [] {
    auto spawned = worker_spawn();
    // A drawing process is made ready now, so that the first heavy page (and every
    // later document's) is drawn without waiting for a process's start.
    if (spawned) worker_keep_draw_process_ready(**spawned);
    startup_phase("PDFium");
    return spawned;
  });
  return open_window(std::move(worker), std::move(files), launch);
}

}  // namespace norvane
