/*
 * Carries out the person's requests by changing the shared updater state and calling the check,
 * install and settings code. The dialog and notices are drawn from that same state, so setting its
 * fields is enough to open, close or change them.
 */
#include "updater/update_actions.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "base/settings.h"
#include "platform/process.h"
#include "updater/check.h"
#include "updater/install.h"
#include "updater/update_site.h"

namespace norvane {

void check_for_updates(AppState& app) {
  UpdaterState& u = app.updater;
  u.dialog_open = true;
  u.result_unseen = false;
  u.message.reset();
  // While `replies` is set a check is already under way, so it is marked as asked for instead of
  // starting a second one. A ready release without a running check needs neither.
  if (!u.replies && u.status.kind != UpdateStatus::Kind::Ready)
    spawn_update_check(app, true);
  else if (u.replies)
    u.check_asked = true;
}

void skip_version(AppState& app) {
  UpdaterState& u = app.updater;
  if (u.status.kind != UpdateStatus::Kind::Downloading && u.status.kind != UpdateStatus::Kind::Ready) return;
  const std::string version = u.status.release.version;
  append_update_log(fmt::format("skipping {}", version));
  app.shared.prefs.skipped_version = version;
  save_prefs(app.shared.prefs);
  u.status = UpdateStatus{};
  u.dialog_open = false;
  u.result_unseen = false;
  u.message.reset();
}

void update_dialog_action(AppState& app, UpdateAction action) {
  UpdaterState& u = app.updater;
  switch (action) {
    case UpdateAction::NoAction: break;
    case UpdateAction::InstallUpdate: install_update(app); break;
    case UpdateAction::SkipVersion: skip_version(app); break;
    case UpdateAction::CheckAgain: spawn_update_check(app, true); break;
    case UpdateAction::OpenProductPage:
      platform::shell_open(fmt::format("{}/products/{}", trim_trailing_slashes(update_base_url()), kProductSlug));
      break;
    case UpdateAction::Close:
      u.dialog_open = false;
      u.result_unseen = false;
      u.message.reset();
      // Forgets a finished result once it has been closed. A ready release keeps its status, so
      // "Later" doesn't lose it.
      if (!u.replies && (u.status.kind == UpdateStatus::Kind::UpToDate || u.status.kind == UpdateStatus::Kind::Failed))
        u.status = UpdateStatus{};
      break;
  }
}

}  // namespace norvane
