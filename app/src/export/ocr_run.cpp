/*
 * Carries a document's text recognition from start to finish without blocking the caller. Starting
 * a run asks the PDF thread which pages need text; ocr_poll, called repeatedly, then takes each of
 * those pages through drawing and recognition, one page at a time. The whole state lives in
 * doc.ocr, where the reply that is pending tells which step the run is at. Text gathers in the run
 * and goes into the document only at the end, as a single edit, provided the document hasn't
 * changed since the start.
 */
#include "export/ocr_run.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/notice.h"
#include "documents/doc_changes.h"
#include "export/export_process.h"
#include "export/ocr_pages.h"
#include "export/ocr_text_layer.h"
#include "export/ocr_thread.h"
#include "pdf/edit_bridge.h"
#include "pdf/worker.h"
#include "view/view_search.h"

namespace norvane {

namespace {

constexpr const char* kCantRecognize = "Can’t recognize text";

// Destroys the run, so a caller holding a reference into doc.ocr must return straight afterwards.
void end_with_notice(AppShared& app, Doc& doc, std::string title, std::string detail) {
  doc.ocr.reset();
  show_error_notice(app, std::move(title), std::move(detail));
}

// Moves the run out and clears doc.ocr first, so each way out leaves the document free for a new
// run. Needs doc.ocr to be set.
void ocr_finish(AppShared& app, Doc& doc) {
  OcrRun run = std::move(*doc.ocr);
  doc.ocr.reset();
  // Checked before the version, so a run that read nothing says so even if the document changed
  // meanwhile.
  if (run.texts.empty()) {
    set_status(doc.status, "No text was recognized.");
    return;
  }
  // Lines are placed on the pages they were read from: any change to the document
  // meanwhile (pages moved, deleted, redacted…) makes them wrong, so nothing is added.
  if (doc.file.version != run.version || doc.file.page_count() != run.page_count) {
    set_status(doc.status, "The pages changed while text was recognized. Try again.");
    return;
  }
  // The texts of all pages travel in one operation, so they are applied or refused together.
  nlohmann::json ops = nlohmann::json::array({{{"op", "add_texts"}, {"texts", std::move(run.texts)}}});
  doc_apply_ops(app, doc, "Recognize Text", std::move(ops),
                [pages = run.pages_with_text](AppShared& app, Doc& doc, Expected<nlohmann::json> applied) {
                  if (!applied) {
                    show_error_notice(app, "The recognized text couldn’t be added", applied.error());
                    return;
                  }
                  set_status(doc.status, fmt::format("Added a searchable text layer to {}.", ocr_pages_text(pages)));
                  // A search that is already open ran without the new layer; it is started again
                  // so that its results can include it.
                  if (!doc.view.search.query.empty() && app.worker)
                    search_start(doc.view.search, doc.file, *app.worker);
                });
}

}  // namespace

std::string ocr_pages_text(std::size_t pages) { return pages == 1 ? "1 page" : fmt::format("{} pages", pages); }

std::string ocr_banner_text(const OcrRun& run) {
  if (!run.pages || run.pages->size() < 2) return "Recognizing text…";
  const std::size_t n = run.pages->size();
  // After the last page `next` equals the page count until the following poll finishes the run.
  // The cap keeps that moment at "page 3 of 3" instead of "page 4 of 3".
  return fmt::format("Recognizing text… page {} of {}", std::min(run.next + 1, n), n);
}

void ocr_start_recognize_text(AppState& app, Doc& doc) { ocr_start_recognize_text(app.shared, doc); }

// Allows one run per document and returns as soon as the page list is asked for. A given list
// narrows the pages considered, but those that already have text are still left out.
void ocr_start_recognize_text(AppShared& app, Doc& doc, std::optional<std::vector<std::uint64_t>> pages) {
  if (doc.ocr) {
    set_status(doc.status, "Text is being recognized.");
    return;
  }
  if (!app.worker) return;
  if (!ocr_language_available()) {
    show_error_notice(app, kCantRecognize, kOcrNoLanguage);
    return;
  }
  std::vector<std::uint64_t> list;
  if (pages) {
    list = std::move(*pages);
  } else {
    list.resize(doc.file.page_count());
    std::iota(list.begin(), list.end(), std::uint64_t{0});
  }
  OcrRun run;
  run.doc_id = doc.file.id;
  run.page_count = doc.file.page_count();
  // The version and page count are taken now, before any page is read, and ocr_finish compares
  // them with the document at the end.
  run.version = doc.file.version;
  run.page_list_reply.emplace(
      worker_submit_async(*app.worker, [id = doc.file.id, list = std::move(list)](Engine& engine) {
        Expected<OpenDoc*> open = engine_doc(engine, id);
        if (!open) return std::vector<std::uint64_t>{};
        return ocr_pages_needing_text(**open, list);
      }));
  doc.ocr.emplace(std::move(run));
  set_status(doc.status, "Recognizing text…");
}

void ocr_cancel(Doc& doc) {
  if (!doc.ocr) return;
  // Drops the texts gathered so far along with the pending replies, so the document stays as it
  // was. Work already handed to another thread isn't recalled here.
  doc.ocr.reset();
  set_status(doc.status, "Stopped recognizing text.");
}

// Takes at most one step for each call and waits for nothing: an unanswered reply is simply looked
// at again next time. A page goes from request to drawing to recognition, and only then does
// `next` move on. A page that can't be drawn or gets no answer is skipped, whereas an error from
// the recogniser ends the whole run.
void ocr_poll(AppShared& app, Doc& doc) {
  if (!doc.ocr) return;
  // Asks for another repaint while a run is active, so that answers are picked up even when the
  // person does nothing.
  if (app.gui) app.gui->request_repaint_after(0.1);
  OcrRun& run = *doc.ocr;

  if (run.page_list_reply) {
    std::optional<std::vector<std::uint64_t>> list;
    const Poll got = run.page_list_reply->try_recv(list);
    if (got == Poll::Empty) return;
    if (got == Poll::Closed) {
      // The job ended without an answer: the run can't go on, and says so.
      end_with_notice(app, doc, kCantRecognize, kOcrStopped);
      return;
    }
    run.page_list_reply.reset();
    if (list->empty()) {
      doc.ocr.reset();
      set_status(doc.status, "Every page already has text.");
      return;
    }
    run.pages = std::move(*list);
  }
  if (!run.pages) return;
  const std::vector<std::uint64_t>& pages = *run.pages;
  // Reached on the poll after the last page. ocr_finish takes the run away, so `run` and `pages`
  // must not be used after it.
  if (run.next >= pages.size()) {
    ocr_finish(app, doc);
    return;
  }

  const std::uint64_t p = pages[run.next];
  if (run.recognition_reply) {
    std::optional<OcrReply> reply;
    const Poll got = run.recognition_reply->try_recv(reply);
    if (got == Poll::Value) {
      if (!*reply) {
        end_with_notice(app, doc, kCantRecognize, reply->error());
        return;
      }
      // The scale and box were kept when the image was moved into the request, as the image itself
      // is no longer here.
      const OcrRenderInfo info = run.render_info.value_or(OcrRenderInfo{300.0f / 72.0f, {0, 0, 0, 0}});
      run.render_info.reset();
      const std::size_t before = run.texts.size();
      // Passes the box's left edge x0 and top edge y1, the page point of the image's top left
      // pixel. At 300 / 72 pixels per point, a spot 300 pixels to the right lies 72 points from
      // x0.
      for (auto& entry : ocr_text_layer_op(**reply, info.scale, info.page_box[0], info.page_box[3], p))
        run.texts.push_back(std::move(entry));
      // Counts only pages that added something, so the final message leaves out pages that were
      // read but gave no text.
      if (run.texts.size() > before) ++run.pages_with_text;
      run.recognition_reply.reset();
      ++run.next;
    } else if (got == Poll::Closed) {
      run.render_info.reset();
      run.recognition_reply.reset();
      ++run.next;  // the request was never served: the page is left without text
    }
  } else if (run.render_reply) {
    std::optional<std::optional<OcrPageImage>> image;
    const Poll got = run.render_reply->try_recv(image);
    // The outer optional says that an answer came, the inner one whether it holds an image. An
    // empty inner one means the page couldn't be drawn.
    if (got == Poll::Value && !*image) {
      run.render_reply.reset();
      ++run.next;
    } else if (got == Poll::Value) {
      run.render_reply.reset();
      // Must be read before the next line moves the image away.
      run.render_info = OcrRenderInfo{(*image)->scale, (*image)->page_box};
      run.recognition_reply.emplace(ocr_recognize_request(std::move(**image)));
    } else if (got == Poll::Closed) {
      // The drawing job ended without an answer: the page is skipped, not waited for.
      run.render_reply.reset();
      ++run.next;
    }
  } else {
    // Nothing is pending for this page, so its drawing is ordered. The sender belongs to the job,
    // and the receiver kept in the run is what later polls ask.
    auto [tx, rx] = make_channel<std::optional<OcrPageImage>>();
    worker_submit(*app.worker->shared, Job([tx = std::move(tx), id = run.doc_id, p](Engine& engine) mutable {
      Expected<OpenDoc*> open = engine_doc(engine, id);
      if (!open) {
        tx.send(std::nullopt);
        return;
      }
      // A heavy page's image is drawn in a work process; the thread goes on meanwhile.
      if (export_in_process(**open, p)) {
        ocr_picture_in_process(
            **open, p, [tx = std::move(tx)](std::optional<OcrPageImage> image) mutable { tx.send(std::move(image)); });
        return;
      }
      tx.send(ocr_render_page(**open, p));
    }));
    run.render_reply.emplace(std::move(rx));
  }

  // `next` may just have passed the last page, and then there is no page to announce. `run` is
  // still valid here because the branches that clear doc.ocr have returned.
  if (run.next < pages.size()) {
    set_status(doc.status, pages.size() == 1
                               ? std::string("Recognizing text…")
                               : fmt::format("Recognizing text… page {} of {}", run.next + 1, pages.size()));
  }
}

}  // namespace norvane
