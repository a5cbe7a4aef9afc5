// Export as Images: chosen pages written as PNG or JPEG files into a folder, one page
// job at a time on the PDF thread, driven by the per-frame logic pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/expected.h"
#include "export/export_state.h"
#include "pdf/engine.h"
#include "pdf/worker.h"

namespace norvane {

struct AppShared;
struct Doc;

// "{stem} – page {n}.png" or ".jpg", n counted from 1.
std::string page_image_file_name(const std::string& stem, std::uint64_t page, ImageFileFormat format);

// Starts the export. Refuses a document already exporting ("Images are being
// exported.") and an empty page list ("No pages to export."). Without a folder the
// folder dialog is started and the export begins when it is answered. The folder and
// its missing parents are created ("The folder can’t be used: {}"). An image that would
// replace an open document's file refuses the whole export before anything is written.
Expected<Done> export_images_start(AppShared& app, Doc& doc, ImageExportOptions options,
                                   std::optional<std::filesystem::path> folder);

// Queues the job of the run's next page and returns the channel of its answer.
Receiver<Expected<Done>> export_page_image_submit(PdfWorker& worker, const ImageExportRun& run);

// On the PDF thread: draws the page and writes it to the path, or says why it wasn't
// ("The page is too big at this resolution.", "There isn’t enough space on the disk to
// save …"). The file appears whole or not at all.
Expected<Done> export_image_job(Engine& engine, const std::filesystem::path& path, std::uint64_t doc_id,
                                std::uint64_t page, std::uint32_t resolution, ImageFileFormat format);

// One step of the run: takes a page's answer (a job that ended without one counts as
// a page not written), queues the next page with the progress in the status line, and
// at the end reports "Exported {} images to {}." (and the notice of pages not written,
// with the first one's reason).
void export_images_poll(AppShared& app, Doc& doc);

}  // namespace norvane
