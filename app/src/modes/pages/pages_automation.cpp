/*
 * Carries out the automation words of Pages mode. pages_automation_step compares the word with
 * each one it knows and returns not_mine when none fits. Words that change or export pages start a
 * task and reply at once with empty text; the outcome follows through automation_say, from a
 * `done` built by say_outcome. The grid words instead turn page numbers into screen positions from
 * the last grid layout and queue pointer events in input_batches, so the grid must have been laid
 * out for the current page count. Page numbers in the words count from 1 and are lowered by one
 * for the calls.
 */
#include "modes/pages/pages_automation.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "modes/pages/extract_split.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops.h"
#include "modes/pages/page_rules.h"
#include "pdf/doc_calls.h"
#include "selftest/automation.h"
#include "text_utf8.h"
#include "view/view_geometry.h"

namespace norvane {

namespace {

bool has_word(const std::vector<std::string>& words, std::string_view w) {
  for (const auto& x : words)
    if (x == w) return true;
  return false;
}

// A missing word and one that isn't a number both come back empty, so a caller needs one test for
// its usage error.
std::optional<std::uint64_t> number_arg(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? parse_unsigned(words[i]) : std::nullopt;
}

// The first six words of the text, split at Unicode white space.
std::string first_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : core::decode_utf8_lossy(text)) {
    if (is_white_space(c)) {
      // Runs of white space and leading white space add no empty words, since a word is taken only
      // when it has characters.
      if (!word.empty()) words.push_back(std::move(word));
      // The string was moved from and its content is unspecified, so it must be cleared before the
      // next word is gathered.
      word.clear();
      if (words.size() == 6) break;
    } else {
      append_utf8(word, c);
    }
  }
  // Text that doesn't end in white space still has its last word waiting here.
  if (!word.empty() && words.size() < 6) words.push_back(std::move(word));
  return fmt::format("{}", fmt::join(words, " "));
}

// Where page p's thumbnail centre is on the screen, when the grid laid it out.
std::optional<ImVec2> thumbnail_centre(const Doc& doc, std::uint64_t page) {
  const GridLayout& g = doc.pages.last_layout;
  // A layout made for another page count would place thumbnails wrongly, for instance just after a
  // delete, so it gives no position.
  if (g.page_count != doc.file.page_count() || page >= g.page_count) return std::nullopt;
  const auto [min, max] = grid_thumbnail(g, page);
  // The layout's coordinates start at the grid's own corner; adding grid_origin turns them into
  // screen positions.
  return ImVec2(doc.pages.grid_origin.x + (min.x + max.x) / 2, doc.pages.grid_origin.y + (min.y + max.y) / 2);
}

InjectedEvent pointer_move(ImVec2 at) {
  InjectedEvent e;
  e.kind = InjectedEvent::Kind::PointerMoved;
  e.pos = at;
  return e;
}
InjectedEvent pointer_button(ImVec2 at, bool pressed, bool ctrl, bool shift) {
  InjectedEvent e;
  e.kind = InjectedEvent::Kind::PointerButton;
  e.pos = at;
  e.pressed = pressed;
  e.ctrl = ctrl;
  e.shift = shift;
  return e;
}

DocStepResult grid_click(Doc& doc, const std::vector<std::string>& words) {
  const char* usage = "grid-click <page> [ctrl] [shift]";
  auto page = number_arg(words, 0);
  // Zero must be refused before the subtraction below, where it would wrap to a huge index.
  if (!page || *page == 0 || *page > doc.file.page_count()) return DocStepResult::error(usage);
  auto at = thumbnail_centre(doc, *page - 1);
  if (!at) return DocStepResult::error(usage);
  const bool ctrl = has_word(words, "ctrl"), shift = has_word(words, "shift");
  // The move goes first in the batch, so the pointer is on the thumbnail when the button goes
  // down. The release is a batch of its own and carries the same modifier keys as the press.
  doc.pages.input_batches.push_back({pointer_move(*at), pointer_button(*at, true, ctrl, shift)});
  doc.pages.input_batches.push_back({pointer_button(*at, false, ctrl, shift)});
  return DocStepResult::reply({});
}

DocStepResult grid_drag(Doc& doc, const std::vector<std::string>& words) {
  const char* usage = "grid-drag <from page> <before page> [hold]";
  const std::uint64_t n = doc.file.page_count();
  auto from = number_arg(words, 0), before = number_arg(words, 1);
  // `before` may be one past the last page, which means a drop at the end. An empty document fails
  // here because any `from` exceeds 0, so n - 1 below can't wrap.
  if (!from || !before || *from == 0 || *from > n || *before == 0 || *before > n + 1)
    return DocStepResult::error(usage);
  auto start = thumbnail_centre(doc, *from - 1);
  const std::uint64_t ref = *before <= n ? *before - 1 : n - 1;
  if (!start || !thumbnail_centre(doc, ref)) return DocStepResult::error(usage);
  const auto [tmin, tmax] = grid_thumbnail(doc.pages.last_layout, ref);
  const ImVec2 o = doc.pages.grid_origin;
  // The drag ends 6 points inside a thumbnail edge, at half its height. With 5 pages, "before 3"
  // aims at the left edge of page 3, and "before 6" at the right edge of page 5.
  const ImVec2 end(o.x + (*before <= n ? tmin.x + 6 : tmax.x - 6), o.y + (tmin.y + tmax.y) / 2);
  doc.pages.input_batches.push_back({pointer_move(*start), pointer_button(*start, true, false, false)});
  // Sixteen even steps, each its own batch, follow a straight line; at j = 16 t is exactly 1, so
  // the last move lands on the end point.
  for (int j = 1; j <= 16; ++j) {
    const float t = static_cast<float>(j) / 16;
    doc.pages.input_batches.push_back(
        {pointer_move(ImVec2(start->x + (end.x - start->x) * t, start->y + (end.y - start->y) * t))});
  }
  // With "hold" the button stays down and the drag stays open, until the word grid-release lifts
  // it.
  if (!has_word(words, "hold")) doc.pages.input_batches.push_back({pointer_button(end, false, false, false)});
  return DocStepResult::reply({});
}

// A `done` that tells the automation the outcome as a step's reply does: "{text}" when
// there is one, or "{word} failed: {error}".
template <class T, class Text>
TaskDone<T> say_outcome(std::string_view word, Text text) {
  // The word is copied into a string because the task may answer after the text behind the view is
  // gone.
  return [word = std::string(word), text = std::move(text)](AppShared&, Doc&, Expected<T> outcome) {
    if (!outcome) {
      automation_say(fmt::format("automation: {} failed: {}", word, outcome.error()));
      return;
    }
    // A text function that returns an empty string keeps success silent; a failure is told either
    // way.
    const std::string said = text(*outcome);
    if (!said.empty()) automation_say(fmt::format("automation: {}", said));
  };
}

TaskDone<std::string> say_text(std::string_view word) {
  return say_outcome<std::string>(word, [](const std::string& text) { return text; });
}

}  // namespace

std::string join_paths_text(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> names;
  for (const auto& p : paths) names.push_back(file_name_text(p));
  return fmt::format("{}", fmt::join(names, " | "));
}

std::string pages_state_text(AppState& app, Doc& doc) {
  std::vector<std::uint64_t> selected;
  for (std::uint64_t p : doc.pages.selection.pages) selected.push_back(p + 1);
  std::string out = fmt::format("pages: {}; selected: {}", doc.file.page_count(), fmt::join(selected, ","));
  for (std::uint64_t i = 0; i < doc.file.page_count(); ++i) {
    const PageInfo info = doc.file.info.pages[i];
    const PageSize shown = displayed_size(info);
    std::string text;
    // Without a worker the text stays empty and the page is still listed, with nothing between the
    // quotes.
    if (app.shared.worker) text = page_chars_text(*worker_page_chars(*app.shared.worker, doc.file, i));
    out += fmt::format("\n  {}: {:.0f}×{:.0f} rotate {} “{}”", i + 1, shown.width, shown.height, info.rotation,
                       first_words(text));
  }
  return out;
}

DocStepResult pages_automation_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest) {
  AppShared& shared = app.shared;
  // Words with number arguments read this list. Those that take a path cut it from `rest` instead,
  // so that its spaces survive.
  const std::vector<std::string> args = automation_words(rest);
  const std::uint64_t count = doc.file.page_count();
  // The page operations answer once their task is taken in.
  const auto started = DocStepResult::reply({});

  if (word == "extract") {
    const std::filesystem::path path{std::string(trim_space(rest))};
    pages_extract_to_file(shared, doc, pages_selection_list(pages_sel(doc)), path, say_text(word));
    return started;
  }
  if (word == "grid-drag") return grid_drag(doc, args);
  if (word == "move-pages") {
    auto before = number_arg(args, 0);
    if (!before || *before == 0) return DocStepResult::error("move-pages <before page>");
    // "Before page 1" is gap 0, the front of the document.
    pages_move(shared, doc, pages_selection_list(pages_sel(doc)), *before - 1,
               say_outcome<bool>(word, [](bool moved) { return std::string(pages_move_report(moved)); }));
    return started;
  }
  if (word == "thumb-size") {
    auto size = args.empty() ? std::nullopt : automation_number(args[0]);
    if (!size) return DocStepResult::error("thumb-size <points>");
    set_thumbnail_size(shared.prefs, doc.pages.thumb_size, *size);
    // The reply prints the size read back from the document after the call, not the number asked
    // for.
    return DocStepResult::reply(fmt::format("thumbnails {:.0f}", doc.pages.thumb_size));
  }
  if (word == "grid-click") return grid_click(doc, args);
  if (word == "insert-file") {
    const char* usage = "insert-file <path> <at page>";
    // The page number comes last, so the split is at the last space and the path may hold spaces:
    // "a b.pdf 3" gives the path "a b.pdf" and gap 2. A trailing space leaves no number and gets
    // the usage error.
    const std::size_t space = rest.rfind(' ');
    if (space == std::string_view::npos) return DocStepResult::error(usage);
    auto at = parse_unsigned(rest.substr(space + 1));
    if (!at || *at == 0) return DocStepResult::error(usage);
    const std::filesystem::path path{std::string(trim_space(rest.substr(0, space)))};
    pages_insert_files(shared, doc, {path}, *at - 1, say_text(word));
    return started;
  }
  if (word == "split-every") {
    const char* usage = "split-every <n> <folder>";
    // Here the number comes first, so the first space ends it and all that follows is the folder.
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return DocStepResult::error(usage);
    auto n = parse_unsigned(rest.substr(0, space));
    if (!n) return DocStepResult::error(usage);
    const std::filesystem::path folder{std::string(trim_space(rest.substr(space + 1)))};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);  // a failure shows in the writes
    // An n of 0 isn't refused: plan_split then goes by selected pages, and as none are passed, the
    // whole document becomes one part.
    const auto plan = plan_split(count, false, *n, {});
    const std::uint64_t parts = plan.size();
    auto say = say_outcome<SplitFiles>(word, [](const SplitFiles& files) { return join_paths_text(files.written); });
    // The callback owns copies of the folder and the part count, because it may run after this
    // function has returned. split_result_text has to read the result before `say` takes it by
    // move.
    pages_split(shared, doc, plan, folder,
                [parts, folder, say = std::move(say)](AppShared& app, Doc& doc, Expected<SplitFiles> result) mutable {
                  split_result_text(doc, result, parts, folder);
                  say(app, doc, std::move(result));
                });
    return started;
  }
  if (word == "print-pages") return DocStepResult::reply(pages_state_text(app, doc));
  if (word == "select-pages") {
    auto pages = parse_page_list(rest, count);
    if (!pages) return DocStepResult::error(pages.error());
    PageSelection& sel = doc.pages.selection;
    sel.pages = std::set<std::uint64_t>(pages->begin(), pages->end());
    // The parsed list is ascending, so its front is the lowest page. An empty list clears the
    // selection and puts the anchor and the current page at 0.
    const std::uint64_t lowest = pages->empty() ? 0 : pages->front();
    sel.anchor = lowest;
    doc.view.current_page = lowest;
    return DocStepResult::reply(fmt::format("selected {}", format_page_ranges(*pages)));
  }
  if (word == "rotate-pages") {
    // Only "left" turns by -90; any other text, or none, turns by 90.
    const int degrees = trim_space(rest) == "left" ? -90 : 90;
    pages_rotate(shared, doc, pages_selection_list(pages_sel(doc)), degrees,
                 say_outcome<Done>(word, [](Done) { return std::string(); }));
    return started;
  }
  if (word == "delete-pages") {
    pages_delete(shared, doc, pages_selection_list(pages_sel(doc)), say_text(word));
    return started;
  }
  if (word == "insert-blank") {
    auto after = number_arg(args, 0);
    if (!after || *after == 0) return DocStepResult::error("insert-blank <after page>");
    pages_insert_blank(shared, doc, *after - 1, say_outcome<std::uint64_t>(word, [](std::uint64_t at) {
                         // The outcome is a 0-based index, so an outcome of 2 is told as "blank
                         // page 3".
                         return fmt::format("blank page {}", at + 1);
                       }));
    return started;
  }
  if (word == "grid-release") {
    const PagesState& s = doc.pages;
    // The button is lifted where the drag last saw the pointer, so the drop goes to the gap under
    // it. Without a drag or a known pointer, the grid's corner stands in.
    const ImVec2 at = s.dragging && s.drag_pointer ? *s.drag_pointer : s.grid_origin;
    doc.pages.input_batches.push_back({pointer_button(at, false, false, false)});
    return DocStepResult::reply({});
  }
  if (word == "pages-popover") {
    doc.pages.popover_request = std::string(trim_space(rest));
    return DocStepResult::reply({});
  }
  return DocStepResult::not_mine();
}

}  // namespace norvane
