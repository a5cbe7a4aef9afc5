#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dead_temp_files.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended: a child that exits at once, reaped.
long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

TEST(DeadTempFiles, TheProcessIdIsReadOnlyFromOurOwnNames) {
  struct Case {
    const char* name;
    std::optional<long> pid;
  };
  const Case cases[] = {
      {".report.pdf.4242.saving", 4242},
      {".2026-03-07-09-05-41 4242-report.pdf.4242.saving", 4242},
      {".a.1.saving", 1},
      {"report.pdf.4242.saving", std::nullopt},          // not hidden
      {"..4242.saving", std::nullopt},                   // no name
      {".report.pdf.saving", std::nullopt},              // no id
      {".report.pdf.42x.saving", std::nullopt},          //
      {".report.pdf.-42.saving", std::nullopt},          //
      {".report.pdf.042.saving", std::nullopt},          // never written so
      {".report.pdf.99999999999.saving", std::nullopt},  // no process id
      {".report.pdf.4242.savings", std::nullopt},        // another suffix
      {".report.pdf.4242saving", std::nullopt},          //
      {".report.pdf.4242.saving.tmp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(temp_file_pid(c.name, "saving"), c.pid) << c.name;
}

TEST(DeadTempFiles, OnlyFilesOfEndedProcessesGo) {
  const fs::path dir = test::temp_folder("norvane-leftovers");
  const long dead = ended_pid();
  ASSERT_FALSE(process_running(dead));
  ASSERT_TRUE(process_running(static_cast<long>(::getpid())));
  ASSERT_TRUE(process_running(1));
  const std::string d = std::to_string(dead);
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    char make;  // 'f' a file, 'd' a folder, 'l' a link to the file "kept"
    bool removed;
  };
  const std::vector<Case> cases = {
      {".report.pdf." + d + ".saving", 'f', true},
      {".2026-03-07-09-05-41 " + d + "-report.pdf." + d + ".saving", 'f', true},
      {".report.pdf." + d + ".printing", 'f', true},
      {".report.pdf.1.saving", 'f', false},             // a running process
      {".report.pdf." + self + ".saving", 'f', false},  // this one: being written
      {".link.pdf." + d + ".saving", 'l', false},       // not a regular file
      {".folder.pdf." + d + ".saving", 'd', false},     //
      {"report.pdf." + d + ".saving", 'f', false},      // another program's names
      {".report.pdf." + d + ".tmp", 'f', false},        //
      {".report.pdf." + d + ".saving~", 'f', false},    //
      {"kept", 'f', false},
  };
  for (const auto& c : cases) {
    const fs::path p = dir / c.name;
    if (c.make == 'f') std::ofstream(p) << "bytes";
    if (c.make == 'd') fs::create_directory(p);
    if (c.make == 'l') fs::create_symlink("kept", p);
  }
  EXPECT_EQ(remove_dead_temp_files(dir, {"saving", "printing"}), 3u);
  std::vector<std::string> left;
  for (const auto& c : cases)
    if (!c.removed) left.push_back(c.name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(test::folder_entries(dir), left);
  EXPECT_EQ(remove_dead_temp_files(dir / "missing", {"saving"}), 0u);
}

// The program's end removes the temporary files of the writes still under way, and only
// those: a write that ended (its temporary file renamed or removed) is off the list.
TEST(UnfinishedTempFiles, OnlyTheWritesStillUnderWayLoseTheirFiles) {
  const fs::path dir = test::temp_folder("norvane-unfinished");
  for (const char* name : {".a.pdf.1.saving", ".b.pdf.1.saving", "c.pdf"}) test::write_file(dir / name, {});
  std::optional<UnfinishedTempFile> ended;
  ended.emplace(dir / ".b.pdf.1.saving");
  ended.reset();
  const UnfinishedTempFile under_way(dir / ".a.pdf.1.saving");
  remove_unfinished_temp_files();
  EXPECT_EQ(test::folder_entries(dir), (std::vector<std::string>{".b.pdf.1.saving", "c.pdf"}));
}

}  // namespace
}  // namespace norvane::platform
