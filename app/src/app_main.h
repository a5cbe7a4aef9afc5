// The program's entry: command line, start-up and the exit path.
#pragma once

namespace norvane {

int app_main(int argc, char** argv);

// Shows a start failure to the person.
void show_fatal_error(const char* message);

}  // namespace norvane
