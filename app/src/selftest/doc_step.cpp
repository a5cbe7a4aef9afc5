#include "selftest/doc_step.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "modes/annotate/annotate_automation.h"
#include "modes/edit/edit_automation.h"
#include "modes/pages/pages_automation.h"

namespace norvane {

std::optional<std::optional<AutomationWait>> automation_doc_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                 std::string_view rest) {
  // The document's mode has its words first (Fill & Sign's are offered before this),
  // then Annotate's, which answer in any mode; then the other modes' steps. A word
  // such as "tool" that Edit doesn't take outside Edit mode thus goes on to Annotate.
  const auto not_mine = [](const DocStepResult& r) { return r.kind == DocStepResult::Kind::NotMine; };
  DocStepResult result;
  if (doc.mode == Mode::Edit) result = edit_automation_step(app, doc, cmd, rest);
  if (doc.mode == Mode::Pages) result = pages_automation_step(app, doc, cmd, rest);
  if (not_mine(result)) result = annotate_automation_step(app, doc, cmd, rest);
  if (not_mine(result) && doc.mode != Mode::Edit) result = edit_automation_step(app, doc, cmd, rest);
  if (not_mine(result) && doc.mode != Mode::Pages) result = pages_automation_step(app, doc, cmd, rest);
  switch (result.kind) {
    case DocStepResult::Kind::NotMine: return std::nullopt;
    case DocStepResult::Kind::Reply:
      if (!result.text.empty()) automation_say(fmt::format("automation: {}", result.text));
      return std::optional<AutomationWait>{};  // the default: a few frames
    case DocStepResult::Kind::Error:
      automation_say(fmt::format("automation: {} failed: {}", cmd, result.text));
      return std::optional<AutomationWait>{};
  }
  return std::nullopt;
}

}  // namespace norvane
