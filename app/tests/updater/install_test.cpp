// Installing a staged release over a program file in a temporary folder (never the
// test's own program): refusals, the checks after the move, rollback and the restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/app_state.h"
#include "base/text.h"
#include "test_support.h"
#include "updater/install.h"
#include "updater/update_actions.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

using test::read_text;

// Keeps the program, the staged file and the cache under one temporary folder and passes the
// program's path to install_update explicitly. Tests call stage() to reach the Ready state, then
// compare files, the log and app_ after the install.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::temp_folder("install");
    cache_env_.set((dir_ / "cache").string());
    program_ = dir_ / "bin" / "norvane";
    fs::create_directories(program_.parent_path());
    // These bytes are the reference for a rollback. The mode set next matters as well, because the
    // new program takes it over and has to be executable to start.
    test::write_file(program_, old_bytes_);
    ::chmod(program_.c_str(), 0755);
  }

  // A Ready status whose staged program holds `bytes`; the digest is of `digest_of`.
  void stage(std::string_view bytes, std::optional<std::string_view> digest_of = std::nullopt) {
    // Without digest_of the recorded digest fits the staged bytes. Passing other text makes the
    // file and its digest disagree, as stage("a", "b") would record the digest of "b" for a file
    // holding "a".
    const fs::path staged = dir_ / "staged" / "norvane";
    fs::create_directories(staged.parent_path());
    test::write_file(staged, bytes_of(bytes));
    UpdateStatus& s = app_.updater.status;
    s.kind = UpdateStatus::Kind::Ready;
    s.release.version = "1.0.1";
    s.release.build = 202611181200;
    s.release.notes = {"Faster opening"};
    s.staged.program = staged;
    s.staged.sha256 = sha256_hex(digest_of.value_or(bytes));
  }

  std::string log() { return read_text(dir_ / "cache" / "Logs" / "updates.log"); }
  // Describes the state after a refused or rolled-back install: the old bytes in place, no .old or
  // .new file beside them, and no installed.json. The status stays Ready with the dialog open, so
  // the same release can be tried again.
  void expect_unchanged() {
    EXPECT_EQ(test::read_file(program_), old_bytes_);
    EXPECT_FALSE(fs::exists(program_.string() + ".old"));
    EXPECT_FALSE(fs::exists(program_.string() + ".new"));
    EXPECT_FALSE(fs::exists(dir_ / "cache" / "Updates" / "installed.json"));
    EXPECT_EQ(app_.updater.status.kind, UpdateStatus::Kind::Ready);
    EXPECT_TRUE(app_.updater.dialog_open);
    EXPECT_FALSE(app_.restart_pending);
  }

  fs::path dir_, program_;
  test::EnvGuard cache_env_{"NORVANE_CACHE_DIR", std::nullopt};
  // A script that exits at once, so starting it would have no lasting effect.
  const std::vector<std::uint8_t> old_bytes_ = bytes_of("#!/bin/sh\nexit 0\n# the running program\n");
  AppState app_;
};

TEST_F(Install, NothingHappensUnlessAReleaseIsReady) {
  // No stage() call comes first, so the status still has its default kind. The install returns
  // before it writes even a log line, and it doesn't open the dialog.
  install_update(app_, program_);
  EXPECT_EQ(test::read_file(program_), old_bytes_);
  EXPECT_FALSE(fs::exists(dir_ / "cache" / "Logs" / "updates.log"));
  EXPECT_FALSE(app_.updater.dialog_open);
}

TEST_F(Install, BusyOrModifiedDocumentsStopItBeforeAnyFileIsTouched) {
  struct Case {
    std::optional<std::string> busy;
    bool modified;
    std::string text;
  };
  // The busy text loses its trailing ellipsis inside the parentheses: "Saving…" becomes
  // "(Saving)". The second case has both conditions and gets the busy message, so busy is tested
  // before unsaved changes.
  const std::vector<Case> cases = {
      {"Saving…", false, "Norvane is busy (Saving). Restart to update when it’s done."},
      {"Recognizing text…", true, "Norvane is busy (Recognizing text). Restart to update when it’s done."},
      {std::nullopt, true,
       "Save or close the documents with unsaved changes first: Norvane doesn’t restart while changes could be lost."},
  };
  for (const Case& c : cases) {
    stage("new program");
    // Leaves only this case's document open; one from an earlier case could otherwise decide the
    // message.
    app_.tabs.clear();
    auto doc = std::make_unique<Doc>();
    doc->file.busy = c.busy;
    doc->file.modified = c.modified;
    app_.tabs.emplace_back(std::move(doc));
    // Set to true beforehand so that the check below shows the install clearing it.
    app_.updater.result_unseen = true;
    install_update(app_, program_);
    EXPECT_EQ(app_.updater.message, c.text);
    EXPECT_FALSE(app_.updater.result_unseen);
    expect_unchanged();
    // The log grows over the cases, so the search includes this case's own text.
    EXPECT_NE(log().find("restart to update waits: " + c.text), std::string::npos);
  }
}

TEST_F(Install, ASpawnFailureRestoresTheOldBytes) {
  // A program file that can't be run: the new copy gets its mode and can't start.
  ::chmod(program_.c_str(), 0644);
  stage("#!/bin/sh\nexit 0\n");
  install_update(app_, program_);
  ASSERT_TRUE(app_.updater.message);
  // The reason inside the parentheses comes from the system, so only the text around it is
  // compared.
  EXPECT_TRUE(
      app_.updater.message->starts_with("The update couldn’t be installed: the new version couldn’t be started ("))
      << *app_.updater.message;
  EXPECT_TRUE(app_.updater.message->ends_with("). You are still using 1.0.0, unchanged.")) << *app_.updater.message;
  expect_unchanged();
  const std::string text = log();
  // The rollback is logged before the failure line, because that line already states that the
  // previous program is unchanged.
  const auto back = text.find("put the previous program back: done");
  const auto failed =
      text.find("install failed, the previous program is unchanged: the new version couldn’t be started");
  ASSERT_NE(back, std::string::npos) << text;
  EXPECT_LT(back, failed) << text;
}

TEST_F(Install, AnInstalledFileThatIsNotTheVerifiedOneIsTakenBack) {
  // The file is a runnable script but the recorded digest belongs to other text. The message
  // speaks of the installed program, so the digest is compared after the move and the old file has
  // to be put back.
  stage("#!/bin/sh\nexit 0\n", "other bytes");
  install_update(app_, program_);
  EXPECT_EQ(app_.updater.message,
            "The update couldn’t be installed: the installed program isn’t the downloaded one. "
            "You are still using 1.0.0, unchanged.");
  expect_unchanged();
}

TEST_F(Install, ReplacesTheProgramAndRestarts) {
  // A .new file left by an earlier attempt must not block the install or end up as the program.
  test::write_file(program_.string() + ".new", bytes_of("leftover"));
  const std::string fresh = "#!/bin/sh\nexit 0\n# the new program\n";
  stage(fresh);
  // One tab has a path and the other is an untitled document without one. Only the first can be
  // reopened, hence the "1 file(s)" in the log below.
  LockedFile locked;
  locked.path = dir_ / "locked.pdf";
  app_.tabs.emplace_back(std::move(locked));
  auto untitled = std::make_unique<Doc>();
  app_.tabs.emplace_back(std::move(untitled));
  install_update(app_, program_);
  // The message is dereferenced only when the assertion fails, which is just when it holds a
  // value.
  EXPECT_FALSE(app_.updater.message) << *app_.updater.message;
  EXPECT_TRUE(app_.restart_pending);
  EXPECT_FALSE(app_.updater.dialog_open);
  EXPECT_EQ(test::read_file(program_), bytes_of(fresh));
  struct stat st {};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, including set-user-ID,
  // set-group-ID and sticky. The result has to be the old program's 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // After a successful install the previous program stays beside the new one as .old.
  EXPECT_EQ(test::read_file(program_.string() + ".old"), old_bytes_);
  EXPECT_FALSE(fs::exists(program_.string() + ".new"));
  // Compared as exact text: compact JSON with its keys in alphabetical order.
  EXPECT_EQ(read_text(dir_ / "cache" / "Updates" / "installed.json"),
            R"({"build":202611181200,"from":"1.0.0","notes":["Faster opening"],"to":"1.0.1"})");
  const std::string text = log();
  // The process number after --wait-pid= differs on each run, so the search stops before it.
  EXPECT_NE(text.find(" started " + program_.string() + " --wait-pid="), std::string::npos) << text;
  EXPECT_NE(text.find(" installed " + program_.string() + "; restarting with 1 file(s)"), std::string::npos) << text;
}

TEST(InstallPieces, RestartEnvironmentAndFailedRollback) {
  std::string a = "PATH=/bin", b = "NORVANE_AUTOMATION=/old.txt", c = "NORVANE_AUTOMATION_AFTER_UPDATE=/after.txt";
  // The array ends in a null pointer, like environ, and points into the strings above, which must
  // outlive it.
  char* both[] = {a.data(), b.data(), c.data(), nullptr};
  // The value of NORVANE_AUTOMATION_AFTER_UPDATE replaces that of NORVANE_AUTOMATION, and its own
  // entry disappears. Without it, NORVANE_AUTOMATION is dropped, so a restarted program doesn't
  // run the old script again.
  EXPECT_EQ(restart_environment(both), (std::vector<std::string>{"PATH=/bin", "NORVANE_AUTOMATION=/after.txt"}));
  char* only[] = {a.data(), b.data(), nullptr};
  EXPECT_EQ(restart_environment(only), (std::vector<std::string>{"PATH=/bin"}));

  const fs::path dir = test::temp_folder("restore");
  test::EnvGuard env("NORVANE_CACHE_DIR", (dir / "cache").string());
  // Neither file exists, so there is nothing to move back; the function answers false and logs the
  // failure.
  EXPECT_FALSE(restore_previous_program(dir / "norvane", dir / "norvane.old"));
  EXPECT_NE(read_text(dir / "cache" / "Logs" / "updates.log").find("put the previous program back: FAILED"),
            std::string::npos);
}

TEST(UpdateActions, SkipAndClose) {
  const fs::path dir = test::temp_folder("skip");
  test::EnvGuard cache("NORVANE_CACHE_DIR", (dir / "cache").string());
  // Skipping a version saves the settings, and this keeps them inside the temporary folder.
  test::EnvGuard data("NORVANE_DATA_DIR", (dir / "data").string());
  AppState app;
  app.updater.status.kind = UpdateStatus::Kind::Failed;
  app.updater.dialog_open = true;
  app.updater.message = "text";
  // Closing after a failure resets the status to Idle and clears the message.
  update_dialog_action(app, UpdateAction::Close);
  EXPECT_EQ(app.updater.status.kind, UpdateStatus::Kind::Idle);
  EXPECT_FALSE(app.updater.dialog_open || app.updater.message);

  skip_version(app);  // nothing offered: nothing skipped
  EXPECT_EQ(app.shared.prefs.skipped_version, "");
  app.updater.status.kind = UpdateStatus::Kind::Ready;
  app.updater.status.release.version = "1.0.1";
  // Closing a Ready offer keeps it, so the downloaded release can still be installed later. Only
  // SkipVersion drops it.
  update_dialog_action(app, UpdateAction::Close);
  EXPECT_EQ(app.updater.status.kind, UpdateStatus::Kind::Ready);
  update_dialog_action(app, UpdateAction::SkipVersion);
  EXPECT_EQ(app.updater.status.kind, UpdateStatus::Kind::Idle);
  EXPECT_EQ(app.shared.prefs.skipped_version, "1.0.1");
  // The setting has to reach the file, not just the preferences in memory.
  EXPECT_NE(read_text(dir / "data" / "settings.json").find(R"("skipped_version": "1.0.1")"), std::string::npos);
}

}  // namespace
}  // namespace norvane
