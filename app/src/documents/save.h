// Saving without ever leaving a damaged file: the bytes go to a temporary file beside
// the target, reach the disk, are read back and opened by PDFium, the old file is
// copied to the Backups folder, and only then does the temporary file replace the
// target in one rename.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/expected.h"
#include "base/text.h"
#include "pdf/doc_file.h"
#include "pdf/engine.h"
#include "pdf/unique_task.h"
#include "pdf/worker.h"

namespace norvane {

struct AppShared;
struct Doc;
struct Engine;

// Set by the self-test: the next save that gets past its write fails its check.
extern std::atomic<bool> fail_next_save_check;

// ".{file name}.{pid}.saving"; "document.pdf" stands in for a missing file name. A
// long file name keeps only its start, so that the name stays within the system's
// 255 bytes.
std::string save_temp_name(const std::filesystem::path& target, long pid);

// Removes from the folder the ".{name}.{pid}.saving" files (and the file printer's
// ".{name}.{pid}.printing") of processes that are no longer running: what a save, a
// backup or a print killed before it ended left behind.
void remove_dead_saving_files(const std::filesystem::path& folder);

// "{YYYY-MM-DD-hh-mm-ss} {pid}-{file name}" from the local time, a long file name cut
// to fit the system's 255 bytes; a backup is copied
// under its save_temp_name and takes this name once it is whole.
std::string backup_name(const std::tm& local, long pid, const std::filesystem::path& target);

// Writes the bytes to the target as described above, checking that they open with the
// password (none or empty: without one) to exactly `expected_pages` pages. Through a
// symbolic link the file it names is written, beside itself, and the link stays; a
// target that is there and is not a regular file is refused with a sentence, and so is
// a read-only file ("… is read-only.", even for root: see read_only_file). The
// folder's dead saving files (remove_dead_saving_files) go first. Answers the
// number of bytes written, or a message worded for the person; on failure the target
// is as it was and no temporary file of this call remains. With `wipe_backup` the
// backup copy is emptied before it is removed, so that content redacted since can't
// be had from it even when the removal fails. Never call it on the PDF thread.
Expected<std::uint64_t> safe_save_file(PdfWorker& worker, const std::filesystem::path& target,
                                       std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                       std::optional<std::string> check_password, bool wipe_backup = false);

// Removes the temporary files of the saves and prints to a file still under way: for the
// program's end when it can't wait for them. Their targets stay as they were (the renames
// then fail).
void remove_unfinished_saves();

// What reads the new file back and answers its page count (see safe_save_file).
using SaveCheck = std::function<Expected<std::uint64_t>(std::vector<std::uint8_t>, std::optional<std::string>)>;

// safe_save_file with the check given: for a save that runs on the PDF thread itself.
Expected<std::uint64_t> safe_save_file_checked(const SaveCheck& check, const std::filesystem::path& target,
                                               std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                               std::optional<std::string> check_password, bool wipe_backup = false);

// Many files saved as safe_save_file saves each, for work that makes them one after
// another (the parts of a split). `add` writes a file's temporary file, reads it back
// and checks it with `check` on the calling thread; its reaching the disk, the backup of
// the file it replaces and the rename run on a few threads meanwhile, and each folder
// is synced once, in `finish`, before the backups go.
class SafeSaveBatch {
 public:
  explicit SafeSaveBatch(SaveCheck check);
  ~SafeSaveBatch();  // finishes what was added
  SafeSaveBatch(const SafeSaveBatch&) = delete;
  SafeSaveBatch& operator=(const SafeSaveBatch&) = delete;

  // Saves the bytes to the target, checked to open without a password to
  // `expected_pages` pages; the answer comes from `finish`.
  void add(const std::filesystem::path& target, std::vector<std::uint8_t> bytes, std::uint64_t expected_pages);
  // Waits for every file added: the bytes written or why a file wasn't saved, in the
  // order they were added.
  std::vector<Expected<std::uint64_t>> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// On the PDF thread: the open document with this id written to the path as
// safe_save_file writes it (protected with the password when one is given), checked
// to open to as many pages as the document has. Answers the bytes written.
Expected<std::uint64_t> save_doc_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path,
                                     std::optional<std::string> password, bool wipe_backup);

// Saves the document to the path as a document task ("Saving…"): the writing and its
// check run on the PDF thread. A failure is shown in the message dialog; a success
// updates the document's name, path and modified flag, the recent files and the
// status line ("Saved"). `then` gets whether it was saved, either way.
void save_doc_task(AppShared& app, Doc& doc, const std::filesystem::path& path,
                   UniqueTask<void(AppShared&, Doc&, bool)> then = {});

// A save that wrote `written` bytes to the path: the document takes the file's name and
// path, is no longer modified, and the path goes to the recent files; "Saved".
void take_saved(AppShared& app, DocFile& file, std::optional<StatusLine>& status, const std::filesystem::path& path,
                std::uint64_t written);

// engine_safe_save_file with copy_check_job for its check: for a copy made of the
// document's pages, each of which must load.
Expected<std::uint64_t> engine_safe_save_copy(Engine& engine, const std::filesystem::path& target,
                                              std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                              std::optional<std::string> check_password,
                                              std::span<const std::uint64_t> source_pages = {});

// safe_save_file on the PDF thread itself, the check run on the engine at hand.
Expected<std::uint64_t> engine_safe_save_file(Engine& engine, const std::filesystem::path& target,
                                              std::vector<std::uint8_t> bytes, std::uint64_t expected_pages,
                                              std::optional<std::string> check_password, bool wipe_backup = false);

// Whether the document's history holds a "Redact" step: the file on disk may then
// still hold what was redacted, and its backup must not outlive the save.
bool history_holds_redaction(const DocFile& file);

// Saves the document's current bytes to the path (protected with its password when
// it has a non-empty one). On success the document takes the path and its file name,
// is no longer modified, heads the recent files (the settings are written) and its
// status reads "Saved". On failure the notice "The document couldn’t be saved" is
// raised and the document is unchanged. Whatever the mode holds unfinished must have
// been committed by the caller.
bool save_doc_to(AppShared& app, DocFile& file, std::optional<StatusLine>& status, const std::filesystem::path& path);

// The file name Save As proposes: the name, or "Untitled", with ".pdf" added unless it
// already ends with it in any case.
std::string save_as_default_name(const std::string& name);

// The path chosen in the Save As dialog, with ".pdf" added when its file name has no
// extension.
std::filesystem::path save_as_chosen_path(std::filesystem::path chosen);

}  // namespace norvane
