#include "documents/save.h"
#include "base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>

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
#include "work_pool.h"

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
std::optional<fs::path> make_backup(const fs::path& target, long pid, bool wipe, bool clear_dead) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const fs::path folder = backups_dir();
  if (clear_dead) remove_dead_saving_files(folder);  // copies that saves killed on their way cut short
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

namespace {

// Where a save goes: the file it writes (a symbolic link followed), its folder and the
// temporary file beside it.
struct SaveTarget {
  fs::path target;
  fs::path folder;
  fs::path temp;
};

// The target of a save, or why it can't be written.
Expected<SaveTarget> save_target(const fs::path& target_in) {
  std::error_code ec;
  const fs::path asked = target_in.is_absolute() ? target_in : fs::absolute(target_in, ec);
  if (ec || !asked.has_parent_path() || asked.parent_path() == asked) {
    return unexpected(std::string("That folder can’t be written to."));
  }
  // Through a symbolic link the file it names is saved, beside itself; a device, pipe,
  // socket or folder is refused.
  Expected<fs::path> resolved = platform::write_target(asked);
  if (!resolved) return unexpected(std::move(resolved.error()));
  SaveTarget where;
  where.target = std::move(*resolved);
  if (!where.target.has_parent_path() || where.target.parent_path() == where.target) {
    return unexpected(std::string("That folder can’t be written to."));
  }
  if (read_only_file(where.target)) {
    return unexpected(fmt::format("The file wasn’t saved: {} is read-only. Use Save As to save it under another name.",
                                  file_name_text(where.target)));
  }
  where.folder = where.target.parent_path();
  where.temp = where.folder / save_temp_name(where.target, static_cast<long>(::getpid()));
  return where;
}

// A temporary file written and read back, not yet known to be on the disk.
struct CheckedTemp {
  SaveTarget where;
  std::unique_ptr<platform::UnfinishedTempFile> under_way;
  int fd = -1;
  std::uint64_t size = 0;
  bool target_exists = false;
};

void drop_temp(CheckedTemp& temp) {
  if (temp.fd >= 0) ::close(temp.fd);
  temp.fd = -1;
  ::unlink(temp.where.temp.c_str());
}

// Writes the bytes to the temporary file, with the target's permissions from the start,
// and checks what was written: read back and opened to `expected_pages` pages.
Expected<CheckedTemp> write_checked(const SaveCheck& check, SaveTarget where, std::vector<std::uint8_t> bytes,
                                    std::uint64_t expected_pages, std::optional<std::string> check_password) {
  CheckedTemp temp;
  temp.under_way = std::make_unique<platform::UnfinishedTempFile>(where.temp);
  temp.where = std::move(where);
  temp.fd = create_temp(temp.where.temp);
  if (temp.fd < 0) return unexpected(write_failure(errno, temp.where.folder, temp.where.target));
  struct stat old {};
  temp.target_exists = ::stat(temp.where.target.c_str(), &old) == 0;
  const mode_t mode = temp.target_exists && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : platform::new_file_mode();
  int err = ::fchmod(temp.fd, mode) == 0 ? 0 : errno;
  if (!err) err = platform::write_all(temp.fd, bytes);
  if (err) {
    drop_temp(temp);
    return unexpected(write_failure(err, temp.where.folder, temp.where.target));
  }
  // Only the count is needed from here on, and the file read back takes the bytes'
  // place in memory rather than joining them.
  temp.size = bytes.size();
  std::vector<std::uint8_t>().swap(bytes);

  // What the file holds is read back and opened by PDFium.
  std::string problem;
  if (fail_next_save_check.exchange(false)) {
    problem = "The check was made to fail (self-test).";
  } else if (auto back = read_back(temp.fd, temp.where.temp); !back) {
    problem = back.error();
  } else if (back->size() != temp.size) {
    problem = "The new file is shorter than it should be.";
  } else if (auto pages = check(std::move(*back), std::move(check_password)); !pages) {
    problem = pages.error();
  } else if (*pages != expected_pages) {
    problem = fmt::format("The new file has {} pages instead of {}.", *pages, expected_pages);
  }
  if (!problem.empty()) {
    drop_temp(temp);
    return unexpected(fmt::format("The file wasn’t saved: {} The original is unchanged.", problem));
  }
  return temp;
}

// Makes the checked file reach the disk, copies the old file to the Backups folder and
// renames the new one over it; the backup made, if any, which the caller drops once the
// folder is synced. On failure the target is as it was and the temporary file is gone.
Expected<std::optional<fs::path>> put_in_place(CheckedTemp& temp, bool wipe_backup, bool clear_backups) {
  if (::fsync(temp.fd) != 0) {
    const int err = errno;
    drop_temp(temp);
    return unexpected(write_failure(err, temp.where.folder, temp.where.target));
  }
  ::close(temp.fd);
  temp.fd = -1;
  const fs::path& target = temp.where.target;
  // A copy of the old file, for as long as the replacing takes.
  std::optional<fs::path> backup;
  if (temp.target_exists) backup = make_backup(target, static_cast<long>(::getpid()), wipe_backup, clear_backups);

  // The one step that replaces the target, unless something that is not a file took
  // its place meanwhile.
  std::optional<std::string> refused = platform::not_a_file_refusal(target);
  if (refused || ::rename(temp.where.temp.c_str(), target.c_str()) != 0) {
    const int rename_err = errno;
    std::string why;
    if (refused)
      why = std::move(*refused);
    else if (permission_denied(rename_err))
      why = "another app has the file open, or it is read-only. Close it there, or use Save As.";
    else
      why = platform::os_error_text(rename_err, temp.where.target, platform::FileUse::Write) + ".";
    ::unlink(temp.where.temp.c_str());
    if (backup) drop_backup(*backup, wipe_backup);
    return unexpected(fmt::format("The file wasn’t saved: {}", why));
  }
  return backup;
}

}  // namespace

Expected<std::uint64_t> safe_save_file_checked(const SaveCheck& check, const fs::path& target_in,
                                               std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                               std::optional<std::string> check_password, bool wipe_backup) {
  Expected<SaveTarget> where = save_target(target_in);
  if (!where) return unexpected(std::move(where.error()));
  remove_dead_saving_files(where->folder);
  Expected<CheckedTemp> temp =
      write_checked(check, std::move(*where), std::move(bytes), expected_pages, std::move(check_password));
  if (!temp) return unexpected(std::move(temp.error()));
  Expected<std::optional<fs::path>> backup = put_in_place(*temp, wipe_backup, true);
  if (!backup) return unexpected(std::move(backup.error()));
  sync_folder(temp->where.folder);
  if (*backup) drop_backup(**backup, wipe_backup);
  return temp->size;
}

struct SafeSaveBatch::State {
  SaveCheck check;
  std::mutex mutex;
  std::vector<Expected<std::uint64_t>> results;
  std::vector<fs::path> backups;
  std::set<fs::path> folders;
  std::set<fs::path> temps;
  bool backups_cleared = false;
  // Declared last: its threads end, their work done, before what they write to goes.
  std::unique_ptr<core::WorkPool> pool;
};

SafeSaveBatch::SafeSaveBatch(SaveCheck check) : state_(std::make_unique<State>()) {
  state_->check = std::move(check);
  // Waiting on the disk takes no core: a few files reach it at once on any machine.
  constexpr std::size_t kThreads = 4;
  // Without threads to spare its work runs one part after the other.
  state_->pool = std::make_unique<core::WorkPool>(kThreads, kThreads * 2);
}

SafeSaveBatch::~SafeSaveBatch() {
  if (state_) finish();
}

void SafeSaveBatch::add(const fs::path& target, std::vector<std::uint8_t> bytes, std::uint64_t expected_pages) {
  State& s = *state_;
  std::size_t index = 0;
  {
    std::lock_guard lock(s.mutex);
    index = s.results.size();
    s.results.emplace_back(unexpected(std::string("The file wasn’t saved.")));
  }
  const auto answer = [&s, index](Expected<std::uint64_t> result) {
    std::lock_guard lock(s.mutex);
    s.results[index] = std::move(result);
  };
  Expected<SaveTarget> where = save_target(target);
  if (!where) return answer(unexpected(std::move(where.error())));
  // The same file twice: the first save ends before the second takes its temporary file.
  if (!s.temps.insert(where->temp).second) s.pool->wait();
  if (s.folders.insert(where->folder).second) remove_dead_saving_files(where->folder);
  Expected<CheckedTemp> temp =
      write_checked(s.check, std::move(*where), std::move(bytes), expected_pages, std::nullopt);
  if (!temp) return answer(unexpected(std::move(temp.error())));
  const bool clear_backups = temp->target_exists && !s.backups_cleared;
  s.backups_cleared |= temp->target_exists;
  auto shared = std::make_shared<CheckedTemp>(std::move(*temp));
  s.pool->submit([&s, shared, answer, index, clear_backups] {
    Expected<std::optional<fs::path>> backup = put_in_place(*shared, false, clear_backups);
    if (!backup) return answer(unexpected(std::move(backup.error())));
    std::lock_guard lock(s.mutex);
    if (*backup) s.backups.push_back(std::move(**backup));
    s.results[index] = shared->size;
  });
}

std::vector<Expected<std::uint64_t>> SafeSaveBatch::finish() {
  State& s = *state_;
  s.pool->wait();
  // The new names reach the disk once for each folder; only then do the old copies go.
  for (const fs::path& folder : s.folders) sync_folder(folder);
  for (const fs::path& backup : s.backups) drop_backup(backup, false);
  s.backups.clear();
  s.folders.clear();
  s.temps.clear();
  return std::exchange(s.results, {});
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

Expected<std::uint64_t> engine_safe_save_copy(Engine& engine, const fs::path& target, std::vector<std::uint8_t> bytes,
                                              std::uint64_t expected_pages, std::optional<std::string> check_password,
                                              std::span<const std::uint64_t> source_pages) {
  return safe_save_file_checked(
      [&engine, source_pages](std::vector<std::uint8_t> back, std::optional<std::string> password) {
        return copy_check_job(engine, std::move(back), std::move(password), source_pages);
      },
      target, std::move(bytes), expected_pages, std::move(check_password));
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
  if (auto refused = open_document_refusal(app, path, "the saved file", id)) {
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
