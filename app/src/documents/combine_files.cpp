/*
 * Turns a choice of several files into one new document without blocking the window. The request
 * passes through two slots in AppState: combine_dialog while the dialog is up, then combining
 * while the job runs. poll_combine_dialog moves it along, handing the chosen paths to
 * combine_files and opening the tab once the job's reply is in.
 */
#include "documents/combine_files.h"

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/text.h"
#include "documents/opening.h"
#include "documents/tabs.h"
#include "pdf/combine.h"
#include "pdf/page_jobs.h"

namespace norvane {

namespace {

platform::OpenDialogRequest combine_request(bool images_only) {
  platform::OpenDialogRequest request;
  request.multiple = true;
  if (images_only) {
    request.title = "Images to PDF";
    request.filters = {{"Images", {"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "jfif"}}};
  } else {
    request.title = "Combine Files";
    request.filters = {pdfs_and_images_filter()};
  }
  return request;
}

}  // namespace

void combine_files_dialog(AppState& app, bool images_only) {
  if (app.combine_dialog) return;  // one at a time
  auto dialog = platform::FileDialog::open(combine_request(images_only));
  if (!dialog) {
    show_error_notice(app,
                      fmt::format("The {} dialog couldn’t be shown", images_only ? "Images to PDF" : "Combine Files"),
                      fmt::format("{} couldn’t be started: {}", platform::file_dialog_program(), dialog.error()));
    return;
  }
  app.combine_dialog = std::move(*dialog);
  // Kept because the choice may arrive in a later frame, and set before the poll below, which
  // reads it when the dialog has already been answered.
  app.combine_images_only = images_only;
  poll_combine_dialog(app);
}

namespace {

// The combined document, when its answer has come: a new tab, and the files left out on
// its status line.
void poll_combining(AppState& app) {
  if (!app.combining) return;
  std::optional<Expected<Combined>> made;
  const Poll got = app.combining->reply.try_recv(made);
  if (got == Poll::Empty) return;
  AppState::CombinePending pending = std::move(*app.combining);
  // The slot is freed before the result is looked at, so a failure also leaves room for the next
  // combine.
  app.combining.reset();
  // Closed means that the reply channel ended without a result; a job that ran and failed arrives
  // as an error in made instead.
  if (got == Poll::Closed) {
    show_error_notice(app, "Nothing could be combined", "The files couldn’t be read.");
    return;
  }
  if (!*made) {
    show_error_notice(app, "Nothing could be combined", made->error());
    return;
  }
  std::vector<std::string> left_out = std::move((*made)->left_out);
  open_new_doc_tab(app, std::move((*made)->bytes), std::move(pending.name), pending.scan);
  if (left_out.empty()) return;
  // Looked up after the tab is opened, since the status goes to whichever document is active by
  // then.
  if (Doc* doc = app.active_doc()) {
    std::string joined;
    for (const auto& n : left_out) joined += (joined.empty() ? "" : ", ") + n;
    set_status(doc->status, "Left out: " + joined);
  }
}

}  // namespace

void poll_combine_dialog(AppState& app) {
  // Comes first so that a finished job frees its slot before a new choice reaches combine_files,
  // which does nothing while a job is pending.
  poll_combining(app);
  if (!app.combine_dialog) return;
  const std::optional<std::vector<std::string>> chosen = take_dialog_answer(app.combine_dialog);
  if (!chosen || chosen->empty()) return;  // still up, or cancelled
  combine_files(app, std::vector<std::filesystem::path>(chosen->begin(), chosen->end()), app.combine_images_only);
}

void combine_files(AppState& app, std::vector<std::filesystem::path> paths, bool images_only) {
  if (app.combining || !app.shared.worker) return;  // one at a time
  // Starts false for an empty list, which is therefore named "Combined". One PDF among images also
  // gives "Combined", and scan is then true only if images_only is. The name is worked out here
  // because paths is moved into the job below.
  bool all_images = !paths.empty();
  for (const auto& p : paths) all_images = all_images && is_image_path(p);
  std::string name = all_images ? file_stem(paths) : "Combined";
  const bool scan = all_images || images_only;
  // The files are read and put together on the PDF thread; the window goes on meanwhile.
  app.combining = AppState::CombinePending{worker_submit_async(*app.shared.worker, combine_job(std::move(paths))),
                                           std::move(name), scan};
}

}  // namespace norvane
