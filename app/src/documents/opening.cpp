#include "documents/opening.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "documents/disk_stamp.h"
#include "documents/locked.h"
#include "documents/recent.h"
#include "pdf/combine.h"
#include "pdf/doc_calls.h"
#include "pdf/doc_file.h"
#include "pdf/page_jobs.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

std::string couldnt_open_title(const fs::path& path) {
  return fmt::format("“{}” couldn’t be opened", file_name_text(path));
}

// Whether two paths name one file: the same path, or another name of the same file (a
// hard link, the same device and inode).
bool names_same_file(const fs::path& a, const fs::path& b) {
  if (path_key(a) == path_key(b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The index of the tab that holds the file at this path, if any: another name of the
// same file is the same document.
std::optional<std::size_t> tab_of_file(const AppState& app, const fs::path& path) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const Tab& tab = app.tabs[i];
    if (const Doc* doc = tab_doc(tab)) {
      if (doc->file.path && names_same_file(*doc->file.path, path)) return i;
    } else if (names_same_file(std::get<LockedFile>(tab).path, path)) {
      return i;
    }
  }
  return std::nullopt;
}

// The first locked tab of exactly this path.
std::optional<std::size_t> locked_tab_of(const AppState& app, const fs::path& path) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    if (const LockedFile* locked = tab_locked(app.tabs[i]); locked && locked->path == path) return i;
  }
  return std::nullopt;
}

// What to do about a file that isn't a PDF one can read, after the loader's sentence.
std::string with_advice(std::string why) {
  if (why == kNotAPdf || why == kDamagedPdf || why == kPictureNotPdf) why += " Choose another file.";
  return why;
}

// Whether two lists of paths name the same files in the same order.
bool names_same_files(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!names_same_file(a[i], b[i])) return false;
  }
  return true;
}

// Tells that a file (`paths`, shown as `name`) was left out of those opened. While the
// notice tells of other files left out, it takes this one's line too: files opened
// together that fail are told in one notice, each with its reason, not each replacing
// the one before. A file the notice already tells of (named again, by the same path or
// another name of it) is not told twice: the notice stays as it is. A repaired copy
// offered stays offered.
void tell_left_out(AppState& app, std::vector<fs::path> paths, const std::string& name, std::string why,
                   std::shared_ptr<const RepairedFile> repaired = nullptr) {
  std::optional<ErrorNotice>& notice = app.shared.error_notice;
  std::vector<LeftOutFile> files;
  if (notice && !notice->left_out.empty()) {
    files = notice->left_out;
    if (!repaired) repaired = notice->repaired;
  }
  if (std::any_of(files.begin(), files.end(), [&](const LeftOutFile& f) { return names_same_files(f.paths, paths); }))
    return;
  files.push_back(LeftOutFile{std::move(paths), fmt::format("“{}”: {}", name, why)});
  if (files.size() == 1) {
    show_error_notice(app, fmt::format("“{}” couldn’t be opened", name), std::move(why));
  } else {
    std::vector<std::string_view> lines;
    for (const LeftOutFile& f : files) lines.push_back(f.line);
    show_error_notice(app, fmt::format("{} files couldn’t be opened", files.size()),
                      fmt::format("{}", fmt::join(lines, "\n")));
  }
  notice->left_out = std::move(files);
  notice->repaired = std::move(repaired);
}

}  // namespace

namespace {

// Puts an opened document in its tab: in place of the path's locked tab, or a new one.
// `stamp` is the file's as it was when the bytes were read, which a save compares with
// the file it would write over.
void add_opened_tab(AppState& app, const fs::path& path, DocFile file, std::optional<DiskStamp> stamp) {
  std::unique_ptr<Doc> doc =
      doc_new(std::move(file), app.shared.prefs.last_layout, OpenedFile{find_reading_spot(app.shared.prefs, path)});
  doc->disk_stamp = stamp;
  add_recent_file(app.shared.prefs, path);
  save_prefs(app.shared.prefs);
  if (auto i = locked_tab_of(app, path)) {
    app.tabs[*i] = std::move(doc);
    app.active_tab = *i;
  } else {
    app.tabs.emplace_back(std::move(doc));
    app.active_tab = app.tabs.size() - 1;
  }
}

// What the window does with a file that didn't open: the locked tab for a password
// (keeping the bytes and the file's stamp as read), else the notice.
void take_open_failure(AppState& app, const fs::path& path, const OpenError& error, std::vector<std::uint8_t> bytes,
                       std::optional<DiskStamp> stamp) {
  if (error.kind == OpenError::Kind::Password) {
    if (auto i = locked_tab_of(app, path)) {
      LockedFile& locked = std::get<LockedFile>(app.tabs[*i]);
      locked.password.clear();
      locked.error = std::string(kWrongPassword);
      app.active_tab = *i;
    } else {
      app.tabs.emplace_back(LockedFile{path, std::move(bytes), {}, std::nullopt, stamp});
      app.active_tab = app.tabs.size() - 1;
    }
    return;
  }
  tell_left_out(app, {path}, file_name_text(path), with_advice(error.message));
}

// Queues an answer the window takes in on a later frame, in the order opened.
template <class T, class Done>
void queue_opening_from(AppState& app, Receiver<T> answer, Done done) {
  auto rx = std::make_shared<Receiver<T>>(std::move(answer));
  app.opening.emplace_back([rx, done = std::move(done)](AppState& app, bool wait) mutable {
    std::optional<T> got;
    if (wait)
      got = rx->recv();
    else if (rx->try_recv(got) == Poll::Empty)
      return false;
    done(app, std::move(got));
    return true;
  });
}

// Queues work for the PDF thread whose answer the window takes in on a later frame, in
// the order opened.
template <class T, class Work, class Done>
void queue_opening(AppState& app, Work work, Done done) {
  queue_opening_from<T>(app, worker_submit_async(*app.shared.worker, std::move(work)), std::move(done));
}

// A file opened, with its stamp taken just before it was read.
struct FileRead {
  FileOpened opened;
  std::optional<DiskStamp> stamp;
};

// Reads the file and measures its first page on a thread of their own, then loads it
// on the PDF thread; the tab comes when it is done. Other documents' work waits for
// neither the reading nor the measure, which for a drawing of millions of operators
// takes a second or more.
void queue_file_open(AppState& app, const fs::path& path) {
  const std::uint64_t id = app.shared.worker->next_id.fetch_add(1);
  auto [tx, rx] = make_channel<FileRead>();
  auto read_and_submit = [shared = app.shared.worker->shared, tx = std::move(tx), id, path,
                          name = file_name_text(path)]() mutable {
    std::optional<DiskStamp> stamp = read_disk_stamp(path);
    std::optional<FileReadAhead> read = read_file_ahead(path, shared.get(), id);
    try {
      worker_submit(*shared, Job([tx = std::move(tx), id, path, name = std::move(name), stamp = std::move(stamp),
                                  read = std::move(read)](Engine& engine) mutable {
        try {
          // Not read ahead: read here, where a fault gives its sentence.
          tx.send(FileRead{read ? open_file_job(engine, id, path, std::move(name), std::move(*read))
                                : open_file_job(engine, id, path, std::move(name)),
                           stamp});
        } catch (...) {}
      }));
    } catch (...) {
      // No memory to hand the opening over: its channel closes, and the window says so.
    }
  };
  auto shared_read = std::make_shared<decltype(read_and_submit)>(std::move(read_and_submit));
  try {
    std::thread([shared_read] { (*shared_read)(); }).detach();
  } catch (...) {
    // No thread to be had: the PDF thread reads the file itself, as it opens it.
    worker_submit(*app.shared.worker->shared, Job([shared_read](Engine&) { (*shared_read)(); }));
  }
  queue_opening_from<FileRead>(app, std::move(rx), [path](AppState& app, std::optional<FileRead> read) {
    std::optional<FileOpened> opened;
    if (read) opened = std::move(read->opened);
    if (!opened) {
      tell_left_out(app, {path}, file_name_text(path), "The PDF thread stopped.");
      return;
    }
    if (!opened->file) {
      if (!opened->repaired.empty()) {
        // PDFium refused the file but the core's library reads it: a repaired copy is offered.
        tell_left_out(app, {path}, file_name_text(path),
                      opened->file.error().message + " A repaired copy of it can be opened.",
                      std::make_shared<const RepairedFile>(RepairedFile{path, std::move(opened->repaired)}));
        return;
      }
      take_open_failure(app, path, opened->file.error(), std::move(opened->locked_bytes), read->stamp);
      return;
    }
    // Opened twice meanwhile: the tab that came first stays.
    if (auto open = tab_of_file(app, path)) {
      if (app.shared.worker) worker_close(*app.shared.worker, opened->file->id);
      app.active_tab = *open;
      return;
    }
    add_opened_tab(app, path, std::move(*opened->file), read->stamp);
  });
}

// Opens the repaired copy on the PDF thread; its tab comes as the file's, marked changed.
void queue_repaired_open(AppState& app, std::shared_ptr<const RepairedFile> repaired) {
  const std::uint64_t id = app.shared.worker->next_id.fetch_add(1);
  const fs::path path = repaired->path;
  queue_opening<FileOpened>(
      app,
      [id, repaired, name = file_name_text(path)](Engine& engine) mutable {
        return open_repaired_job(engine, id, repaired->path, std::move(name), repaired->bytes);
      },
      [path](AppState& app, std::optional<FileOpened> opened) {
        if (!opened || !opened->file) {
          show_error_notice(app, couldnt_open_title(path),
                            opened ? opened->file.error().message : std::string("The PDF thread stopped."));
          return;
        }
        if (auto open = tab_of_file(app, path)) {
          if (app.shared.worker) worker_close(*app.shared.worker, opened->file->id);
          app.active_tab = *open;
          return;
        }
        add_opened_tab(app, path, std::move(*opened->file), read_disk_stamp(path));
        if (Doc* doc = app.active_doc()) {
          // Changed from the file on disk: closing asks, and saving writes the repair over it.
          doc->file.modified = true;
          set_status(doc->status, std::string(kRepairedText));
        }
      });
}

void take_combined_images(AppState& app, Expected<Combined> made, const std::vector<fs::path>& images,
                          std::string name) {
  if (!made) {
    // The job's own text names files; the person is told what can be read instead.
    std::vector<std::string> names;
    for (const fs::path& image : images) names.push_back(file_name_text(image));
    const std::string what =
        images.size() == 1 ? "It isn’t a picture that can be read." : "One of them isn’t a picture that can be read.";
    // Quoted each: “a.png”, “b.png”.
    const std::string listed = fmt::format("{}", fmt::join(names, "”, “"));
    tell_left_out(app, images, listed, what + std::string(" Choose JPEG, PNG, GIF, BMP, TIFF or WebP images."));
    return;
  }
  open_new_doc_tab(app, std::move(made->bytes), std::move(name), true);
}

}  // namespace

void open_paths(AppState& app, const std::vector<fs::path>& paths) {
  // In the window, files are read and loaded on the PDF thread and their tabs come on
  // later frames: a large file never holds the window.
  const bool queued = !app.shared.tasks_wait && app.shared.worker;
  std::vector<fs::path> images;
  for (const fs::path& given : paths) {
    if (is_image_path(given)) {
      images.push_back(given);
      continue;
    }
    std::error_code ec;
    fs::path path = fs::canonical(given, ec);
    if (ec) path = given;
    if (auto open = tab_of_file(app, path)) {
      app.active_tab = *open;
      continue;
    }
    if (queued) {
      queue_file_open(app, path);
      continue;
    }
    const std::optional<DiskStamp> stamp = read_disk_stamp(path);
    Expected<std::vector<std::uint8_t>> bytes = read_document_file(path);
    if (!bytes) {
      tell_left_out(app, {path}, file_name_text(path), bytes.error());
      continue;
    }
    open_pdf_tab(app, path, *bytes, std::nullopt, stamp);
  }
  if (images.empty()) return;
  std::string name = file_stem(images);
  if (queued) {
    queue_opening<Expected<Combined>>(
        app, combine_job(images),
        [images, name = std::move(name)](AppState& app, std::optional<Expected<Combined>> made) mutable {
          take_combined_images(app, made ? std::move(*made) : unexpected(std::string()), images, std::move(name));
        });
    return;
  }
  take_combined_images(app, worker_call_sync(*app.shared.worker, combine_job(images)), images, std::move(name));
}

void poll_opening(AppState& app, bool wait) {
  while (!app.opening.empty()) {
    // The entry leaves the queue first: making its tab may open more.
    auto front = std::move(app.opening.front());
    app.opening.pop_front();
    if (!front(app, wait)) {
      app.opening.push_front(std::move(front));
      break;
    }
  }
  // What is still opening wakes the window when it answers (its channel does).
}

void open_pdf_tab(AppState& app, const fs::path& path, const std::vector<std::uint8_t>& bytes,
                  std::optional<std::string> password, std::optional<DiskStamp> stamp) {
  std::string name = file_name_text(path);
  Expected<DocFile, OpenError> opened = worker_open(*app.shared.worker, bytes, path, name, std::move(password));
  if (!opened) {
    take_open_failure(app, path, opened.error(), bytes, stamp);
    return;
  }
  add_opened_tab(app, path, std::move(*opened), stamp);
}

void unlock_tab(AppState& app, std::size_t tab) {
  const LockedFile* locked = tab < app.tabs.size() ? tab_locked(app.tabs[tab]) : nullptr;
  if (!locked) return;
  // Copied first: opening replaces the locked tab.
  const fs::path path = locked->path;
  const std::vector<std::uint8_t> data = locked->data;
  const std::optional<DiskStamp> stamp = locked->disk_stamp;
  open_pdf_tab(app, path, data, locked->password, stamp);
}

void open_new_doc_tab(AppState& app, std::vector<std::uint8_t> bytes, std::string name, bool scan) {
  Expected<DocFile, OpenError> opened =
      worker_open(*app.shared.worker, std::move(bytes), std::nullopt, std::move(name), std::nullopt);
  if (!opened) {
    show_error_notice(app, "The new document couldn’t be made.", "");
    return;
  }
  app.tabs.emplace_back(doc_new(std::move(*opened), app.shared.prefs.last_layout, MadeInMemory{scan}));
  app.active_tab = app.tabs.size() - 1;
}

void open_repaired_copy(AppState& app, std::shared_ptr<const RepairedFile> repaired) {
  if (!repaired || !app.shared.worker) return;
  queue_repaired_open(app, std::move(repaired));
  if (app.shared.tasks_wait) poll_opening(app, true);
}

void open_file_dialog(AppState& app) {
  if (app.open_dialog) return;  // one Open dialog at a time
  platform::OpenDialogRequest request;
  request.title = "Open";
  request.multiple = true;
  request.filters = {pdfs_and_images_filter(), {"PDF", {"pdf"}}};
  auto dialog = platform::FileDialog::open(request);
  if (!dialog) {
    show_error_notice(app, "The Open dialog couldn’t be shown",
                      fmt::format("{} couldn’t be started: {}", platform::file_dialog_program(), dialog.error()));
    return;
  }
  app.open_dialog = std::move(*dialog);
  poll_open_dialog(app);
}

void poll_open_dialog(AppState& app) {
  if (!app.open_dialog) return;
  const std::optional<std::vector<std::string>> chosen = take_dialog_answer(app.open_dialog);
  if (!chosen || chosen->empty()) return;
  open_paths(app, std::vector<fs::path>(chosen->begin(), chosen->end()));
}

platform::FileFilter pdfs_and_images_filter() {
  return {"PDFs and images", {"pdf", "jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp"}};
}

std::optional<std::vector<std::string>> take_dialog_answer(std::unique_ptr<platform::FileDialog>& dialog) {
  // Still up: the dialog wakes the window when it answers.
  std::optional<std::vector<std::string>> chosen = dialog->poll();
  if (!chosen) return std::nullopt;
  dialog.reset();
  return chosen;
}

}  // namespace norvane
