/*
 * Follows a release archive from zip bytes to a staged program: unpacking, the checks on the
 * program's header and version text, and the writing into the updates folder. The unpacking tests
 * use archives from the zip tool and, for names that tool won't write, from libzip. Most refusal
 * cases start from one good program and change a single thing, so the expected error points at
 * that change. The program, its version note and release_101() must therefore keep agreeing on
 * version and build.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/text.h"
#include "elf_fixtures.h"
#include "selftest/selftest_updates.h"
#include "test_support.h"
#include "updater/staging.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

const std::string kNotExactly = "The download doesn’t contain exactly norvane, so it is not installed.";
const std::string kDamaged = "The download couldn’t be unpacked: the zip is damaged.";

Manifest release_101() {
  Manifest m;
  m.app = "NorvaneApp";
  m.version = "1.0.1";
  m.build = 202611181200;
  return m;
}

// The note holds the same version and build as release_101(), so this program passes unless a case
// alters it or the manifest.
std::vector<std::uint8_t> good_program() { return test::program_with_version("1.0.1", "202611181200"); }

// Runs the zip tool in `folder` on a shell line of fixed text; answers the archive.
std::vector<std::uint8_t> zip_tool(const fs::path& folder, const std::string& line) {
  // The line must write its archive as a.zip, since that is the name read back. The folder stands
  // in single quotes for the shell, so its path must not contain one.
  EXPECT_EQ(test::run_program({"sh", "-c", "cd '" + folder.string() + "' && " + line + " >/dev/null"}), 0) << line;
  return test::read_file(folder / "a.zip");
}

// A fresh folder holding `norvane` (and anything else the case writes) for zipping.
fs::path work_folder(const std::vector<std::uint8_t>& program) {
  const fs::path folder = test::temp_folder("norvane-zip");
  test::write_file(folder / "norvane", program);
  return folder;
}

// The offset of the first central directory header ("PK\1\2").
std::size_t central_header(const std::vector<std::uint8_t>& zip) {
  // The scan starts at the front, so program bytes that happened to hold the same four bytes would
  // be found first. Adding 4 to i, rather than subtracting from the size, keeps an archive shorter
  // than four bytes from wrapping around.
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) return i;
  }
  ADD_FAILURE() << "no central directory";
  return 0;
}

TEST(UnzipRelease, TakesOutExactlyTheOneProgram) {
  const auto program = good_program();
  // Level 0 stores the bytes as they are and level 9 deflates them; both have to give back the
  // same program.
  for (const char* line : {"zip -0 a.zip norvane", "zip -9 a.zip norvane"}) {
    const auto zip = zip_tool(work_folder(program), line);
    auto bytes = unzip_release(zip);
    ASSERT_TRUE(bytes) << line << ": " << debug_text(bytes.error());
    EXPECT_EQ(*bytes, program) << line;
  }
  // The self-test's own archives (libzip, stored) read the same way.
  auto bytes = unzip_release(selftest_zip({{"norvane", program}}));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, program);
}

TEST(UnzipRelease, RefusesOtherArchives) {
  const auto program = good_program();
  struct Case {
    const char* what;
    const char* line;  // run in a folder holding `norvane`
    std::string text;
  };
  // The archives up to the link are well formed and fail on what they list. With -y the zip tool
  // stores the link itself; without it, the target's bytes would go in under the right name. The
  // encrypted archive lists the right name, but its content can't be read, hence the other text.
  const Case cases[] = {
      {"two entries", "echo hi > readme.txt && zip -0 a.zip norvane readme.txt", kNotExactly},
      {"another name", "mv norvane norvane.bin && zip -0 a.zip norvane.bin", kNotExactly},
      {"another letter case", "mv norvane Norvane && zip -0 a.zip Norvane", kNotExactly},
      {"in a folder", "mkdir bin && mv norvane bin/ && zip -0 a.zip bin/norvane", kNotExactly},
      {"a folder named norvane", "rm norvane && mkdir norvane && zip -0 a.zip norvane", kNotExactly},
      {"a link named norvane", "mv norvane target && ln -s target norvane && zip -0 -y a.zip norvane", kNotExactly},
      {"encrypted", "zip -0 -P secret a.zip norvane", kDamaged},
  };
  for (const auto& c : cases) {
    const auto zip = zip_tool(work_folder(program), c.line);
    // An empty vector would be refused too, so this makes sure the zip tool really produced the
    // archive the case describes.
    ASSERT_FALSE(zip.empty()) << c.what;
    auto r = unzip_release(zip);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), (UpdateError{UpdateErrorKind::Archive, c.text})) << c.what;
  }
  // A lone end-of-central-directory record of 22 bytes with all counts zero is a valid zip without
  // entries. It is therefore refused for its contents and not as damaged.
  const std::vector<std::uint8_t> empty_archive = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0,
                                                   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0};
  auto none = unzip_release(empty_archive);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, kNotExactly);
  // Names the zip tool won't write, made with libzip.
  for (const char* name : {"../norvane", "/norvane", "./norvane", "norvane/", "norvane\\", "x/../norvane"}) {
    auto r = unzip_release(selftest_zip({{name, program}}));
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, kNotExactly) << name;
  }
}

TEST(UnzipRelease, DamagedArchivesAndOversizeEntries) {
  const auto program = good_program();
  const auto stored = zip_tool(work_folder(program), "zip -0 a.zip norvane");
  auto crc = stored;
  // The local header has 30 fixed bytes and the name 7, so this is offset 137. The extra 100 also
  // step over the extra fields the zip tool may put after the name. The flipped bit leaves the
  // recorded CRC-32 wrong.
  crc[30 + 7 + 100] ^= 0x40;  // a byte of the stored data, past the local header and name
  auto oversize = stored;
  // The uncompressed size is the 4-byte little-endian field at offset 24 of a central directory
  // header. One byte above the limit is the smallest size that must be refused, though the stored
  // data itself is unchanged.
  test::put_le(oversize, central_header(oversize) + 24, kMaxProgramSize + 1, 4);
  auto undersize = stored;
  // Here the directory promises one byte less than the entry really holds, so a reader that
  // trusted it would return a cut program.
  test::put_le(undersize, central_header(undersize) + 24, program.size() - 1, 4);
  const std::string not_zip = "not a zip";
  const std::vector<std::vector<std::uint8_t>> damaged = {
      crc, oversize, undersize, std::vector<std::uint8_t>(stored.begin(), stored.begin() + stored.size() / 2),
      std::vector<std::uint8_t>(not_zip.begin(), not_zip.end())};
  // The index in a failure message follows the list: 0 is the changed byte, 1 oversize, 2
  // undersize, 3 the first half of the archive and 4 plain text.
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    auto r = unzip_release(damaged[i]);
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error(), (UpdateError{UpdateErrorKind::Archive, kDamaged})) << i;
  }
}

TEST(ExeVersionMatches, ProgramChecks) {
  const Manifest m = release_101();
  const std::string ok_text = "1.0.1 (202611181200)";
  const auto program = good_program();
  // The unchanged program passes first, so each refusal below comes from what its row alters.
  EXPECT_TRUE(exe_version_matches(program, ok_text, m));
  const std::string not_linux = "The download doesn’t contain a Linux program, so it is not installed.";
  const std::string not_x64 = "The downloaded program doesn’t run on x64 Linux, so it is not installed.";
  auto no_magic = program;
  // The ELF magic is 0x7f followed by "ELF", so index 1 breaks it. Index 4 is the class, where 1
  // means 32-bit, and index 5 the byte order, where 2 means big-endian.
  no_magic[1] = 'X';
  auto elf32 = program;
  elf32[4] = 1;
  auto big_endian = program;
  big_endian[5] = 2;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> text;
    UpdateError want;
  };
  // The version text is an argument of its own and isn't read from the bytes, so the rows with
  // altered bytes still pass the right text. A 64-bit ELF header takes 64 bytes, which makes 63
  // the longest input that is too short. The version comparison is exact: one trailing space is
  // enough for a refusal, and the message repeats it before the comma.
  const Case cases[] = {
      {"63 bytes",
       std::vector<std::uint8_t>(program.begin(), program.begin() + 63),
       ok_text,
       {UpdateErrorKind::Archive, not_linux}},
      {"no ELF magic", no_magic, ok_text, {UpdateErrorKind::Archive, not_linux}},
      {"AArch64",
       test::program_with_version("1.0.1", "202611181200", 183),
       ok_text,
       {UpdateErrorKind::Architecture, not_x64}},
      {"32-bit", elf32, ok_text, {UpdateErrorKind::Architecture, not_x64}},
      {"big-endian", big_endian, ok_text, {UpdateErrorKind::Architecture, not_x64}},
      {"no version",
       program,
       std::nullopt,
       {UpdateErrorKind::Archive, "The downloaded program has no version information, so it is not installed."}},
      {"another build",
       program,
       "1.0.1 (202611181201)",
       {UpdateErrorKind::Archive,
        "The downloaded program is version 1.0.1 (202611181201), not 1.0.1 (202611181200) as announced, so it is not "
        "installed."}},
      {"trailing space",
       program,
       ok_text + " ",
       {UpdateErrorKind::Archive,
        "The downloaded program is version 1.0.1 (202611181200) , not 1.0.1 (202611181200) as announced, so it is "
        "not installed."}},
  };
  for (const auto& c : cases) {
    auto r = exe_version_matches(c.bytes, c.text, m);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
}

TEST(ExeFileVersion, TheBuiltProgramAndOtherFiles) {
  // This text names the version and build of the program built alongside the tests, so it has to
  // move with them.
  EXPECT_EQ(exe_file_version(NORVANE_EXE), "1.0.0 (202611171854)");
  const fs::path folder = test::temp_folder("norvane-exe");
  test::write_file(folder / "plain", std::vector<std::uint8_t>{'h', 'i'});
  EXPECT_EQ(exe_file_version(folder / "plain"), std::nullopt);
  EXPECT_EQ(exe_file_version(folder / "missing"), std::nullopt);
}

TEST(StageRelease, WritesExactlyTheCheckedBytes) {
  const auto program = good_program();
  // Only the parent folder exists at this point; Updates itself is made further down.
  const fs::path updates = test::temp_folder("norvane-updates") / "Updates";
  const Manifest m = release_101();
  const fs::path archive = updates / release_archive_name(m);
  EXPECT_EQ(archive.filename(), "norvane-linux-1.0.1.zip");
  const auto zip = zip_tool(work_folder(program), "zip -9 a.zip norvane");
  // The folder name joins version and build with a hyphen. Filling it beforehand imitates an
  // earlier staging of the same release, whose leftovers must not survive.
  fs::create_directories(updates / "1.0.1-202611181200");
  test::write_file(updates / "1.0.1-202611181200" / "stale", std::vector<std::uint8_t>{1});
  test::write_file(archive, zip);

  // The bytes to unpack come from memory, while the path tells which file to delete afterwards;
  // that is why the same archive was also written to disk.
  auto staged = stage_release(zip, archive, updates, m);
  ASSERT_TRUE(staged) << debug_text(staged.error());
  EXPECT_EQ(staged->program, updates / "1.0.1-202611181200" / "norvane");
  EXPECT_EQ(test::read_file(staged->program), program);
  // The digest is that of the unpacked program, not of the zip.
  EXPECT_EQ(staged->sha256, sha256_hex(program));
  EXPECT_FALSE(fs::exists(archive)) << "the archive is deleted once unpacked";
  EXPECT_FALSE(fs::exists(updates / "1.0.1-202611181200" / "stale")) << "a second staging replaces the folder";
}

TEST(StageRelease, RefusedProgramsAreNotStaged) {
  const fs::path updates = test::temp_folder("norvane-updates") / "Updates";
  Manifest other_build = release_101();
  other_build.build = 202611181201;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> program;
    Manifest release;
    UpdateErrorKind kind;
  };
  // These archives unpack without trouble, so the refusal comes from the program checks. Looking
  // for norvane in the staging folder afterwards shows that no refused program is left where an
  // accepted one would be.
  const Case cases[] = {
      {"AArch64", test::program_with_version("1.0.1", "202611181200", 183), release_101(),
       UpdateErrorKind::Architecture},
      {"another version note", test::program_with_version("1.0.2", "202611181200"), release_101(),
       UpdateErrorKind::Archive},
      {"another build announced", good_program(), other_build, UpdateErrorKind::Archive},
      {"no version note", test::elf_with_note({}), release_101(), UpdateErrorKind::Archive},
  };
  for (const auto& c : cases) {
    auto r = stage_release(selftest_zip({{"norvane", c.program}}), updates / "a.zip", updates, c.release);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
    EXPECT_FALSE(fs::exists(updates / staging_folder_name(c.release) / "norvane")) << c.what;
  }
  // A version that can't name a folder stages nothing anywhere.
  Manifest climbing = release_101();
  // Joined to the updates path, this version would climb two folders up and out of it. The kind
  // tells the reason apart: a mere mismatch with the program's 1.0.1 note would be Archive, while
  // Malformed means the version itself was refused.
  climbing.version = "../../x";
  auto r = stage_release(selftest_zip({{"norvane", good_program()}}), updates / "a.zip", updates, climbing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::Malformed);
}

TEST(StageRelease, AFolderThatCantBeMadeIsAnInstallError) {
  const fs::path base = test::temp_folder("norvane-updates");
  test::write_file(base / "Updates", std::vector<std::uint8_t>{1});  // a file where the folder goes
  auto r = stage_release(selftest_zip({{"norvane", good_program()}}), base / "a.zip", base / "Updates", release_101());
  ASSERT_FALSE(r);
  // The archive and program are good here, so the Install kind separates a problem with the local
  // disk from a bad download.
  EXPECT_EQ(r.error(),
            (UpdateError{UpdateErrorKind::Install, "The update couldn’t be unpacked: " + (base / "Updates").string() +
                                                       " is a file, not a folder."}));
}

}  // namespace
}  // namespace norvane
