#include "export/flatten.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "base/text.h"
#include "export/copy_names.h"
#include "export/write_copy.h"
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
      [id = doc.file.id, copy = flattened_target(doc.file, *target)](Engine& engine) -> Expected<std::string> {
        Expected<std::vector<std::uint8_t>> bytes = flatten_job(engine, id);
        if (!bytes) return unexpected(flattened_copy_failure(bytes.error()));
        Expected<std::uint64_t> written = engine_write_copy(engine, copy, std::move(*bytes));
        if (!written) return unexpected("The copy couldn’t be saved: " + written.error());
        return fmt::format("Saved {}. Its markup can’t be moved or changed.", file_name_text(copy.target));
      },
      std::move(done));
}

}  // namespace norvane
