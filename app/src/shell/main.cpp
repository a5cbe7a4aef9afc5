#include <malloc.h>

#include <cstdio>
#include <exception>

#include "shell/app_main.h"

int main(int argc, char** argv) {
  // Rendered pages and tiles are large buffers made and dropped all the time: keep them
  // out of the heap, so that what is dropped goes back to the system at once instead of
  // raising the allocator's threshold and staying with the process.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The heap grows and shrinks in steps worth a system call: each frame's drawing lists
  // gave it back and took it again hundreds of times a second while a long
  // document was surveyed or searched.
  mallopt(M_TOP_PAD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
  try {
    return norvane::app_main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
