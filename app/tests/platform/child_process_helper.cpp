// A tiny child for the child-process tests: `echo` sends every message back (with the
// descriptor it came with), `spin` only spends CPU time, `eat` takes memory until none
// is left and then says 'M', `crash` aborts, and as a drawing process it dies on its first drawing.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

int main(int argc, char** argv) {
  using namespace norvane::platform;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "echo") {
    while (std::optional<Frame> f = recv_frame(kChildSocketFd)) {
      if (!send_frame(kChildSocketFd, f->bytes, f->fd.get())) return 1;
    }
    return 0;
  }
  if (mode == "spin") {
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  if (mode == "eat") {
    std::vector<void*> held;
    for (;;) {
      void* p = std::malloc(8u << 20);
      if (!p) break;
      std::memset(p, 1, 8u << 20);
      held.push_back(p);
    }
    const std::uint8_t said = 'M';
    send_frame(kChildSocketFd, std::span<const std::uint8_t>(&said, 1));
    return 4;
  }
  if (mode == "crash") std::abort();
  // Stands in for a drawing process that dies on its first drawing.
  if (mode == "--draw-process") {
    recv_frame(kChildSocketFd);  // the library
    recv_frame(kChildSocketFd);  // the document
    recv_frame(kChildSocketFd);  // the drawing
    std::abort();
  }
  return 2;
}
