#include "pdf/page_jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "base/folders.h"
#include "base/text.h"
#include "pdf/doc.h"
#include "pdf/doc_file.h"
#include "platform/fd_io.h"

namespace norvane {

Expected<Done> engine_restore_bytes(Engine& engine, std::uint64_t id, const std::vector<std::uint8_t>& before) {
  auto loaded = engine_load_bytes(engine.pdfium, before, std::nullopt);
  if (!loaded) return unexpected(loaded.error());
  engine.docs[id] = std::move(*loaded);
  return Done{};
}

namespace {

// Why a file that couldn't be added plainly isn't something to add: it can't be reached
// (it doesn't exist, a link on its way loops: said as opening says it), a folder, a
// device, an empty file, or (for a PDF) a file that doesn't start as a PDF does within
// the 1024 bytes PDF readers look at. None for the rest (protected, damaged).
std::optional<std::string> not_insertable_reason(const std::filesystem::path& path, bool picture) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return platform::os_error_sentence(errno, path);
  const std::string name = file_name_text(path);
  const char* kind = picture ? "picture" : "PDF";
  if (S_ISDIR(st.st_mode)) return fmt::format("{} is a folder, not a {} file.", name, kind);
  if (!S_ISREG(st.st_mode)) return fmt::format("{} isn’t a {} file.", name, kind);
  if (st.st_size == 0) return empty_file_sentence(path);
  if (picture) return std::nullopt;
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  char head[1024];
  const ssize_t n = ::read(fd.get(), head, sizeof head);
  if (n < 0) return std::nullopt;
  if (std::string_view(head, static_cast<std::size_t>(n)).find("%PDF-") == std::string_view::npos)
    return fmt::format("{} isn’t a PDF file.", name);
  return std::nullopt;
}

}  // namespace

std::string insert_left_out_text(const std::vector<std::string>& skipped, const std::vector<std::string>& explained) {
  std::string text;
  if (!skipped.empty()) text = fmt::format("Couldn’t add {}: protected or not readable.", join_comma(skipped));
  for (const std::string& sentence : explained) text += (text.empty() ? "" : " ") + sentence;
  return text;
}

Expected<InsertPagesReply> InsertPagesJob::operator()(Engine& engine) const {
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(doc.error());
  auto before = engine_save_bytes(**doc);
  if (!before) return unexpected(before.error());

  const Pdfium& pdfium = engine.pdfium;
  // A picture's page is made in the document; a PDF's pages come in as a new document
  // in its place.
  std::unique_ptr<OpenDoc>& dest = engine.docs.find(doc_id)->second;
  const std::uint64_t count = pdfium_page_count(pdfium, dest->doc);
  const std::uint64_t start = std::min(index, count);
  std::uint64_t at = start;
  std::vector<std::string> skipped, explained;
  for (const auto& path : paths) {
    const bool picture = is_image_path(path);
    if (picture) {
      engine_mark_changed(*dest);
      if (image_to_pdf_page(pdfium, dest->doc, path, at)) {
        at += 1;
        continue;
      }
    } else if (auto added = open_pdf_file(pdfium, dest, path, at)) {
      at += *added;
      continue;
    }
    if (auto reason = not_insertable_reason(path, picture))
      explained.push_back(std::move(*reason));
    else
      skipped.push_back(file_name_text(path));
  }

  if (at > start) {
    return InsertPagesReply{std::move(*before),
                            InsertPagesReply::Added{at - start, std::move(skipped), std::move(explained)}};
  }
  std::string message = insert_left_out_text(skipped, explained);
  if (auto restored = engine_restore_bytes(engine, doc_id, *before); !restored) return unexpected(restored.error());
  return InsertPagesReply{std::move(*before), InsertPagesReply::Failed{std::move(message)}};
}

Expected<Combined> CombineJob::operator()(Engine& engine) const { return combine_into_pdf(engine.pdfium, paths); }

}  // namespace norvane
