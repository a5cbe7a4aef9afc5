#include "base/version.h"

// The program file's version note: what the updater reads from a downloaded program
// to learn its version and build ("Norvane", type 1, the version and the build each
// followed by a zero byte).
asm(".pushsection .note.norvane,\"a\",@note\n"
    ".balign 4\n"
    ".long 8\n"
    ".long .Lnorvane_desc_end - .Lnorvane_desc\n"
    ".long 1\n"
    ".asciz \"Norvane\"\n"
    ".Lnorvane_desc:\n"
    ".asciz \"" NORVANE_VERSION
    "\"\n"
    ".asciz \"" NORVANE_BUILD
    "\"\n"
    ".Lnorvane_desc_end:\n"
    ".balign 4\n"
    ".popsection\n");

namespace norvane {

namespace {
constexpr std::uint64_t decimal(std::string_view digits) {
  std::uint64_t n = 0;
  for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
  return n;
}
}  // namespace

extern const std::string_view APP_VERSION = NORVANE_VERSION;
extern const std::uint64_t APP_BUILD = decimal(NORVANE_BUILD);

std::string version_line() { return std::string(NORVANE_VERSION) + " (" + NORVANE_BUILD + ")"; }

}  // namespace norvane
