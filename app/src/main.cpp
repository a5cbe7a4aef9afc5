/*
 * Prints the version and build on one line, then exits.
 */
#include <cstdio>
int main(int, char**) { std::puts(NORVANE_VERSION " (" NORVANE_BUILD ")"); return 0; }
