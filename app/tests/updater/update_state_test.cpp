/*
 * Checks the one-line text for each kind of update status listed here, and that a cloned status is
 * independent of its original. The downloading and ready texts take version and build from the
 * release, and ready adds the staged program's path.
 */
#include <gtest/gtest.h>

#include "updater/update_state.h"

namespace norvane {
namespace {

TEST(UpdateStatus, OneLineTexts) {
  Manifest m;
  m.version = "1.0.1";
  m.build = 202611181200;
  UpdateStatus downloading;
  downloading.kind = UpdateStatus::Kind::Downloading;
  downloading.release = m;
  // Starting from the downloading status keeps its release, which the ready text prints before the
  // path.
  UpdateStatus ready = downloading;
  ready.kind = UpdateStatus::Kind::Ready;
  ready.staged = {"/cache/Updates/1.0.1-202611181200/norvane", std::string(64, 'a')};
  struct Case {
    UpdateStatus status;
    const char* text;
  };
  const Case cases[] = {
      {UpdateStatus{}, "idle"},
      {UpdateStatus{UpdateStatus::Kind::Checking, {}, {}, {}}, "checking"},
      {UpdateStatus{UpdateStatus::Kind::UpToDate, {}, {}, {}}, "up-to-date"},
      {downloading, "downloading 1.0.1 (202611181200)"},
      {ready, "ready 1.0.1 (202611181200) /cache/Updates/1.0.1-202611181200/norvane"},
      {UpdateStatus::failed("The download has 4 bytes instead of 5, so it is not installed."),
       "failed: The download has 4 bytes instead of 5, so it is not installed."},
  };
  for (const auto& c : cases) EXPECT_EQ(update_status_text(c.status), c.text);

  // A copy owns its path and digest: changing the original leaves it as it was.
  UpdateStatus copy = clone_update_status(ready);
  // The original is reset before the copy is examined; a copy sharing its strings would show up as
  // changed or empty.
  ready = UpdateStatus{};
  EXPECT_EQ(copy.staged.program, "/cache/Updates/1.0.1-202611181200/norvane");
  EXPECT_EQ(copy.staged.sha256, std::string(64, 'a'));
}

}  // namespace
}  // namespace norvane
