// The document commands of the automation that the modes answer: each mode's step
// says it replied, failed, or that the word is not its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "selftest/automation.h"

namespace norvane {

struct AppState;
struct Doc;

struct DocStepResult {
  enum class Kind { Reply, Error, NotMine };
  Kind kind = Kind::NotMine;
  std::string text;

  static DocStepResult reply(std::string text) { return {Kind::Reply, std::move(text)}; }
  static DocStepResult error(std::string text) { return {Kind::Error, std::move(text)}; }
  static DocStepResult not_mine() { return {}; }
};

// Offers the word to the current mode's step first, then to Annotate's words, then to
// the other modes' steps. None when no step took it; otherwise the line is printed and
// the wait that follows given.
std::optional<std::optional<AutomationWait>> automation_doc_step(AppState& app, Doc& doc, std::string_view cmd,
                                                                 std::string_view rest);

}  // namespace norvane
