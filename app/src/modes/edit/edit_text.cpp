/*
 * Takes a click on a page to an open text editor, and the typed text to a batch of edit
 * operations. A click commits the open editor first, then open_on_line fills a new one from the
 * page's runs and characters, with open_new_text as the fallback when no line is there. While page
 * data is still being read the click is kept in line_click, and edit_line_click_poll tries it
 * again. A commit empties the editor slot and refills it only when a character can't be encoded,
 * so callers look at doc.edit.editor afterwards to learn whether the text was refused.
 */
#include "modes/edit/edit_text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "documents/doc_changes.h"
#include "documents/doc_tasks.h"
#include "documents/tabs.h"
#include "fonts_standard.h"
#include "modes/edit/edit_fonts.h"
#include "modes/edit/page_objects.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "view/page_facts.h"
#include "view/view_search.h"

namespace norvane {

namespace {

// NaN and infinity have no form in JSON, so they are written as null.
nlohmann::json number(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(); }

// A box is x0, y0, x1, y1. `grow` widens it on all four sides, and a point on the widened edge
// still counts.
bool box_holds(const core::Box& b, double grow, double x, double y) {
  return b[0] - grow <= x && x <= b[2] + grow && b[1] - grow <= y && y <= b[3] + grow;
}

// The runs that make one line with the hit: same angle, same baseline within 0.35 of
// the larger size, and less than 1.2 sizes apart from what is collected so far.
std::vector<const TextRun*> collect_line(const std::vector<const TextRun*>& candidates, const TextRun* hit) {
  std::vector<const TextRun*> line{hit};
  std::vector<bool> taken(candidates.size(), false);
  // The hit is itself one of the candidates; marking it by its address keeps it from joining its
  // own line twice.
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i] == hit) taken[i] = true;
  double left = hit->bbox[0], right = hit->bbox[2];
  // Each run added widens the span, which can bring a run passed over earlier within reach, so the
  // passes go on until one adds nothing. With size 10 (limit 12), a hit spanning 100 to 150 and
  // runs at 175–200 and 155–165 in that order, the first pass rejects the gap of 25 and takes the
  // second run; the next pass sees a gap of 10 and takes the first.
  for (bool added = true; added;) {
    added = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (taken[i]) continue;
      const TextRun* q = candidates[i];
      const double m = std::isnan(q->size) ? hit->size : std::max(hit->size, q->size);
      // Angle and baseline are compared with the hit, not with the last run added, so small
      // differences can't add up along the line. The gap is negative for runs that overlap the
      // span, so those pass the distance test.
      if (std::fabs(q->angle - hit->angle) < 1 && std::fabs(q->origin[1] - hit->origin[1]) < 0.35 * m &&
          std::max(q->bbox[0] - right, left - q->bbox[2]) < 1.2 * m) {
        taken[i] = true;
        line.push_back(q);
        left = std::min(left, q->bbox[0]);
        right = std::max(right, q->bbox[2]);
        added = true;
      }
    }
  }
  return line;
}

// How a click's line went: the editor opened on it, there is no line under the point,
// or what it needs is still being read.
enum class LineOpen { Opened, NoLine, Waiting };

// Opens the editor on the line under the point, once the page's objects and characters
// are in.
LineOpen open_on_line(EditDocRef doc, std::uint64_t page, double x, double y) {
  // A change still queued (the text just committed, say) makes the version the click
  // is meant for.
  if (!edit_waits(doc) && doc_busy(*doc.owner)) return LineOpen::Waiting;
  // Two kinds of nothing come back here: no value means the listing is not in yet and the click
  // waits, while a null reference means the page couldn't be listed and counts as having no line.
  const std::optional<PageObjectsRef> listed = edit_page_objects_when_ready(doc, page);
  if (!listed) return LineOpen::Waiting;
  const PageObjectsRef& objects = *listed;
  if (!objects || objects->texts.empty()) return LineOpen::NoLine;
  std::vector<const TextRun*> candidates;
  // Invisible runs and runs of size 0.5 or less can't be hit and can't join a line. A NaN size
  // fails the comparison too.
  for (const TextRun& run : objects->texts)
    if (!run.invisible && run.size > 0.5) candidates.push_back(&run);
  auto hit = std::find_if(candidates.begin(), candidates.end(),
                          [&](const TextRun* r) { return box_holds(r->bbox, 1.5, x, y); });
  if (hit == candidates.end()) return LineOpen::NoLine;
  PageCharsRef chars = edit_waits(doc) ? worker_page_chars(doc.worker, doc.file, page)
                                       : chars_when_ready(doc.worker, doc.file, doc.owner->view.facts, page);
  if (!chars) return LineOpen::Waiting;
  std::vector<const TextRun*> line = collect_line(candidates, *hit);
  // Ordering must come before `lead` is taken: the first run of the ordered line gives the editor
  // its origin, size, colour, font and angle, whichever run was clicked.
  edit_line_order(line);
  const TextRun& lead = *line.front();
  PageBox box{line[0]->bbox[0], line[0]->bbox[1], line[0]->bbox[2], line[0]->bbox[3]};
  for (const TextRun* r : line) {
    box.x0 = std::min(box.x0, r->bbox[0]);
    box.y0 = std::min(box.y0, r->bbox[1]);
    box.x1 = std::max(box.x1, r->bbox[2]);
    box.y1 = std::max(box.y1, r->bbox[3]);
  }
  const double h = box.y1 - box.y0;
  // Characters are picked by their centres, so cutting a fifth of the height off the top and
  // bottom keeps out neighbouring lines that touch the box. A box from y 100 to 112 takes centres
  // from 102.4 to 109.6.
  std::string text = chars_text_in_rect(*chars, box.x0 - 0.5, box.y0 + 0.2 * h, box.x1 + 0.5, box.y1 - 0.2 * h);
  TextEditing editor;
  editor.page = page;
  editor.origin = lead.origin;
  editor.size = lead.size;
  editor.color = lead.color;
  editor.font = base14_font_name(lead.font);
  editor.rotation = lead.angle;
  editor.text = text;
  // The starting text is kept beside the editable one so that edit_text_batch can tell an
  // untouched line from a changed one.
  editor.original = std::move(text);
  editor.replace = box;
  editor.focus_frames = 2;
  // Needs both the run's own font and the one chosen for the editor, so it is made before `editor`
  // is moved away.
  doc.edit.font_notice = font_notice_text(lead.font, editor.font);
  doc.edit.editor = std::move(editor);
  return LineOpen::Opened;
}

// Opens the editor on new text at the point, in the remembered style.
void open_new_text(EditDocRef doc, std::uint64_t page, double x, double y) {
  const EditTextStyle style = edit_text_style_load(doc.prefs, doc.edit.style);
  doc.edit.font_notice.reset();
  TextEditing editor;
  editor.page = page;
  // The click marks a point within the letters, not the baseline. With y upwards, size 12 at y 500
  // puts the baseline at 490.4. `replace` stays unset, which is what marks the text as new.
  editor.origin = {x, y - 0.8 * style.size};
  editor.size = style.size;
  editor.color = palette_colour(style.color).rgb;
  editor.font = text_style_font(style);
  const auto& pages = doc.file.info.pages;
  // New text starts at the page's own rotation; a page index beyond the list gives 0.
  editor.rotation = page < pages.size() ? pages[page].rotation : 0;
  editor.focus_frames = 2;
  doc.edit.editor = std::move(editor);
}

}  // namespace

std::string chars_text_in_rect(std::span<const PageChar> chars, double x0, double y0, double x1, double y1) {
  // The width test also drops a box whose x values are NaN.
  auto counts = [&](const PageChar& c) {
    if (!(c.x0 < c.x1)) return false;
    const double cx = (static_cast<double>(c.x0) + c.x1) / 2, cy = (static_cast<double>(c.y0) + c.y1) / 2;
    return x0 <= cx && cx <= x1 && y0 <= cy && cy <= y1;
  };
  auto first = std::find_if(chars.begin(), chars.end(), counts);
  if (first == chars.end()) return {};
  // base() of the reverse hit points one past the last character that counts, so the loop includes
  // it. Characters between the two ends are taken even if they don't count themselves, which is
  // how line breaks with empty boxes still separate words.
  auto last = std::find_if(chars.rbegin(), chars.rend(), counts).base();
  std::string text;
  bool space = false;
  for (auto it = first; it != last; ++it) {
    std::uint32_t ch = it->ch == '\r' || it->ch == '\n' ? ' ' : it->ch;
    if (ch == ' ') {
      // For "a", "\r", "\n", "b" the "\r" is written as a space and the "\n" skipped, giving "a
      // b".
      if (space) continue;
      space = true;
    } else {
      space = false;
    }
    append_utf8(text, ch);
  }
  return search_trim(text);
}

void edit_begin_text_at(EditDocRef doc, std::uint64_t page, double x, double y, bool new_only) {
  edit_commit_text(doc);
  // A new click replaces one still waiting, so at most one is ever pending.
  doc.edit.line_click.reset();
  if (doc.edit.editor) return;  // refused for its characters: it stays to be corrected
  if (!new_only) {
    switch (open_on_line(doc, page, x, y)) {
      case LineOpen::Opened: return;
      case LineOpen::Waiting: doc.edit.line_click = WaitingPoint{page, x, y}; return;
      case LineOpen::NoLine: break;
    }
  }
  open_new_text(doc, page, x, y);
}

void edit_line_click_poll(EditDocRef doc) {
  if (!doc.edit.line_click) return;
  const WaitingPoint at = *doc.edit.line_click;
  // An editor opened meanwhile takes precedence over the old click, and a page that no longer
  // exists can't be opened on.
  if (doc.edit.editor || at.page >= doc.file.page_count()) {
    doc.edit.line_click.reset();
    return;
  }
  switch (open_on_line(doc, at.page, at.x, at.y)) {
    case LineOpen::Opened: break;
    // Leaves line_click set, so the next poll tries again.
    case LineOpen::Waiting: return;
    case LineOpen::NoLine: open_new_text(doc, at.page, at.x, at.y); break;
  }
  doc.edit.line_click.reset();
}

std::optional<TextBatch> edit_text_batch(const TextEditing& e) {
  const bool empty = search_trim(e.text).empty();
  nlohmann::json add = {{"op", "add_text"},
                        {"page", e.page},
                        {"x", number(e.origin[0])},
                        {"y", number(e.origin[1])},
                        {"size", number(e.size)},
                        {"font", e.font},
                        {"color", {number(e.color[0]), number(e.color[1]), number(e.color[2])}},
                        {"text", e.text},
                        {"rotation", number(e.rotation)}};
  if (e.replace) {
    // Tested before the text is checked for being blank, so a line left as it was makes no undo
    // step.
    if (e.text == e.original) return std::nullopt;
    const PageBox& r = *e.replace;
    nlohmann::json remove = {
        {"op", "remove_text"},
        {"page", e.page},
        {"rects", {{number(r.x0 - 0.5), number(r.y0 - 0.5), number(r.x1 + 0.5), number(r.y1 + 0.5)}}}};
    if (empty) return TextBatch{nlohmann::json::array({remove}), "Delete Text"};
    // The removal is listed before the addition because the new text usually lands inside the
    // rectangle being cleared.
    return TextBatch{nlohmann::json::array({remove, add}), "Edit Text"};
  }
  if (empty) return std::nullopt;
  return TextBatch{nlohmann::json::array({add}), "Add Text"};
}

std::optional<std::string> edit_commit_text(EditDocRef doc) {
  if (!doc.edit.editor) return std::nullopt;
  TextEditing editor = std::move(*doc.edit.editor);
  // Moving out of the optional leaves it engaged, so it has to be reset for the editor to count as
  // closed.
  doc.edit.editor.reset();
  std::optional<TextBatch> batch = edit_text_batch(editor);
  if (!batch) {
    if (editor.replace) doc.edit.font_notice.reset();
    return std::nullopt;
  }
  const core::WinAnsiResult encoded = core::encode_win_ansi(editor.text);
  if (const auto* refused = std::get_if<char32_t>(&encoded)) {
    std::string ch;
    append_utf8(ch, static_cast<std::uint32_t>(*refused));
    std::string message =
        "“" + ch + "” can’t be written with the standard fonts. Use Latin letters, digits and common punctuation.";
    set_status(doc.status, message);
    editor.focus_frames = 2;
    // Returns before the font notice is cleared, so the notice comes back with the reopened
    // editor.
    doc.edit.editor = std::move(editor);
    return message;
  }
  doc.edit.font_notice.reset();
  if (doc.shared && doc.owner) {
    // Shared with the callback so that it outlives this call. If the callback runs only after the
    // return, the answer is none and an error shows in the status line alone.
    auto outcome = std::make_shared<std::optional<std::string>>();
    doc_apply_ops(*doc.shared, *doc.owner, batch->label, std::move(batch->ops),
                  [outcome](AppShared&, Doc& doc, Expected<nlohmann::json> applied) {
                    if (applied) return;
                    set_status(doc.status, applied.error());
                    *outcome = applied.error();
                  });
    return *outcome;
  }
  Expected<nlohmann::json> applied = worker_apply_ops(doc.worker, doc.file, batch->label, std::move(batch->ops));
  if (!applied) {
    set_status(doc.status, applied.error());
    return applied.error();
  }
  return std::nullopt;
}

void edit_set_tool(EditDocRef doc, EditTool tool) {
  if (doc.edit.tool == tool) return;
  edit_commit_text(doc);
  if (doc.edit.editor) return;  // refused for its characters: kept to be corrected
  // The commit has already closed the editor; this also drops a waiting click and the font notice.
  edit_reset_state(doc.edit);
  doc.edit.selection.reset();
  doc.edit.drag = DragNone{};
  doc.edit.tool = tool;
}

void edit_commit_pending(EditDocRef doc) {
  // Unlike in edit_set_tool, a refused text doesn't stop the rest from being dropped.
  edit_commit_text(doc);
  doc.edit.selection.reset();
  doc.edit.drag = DragNone{};
  // Clicks that wait for their page's objects were made for the mode being left.
  doc.edit.line_click.reset();
  doc.edit.image_click.reset();
  doc.edit.reselect.reset();
  // Apply Redactions, waiting for its pages' text, stays waiting: edit_redaction_poll
  // carries it out once the text is in, in whatever mode, and a save waits for it.
}

}  // namespace norvane
