/*
 * Stores the message dialog's notice; under automation the text is printed first, because storing
 * it moves both strings away.
 */
#include "app/notice.h"

#include <cstdio>

#include "app/app_state.h"

namespace norvane {

void show_error_notice(AppShared& app, std::string title, std::string detail) {
  if (app.automation_on) {
    std::printf("alert: %s: %s\n", title.c_str(), detail.c_str());
    // Flushed at once, so that whatever reads the output through a pipe sees the alert without
    // delay.
    std::fflush(stdout);
  }
  app.error_notice = ErrorNotice{std::move(title), std::move(detail)};
}

}  // namespace norvane
