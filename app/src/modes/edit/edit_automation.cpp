#include "modes/edit/edit_automation.h"

#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_tasks.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/image_redact_automation.h"
#include "modes/edit/page_objects.h"
#include "modes/pages/page_rules.h"
#include "view/view_doc.h"
#include "view/view_frame.h"

namespace norvane {

namespace {

std::string join_words(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += (i > from ? " " : "") + words[i];
  return text;
}

// A page argument counted from 1 as a 0-based page; 0 counts as the first page.
std::optional<std::uint64_t> page_arg(std::string_view word) {
  auto n = parse_unsigned(word);
  if (!n) return std::nullopt;
  return *n == 0 ? 0 : *n - 1;
}

DocStepResult choose_tool(AppState& app, Doc& doc, std::string_view rest) {
  auto tool = edit_tool_from_word(rest);
  if (!tool) return DocStepResult::error(fmt::format("unknown tool {}", rest));
  if (doc.mode != Mode::Edit) set_mode(app.shared, view_doc_ref(doc), Mode::Edit);
  edit_set_tool(edit_doc_ref(app.shared, doc), *tool);
  return DocStepResult::reply(fmt::format("tool {}", edit_tool_name(*tool)));
}

DocStepResult text_at_point(AppState& app, Doc& doc, std::string_view rest, bool new_only) {
  const std::vector<std::string> args = automation_words(rest);
  if (args.size() < 3) return DocStepResult::error("expected <x> <y> <text> [page]");
  const auto x = automation_decimal(args[0]);
  if (!x) return DocStepResult::error("bad x");
  const auto y = automation_decimal(args[1]);
  if (!y) return DocStepResult::error("bad y");
  // A last word that is a page number is the page; any other last word is text.
  std::uint64_t page = doc.view.current_page;
  std::string text;
  if (auto p = args.size() > 3 ? page_arg(args.back()) : std::nullopt) {
    page = *p;
    text = join_words(args, 2, args.size() - 1);
  } else {
    text = join_words(args, 2, args.size());
  }
  // The reply is the outcome of the change: it is waited for.
  TasksWaitScope wait(app.shared);
  EditDocRef ref = edit_doc_ref(app.shared, doc);
  // What an earlier step left open (a text refused for its characters) goes first, so
  // that this step's text never lands in it.
  if (edit_commit_text(ref)) edit_reset_state(doc.edit);
  edit_begin_text_at(ref, page, *x, *y, new_only);
  if (!doc.edit.editor) return DocStepResult::error("nothing to edit");
  if (!new_only && !doc.edit.editor->replace) {
    edit_reset_state(doc.edit);
    return DocStepResult::error(fmt::format("no text at {} {}", args[0], args[1]));
  }
  const std::string original = doc.edit.editor->original;
  const std::optional<std::string> notice = doc.edit.font_notice;
  doc.edit.editor->text = text;
  if (auto error = edit_commit_text(ref)) return DocStepResult::error(*error);
  if (notice) return DocStepResult::reply(fmt::format("“{}” → “{}” ({})", original, text, *notice));
  return DocStepResult::reply(fmt::format("“{}” → “{}”", original, text));
}

DocStepResult print_images(AppState& app, Doc& doc, std::string_view rest) {
  const std::vector<std::string> args = automation_words(rest);
  // A first word that is no page number leaves the current page.
  const std::optional<std::uint64_t> p = args.empty() ? std::nullopt : page_arg(args[0]);
  const std::uint64_t page = p ? *p : doc.view.current_page;
  TasksWaitScope wait(app.shared);  // the listing is the reply
  PageObjectsRef objects = edit_page_objects(edit_doc_ref(app.shared, doc), page);
  if (!objects) return DocStepResult::error("page couldn't be inspected");
  for (const core::ImagePlacement& im : objects->images) {
    std::string line =
        fmt::format("\timage op={} bbox=[{:.1f} {:.1f} {:.1f} {:.1f}] {}x{}{}\n", im.op_index, im.bbox[0], im.bbox[1],
                    im.bbox[2], im.bbox[3], im.width, im.height, im.in_form ? " (form)" : "");
    std::fputs(line.c_str(), stdout);
  }
  std::fflush(stdout);
  return DocStepResult::reply(fmt::format("{} images on page {}", objects->images.size(), page + 1));
}

}  // namespace

DocStepResult edit_automation_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest) {
  if (!app.shared.worker) return DocStepResult::not_mine();
  if (word == "tool") {
    if (doc.mode != Mode::Edit) return DocStepResult::not_mine();
    return choose_tool(app, doc, rest);
  }
  if (word == "edit-tool") return choose_tool(app, doc, rest);
  if (word == "add-text") return text_at_point(app, doc, rest, true);
  if (word == "edit-line") return text_at_point(app, doc, rest, false);
  if (word == "print-images") return print_images(app, doc, rest);
  return edit_image_redact_step(app, doc, word, rest);
}

}  // namespace norvane
