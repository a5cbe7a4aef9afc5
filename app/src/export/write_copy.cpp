#include "export/write_copy.h"

#include <system_error>

#include "base/folders.h"
#include "documents/save.h"
#include "pdf/edit_bridge.h"

namespace norvane {

namespace fs = std::filesystem;

bool copy_target_is_open_file(const std::optional<fs::path>& doc_path, const fs::path& target) {
  if (!doc_path) return false;
  std::error_code ec1, ec2;
  const fs::path a = fs::canonical(*doc_path, ec1);
  const fs::path b = fs::canonical(target, ec2);
  if (!ec1 && !ec2) return a == b;
  return path_key(*doc_path) == path_key(target);
}

Expected<std::uint64_t> export_write_copy(PdfWorker& worker, const DocFile& file, const fs::path& target,
                                          std::vector<std::uint8_t> bytes) {
  if (copy_target_is_open_file(file.path, target)) return unexpected(std::string(kCopyReplacesOpenFile));
  if (file.password) {
    Expected<std::vector<std::uint8_t>> encrypted = worker_encrypt_bytes(worker, std::move(bytes), *file.password);
    if (!encrypted) return unexpected(std::move(encrypted.error()));
    bytes = std::move(*encrypted);
  }
  return safe_save_file(worker, target, std::move(bytes), file.page_count(), file.password);
}

}  // namespace norvane
