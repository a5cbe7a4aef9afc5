/*
 * Checks where the data and cache folders end up, what gets created on the way and with which
 * permissions, how a path becomes its key, and which texts may be handed to the shell. The folder
 * tests share a fixture that points the environment at a fresh temporary root, and each test then
 * sets only the variables it is about. Expected paths are built from that root, so the results do
 * not depend on the user's own folders.
 */
#include "base/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_support.h"

namespace norvane {
namespace {

using norvane::test::EnvGuard;
using norvane::test::temp_folder;
namespace fs = std::filesystem;

// The mask keeps the set-id and sticky bits next to the nine permission bits, so a comparison
// covers those too.
fs::perms mode_of(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// Read, write and search for the owner and nothing for others, 0700.
constexpr fs::perms kPrivate = fs::perms::owner_all;

// Every variable the folder rules read, under the test's control and restored afterwards.
class FoldersTest : public ::testing::Test {
 protected:
  // Must stay the first member: members are initialised in order of declaration, and home_ and
  // tmpdir_ are built from it.
  fs::path root_ = temp_folder("norvane-folders");
  EnvGuard data_{"NORVANE_DATA_DIR", std::nullopt};
  EnvGuard cache_{"NORVANE_CACHE_DIR", std::nullopt};
  EnvGuard xdg_data_{"XDG_DATA_HOME", std::nullopt};
  EnvGuard xdg_cache_{"XDG_CACHE_HOME", std::nullopt};
  EnvGuard home_{"HOME", (root_ / "home").string()};
  EnvGuard tmpdir_{"TMPDIR", (root_ / "tmp").string()};

  // Only tmp is made. The home folder is left missing on purpose, as FolderFromEnvCreatesNothing
  // checks that it stays so.
  void SetUp() override { fs::create_directories(root_ / "tmp"); }
};

TEST_F(FoldersTest, WhereTheFoldersAre) {
  const std::string r = root_.string();
  struct Case {
    const char* name;
    std::optional<std::string> override_value;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string data;   // expected data folder
    std::string cache;  // expected cache folder, with the same settings for its variables
  };
  // The rows follow the order of precedence: the override as it stands, then an absolute XDG
  // folder, then HOME, then the temporary folder. An empty or relative value falls through to the
  // next, and all but the override get the application's subfolders appended.
  const Case cases[] = {
      {"override wins, nothing appended", r + "/custom", r + "/xdg", r + "/home", r + "/custom", r + "/custom"},
      {"empty override is unset", "", std::nullopt, r + "/home", r + "/home/.local/share/Tovrin/Norvane",
       r + "/home/.cache/Tovrin/Norvane"},
      {"no override, no XDG", std::nullopt, std::nullopt, r + "/home", r + "/home/.local/share/Tovrin/Norvane",
       r + "/home/.cache/Tovrin/Norvane"},
      {"absolute XDG", std::nullopt, r + "/xdg", r + "/home", r + "/xdg/Tovrin/Norvane", r + "/xdg/Tovrin/Norvane"},
      {"empty XDG ignored", std::nullopt, "", r + "/home", r + "/home/.local/share/Tovrin/Norvane",
       r + "/home/.cache/Tovrin/Norvane"},
      {"relative XDG ignored", std::nullopt, "rel/xdg", r + "/home", r + "/home/.local/share/Tovrin/Norvane",
       r + "/home/.cache/Tovrin/Norvane"},
      {"no HOME: temporary folder", std::nullopt, std::nullopt, std::nullopt, r + "/tmp/Tovrin/Norvane",
       r + "/tmp/Tovrin/Norvane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what earlier rows made, so that the is_directory checks prove this row created its
    // folder. Of tmp only the content goes, since TMPDIR itself has to exist.
    for (const char* made : {"custom", "home", "xdg", "tmp/Tovrin"}) fs::remove_all(root_ / made);
    // Data and cache variables get the same values, so one row tests both.
    data_.set(c.override_value);
    cache_.set(c.override_value);
    xdg_data_.set(c.xdg);
    xdg_cache_.set(c.xdg);
    home_.set(c.home);
    EXPECT_EQ(data_dir(), fs::path(c.data));
    EXPECT_TRUE(fs::is_directory(c.data));
    EXPECT_EQ(cache_dir(), fs::path(c.cache));
    EXPECT_TRUE(fs::is_directory(c.cache));
  }
}

TEST_F(FoldersTest, FolderFromEnvCreatesNothing) {
  EXPECT_EQ(folder_from_env("NORVANE_DATA_DIR", "XDG_DATA_HOME", ".local/share"),
            root_ / "home/.local/share/Tovrin/Norvane");
  // Asking for the path must not even create its first missing parent.
  EXPECT_FALSE(fs::exists(root_ / "home"));
}

TEST_F(FoldersTest, SubfoldersAreMadeWithTheirParents) {
  // Neither a nor c exists yet, so several levels have to be made in one call.
  data_.set((root_ / "a/b/data").string());
  cache_.set((root_ / "c/cache").string());
  EXPECT_EQ(backups_dir(), root_ / "a/b/data/Backups");
  EXPECT_EQ(signatures_dir(), root_ / "a/b/data/Signatures");
  EXPECT_EQ(temp_dir(), root_ / "c/cache/Temp");
  for (const char* dir : {"a/b/data/Backups", "a/b/data/Signatures", "c/cache/Temp"})
    EXPECT_TRUE(fs::is_directory(root_ / dir)) << dir;
}

TEST_F(FoldersTest, MadeFoldersAreOwnerOnly) {
  // With a strict umask such as 077 even a folder requested as 0777 would come out private and the
  // test would prove nothing. The checks below are EXPECT and not ASSERT, so a failing one still
  // reaches the line that restores the mask.
  const mode_t old_mask = ::umask(0);  // the modes must not depend on the umask
  data_.set((root_ / "data").string());
  cache_.set((root_ / "cache").string());
  backups_dir();
  signatures_dir();
  temp_dir();
  for (const char* dir : {"data", "data/Backups", "data/Signatures", "cache", "cache/Temp"})
    EXPECT_EQ(mode_of(root_ / dir), kPrivate) << dir;

  data_.set((root_ / "slash/").string());  // a trailing "/" still names the folder
  data_dir();
  EXPECT_EQ(mode_of(root_ / "slash"), kPrivate);
  ::umask(old_mask);
}

TEST_F(FoldersTest, ExistingFolderIsLeftAsItIs) {
  fs::create_directories(root_ / "mine");
  // 0750 differs from the 0700 given to new folders, so any tightening of an existing one would
  // show.
  fs::permissions(root_ / "mine", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  data_.set((root_ / "mine").string());
  EXPECT_EQ(data_dir(), root_ / "mine");
  EXPECT_EQ(mode_of(root_ / "mine"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(FoldersTest, FolderThatCannotBeMadeIsStillTheAnswer) {
  // /dev/null is not a directory, so nothing can be created beneath it, not even by root. The path
  // is still returned.
  data_.set("/dev/null/norvane");
  cache_.set("/dev/null/norvane-cache");
  EXPECT_EQ(data_dir(), fs::path("/dev/null/norvane"));
  EXPECT_EQ(backups_dir(), fs::path("/dev/null/norvane/Backups"));
  EXPECT_EQ(temp_dir(), fs::path("/dev/null/norvane-cache/Temp"));
}

TEST(PathKey, IsTheAbsoluteNormalPathWithCaseKept) {
  // Relative paths are resolved against the working directory, so the expected key is built from
  // it.
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string path;
    std::string key;
  };
  // Dots, doubled slashes and a trailing slash vanish, so one place has one key, and ".." at the
  // root stays at the root. A byte that is not valid UTF-8 becomes the replacement character
  // U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"/home/Ann/Report.PDF", "/home/Ann/Report.PDF"},
      {"/home/ann/./docs/../Report.pdf", "/home/ann/Report.pdf"},
      {"//home//ann///Report.pdf", "/home/ann/Report.pdf"},
      {"/home/ann/", "/home/ann"},
      {"/home/ann/.", "/home/ann"},
      {"/..", "/"},
      {"/", "/"},
      {"docs/Report.pdf", cwd + "/docs/Report.pdf"},
      {"/tmp/\xC3\x84.pdf", "/tmp/\xC3\x84.pdf"},  // no case folding on Linux
      {"/tmp/\xFF.pdf", "/tmp/\xEF\xBF\xBD.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_key(c.path), c.key) << c.path;
  // Names differing only in case can be two files on Linux and must not share a key.
  EXPECT_NE(path_key("/home/ann/report.pdf"), path_key("/home/ann/Report.pdf"));
}

TEST(ShellOpen, OnlyWebAndMailAddressesAreHandedOn) {
  struct Case {
    const char* text;
    bool opens;
  };
  // The scheme matches in any case but has to begin at the first character, so a leading space is
  // refused, as is "http:/" with a single slash. Local paths, file and script addresses are turned
  // down.
  const Case cases[] = {
      {"https://example.com/", true},
      {"http://example.com/", true},
      {"mailto:ann@example.com", true},
      {"HTTPS://Example.com/A", true},
      {"MailTo:Ann@Example.com", true},
      {"ftp://example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"example.com", false},
      {"/home/ann/Report.pdf", false},
      {" https://example.com/", false},
      {"http:/example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_in_shell(c.text), c.opens) << c.text;
}

}  // namespace
}  // namespace norvane
