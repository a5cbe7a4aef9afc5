/*
 * Checks how the desktop's light or dark preference is found, first by parsing sample answers and
 * then by running the whole lookup. The lookup runs against shell scripts named gdbus and
 * gsettings in a temporary folder that is the entire PATH, so the real desktop's settings don't
 * decide the result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/desktop_appearance.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(DesktopAppearance, ReadsEachSourcesAnswer) {
  struct Case {
    const char* answer;
    std::optional<bool> dark;
  };
  // 1 is dark, 2 is light and 0 is no preference, which leaves the decision to the next source.
  // The 12 shows that the whole number counts, not its first digit.
  for (const Case& c : {Case{"(<<uint32 1>>,)\n", true}, Case{"(<uint32 2>,)", false}, Case{"(<<uint32 0>>,)", {}},
                        Case{"(<<uint32 12>>,)", {}}, Case{"", {}}, Case{"Error: no such interface", {}}}) {
    EXPECT_EQ(portal_answer_is_dark(c.answer), c.dark) << c.answer;
  }
  for (const Case& c : {Case{"'prefer-dark'\n", true}, Case{"'default'\n", false}, Case{"'prefer-light'", false},
                        Case{"", std::nullopt}, Case{"'something-else'", std::nullopt}}) {
    EXPECT_EQ(gsettings_answer_is_dark(c.answer), c.dark) << c.answer;
  }
  EXPECT_TRUE(gtk_theme_is_dark("Adwaita:dark"));
  EXPECT_FALSE(gtk_theme_is_dark("Adwaita"));
  // The variant counts only after a colon, so a theme that is simply called "dark" is not a dark
  // one.
  EXPECT_FALSE(gtk_theme_is_dark("dark"));
  EXPECT_FALSE(gtk_theme_is_dark(nullptr));
}

// The portal is asked first, GSettings when the portal has no preference, GTK_THEME
// when neither answers: stand-in programs on PATH play the two.
TEST(DesktopAppearance, AsksThePortalThenGSettingsThenGtkTheme) {
  const fs::path bin = test::temp_folder("norvane-appearance");
  auto program = [&](const char* name, const std::string& output) {
    const fs::path p = bin / name;
    // No output stands for a program that isn't installed: the script left by an earlier case has
    // to go, or it would still answer.
    if (output.empty()) {
      fs::remove(p);
      return;
    }
    const std::string text = "#!/bin/sh\nprintf '%s\\n' \"" + output + "\"\n";
    test::write_file(p, std::vector<std::uint8_t>(text.begin(), text.end()));
    ::chmod(p.c_str(), 0755);
  };
  test::EnvGuard path("PATH", bin.string());
  test::EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=/nowhere"));
  test::EnvGuard theme("GTK_THEME", std::string("Adwaita:dark"));
  struct Case {
    const char* name;
    std::string portal, gsettings;
    bool dark;
  };
  // GTK_THEME says dark throughout, so a light result can only come from an earlier source. Where
  // the portal decides, GSettings says the opposite, which shows which of the two was heard.
  const Case cases[] = {
      {"portal says light", "(<<uint32 2>>,)", "'prefer-dark'", false},
      {"portal says dark", "(<<uint32 1>>,)", "'prefer-light'", true},
      {"portal has no preference", "(<<uint32 0>>,)", "'prefer-light'", false},
      {"no portal", "", "'prefer-light'", false},
      {"neither answers", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program("gdbus", c.portal);
    program("gsettings", c.gsettings);
    EXPECT_EQ(desktop_prefers_dark(), c.dark);
  }
}

}  // namespace
}  // namespace norvane::platform
