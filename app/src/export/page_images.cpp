/*
 * Exports pages of a document as image files, one page at a time. The start checks the request, or
 * opens a folder dialog when no folder is given, then stores a run in the document and submits its
 * first page. Each page is drawn, encoded and written away from the polling thread, and its
 * outcome comes back through a channel. The poll takes that outcome, counts it and submits the
 * next page, so one page is in work at a time; after the last it reports the result. A page that
 * fails doesn't stop the others.
 */
#include "export/page_images.h"

#include <system_error>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "base/folders.h"
#include "export/copy_names.h"
#include "export/export_process.h"
#include "export/png_encode.h"
#include "export/write_copy.h"
#include "pdf/page_image.h"
#include "platform/fd_io.h"
#include "platform/replace_file.h"
#include "sample_jpeg.h"

namespace norvane {

namespace fs = std::filesystem;

// Takes the page number as people count it, so callers add 1 to the zero-based index: index 2 of
// "Report" as PNG gives "Report – page 3.png".
std::string page_image_file_name(const std::string& stem, std::uint64_t page, ImageFileFormat format) {
  return fmt::format("{} – page {}.{}", stem, page, format == ImageFileFormat::Png ? "png" : "jpg");
}

Expected<Done> export_images_start(AppShared& app, Doc& doc, ImageExportOptions options,
                                   std::optional<fs::path> folder) {
  // A document holds one run at a time; a second would overwrite the first one's progress and
  // answer channel.
  if (doc.exports.image_export) return unexpected(std::string("Images are being exported."));
  if (options.pages.empty()) return unexpected(std::string("No pages to export."));
  // Success here means only that the dialog is open. The options move into the pending choice, and
  // no run exists yet.
  if (!folder) {
    platform::FolderDialogRequest request;
    request.title = "Choose a folder for the images";
    if (doc.file.path && doc.file.path->has_parent_path()) request.folder = doc.file.path->parent_path().string();
    auto dialog = platform::FileDialog::pick_folder(request);
    if (!dialog) return unexpected("The folder can’t be used: " + dialog.error());
    doc.exports.file_choice =
        ExportFileChoice{ExportFileChoice::Purpose::ImageFolder, 0, std::move(options), std::move(*dialog)};
    return Done{};
  }
  if (folder->empty())
    return unexpected(std::string("No folder was given for the images. Choose a folder to save them in."));
  const std::string stem = export_default_name(doc.file.name);
  // Every target name is checked before anything is written, so one refused name stops the export
  // without leaving some of the images behind.
  for (std::uint64_t page : options.pages) {
    if (auto refused =
            open_document_refusal(app, *folder / page_image_file_name(stem, page + 1, options.format), "a page image"))
      return unexpected(std::move(*refused));
  }
  std::error_code ec;
  fs::create_directories(*folder, ec);
  // Makes sure the path really is a directory, so that a file of that name is reported now and not
  // once for each page.
  if (!ec && !fs::is_directory(*folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec)
    return unexpected(
        "The folder can’t be used: " + platform::os_error_text(ec.value(), *folder, platform::FileUse::Write) + ".");

  ImageExportRun run;
  run.pages = std::move(options.pages);
  run.folder = *folder;
  run.stem = stem;
  run.doc_id = doc.file.id;
  run.resolution = options.resolution;
  run.format = options.format;
  // Must come before the move below, because the submission reads the page list, folder and stem
  // from this run; `done` is still 0, which picks the first page.
  run.answer = export_page_image_submit(*app.worker, run);
  doc.exports.image_export = std::move(run);
  return Done{};
}

namespace {

// The picture encoded and written to `path`.
Expected<Done> write_page_image(const fs::path& path, ImageFileFormat format, Expected<RgbImage> picture) {
  // A page that couldn't be drawn passes its own error on, and no file is touched.
  if (!picture) return unexpected(std::move(picture.error()));
  const std::string unencoded = "The picture of the page couldn’t be made into an image file.";
  std::vector<std::uint8_t> file;
  if (format == ImageFileFormat::Png) {
    auto png = png_encode_rgb(picture->pixels, picture->width, picture->height);
    if (!png) return unexpected(unencoded);
    file = std::move(*png);
  } else {
    auto jpeg = core::jpeg_encode(picture->pixels, picture->width, picture->height, 3, 85);
    if (!jpeg) return unexpected(unencoded);
    file.assign(jpeg->begin(), jpeg->end());
  }
  // Frees the raw pixels before the write, since only the encoded file is needed from here on.
  picture->pixels = {};
  return platform::replace_file(path, file);
}

}  // namespace

// The job takes copies of what it needs from the run, because the run may be gone before the job
// gets its turn.
Receiver<Expected<Done>> export_page_image_submit(PdfWorker& worker, const ImageExportRun& run) {
  // `done` doubles as the index of the page in work and must be below the number of pages, or at()
  // throws.
  const std::uint64_t page = run.pages.at(run.done);
  fs::path path = run.folder / page_image_file_name(run.stem, page + 1, run.format);
  auto [tx, rx] = make_channel<Expected<Done>>();
  worker_submit(*worker.shared,
                Job([tx = std::move(tx), path = std::move(path), id = run.doc_id, page, resolution = run.resolution,
                     format = run.format, slot = worker.repaint](Engine& engine) mutable {
                  // A heavy page is drawn in a work process; the file is written when its
                  // picture comes, and the thread goes on meanwhile.
                  if (Expected<OpenDoc*> doc = engine_doc(engine, id); doc && export_in_process(**doc, page)) {
                    // The sender and path move into the callback, so the job has to return right
                    // after this call and leave the answer to it.
                    picture_in_process(**doc, page, static_cast<float>(resolution) / 72.0f,
                                       [tx = std::move(tx), path = std::move(path), format,
                                        slot = std::move(slot)](Expected<RgbImage> picture) mutable {
                                         // After an exception nothing is sent, and closing the
                                         // channel alone tells the poll that the page failed.
                                         try {
                                           tx.send(write_page_image(path, format, std::move(picture)));
                                         } catch (...) {}
                                         // The answer and the close come before the repaint
                                         // request, so the pass it wakes finds them in the
                                         // channel.
                                         tx.close();
                                         worker_ask_repaint(*slot);
                                       });
                    return;
                  }
                  // Light pages are drawn right here on the PDF thread. A document that is no
                  // longer open also comes this way, and the job answers with the lookup's error.
                  try {
                    tx.send(export_image_job(engine, path, id, page, resolution, format));
                  } catch (...) {
                    // The closed channel tells the run that this page wasn't written.
                  }
                  tx.close();
                  worker_ask_repaint(*slot);
                }));
  return std::move(rx);
}

Expected<Done> export_image_job(Engine& engine, const fs::path& path, std::uint64_t doc_id, std::uint64_t page,
                                std::uint32_t resolution, ImageFileFormat format) {
  Expected<OpenDoc*> doc = engine_doc(engine, doc_id);
  if (!doc) return unexpected(std::move(doc.error()));
  // The resolution is in dots per inch and the drawing scale in pixels per point, so 144 becomes
  // 2.
  return write_page_image(path, format, render_page_image(**doc, page, static_cast<float>(resolution) / 72.0f));
}

// Takes at most one answer per call and never waits, so it can be called again and again while a
// run goes on.
void export_images_poll(AppShared& app, Doc& doc) {
  std::optional<ImageExportRun>& run = doc.exports.image_export;
  if (!run || !run->answer) return;
  std::optional<Expected<Done>> answer;
  const Poll got = run->answer->try_recv(answer);
  if (got == Poll::Empty) return;
  run->answer.reset();
  // Only the first error text is kept. A channel that closed without an answer adds neither to
  // `written` nor to the reason, yet the page still counts as done.
  if (got == Poll::Value && answer && answer->has_value())
    ++run->written;
  else if (got == Poll::Value && answer && run->first_failure.empty())
    run->first_failure = answer->error();
  ++run->done;
  const std::size_t total = run->pages.size();
  if (run->done < total) {
    run->answer = export_page_image_submit(*app.worker, *run);
    // `done` has already moved on: after the first of 5 pages it is 1, and the status reads "page
    // 2 of 5".
    set_status(doc.status, fmt::format("Exporting images… page {} of {}", run->done + 1, total));
    return;
  }
  const fs::path& folder = run->folder;
  // A path ending in a slash has no file name and is shown whole; the later steps only serve
  // labels that came out empty.
  std::string label = folder.has_filename() ? file_name_text(folder) : valid_utf8(folder.string());
  if (label.empty()) label = file_name_text(folder.parent_path());
  if (label.empty()) label = valid_utf8(folder.string());
  const std::size_t written = run->written;
  std::string message = written == 1 ? fmt::format("Exported 1 image to {}.", label)
                                     : fmt::format("Exported {} images to {}.", written, label);
  // Taken out before the reset destroys the run; `folder` refers into the run too and must not be
  // used after it.
  const std::string why = std::move(run->first_failure);
  run.reset();
  // With 3 of 5 written, the notice says that 3 images were exported and 2 pages couldn't be
  // written, then gives the first reason if there is one.
  if (written != total) {
    const std::size_t failed = total - written;
    std::string pages = failed == 1 ? std::string("1 page") : fmt::format("{} pages", failed);
    std::string detail = fmt::format("{} {} couldn’t be written.", message, pages);
    if (!why.empty()) detail += " " + why;
    show_error_notice(app, "Some images couldn’t be exported", std::move(detail));
  }
  set_status(doc.status, std::move(message));
}

}  // namespace norvane
