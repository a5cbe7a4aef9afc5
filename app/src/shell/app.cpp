#include "shell/app.h"
#include "base/text.h"
#include "documents/combine_files.h"
#include "pdf/combine.h"
#include "pdf/page_survey.h"
#include "shell/startup_phases.h"
#include "shell/startup_timing.h"
#include "view/view_doc.h"
#include "view/view_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/settings_file.h"
#include "base/folders.h"
#include "base/version.h"
#include "documents/closing.h"
#include "documents/doc_repair.h"
#include "documents/doc_tasks.h"
#include "documents/mode_panel.h"
#include "documents/opening.h"
#include "documents/save.h"
#include "export/compress.h"
#include "export/export_panel.h"
#include "export/ocr_run.h"
#include "export/page_images.h"
#include "export/print_dialog.h"
#include "export/print_run.h"
#include "modes/annotate/annotate_page.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/redaction.h"
#include "modes/fill/sig_store.h"
#include "modes/fill/sig_window.h"
#include "modes/pages/pages_drag.h"
#include "modes/pages/pages_ui.h"
#include "platform/fd_io.h"
#include "platform/program_path.h"
#include "platform/terminate_signal.h"
#include "ui/app_icon.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "updater/check.h"
#include "updater/update_dialog.h"

namespace norvane {

namespace {

// A folder or a device where the file should be reads as no file.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = platform::read_regular_file(path);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void empty_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::error_code e2;
    if (entry.is_directory(e2) && !entry.is_symlink(e2))
      std::filesystem::remove_all(entry.path(), e2);
    else
      std::filesystem::remove(entry.path(), e2);
  }
}

// What an update leaves beside the program file.
void tidy_update_leftovers() {
  std::error_code ec;
  std::filesystem::remove(installed_json_path(), ec);
  empty_folder(cache_dir() / "Updates");
  auto program = platform::program_path();
  if (!program) return;
  std::filesystem::remove(program->string() + ".new", ec);
  std::filesystem::path old = program->string() + ".old";
  if (std::filesystem::exists(std::filesystem::symlink_status(old, ec))) {
    std::error_code rm;
    if (std::filesystem::remove(old, rm) && !rm) {
      append_update_log(fmt::format("removed the previous program {}", old.string()));
    } else {
      std::thread(old_program_cleanup_thread, old).detach();
    }
  }
}

// Texture caches of the page view.
void store_render_result(AppState& app, Doc& doc, RenderResult&& result) {
  view_doc_store_render(app, doc, std::move(result));
}

// Per-document background work: the page survey (nearest the current page first, once
// the pages on screen are drawn, so it never delays them), the search, the compress
// estimate, the image export, printing and text recognition.
void poll_doc_work(AppState& app, Doc& doc) {
  doc_tasks_poll(app.shared, doc);
  doc_repair_poll(app.shared, doc, view_doc_rendered(doc));
  if (app.shared.worker && (doc.file.survey || view_doc_rendered(doc)) &&
      survey_step(*app.shared.worker, doc.file, doc.view.current_page))
    keep_current_page_in_place(doc.view);
  view_doc_logic(app, doc);
  // Changes that waited for their pages' text, then a save that waited for them.
  edit_redaction_poll(app.shared, doc);
  annotate_text_waiting_poll(app.shared, doc);
  save_waiting_poll(app, doc);
  if (app.shared.worker) compress_estimate_poll(*app.shared.worker, doc);
  export_images_poll(app.shared, doc);
  if (doc.print_run) print_poll(app, doc);
  ocr_poll(app.shared, doc);
  // The Compress dialog's spinners turn while a measurement runs.
  if (compress_estimate_pending(doc) && app.shared.gui) app.shared.gui->request_repaint_after(0.05);
}

bool wants_dark(const AppState& app) { return app.theme_override.value_or(app.system_dark); }

bool has_extension_pdf(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return ascii_lower(name.substr(dot + 1)) == "pdf";
}

// Panel colours.
struct PanelColours {
  Rgba central, strip, bar, separator;
};
const PanelColours& panel_colours(bool dark) {
  static const PanelColours light{
      {230, 231, 232, 255}, {243, 243, 243, 255}, {249, 249, 249, 255}, {234, 234, 234, 255}};
  static const PanelColours dark_c{{23, 23, 23, 255}, {31, 31, 31, 255}, {32, 32, 32, 255}, {51, 51, 51, 255}};
  return dark ? dark_c : light;
}

constexpr float kTabStripHeight = 36;
constexpr float kToolbarHeight = 52;
constexpr float kViewBarHeight = 40;

// A fixed panel: a window without decoration at `min` of `size`, filled with `fill`.
template <class F>
void panel(const char* id, ImVec2 min, ImVec2 size, Rgba fill, F&& contents) {
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(fill));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  if (ImGui::Begin(id, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing))
    contents();
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

void draw_drop_hint(const AppState& app) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  Rgba accent = widget_palette(app.shared.gui && app.shared.gui->dark()).accent;
  ImVec2 a = vp->Pos, b(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
  dl->AddRectFilled(a, b, to_imgui_u32(scaled(accent, 0.1f)));
  // A dashed outline 10 points inside the window: dashes of 8, gaps of 6.
  dashed_outline(dl, ImVec2(a.x + 10, a.y + 10), ImVec2(b.x - 10, b.y - 10), accent, 8, 6);
  const char* text = "Drop PDFs to open them, or images to make a PDF";
  ImFont* f = app.shared.gui ? app.shared.gui->font(FontFamily::Semibold, 14) : ImGui::GetFont();
  ImVec2 ts = f->CalcTextSizeA(14, FLT_MAX, 0, text);
  ImVec2 centre((a.x + b.x) / 2, b.y - 48);
  dl->AddRectFilled(ImVec2(centre.x - ts.x / 2 - 16, centre.y - ts.y / 2 - 8),
                    ImVec2(centre.x + ts.x / 2 + 16, centre.y + ts.y / 2 + 8), to_imgui_u32(kAccentFill), 16);
  dl->AddText(f, 14, ImVec2(centre.x - ts.x / 2, centre.y - ts.y / 2), IM_COL32_WHITE, text);
}

// The sidebar's right edge, inside its panel: a strip that can be dragged to set the
// sidebar's width between 160 and 320 points.
void sidebar_edge(AppState& app) {
  constexpr float kGrip = 6;
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  const float pad = ImGui::GetStyle().WindowPadding.y;
  ImGui::PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
  ImGui::SetCursorScreenPos(ImVec2(pos.x + size.x - kGrip, pos.y + pad));
  ImGui::InvisibleButton("##sidebar-edge", ImVec2(kGrip, std::max(size.y - 2 * pad, 1.0f)));
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (ImGui::IsItemActive() && ImGui::IsMousePosValid())
    app.shared.prefs.sidebar_width = std::clamp(ImGui::GetIO().MousePos.x - pos.x, 160.0f, 320.0f);
  // The width is kept when the drag ends, not only at a clean quit.
  if (ImGui::IsItemDeactivated()) save_prefs(app.shared.prefs);
  ImGui::PopClipRect();
}

}  // namespace

double update_delay_seconds(const char* value) {
  if (!value) return 15.0;
  std::string s(value);
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return 15.0;
  s = s.substr(b, e - b + 1);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || std::isnan(v)) return 15.0;
  return v < 0 ? 0.0 : v;
}

std::unique_ptr<AppState> app_new(Gui& gui, const std::vector<BakedFont>& fonts, std::unique_ptr<PdfWorker> worker,
                                  std::vector<std::string> files, std::chrono::steady_clock::time_point launched) {
  install_fonts(gui, fonts);
  apply_theme_styles(gui, false);
  apply_theme_styles(gui, true);
  if (worker) worker_set_repaint(*worker, gui.waker());
  bool system_dark = system_prefers_dark();
  gui.set_dark(system_dark);
  auto automation = load_automation_script();
  Prefs prefs = load_prefs();
  double delay = update_delay_seconds(std::getenv("NORVANE_UPDATE_DELAY"));
  std::optional<UpdatedNotice> notice;
  if (auto text = read_text_file(installed_json_path())) notice = parse_installed_notice(*text, APP_VERSION);

  auto app = std::make_unique<AppState>();
  app->shared.prefs = std::move(prefs);
  app->shared.launched = launched;
  app->shared.worker = std::move(worker);
  app->shared.gui = &gui;
  app->shared.automation_on = automation.has_value();
  // The window draws on while documents change: their tasks answer on later frames.
  app->shared.tasks_wait = false;
  app->automation = std::move(automation);
  app->updater.next_check = unix_now() + delay;
  app->updater.notice = std::move(notice);
  app->system_dark = system_dark;

  tidy_update_leftovers();
  sig_sweep_one_time();  // pictures of signatures used once, left by an earlier run
  // Backups cut short by a kill in an earlier run, and what saves killed then left beside
  // the recent files, on a thread: a folder may be slow (or on a network that hangs).
  std::vector<std::filesystem::path> folders{backups_dir()};
  for (const auto& recent : app->shared.prefs.recent) {
    const std::filesystem::path folder = std::filesystem::path(recent).parent_path();
    if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  std::thread([folders = std::move(folders)] {
    for (const auto& folder : folders) remove_dead_saving_files(folder);
  }).detach();
  startup_phase("settings");
  if (!files.empty()) open_paths(*app, std::vector<std::filesystem::path>(files.begin(), files.end()));
  startup_phase("documents opened");
  return app;
}

void app_raw_input_hook(AppState& app) {
  // Read before the frame starts: the toolkit closes a popup on Esc as the frame begins.
  app.popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  if (app.automation && app.shared.gui) automation_inject(*app.shared.gui, *app.automation);
}

void app_logic(AppState& app) {
  Gui& gui = *app.shared.gui;
  // 1. The desktop's appearance: the reader's last reading (it wakes the window when it
  // changes).
  app.system_dark = system_prefers_dark();
  if (gui.dark() != wants_dark(app)) gui.set_dark(wants_dark(app));

  // 2. Finished renders become the documents' textures.
  if (app.shared.worker) {
    for (RenderResult& result : worker_take_results(*app.shared.worker)) {
      for (Tab& tab : app.tabs) {
        Doc* doc = tab_doc(tab);
        if (doc && doc->file.id == result.request.doc_id) {
          store_render_result(app, *doc, std::move(result));
          break;
        }
      }
    }
  }

  // 3. The window's close request.
  if (gui.input().close_requested && !app.closing && !app.restart_pending) {
    if (platform::terminate_requested() || app.quit_pending) {
      // Ended from outside or by a script's quit: no question is asked. A save under way
      // finishes or its temporary file goes as the program ends; the file saved over is
      // never touched.
      for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
      save_prefs(app.shared.prefs);
    } else if (auto reason = docs_busy_reason(app.tabs)) {
      gui.cancel_close();
      if (Doc* doc = app.active_doc()) set_status(doc->status, busy_refusal_text(*reason));
    } else {
      const std::optional<std::size_t> modified = first_modified(app);
      if (!modified || app.shared.automation_on) {
        for (std::size_t i = 0; i < app.tabs.size(); ++i) remember_reading_spot(app, i);
        save_prefs(app.shared.prefs);
      } else {
        gui.cancel_close();
        request_close_tab(app, *modified, true);
      }
    }
  }

  // 4. Each open document's background work.
  for (Tab& tab : app.tabs) {
    if (Doc* doc = tab_doc(tab)) poll_doc_work(app, *doc);
  }

  // 5. The update check's replies.
  if (app.updater.replies) {
    std::optional<UpdateStatus> msg;
    Poll poll = Poll::Empty;
    for (;;) {
      poll = app.updater.replies->try_recv(msg);
      if (poll != Poll::Value) break;
      app.updater.status = std::move(*msg);
      if (app.updater.status.kind == UpdateStatus::Kind::Ready && !app.updater.dialog_open)
        app.updater.result_unseen = true;
    }
    // Still checking: the check's thread wakes the window with each status and at its end.
    if (poll == Poll::Closed) {
      app.updater.replies.reset();
      app.updater.check_asked = false;
      app.updater.check_finished->store(true);
      app.shared.prefs.last_update_check = unix_now();
      save_prefs(app.shared.prefs);
      if (app.shared.automation_on) {
        std::printf("update: %s\n", update_status_text(app.updater.status).c_str());
        std::fflush(stdout);
      }
    }
  }

  // 6. The daily automatic update check.
  bool allowed = app.shared.prefs.check_updates &&
                 (!app.shared.automation_on || std::getenv("NORVANE_UPDATE_DELAY") != nullptr) &&
                 !app.updater.replies && app.updater.status.kind != UpdateStatus::Kind::Ready;
  if (allowed) {
    double now = unix_now();
    if (now >= app.updater.next_check) {
      app.updater.next_check = now + 86400;
      spawn_update_check(app, false);
    } else {
      gui.request_repaint_after(std::max(0.1, std::min(3600.0, app.updater.next_check - now)));
    }
  }
}

void app_ui(AppState& app) {
  Gui& gui = *app.shared.gui;
  // 1. One more pass.
  app.pass_count += 1;
  // 2. The title bar follows the appearance.
  bool want = wants_dark(app);
  if (!app.title_bar_dark || *app.title_bar_dark != want) {
    gui.platform().set_title_bar_dark(want);
    app.title_bar_dark = want;
  }
  // 3. The frame's own input.
  std::vector<std::string> dropped = std::move(gui.input().dropped);
  gui.input().dropped.clear();
  app.files_hovering = gui.input().files_hovering;
  // 4. Dropped files: PDFs and images; the others are passed over.
  std::vector<std::string> keep;
  for (auto& p : dropped) {
    if (has_extension_pdf(p) || is_image_path(std::filesystem::path(p))) keep.push_back(std::move(p));
  }
  // One picture dropped on the signature maker becomes the signature's picture.
  if (!keep.empty() && sig_window_take_drop(app, keep)) keep.clear();
  Doc* drop_target = app.active_doc();
  if (keep.size() == 1 && drop_target && drop_target->mode == Mode::Edit && app.shared.worker &&
      is_image_path(std::filesystem::path(keep[0]))) {
    // One picture dropped in Edit mode goes onto the page under the pointer.
    std::optional<std::array<float, 2>> at;
    if (ImGui::IsMousePosValid()) at = std::array<float, 2>{ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
    edit_drop_image(app.shared, *drop_target, keep[0], at);
  } else if (!keep.empty()) {
    std::vector<std::filesystem::path> paths(keep.begin(), keep.end());
    if (drop_target && drop_target->mode == Mode::Pages)
      pages_drop_files(app, *drop_target, std::move(paths));  // between the grid's pages
    else
      open_paths(app, std::move(paths));
  }
  // 5. Keyboard commands while nothing modal is open (a card takes its own keys).
  const bool file_list_up = (app.open_dialog && app.open_dialog->in_window()) ||
                            (app.combine_dialog && app.combine_dialog->in_window()) ||
                            (app.save_as && app.save_as->dialog->in_window());
  const Doc* shown = app.active_doc();
  const bool card_up = app.updater.dialog_open || (shown && shown->print_dialog);
  if (!app.save_prompt && !app.save_question && !app.settings_open && !app.help_open && !app.shared.error_notice &&
      !file_list_up && !app.popup_open && !card_up)
    handle_shortcuts(app);

  // 6. Panels.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const PanelColours& pc = panel_colours(gui.dark());
  const ImVec2* pointer = ImGui::IsMousePosValid() ? &ImGui::GetIO().MousePos : nullptr;
  if (app.full_screen) {
    float y = pointer ? pointer->y - vp->Pos.y : 1e9f;
    if (pointer && y < 12)
      app.bars_revealed = true;
    else if (!pointer || y >= 150)
      app.bars_revealed = false;
  }
  bool bars = !app.full_screen || app.bars_revealed;
  float top = vp->Pos.y, bottom = vp->Pos.y + vp->Size.y, left = vp->Pos.x, right = vp->Pos.x + vp->Size.x;
  Doc* active = app.active_doc();
  if (bars) {
    if (app.tabs.size() > 1) {
      panel("##tab-strip", ImVec2(left, top), ImVec2(right - left, kTabStripHeight), pc.strip, [&] { tab_strip(app); });
      top += kTabStripHeight;
    }
    panel("##toolbar", ImVec2(left, top), ImVec2(right - left, kToolbarHeight), pc.bar, [&] { top_bar(app); });
    top += kToolbarHeight;
    if (active && active->mode != Mode::View) {
      const float mode_row_h = mode_panel_height(app, *active, right - left);
      panel("##mode-row", ImVec2(left, top), ImVec2(right - left, mode_row_h), pc.bar,
            [&] { mode_panel(app, *active); });
      top += mode_row_h;
    }
    if (!app.tabs.empty()) {
      ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(left, top), ImVec2(right, top + 1),
                                                    to_imgui_u32(pc.separator));
      top += 1;
    }
  }
  if (!app.tabs.empty() && !app.full_screen) {
    panel("##view-bar", ImVec2(left, bottom - kViewBarHeight), ImVec2(right - left, kViewBarHeight), pc.bar,
          [&] { view_bar(app); });
    bottom -= kViewBarHeight;
  }
  const bool sidebar = app.shared.prefs.sidebar_visible && !app.full_screen && active && active->mode != Mode::Pages;
  if (sidebar) {
    float w = std::clamp(app.shared.prefs.sidebar_width, 160.0f, 320.0f);
    panel("##sidebar", ImVec2(left, top), ImVec2(w, bottom - top), pc.strip, [&] {
      sidebar_ui(app);
      sidebar_edge(app);
    });
    left += w;
  }
  // 9. The program’s picture as a texture, made before the home screen first shows it
  // (and not at all while documents keep the home screen away).
  if (!app.app_icon && app.active_tab >= app.tabs.size()) {
    auto rgba = app_icon_rgba(256);
    app.app_icon = gui.load_texture("app-icon", 256, 256, rgba.data());
  }
  panel("##central", ImVec2(left, top), ImVec2(right - left, bottom - top), pc.central, [&] { central_panel(app); });

  // 7. This frame's render requests replace the active document's pending ones. The
  // sidebar asks after the page view, often for a preview the page view asked for too:
  // each request goes to the PDF thread once.
  std::vector<RenderRequest> requests = std::move(app.shared.render_queue);
  std::vector<RenderRequest> after = std::move(app.shared.render_queue_after);
  app.shared.render_queue.clear();
  app.shared.render_queue_after.clear();
  if (active && app.shared.worker) {
    const std::size_t first = requests.size();
    for (RenderRequest& r : after) {
      if (std::find(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(first), r) ==
          requests.begin() + static_cast<std::ptrdiff_t>(first))
        requests.push_back(std::move(r));
    }
    worker_replace_renders(*app.shared.worker, active->file.id, std::move(requests));
  }

  // 8. Windows and dialogs; the file dialogs' answers once they have them.
  app_windows(app);
  print_dialog_ui(app);
  poll_open_dialog(app);
  poll_opening(app);
  poll_combine_dialog(app);
  poll_pages_dialogs(app);
  poll_save_as_dialog(app);
  // 10. Update windows.
  update_windows(app);
  // 11. The drop hint.
  if (app.files_hovering && !(active && active->mode == Mode::Pages)) draw_drop_hint(app);
  // 12. Application actions.
  std::vector<AppAction> actions = std::move(app.shared.pending_actions);
  app.shared.pending_actions.clear();
  for (AppAction& action : actions) {
    if (auto* open = std::get_if<OpenFiles>(&action)) {
      if (open->paths.empty())
        open_file_dialog(app);
      else
        open_paths(app, std::vector<std::filesystem::path>(open->paths.begin(), open->paths.end()));
    } else if (auto* made = std::get_if<OpenNewDocument>(&action)) {
      open_new_doc_tab(app, std::move(made->bytes), std::move(made->name), made->scan);
    } else if (std::holds_alternative<CloseActiveTab>(action)) {
      if (app.active_tab < app.tabs.size()) request_close_tab(app, app.active_tab, false);
    } else if (auto* close = std::get_if<CloseDocTab>(&action)) {
      close_doc_after_save(app, *close);
    }
  }
  // 13. The first drawn page, noticed once (the timing line when asked for).
  report_first_page(app);
  // 14. Automation.
  if (app.automation) automation_step(app);
  // 15. Close when a restart or quit was asked for. A restart leaves at once; a quit
  // asks the window to close, and the close request above records what closing records.
  if (app.restart_pending) {
    app.closing = true;
    gui.close();
  } else if (app.quit_pending && !app.closing) {
    gui.close();
  }
}

}  // namespace norvane
