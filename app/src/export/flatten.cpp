#include "export/flatten.h"

#include <fmt/format.h>

#include "base/app_state.h"
#include "base/folders.h"
#include "export/copy_names.h"
#include "export/write_copy.h"
#include "pdf/export_jobs.h"

namespace norvane {

Expected<std::string> flatten_save_copy(AppShared& app, Doc& doc, std::optional<std::filesystem::path> target) {
  if (!target) {
    auto dialog = save_copy_dialog(doc.file.path, export_default_name(doc.file.name) + " (flattened).pdf");
    if (!dialog) {
      std::string text = "The copy couldn’t be saved: " + dialog.error();
      set_status(doc.status, text);
      return unexpected(std::move(text));
    }
    doc.exports.file_choice = ExportFileChoice{ExportFileChoice::Purpose::FlattenedCopy, 0, {}, std::move(*dialog)};
    return std::string();
  }
  auto fail = [&](std::string text) -> Expected<std::string> {
    set_status(doc.status, text);
    return unexpected(std::move(text));
  };
  Expected<std::vector<std::uint8_t>> bytes =
      worker_call_sync(*app.worker, [id = doc.file.id](Engine& engine) { return flatten_job(engine, id); });
  if (!bytes) return fail("The flattened copy couldn’t be made.");
  Expected<std::uint64_t> written = export_write_copy(*app.worker, doc.file, *target, std::move(*bytes));
  if (!written) return fail("The copy couldn’t be saved: " + written.error());
  std::string text = fmt::format("Saved {}. Its markup can’t be moved or changed.", file_name_text(*target));
  set_status(doc.status, text);
  return text;
}

}  // namespace norvane
