#include "selftest/automation.h"
#include "documents/closing.h"
#include "documents/combine_files.h"
#include "documents/doc_tasks.h"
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
#include <set>
#include <system_error>

#include <fmt/format.h>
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
#include "modes/fill/fill_automation.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "sample_engine.h"
#include "samples/sample_jobs.h"
#include "selftest/doc_step.h"
#include "updater/install.h"
#include "updater/update_actions.h"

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
  if (s.front() == '+') s.remove_prefix(1);
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Words that only the active document answers: said to need a document when none is open.
const std::set<std::string_view>& document_words() {
  static const std::set<std::string_view> words = {
      "key", "mode", "zoom", "page", "copy", "save", "undo", "redo", "click", "drag", "type", "layout", "scroll",
      "search", "print-text", "search-next", "select-text", "banner-close",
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

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& words) {
  return std::vector<std::filesystem::path>(words.begin(), words.end());
}

// Writes a sample document to the cache folder's Documents folder and opens it.
void open_sample(AppState& app, const std::vector<std::string>& words) {
  const std::string kind = words.empty() ? std::string() : words[0];
  Expected<std::vector<std::uint8_t>> bytes = unexpected(std::string());
  std::string name;
  if (kind == "long") {
    std::uint64_t pages = words.size() > 1 ? automation_count(words[1]).value_or(100) : 100;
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
      io.KeyCtrl = e.ctrl;
      io.KeyShift = e.shift;
      io.KeyAlt = e.alt;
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
    if (now >= w->deadline) return true;
    // Without an open document in the active tab there is nothing to wait for.
    return !app.active_doc() || view_doc_rendered(*app.active_doc());
  }
  if (std::holds_alternative<DragDone>(wait)) return !app.automation || !app.automation->drag_path;
  return true;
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
std::optional<double> automation_decimal(std::string_view text) { return parse_float<double>(text); }

std::vector<std::string> split_script_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::optional<AutomationScript> load_automation_script() {
  const char* name = std::getenv("NORVANE_AUTOMATION");
  if (!name) return std::nullopt;
  // A folder, a device or a pipe is no script: it is passed over like a missing file.
  auto bytes = platform::read_regular_file(name);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (valid_utf8(text) != text) return std::nullopt;
  AutomationScript script;
  script.lines = split_script_lines(text);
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
  if (cmd == "wait") return Until{automation_after(parse_float<double>(rest).value_or(1.0))};
  if (cmd == "open") {
    open_paths(app, as_paths(words));
    return std::nullopt;
  }
  if (cmd == "help") {
    app.help_open = true;
    return std::nullopt;
  }
  if (cmd == "quit") {
    app.restart_pending = true;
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
    if (words.size() >= 2) {
      auto w = parse_float<float>(words[0]), h = parse_float<float>(words[1]);
      if (w && h) gui.platform().set_inner_size(*w, *h);
    }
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
    return UpdateDone{app.updater.check_finished, automation_after(parse_float<double>(rest).value_or(120.0))};
  }
  if (cmd == "wait-rendered") return Rendered{automation_after(10)};
  if (cmd == "close-dialogs") {
    app.settings_open.reset();
    app.help_open = false;
    app.shared.error_notice.reset();
    if (GImGui && GImGui->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
    return std::nullopt;
  }
  if (cmd == "pixels-per-point") {
    // v pixels for one GUI point, whatever the display's own pixels per point.
    if (auto v = parse_float<float>(rest); v && *v > 0) {
      const float zoom = *v / gui.native_pixels_per_point();
      if (gui.zoom() != zoom) {
        gui.set_zoom(zoom);
        gui.request_repaint();
      }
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
      automation_say(fmt::format("automation: unknown command {}", cmd));
      return std::nullopt;
    }
    return Until{automation_after(0.3)};
  }
  if (cmd == "print-state") {
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
      automation_say(print_state_line(i, i == app.active_tab, app.tabs[i]));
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
    return Until{automation_after(0.3)};
  }
  if (cmd == "ocr-sample") return ocr_sample_command(app, rest);
  // --- the active document's commands; every other word needs a document too
  Doc* doc = app.active_doc();
  if (!doc) {
    automation_say(fmt::format("automation: {}: no document open", cmd));
    return std::nullopt;
  }
  if (!document_words().count(cmd)) {
    automation_say(fmt::format("automation: unknown command {}", cmd));
    return std::nullopt;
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
  if (auto answer = fill_automation_step(app, *doc, cmd, rest)) {
    if (!*answer) {
      automation_say(fmt::format("automation: {} failed: {}", cmd, answer->error()));
      return std::nullopt;
    }
    if (!(*answer)->empty()) automation_say(fmt::format("automation: {}", **answer));
    return Until{automation_after(0.3)};
  }
  if (cmd == "print-to") {
    const std::string name = doc->file.name.empty() ? std::string("Untitled") : doc->file.name;
    print_to_pdf_task(app.shared, *doc, name, std::filesystem::path(std::string(rest)),
                      [cmd = std::string(cmd)](AppShared&, Doc&, Expected<PrintedFile> printed) {
                        if (!printed)
                          automation_say(fmt::format("automation: {} failed: {}", cmd, printed.error()));
                        else
                          automation_say(fmt::format("automation: printed {} pages; the PDF reads back with {} pages",
                                                     printed->printed, printed->read_back));
                      });
    return Until{automation_after(0.3)};
  }
  automation_say(fmt::format("automation: {} failed: documents aren’t built into this version yet", cmd));
  return std::nullopt;
}

void automation_step(AppState& app) {
  if (!app.automation) return;
  Gui& gui = *app.shared.gui;
  gui.request_repaint_after(0.03);
  if (!app.automation->started) {
    app.automation->started = true;
    app.automation->wait = Until{automation_after(1.0)};
  }
  for (;;) {
    AutomationScript& s = *app.automation;
    if (s.wait) {
      if (!wait_over(app, *s.wait)) break;
      s.wait.reset();
    }
    // A change still running on a document, or a file still opening, is taken in before
    // the next line runs.
    if (docs_have_tasks(app.tabs) || !app.opening.empty()) break;
    if (s.cursor >= s.lines.size()) break;
    std::string line(trim(s.lines[s.cursor++]));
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
