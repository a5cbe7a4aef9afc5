#include <gtest/gtest.h>
#include <sys/wait.h>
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

// The previous copy of the program may have ended before the new one looks for it; that
// is a copy that quit, not one that could not be watched. One that is still running
// has not quit when the time is up.
TEST(WaitForProcess, AnEndedProcessHasQuitAndARunningOneHasNot) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  int status = 0;
  ::waitpid(ended, &status, 0);
  bool quit = false;
  ASSERT_TRUE(wait_for_process(static_cast<std::uint32_t>(ended), std::chrono::milliseconds(0), quit));
  EXPECT_TRUE(quit);

  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t running = ::fork();
  if (running == 0) {
    char c = 0;
    ::close(hold[1]);
    (void)::read(hold[0], &c, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(hold[0]);
  ASSERT_TRUE(wait_for_process(static_cast<std::uint32_t>(running), std::chrono::milliseconds(1), quit));
  EXPECT_FALSE(quit);
  ::close(hold[1]);
  ASSERT_TRUE(wait_for_process(static_cast<std::uint32_t>(running), std::chrono::milliseconds(600000), quit));
  EXPECT_TRUE(quit);
  ::waitpid(running, &status, 0);
}

}  // namespace
}  // namespace norvane::platform
