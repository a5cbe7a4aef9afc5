#include "export/flatten.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "base/text.h"
#include "export/copy_names.h"
#include "export/export_process.h"
#include "export/write_copy.h"
#include "pdf/content_guard.h"
#include "pdf/doc.h"
#include "pdf/export_jobs.h"

namespace norvane {

namespace {

// Why the copy wasn't made, with the flattening's own sentence after a colon: "Page 2
// can’t be shown: …" gives "The flattened copy couldn’t be made: page 2 can’t be shown: …".
std::string flattened_copy_failure(std::string reason) {
  if (reason.empty()) return "The flattened copy couldn’t be made.";
  return "The flattened copy couldn’t be made: " + as_clause(std::move(reason)) + ".";
}

// The flattened copy's pages are made anew: each must load in the file written.
CopyTarget flattened_target(const DocFile& file, std::filesystem::path target) {
  CopyTarget copy = copy_target(file, std::move(target));
  copy.every_page = true;
  return copy;
}

}  // namespace

void flatten_save_copy(AppShared& app, Doc& doc, std::optional<std::filesystem::path> target,
                       TaskDone<std::string> done) {
  if (!target) {
    auto dialog = save_copy_dialog(doc.file.path, export_default_name(doc.file.name) + " (flattened).pdf");
    if (!dialog) return copy_outcome(app, doc, unexpected("The copy couldn’t be saved: " + dialog.error()), done);
    doc.exports.file_choice = ExportFileChoice{ExportFileChoice::Purpose::FlattenedCopy, 0, {}, std::move(*dialog)};
    if (done) done(app, doc, std::string());
    return;
  }
  copy_task(
      app, doc, *target, "The copy couldn’t be saved: ",
      [id = doc.file.id, copy = flattened_target(doc.file, *target),
       shared = app.worker ? app.worker->shared : nullptr](Engine& engine, TaskReply<std::string> reply) mutable {
        auto written = [](Engine& engine, const CopyTarget& copy,
                          Expected<std::vector<std::uint8_t>> bytes) -> Expected<std::string> {
          if (!bytes) return unexpected(flattened_copy_failure(bytes.error()));
          Expected<std::uint64_t> wrote = engine_write_copy(engine, copy, std::move(*bytes));
          if (!wrote) return unexpected("The copy couldn’t be saved: " + wrote.error());
          return fmt::format("Saved {}. Its markup can’t be moved or changed.", file_name_text(copy.target));
        };
        // A document with heavy pages is flattened in a work process, and the copy is
        // written here once its bytes come: the thread goes on meanwhile.
        Expected<OpenDoc*> found = engine_doc(engine, id);
        std::vector<std::uint64_t> heavy;
        if (found && shared) {
          for (std::uint64_t page = 0, n = pdfium_page_count(engine.pdfium, (*found)->doc); page < n; ++page) {
            if (auto held = engine_page_held_back(**found, page))
              return reply(unexpected(flattened_copy_failure(std::move(*held))));
          }
          heavy = pages_in_process(**found);
        }
        if (heavy.empty()) return reply(written(engine, copy, flatten_job(engine, id)));
        flatten_in_process(**found, heavy,
                           [shared = std::move(shared), copy = std::move(copy), reply = std::move(reply),
                            written](Expected<std::vector<std::uint8_t>> bytes) mutable {
                             if (!bytes) return reply(unexpected(flattened_copy_failure(std::move(bytes.error()))));
                             worker_submit(*shared, Job([copy = std::move(copy), reply = std::move(reply), written,
                                                         bytes = std::move(bytes)](Engine& engine) mutable {
                               reply(written(engine, copy, std::move(bytes)));
                             }));
                           });
      },
      std::move(done));
}

}  // namespace norvane
