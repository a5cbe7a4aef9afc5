/*
 * Checks that a program's version and build are read from a note in its ELF file, and that damaged
 * or foreign files give nothing. The built program is the real sample; the other images are
 * assembled in memory by elf_with_note and note, then altered with put_le or cut short.
 * read_elf_version takes bytes and returns an optional, while read_program_version takes a path
 * and returns an error text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "elf_fixtures.h"
#include "platform/elf_version.h"
#include "platform/fd_io.h"
#include "test_support.h"

namespace norvane::platform {
namespace {

using test::elf_with_note;
using test::note;
using test::put_le;

std::vector<std::uint8_t> program_bytes() { return test::read_file(NORVANE_EXE); }

TEST(ElfVersion, TheBuiltProgramCarriesItsVersion) {
  const auto exe = program_bytes();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(read_elf_version(exe), (ProgramVersion{"1.0.0", "202611171854"}));
  auto read = read_program_version(NORVANE_EXE);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->build, "202611171854");
}

TEST(ElfVersion, NotesFoundAndRefused) {
  // The lengths are given because a plain literal would end at its first zero byte: 6 is the five
  // characters of "2.3.4" and its zero, 13 the twelve of the build and its zero.
  const std::string good_desc = std::string("2.3.4\0", 6) + std::string("209901010000\0", 13);
  auto other = note("GNU", 3, "abcdefghijklmnopqrst");
  auto good = note("Norvane", 1, good_desc);
  std::vector<std::uint8_t> both = other;
  both.insert(both.end(), good.begin(), good.end());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> notes;
    std::optional<ProgramVersion> want;
  };
  // A note counts only if name and type both match and its data holds two zero-terminated strings.
  // "\0x\0" has two, but the version is empty; "2.3.4" without a zero has none.
  const Case cases[] = {
      {"alone", good, ProgramVersion{"2.3.4", "209901010000"}},
      {"after another note", both, ProgramVersion{"2.3.4", "209901010000"}},
      {"other type", note("Norvane", 2, good_desc), std::nullopt},
      {"other name", note("Norvan", 1, good_desc), std::nullopt},
      {"no build", note("Norvane", 1, std::string("2.3.4\0", 6)), std::nullopt},
      {"empty version", note("Norvane", 1, std::string("\0x\0", 3)), std::nullopt},
      {"unterminated", note("Norvane", 1, "2.3.4"), std::nullopt},
      {"no notes", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_elf_version(elf_with_note(c.notes)), c.want) << c.what;
}

TEST(ElfVersion, DamagedFilesGiveNothing) {
  // The literal is split because "\02" would be read as a single octal escape. The data is four
  // bytes: '1', zero, '2', zero.
  const auto good = elf_with_note(note("Norvane", 1,
                                       std::string("1\0"
                                                   "2\0",
                                                   4)));
  ASSERT_TRUE(read_elf_version(good));
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    int width;
  };
  // The last 64 bytes are the note's section header, with the file offset at +24 and the size at
  // +32. The note itself starts at 64, right after the ELF header: name size first, data size 4
  // bytes later.
  const std::size_t sh1 = good.size() - 64;
  // The wrapping offset is UINT64_MAX - 4: adding the section's size overflows to a small number,
  // so a bare "offset + size fits in the file" test would let it through.
  const Damage damages[] = {
      {"magic", 1, 'X', 1},
      {"32-bit class", 4, 1, 1},
      {"big-endian", 5, 2, 1},
      {"section table past the end", 0x28, good.size() - 10, 8},
      {"huge section count", 0x3C, 0xFFFF, 2},
      {"small entry size", 0x3A, 10, 2},
      {"note past the end", sh1 + 32, 1u << 30, 8},
      {"note offset wraps", sh1 + 24, UINT64_MAX - 4, 8},
      {"descsz past the section", 64 + 4, 0xFFFFFFF0u, 4},
      {"namesz past the section", 64, 0xFFFFFFF0u, 4},
  };
  for (const auto& d : damages) {
    // Each damage goes into a fresh copy, so a refusal comes from that one field.
    auto bad = good;
    put_le(bad, d.at, d.value, d.width);
    EXPECT_FALSE(read_elf_version(bad)) << d.what;
  }
  // The section header ends the file, so every shorter length, from 0 up, cuts into it.
  for (std::size_t len = 0; len < good.size(); ++len) {
    EXPECT_FALSE(read_elf_version(std::span(good.data(), len))) << len;
  }
}

TEST(ElfVersion, UnreadableFile) {
  auto r = read_program_version("/nonexistent/norvane");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Couldn’t read /nonexistent/norvane.");
}

}  // namespace
}  // namespace norvane::platform
