/*
 * Tests text editing by making the calls a user's clicks and keys lead to, on a sample PDF built
 * in memory. The steps share one document and one edit state, so their order matters: the line
 * changed first is the one later looked for in the saved file, and the editor left open by the
 * refused text is the one that then adds new text. Most steps guard against a missing editor, so a
 * failed step is reported and the rest still run.
 */
#include "modes/edit/edit_selftest.h"

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "documents/save.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/edit_text.h"
#include "pdf/doc_calls.h"
#include "sample_engine.h"
#include "selftest/selftest.h"
#include "text_utf8.h"

namespace norvane {

namespace {

// A document of the self-test with Edit mode's state.
struct EditTestDoc {
  SelfTestDoc doc;
  EditState edit;
  // Joins the context's worker and preferences with this document's file, edit state and status,
  // as the edit calls take them.
  EditDocRef ref(SelfTestContext& ctx) {
    return EditDocRef{*ctx.app.worker, doc.file, edit, doc.status, ctx.app.prefs};
  }
};

// Asks the worker anew at each call, so the checks compare the page as it is after the latest
// commit.
std::string page_text(SelfTestContext& ctx, EditTestDoc& d, std::uint64_t page) {
  return page_chars_text(*worker_page_chars(*ctx.app.worker, d.doc.file, page));
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The detail reported with a check; it also copes with no editor, the very case in which that
// check fails.
std::string editor_state(const EditState& edit) {
  if (!edit.editor) return "no editor";
  const TextEditing& e = *edit.editor;
  return fmt::format("replace={} text={} font={} size={} origin=({}, {}) hint={}", e.replace.has_value(),
                     debug_quoted(e.text), debug_quoted(e.font), e.size, e.origin[0], e.origin[1],
                     edit.font_notice ? debug_quoted(*edit.font_notice) : "none");
}

// An empty undo list gives an empty label, which fails the comparison instead of reading a last
// step that isn't there.
std::string newest_label(const DocFile& file) { return file.undo.empty() ? std::string() : file.undo.back().label; }

}  // namespace

std::optional<PageChar> text_first_char_box(std::span<const PageChar> chars, std::string_view text) {
  const std::vector<char32_t> wanted = core::decode_utf8_lossy(text);
  // An empty text must be turned away here: it would match at once and return the first
  // character's box, even of a page that has none.
  if (wanted.empty() || chars.size() < wanted.size()) return std::nullopt;
  // Tries each start in turn, code point by code point and minding case: "AB" in "AAB" fails at 0,
  // matches at 1 and returns the box of the second A.
  for (std::size_t i = 0; i + wanted.size() <= chars.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < wanted.size() && match; ++k) match = chars[i + k].ch == wanted[k];
    if (match) return chars[i];
  }
  return std::nullopt;
}

void edit_self_test(SelfTestContext& ctx) {
  // The redaction group comes first and the white-out and image group last.
  edit_text_self_test(ctx);
}

void edit_text_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Edit › Text");
  const std::string sample = core::build_sample_pdf();
  auto opened =
      selftest_open_fixture(ctx, std::vector<std::uint8_t>(sample.begin(), sample.end()), "engine-sample.pdf");
  if (!opened) return;
  EditTestDoc d{std::move(*opened), {}};
  PdfWorker& worker = *ctx.app.worker;

  edit_begin_text_at(d.ref(ctx), 0, 90, 654, false);
  {
    // Null when the click opened no editor; the tests below then stop at their first term, and the
    // check fails without reading through it.
    const TextEditing* e = d.edit.editor ? &*d.edit.editor : nullptr;
    const bool found = e && e->replace && e->text == "Public line" && e->font == "Helvetica" &&
                       std::fabs(e->size - 14) < 0.01 && std::fabs(e->origin[0] - 72) < 0.01 && !d.edit.font_notice;
    selftest_check(ctx, "a click on a line finds it, its font, size and origin", found, editor_state(d.edit));
  }

  // Stays empty both when the commit succeeds and when no editor was open; the page text in the
  // next check tells the two apart.
  std::optional<std::string> committed;
  if (d.edit.editor) {
    d.edit.editor->text = "Changed line";
    committed = edit_commit_text(d.ref(ctx));
  }
  const std::string changed = page_text(ctx, d, 0);
  // The account line must still be there, which shows that only the clicked line was replaced.
  selftest_check(ctx, "Return replaces the line",
                 !committed && has(changed, "Changed line") && !has(changed, "Public line") &&
                     has(changed, "Account number 1234-5678"),
                 debug_quoted(changed));

  {
    auto box = text_first_char_box(*worker_page_chars(worker, d.doc.file, 0), "Changed");
    // Compares the box of the letter C with the old start, not one origin with another, so it
    // allows 2 across and 5 up or down where the origin was held to 0.01.
    selftest_check(ctx, "the new line starts where the old one did",
                   box && std::fabs(box->x0 - 72) < 2 && std::fabs(box->y0 - 650) < 5,
                   box ? fmt::format("[{} {} {} {}]", box->x0, box->y0, box->x1, box->y1) : "not found");
  }

  {
    const auto path = ctx.folder / "edit-text.pdf";
    const bool saved = save_doc_to(ctx.app, d.doc.file, d.doc.status, path);
    // Reads the bytes written to disk, not the open document, so the change must have reached the
    // file.
    auto texts = worker_bytes_page_texts(worker, selftest_read_file(path), std::nullopt);
    // The page count and the number of texts are tested before the first text is read, so a short
    // result fails the check and nothing more.
    const bool ok = saved && texts && texts->page_count == 2 && texts->texts.size() == 2 &&
                    has(texts->texts[0], "Changed line") && !has(texts->texts[0], "Public line");
    selftest_check(ctx, "the saved file reads back with the changed line", ok,
                   saved ? selftest_debug_page_texts(texts) : "the save failed");
  }

  edit_begin_text_at(d.ref(ctx), 1, 80, 603, false);
  selftest_check(ctx, "a font that can't be reused is named in the hint",
                 d.edit.font_notice == "Changed text uses Helvetica: the original font (MysteryFont) can’t be reused.",
                 d.edit.font_notice ? debug_quoted(*d.edit.font_notice) : "no hint");

  edit_escape(d.edit);
  // The notice has to go along with the editor, or it would outlast the line it speaks of.
  selftest_check(ctx, "Esc cancels without a change", !d.edit.editor && !d.edit.font_notice, "");

  selftest_check(ctx, "standard fonts map by style",
                 base14_font_name("ABCDEF+Georgia-Italic") == "Times-Italic" &&
                     base14_font_name("Calibri-Bold") == "Helvetica-Bold" && base14_font_name("Consolas") == "Courier",
                 "");

  // Taken before the refused attempt, which must leave the number of undo steps as it was.
  const std::size_t steps = d.doc.file.undo.size();
  edit_begin_text_at(d.ref(ctx), 0, 300, 120, true);
  std::optional<std::string> refused;
  if (d.edit.editor) {
    // Cyrillic letters have no code in WinAnsi. The refusal must also leave the editor open, as
    // the next step types into it without another click.
    d.edit.editor->text = "Письмо";
    refused = edit_commit_text(d.ref(ctx));
  }
  selftest_check(ctx, "text outside WinAnsi is refused with a plain message",
                 refused && has(*refused, "can’t be written with the standard fonts") && d.edit.editor &&
                     d.doc.file.undo.size() == steps,
                 refused ? debug_quoted(*refused) : "no message");

  std::optional<std::string> added;
  if (d.edit.editor) {
    // The en dash and the euro sign lie outside Latin-1 but do have WinAnsi codes, so this text
    // must be accepted.
    d.edit.editor->text = "New words – €5";
    added = edit_commit_text(d.ref(ctx));
  }
  const std::string with_new = page_text(ctx, d, 0);
  selftest_check(ctx, "a click on empty space adds new text",
                 !added && has(with_new, "New words – €5") && newest_label(d.doc.file) == "Add Text",
                 debug_quoted(with_new));

  // Closes the document in the worker only after the last check that reads pages through it.
  worker_close(worker, d.doc.file.id);
}

}  // namespace norvane
