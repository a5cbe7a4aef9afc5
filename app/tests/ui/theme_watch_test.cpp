#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"
#include "ui/theme.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// The window draws nothing to learn the desktop's preference: the reader looks on its own
// and wakes the window when the answer changes, and never after the wake-up is taken back.
TEST(ThemeWatch, AChangedPreferenceWakesTheWindowAndNothingElseDoes) {
  const fs::path bin = test::temp_folder("norvane-theme-watch");
  const fs::path answer = bin / "answer";
  auto say = [&](const std::string& text) {
    test::write_file(bin / "answer.tmp", std::vector<std::uint8_t>(text.begin(), text.end()));
    fs::rename(bin / "answer.tmp", answer);
  };
  say("(<<uint32 2>>,)");
  const std::string script = "#!/bin/sh\nexec /bin/cat '" + answer.string() + "'\n";
  test::write_file(bin / "gdbus", std::vector<std::uint8_t>(script.begin(), script.end()));
  ::chmod((bin / "gdbus").c_str(), 0755);
  test::EnvGuard path("PATH", bin.string());
  test::EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nowhere"));

  system_theme_prefetch();
  EXPECT_FALSE(system_prefers_dark());
  std::atomic<int> wakes{0};
  system_theme_watch([&] { ++wakes; });
  say("(<<uint32 1>>,)");
  // The reader looks every two seconds; the bound only guards against a hang.
  for (int i = 0; i < 3000 && wakes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(system_prefers_dark());

  system_theme_watch({});
  say("(<<uint32 2>>,)");
  for (int i = 0; i < 3000 && system_prefers_dark(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(system_prefers_dark());
  EXPECT_EQ(wakes.load(), 1);
}

}  // namespace
}  // namespace norvane
