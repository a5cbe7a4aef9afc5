// The automation harness: a script of commands played inside the live window, one
// line at a time, with waits between lines and simulated input.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <imgui.h>

#include "base/expected.h"
#include "ui/gui.h"

namespace norvane {

struct AppState;

using AutomationClock = std::chrono::steady_clock;

// What holds the script back before its next line.
struct Until {
  AutomationClock::time_point deadline;
};
// A shared done flag (the updater's, or a snapshot's), with a deadline.
struct UpdateDone {
  std::shared_ptr<std::atomic<bool>> flag;
  AutomationClock::time_point deadline;
};
struct Frames {
  std::uint32_t count = 0;
};
struct Rendered {
  AutomationClock::time_point deadline;
};
struct DragDone {};
// A condition on the application's state, with a deadline against hangs.
struct Condition {
  std::function<bool(AppState&)> met;
  AutomationClock::time_point deadline;
};
// Until a state line (a tab's, or the active document's finished search) holds the text.
struct StateShows {
  std::string text;
  AutomationClock::time_point deadline;
};
using AutomationWait = std::variant<Until, UpdateDone, Frames, Rendered, DragDone, Condition, StateShows>;

// A pointer path that the raw-input hook plays one point a frame.
struct DragPath {
  std::vector<ImVec2> points;
  std::size_t next = 0;
};

// One line of a script file: its text, or why it can't be read.
using ScriptLine = Expected<std::string>;

struct AutomationScript {
  std::vector<ScriptLine> lines;
  std::size_t cursor = 0;
  bool started = false;
  std::optional<AutomationWait> wait;
  std::optional<DragPath> drag_path;
  // Injected pointer state that stays until the real pointer moves.
  std::optional<ImVec2> pointer;
  bool button_down = false;
};

// One line of the automation's output on standard output, flushed at once.
void automation_say(const std::string& line);
// The deadline `seconds` from now; below 0 (or no number) counts as 0, and waits end
// within 10^7 seconds.
AutomationClock::time_point automation_after(double seconds);

// The script file's lines: split at "\n", a "\r" before it removed, no empty last line
// after a final line end, a UTF-8 byte-order mark before the first line dropped. Each
// line is read on its own: one that is not UTF-8 text or holds a NUL byte is that
// line's error, and the lines around it are read as they are.
std::vector<ScriptLine> read_script_lines(std::string_view bytes);

// How the commands read their arguments: the words between white space; a count (an
// optional "+", then decimal digits fitting 64 bits); a finite number (white space
// around and an optional "+" allowed).
std::vector<std::string> automation_words(std::string_view rest);
std::optional<std::uint64_t> automation_count(std::string_view text);
std::optional<float> automation_number(std::string_view text);
std::optional<double> automation_decimal(std::string_view text);
// The seconds of "wait" and "update-wait": the number; the fallback when the text is
// empty or no number; none for a number that can't be used (automation_reads_as_number).
std::optional<double> automation_seconds(std::string_view text, double fallback);

// The script named by NORVANE_AUTOMATION, or none: not set, or a file that can't be
// read (said on standard output).
std::optional<AutomationScript> load_automation_script();

// One driver step: called by the UI pass once a frame while a script is present.
void automation_step(AppState& app);

// Runs one command and returns the wait that follows it, or none.
std::optional<AutomationWait> automation_run_command(AppState& app, Gui& gui, AutomationScript& script,
                                                     std::string_view command, std::string_view rest);

// Moves the queued automation input into this frame's ImGui input. Called after the
// SDL backend's new frame and before ImGui's.
void automation_inject(Gui& gui, AutomationScript& script);

// Queues a key press and its release (they reach ImGui in two frames).
void automation_key(Gui& gui, int scancode, bool ctrl, bool shift, bool alt);
// Queues text; every backslash-n becomes a line feed.
void automation_type_text(Gui& gui, std::string_view text);
// The SDL scancode of a key name ("Enter", "Escape", "ArrowDown", "F1", "A", "7"...), or none.
std::optional<int> automation_key_code(std::string_view name);

// The handler of a "snapshot": writes the image to `path` and prints the outcome.
SnapshotHandler automation_snapshot_writer(std::filesystem::path path, std::shared_ptr<std::atomic<bool>> done);

// Premultiplied RGBA to straight alpha, in place.
void unpremultiply_rgba(std::vector<std::uint8_t>& rgba);

}  // namespace norvane
