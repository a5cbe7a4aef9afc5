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

TEST(FileReplacement, PiecesReadBackAndReachTheTargetOnlyOnCommit) {
  const fs::path dir = test::temp_folder("norvane-replace");
  const fs::path file = dir / "out.pdf";
  ASSERT_TRUE(replace_file(file, bytes_of("old")));
  // Pieces smaller than, across and larger than the writes' size.
  std::vector<std::uint8_t> expected;
  for (std::size_t n : {std::size_t{5}, std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{4099}}) {
    std::vector<std::uint8_t> piece(n);
    for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<std::uint8_t>(i * 7 + n);
    expected.insert(expected.end(), piece.begin(), piece.end());
    const std::string previous = read_all(file);
    auto out = FileReplacement::begin(file);
    ASSERT_TRUE(out) << out.error();
    for (std::size_t at = 0; at < expected.size(); at += n) {
      const std::size_t k = std::min(n, expected.size() - at);
      ASSERT_TRUE((*out)->append(std::span(expected).subspan(at, k)));
      if (at == 0 || at + k == expected.size()) {  // read back after the first piece and at the end
        auto written = (*out)->written();
        ASSERT_TRUE(written) << written.error();
        ASSERT_TRUE(std::ranges::equal(*written, std::span(expected).first(at + k)));
      }
    }
    EXPECT_EQ(read_all(file), previous);
    ASSERT_TRUE((*out)->commit());
    EXPECT_EQ(read_all(file), std::string(expected.begin(), expected.end()));
  }
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"out.pdf"}));

  // Dropped without a commit, or after a failed one: the target as it was, no temporary file.
  const std::string before = read_all(file);
  {
    auto out = FileReplacement::begin(file);
    ASSERT_TRUE(out);
    ASSERT_TRUE((*out)->append(bytes_of("never")));
  }
  EXPECT_EQ(read_all(file), before);
  fs::create_directory(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "x";
  auto out = FileReplacement::begin(dir / "folder");
  ASSERT_TRUE(out);
  ASSERT_TRUE((*out)->append(bytes_of("new")));
  auto committed = (*out)->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "Is a directory (os error 21)");
  EXPECT_FALSE((*out)->append(bytes_of("more")));
  out->reset();
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"folder", "out.pdf"}));
}

TEST(ReplaceFile, ErrorText) { EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)"); }

}  // namespace
}  // namespace norvane::platform
