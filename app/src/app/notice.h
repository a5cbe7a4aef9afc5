// Raising the error notice that the message dialog shows, from code that is handed
// the application's shared part (document commands, the self-test).
#pragma once

#include <string>

namespace norvane {

struct AppShared;

// Replaces the notice; while automation (or the self-test) runs, it is first written
// to standard output as "alert: {title}: {detail}".
void show_error_notice(AppShared& app, std::string title, std::string detail);

}  // namespace norvane
