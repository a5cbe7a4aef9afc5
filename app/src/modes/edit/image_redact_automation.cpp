#include "modes/edit/image_redact_automation.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_tasks.h"
#include "documents/tabs.h"
#include "modes/edit/edit_automation.h"
#include "modes/edit/image_edit.h"
#include "modes/edit/redaction.h"
#include "modes/pages/page_rules.h"
#include "pdf/images.h"
#include "platform/fd_io.h"
#include "selftest/automation.h"

namespace norvane {

namespace {

DocStepResult add_image(AppState& app, Doc& doc, std::string_view rest) {
  const std::vector<std::string> args = automation_words(rest);
  if (args.size() < 4) return DocStepResult::error("expected <path> <x> <y> <w> [page]");
  double n[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto v = automation_decimal(args[i + 1]);
    if (!v) return DocStepResult::error(fmt::format("bad number {}", args[i + 1]));
    n[i] = *v;
  }
  // The picture's size as it will stand, from its header (turned by its orientation).
  auto bytes = platform::read_regular_file(args[0]);
  if (!bytes) return DocStepResult::error(bytes.error());
  auto info = read_image_info(*bytes);
  if (!info) return DocStepResult::error(info.error());
  double pw = info->width, ph = info->height;
  if (orientation_swaps_sides(info->orientation)) std::swap(pw, ph);
  // A fifth word that is a page number is the page (0 counts as the first); without
  // one, or with another word there, the current page. Words after it are not read.
  std::uint64_t page = doc.view.current_page;
  if (args.size() > 4) {
    if (auto p = parse_unsigned(args[4])) page = *p == 0 ? 0 : *p - 1;
  }
  const double w = n[2];
  const double h = ph * w / (pw == 0 ? 1 : pw);
  if (auto error = edit_add_image(app.shared, doc, args[0], page, std::array<double, 2>{n[0] + w / 2, n[1] + h / 2}, w))
    return DocStepResult::error(*error);
  return DocStepResult::reply(fmt::format("image added on page {}", page + 1));
}

}  // namespace

DocStepResult edit_image_redact_step(AppState& app, Doc& doc, std::string_view word, std::string_view rest) {
  // These words answer with the outcome of the change: it is waited for.
  TasksWaitScope wait(app.shared);
  if (word == "add-image") return add_image(app, doc, rest);
  if (word == "redact-mark-matches")
    return DocStepResult::reply(fmt::format("{} marked", edit_mark_matches(app.shared, doc)));
  if (word == "redact-apply") {
    auto applied = edit_apply_redactions(app.shared, doc);
    if (!applied) return DocStepResult::error(applied.error());
    return DocStepResult::reply(*applied);
  }
  return DocStepResult::not_mine();
}

}  // namespace norvane
