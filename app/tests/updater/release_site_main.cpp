// norvane_release_site <site folder> <program> <version> <build>: publishes the program
// as a release on a local update site, signed with the build's own key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/fd_io.h"
#include "updater/release_site.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: norvane_release_site <site folder> <program> <version> <build>\n", stderr);
    return 2;
  }
  auto read = norvane::platform::read_regular_file(argv[2]);
  const std::vector<std::uint8_t> program = read ? std::move(*read) : std::vector<std::uint8_t>{};
  norvane::test::PublishedRelease release{argv[3], std::strtoull(argv[4], nullptr, 10), {"Opens files faster."}};
  if (program.empty() || !norvane::test::publish_release(argv[1], program, release, NORVANE_RELEASE_SEED_FILE)) {
    std::fputs("the release couldn't be published\n", stderr);
    return 1;
  }
  return 0;
}
