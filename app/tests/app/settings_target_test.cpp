// The settings file written through a symbolic link (as kept with a person's other
// configuration files) stays a link; a pipe in its place is never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/settings_file.h"
#include "base/settings.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

TEST(PrefsTarget, ALinkIsWrittenThroughAndAPipeIsLeftAlone) {
  const fs::path data = test::temp_folder("norvane-prefs-target");
  const fs::path kept = test::temp_folder("norvane-prefs-kept");
  test::EnvGuard env{"NORVANE_DATA_DIR", data.string()};
  fs::create_symlink(kept / "norvane.json", data / "settings.json");
  Prefs prefs;
  prefs.sidebar_width = 321;
  save_prefs(prefs);
  EXPECT_TRUE(fs::is_symlink(data / "settings.json"));
  EXPECT_EQ(load_prefs(), prefs);
  EXPECT_EQ(test::read_file(kept / "norvane.json"), test::to_bytes(prefs_to_json(prefs, true)));
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));
  EXPECT_FALSE(fs::exists(kept / "norvane.json.tmp"));

  fs::remove(data / "settings.json");
  ASSERT_EQ(::mkfifo((data / "settings.json").c_str(), 0600), 0);
  save_prefs(prefs);
  struct stat st {};
  ASSERT_EQ(::lstat((data / "settings.json").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));
}

}  // namespace
}  // namespace norvane
