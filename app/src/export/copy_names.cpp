/*
 * Works out names for exported copies and opens the dialog that asks where to save one.
 */
#include "export/copy_names.h"

#include "base/text.h"

namespace norvane {

namespace fs = std::filesystem;

// The length is tested first so the subtraction can't wrap: "Report.PDF" gives "Report".
std::string export_default_name(const std::string& name) {
  if (name.empty()) return "Untitled";
  if (name.size() >= 4 && ascii_lower(name.substr(name.size() - 4)) == ".pdf") return name.substr(0, name.size() - 4);
  return name;
}

fs::path save_copy_chosen_path(fs::path chosen) {
  const std::string file = chosen.filename().string();
  // Searching from the second character makes ".notes" become ".notes.pdf", while "a.txt" stays.
  const bool has_extension = file != ".." && file.size() > 1 && file.find('.', 1) != std::string::npos;
  if (!has_extension) chosen += ".pdf";
  return chosen;
}

Expected<std::unique_ptr<platform::FileDialog>> save_copy_dialog(const std::optional<fs::path>& doc_path,
                                                                 const std::string& suggested) {
  platform::SaveDialogRequest request;
  request.title = "Save a Copy";
  request.filters = {platform::FileFilter{"PDF", {"pdf"}}};
  request.default_name = suggested;
  // A bare file name has no parent, so the request's folder is left as it was.
  if (doc_path && doc_path->has_parent_path()) request.folder = doc_path->parent_path().string();
  return platform::FileDialog::save(request);
}

}  // namespace norvane
