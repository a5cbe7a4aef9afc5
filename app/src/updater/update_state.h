// What the window keeps of the updater: its status, the running check's replies, the
// notice shown after an update, and the files an update leaves behind.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "updater/manifest.h"
#include "updater/staging.h"

namespace norvane {

struct UpdateStatus {
  enum class Kind { Idle, Checking, UpToDate, Downloading, Ready, Failed };
  Kind kind = Kind::Idle;
  Manifest release;      // Downloading, Ready: the offered release
  StagedRelease staged;  // Ready: the staged program and the digest of its checked bytes
  std::string error;     // Failed: the message (the kind is not kept)

  static UpdateStatus failed(std::string message) {
    UpdateStatus s;
    s.kind = Kind::Failed;
    s.error = std::move(message);
    return s;
  }

  bool operator==(const UpdateStatus&) const = default;
};

// "idle", "checking", "up-to-date", "downloading {} ({})", "ready {} ({}) {}", "failed: {}".
std::string update_status_text(const UpdateStatus& status);

// A copy that owns all its data, for drawing while the application's status changes.
inline UpdateStatus clone_update_status(const UpdateStatus& status) { return status; }

struct UpdatedNotice {
  std::string version;
  std::vector<std::string> notes;
};

struct UpdaterState {
  UpdateStatus status;
  // The running check's statuses; none while no check runs.
  std::optional<Receiver<UpdateStatus>> replies;
  std::shared_ptr<std::atomic<bool>> check_finished = std::make_shared<std::atomic<bool>>(false);
  bool check_asked = false;
  double next_check = 0.0;  // seconds since 1970-01-01 UTC
  std::optional<std::string> message;
  bool dialog_open = false;
  bool result_unseen = false;
  std::optional<UpdatedNotice> notice;
};

// installed.json in the cache folder's Updates folder.
std::filesystem::path installed_json_path();

// The notice of installed.json: only for an object whose "to" is `running_version`.
std::optional<UpdatedNotice> parse_installed_notice(std::string_view json_text, std::string_view running_version);

// Appends "YYYY-MM-DD HH:MM:SS {message}" (local time) to Logs/updates.log in the
// cache folder; failures are ignored.
void append_update_log(std::string_view message);

// Tries to delete the previous program file up to 120 times, 500 ms apart, and logs
// the outcome. Runs on a thread of its own.
void old_program_cleanup_thread(std::filesystem::path old_program);

// Seconds since 1970-01-01 UTC with the fraction; a clock before 1970 counts as 0.
double unix_now();

}  // namespace norvane
