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
  const char* usage = "expected <path> <x> <y> <w> [page]";
  if (args.size() < 4 || args.size() > 5) return DocStepResult::error(usage);
  double n[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto v = automation_decimal(args[std::size_t(i) + 1]);
    if (!v) return DocStepResult::error(usage);
    n[i] = *v;
  }
  // The picture's size as it will stand, from its header (turned by its orientation).
  auto bytes = platform::read_regular_file(args[0]);
  if (!bytes) return DocStepResult::error(bytes.error());
  auto info = read_image_info(*bytes);
  if (!info) return DocStepResult::error(info.error());
  double pw = info->width, ph = info->height;
  if (orientation_swaps_sides(info->orientation)) std::swap(pw, ph);
  std::uint64_t page = doc.view.current_page;
  if (args.size() > 4) {
    auto p = parse_unsigned(args[4]);
    if (!p) return DocStepResult::error(usage);
    page = *p == 0 ? 0 : *p - 1;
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
