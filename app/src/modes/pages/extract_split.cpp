/*
 * Copies chosen pages of an open document into new PDF files: one file for an extraction, one per
 * range for a split. Both entry points check their target paths against the open documents, then
 * ask refuse_task, and only then start a doc_task, so a refused request writes nothing. The task's
 * closure owns its pages, paths and names and carries the document's id instead of the Doc, which
 * it looks up again in the engine. Its answer comes back through `done`, and split_result_text
 * turns a split's answer into the status line.
 */
#include "modes/pages/extract_split.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "documents/save.h"
#include "documents/task_refusal.h"
#include "export/write_copy.h"
#include "pdf/doc.h"
#include "pdf/page_change_jobs.h"
#include "pdf/readback.h"

namespace norvane {

namespace {

// On the PDF thread: the pages of the document's bytes (engine_current_bytes) in that
// order, written to the path; the page count written.
Expected<std::uint64_t> write_pages(Engine& engine, std::span<const std::uint8_t> source,
                                    const std::vector<std::uint64_t>& pages, const std::filesystem::path& path) {
  std::vector<std::int32_t> indices;
  indices.reserve(pages.size());
  for (std::uint64_t p : pages) {
    // The cast below would change an index over INT32_MAX (2147483648 would turn negative), so the
    // whole request fails before any bytes are made.
    if (p > static_cast<std::uint64_t>(INT32_MAX)) return unexpected(std::string(kPagesNotCopied));
    indices.push_back(static_cast<std::int32_t>(p));
  }
  auto bytes = pages_pdf_bytes(source, indices);
  if (!bytes) return unexpected(std::move(bytes.error()));
  return engine_safe_save_copy(engine, path, std::move(*bytes), pages.size(), std::nullopt, pages);
}

// The bytes of the open document with this id.
Expected<std::vector<std::uint8_t>> source_bytes(Engine& engine, std::uint64_t doc_id) {
  // The lookup fails with an error when the engine has no document under the id, so callers must
  // test the result before they read the bytes.
  auto doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(std::move(doc.error()));
  return engine_current_bytes(**doc);
}

}  // namespace

void pages_extract_to_file(AppShared& app, Doc& doc, std::vector<std::uint64_t> pages, std::filesystem::path path,
                           TaskDone<std::string> done) {
  // This check has to come before the doc_task call, which moves `path` and `done` away.
  if (auto refused = open_document_refusal(app, path, "the extracted pages")) {
    if (done) done(app, doc, unexpected(std::move(*refused)));
    return;
  }
  if (refuse_task(app, doc, done)) return;
  doc_task<std::string>(
      app, doc, "Extracting pages…",
      [id = doc.file.id, pages = std::move(pages), path = std::move(path)](Engine& engine) -> Expected<std::string> {
        auto source = source_bytes(engine, id);
        if (!source) return unexpected(std::move(source.error()));
        auto saved = write_pages(engine, *source, pages, path);
        if (!saved) return unexpected(std::move(saved.error()));
        // The count is that of the pages asked for; the number write_pages returns serves only as
        // a sign of success.
        const std::string count = pages.size() == 1 ? std::string("1 page") : fmt::format("{} pages", pages.size());
        return fmt::format("Saved {} as {}.", count, file_name_text(path));
      },
      std::move(done));
}

void pages_split(AppShared& app, Doc& doc, std::vector<PageRange> plan, std::filesystem::path folder,
                 TaskDone<SplitFiles> done) {
  // The stem is taken here because the task has no Doc. The check below and the writing in the
  // task both build names from it, so the names checked are the names written.
  std::string stem = doc_file_stem(doc.file.path, doc.file.name);
  // No part is written when one of them would replace an open document.
  for (std::uint64_t k = 1; k <= plan.size(); ++k) {
    // Ranges are half-open and from zero, while the names count parts from 1: a plan of {0,3} and
    // {3,5} checks part 1 with pages 0, 1, 2 and part 2 with pages 3, 4.
    std::vector<std::uint64_t> pages;
    for (std::uint64_t p = plan[k - 1].first; p < plan[k - 1].second; ++p) pages.push_back(p);
    if (auto refused = open_document_refusal(app, folder / split_file_name(stem, k, pages), "a part of the split")) {
      if (done) done(app, doc, unexpected(std::move(*refused)));
      return;
    }
  }
  if (refuse_task(app, doc, done)) return;
  doc_task<SplitFiles>(
      app, doc, "Splitting…",
      [id = doc.file.id, plan = std::move(plan), folder = std::move(folder),
       stem = std::move(stem)](Engine& engine) -> Expected<SplitFiles> {
        auto source = source_bytes(engine, id);
        if (!source) return unexpected(std::move(source.error()));
        // The document is read once for all the parts; each part is written and checked
        // as it is made, so only one part's bytes are held at a time, while the parts
        // already checked reach the disk.
        std::vector<std::vector<std::uint64_t>> parts;
        // All parts are laid out before the first is written, because `checking` points into them:
        // adding to `parts` or changing one of its lists during the writing could leave that span
        // dangling.
        parts.reserve(plan.size());
        for (const auto& [first, end] : plan) {
          std::vector<std::uint64_t> pages;
          for (std::uint64_t p = first; p < end; ++p) pages.push_back(p);
          parts.push_back(std::move(pages));
        }
        // The part being checked, for the sentence that names a damaged page: each part
        // is checked within its own `add`.
        std::span<const std::uint64_t> checking;
        // `checking` is captured by reference, so the check reads the value set just before each
        // `add`, not the empty span it has here.
        SafeSaveBatch batch([&engine, &checking](std::vector<std::uint8_t> back, std::optional<std::string> password) {
          return copy_check_job(engine, std::move(back), std::move(password), checking);
        });
        std::vector<std::filesystem::path> paths;
        SplitFiles files;
        // Only the first reason reported is kept. Parts whose bytes couldn't be made report during
        // parts_pdf_bytes and failed saves only after finish(), so a part 3 that couldn't be made
        // is named before a part 1 that couldn't be saved.
        const auto failed = [&files](std::string why) {
          if (files.first_failure.empty()) files.first_failure = std::move(why);
        };
        std::optional<std::string> unread =
            parts_pdf_bytes(*source, parts, [&](std::size_t k, Expected<std::vector<std::uint8_t>> bytes) {
              if (!bytes) {
                failed(std::move(bytes.error()));
                return;
              }
              // A path is added only together with its batch entry, since the loop after finish()
              // matches saved[i] with paths[i]. If part 2 of 3 has no bytes, `paths` holds parts 1
              // and 3, and index 1 means part 3.
              paths.push_back(folder / split_file_name(stem, k + 1, parts[k]));
              // Must be set before `add`, or the check would work with the previous part's pages.
              checking = parts[k];
              batch.add(paths.back(), std::move(*bytes), parts[k].size());
            });
        const std::vector<Expected<std::uint64_t>> saved = batch.finish();
        for (std::size_t i = 0; i < saved.size(); ++i) {
          if (saved[i])
            files.written.push_back(std::move(paths[i]));
          else
            failed(saved[i].error());
        }
        // An error for the source as a whole takes the place of the entire answer, even of the
        // parts listed in files.written.
        if (unread) return unexpected(std::move(*unread));
        // Some parts written is still a success that carries first_failure. It becomes an error
        // only when no part was written; with neither files nor a failure the empty answer is
        // returned.
        if (files.written.empty() && !files.first_failure.empty()) return unexpected(std::move(files.first_failure));
        return files;
      },
      std::move(done));
}

void split_result_text(Doc& doc, const Expected<SplitFiles>& result, std::uint64_t parts,
                       const std::filesystem::path& folder) {
  if (!result) {
    set_status(doc.status, result.error());
    return;
  }
  // `parts` is the number the caller asked for, so 2 files written of 3 take the other branch and
  // read "Saved 2 of 3 files." with the reason after it.
  if (result->written.size() == parts) {
    std::string name = file_name_text(folder);
    // A folder without a last name of its own is shown by its whole path, so the sentence never
    // ends in nothing.
    if (name.empty()) name = folder.string();
    set_status(doc.status, fmt::format("Saved {} files in {}.", parts, name));
  } else {
    std::string text = fmt::format("Saved {} of {} files.", result->written.size(), parts);
    if (!result->first_failure.empty()) text += " " + result->first_failure;
    set_status(doc.status, std::move(text));
  }
}

}  // namespace norvane
