/*
 * Does the updater's side work: wording a status, reading the notice an update left, logging, and
 * deleting the replaced program. The cleanup thread reports through append_update_log, which opens
 * the file anew on each call, so the threads share no stream.
 */
#include "updater/update_state.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/folders.h"

namespace norvane {

std::string update_status_text(const UpdateStatus& s) {
  switch (s.kind) {
    case UpdateStatus::Kind::Idle: return "idle";
    case UpdateStatus::Kind::Checking: return "checking";
    case UpdateStatus::Kind::UpToDate: return "up-to-date";
    case UpdateStatus::Kind::Downloading: return fmt::format("downloading {} ({})", s.release.version, s.release.build);
    case UpdateStatus::Kind::Ready:
      return fmt::format("ready {} ({}) {}", s.release.version, s.release.build, s.staged.program.string());
    case UpdateStatus::Kind::Failed: return fmt::format("failed: {}", s.error);
  }
  return "idle";
}

std::filesystem::path installed_json_path() { return cache_dir() / "Updates" / "installed.json"; }

std::optional<UpdatedNotice> parse_installed_notice(std::string_view json_text, std::string_view running_version) {
  // The false turns parse exceptions off; bad JSON comes back as a discarded value instead.
  auto doc = nlohmann::json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto to = doc.find("to");
  // The type is tested before get, which throws on a non-string. A file written for another
  // version gives no notice.
  if (to == doc.end() || !to->is_string() || to->get<std::string>() != running_version) return std::nullopt;
  UpdatedNotice notice{to->get<std::string>(), {}};
  auto notes = doc.find("notes");
  if (notes != doc.end() && notes->is_array()) {
    // Entries that aren't strings are skipped, and a missing list still gives a notice, with no
    // notes.
    for (const auto& n : *notes) {
      if (n.is_string()) notice.notes.push_back(n.get<std::string>());
    }
  }
  return notice;
}

void append_update_log(std::string_view message) {
  // Passed so that create_directories doesn't throw; the stream's own state decides below whether
  // anything is written.
  std::error_code ec;
  auto folder = cache_dir() / "Logs";
  std::filesystem::create_directories(folder, ec);
  std::time_t t = std::time(nullptr);
  std::tm local{};
  // Fills this call's own struct, where localtime would use a shared one that another thread could
  // overwrite.
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::ofstream out(folder / "updates.log", std::ios::app | std::ios::binary);
  if (out) out << stamp << ' ' << message << '\n';
}

void old_program_cleanup_thread(std::filesystem::path old_program) {
  // The wait comes before each try, so the first is after half a second and the last after about
  // 60 seconds.
  for (int i = 0; i < 120; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::error_code ec;
    std::filesystem::remove(old_program, ec);
    // remove reports no error for a file that is already gone, so that counts as success too.
    // symlink_status looks at the link itself, so a dangling link still counts as present.
    if (!ec && !std::filesystem::exists(std::filesystem::symlink_status(old_program, ec))) {
      append_update_log(fmt::format("removed the previous program {}", old_program.string()));
      return;
    }
  }
  append_update_log(fmt::format("couldn’t remove the previous program {}", old_program.string()));
}

double unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  double s = std::chrono::duration<double>(since).count();
  return s < 0 ? 0.0 : s;
}

}  // namespace norvane
