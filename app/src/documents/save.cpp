#include "documents/save.h"
#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "base/settings.h"
#include "documents/doc_tasks.h"
#include "documents/recent.h"
#include "export/write_copy.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/readback.h"
#include "platform/dead_temp_files.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"

namespace norvane {

std::atomic<bool> fail_next_save_check{false};

namespace fs = std::filesystem;

void remove_unfinished_saves() { platform::remove_unfinished_temp_files(); }

namespace {

bool permission_denied(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Whether the file is one its owner marked read-only, or one the user may not write. The
// rename that replaces a file needs only the folder's permission, so this is asked
// first. For the file's owner its owner write bit decides, even for root, whom access()
// would always let through: a file made read-only stays so for everyone who saves it.
bool read_only_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
  return ::access(path.c_str(), W_OK) != 0 && errno != ENOENT;
}

// A new temporary file that is ours alone: never an existing file, never through a
// symbolic link. A leftover of an earlier run of this process id (a file or a link of
// that name; removing a link does not touch what it points to) is removed once.
int create_temp(const fs::path& temp) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST || attempt > 0) return fd;
    struct stat st {};
    if (::lstat(temp.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
      errno = EEXIST;
      return -1;
    }
    ::unlink(temp.c_str());
  }
  return -1;
}

// 0: written and on the disk; otherwise the error number.
int write_synced(int fd, std::span<const std::uint8_t> bytes) {
  if (const int err = platform::write_all(fd, bytes)) return err;
  return ::fsync(fd) == 0 ? 0 : errno;
}

// The whole file behind the descriptor, from its start.
Expected<std::vector<std::uint8_t>> read_back(int fd, const fs::path& temp) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
    return unexpected(platform::os_error_sentence(errno, temp));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (const int err = platform::read_all(fd, bytes)) return unexpected(platform::os_error_sentence(err, temp));
  return bytes;
}

// What the person is told when the temporary file can't be made or written.
std::string write_failure(int err, const fs::path& folder, const fs::path& target) {
  if (permission_denied(err)) {
    return fmt::format("You can’t save in {}: Linux doesn’t allow changes there. Choose another folder with Save As.",
                       folder.string());
  }
  return fmt::format("The file couldn’t be written: {}.",
                     platform::os_error_text(err, target, platform::FileUse::Write));
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Whether the file's content has reached the disk.
bool sync_file(const fs::path& path) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

}  // namespace

void remove_dead_saving_files(const fs::path& folder) {
  platform::remove_dead_temp_files(folder, {"saving", "printing"});
}

std::string save_temp_name(const fs::path& target, long pid) {
  const std::string name = target.has_filename() ? target.filename().string() : std::string("document.pdf");
  return platform::temp_file_name(name, pid, "saving");
}

std::string backup_name(const std::tm& t, long pid, const fs::path& target) {
  const std::string time = fmt::format("{:04}-{:02}-{:02}-{:02}-{:02}-{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                       t.tm_hour, t.tm_min, t.tm_sec);
  const std::string head = fmt::format("{} {}-", time, pid);
  // A long name keeps its start, so that the backup's name stays a name the system takes.
  return head + std::string(platform::name_head(target.filename().string(), platform::kMaxFileNameBytes - head.size()));
}

namespace {

// Removes the backup copy. A copy of content that was redacted since is emptied first,
// so that nothing of it stays should the removal fail.
void drop_backup(const fs::path& backup, bool wipe) {
  std::error_code ec;
  if (wipe) fs::resize_file(backup, 0, ec);
  fs::remove(backup, ec);
}

// Copies the target into the Backups folder: under a temporary name until the copy is
// whole and on the disk, so that a copy cut short (a full disk, a kill) never passes
// for a backup. Answers the backup, or nothing when none could be made.
std::optional<fs::path> make_backup(const fs::path& target, long pid, bool wipe) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const fs::path folder = backups_dir();
  remove_dead_saving_files(folder);  // copies that saves killed on their way cut short
  const std::string name = backup_name(local, pid, target);
  const fs::path partial = folder / save_temp_name(name, pid);
  fs::path backup = folder / name;
  std::error_code ec;
  if (fs::copy_file(target, partial, fs::copy_options::overwrite_existing, ec) && sync_file(partial) &&
      ::rename(partial.c_str(), backup.c_str()) == 0)
    return backup;
  drop_backup(partial, wipe);
  return std::nullopt;
}

}  // namespace

bool history_holds_redaction(const DocFile& file) {
  const auto redact = [](const UndoEntry& e) { return e.label == "Redact"; };
  return std::any_of(file.undo.begin(), file.undo.end(), redact) ||
         std::any_of(file.redo.begin(), file.redo.end(), redact);
}

Expected<std::uint64_t> safe_save_file(PdfWorker& worker, const fs::path& target, std::vector<std::uint8_t> bytes,
                                       std::uint64_t expected_pages, std::optional<std::string> check_password,
                                       bool wipe_backup) {
  return safe_save_file_checked(
      [&worker](std::vector<std::uint8_t> back, std::optional<std::string> password) {
        return worker_save_check(worker, std::move(back), std::move(password));
      },
      target, std::move(bytes), expected_pages, std::move(check_password), wipe_backup);
}

Expected<std::uint64_t> safe_save_file_checked(const SaveCheck& check, const fs::path& target_in,
                                               std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                               std::optional<std::string> check_password, bool wipe_backup) {
  std::error_code ec;
  const fs::path asked = target_in.is_absolute() ? target_in : fs::absolute(target_in, ec);
  if (ec || !asked.has_parent_path() || asked.parent_path() == asked) {
    return unexpected(std::string("That folder can’t be written to."));
  }
  // Through a symbolic link the file it names is saved, beside itself; a device, pipe,
  // socket or folder is refused.
  Expected<fs::path> resolved = platform::write_target(asked);
  if (!resolved) return unexpected(std::move(resolved.error()));
  const fs::path target = std::move(*resolved);
  if (!target.has_parent_path() || target.parent_path() == target) {
    return unexpected(std::string("That folder can’t be written to."));
  }
  if (read_only_file(target)) {
    return unexpected(fmt::format("The file wasn’t saved: {} is read-only. Use Save As to save it under another name.",
                                  file_name_text(target)));
  }
  const fs::path folder = target.parent_path();
  const long pid = static_cast<long>(::getpid());
  const fs::path temp = folder / save_temp_name(target, pid);
  remove_dead_saving_files(folder);

  // 1. Write the temporary file, with the target's permissions from the start.
  const platform::UnfinishedTempFile under_way(temp);
  platform::UniqueFd fd(create_temp(temp));
  if (fd.get() < 0) return unexpected(write_failure(errno, folder, target));
  struct stat old {};
  const bool target_exists = ::stat(target.c_str(), &old) == 0;
  const mode_t mode = target_exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : platform::new_file_mode();
  int err = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;
  if (!err) err = write_synced(fd.get(), bytes);
  if (err) {
    ::close(fd.release());
    ::unlink(temp.c_str());
    return unexpected(write_failure(err, folder, target));
  }
  // The bytes are on the disk: only their count is needed from here on, and the file
  // read back takes their place in memory rather than joining them.
  const std::size_t size = bytes.size();
  std::vector<std::uint8_t>().swap(bytes);

  // 2. Check what reached the disk: read back and opened by PDFium.
  std::string problem;
  if (fail_next_save_check.exchange(false)) {
    problem = "The check was made to fail (self-test).";
  } else if (auto back = read_back(fd.get(), temp); !back) {
    problem = back.error();
  } else if (back->size() != size) {
    problem = "The new file is shorter than it should be.";
  } else if (auto pages = check(std::move(*back), std::move(check_password)); !pages) {
    problem = pages.error();
  } else if (*pages != expected_pages) {
    problem = fmt::format("The new file has {} pages instead of {}.", *pages, expected_pages);
  }
  ::close(fd.release());
  if (!problem.empty()) {
    ::unlink(temp.c_str());
    return unexpected(fmt::format("The file wasn’t saved: {} The original is unchanged.", problem));
  }

  // 3. A copy of the old file, for as long as the replacing takes.
  std::optional<fs::path> backup;
  if (target_exists) backup = make_backup(target, pid, wipe_backup);

  // 4. The one step that replaces the target, unless something that is not a file took
  // its place meanwhile.
  std::optional<std::string> refused = platform::not_a_file_refusal(target);
  if (refused || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int rename_err = errno;
    std::string why;
    if (refused)
      why = std::move(*refused);
    else if (permission_denied(rename_err))
      why = "another app has the file open, or it is read-only. Close it there, or use Save As.";
    else
      why = platform::os_error_text(rename_err, target, platform::FileUse::Write) + ".";
    ::unlink(temp.c_str());
    if (backup) drop_backup(*backup, wipe_backup);
    return unexpected(fmt::format("The file wasn’t saved: {}", why));
  }
  sync_folder(folder);
  if (backup) drop_backup(*backup, wipe_backup);
  return static_cast<std::uint64_t>(size);
}

Expected<std::uint64_t> engine_safe_save_file(Engine& engine, const fs::path& target, std::vector<std::uint8_t> bytes,
                                              std::uint64_t expected_pages, std::optional<std::string> check_password,
                                              bool wipe_backup) {
  return safe_save_file_checked(
      [&engine](std::vector<std::uint8_t> back, std::optional<std::string> password) {
        return save_check_job(engine, std::move(back), std::move(password));
      },
      target, std::move(bytes), expected_pages, std::move(check_password), wipe_backup);
}

bool save_doc_to(AppShared& app, DocFile& file, std::optional<StatusLine>& status, const fs::path& path) {
  file.busy = "Saving…";
  Expected<std::uint64_t> written = unexpected(std::string());
  auto bytes = worker_save_bytes(*app.worker, file.id);
  if (!bytes) {
    written = unexpected(bytes.error());
  } else {
    if (file.password && !file.password->empty()) {
      bytes = worker_encrypt_bytes(*app.worker, std::move(*bytes), *file.password);
    }
    if (!bytes)
      written = unexpected(bytes.error());
    else
      written = safe_save_file(*app.worker, path, std::move(*bytes), file.page_count(), file.password,
                               history_holds_redaction(file));
  }
  file.busy.reset();
  if (!written) {
    show_error_notice(app, "The document couldn’t be saved", written.error());
    return false;
  }
  take_saved(app, file, status, path, *written);
  return true;
}

void take_saved(AppShared& app, DocFile& file, std::optional<StatusLine>& status, const fs::path& path,
                std::uint64_t written) {
  file.name = file_name_text(path);
  file.path = path;
  file.modified = false;
  file.size = written;
  add_recent_file(app.prefs, path);
  save_prefs(app.prefs);
  set_status(status, "Saved");
}

Expected<std::uint64_t> save_doc_job(Engine& engine, std::uint64_t id, const fs::path& path,
                                     std::optional<std::string> password, bool wipe_backup) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  const std::uint64_t pages = pdfium_page_count(engine.pdfium, (*doc)->doc);
  Expected<std::vector<std::uint8_t>> bytes = engine_save_bytes(**doc);
  if (!bytes) return unexpected(std::move(bytes.error()));
  if (password && !password->empty()) {
    bytes = encrypt_bytes_job(engine, std::move(*bytes), *password);
    if (!bytes) return unexpected(std::move(bytes.error()));
  }
  return engine_safe_save_file(engine, path, std::move(*bytes), pages, std::move(password), wipe_backup);
}

void save_doc_task(AppShared& app, Doc& doc, const fs::path& path, UniqueTask<void(AppShared&, Doc&, bool)> then) {
  const std::uint64_t id = doc.file.id;
  // Save As onto another tab's file would change that document behind its tab's back.
  if (auto refused = open_document_refusal(path, "the saved file", id)) {
    show_error_notice(app, "The document couldn’t be saved", *refused);
    if (then) then(app, doc, false);
    return;
  }
  doc_task<std::uint64_t>(
      app, doc, "Saving…",
      [id, path, password = doc.file.password, wipe = history_holds_redaction(doc.file)](Engine& engine) {
        return save_doc_job(engine, id, path, password, wipe);
      },
      [path, then = std::move(then)](AppShared& app, Doc& doc, Expected<std::uint64_t> written) mutable {
        if (!written) {
          show_error_notice(app, "The document couldn’t be saved", written.error());
        } else {
          take_saved(app, doc.file, doc.status, path, *written);
        }
        if (then) then(app, doc, written.has_value());
      });
}

std::string save_as_default_name(const std::string& name) {
  std::string out = name.empty() ? std::string("Untitled") : name;
  if (!ascii_lower(out).ends_with(".pdf")) out += ".pdf";
  return out;
}

fs::path save_as_chosen_path(fs::path chosen) {
  const std::string name = chosen.filename().string();
  // "." and ".." name no file: they are left as they are.
  if (name.empty() || name == "." || name == ".." || name.find('.', 1) != std::string::npos) return chosen;
  chosen.replace_filename(name + ".pdf");
  return chosen;
}

}  // namespace norvane
