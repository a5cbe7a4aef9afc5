#include "pdf/doc_calls.h"

#include "base/text.h"
#include "form_parent_links.h"
#include "pdf/content_guard.h"
#include "pdf/draw_process.h"
#include "pdf/job_fault.h"
#include "pdf/page_reading.h"
#include "pdf/page_survey.h"
#include "pdf/repair.h"
#include "platform/child_process.h"

#include <tuple>

#include <fmt/format.h>

namespace norvane {

namespace {

// The jobs' work on the PDF thread.

// A form whose widgets leave out the /Parent of the field that lists them in its /Kids
// is opened with those links made: PDFium finds a widget's field by walking up from
// the widget, and would take such a widget for one of no field. Encrypted files, and
// files the core cannot read, open as they are.
std::unique_ptr<OpenDoc> with_field_links(const Pdfium& pdfium, std::unique_ptr<OpenDoc> doc,
                                          const std::optional<std::string>& password) {
  if (!doc->form || pdfium.FPDF_GetSecurityHandlerRevision(doc->doc) != -1) return doc;
  auto linked = core::fields_with_parent_links(doc->bytes);
  if (!linked || !linked.value()) return doc;
  auto relinked = engine_load_bytes(pdfium, std::move(*linked.value()), password);
  return relinked ? std::move(*relinked) : std::move(doc);
}

namespace {
// The content of a first page, decoded, past which its drawing process starts at once:
// more than the densest pages of text hold (a few hundred kilobytes), and about what a
// drawing at the measure's heavy line of operators holds.
constexpr std::uint64_t kEarlyDrawContentBytes = std::uint64_t{1} << 20;
}  // namespace

// `first_cost`, when given, is what page 1 of `bytes` costs, measured before they were
// handed over (measure_file_page).
Expected<DocInfo> open_job(Engine& engine, std::vector<std::uint8_t> bytes, const std::optional<std::string>& password,
                           std::uint64_t id, const std::optional<core::PageContentCost>& first_cost = std::nullopt) {
  const std::span<const std::uint8_t> measured(bytes.data(), bytes.size());
  Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(engine.pdfium, std::move(bytes), password);
  if (!doc) {
    if (engine.draws) engine.draws->unprepare(id);  // started from the file read ahead
    return unexpected(doc.error());
  }
  *doc = with_field_links(engine.pdfium, std::move(*doc), password);
  // Taken only by a document loaded from the bytes measured (not one whose form links
  // were mended into other bytes); `measured` is compared, not read.
  const bool cost_taken = first_cost && engine_take_page_cost(**doc, 0, *first_cost, measured);
  // The page list without loading the pages; the first screen's sizes are read and
  // its pages surveyed now, the rest arrive later (page_survey.h).
  DocInfo info = engine_doc_info_unsurveyed(**doc, kSizeAtOnce);
  // A heavy first page is drawn in a drawing process. One whose content is large once
  // decoded is likely heavy: its process starts now and parses the page while the page
  // is measured here; when it turns out not to be, the process is ended.
  // A page measured ahead needs neither: the thread that measured it started its process
  // when its content was as large, and whether it is heavy is known below at once.
  const bool early = engine.draws && !info.pages.empty() && !cost_taken &&
                     engine_page_content_decoded(**doc, 0, kEarlyDrawContentBytes) >= kEarlyDrawContentBytes;
  if (early) engine.draws->prepare(id, **doc, 0);
  engine_survey_first_pages(**doc, info, kSurveyAtOnce);
  engine.docs[id] = std::move(*doc);  // a document already there is closed
  // Otherwise a heavy first page's process starts now, so that its start, the document's
  // loading and the page's parsing there go on while the window lays the page out.
  if (engine.draws && !info.pages.empty()) {
    const OpenDoc& opened = *engine.docs[id];
    if (draw_process_page_heavy(opened, 0) && engine_page_fits(opened, 0))
      engine.draws->prepare(id, opened, 0);
    else
      engine.draws->unprepare(id);
  }
  return info;
}

void close_job(Engine& engine, std::uint64_t id) { engine.docs.erase(id); }

Expected<std::vector<std::uint8_t>> save_bytes_job(Engine& engine, std::uint64_t id) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  return engine_save_bytes(**doc);
}

// The page list again after a change. When the page count stayed and the changed
// pages are known, only those are read (the window keeps what it knew of the others);
// else the first screen's pages are sized and surveyed, the rest later.
Expected<DocInfo> doc_info_job(Engine& engine, std::uint64_t id, const ChangedPages& changed, std::size_t old_count) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  const bool known = changed && pdfium_page_count(engine.pdfium, (*doc)->doc) == old_count;
  DocInfo info = engine_doc_info_unsurveyed(**doc, known ? 0 : kSizeAtOnce);
  if (known) {
    for (std::uint64_t p : *changed) {
      if (p < info.pages.size()) info.pages[p] = engine_survey_page(**doc, p, info.pages[p]);
    }
  } else {
    engine_survey_first_pages(**doc, info, kSurveyAfterChange);
  }
  return info;
}

// What the window knew before a change and still holds: the facts of the pages the
// change did not touch and, for pages whose size is not read again yet, their old size
// as the stand-in (when the page count stayed).
void keep_unchanged_pages(DocInfo& fresh, const DocInfo& old, const ChangedPages& changed) {
  if (fresh.pages.size() != old.pages.size()) return;
  std::vector<bool> touched(fresh.pages.size(), !changed.has_value());
  if (changed) {
    for (std::uint64_t p : *changed) {
      if (p < touched.size()) touched[p] = true;
    }
  }
  for (std::size_t i = 0; i < fresh.pages.size(); ++i) {
    PageInfo& page = fresh.pages[i];
    if (!touched[i]) {
      page = old.pages[i];
    } else if (!page.sized) {
      std::tie(page.x0, page.y0, page.x1, page.y1, page.rotation) =
          std::tie(old.pages[i].x0, old.pages[i].y0, old.pages[i].x1, old.pages[i].y1, old.pages[i].rotation);
    }
  }
}

Expected<PageTexts> bytes_page_texts_job(Engine& engine, std::vector<std::uint8_t> bytes,
                                         const std::optional<std::string>& password) {
  Expected<std::unique_ptr<OpenDoc>> doc = engine_load_bytes(engine.pdfium, std::move(bytes), password);
  if (!doc) return unexpected(doc.error());
  PageTexts out;
  int count = engine.pdfium.FPDF_GetPageCount((*doc)->doc);
  out.page_count = static_cast<std::uint64_t>(std::max(count, 0));
  out.texts.reserve(out.page_count);
  for (std::uint64_t i = 0; i < out.page_count; ++i) {
    out.texts.push_back(page_chars_text(page_chars(**doc, i)));
  }
  return out;  // the private document is closed here
}

// The answer for a file loaded under the id: its DocFile, or "This PDF has no pages.".
FileOpened opened_file(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                       DocInfo info, std::uint64_t size, bool modified) {
  FileOpened out;
  if (info.pages.empty()) {
    close_job(engine, id);
    out.file = unexpected(OpenError::other("This PDF has no pages."));
    return out;
  }
  DocFile file;
  file.name = std::move(name);
  file.info = std::move(info);
  file.path = path;
  file.id = id;
  file.version = 1;
  file.size = size;
  file.modified = modified;
  out.file = std::move(file);
  return out;
}

}  // namespace

std::string debug_text(const OpenError& error) {
  if (error.kind == OpenError::Kind::Password) return "Password";
  return "Other(" + debug_quoted(error.message) + ")";
}

Expected<std::vector<std::uint8_t>> engine_replace_bytes(Engine& engine, std::uint64_t id,
                                                         std::vector<std::uint8_t> bytes) {
  Expected<OpenDoc*> doc = engine_doc(engine, id);
  if (!doc) return unexpected(doc.error());
  Expected<std::vector<std::uint8_t>> previous = engine_save_bytes(**doc);
  if (!previous) return unexpected(previous.error());
  Expected<std::unique_ptr<OpenDoc>> loaded = engine_load_bytes(engine.pdfium, std::move(bytes), std::nullopt);
  if (!loaded) return unexpected(loaded.error());
  engine.docs[id] = std::move(*loaded);  // the replaced document is closed
  return previous;
}

Expected<DocFile, OpenError> worker_open(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                         std::optional<std::filesystem::path> path, std::string name,
                                         std::optional<std::string> password) {
  std::uint64_t id = worker.next_id.fetch_add(1);
  std::uint64_t size = bytes.size();
  Expected<DocInfo> info = worker_call_sync(worker, [bytes = std::move(bytes), password, id](Engine& engine) mutable {
    return open_job(engine, std::move(bytes), password, id);
  });
  if (!info) {
    if (info.error() == kPasswordError) return unexpected(OpenError::password());
    return unexpected(OpenError::other(info.error()));
  }
  if (info->pages.empty()) {
    worker_close(worker, id);
    return unexpected(OpenError::other("This PDF has no pages."));
  }
  DocFile file;
  file.name = std::move(name);
  file.info = std::move(*info);
  file.path = std::move(path);
  if (password && !password->empty()) file.password = std::move(password);
  file.id = id;
  file.version = 1;
  file.size = size;
  file.modified = false;
  return file;
}

namespace {

// Opening that fails on the way (the memory runs out, say) answers with the fault's
// sentence and leaves no document half open under the id; the PDF thread goes on.
template <class Open>
FileOpened open_guarded(Engine& engine, std::uint64_t id, Open&& open) {
  try {
    return open();
  } catch (...) {
    std::string text = job_fault_text(std::current_exception());
    try {
      close_job(engine, id);
    } catch (...) {}
    FileOpened out;
    out.file = unexpected(OpenError::other(std::move(text)));
    return out;
  }
}

// `ahead`: the file as read ahead; else it is read here.
FileOpened open_file_now(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                         std::optional<FileReadAhead> ahead) {
  FileOpened out;
  // Not read ahead after all: a process started from the bytes that were is not this
  // document's.
  if (!ahead && engine.draws) engine.draws->unprepare(id);
  FileReadAhead read = ahead ? std::move(*ahead) : FileReadAhead{read_document_file(path), std::nullopt};
  Expected<std::vector<std::uint8_t>>& bytes = read.bytes;
  if (!bytes) {
    out.unreadable = true;
    out.file = unexpected(OpenError::other(std::move(bytes.error())));
    return out;
  }
  const std::uint64_t size = bytes->size();
  Expected<DocInfo> info = open_job(engine, std::move(*bytes), std::nullopt, id, read.first_cost);
  if (!info) {
    if (info.error() == kPasswordError) {
      // A file that needs a password is read again for its attempts (the loading took
      // the bytes): rare, and cheaper than a copy of every file opened.
      Expected<std::vector<std::uint8_t>> again = read_document_file(path);
      if (!again) {
        out.unreadable = true;
        out.file = unexpected(OpenError::other(std::move(again.error())));
        return out;
      }
      out.locked_bytes = std::move(*again);
      out.file = unexpected(OpenError::password());
    } else {
      out.file = unexpected(OpenError::other(info.error()));
      // Read again (the loading took the bytes) for the core's library to mend.
      if (Expected<std::vector<std::uint8_t>> again = read_document_file(path)) {
        if (Expected<std::vector<std::uint8_t>> mended = engine_repaired_bytes(engine.pdfium, *again, {}))
          out.repaired = std::move(*mended);
      }
    }
    return out;
  }
  return opened_file(engine, id, path, std::move(name), std::move(*info), size, false);
}

FileOpened open_repaired_now(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                             std::vector<std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  Expected<DocInfo> info = open_job(engine, std::move(bytes), std::nullopt, id);
  FileOpened out;
  if (!info) {
    out.file = unexpected(OpenError::other(info.error()));
    return out;
  }
  return opened_file(engine, id, path, std::move(name), std::move(*info), size, true);
}

}  // namespace

std::optional<FileReadAhead> read_file_ahead(const std::filesystem::path& path, WorkerShared* shared,
                                             std::uint64_t id) {
  try {
    FileReadAhead read{read_document_file(path), std::nullopt};
    if (!read.bytes) return read;
    const std::span<const std::uint8_t> bytes(read.bytes->data(), read.bytes->size());
    // A first page likely heavy has its drawing process started from these bytes now,
    // before the measure, as the opening would: the process parses the page meanwhile.
    auto start_drawing = [&] {
      if (!shared) return;
      try {
        auto file = std::make_shared<platform::UniqueFd>(platform::memory_file(bytes, "norvane-document"));
        if (file->get() < 0) return;
        worker_submit(*shared, Job([file, id, bytes](Engine& engine) {
          // `bytes` are only compared with those the document is loaded from, not read.
          if (engine.draws) engine.draws->prepare_file(id, std::move(*file), bytes, 0);
        }));
      } catch (...) {
        // Then the opening starts it, as ever.
      }
    };
    read.first_cost = measure_file_page(bytes, 0, kEarlyDrawContentBytes, start_drawing);
    return read;
  } catch (...) {
    return std::nullopt;
  }
}

FileOpened open_file_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name) {
  return open_guarded(engine, id, [&] { return open_file_now(engine, id, path, std::move(name), std::nullopt); });
}

FileOpened open_file_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                         FileReadAhead read) {
  return open_guarded(engine, id, [&] { return open_file_now(engine, id, path, std::move(name), std::move(read)); });
}

FileOpened open_repaired_job(Engine& engine, std::uint64_t id, const std::filesystem::path& path, std::string name,
                             std::vector<std::uint8_t> bytes) {
  return open_guarded(engine, id,
                      [&] { return open_repaired_now(engine, id, path, std::move(name), std::move(bytes)); });
}

void worker_close(PdfWorker& worker, std::uint64_t id) {
  // Not waited for: a PDF thread busy with another page must not hold the window.
  worker_submit(*worker.shared, Job([id](Engine& engine) { close_job(engine, id); }));
}

Expected<std::vector<std::uint8_t>> worker_save_bytes(PdfWorker& worker, std::uint64_t id) {
  return worker_call_sync(worker, [id](Engine& engine) { return save_bytes_job(engine, id); });
}

Expected<Done> worker_replace_bytes(PdfWorker& worker, DocFile& file, std::string label,
                                    std::vector<std::uint8_t> bytes, ChangedPages changed) {
  std::uint64_t id = file.id;
  Expected<std::vector<std::uint8_t>> previous =
      worker_call_sync(worker, [bytes = std::move(bytes), id](Engine& engine) mutable {
        return engine_replace_bytes(engine, id, std::move(bytes));
      });
  if (!previous) return unexpected(previous.error());
  push_undo(file, std::move(*previous), std::move(label), changed);
  worker_doc_info(worker, file, changed);
  return Done{};
}

Expected<bool> worker_swap_bytes(PdfWorker& worker, DocFile& file, bool redo) {
  std::vector<UndoEntry>& from = redo ? file.redo : file.undo;
  std::vector<UndoEntry>& to = redo ? file.undo : file.redo;
  if (from.empty()) return false;
  UndoEntry entry = std::move(from.back());
  from.pop_back();

  std::uint64_t id = file.id;
  std::optional<Expected<std::vector<std::uint8_t>>> answer;
  try {
    answer.emplace(worker_call_sync(worker, [snapshot = entry.snapshot, id](Engine& engine) {
      // The document keeps its own copy; the snapshot stays shared.
      return engine_replace_bytes(engine, id, snapshot->bytes);
    }));
  } catch (...) {
    from.push_back(std::move(entry));
    throw;
  }
  Expected<std::vector<std::uint8_t>>& previous = *answer;
  if (!previous) {
    // The document is as it was, so the step still applies: put it back.
    from.push_back(std::move(entry));
    return unexpected(previous.error());
  }
  auto snapshot = std::make_shared<const DocSnapshot>(DocSnapshot{std::move(*previous)});
  to.push_back(UndoEntry{std::move(entry.label), std::move(snapshot), entry.pages});
  worker_doc_info(worker, file, entry.pages);
  return true;
}

void take_refresh(DocFile& file, const ChangedPages& changed, std::optional<DocInfo> info) {
  ++file.version;
  file.char_cache.clear();
  file.link_cache.clear();
  file.modified = true;
  file.survey.reset();
  if (!info) {
    // Not known for the new version: no repair is offered for it.
    file.info.page_tree_loops = false;
    return;
  }
  keep_unchanged_pages(*info, file.info, changed);
  file.info = std::move(*info);
}

void take_change(DocFile& file, std::string label, ChangeAnswer answer, const ChangedPages& changed) {
  push_undo(file, std::move(answer.previous), std::move(label), changed);
  take_refresh(file, changed, std::move(answer.info));
}

ChangeAnswer change_answer(Engine& engine, std::uint64_t id, std::vector<std::uint8_t> previous,
                           const ChangedPages& changed, std::size_t old_count) {
  ChangeAnswer answer{std::move(previous), std::nullopt};
  if (Expected<DocInfo> info = doc_info_job(engine, id, changed, old_count)) answer.info = std::move(*info);
  return answer;
}

Expected<ChangeAnswer> replace_change_job(Engine& engine, std::uint64_t id, std::vector<std::uint8_t> bytes,
                                          const ChangedPages& changed, std::size_t old_count) {
  Expected<std::vector<std::uint8_t>> previous = engine_replace_bytes(engine, id, std::move(bytes));
  if (!previous) return unexpected(std::move(previous.error()));
  return change_answer(engine, id, std::move(*previous), changed, old_count);
}

void worker_doc_info(PdfWorker& worker, DocFile& file, const ChangedPages& changed) {
  std::uint64_t id = file.id;
  std::size_t old_count = file.info.pages.size();
  Expected<DocInfo> info = worker_call_sync(
      worker, [id, changed, old_count](Engine& engine) { return doc_info_job(engine, id, changed, old_count); });
  take_refresh(file, changed, info ? std::optional<DocInfo>(std::move(*info)) : std::nullopt);
}

PageCharsRef worker_page_chars(PdfWorker& worker, DocFile& file, std::uint64_t page) {
  auto it = file.char_cache.find(page);
  if (it != file.char_cache.end() && it->second.first == file.version) return it->second.second;
  std::uint64_t id = file.id;
  // A heavy page is read in its drawing process: the call waits for that reading.
  PageCharsRef chars = std::make_shared<const std::vector<PageChar>>(
      worker_call_read(worker, id, page, [id, page](Engine& engine, const PageReading* reading) {
        return reading ? reading->chars : page_chars_job(engine, id, page);
      }));
  file.char_cache[page] = {file.version, chars};
  return chars;
}

Expected<PageTexts> worker_bytes_page_texts(PdfWorker& worker, std::vector<std::uint8_t> bytes,
                                            std::optional<std::string> password) {
  return worker_call_sync(worker, [bytes = std::move(bytes), password = std::move(password)](Engine& engine) mutable {
    return bytes_page_texts_job(engine, std::move(bytes), password);
  });
}

}  // namespace norvane
