/*
 * Checks how a file is replaced as a whole: the new bytes reach the target only when the write is
 * committed, and a failure leaves the old file and no temporary file behind. replace_file does it
 * in one call, FileReplacement in steps (begin, append, commit), and write_target finds the file
 * that a path leads to through its links. The tests work on real files, links, pipes and sockets
 * in temporary folders, and compare folder listings afterwards to catch leftovers. The last test
 * checks the wording of system errors, which the refusals share.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened also reads as "", so a test that expects an empty file has to check
// separately that it exists.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ReplaceFile, CreatesAndReplacesKeepingPermissions) {
  const fs::path dir = test::temp_folder("norvane-replace");
  const fs::path file = dir / "out.pdf";
  ASSERT_TRUE(replace_file(file, bytes_of("first")));
  EXPECT_EQ(read_all(file), "first");
  // umask() can only be read by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the new file should have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0666 & ~mask));

  // A mode that the usual mask of 022 would not produce, so finding it again shows that it was
  // taken over from the replaced file.
  fs::permissions(file, static_cast<fs::perms>(0640));
  ASSERT_TRUE(replace_file(file, bytes_of("second, longer")));
  EXPECT_EQ(read_all(file), "second, longer");
  EXPECT_EQ(fs::status(file).permissions(), static_cast<fs::perms>(0640));
  // Empty content is a valid replacement: the old bytes go and the file stays, as the listing
  // below confirms.
  ASSERT_TRUE(replace_file(file, {}));
  EXPECT_EQ(read_all(file), "");
  EXPECT_EQ(test::folder_entries(dir), (std::vector<std::string>{"out.pdf"}));
}

TEST(ReplaceFile, FailuresLeaveEverythingAsItWas) {
  const fs::path dir = test::temp_folder("norvane-replace");
  fs::create_directory(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "x";
  struct Case {
    fs::path target;
    std::string error;
  };
  // The error names the part of the path that is in the way, not the whole target.
  const Case cases[] = {
      {dir / "missing" / "out.pdf", "The folder " + (dir / "missing").string() + " doesn’t exist."},
      {"/dev/null/out.pdf", "/dev/null is a file, not a folder."},
  };
  for (const auto& c : cases) {
    auto r = replace_file(c.target, bytes_of("new"));
    ASSERT_FALSE(r) << c.target;
    EXPECT_EQ(r.error(), c.error);
  }
  // The missing folder was not created on the way either.
  EXPECT_EQ(test::folder_entries(dir), (std::vector<std::string>{"folder"}));
  EXPECT_EQ(test::folder_entries(dir / "folder"), (std::vector<std::string>{"inside"}));
}

TEST(FileReplacement, PiecesReadBackAndReachTheTargetOnlyOnCommit) {
  const fs::path dir = test::temp_folder("norvane-replace");
  const fs::path file = dir / "out.pdf";
  ASSERT_TRUE(replace_file(file, bytes_of("old")));
  // Pieces smaller than, across and larger than the writes' size.
  std::vector<std::uint8_t> expected;
  // n is both the length added in this round and the size of each append. The content grows from
  // round to round: the second writes 5 + 1 MiB bytes as one full piece and a rest of 5, the last
  // writes 4198408 bytes in 1025 pieces, the final one 1032 long.
  for (std::size_t n : {std::size_t{5}, std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{4099}}) {
    std::vector<std::uint8_t> piece(n);
    for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<std::uint8_t>(i * 7 + n);
    expected.insert(expected.end(), piece.begin(), piece.end());
    // Taken before begin() and compared after the last append, so a write that touched the target
    // before commit() would show.
    const std::string previous = read_all(file);
    auto out = FileReplacement::begin(file);
    ASSERT_TRUE(out) << out.error();
    for (std::size_t at = 0; at < expected.size(); at += n) {
      const std::size_t k = std::min(n, expected.size() - at);
      ASSERT_TRUE((*out)->append(std::span(expected).subspan(at, k)));
      // Reading back after the first piece also shows that written() doesn't disturb the appends
      // that follow. Doing it after each piece would read megabytes about a thousand times in the
      // last round.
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
  EXPECT_EQ(test::folder_entries(dir), (std::vector<std::string>{"out.pdf"}));

  // Dropped without a commit, or after a failed one: the target as it was, no temporary file.
  const std::string before = read_all(file);
  {
    // The inner scope destroys the replacement without a commit, before the target is looked at
    // again.
    auto out = FileReplacement::begin(file);
    ASSERT_TRUE(out);
    ASSERT_TRUE((*out)->append(bytes_of("never")));
  }
  EXPECT_EQ(read_all(file), before);
  // A folder that took the target's place after the beginning is not replaced either.
  auto out = FileReplacement::begin(dir / "folder");
  ASSERT_TRUE(out);
  fs::create_directory(dir / "folder");
  std::ofstream(dir / "folder" / "inside") << "x";
  ASSERT_TRUE((*out)->append(bytes_of("new")));
  auto committed = (*out)->commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "Choose another name: " + (dir / "folder").string() + " is a folder, not a file.");
  // A failed commit finishes the replacement: it takes no more bytes.
  EXPECT_FALSE((*out)->append(bytes_of("more")));
  // This destroys the replacement held inside the result, so its temporary file must be gone
  // before the folder is listed.
  out->reset();
  EXPECT_EQ(test::folder_entries(dir), (std::vector<std::string>{"folder", "out.pdf"}));
}

// What is at a path, as `ls -l` shows it: '-' a file, 'l' a link, 'd' a folder, 'p' a
// named pipe, 's' a socket, 'c' a character device; '?' nothing.
char kind_at(const fs::path& p) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the file behind it. Any
  // failure counts as nothing there, not just a missing file.
  if (::lstat(p.c_str(), &st) != 0) return '?';
  if (S_ISLNK(st.st_mode)) return 'l';
  if (S_ISDIR(st.st_mode)) return 'd';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISSOCK(st.st_mode)) return 's';
  if (S_ISCHR(st.st_mode)) return 'c';
  // 'x' is what remains, such as a block device.
  return S_ISREG(st.st_mode) ? '-' : 'x';
}

// A socket bound at the path; false when none could be made.
bool make_socket(const fs::path& p) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path has to fit into the fixed array with its closing zero, so one exactly as long as the
  // array is refused too. The strcpy below relies on this check.
  if (p.string().size() >= sizeof(addr.sun_path)) return false;
  std::strcpy(addr.sun_path, p.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // It is bind() that creates the socket file; no listener is needed for the path to be a socket.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);  // the socket file stays
  return bound;
}

// The path in the sentence is where the links end: for device.pdf it is /dev/null, not the link.
std::string refusal(const fs::path& p, const char* kind) {
  return "Choose another name: " + p.string() + " is " + kind + ", not a file.";
}

// Only looks: the system's own devices are named here, never written to.
TEST(WriteTarget, FollowsLinksToTheFileAndRefusesWhatIsNoFile) {
  const fs::path dir = test::temp_folder("norvane-target");
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links");
  std::ofstream(dir / "real" / "doc.pdf") << "x";
  fs::create_symlink(dir / "real" / "doc.pdf", dir / "links" / "absolute.pdf");
  // A relative link counts from the folder that holds it, so this one leads from links to real,
  // whatever the working directory.
  fs::create_symlink("../real/doc.pdf", dir / "links" / "relative.pdf");
  fs::create_symlink("relative.pdf", dir / "links" / "chain.pdf");
  // new.pdf doesn't exist. The link still has a target: the place where a write would create the
  // file.
  fs::create_symlink("../real/new.pdf", dir / "links" / "dangling.pdf");
  // A link may be made before its target exists, which is how the two can point at each other.
  fs::create_symlink("loop-b", dir / "links" / "loop-a");
  fs::create_symlink("loop-a", dir / "links" / "loop-b");
  fs::create_symlink("/dev/null", dir / "links" / "device.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(make_socket(dir / "sock"));
  struct Case {
    fs::path path;
    fs::path lands;  // empty: refused
    std::string error;
  };
  const Case cases[] = {
      {dir / "real" / "doc.pdf", dir / "real" / "doc.pdf", ""},
      {dir / "real" / "missing.pdf", dir / "real" / "missing.pdf", ""},
      {dir / "links" / "absolute.pdf", dir / "real" / "doc.pdf", ""},
      {dir / "links" / "relative.pdf", dir / "real" / "doc.pdf", ""},
      {dir / "links" / "chain.pdf", dir / "real" / "doc.pdf", ""},
      {dir / "links" / "dangling.pdf", dir / "real" / "new.pdf", ""},
      {dir / "links" / "loop-a",
       {},
       (dir / "links" / "loop-a").string() + " is a link that points to itself or loops."},
      {"/dev/null", {}, refusal("/dev/null", "a device")},
      {dir / "links" / "device.pdf", {}, refusal("/dev/null", "a device")},
      {dir / "pipe", {}, refusal(dir / "pipe", "a named pipe")},
      {dir / "sock", {}, refusal(dir / "sock", "a socket")},
      {dir / "real", {}, refusal(dir / "real", "a folder")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto got = write_target(c.path);
    if (c.lands.empty()) {
      ASSERT_FALSE(got) << *got;
      EXPECT_EQ(got.error(), c.error);
    } else {
      ASSERT_TRUE(got) << got.error();
      // Both sides are normalised because the same file can be spelled in several ways, for
      // example with "links/../real" in the middle. The weak form also accepts a last part that
      // doesn't exist, as with missing.pdf and new.pdf.
      EXPECT_EQ(fs::weakly_canonical(*got), fs::weakly_canonical(c.lands));
    }
  }
  EXPECT_EQ(kind_at("/dev/null"), 'c');
}

// Every kind of target a write can meet, made by the test: a file, links to one, a link
// to nothing, and the things that are no file, which stay as they were.
TEST(ReplaceFile, WritesThroughLinksAndNeverReplacesWhatIsNoFile) {
  const fs::path dir = test::temp_folder("norvane-targets");
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links");
  std::ofstream(dir / "real" / "doc.pdf") << "old";
  std::ofstream(dir / "real" / "other.pdf") << "old";
  fs::create_symlink(dir / "real" / "doc.pdf", dir / "links" / "absolute.pdf");
  fs::create_symlink("../real/other.pdf", dir / "links" / "relative.pdf");
  fs::create_symlink("../real/new.pdf", dir / "links" / "dangling.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(make_socket(dir / "sock"));
  fs::create_directory(dir / "folder");
  // A device of the test's own (the null device's numbers) where the system allows it.
  const bool device = ::mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    fs::path path;
    fs::path file;  // the file that takes the bytes; empty: refused
    char kind;      // what is at `path` afterwards
    const char* what = "";
  };
  std::vector<Case> cases = {
      {dir / "real" / "doc.pdf", dir / "real" / "doc.pdf", '-'},
      {dir / "links" / "absolute.pdf", dir / "real" / "doc.pdf", 'l'},
      {dir / "links" / "relative.pdf", dir / "real" / "other.pdf", 'l'},
      {dir / "links" / "dangling.pdf", dir / "real" / "new.pdf", 'l'},
      {dir / "pipe", {}, 'p', "a named pipe"},
      {dir / "sock", {}, 's', "a socket"},
      {dir / "folder", {}, 'd', "a folder"},
  };
  if (device) cases.push_back({dir / "device", {}, 'c', "a device"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    // read_symlink throws on anything but a link, so it is called only where a link is expected.
    const std::string before_link = c.kind == 'l' ? fs::read_symlink(c.path).string() : std::string();
    auto got = replace_file(c.path, bytes_of("new"));
    // Checked before success or refusal is told apart: a link must still be a link after a write
    // through it, and a refused pipe must still be a pipe.
    EXPECT_EQ(kind_at(c.path), c.kind);
    if (c.file.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), refusal(c.path, c.what));
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(read_all(c.file), "new");
    if (c.kind == 'l') {
      EXPECT_EQ(fs::read_symlink(c.path).string(), before_link);
    }
  }
  // No temporary file anywhere; the folder is as empty as it was.
  std::vector<std::string> real = {"doc.pdf", "new.pdf", "other.pdf"};
  EXPECT_EQ(test::folder_entries(dir / "real"), real);
  EXPECT_EQ(test::folder_entries(dir / "links"),
            (std::vector<std::string>{"absolute.pdf", "dangling.pdf", "relative.pdf"}));
  EXPECT_TRUE(test::folder_entries(dir / "folder").empty());
}

// What each system error says, with and without the path it is about: the folder that
// is missing or the file in the way is named rather than the whole path.
TEST(OsErrorText, SaysWhatHappenedInWords) {
  const fs::path dir = test::temp_folder("norvane-errors");
  std::ofstream(dir / "file") << "x";
  const std::string d = dir.string();
  struct Case {
    int err;
    fs::path path;
    FileUse use;
    std::string text;
  };
  // The error numbers are passed in, not provoked, but the wording still depends on what is on the
  // disk. For gone/deeper/a.pdf the first missing folder, gone, is named; for file/a.pdf it is the
  // file standing where a folder should be.
  const Case cases[] = {
      {ENOENT, dir / "a.pdf", FileUse::Read, d + "/a.pdf doesn’t exist"},
      {ENOENT, dir / "gone" / "deeper" / "a.pdf", FileUse::Write, "the folder " + d + "/gone doesn’t exist"},
      {ENOENT, {}, FileUse::Read, "the file or folder doesn’t exist"},
      {ENOTDIR, dir / "file" / "a.pdf", FileUse::Write, d + "/file is a file, not a folder"},
      {ELOOP, dir / "loop", FileUse::Read, d + "/loop is a link that points to itself or loops"},
      {ENAMETOOLONG, dir / "n.pdf", FileUse::Write, "the name " + d + "/n.pdf is too long"},
      {ENOSPC, dir / "a.pdf", FileUse::Write, "there isn’t enough space on the disk to save " + d + "/a.pdf"},
      {EDQUOT, {}, FileUse::Write, "the disk is full"},
      {EACCES, dir, FileUse::Write, "you don’t have permission to write to " + d},
      {EPERM, dir / "a.pdf", FileUse::Read, "you don’t have permission to read " + d + "/a.pdf"},
      {EROFS, dir / "a.pdf", FileUse::Write, d + "/a.pdf is on a disk that can only be read"},
      {EISDIR, dir, FileUse::Read, d + " is a folder, not a file"},
      {EOPNOTSUPP, {}, FileUse::Read, "the system refused it: operation not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(os_error_text(c.err, c.path, c.use), c.text);
  }
  // The sentence form adds a full stop and a capital where the text starts with a word. A path at
  // the start keeps its spelling, so "out/a.pdf" stays in lower case.
  EXPECT_EQ(os_error_sentence(ENOSPC), "The disk is full.");
  EXPECT_EQ(os_error_sentence(ENOENT, dir / "a.pdf"), d + "/a.pdf doesn’t exist.");
  // The folder is looked up from the working directory, so the test needs one that has no folder
  // of this name.
  EXPECT_EQ(os_error_sentence(ENOENT, "no-such-folder/a.pdf"), "The folder no-such-folder doesn’t exist.");
  EXPECT_EQ(os_error_sentence(EFBIG, "out/a.pdf"), "out/a.pdf would be larger than the system allows a file to be.");
  // Runs through the error numbers 1 to 133, so that those without a wording of their own don't
  // let a raw "os error" text through.
  for (int err = 1; err < 134; ++err) EXPECT_EQ(os_error_text(err).find("os error"), std::string::npos) << err;
}

}  // namespace
}  // namespace norvane::platform
