/*
 * Bounds a document's undo history as changes are recorded, and reads document files whole,
 * turning an empty one into an error.
 */
#include "pdf/doc_file.h"

#include "base/folders.h"
#include "platform/fd_io.h"

namespace norvane {

void push_undo(DocFile& file, std::vector<std::uint8_t> previous, std::string label, ChangedPages pages) {
  auto snapshot = std::make_shared<const DocSnapshot>(DocSnapshot{std::move(previous)});
  file.undo.push_back(UndoEntry{std::move(label), std::move(snapshot), std::move(pages)});
  if (file.undo.size() > kUndoLimit) {
    // With 51 steps, 51 - 50 = 1 entry goes from the front.
    file.undo.erase(file.undo.begin(), file.undo.begin() + (file.undo.size() - kUndoLimit));
  }
  file.redo.clear();
}

Expected<std::vector<std::uint8_t>> read_document_file(const std::filesystem::path& path) {
  Expected<std::vector<std::uint8_t>> bytes = platform::read_regular_file(path);
  // Testing bytes first lets a failed read keep its own error, returned below unchanged.
  if (bytes && bytes->empty()) return unexpected(empty_file_sentence(path));
  return bytes;
}

std::string empty_file_sentence(const std::filesystem::path& path) { return file_name_text(path) + " is empty."; }

}  // namespace norvane
