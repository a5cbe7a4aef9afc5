// Self-test groups "Undo and save" and "Password", on the engine sample.
#include <fmt/format.h>

#include "documents/save.h"
#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/page_jobs.h"
#include "selftest/selftest.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// Built into the self-test: six lower-case letters.
constexpr const char* kTestPassword = "marrow";

// On the PDF thread: turns one page to the rotation (quarter turns), writes the
// document and loads the written bytes under the same id; answers the bytes from
// before.
struct RotateJob {
  std::uint64_t doc_id = 0;
  int page = 0;
  int quarter_turns = 1;

  // Keeps the old bytes, turns the page and loads the newly written document under the same id, so
  // the caller's id stays valid. The answer is the document as it was before, ready to be used as
  // an undo step.
  Expected<std::vector<std::uint8_t>> operator()(Engine& engine) const {
    auto doc = engine_doc(engine, doc_id);
    if (!doc) return unexpected(doc.error());
    // Must come before the page is touched, because these bytes are what undo goes back to.
    auto before = engine_save_bytes(**doc);
    if (!before) return unexpected(before.error());
    const Pdfium& pdfium = engine.pdfium;
    FPDF_PAGE p = pdfium.FPDF_LoadPage((*doc)->doc, page);
    // The index counts from 0 but the message counts from 1, so index 0 is reported as page 1.
    if (!p) return unexpected(fmt::format("Page {} couldn’t be loaded.", page + 1));
    // Stands after the page load, so a page that can't be loaded leaves the document unmarked.
    engine_mark_changed(**doc);
    // PDFium takes quarter turns clockwise and sets the rotation outright instead of adding to it:
    // 1 means 90 degrees and 2 means 180, whatever the page had before.
    pdfium.FPDFPage_SetRotation(p, quarter_turns);
    // Nothing between loading and closing the page returns early, so the handle is released on
    // every path.
    pdfium.FPDF_ClosePage(p);
    auto after = engine_save_bytes(**doc);
    if (!after) return unexpected(after.error());
    if (auto loaded = engine_restore_bytes(engine, doc_id, *after); !loaded) return unexpected(loaded.error());
    return std::move(*before);
  }
};

// The rotate job as an edit of the document: an undo step "Rotate Page" and a refresh.
Expected<Done> rotate_edit(SelfTestContext& ctx, SelfTestDoc& doc, int page, int quarter_turns) {
  auto before = worker_call_sync(*ctx.app.worker, RotateJob{doc.file.id, page, quarter_turns});
  if (!before) return unexpected(before.error());
  // The same page list goes to the undo step and to the refresh, so both name the page that was
  // turned.
  const ChangedPages changed = std::vector<std::uint64_t>{static_cast<std::uint64_t>(page)};
  push_undo(doc.file, std::move(*before), "Rotate Page", changed);
  worker_doc_info(*ctx.app.worker, doc.file, changed);
  return Done{};
}

// Gives degrees, unlike the quarter turns rotate_edit takes: one quarter turn reads back as 90. A
// page the document doesn't have gives 0.
unsigned rotation_of(const SelfTestDoc& doc, std::size_t page) {
  return page < doc.file.info.pages.size() ? doc.file.info.pages[page].rotation : 0u;
}

}  // namespace

// One long sequence in which each step builds on the one before: edit, undo, redo, save, then a
// save made to fail. The document is left open with an unsaved edit.
void selftest_undo_and_save(SelfTestContext& ctx, SelfTestDoc& doc) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Undo and save");

  const std::uint64_t version = doc.file.version;
  const auto edit = rotate_edit(ctx, doc, 0, 1);
  selftest_check(ctx, "an edit changes the document", edit && doc.file.version > version && rotation_of(doc, 0) == 90,
                 fmt::format("{} rotation {}", selftest_debug_outcome(edit), rotation_of(doc, 0)));

  // The flag picks the direction: false undoes and true redoes. The answer is both a possible
  // error and a yes or no, so the checks test the two.
  const auto undone = worker_swap_bytes(worker, doc.file, false);
  selftest_check(ctx, "undo puts it back", undone && *undone && rotation_of(doc, 0) == 0,
                 std::to_string(rotation_of(doc, 0)));
  const auto redone = worker_swap_bytes(worker, doc.file, true);
  selftest_check(ctx, "redo does it again", redone && *redone && rotation_of(doc, 0) == 90,
                 std::to_string(rotation_of(doc, 0)));

  const fs::path saved = ctx.folder / "saved.pdf";
  const bool save_ok = save_doc_to(ctx.app, doc.file, doc.status, saved);
  auto on_disk = read_document_file(saved);
  // Two layers keep the failures apart: the optional is empty when the file couldn't be read, and
  // the Expected inside holds an error when its text couldn't.
  std::optional<Expected<PageTexts>> read_back;
  if (on_disk) read_back.emplace(worker_bytes_page_texts(worker, std::move(*on_disk), std::nullopt));
  const bool reads = read_back && read_back->has_value() && (*read_back)->page_count == 2 &&
                     (*read_back)->texts.size() == 2 &&
                     (*read_back)->texts[0].find("Account number") != std::string::npos;
  selftest_check(ctx, "saves, and the file reads back with its pages and text", save_ok && reads && !doc.file.modified,
                 read_back ? "Some(" + selftest_debug_page_texts(*read_back) + ")" : std::string("None"));

  // Makes the check of the next save fail. The saved bytes are kept first, and page 2 is turned so
  // that the document differs from the file; otherwise an overwritten file could look unchanged.
  fail_next_save_check.store(true);
  const std::vector<std::uint8_t> kept = selftest_read_file(saved);
  (void)rotate_edit(ctx, doc, 1, 2);
  const bool second = save_doc_to(ctx.app, doc.file, doc.status, saved);
  // Clears any error notice from the failed save, so that it doesn't stay in the app after the
  // test.
  ctx.app.error_notice.reset();
  selftest_check(ctx, "a save whose check fails leaves the original as it was",
                 !second && selftest_read_file(saved) == kept && doc.file.modified, "the original changed");

  std::uint64_t leftovers = 0;
  std::error_code ec;
  fs::directory_iterator it(ctx.folder, ec);
  if (ec) {
    // A folder that can't be listed counts as one leftover, so the check fails instead of passing
    // unseen.
    leftovers = 1;
  } else {
    for (const auto& entry : it) {
      if (entry.path().filename().string().ends_with(".saving")) ++leftovers;
    }
  }
  selftest_check(ctx, "no temporary files are left next to it", leftovers == 0, std::to_string(leftovers));
}

// Sets a password on the open document, saves it, then reads the same bytes with and without the
// password. Closes doc at the end, so the caller can't use its id afterwards.
void selftest_password(SelfTestContext& ctx, SelfTestDoc& doc) {
  PdfWorker& worker = *ctx.app.worker;
  selftest_start_group(ctx, "Password");
  doc.file.password = kTestPassword;
  const fs::path path = ctx.folder / "protected.pdf";
  const bool saved = save_doc_to(ctx.app, doc.file, doc.status, path);
  const std::vector<std::uint8_t> bytes = selftest_read_file(path);
  // This read is expected to fail and the next one to succeed; the check needs both, so a file
  // nobody could read would not pass.
  const auto without = worker_bytes_page_texts(worker, bytes, std::nullopt);
  const auto with = worker_bytes_page_texts(worker, bytes, std::string(kTestPassword));
  selftest_check(
      ctx, "saving with a password encrypts (AES-256)", saved && !without && with,
      without ? fmt::format("Ok({} pages)", without->page_count) : "Err(" + debug_quoted(without.error()) + ")");

  auto opened = worker_open(worker, bytes, std::nullopt, "p.pdf", std::nullopt);
  // Any failure to open isn't enough: the error has to be the kind that stands for a password.
  const bool asks = !opened && opened.error().kind == OpenError::Kind::Password;
  // Reached with a document just when the check is about to fail; it is closed so that it doesn't
  // stay open in the worker.
  if (opened) worker_close(worker, opened->id);
  selftest_check(ctx, "opening it without the password asks for it", asks, "opened without a password");
  worker_close(worker, doc.file.id);
}

}  // namespace norvane
