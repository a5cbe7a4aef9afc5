#include "pdf/doc_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fd_io.h"

namespace norvane {

void push_undo(DocFile& file, std::vector<std::uint8_t> previous, std::string label, ChangedPages pages) {
  auto snapshot = std::make_shared<const DocSnapshot>(DocSnapshot{std::move(previous)});
  file.undo.push_back(UndoEntry{std::move(label), std::move(snapshot), std::move(pages)});
  if (file.undo.size() > kUndoLimit) {
    file.undo.erase(file.undo.begin(), file.undo.begin() + (file.undo.size() - kUndoLimit));
  }
  file.redo.clear();
}

Expected<std::vector<std::uint8_t>> read_document_file(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO without a writer returns at once; the type
  // check below then refuses it.
  const platform::UniqueFd f(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (f.get() < 0) return unexpected(platform::os_error_text(errno));
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return unexpected(platform::os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return unexpected(std::string("It isn’t a regular file."));

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  if (const int err = platform::read_all(f.get(), bytes)) return unexpected(platform::os_error_text(err));
  return bytes;
}

}  // namespace norvane
