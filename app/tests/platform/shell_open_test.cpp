#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

using norvane::test::EnvGuard;
using norvane::test::temp_folder;
namespace fs = std::filesystem;

TEST(ShellOpen, HandsTheAddressToXdgOpenUnchanged) {
  const fs::path bin = temp_folder("norvane-folders-bin");
  const fs::path out = bin / "opened";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (bin / "opened.tmp").string() << "' && mv '"
           << (bin / "opened.tmp").string() << "' '" << out.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  EnvGuard path_env{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")};

  shell_open("HTTPS://Example.com/Some Page?q=A&b=\"c\"");
  // The opener runs on its own; wait for its answer (a bound, not a measurement).
  for (int i = 0; i < 3000 && !fs::exists(out); ++i) ::usleep(10000);
  ASSERT_TRUE(fs::exists(out));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "HTTPS://Example.com/Some Page?q=A&b=\"c\"");
}

}  // namespace
}  // namespace norvane::platform
