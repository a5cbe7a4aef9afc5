// An update check: on a thread of its own it fetches the release manifest, applies the
// offer rules and, for a newer release, downloads, verifies and stages it, sending
// each step to the window as a new status.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/expected.h"
#include "platform/http_get.h"
#include "updater/update_error.h"
#include "updater/update_state.h"

namespace norvane {

struct AppState;

// What a check takes with it onto its thread.
struct CheckParams {
  Sender<UpdateStatus> status;
  std::string site_base;
  std::string key_text;
  std::string skipped_version;  // empty for an asked check
  std::filesystem::path updates_folder;
  bool asked = false;
};

// The thread's body: "checking …", the manifest, the offer, then for a newer release
// the download, its verification and staging. Sends one status (UpToDate, Idle,
// Failed) or two (Downloading, then Ready or Failed), and logs every step.
void update_check_thread(CheckParams params);

// The error of a failed download request: no answer, or an error status.
UpdateError transport_error_text(std::string_view host, std::string_view version,
                                 const Expected<platform::HttpAnswer, platform::HttpFailure>& request);

// Starts a check: a new status channel replaces the old one, the status becomes
// Checking, and a thread named "updates" runs the check. Asked checks ignore the
// skipped version.
void spawn_update_check(AppState& app, bool asked);

}  // namespace norvane
