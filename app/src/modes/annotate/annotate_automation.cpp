/*
 * Runs one scripted step of Annotate mode: it matches the command word, parses the argument and
 * applies it to the preferences or to the document's markups. The choices go through the same
 * preference and editing calls that the mode itself reads, so a script changes what a later
 * gesture makes. Each branch returns a reply or an error, and a word that matches no branch is
 * handed back as not_mine. Pages count from 1 in the script's text and from 0 inside.
 */
#include "modes/annotate/annotate_automation.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/text.h"
#include "modes/annotate/appearance.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "selftest/automation.h"

namespace norvane {

namespace {

// Changes A to Z alone, whatever the locale; bytes of UTF-8 characters pass through untouched.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The comparison is exact, so the caller passes a word already in lower case.
std::optional<MarkupTool> tool_named(std::string_view word) {
  for (std::size_t i = 0; i < kMarkupToolCount; ++i) {
    if (word == markup_tool_info(static_cast<MarkupTool>(i)).word) return static_cast<MarkupTool>(i);
  }
  return std::nullopt;
}

// The position in the list is the result, and callers store it as a preference index. The order of
// the names therefore matters: "thick" in {"thin", "medium", "thick"} gives 2.
std::optional<std::size_t> index_of(std::string_view word, std::initializer_list<std::string_view> names) {
  std::size_t i = 0;
  for (std::string_view n : names) {
    if (word == n) return i;
    ++i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> annotate_markup_lines(AppState& app, Doc& doc) {
  std::vector<std::string> lines;
  // Holding the reference keeps this list alive while the lines are built from it.
  const MarkupCacheRef cache = doc_markups_now(app.shared, doc);
  for (std::size_t page = 0; page < cache->size(); ++page) {
    for (const Markup& m : (*cache)[page]) {
      const std::string colour =
          m.colour ? fmt::format("[{:.2f} {:.2f} {:.2f}]", (*m.colour)[0], (*m.colour)[1], (*m.colour)[2]) : "none";
      lines.push_back(
          fmt::format("annot page={} index={} {} rect=[{:.1f} {:.1f} {:.1f} {:.1f}] color={} width={} "
                      "ap={} author={} text={}",
                      page + 1, m.index, m.subtype, m.rect[0], m.rect[1], m.rect[2], m.rect[3], colour,
                      markup_real_text(m.width), m.has_appearance, m.author, m.contents));
    }
  }
  return lines;
}

DocStepResult annotate_automation_step(AppState& app, Doc& doc, std::string_view cmd, std::string_view rest) {
  // The trimmed text keeps its case for error messages and for numbers, while the lower-case copy
  // is the one matched against names.
  const std::string_view arg_text = trim_spaces(rest);
  const std::string arg = lower_ascii(arg_text);
  Prefs& prefs = app.shared.prefs;
  if (cmd == "tool") {
    // Fill & Sign's and Edit's own tools were offered to their steps before: a name
    // they didn't take is an Annotate tool, chosen without leaving the mode.
    const std::optional<MarkupTool> tool = tool_named(arg);
    if (!tool) return DocStepResult::error(fmt::format("no tool {}", arg_text));
    annotate_choose_tool(app.shared, doc, *tool);
    return DocStepResult::reply("");
  }
  if (cmd == "shape") {
    const std::optional<ShapeKind> shape = parse_shape_name(arg);
    if (!shape) return DocStepResult::error(fmt::format("no shape {}", arg_text));
    set_annotate_shape(prefs, *shape);
    return DocStepResult::reply("");
  }
  if (cmd == "color" || cmd == "colour") {
    const std::optional<std::size_t> colour = parse_colour_name(arg);
    if (!colour) return DocStepResult::error(fmt::format("no colour {}", arg_text));
    // The revision is synced and the markups are read before the selection is looked up, so the
    // colour goes to a markup of the current document.
    annotate_sync_revision(doc);
    (void)doc_markups_now(app.shared, doc);
    std::optional<Markup> selected;
    if (doc.annotate.selected)
      selected = markup_get(app.shared, doc, doc.annotate.selected->first, doc.annotate.selected->second);
    // With a markup selected, that markup is recoloured and the tool's own colour stays as it was.
    // With none, or when the selected index finds no markup, the current tool's colour preference
    // changes instead.
    if (selected)
      markup_set_colour(app.shared, doc, doc.annotate.selected->first, *selected, *colour);
    else
      set_annotate_tool_colour(prefs, doc.annotate.tool, *colour);
    return DocStepResult::reply("");
  }
  if (cmd == "thickness") {
    const auto i = index_of(arg, {"thin", "medium", "thick"});
    if (!i) return DocStepResult::error(fmt::format("no thickness {}", arg_text));
    // The index is 0, 1 or 2. It is a preference for markups made later; a selected markup is not
    // changed here.
    set_annotate_width_index(prefs, *i);
    return DocStepResult::reply("");
  }
  if (cmd == "text-size") {
    const auto i = index_of(arg, {"s", "m", "l"});
    if (!i) return DocStepResult::error(fmt::format("no text size {}", arg_text));
    set_annotate_text_size_index(prefs, *i);
    return DocStepResult::reply("");
  }
  if (cmd == "print-annots") {
    for (const std::string& line : annotate_markup_lines(app, doc)) automation_say(line);
    return DocStepResult::reply("");
  }
  if (cmd == "select-annot") {
    std::vector<std::uint64_t> numbers;
    for (const std::string& w : automation_words(arg_text)) {
      auto n = automation_count(w);
      // One word that is not a count fails the whole step before the selection is touched.
      if (!n) return DocStepResult::error("select-annot <page> <index>");
      numbers.push_back(*n);
    }
    if (numbers.size() != 2) return DocStepResult::error("select-annot <page> <index>");
    const std::uint64_t page = numbers[0], index = numbers[1];
    (void)doc_markups_now(app.shared, doc);
    std::optional<Markup> m;
    // Page 0 must not reach the subtraction, which would wrap to a huge unsigned number. It leaves
    // the result empty and so ends as "selected none".
    if (page >= 1) m = markup_get(app.shared, doc, page - 1, index);
    if (!m) {
      // Finding no markup is a normal reply, not an error, and it clears the earlier selection. A
      // script can use this to deselect.
      doc.annotate.selected.reset();
      return DocStepResult::reply("selected none");
    }
    // The page is stored from 0, but the index is kept as given: "select-annot 3 5" stores the
    // pair 2 and 5, and the reply still says page=3.
    doc.annotate.selected = std::pair{page - 1, index};
    return DocStepResult::reply(
        fmt::format("selected page={} index={} ({}): {}", page, index, m->subtype, m->contents));
  }
  return DocStepResult::not_mine();
}

}  // namespace norvane
