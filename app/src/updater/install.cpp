/*
 * Swaps the running program file for the staged release and starts that release with the same
 * files open. The install first makes sure that nothing would be lost by closing, then copies,
 * renames, checks and starts in a fixed order, so that until the start succeeds there is an
 * earlier file to go back to. Failures after the first rename go through a put-back step, and its
 * outcome decides which message the update dialog shows. Success ends in a flag on the shared app
 * state; this code doesn't close the window or exit the process itself.
 */
#include "updater/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "base/text.h"
#include "base/version.h"
#include "documents/tabs.h"
#include "platform/fd_io.h"
#include "platform/program_path.h"
#include "platform/replace_file.h"
#include "updater/update_state.h"

extern char** environ;

namespace norvane {

namespace {

// The busy reason is quoted inside parentheses in the middle of a sentence, where a trailing
// ellipsis would read badly: "Saving…" becomes "Saving". The ellipsis takes several bytes in
// UTF-8, so its whole size is cut off, and the loop also handles repeated ones.
std::string strip_ellipsis(std::string text) {
  static const std::string ellipsis = "…";
  while (text.ends_with(ellipsis)) text.erase(text.size() - ellipsis.size());
  return text;
}

// Why the install must wait, or nothing.
std::optional<std::string> install_refusal(const AppState& app) {
  // Running work is reported before unsaved changes, so when both apply the user sees the busy
  // reason.
  if (auto busy = docs_busy_reason(app.tabs)) {
    return fmt::format("Norvane is busy ({}). Restart to update when it’s done.", strip_ellipsis(*busy));
  }
  for (const Tab& tab : app.tabs) {
    if (const Doc* doc = tab_doc(tab); doc && doc->file.modified) {
      return std::string(
          "Save or close the documents with unsaved changes first: Norvane doesn’t restart while changes could be "
          "lost.");
    }
  }
  return std::nullopt;
}

// The paths become the new copy's arguments, in tab order. A document without a path has nothing
// to reopen and is left out, while a locked file still counts as open and is passed on by its
// path.
std::vector<std::string> open_files(const AppState& app) {
  std::vector<std::string> files;
  for (const Tab& tab : app.tabs) {
    if (const Doc* doc = tab_doc(tab)) {
      if (doc->file.path) files.push_back(doc->file.path->string());
    } else if (const LockedFile* locked = tab_locked(tab)) {
      files.push_back(locked->path.string());
    }
  }
  return files;
}

std::string errno_text(int err, const std::filesystem::path& path) {
  return platform::os_error_text(err, path, platform::FileUse::Write);
}

// Writes the staged program to `to` with the running program's mode and syncs it.
Expected<Done> copy_new_program(const std::filesystem::path& staged, const std::filesystem::path& to, mode_t mode) {
  auto bytes = platform::read_regular_file(staged);
  if (!bytes) return unexpected(bytes.error());
  // The mode given to open is reduced by the process's umask and ignored if the file already
  // exists, so fchmod sets it again below. Without that the new program could lose its execute
  // bits for some users.
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return unexpected(errno_text(errno, to));
  // The first error is the one kept: later steps are skipped once it is set, but close runs
  // regardless so the descriptor doesn't leak. A failing close counts too, as a file system may
  // report a delayed write error there.
  int err = platform::write_all(fd, *bytes);
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return unexpected(errno_text(err, to));
  return Done{};
}

// A rename is durable only when its folder has reached the disk, so syncing the file alone isn't
// enough. This is best effort: a failure here doesn't undo an install whose renames have already
// worked.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Replaces an existing target in one step, as rename does within one file system. The error text
// names the target, not the source.
Expected<Done> rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return unexpected(errno_text(errno, to));
  return Done{};
}

// Starts the program without waiting for it; the error is the system's text.
Expected<Done> start_program(const std::filesystem::path& program, const std::vector<std::string>& args) {
  // Both string vectors must be complete before pointers into them are taken, since growth would
  // move the strings. They also have to outlive the spawn call. The program's own path goes first,
  // as argv[0], and a null pointer ends each array.
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = restart_environment(environ);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The new copy starts in the program's folder, so a relative path among its arguments would be
  // looked up there and not in this process's folder.
  if (program.has_parent_path()) posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number as its result, so errno isn't consulted here.
  if (rc != 0) return unexpected(errno_text(rc, program));
  return Done{};
}

}  // namespace

// Text that isn't valid UTF-8 gets replacement characters instead of making dump throw, so odd
// release notes can't stop an install halfway.
std::string install_record_json(const Manifest& release) {
  nlohmann::ordered_json record;
  record["build"] = release.build;
  record["from"] = std::string(APP_VERSION);
  record["notes"] = release.notes;
  record["to"] = release.version;
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// With NORVANE_AUTOMATION=a and NORVANE_AUTOMATION_AFTER_UPDATE=b, the result holds just
// NORVANE_AUTOMATION=b, placed at the end. With the second one absent, neither name is passed on.
// If the second occurs twice, the last value counts. A null environment gives an empty list.
std::vector<std::string> restart_environment(char** environment) {
  std::vector<std::string> env;
  std::optional<std::string> after;
  for (char** e = environment; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with("NORVANE_AUTOMATION_AFTER_UPDATE=")) {
      after = std::string(entry.substr(std::strlen("NORVANE_AUTOMATION_AFTER_UPDATE=")));
      continue;
    }
    if (entry.starts_with("NORVANE_AUTOMATION=")) continue;
    env.emplace_back(entry);
  }
  if (after) env.push_back("NORVANE_AUTOMATION=" + *after);
  return env;
}

// The removal's error is ignored because the rename decides the outcome: it can replace a file
// that is still there.
bool restore_previous_program(const std::filesystem::path& program, const std::filesystem::path& old) {
  std::error_code ec;
  std::filesystem::remove(program, ec);
  const bool back = static_cast<bool>(rename_file(old, program));
  append_update_log(fmt::format("put the previous program back: {}", back ? "done" : "FAILED"));
  return back;
}

void install_update(AppState& app) { install_update(app, platform::program_path()); }

void install_update(AppState& app, const Expected<std::filesystem::path>& program_found) {
  // A copy is taken, so the release and the staged digest used below don't depend on the shared
  // status staying as it is.
  const UpdateStatus status = clone_update_status(app.updater.status);
  if (status.kind != UpdateStatus::Kind::Ready) return;
  UpdaterState& u = app.updater;

  // A refusal changes no files and leaves the status Ready, so the user can try again once the
  // reason is gone.
  if (auto refusal = install_refusal(app)) {
    append_update_log(fmt::format("restart to update waits: {}", *refusal));
    if (app.shared.automation_on) {
      std::fprintf(stderr, "update: not restarting: %s\n", refusal->c_str());
      std::fflush(stderr);
    }
    u.message = *refusal;
    u.dialog_open = true;
    u.result_unseen = false;
    return;
  }

  const std::vector<std::string> files = open_files(app);
  const Manifest& release = status.release;
  append_update_log(
      fmt::format("installing {} ({}) over {} ({})", release.version, release.build, APP_VERSION, APP_BUILD));

  // The steps that can fail. A failure names the kept previous program when putting
  // it back failed too.
  struct Failure {
    std::string text;
    // Set only when the previous program couldn't be put back, so the message can tell the user
    // where it is.
    std::optional<std::filesystem::path> kept;
  };
  auto fail = [](std::string text, std::optional<std::filesystem::path> kept = std::nullopt) {
    return unexpected(Failure{std::move(text), std::move(kept)});
  };
  auto attempt = [&]() -> Expected<Done, Failure> {
    if (!program_found) return fail(fmt::format("the program’s location is unknown ({})", program_found.error()));
    const std::filesystem::path& program = *program_found;
    const std::filesystem::path old = program.string() + ".old";
    const std::filesystem::path fresh = program.string() + ".new";
    std::error_code ec;
    // Leftovers of an earlier install go first. Errors are ignored, since a missing file is the
    // usual case and a real obstacle shows up in the steps below.
    std::filesystem::remove(old, ec);
    std::filesystem::remove(fresh, ec);

    // The new file takes over the permission bits of the running one, including the set-id and
    // sticky bits. If they can't be read, 0755 lets everyone run it and the owner write it.
    struct stat st {};
    const mode_t mode = ::stat(program.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    if (auto copied = copy_new_program(status.staged.program, fresh, mode); !copied) {
      std::filesystem::remove(fresh, ec);
      return fail(fmt::format("couldn’t copy it next to {} ({})", program.string(), copied.error()));
    }
    append_update_log(fmt::format("copied the new program to {}", fresh.string()));

    // Renaming a running program is allowed on Linux: the process keeps using the same file under
    // its new name. Until the next rename nothing exists at the program path, so the slow copy was
    // finished beforehand.
    if (auto moved = rename_file(program, old); !moved) {
      std::filesystem::remove(fresh, ec);
      return fail(fmt::format("couldn’t rename {} ({})", program.string(), moved.error()));
    }
    append_update_log(fmt::format("renamed the running program to {}", old.string()));

    if (auto placed = rename_file(fresh, program); !placed) {
      // Nothing is at the program path at this point, so a plain rename back is enough.
      const bool back = static_cast<bool>(rename_file(old, program));
      std::filesystem::remove(fresh, ec);
      append_update_log(fmt::format("put the previous program back: {}", back ? "done" : "FAILED"));
      return fail(fmt::format("couldn’t move the new program into place ({})", placed.error()),
                  back ? std::nullopt : std::optional(old));
    }
    sync_folder(program.parent_path());
    append_update_log(fmt::format("moved the new program to {}", program.string()));

    // The file now in place must be exactly the program that was verified and staged.
    auto installed = platform::read_regular_file(program);
    if (!installed || sha256_hex(*installed) != status.staged.sha256) {
      const bool back = restore_previous_program(program, old);
      return fail("the installed program isn’t the downloaded one", back ? std::nullopt : std::optional(old));
    }

    // The record is written before the start so it is in place when the new copy runs, and removed
    // again if the start fails. Failing to write it doesn't stop the install.
    const std::filesystem::path record = installed_json_path();
    std::filesystem::create_directories(record.parent_path(), ec);
    const std::string json = install_record_json(release);
    (void)platform::replace_file(record, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));

    std::vector<std::string> args = files;
    // This process is still running when the new copy starts, so its process id is passed along
    // after the files.
    const std::string wait = fmt::format("--wait-pid={}", ::getpid());
    args.push_back(wait);
    if (auto started = start_program(program, args); !started) {
      std::filesystem::remove(record, ec);
      const bool back = restore_previous_program(program, old);
      return fail(fmt::format("the new version couldn’t be started ({})", started.error()),
                  back ? std::nullopt : std::optional(old));
    }
    append_update_log(fmt::format("started {} {}", program.string(), wait));
    append_update_log(fmt::format("installed {}; restarting with {} file(s)", program.string(), files.size()));
    return Done{};
  };

  auto done = attempt();
  if (!done) {
    const Failure& f = done.error();
    if (f.kept) {
      append_update_log(
          fmt::format("install failed, the previous program is kept as {}: {}", f.kept->string(), f.text));
      u.message = fmt::format(
          "The update couldn’t be installed: {}. The previous program couldn’t be put back; it is kept as {}.", f.text,
          f.kept->string());
    } else {
      append_update_log(fmt::format("install failed, the previous program is unchanged: {}", f.text));
      u.message =
          fmt::format("The update couldn’t be installed: {}. You are still using {}, unchanged.", f.text, APP_VERSION);
    }
    u.dialog_open = true;
    u.result_unseen = false;
    return;
  }
  // Reached only after the new copy has started.
  u.dialog_open = false;
  u.result_unseen = false;
  app.restart_pending = true;
}

}  // namespace norvane
