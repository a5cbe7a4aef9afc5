/*
 * Connects one open document to the page view: drawing, storing renders, the work of each frame
 * and the view bar. The rest carries out automation script commands on that document, by changing
 * its view state directly or by sending keys and pointer paths. Both command functions answer in
 * two layers, so a caller can tell a command that isn't theirs from one that is done, and from one
 * the script has to wait for. Many steps need the worker or the Gui and are skipped when it is
 * absent.
 */
#include "view/view_doc.h"
#include "base/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app_state.h"
#include "documents/doc_changes.h"
#include "documents/doc_repair.h"
#include "documents/tabs.h"
#include "pdf/doc_calls.h"
#include "selftest/automation_args.h"
#include "view/view_bar.h"
#include "view/view_frame.h"
#include "view/view_tiles.h"

namespace norvane {

// Gathers what the view functions need from a document, with pointers to its pages state and to
// the Doc itself. Callers here build a new one for each call and don't keep it.
ViewDocRef view_doc_ref(Doc& doc) {
  return ViewDocRef{doc.file, doc.view, doc.mode, doc.status, doc.file.info.restricted, &doc.pages, &doc};
}

// The scroll to a search match comes before the drawing, so the match can be in view in this same
// frame.
void view_doc_ui(AppState& app, Doc& doc) {
  view_scroll_to_search_match(app.shared, view_doc_ref(doc));
  view_ui(app.shared, view_doc_ref(doc));
}

void view_doc_store_render(AppState& app, Doc& doc, RenderResult&& result) {
  // Without a Gui the result is not moved from and nothing is stored.
  if (app.shared.gui) view_store_render(doc.view, *app.shared.gui, std::move(result));
}

void view_doc_text_keys(AppState& app, Doc& doc) {
  if (!app.shared.worker) return;
  std::optional<std::string> copied = take_text_keys(*app.shared.worker, doc.file, doc.view);
  // An empty copy leaves the clipboard and the status message as they were.
  if (!copied || copied->empty()) return;
  ImGui::SetClipboardText(copied->c_str());
  set_status(doc.status, "Copied");
}

// Finished reads are collected before the text keys, so a Select All or Copy waiting for text can
// be served in the frame its text arrives. The facts are trimmed around the current page after
// that, once the keys have had their use of them.
void view_doc_logic(AppState& app, Doc& doc) {
  view_poll_search(view_doc_ref(doc));
  page_facts_poll(doc.file, doc.view.facts);
  view_doc_text_keys(app, doc);
  trim_page_facts(doc.file, doc.view.current_page);
  if (app.shared.worker) {
    std::optional<double> look_again_in;
    watch_pdf_thread(*app.shared.worker, doc.file.id, doc.status, look_again_in);
    // Asks for a later frame so the PDF thread is looked at again even when there is no input.
    if (look_again_in && app.shared.gui) app.shared.gui->request_repaint_after(*look_again_in);
  }
}

bool view_doc_rendered(const Doc& doc) { return view_rendered(doc.view, doc.file.version); }

void view_doc_bar(AppState& app, Doc& doc) {
  // The go-to-page entry belongs to the app and not to the document, and a layout chosen in the
  // bar is remembered in the preferences.
  view_bar_ui(doc.view, doc.file, doc.status, doc.mode == Mode::Pages, app.goto_page, app.shared.prefs.last_layout);
}

// An empty outer optional means the command is not known here. An outer value holding an empty
// inner one means it was handled, or refused with a message, and the script can go on. An inner
// value is what the script waits for. Returning a plain std::nullopt instead of an empty
// std::optional<AutomationWait> would therefore report a handled command as unknown.
std::optional<std::optional<AutomationWait>> view_automation_command(AppState& app, Doc& doc, std::string_view cmd,
                                                                     std::string_view rest) {
  ViewState& v = doc.view;
  if (cmd == "zoom") {
    if (rest == "fit-page") {
      set_zoom(v, ZoomMode::fit_page());
    } else if (rest == "fit-width") {
      set_zoom(v, ZoomMode::fit_width());
    } else {
      std::string_view p = rest;
      while (!p.empty() && p.back() == '%') p.remove_suffix(1);
      // No number is 100 %; one that can't be used is refused.
      const auto percent = automation_reads_as_number(p) ? automation_number(p) : std::optional<float>(100.0f);
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // numbers. "150%" loses its sign and becomes a scale of 1.5.
      if (!percent || !(*percent > 0)) {
        automation_usage(cmd, "zoom fit-page | fit-width | <percent>");
        return std::optional<AutomationWait>{};
      }
      set_zoom(v, ZoomMode::scale(*percent / 100.0f));
    }
    return std::optional<AutomationWait>{Rendered{automation_after(10)}};
  }
  if (cmd == "page") {
    // 0, or no number, is the first page.
    const std::uint64_t n = automation_count(rest).value_or(0);
    // The test for 0 keeps the unsigned subtraction from wrapping. "page 3" jumps to index 2; the
    // number is not checked against the page count here.
    v.pending_jump = PageJump{n == 0 ? 0 : n - 1, 0};
    return std::optional<AutomationWait>{Rendered{automation_after(10)}};
  }
  if (cmd == "scroll") {
    const auto by = automation_reads_as_number(rest) ? automation_number(rest) : std::optional<float>(0.0f);
    if (!by) {
      automation_usage(cmd, "scroll <pixels>");
      return std::optional<AutomationWait>{};
    }
    // Added as it is, with no clamping at this point; text that isn't a number counts as 0 and
    // moves nothing.
    v.scroll_y += *by;
    return std::optional<AutomationWait>{};
  }
  if (cmd == "layout") {
    // A name that isn't one of these three chooses the continuous layout.
    PageLayout l = rest == "single"           ? PageLayout::Single
                   : rest == "two"            ? PageLayout::TwoPages
                   : rest == "two-continuous" ? PageLayout::TwoPagesContinuous
                                              : PageLayout::Continuous;
    choose_layout(v, l);
    return std::optional<AutomationWait>{Rendered{automation_after(10)}};
  }
  if (cmd == "search") {
    v.search.query = std::string(rest);
    // The search starts from the current page, so the first match reported depends on where the
    // view stands.
    if (app.shared.worker) search_start(v.search, doc.file, *app.shared.worker, v.current_page);
    // On to the next line once the first match is in (or the search ended without one).
    return std::optional<AutomationWait>{Condition{[](AppState& a) {
                                                     const Doc* d = a.active_doc();
                                                     return !d || !d->view.search.job || !d->view.search.hits.empty();
                                                   },
                                                   automation_after(60)}};
  }
  if (cmd == "wait-search") {
    // Until the search has read every page.
    return std::optional<AutomationWait>{Condition{
        [](AppState& a) { return !a.active_doc() || !a.active_doc()->view.search.job; }, automation_after(600)}};
  }
  if (cmd == "search-timing") {
    // A time that was not recorded is printed as "-".
    const auto said = [](const std::optional<double>& ms) {
      return ms ? fmt::format("{:.0f}", *ms) : std::string("-");
    };
    automation_say(fmt::format("automation: search-timing first-match-ms={} all-ms={}",
                               said(v.search.times.first_match_ms), said(v.search.times.all_ms)));
    return std::optional<AutomationWait>{};
  }
  if (cmd == "search-next") {
    search_step(v.search, true);
    return std::optional<AutomationWait>{};
  }
  if (cmd == "select-text") {
    // Exactly three numbers are needed; with more or fewer words the counts stay empty and the
    // usage is printed.
    auto w = automation_words(rest);
    const auto n = w.size() == 3 ? automation_count(w[0]) : std::nullopt;
    const auto from = w.size() == 3 ? automation_count(w[1]) : std::nullopt;
    const auto to = w.size() == 3 ? automation_count(w[2]) : std::nullopt;
    if (!n || !from || !to) {
      automation_usage(cmd, "select-text <page> <from> <to>");
      return std::optional<AutomationWait>{};
    }
    if (app.shared.worker) {
      const std::uint64_t page = *n == 0 ? 0 : *n - 1;
      // Called for its effect, before the selection is set on that page; the result is not used
      // here.
      worker_page_chars(*app.shared.worker, doc.file, page);
      // The page counts from 1 in the command, but the two positions are passed on unchanged:
      // "select-text 2 0 5" selects from 0 to 5 on page index 1.
      v.selection = TextSelection{page, *from, page, *to};
    }
    return std::optional<AutomationWait>{};
  }
  if (cmd == "copy") {
    std::string text =
        app.shared.worker ? copy_selection_text(*app.shared.worker, doc.file, v.selection) : std::string();
    automation_say(fmt::format("copied: {}", text));
    // The clipboard is set even when the text is empty, unlike in view_doc_text_keys.
    ImGui::SetClipboardText(text.c_str());
    return std::optional<AutomationWait>{};
  }
  if (cmd == "print-text") {
    // Page 1 when no number is given.
    const std::uint64_t n = automation_count(rest).value_or(1);
    std::uint64_t page = n == 0 ? 0 : n - 1;
    std::string text;
    if (app.shared.worker) text = page_chars_text(*worker_page_chars(*app.shared.worker, doc.file, page));
    std::string flat;
    // Line breaks become " | " so that the page's text stays on one line of output: "a", a break
    // and "b" print as "a | b".
    for (char c : text) {
      if (c == '\n')
        flat += " | ";
      else
        flat += c;
    }
    automation_say(fmt::format("text {}: {}", n, flat));
    return std::optional<AutomationWait>{};
  }
  // Leaves the command for another handler to try.
  return std::nullopt;
}

// Letter case doesn't matter, and four spellings lead to Mode::Fill. An unknown name gives none,
// on which the "mode" command does nothing.
std::optional<Mode> automation_mode_name(std::string_view name) {
  const std::string lower = ascii_lower(std::string(name));
  if (lower == "view") return Mode::View;
  if (lower == "annotate") return Mode::Annotate;
  if (lower == "fill" || lower == "sign" || lower == "fill-sign" || lower == "fill&sign") return Mode::Fill;
  if (lower == "edit") return Mode::Edit;
  if (lower == "pages") return Mode::Pages;
  return std::nullopt;
}

// A click is a path of one point. A drag has 13: the start, 11 steps at twelfths of the way, and
// the end. From x 0 to 120 the steps fall at 10, 20 and so on to 110. The end is added as given,
// not computed, so rounding can't shift it.
std::vector<ImVec2> automation_pointer_path(ImVec2 from, std::optional<ImVec2> to) {
  if (!to) return {from};
  std::vector<ImVec2> path{from};
  for (int k = 1; k <= 11; ++k) {
    const float t = static_cast<float>(k) / 12.0f;
    path.push_back(ImVec2(from.x + (to->x - from.x) * t, from.y + (to->y - from.y) * t));
  }
  path.push_back(*to);
  return path;
}

constexpr const char* kKeyUsage = "key [ctrl] [shift] [alt] <key name>";

// Answers in the same two layers as view_automation_command, for commands that act as the user's
// input or menu choices would.
std::optional<std::optional<AutomationWait>> view_automation_input(AppState& app, Gui& gui, AutomationScript& script,
                                                                   Doc& doc, std::string_view cmd,
                                                                   std::string_view rest) {
  const std::vector<std::string> words = automation_words(rest);
  if (cmd == "key") {
    bool ctrl = false, shift = false, alt = false;
    std::optional<int> code;
    // The modifiers may stand before or after the key name, and a second key name is refused.
    // Nothing is sent until the whole line has been read, so a bad word late in the line leaves no
    // key pressed.
    for (const std::string& w : words) {
      if (w == "ctrl")
        ctrl = true;
      else if (w == "shift")
        shift = true;
      else if (w == "alt")
        alt = true;
      else if (code) {
        automation_say(fmt::format("automation: key failed: usage: {}", kKeyUsage));
        return std::optional<AutomationWait>{};
      } else if (!(code = automation_key_code(w))) {
        automation_say(fmt::format("automation: key failed: no key named {}", w));
        return std::optional<AutomationWait>{};
      }
    }
    if (!code) {
      automation_say(fmt::format("automation: key failed: usage: {}", kKeyUsage));
      return std::optional<AutomationWait>{};
    }
    automation_key(gui, *code, ctrl, shift, alt);
    return std::optional<AutomationWait>{};
  }
  if (cmd == "mode") {
    if (auto mode = automation_mode_name(rest)) set_mode(app.shared, view_doc_ref(doc), *mode);
    return std::optional<AutomationWait>{};
  }
  if (cmd == "type") {
    // Takes the unsplit text, so the spaces between words are typed too.
    automation_type_text(gui, rest);
    return std::optional<AutomationWait>{};
  }
  if (cmd == "undo" || cmd == "redo") {
    // As the menu's Undo and Redo rows do it: one step swapped on the PDF thread.
    doc_undo_redo(app.shared, doc, cmd == "redo");
    return std::optional<AutomationWait>{};
  }
  if (cmd == "repair") {
    // As the banner's Repair button does it.
    if (doc_repair_offered(doc, doc.view.current_page))
      doc_repair_start(app.shared, doc);
    else
      automation_say("automation: repair failed: no repair is offered for this page");
    return std::optional<AutomationWait>{};
  }
  if (cmd == "banner-close") {
    // A name other than "scan" or "fields", or none at all, closes the "restricted" banner.
    doc.view.dismissed_banners.insert(rest == "scan" ? "scan" : rest == "fields" ? "fields" : "restricted");
    return std::optional<AutomationWait>{};
  }
  if (cmd == "click" || cmd == "drag") {
    // The words that are numbers: x and y (x0, y0, x1 and y1 for "drag"), then the
    // page; the others are left out.
    const std::size_t needed = cmd == "click" ? 2 : 4;
    const auto given = automation_numbers_among(words);
    if (!given) {
      automation_usage(cmd, cmd == "click" ? "click <x> <y> [page]" : "drag <x0> <y0> <x1> <y1> [page]");
      return std::optional<AutomationWait>{};
    }
    const std::vector<float>& numbers = *given;
    std::uint64_t page = doc.view.current_page;
    if (numbers.size() > needed) {
      const float n = std::floor(numbers[needed]);
      // Pages count from 1 and fractions are dropped: 3 and 3.7 both give index 2. Zero, negative
      // numbers and NaN give the first page, and the cap keeps the float within what the integer
      // cast can hold.
      page = !(n > 0) ? 0 : static_cast<std::uint64_t>(std::min(n, 1e15f)) - 1;
    }
    // A page without a slot in the current layout has no place on screen to turn the numbers into,
    // so the command stops with a message.
    const PageSlot* slot = slot_of_page(doc.view.slots, page);
    if (!slot) {
      automation_say(fmt::format("automation: page {} isn't on screen", page + 1));
      return std::optional<AutomationWait>{};
    }
    // Too few numbers: nothing happens.
    if (numbers.size() < needed) return std::optional<AutomationWait>{};
    // The numbers are positions on the page; the slot turns them into screen points, so a script
    // keeps working at another zoom or scroll place.
    const ImVec2 from = page_to_screen(*slot, numbers[0], numbers[1]);
    std::optional<ImVec2> to;
    if (cmd == "drag") to = page_to_screen(*slot, numbers[2], numbers[3]);
    // The path is left with the script to be played, and the DragDone wait holds back the next
    // command until then.
    script.drag_path = DragPath{automation_pointer_path(from, to), 0};
    return std::optional<AutomationWait>{DragDone{}};
  }
  return std::nullopt;
}

}  // namespace norvane
