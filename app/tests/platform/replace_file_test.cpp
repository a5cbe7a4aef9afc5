#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceFile, CreatesAndReplacesKeepingPermissions) {
  const fs::path dir = test::temp_folder("norvane-replace");
  const fs::path file = dir / "out.pdf";
  ASSERT_TRUE(replace_file(file, bytes_of("first")));
  EXPECT_EQ(read_all(file), "first");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0666 & ~mask));

  fs::permissions(file, static_cast<fs::perms>(0640));
  ASSERT_TRUE(replace_file(file, bytes_of("second, longer")));
  EXPECT_EQ(read_all(file), "second, longer");
  EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0640));
  ASSERT_TRUE(replace_file(file, {}));
  EXPECT_EQ(read_all(file), "");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"out.pdf"}));
}

TEST(ReplaceFile, FailuresLeaveEverythingAsItWas) {
  const fs::path dir = test::temp_folder("norvane-replace");
  fs::create_directory(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "x";
  struct Case {
    fs::path target;
    const char* error;
  };
  const Case cases[] = {
      {dir / "missing" / "out.pdf", "No such file or directory (os error 2)"},
      {"/dev/null/out.pdf", "Not a directory (os error 20)"},
      {dir / "folder", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto r = replace_file(c.target, bytes_of("new"));
    ASSERT_FALSE(r) << c.target;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"folder"}));
  EXPECT_EQ(entries(dir / "folder"), (std::vector<std::string>{"inside"}));
}

TEST(ReplaceFile, ErrorText) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

}  // namespace
}  // namespace norvane::platform
