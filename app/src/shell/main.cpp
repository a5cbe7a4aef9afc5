#include <cstdio>
#include <exception>

#include "shell/app_main.h"

int main(int argc, char** argv) {
  try {
    return norvane::app_main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
