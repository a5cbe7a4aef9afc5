#include "selftest/automation.h"
#include "documents/closing.h"
#include "documents/combine_files.h"
#include "documents/doc_tasks.h"
#include "selftest/automation_args.h"
#include "view/view_doc.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/version.h"
#include "documents/opening.h"
#include "documents/save.h"
#include "export/export_automation.h"
#include "export/ocr_automation.h"
#include "export/print_to_file.h"
#include "export/write_copy.h"
#include "modes/annotate/tools.h"
#include "modes/edit/edit_state.h"
#include "modes/fill/fill_automation.h"
#include "modes/fill/sig_store.h"
#include "modes/fill/sig_window.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "sample_engine.h"
#include "samples/sample.h"
#include "samples/sample_jobs.h"
#include "selftest/doc_step.h"
#include "ui/layout_boxes.h"
#include "updater/install.h"
#include "updater/update_actions.h"
#include "view/view_frame.h"
#include "view/view_search.h"

namespace norvane {

void automation_say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

AutomationClock::time_point automation_after(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  seconds = std::min(seconds, 1e7);
  return AutomationClock::now() +
         std::chrono::duration_cast<AutomationClock::duration>(std::chrono::duration<double>(seconds));
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

template <class T>
std::optional<T> parse_float(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;  // "+-2" is no number
  }
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  if (!(std::abs(static_cast<double>(v)) <= kAutomationNumberLimit)) return std::nullopt;
  return v;
}

// The answer to a word that nothing takes.
void say_unknown_command(std::string_view word) { automation_say(fmt::format("automation: unknown command {}", word)); }

// Words that only the active document answers: said to need a document when none is open.
const std::set<std::string_view>& document_words() {
  static const std::set<std::string_view> words = {
      "key", "mode", "zoom", "page", "copy", "save", "undo", "redo", "click", "drag", "type", "layout", "scroll",
      "search", "wait-search", "search-timing", "print-text", "search-next", "select-text", "banner-close", "repair",
      // the document steps
      "tool", "shape", "color", "thickness", "text-size", "print-annots", "select-annot", "protect", "remove-password",
      "print-to", "print-sizes", "export-panel", "flatten-save", "compress-save", "export-images", "ocr", "ocr-start",
      "ocr-sample",
      // the other spelling of "color"
      "colour",
      // Pages mode
      "extract", "grid-drag", "move-pages", "thumb-size", "grid-click", "insert-file", "split-every", "print-pages",
      "select-pages", "rotate-pages", "delete-pages", "insert-blank", "grid-release", "pages-popover",
      // Fill & Sign's words
      "commit", "fill-field", "edit-field", "print-fields", "place-check", "place-date", "place-signature",
      "rotate-placement", "sign-popover", "sign-tab", "sign-name", "sign-stroke", "sign-image", "signature-typed",
      "signature-drawn", "sign-confirm-delete",
      // Edit mode's words
      "edit-tool", "add-text", "edit-line", "add-image", "redact-mark-matches", "redact-apply", "print-images"};
  return words;
}

std::string print_state_line(std::size_t i, bool active, const Tab& tab) {
  if (const LockedFile* locked = tab_locked(tab)) return fmt::format("tab {} locked {}", i, locked->path.string());
  const Doc& d = *tab_doc(tab);
  const DocFile& f = d.file;
  float zoom = d.view.px_per_pt / kPointsToPixels * 100.0f;
  std::string undo = f.undo.empty() ? "None" : fmt::format("Some({})", debug_quoted(f.undo.back().label));
  return fmt::format("tab {}{} {} mode={} page={}/{} zoom={:.0f}% layout={} dirty={} undo={} matches={} rev={}", i,
                     active ? "*" : "", tab_title(tab), mode_debug(d.mode), d.view.current_page + 1, f.page_count(),
                     zoom, page_layout_debug(d.view.layout), f.modified, undo, d.view.search.hits.size(), f.version);
}

// The state lines that "wait-shows" looks in: the tabs' print-state lines; the active
// document's scroll position (and its current page's place), the tool of its Annotate or
// Edit mode, its search once finished
// (query, matches and the current one, counted from 1), the name typed in its signature
// maker and the kept signature asked to be deleted; the question a save
// asks, if one is up; the text of the field that has the keys; the Settings card's
// rectangle; the window's size in points, as the frame was laid out for it.
std::vector<std::string> state_lines(AppState& app) {
  std::vector<std::string> lines;
  const ImVec2 window = ImGui::GetMainViewport()->Size;
  lines.push_back(fmt::format("window {:.0f}x{:.0f}", window.x, window.y));
  for (std::size_t i = 0; i < app.tabs.size(); ++i)
    lines.push_back(print_state_line(i, i == app.active_tab, app.tabs[i]));
  if (Doc* doc = app.active_doc()) {
    const ViewState& v = doc->view;
    // With it, how far below the view's top the current page's top is drawn.
    std::string scroll = fmt::format("scroll x={:.1f} y={:.1f}", v.scroll_x, v.scroll_y);
    if (const PageSlot* s = slot_of_page(v.slots, v.current_page))
      scroll += fmt::format(" page-top={:.1f}", s->min_y - v.slots_view.min_y);
    lines.push_back(std::move(scroll));
    std::vector<std::uint64_t> stand_ins;
    for (const auto& [page, version] : v.unloadable_pages) {
      if (version == doc->file.version) stand_ins.push_back(page + 1);
    }
    if (!stand_ins.empty()) lines.push_back(fmt::format("not drawn pages={}", fmt::join(stand_ins, ",")));
    if (doc->mode == Mode::View) {
      if (auto banner = view_banner_text(view_doc_ref(*doc))) lines.push_back("banner " + *banner);
    }
    if (doc->mode == Mode::Annotate) lines.push_back(fmt::format("tool {}", markup_tool_info(doc->annotate.tool).word));
    if (doc->mode == Mode::Edit) lines.push_back(fmt::format("tool {}", edit_tool_name(doc->edit.tool)));
    if (!v.search.job && v.search.searched_query == search_trim(v.search.query))
      lines.push_back(fmt::format("search query={} matches={} current={}", debug_quoted(v.search.query),
                                  v.search.hits.size(), v.search.current ? *v.search.current + 1 : 0));
    if (doc->mode == Mode::Fill && sig_window_shows_maker(doc->fill, !sig_list().empty()) &&
        doc->fill.maker.kind == SigKind::Type)
      lines.push_back(fmt::format("signature name={}", debug_quoted(doc->fill.maker.name)));
    // The kept signature whose tile asks to be deleted, counted from the newest.
    if (doc->fill.pending_sig_delete) {
      const std::vector<Sig> kept = sig_list();
      for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].id == *doc->fill.pending_sig_delete) lines.push_back(fmt::format("signature delete asked={}", i));
    }
    const auto* asked = app.save_question ? &*app.save_question : nullptr;
    lines.push_back(fmt::format("save-question={}", !asked                                     ? "none"
                                                    : asked->kind == SaveQuestion::Kind::Stale ? "stale"
                                                                                               : "signed"));
  }
  // The text field that has the keys, with the text it holds in this frame.
  if (const ImGuiContext& g = *ImGui::GetCurrentContext(); g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID) {
    const ImGuiInputTextState& field = g.InputTextState;
    std::string text;
    if (field.CurLenW > 0 && field.TextW.Data) {
      text.assign(static_cast<std::size_t>(field.CurLenW) * 4 + 1, '\0');
      text.resize(static_cast<std::size_t>(ImTextStrToUtf8(text.data(), static_cast<int>(text.size()), field.TextW.Data,
                                                           field.TextW.Data + field.CurLenW)));
    }
    lines.push_back(fmt::format("field text={}", debug_quoted(text)));
  }
  if (const ImGuiWindow* card = ImGui::FindWindowByName("##card-settings"); card && app.settings_open)
    lines.push_back(fmt::format("settings card x={:.0f} y={:.0f} w={:.0f} h={:.0f}", card->Pos.x, card->Pos.y,
                                card->Size.x, card->Size.y));
  return lines;
}

// The state line that holds the text, if one does.
std::optional<std::string> state_showing(AppState& app, const std::string& text) {
  for (std::string& line : state_lines(app))
    if (line.find(text) != std::string::npos) return std::move(line);
  return std::nullopt;
}

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& words) {
  return std::vector<std::filesystem::path>(words.begin(), words.end());
}

// Writes a sample document to the cache folder's Documents folder and opens it.
void open_sample(AppState& app, const std::vector<std::string>& words) {
  const std::string kind = words.empty() ? std::string() : words[0];
  Expected<std::vector<std::uint8_t>> bytes = unexpected(std::string());
  std::string name;
  if (kind == "long") {
    // 100 pages when no count follows "long" or the word after it is no count.
    const std::uint64_t pages = (words.size() > 1 ? automation_count(words[1]) : std::nullopt).value_or(100);
    if (pages == 0 || pages > kMaxChapterPages) {
      automation_usage("open-sample", "open-sample [engine | long [pages, 1 to 100000]]");
      return;
    }
    bytes = worker_call_sync(*app.shared.worker, sample_bytes_job(pages));
    name = "Long.pdf";
  } else if (kind == "engine") {
    std::string made = core::build_sample_pdf();
    bytes = std::vector<std::uint8_t>(made.begin(), made.end());
    name = "Sample.pdf";
  } else {
    bytes = worker_call_sync(*app.shared.worker, sample_report_job());
    name = "Garden report.pdf";
  }
  if (!bytes) {
    automation_say(fmt::format("automation: sample: {}", bytes.error()));
    return;
  }
  std::filesystem::path folder = cache_dir() / "Documents";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path path = folder / name;
  if (auto written = platform::replace_file(path, *bytes); !written) {
    automation_say(fmt::format("automation: sample: {}", written.error()));
    return;
  }
  open_paths(app, {path});
}

void apply_event(ImGuiIO& io, AutomationScript& script, const InjectedEvent& e) {
  switch (e.kind) {
    case InjectedEvent::Kind::Key:
      if (e.key >= 0 && e.key < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[e.key] = e.pressed;
      // The modifiers are held with the key and let go with it: none stays held for
      // the characters and keys after it.
      io.KeyCtrl = e.pressed && e.ctrl;
      io.KeyShift = e.pressed && e.shift;
      io.KeyAlt = e.pressed && e.alt;
      io.KeySuper = false;
      break;
    case InjectedEvent::Kind::Text: io.AddInputCharactersUTF8(e.text.c_str()); break;
    case InjectedEvent::Kind::PointerMoved: script.pointer = e.pos; break;
    case InjectedEvent::Kind::PointerButton:
      script.pointer = e.pos;
      script.button_down = e.pressed;
      break;
  }
}

// How long the script waits for the window to take in what it started before it says
// so and goes on, and how long a condition is waited for: guards against a hang only.
constexpr std::chrono::seconds kSettleLimit{90};
constexpr int kConditionSeconds = 90;

// A state the script waits for, with a deadline against a hang: a line of print-state,
// or the active document's status line, matches a pattern (ECMAScript); a file exists
// (one that a program driving the window from outside makes when it is done); a popup
// or menu is open, or none is.
// The word's wait is an UpdateDone on `holds`, set once a frame checks it so.
struct WaitedCondition {
  enum class Kind { State, Status, File, Popup };
  Kind kind = Kind::State;
  std::string word;      // the command, for the line said when the deadline passes
  std::string argument;  // the pattern, the file's path, or "open" or "closed"
  AutomationClock::time_point deadline;
  std::shared_ptr<std::atomic<bool>> holds;
};

// How many frames the window draws on once it has taken in what the script started,
// before the next line: what came in may open a popup or move the keyboard focus.
constexpr int kSettledFrames = 3;

// Fill & Sign's answer to a word, said, with the wait after it; none when the word
// isn't Fill & Sign's.
std::optional<std::optional<AutomationWait>> fill_automation_answer(AppState& app, Doc& doc, std::string_view cmd,
                                                                    std::string_view rest) {
  auto answer = fill_automation_step(app, doc, cmd, rest);
  if (!answer) return std::nullopt;
  if (!*answer) {
    automation_say(fmt::format("automation: {} failed: {}", cmd, answer->error()));
    return std::optional<AutomationWait>{};
  }
  if (!(*answer)->empty()) automation_say(fmt::format("automation: {}", **answer));
  return std::optional<AutomationWait>{Frames{kSettledFrames}};
}

// The one script of the window: the condition its last line waits for, since when the
// window has had something of the script's to take in, and the frames drawn since.
std::optional<WaitedCondition> waited_condition;
std::optional<AutomationClock::time_point> unsettled_since;
int frames_since_settled = kSettledFrames;

bool condition_holds(AppState& app, const WaitedCondition& c) {
  if (c.kind == WaitedCondition::Kind::File) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(c.argument), ec);
  }
  if (c.kind == WaitedCondition::Kind::Popup) {
    // "submenu": a popup open inside another one, as a menu's submenu is.
    const int open = GImGui ? GImGui->OpenPopupStack.Size : 0;
    if (c.argument == "closed") return open == 0;
    if (open < (c.argument == "submenu" ? 2 : 1)) return false;
    // Shown too: a popup is drawn unseen in the frame it opens in (and while it is
    // measured again), at a size of no meaning yet.
    const ImGuiWindow* top = GImGui->OpenPopupStack.back().Window;
    return top && top->Active && !top->Hidden;
  }
  const std::regex pattern(c.argument);
  if (c.kind == WaitedCondition::Kind::Status) {
    const Doc* doc = app.active_doc();
    return doc && doc->status && std::regex_search(doc->status->text, pattern);
  }
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    if (std::regex_search(print_state_line(i, i == app.active_tab, app.tabs[i]), pattern)) return true;
  }
  return false;
}

// Sets the waited condition's flag once it holds; past its deadline says so.
void check_condition(AppState& app) {
  if (!waited_condition) return;
  if (condition_holds(app, *waited_condition)) {
    waited_condition->holds->store(true);
    waited_condition.reset();
  } else if (AutomationClock::now() >= waited_condition->deadline) {
    // What the window says at the time, so that a script's failure explains itself.
    std::string said;
    if (const Doc* doc = app.active_doc(); doc && doc->status) said += fmt::format("; status: {}", doc->status->text);
    if (const auto& notice = app.shared.error_notice)
      said += fmt::format("; notice: {} {}", notice->title, notice->detail);
    automation_say(fmt::format("automation: {} failed: still not so after {} s{}", waited_condition->word,
                               kConditionSeconds, said));
    waited_condition.reset();
  }
}

// Whether the last frame laid the document out as asked: the page view with its zoom,
// layout and jumps taken in, or in Pages mode the grid for the current page count.
bool laid_out(const Doc& doc) {
  if (doc.mode == Mode::Pages) {
    const PagesState& grid = doc.pages;
    return grid.entered && grid.last_layout.page_count == doc.file.page_count() && !grid.scroll_to_page;
  }
  const ViewState& v = doc.view;
  return v.laid_out && !v.pending_jump && !v.zoom_anchor && v.laid_out_zoom == v.zoom && v.laid_out_layout == v.layout;
}

// What the window has not taken in yet of what the script started, or none: queued
// pointer or key input (the harness's events, a pointer path, the page grid's batches),
// a document's queued tasks, a file still opening, an application action, a search
// running, the active document not yet laid out as asked, or a click of Edit mode
// waiting for its page's objects. The next line waits for
// all of it, whatever the word before it was.
std::optional<std::string_view> unsettled(AppState& app) {
  if (app.shared.gui && !app.shared.gui->automation_events().empty()) return "input";
  if (app.automation && app.automation->drag_path) return "input";
  for (const Tab& tab : app.tabs) {
    if (const Doc* doc = tab_doc(tab); doc && !doc->pages.input_batches.empty()) return "input";
  }
  if (docs_have_tasks(app.tabs)) return "a document's work";
  for (const Tab& tab : app.tabs) {
    const Doc* doc = tab_doc(tab);
    if (!doc) continue;
    if (doc_change_waits(*doc) || doc->save_waiting) return "a change waiting for its page's text";
    if (doc->fill.maker.typed_drawing) return "the typed signature";
  }
  if (!app.opening.empty()) return "a file to open";
  if (app.combining) return "files to combine";
  if (!app.shared.pending_actions.empty()) return "an action";
  if (const Doc* doc = app.active_doc()) {
    // A search holds the next line until its first match is in, or it has ended without
    // one (`wait-search` waits for all of it).
    if (doc->view.search.job && doc->view.search.hits.empty()) return "the search";
    if (!laid_out(*doc)) return "the layout";
    // A click of Edit mode waiting for its page's objects: the typing after it waits too.
    if (doc->edit.line_click || doc->edit.image_click || doc->edit.reselect) return "the page's objects";
  }
  return std::nullopt;
}

bool wait_over(AppState& app, AutomationWait& wait) {
  auto now = AutomationClock::now();
  if (auto* w = std::get_if<Until>(&wait)) return now >= w->deadline;
  if (auto* w = std::get_if<UpdateDone>(&wait)) return (w->flag && w->flag->load()) || now >= w->deadline;
  if (auto* w = std::get_if<Frames>(&wait)) {
    if (w->count == 0) return true;
    --w->count;
    return false;
  }
  if (auto* w = std::get_if<Rendered>(&wait)) {
    // While a page of the document is being drawn the wait goes on past its deadline: a
    // page that draws long is given up after so much of the PDF thread's processor time
    // (pdf/render.h), which a busy machine stretches in the clock's time. Two minutes
    // past the deadline at most.
    const Doc* active = app.active_doc();
    std::optional<WorkerBusy> drawing;
    if (now >= w->deadline && active && app.shared.worker) drawing = worker_drawing(*app.shared.worker);
    const bool drawn_on = drawing && drawing->doc_id == active->file.id && now < w->deadline + std::chrono::minutes(2);
    if (now >= w->deadline && !drawn_on) {
      automation_say("automation: timed out waiting for the pages on screen to be drawn");
      return true;
    }
    // Without an open document in the active tab there is nothing to wait for.
    return !app.active_doc() || view_doc_rendered(*app.active_doc());
  }
  if (std::holds_alternative<DragDone>(wait)) return !app.automation || !app.automation->drag_path;
  if (auto* w = std::get_if<Condition>(&wait)) return now >= w->deadline || w->met(app);
  if (auto* w = std::get_if<StateShows>(&wait)) {
    if (auto line = state_showing(app, w->text)) {
      automation_say(fmt::format("automation: wait-shows: {}", *line));
      return true;
    }
    if (now < w->deadline) return false;
    automation_say(fmt::format("automation: wait-shows timed out: no state shows {}", w->text));
    return true;
  }
  return true;
}

// "wait-state <pattern>", "wait-status <pattern>", "wait-file <path>" and "wait-popup
// open|closed": the pattern checked at once.
std::optional<AutomationWait> condition_wait(std::string_view word, std::string_view argument,
                                             WaitedCondition::Kind kind) {
  const char* what = kind == WaitedCondition::Kind::File    ? "<path>"
                     : kind == WaitedCondition::Kind::Popup ? "open | closed | submenu"
                                                            : "<pattern>";
  if (argument.empty() ||
      (kind == WaitedCondition::Kind::Popup && argument != "open" && argument != "closed" && argument != "submenu")) {
    automation_usage(word, fmt::format("{} {}", word, what));
    return std::nullopt;
  }
  if (kind == WaitedCondition::Kind::State || kind == WaitedCondition::Kind::Status) {
    try {
      std::regex check{std::string(argument)};
    } catch (const std::regex_error&) {
      automation_say(fmt::format("automation: {} failed: not a pattern: {}", word, argument));
      return std::nullopt;
    }
  }
  auto holds = std::make_shared<std::atomic<bool>>(false);
  const auto deadline = automation_after(kConditionSeconds);
  waited_condition = WaitedCondition{kind, std::string(word), std::string(argument), deadline, holds};
  return UpdateDone{holds, deadline};
}

}  // namespace

std::vector<std::string> automation_words(std::string_view rest) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_space(rest[i])) ++i;
    std::size_t b = i;
    while (i < rest.size() && !is_space(rest[i])) ++i;
    if (i > b) out.emplace_back(rest.substr(b, i - b));
  }
  return out;
}

std::optional<std::uint64_t> automation_count(std::string_view s) { return parse_page_count(s); }

std::optional<float> automation_number(std::string_view text) { return parse_float<float>(text); }

std::optional<double> automation_seconds(std::string_view text, double fallback) {
  if (auto seconds = automation_decimal(text)) return seconds;
  if (automation_reads_as_number(text)) return std::nullopt;
  return fallback;
}
std::optional<double> automation_decimal(std::string_view text) { return parse_float<double>(text); }

std::optional<std::vector<float>> automation_numbers(const std::vector<std::string>& words, std::size_t least,
                                                     std::size_t most) {
  if (words.size() < least || words.size() > most) return std::nullopt;
  std::vector<float> numbers;
  for (const std::string& w : words) {
    auto v = automation_number(w);
    if (!v) return std::nullopt;
    numbers.push_back(*v);
  }
  return numbers;
}

bool automation_reads_as_number(std::string_view text) {
  text = trim(text);
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return false;
  double v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return end == text.data() + text.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

std::optional<std::vector<float>> automation_numbers_among(const std::vector<std::string>& words) {
  std::vector<float> numbers;
  for (const std::string& w : words) {
    if (auto v = automation_number(w))
      numbers.push_back(*v);
    else if (automation_reads_as_number(w))
      return std::nullopt;
  }
  return numbers;
}

void automation_usage(std::string_view word, std::string_view usage) {
  automation_say(fmt::format("automation: {} failed: usage: {}", word, usage));
}

std::vector<ScriptLine> read_script_lines(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  std::vector<ScriptLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::string_view line = bytes.substr(start, end - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (valid_utf8(line) != line)
      lines.emplace_back(unexpected(std::string("it isn't UTF-8 text")));
    else if (line.find('\0') != std::string_view::npos)
      lines.emplace_back(unexpected(std::string("it holds a NUL byte")));
    else
      lines.emplace_back(std::string(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<AutomationScript> load_automation_script() {
  const char* name = std::getenv("NORVANE_AUTOMATION");
  if (!name) return std::nullopt;
  // A folder, a device or a pipe is no script: it is refused like a missing file.
  auto bytes = platform::read_regular_file(name);
  if (!bytes) {
    // The window runs without automation, as it does without the variable; the reason
    // goes to standard error (standard output carries only the lines of a script that
    // runs). The sentence names the file, except for what is no regular file.
    const std::string path = valid_utf8(name);
    const std::string& why = bytes.error();
    std::fprintf(stderr, "automation: can't read the script: %s%s\n",
                 why.find(path) == std::string::npos ? (path + ": ").c_str() : "", why.c_str());
    return std::nullopt;
  }
  AutomationScript script;
  script.lines = read_script_lines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return script;
}

void automation_inject(Gui& gui, AutomationScript& script) {
  ImGuiIO& io = ImGui::GetIO();
  // Queued events, in order. A release of a key or of the button pressed in this frame
  // waits for the next frame, so that ImGui sees both.
  auto& queue = gui.automation_events();
  std::set<int> pressed_keys;
  bool button_pressed = false;
  std::size_t used = 0;
  for (; used < queue.size(); ++used) {
    const InjectedEvent& e = queue[used];
    if (e.kind == InjectedEvent::Kind::Key && !e.pressed && pressed_keys.count(e.key)) break;
    if (e.kind == InjectedEvent::Kind::PointerButton && !e.pressed && button_pressed) break;
    apply_event(io, script, e);
    if (e.kind == InjectedEvent::Kind::Key && e.pressed) {
      pressed_keys.insert(e.key);
      if (gui.input().keys_recorded)
        gui.input().key_downs.push_back(FrameInput::KeyDown{e.key, e.ctrl, e.shift, e.alt});
    }
    if (e.kind == InjectedEvent::Kind::PointerButton) {
      gui.input().button_mods = FrameInput::ButtonMods{e.ctrl, e.shift};
      if (e.pressed) button_pressed = true;
    }
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(used));
  if (!queue.empty()) gui.request_repaint();

  // The pointer path: press on the first frame, one move a frame, release one frame
  // after the last move, dropped on the frame after the release.
  if (script.drag_path) {
    DragPath& path = *script.drag_path;
    std::size_t n = path.points.size();
    std::size_t i = path.next;
    if (i > n || n == 0) {
      script.drag_path.reset();
    } else {
      if (i == 0) {
        script.pointer = path.points[0];
        script.button_down = true;
      } else if (i < n) {
        script.pointer = path.points[i];
      } else {
        script.pointer = path.points[n - 1];
        script.button_down = false;
      }
      path.next = i + 1;
    }
    gui.request_repaint();
  }

  // The injected pointer stays where it was put until the real pointer moves.
  if (gui.input().pointer_moved && !script.drag_path && !script.button_down) script.pointer.reset();
  if (script.pointer) io.MousePos = *script.pointer;
  if (script.button_down) io.MouseDown[0] = true;
}

void automation_key(Gui& gui, int scancode, bool ctrl, bool shift, bool alt) {
  InjectedEvent e;
  e.kind = InjectedEvent::Kind::Key;
  e.key = scancode;
  e.ctrl = ctrl, e.shift = shift, e.alt = alt;
  e.pressed = true;
  gui.automation_events().push_back(e);
  e.pressed = false;
  gui.automation_events().push_back(e);
}

void automation_type_text(Gui& gui, std::string_view text) {
  InjectedEvent e;
  e.kind = InjectedEvent::Kind::Text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      e.text.push_back('\n');
      ++i;
    } else {
      e.text.push_back(text[i]);
    }
  }
  gui.automation_events().push_back(std::move(e));
}

std::optional<int> automation_key_code(std::string_view name) {
  static const std::pair<std::string_view, int> named[] = {
      {"Enter", SDL_SCANCODE_RETURN},        {"Escape", SDL_SCANCODE_ESCAPE},      {"Tab", SDL_SCANCODE_TAB},
      {"Backspace", SDL_SCANCODE_BACKSPACE}, {"Delete", SDL_SCANCODE_DELETE},      {"Insert", SDL_SCANCODE_INSERT},
      {"Space", SDL_SCANCODE_SPACE},         {"Home", SDL_SCANCODE_HOME},          {"End", SDL_SCANCODE_END},
      {"PageUp", SDL_SCANCODE_PAGEUP},       {"PageDown", SDL_SCANCODE_PAGEDOWN},  {"ArrowUp", SDL_SCANCODE_UP},
      {"ArrowDown", SDL_SCANCODE_DOWN},      {"ArrowLeft", SDL_SCANCODE_LEFT},     {"ArrowRight", SDL_SCANCODE_RIGHT},
      {"Minus", SDL_SCANCODE_MINUS},         {"Plus", SDL_SCANCODE_EQUALS},        {"PlusEquals", SDL_SCANCODE_EQUALS},
      {"Equals", SDL_SCANCODE_EQUALS},       {"Comma", SDL_SCANCODE_COMMA},        {"Period", SDL_SCANCODE_PERIOD},
      {"Slash", SDL_SCANCODE_SLASH},         {"Semicolon", SDL_SCANCODE_SEMICOLON}};
  for (auto [n, code] : named)
    if (n == name) return code;
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return SDL_SCANCODE_A + (name[0] - 'A');
  std::string_view digits = name;
  if (digits.size() == 4 && digits.substr(0, 3) == "Num") digits.remove_prefix(3);
  if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '9')
    return digits[0] == '0' ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + (digits[0] - '1');
  if (name.size() >= 2 && name[0] == 'F') {
    if (auto n = automation_count(name.substr(1)); n && *n >= 1 && *n <= 12 && name[1] != '+')
      return SDL_SCANCODE_F1 + static_cast<int>(*n - 1);
  }
  return std::nullopt;
}

void unpremultiply_rgba(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    std::uint8_t a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    float k = 255.0f / static_cast<float>(a);
    for (int c = 0; c < 3; ++c) {
      float v = static_cast<float>(rgba[i + c]) * k + 0.5f;
      rgba[i + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  }
}

SnapshotHandler automation_snapshot_writer(std::filesystem::path path, std::shared_ptr<std::atomic<bool>> done) {
  return [path = std::move(path), done = std::move(done)](int w, int h, std::vector<std::uint8_t> rgba) {
    unpremultiply_rgba(rgba);
    const std::string ext = ascii_lower(path.extension().string());
    std::string p = path.string();
    int ok = 0;
    if (w > 0 && h > 0 && rgba.size() == static_cast<std::size_t>(w) * h * 4) {
      if (ext == ".png")
        ok = stbi_write_png(p.c_str(), w, h, 4, rgba.data(), w * 4);
      else if (ext == ".bmp")
        ok = stbi_write_bmp(p.c_str(), w, h, 4, rgba.data());
      else if (ext == ".tga")
        ok = stbi_write_tga(p.c_str(), w, h, 4, rgba.data());
      else if (ext == ".jpg" || ext == ".jpeg")
        ok = stbi_write_jpg(p.c_str(), w, h, 4, rgba.data(), 90);
    }
    if (ok)
      automation_say(fmt::format("automation: saved {} ({}x{})", p, w, h));
    else
      automation_say(fmt::format("automation: couldn't save {}", p));
    done->store(true);
    if (Gui* gui = Gui::current()) gui->request_repaint();
  };
}

std::optional<AutomationWait> automation_run_command(AppState& app, Gui& gui, AutomationScript& script,
                                                     std::string_view command, std::string_view rest) {
  const std::string cmd(command);
  const std::vector<std::string> words = automation_words(rest);
  // --- application commands
  if (cmd == "wait") {
    // An explicit pause; tests wait for a state (wait-state, wait-status) instead.
    const auto seconds = automation_seconds(rest, 1.0);
    if (!seconds) {
      automation_usage(cmd, "wait [seconds]");
      return std::nullopt;
    }
    return Until{automation_after(*seconds)};
  }
  if (cmd == "open") {
    open_paths(app, as_paths(words));
    return std::nullopt;
  }
  if (cmd == "help") {
    app.help_open = true;
    return std::nullopt;
  }
  if (cmd == "quit") {
    app.quit_pending = true;
    return std::nullopt;
  }
  if (cmd == "close") {
    if (!app.tabs.empty()) request_close_tab(app, app.active_tab, false);
    return std::nullopt;
  }
  if (cmd == "combine") {
    combine_files(app, as_paths(words), false);
    return std::nullopt;
  }
  if (cmd == "sidebar") {
    app.shared.prefs.sidebar_visible = rest != "off";
    return std::nullopt;
  }
  if (cmd == "settings") {
    app.settings_open = SettingsWindow{rest == "updates" ? 2 : rest == "signatures" ? 1 : 0};
    return std::nullopt;
  }
  if (cmd == "close-all") {
    while (!app.tabs.empty()) {
      std::size_t before = app.tabs.size();
      request_close_tab(app, before - 1, false);
      if (app.tabs.size() == before) break;
    }
    return std::nullopt;
  }
  if (cmd == "appearance") {
    if (rest == "dark")
      app.theme_override = true;
    else if (rest == "light")
      app.theme_override = false;
    else
      app.theme_override.reset();
    return Until{automation_after(0.4)};
  }
  if (cmd == "dark-pages") {
    app.shared.prefs.dark_pages = rest != "off";
    return std::nullopt;
  }
  if (cmd == "window-size") {
    // From the window's minimum to what the screen holds: a window larger than the
    // screen would only slow every frame after it.
    const InnerSizeRange range = gui.platform().inner_size_range();
    const auto size = automation_numbers(words, 2, 2);
    const auto within = [](float v, float least, float most) { return v >= least && v <= most; };
    if (!size || !within((*size)[0], range.least.x, range.most.x) || !within((*size)[1], range.least.y, range.most.y)) {
      automation_usage(
          cmd, fmt::format("window-size <width {:.0f} to {:.0f}> <height {:.0f} to {:.0f}>", std::ceil(range.least.x),
                           std::floor(range.most.x), std::ceil(range.least.y), std::floor(range.most.y)));
      return std::nullopt;
    }
    gui.platform().set_inner_size((*size)[0], (*size)[1]);
    return Until{automation_after(0.6)};
  }
  if (cmd == "open-sample") {
    open_sample(app, words);
    return Rendered{automation_after(10)};
  }
  if (cmd == "full-screen") {
    bool on = rest != "off";
    gui.platform().set_full_screen(on);
    app.full_screen = on;
    return std::nullopt;
  }
  if (cmd == "sidebar-tab") {
    app.shared.prefs.extra["sidebar.tab"] = rest == "outline" ? 1 : 0;
    return std::nullopt;
  }
  if (cmd == "update-wait") {
    const auto seconds = automation_seconds(rest, 120.0);
    if (!seconds) {
      automation_usage(cmd, "update-wait [seconds]");
      return std::nullopt;
    }
    return UpdateDone{app.updater.check_finished, automation_after(*seconds)};
  }
  if (cmd == "wait-rendered") return Rendered{automation_after(10)};
  if (cmd == "wait-state") return condition_wait(cmd, rest, WaitedCondition::Kind::State);
  if (cmd == "wait-status") return condition_wait(cmd, rest, WaitedCondition::Kind::Status);
  if (cmd == "wait-file") return condition_wait(cmd, rest, WaitedCondition::Kind::File);
  if (cmd == "wait-popup") return condition_wait(cmd, rest, WaitedCondition::Kind::Popup);
  if (cmd == "wait-shows") return StateShows{std::string(rest), automation_after(120)};
  if (cmd == "close-dialogs") {
    app.settings_open.reset();
    app.help_open = false;
    app.shared.error_notice.reset();
    if (GImGui && GImGui->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
    return std::nullopt;
  }
  if (cmd == "pixels-per-point") {
    // v pixels for one GUI point, whatever the display's own pixels per point.
    const auto v = automation_number(rest);
    if (!v || !(*v >= 0.25f && *v <= 8.0f)) {
      automation_usage(cmd, "pixels-per-point <0.25 to 8>");
      return std::nullopt;
    }
    const float zoom = *v / gui.native_pixels_per_point();
    if (gui.zoom() != zoom) {
      gui.set_zoom(zoom);
      gui.request_repaint();
    }
    return Until{automation_after(0.6)};
  }
  // --- the updater's commands
  if (cmd.rfind("update-", 0) == 0) {
    UpdaterState& u = app.updater;
    if (cmd == "update-state") {
      automation_say(
          fmt::format("automation: update-state {} version={} build={} banner={} dialog={} last-check={:.0f}",
                      update_status_text(u.status), APP_VERSION, APP_BUILD, u.result_unseen, u.dialog_open,
                      app.shared.prefs.last_update_check));
    } else if (cmd == "update-dialog") {
      u.dialog_open = true;
      u.result_unseen = false;
    } else if (cmd == "update-later") {
      update_dialog_action(app, UpdateAction::Close);
    } else if (cmd == "update-check") {
      check_for_updates(app);
      automation_say("automation: update check started");
    } else if (cmd == "update-skip") {
      const bool offered =
          u.status.kind == UpdateStatus::Kind::Downloading || u.status.kind == UpdateStatus::Kind::Ready;
      const std::string version = offered ? u.status.release.version : std::string();
      skip_version(app);
      automation_say(fmt::format("automation: skipped {}", version));
    } else if (cmd == "update-install") {
      if (u.status.kind != UpdateStatus::Kind::Ready) {
        automation_say(
            fmt::format("automation: update-install failed: nothing to install ({})", update_status_text(u.status)));
        return std::nullopt;
      }
      install_update(app);
      if (app.restart_pending)
        automation_say("automation: restarting to update");
      else
        automation_say(fmt::format("automation: not restarted: {}", u.message.value_or("")));
    } else {
      say_unknown_command(cmd);
      return std::nullopt;
    }
    return Until{automation_after(0.3)};
  }
  if (cmd == "print-state") {
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
      automation_say(print_state_line(i, i == app.active_tab, app.tabs[i]));
    return std::nullopt;
  }
  if (cmd == "print-layout") {
    // The boxes the bars and tool rows drew in the last frame, each with the rectangle
    // it was clipped to.
    for (const LayoutBox& b : last_layout_boxes())
      automation_say(fmt::format("layout {} x0={:.1f} y0={:.1f} x1={:.1f} y1={:.1f} clip {:.1f} {:.1f} {:.1f} {:.1f}",
                                 debug_quoted(b.name), b.min.x, b.min.y, b.max.x, b.max.y, b.clip_min.x, b.clip_min.y,
                                 b.clip_max.x, b.clip_max.y));
    return std::nullopt;
  }
  if (cmd == "snapshot") {
    std::filesystem::path path{std::string(rest)};
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    auto done = std::make_shared<std::atomic<bool>>(false);
    gui.request_snapshot(automation_snapshot_writer(path, done));
    return UpdateDone{done, automation_after(10)};
  }
  if (cmd == "fill-sample-form") {
    automation_say(fmt::format("automation: {}", fill_open_sample_form(app)));
    return std::nullopt;
  }
  if (cmd == "ocr-sample") return ocr_sample_command(app, rest);
  if (cmd == "repair" && app.shared.error_notice && app.shared.error_notice->repaired) {
    // The notice's "Open Repaired Copy" button.
    std::shared_ptr<const RepairedFile> repaired = app.shared.error_notice->repaired;
    app.shared.error_notice.reset();
    open_repaired_copy(app, std::move(repaired));
    return std::nullopt;
  }
  if (cmd == "unlock" && app.active_tab < app.tabs.size() && tab_locked(app.tabs[app.active_tab])) {
    // The locked tab's password typed and its Open button pressed.
    std::get<LockedFile>(app.tabs[app.active_tab]).password = std::string(rest);
    unlock_tab(app, app.active_tab);
    return std::nullopt;
  }
  // --- the active document's commands; every other word needs a document too
  Doc* doc = app.active_doc();
  if (!doc) {
    automation_say(fmt::format("automation: {}: no document open", cmd));
    return std::nullopt;
  }
  if (!document_words().count(cmd)) {
    say_unknown_command(cmd);
    return std::nullopt;
  }
  // In Fill & Sign the mode's own words come first: its "tool" and "text-size" are not
  // Annotate's there.
  if (doc->mode == Mode::Fill) {
    if (auto w = fill_automation_answer(app, *doc, cmd, rest)) return *w;
  }
  if (auto w = view_automation_command(app, *doc, cmd, rest)) return *w;
  if (auto w = view_automation_input(app, gui, script, *doc, cmd, rest)) return *w;
  if (auto w = automation_doc_step(app, *doc, cmd, rest)) return *w;
  if (auto w = export_automation_step(app, *doc, cmd, rest)) return *w;
  if (auto w = ocr_automation_step(app, *doc, cmd, rest)) return *w;
  if (cmd == "save") {
    TasksWaitScope wait(app.shared);  // the reply is the save's outcome
    bool ok = save_doc_to(app, *doc, std::filesystem::path(std::string(rest)));
    automation_say(fmt::format("automation: save {}", ok ? "ok" : "failed"));
    return std::nullopt;
  }
  // The document steps: a mode's own words first (Fill & Sign's while the document is
  // in that mode), then the others.
  if (auto w = fill_automation_answer(app, *doc, cmd, rest)) return *w;
  if (cmd == "print-to") {
    const std::string name = doc->file.name.empty() ? std::string("Untitled") : doc->file.name;
    if (target_is_an_open_document(app.tabs, std::filesystem::path(std::string(rest)))) {
      automation_say(fmt::format("automation: {} failed: {}", cmd, kPrintReplacesOpenFile));
      return std::nullopt;
    }
    print_to_pdf_task(app.shared, *doc, name, std::filesystem::path(std::string(rest)),
                      [cmd = std::string(cmd)](AppShared&, Doc&, Expected<PrintedFile> printed) {
                        if (!printed)
                          automation_say(fmt::format("automation: {} failed: {}", cmd, printed.error()));
                        else
                          automation_say(fmt::format("automation: printed {} pages; the PDF reads back with {} pages",
                                                     printed->printed, printed->read_back));
                      });
    return std::nullopt;
  }
  // No handler took the word with these arguments: a tool that the document's mode
  // doesn't have, for one.
  say_unknown_command(cmd);
  return std::nullopt;
}

void automation_step(AppState& app) {
  if (!app.automation) return;
  Gui& gui = *app.shared.gui;
  // A wait for a condition is looked at again on the frames its change brings (and once
  // a second), so that the window rests meanwhile as it would without a script.
  if (app.automation->wait && std::holds_alternative<Condition>(*app.automation->wait))
    gui.request_repaint_after(1.0);
  else
    gui.request_repaint_after(0.03);
  // The first line runs about a second after the first frame, so that the window has
  // settled (its size, theme and fonts) before a script looks at it.
  if (!app.automation->started) {
    app.automation->started = true;
    app.automation->wait = Until{automation_after(1.0)};
  }
  for (;;) {
    AutomationScript& s = *app.automation;
    // What the lines before started is taken in first: their input delivered, their
    // tasks answered, files opened and laid out. Then the word's own wait.
    if (auto what = unsettled(app)) {
      const auto now = AutomationClock::now();
      if (!unsettled_since) unsettled_since = now;
      frames_since_settled = 0;
      if (now - *unsettled_since < kSettleLimit) break;
      automation_say(fmt::format("automation: still waiting for {} after {} s; going on", *what, kSettleLimit.count()));
      frames_since_settled = kSettledFrames;
    }
    unsettled_since.reset();
    if (frames_since_settled < kSettledFrames) {
      ++frames_since_settled;
      break;
    }
    check_condition(app);
    if (s.wait) {
      if (!wait_over(app, *s.wait)) break;
      s.wait.reset();
    }
    if (s.cursor >= s.lines.size()) break;
    const std::size_t number = ++s.cursor;
    const ScriptLine& read = s.lines[number - 1];
    if (!read) {
      automation_say(fmt::format("automation: line {} can't be read: {}; going on", number, read.error()));
      continue;
    }
    std::string line(trim(*read));
    if (line.empty() || line.front() == '#') continue;
    automation_say(fmt::format("automation: {}", line));
    auto space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest =
        space == std::string::npos ? std::string() : std::string(trim(std::string_view(line).substr(space + 1)));
    AutomationScript running = std::move(*app.automation);
    app.automation.reset();
    std::optional<AutomationWait> wait = automation_run_command(app, gui, running, word, rest);
    running.wait = wait ? std::move(*wait) : AutomationWait{Frames{3}};
    app.automation = std::move(running);
  }
}

}  // namespace norvane
