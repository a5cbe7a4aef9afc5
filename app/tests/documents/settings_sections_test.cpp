/*
 * Fills a temporary backups folder and checks that list_backups leaves out unfinished copies and
 * puts the oldest date first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/folders.h"
#include "documents/settings_sections.h"
#include "test_support.h"

namespace norvane {
namespace {

TEST(SettingsSections, BackupsAreListedOldestFirst) {
  test::EnvGuard data{"NORVANE_DATA_DIR", test::temp_folder("settings-data").string()};
  EXPECT_TRUE(list_backups().empty());
  const auto folder = backups_dir();
  // Written out of date order, so listing them in the order they were made would fail.
  for (const char* name : {"2026-03-07 10-00-00 b.pdf", "2025-12-31 23-59-59 a.pdf", "2026-03-07 09-00-00"})
    test::write_file(folder / name, std::vector<std::uint8_t>{1});
  std::filesystem::create_directory(folder / "2026-01-01 folder");
  // A backup still being copied (or cut short) is no backup kept.
  test::write_file(folder / ".2026-03-07-09-05-41 4242-b.pdf.4242.saving", std::vector<std::uint8_t>{1});
  const auto list = list_backups();
  // Three files and the folder make four; counting the .saving file would give five.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], folder / "2025-12-31 23-59-59 a.pdf");
  EXPECT_EQ(list[1], folder / "2026-01-01 folder");
  EXPECT_EQ(list[3], folder / "2026-03-07 10-00-00 b.pdf");
}

}  // namespace
}  // namespace norvane
