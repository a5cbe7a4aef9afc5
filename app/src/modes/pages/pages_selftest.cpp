/*
 * Checks the page rules on plain values first, then applies real edits to a five-page document and
 * reads the results back through the PDF worker and from saved files. Each test page carries the
 * text "Marker" and a letter, so a page order reads as a string such as "DABCE", with "-" for a
 * page without a marker. The checks share one document and build on each other: changes must leave
 * it as ABCDE with page C turned by 180, which extract_and_split expects. An added or moved step
 * therefore alters the expected values after it.
 */
#include "modes/pages/pages_selftest.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "base/folders.h"
#include "documents/save.h"
#include "modes/pages/extract_split.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/page_ops_now.h"
#include "modes/pages/page_rules.h"
#include "ops_document.h"
#include "pdf/page_change_jobs.h"
#include "platform/replace_file.h"
#include "samples/sample_test_jobs.h"
#include "selftest/selftest.h"
#include "text_utf8.h"

namespace norvane {

namespace fs = std::filesystem;

namespace {

// The element type must be one that fmt can format, which is why plan_text turns its ranges into
// strings first.
template <class T>
std::string list_text(const std::vector<T>& v) {
  return fmt::format("[{}]", fmt::join(v, ", "));
}

// Ranges are written as stored, zero-based with the end left out: {0, 2} reads "0..2" and means
// the first two pages.
std::string plan_text(const std::vector<PageRange>& plan) {
  std::vector<std::string> parts;
  for (const auto& [a, b] : plan) parts.push_back(fmt::format("{}..{}", a, b));
  return list_text(parts);
}

std::string set_text(const std::set<std::uint64_t>& s) { return fmt::format("{{{}}}", fmt::join(s, ", ")); }

// One page per text; `landscape` lists the zero-based pages made wider than tall. A failed job
// gives an empty vector in place of an error.
std::vector<std::uint8_t> markers_pdf(SelfTestContext& ctx, std::vector<std::string> texts,
                                      std::vector<std::uint64_t> landscape) {
  auto bytes = worker_call_sync(*ctx.app.worker, markers_pdf_job(std::move(texts), std::move(landscape)));
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// Reads the text of each page through the worker, so the string shows the order in the PDF itself
// and not just in the page list kept beside it.
std::string doc_letters(SelfTestContext& ctx, Doc& doc) {
  std::string out;
  for (std::uint64_t i = 0; i < doc.file.page_count(); ++i)
    out += marker_letter(page_chars_text(*worker_page_chars(*ctx.app.worker, doc.file, i)));
  return out;
}

std::vector<std::uint16_t> doc_rotations(const Doc& doc) {
  std::vector<std::uint16_t> out;
  for (const PageInfo& p : doc.file.info.pages) out.push_back(p.rotation);
  return out;
}

// The label of the latest undo step, or an empty string when there is none, as back() must not be
// called on an empty list.
std::string newest_label(const Doc& doc) { return doc.file.undo.empty() ? std::string() : doc.file.undo.back().label; }

// Works from the bytes on disk and not from the open document, so it shows what was really
// written.
Expected<PageFacts> page_facts(SelfTestContext& ctx, const fs::path& path) {
  auto bytes = read_document_file(path);
  if (!bytes) return unexpected(bytes.error());
  return worker_call_sync(*ctx.app.worker, PagesTestGeometryJob{std::move(*bytes)});
}

std::string facts_text(const Expected<PageFacts>& f) {
  if (!f) return "Err(" + debug_quoted(f.error()) + ")";
  std::vector<std::string> texts;
  for (const auto& t : f->texts) texts.push_back(debug_quoted(t));
  return fmt::format("({}, {}, {})", f->page_count, list_text(texts), list_text(f->rotations));
}

// An unreadable file gives an empty string, which matches no expected order, so the check that
// uses it fails.
std::string file_letters(SelfTestContext& ctx, const fs::path& path) {
  auto facts = page_facts(ctx, path);
  if (!facts) return {};
  std::string out;
  for (const auto& t : facts->texts) out += marker_letter(t);
  return out;
}

// Gives the error text or the value as the detail shown with a check. A string is returned as it
// is; any other type goes through fmt and must be formattable.
template <class T>
std::string outcome_text(const Expected<T>& r) {
  if (!r) return r.error();
  if constexpr (std::is_same_v<T, std::string>)
    return *r;
  else
    return fmt::format("{}", *r);
}

void order_rules(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Pages: order rules");
  using Pages = std::vector<std::uint64_t>;
  // The gap is counted in the order before the move: gap 0 is before the first page, and gap 5 of
  // 5 is after the last.
  const Pages forward = reorder_pages({3}, 0, 5);
  selftest_check(ctx, "moving a page forward", forward == Pages{3, 0, 1, 2, 4}, list_text(forward));
  const Pages to_end = reorder_pages({0, 1}, 5, 5);
  selftest_check(ctx, "moving pages to the end", to_end == Pages{2, 3, 4, 0, 1}, list_text(to_end));
  // Gap 2 lies between pages 1 and 2, which are both being moved, so they land where they were.
  selftest_check(ctx, "moving pages onto themselves changes nothing",
                 reorder_pages({1, 2}, 2, 5) == Pages{0, 1, 2, 3, 4}, "");
  const std::string spread = format_page_ranges({0, 2, 4});
  selftest_check(
      ctx, "labels",
      format_page_ranges({2}) == "page 3" && format_page_ranges({1, 2, 3}) == "pages 2–4" && spread == "pages 1, 3, 5",
      spread);
  // Five pages in twos leave a shorter last part, {4, 5}, with just the fifth page.
  const auto every = plan_split(5, false, 2, {});
  selftest_check(ctx, "split every 2 of 5", every == std::vector<PageRange>{{0, 2}, {2, 4}, {4, 5}}, plan_text(every));
  // In this form the listed pages are where parts begin: 0 and 3 give pages 0 to 2 and pages 3 to
  // 4. The step of 0 plays no part in the result expected.
  const auto at = plan_split(5, true, 0, {0, 3});
  selftest_check(ctx, "split at pages 1 and 4", at == std::vector<PageRange>{{0, 3}, {3, 5}}, plan_text(at));
  // Typed page numbers count from 1 and the result from 0, so "1,3-4" becomes 0, 2, 3, and "6" is
  // refused for a document of five.
  const auto parsed = parse_page_list("1,3-4", 5);
  selftest_check(ctx, "page lists", parsed && *parsed == Pages{0, 2, 3} && !parse_page_list("6", 5),
                 parsed ? list_text(*parsed) : parsed.error());

  const std::vector<std::pair<float, float>> sizes(7, {612, 792});
  const GridLayout g = grid_layout(sizes, 900, 180);
  bool gaps = false;
  // Needs at least two columns, as the points tested lie on the second card of the first row. With
  // a single column `gaps` stays false and the check fails.
  if (g.columns != 1) {
    const float y = g.rows[0].first + g.rows[0].second / 2;
    // The middle of the second card: the margin of 28, one column with its spacing of 20, then
    // half a column. Ten points to the left must give gap 1, before that page, and ten to the
    // right gap 2, after it.
    const float x = 28 + (g.column_width + 20) + g.column_width / 2;
    gaps = grid_drop_index(g, x - 10, y) == 1 && grid_drop_index(g, x + 10, y) == 2 &&
           grid_drop_index(g, 880, g.total_height - 5) == 7;
  }
  selftest_check(ctx, "the grid's drop gaps follow the pointer", gaps, fmt::format("{} columns", g.columns));
}

// Every edit is undone or reversed before the next group of checks, apart from the half turn of
// page C, which stays to show that rotations follow their page.
void changes(SelfTestContext& ctx, Doc& doc) {
  AppShared& app = ctx.app;
  const std::string abcde = "ABCDE";
  std::string got = doc_letters(ctx, doc);
  selftest_check(ctx, "test document reads A–E", got == abcde, got);

  (void)pages_rotate_now(app, doc, {0, 2}, 90);
  (void)pages_rotate_now(app, doc, {2}, 90);
  auto rot = doc_rotations(doc);
  selftest_check(ctx, "rotate right, twice on one page", rot == std::vector<std::uint16_t>{90, 0, 180, 0, 0},
                 list_text(rot));
  (void)pages_rotate_now(app, doc, {0}, -90);
  // Guards the index: with no pages the value 0 is used, and the label still has to match for the
  // check to pass.
  const std::uint16_t first = doc.file.page_count() ? doc.file.info.pages[0].rotation : 0;
  selftest_check(ctx, "rotate left turns it back", first == 0 && newest_label(doc) == "Rotate Left",
                 std::to_string(first));

  // Inserts after index 1, the landscape page B, so the new page is index 2 and should measure 792
  // by 612. It has no marker and reads as "-", giving "AB-CDE".
  auto blank = pages_insert_blank_now(app, doc, 1);
  got = doc_letters(ctx, doc);
  std::string third;
  bool sized = false;
  if (doc.file.page_count() >= 3) {
    const PageInfo& p = doc.file.info.pages[2];
    float w = p.x1 - p.x0, h = p.y1 - p.y0;
    // Sizes are compared as shown, so a quarter turn swaps them, as grid_page_sizes does for the
    // layout.
    if (p.rotation % 180 == 90) std::swap(w, h);
    third = fmt::format("{}×{}", w, h);
    sized = w == 792 && h == 612;
  }
  selftest_check(ctx, "insert a blank page sized like its neighbour",
                 blank && *blank == 2 && doc.file.page_count() == 6 && got == "AB-CDE" && sized,
                 fmt::format("{} {} {}", outcome_text(blank), got, third));
  selftest_check(ctx, "the new page is selected", doc.pages.selection.pages == std::set<std::uint64_t>{2},
                 set_text(doc.pages.selection.pages));

  auto deleted = pages_delete_now(app, doc, {2});
  got = doc_letters(ctx, doc);
  selftest_check(ctx, "delete a page", deleted && got == abcde, fmt::format("{} {}", outcome_text(deleted), got));

  // Kept to show that the refused deletion leaves the document untouched: neither version nor page
  // count may change.
  const std::uint64_t version = doc.file.version;
  auto all = pages_delete_now(app, doc, {0, 1, 2, 3, 4});
  selftest_check(ctx, "deleting every page is refused, and says why",
                 !all && all.error() == "A PDF needs at least one page." && doc.file.version == version &&
                     doc.file.page_count() == 5,
                 outcome_text(all));

  // Moving D to gap 0 gives DABCE, and the selection follows the page to index 0. The swaps after
  // it undo, redo and undo again, so the next move starts from ABCDE.
  auto moved = pages_move_now(app, doc, {3}, 0);
  got = doc_letters(ctx, doc);
  selftest_check(ctx, "move a page to the front",
                 moved && *moved && got == "DABCE" && doc.pages.selection.pages == std::set<std::uint64_t>{0},
                 fmt::format("{} {}", outcome_text(moved), got));
  (void)worker_swap_bytes(*app.worker, doc.file, false);
  got = doc_letters(ctx, doc);
  selftest_check(ctx, "undo puts the order back", got == abcde, got);
  (void)worker_swap_bytes(*app.worker, doc.file, true);
  got = doc_letters(ctx, doc);
  selftest_check(ctx, "redo moves it again", got == "DABCE", got);
  (void)worker_swap_bytes(*app.worker, doc.file, false);

  // A and B go behind E, giving CDEAB. C is now first, so its 180 comes first in the rotations,
  // and the moved pages are selected at 3 and 4.
  moved = pages_move_now(app, doc, {0, 1}, 5);
  got = doc_letters(ctx, doc);
  rot = doc_rotations(doc);
  selftest_check(ctx, "move two pages to the end; rotations travel with them",
                 moved && *moved && got == "CDEAB" && rot == std::vector<std::uint16_t>{180, 0, 0, 0, 0} &&
                     doc.pages.selection.pages == std::set<std::uint64_t>{3, 4},
                 fmt::format("{} {}", got, list_text(rot)));
  // Success with the value false means nothing had to move. No undo step may be added, since the
  // single undo after this check has to take back the move before it.
  auto same = pages_move_now(app, doc, {1, 2}, 2);
  selftest_check(ctx, "a move onto itself changes nothing", same && !*same && newest_label(doc) == "Move Pages",
                 outcome_text(same));
  (void)worker_swap_bytes(*app.worker, doc.file, false);

  const fs::path xy = ctx.folder / "pages-xy.pdf", photo = ctx.folder / "pages-photo.png";
  const std::vector<std::uint8_t> xy_bytes = markers_pdf(ctx, {"Marker X", "Marker Y"}, {});
  // One solid colour, three bytes a pixel: 400 × 300 × 3 is 360,000 bytes.
  std::vector<std::uint8_t> rgb(400 * 300 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 30, rgb[i + 1] = 120, rgb[i + 2] = 200;
  (void)platform::replace_file(xy, xy_bytes);
  (void)platform::replace_file(photo, selftest_rgb_png(400, 300, rgb));
  // Two pages from the PDF and one from the picture go in at gap 2 in the order given, so the
  // picture is index 4 of 8 and reads as "-". Its page should measure 400 by 300, one point per
  // pixel.
  auto added = pages_insert_files_now(app, doc, {xy, photo}, 2);
  got = doc_letters(ctx, doc);
  bool photo_size = false;
  if (doc.file.page_count() >= 5) {
    const PageInfo& p = doc.file.info.pages[4];
    photo_size = p.x1 - p.x0 == 400 && p.y1 - p.y0 == 300 && p.rotation == 0;
  }
  selftest_check(ctx, "insert a PDF and an image between pages",
                 added && *added == "Added 3 pages." && got == "ABXY-CDE" && photo_size,
                 fmt::format("{} {}", outcome_text(added), got));
  // The count must stay at 8, and the single undo after it must remove both files' pages, so a
  // failed insertion may not leave an undo step.
  auto missing = pages_insert_files_now(app, doc, {ctx.folder / "missing.pdf"}, 0);
  selftest_check(ctx, "a file that can't be read is refused", !missing && doc.file.page_count() == 8,
                 outcome_text(missing));
  (void)worker_swap_bytes(*app.worker, doc.file, false);
  got = doc_letters(ctx, doc);
  selftest_check(ctx, "undo removes the inserted pages", got == abcde, got);
}

void extract_and_split(SelfTestContext& ctx, Doc& doc) {
  AppShared& app = ctx.app;
  const fs::path out = ctx.folder / "pages-extract.pdf";
  // Takes C and E by index. The 180 expected for C was set in changes, so this check depends on
  // that function having run.
  auto extracted = pages_extract_now(app, doc, {2, 4}, out);
  auto facts = page_facts(ctx, out);
  const bool ok = extracted && facts && facts->page_count == 2 && facts->texts.size() == 2 &&
                  marker_letter(facts->texts[0]) == "C" && marker_letter(facts->texts[1]) == "E" &&
                  facts->rotations == std::vector<std::uint16_t>{180, 0};
  selftest_check(ctx, "extract saves the selected pages, rotations kept", ok,
                 fmt::format("{} {}", outcome_text(extracted), facts_text(facts)));
  selftest_check(ctx, "extracting leaves the document as it was",
                 doc.file.page_count() == 5 && newest_label(doc) != "Extract", std::to_string(doc.file.page_count()));

  const fs::path folder = ctx.folder / "pages-split";
  std::error_code ec;
  // The error-code form does not throw, so a failure here lets the run go on to the checks below.
  fs::create_directories(folder, ec);
  auto split = pages_split_now(app, doc, plan_split(5, false, 2, {}), folder);
  // Stays empty if the split failed, which then fails the comparison without a separate test.
  std::vector<std::string> names;
  if (split)
    for (const auto& p : split->written) names.push_back(file_name_text(p));
  selftest_check(ctx, "split every 2 pages names the parts",
                 names == std::vector<std::string>{"Markers – part 1 (pages 1–2).pdf",
                                                   "Markers – part 2 (pages 3–4).pdf", "Markers – part 3 (page 5).pdf"},
                 list_text(names));
  std::vector<std::string> parts;
  if (split)
    for (const auto& p : split->written) parts.push_back(file_letters(ctx, p));
  selftest_check(ctx, "each part reads back with its pages", parts == std::vector<std::string>{"AB", "CD", "E"},
                 list_text(parts));
  auto at_selected = pages_split_now(app, doc, plan_split(5, true, 0, {0, 3}), folder);
  parts.clear();
  if (at_selected)
    for (const auto& p : at_selected->written) parts.push_back(file_letters(ctx, p));
  selftest_check(ctx, "split at the selected pages", parts == std::vector<std::string>{"ABC", "DE"}, list_text(parts));

  (void)pages_move_now(app, doc, {4}, 1);
  (void)pages_rotate_now(app, doc, {1}, -90);
  // Saved after two more edits: E moved to gap 1 gives AEBCD, and turning it by -90 must be stored
  // as 270. C has shifted to index 3 and takes its 180 along.
  const fs::path saved_path = ctx.folder / "pages-saved.pdf";
  std::optional<StatusLine> status;
  const bool saved = save_doc_to(app, doc.file, status, saved_path);
  auto saved_facts = page_facts(ctx, saved_path);
  std::string letters;
  if (saved_facts)
    for (const auto& t : saved_facts->texts) letters += marker_letter(t);
  selftest_check(ctx, "a saved reorder and rotation read back in another reader",
                 saved && saved_facts && saved_facts->page_count == 5 && letters == "AEBCD" &&
                     saved_facts->rotations == std::vector<std::uint16_t>{0, 270, 0, 180, 0},
                 facts_text(saved_facts));

  // Stays empty if the file can't be read, can't be opened or makes QPDF throw. An empty optional
  // never equals 5, so each of these fails the check without stopping the run.
  std::optional<std::size_t> qpdf_pages;
  if (auto bytes = read_document_file(saved_path)) {
    if (auto parsed = core::open_document(*bytes, std::nullopt)) {
      try {
        qpdf_pages = QPDFPageDocumentHelper(*parsed.value().pdf).getAllPages().size();
      } catch (const std::exception&) {}
    }
  }
  selftest_check(ctx, "QPDF sees the same page count", qpdf_pages == 5u,
                 qpdf_pages ? std::to_string(*qpdf_pages) : std::string("none"));
  // Closes the document that pages_self_test opened, so nothing that needs the worker's copy may
  // come after this.
  worker_close(*app.worker, doc.file.id);
}

}  // namespace

std::string marker_letter(const std::string& text) {
  const std::size_t at = text.find("Marker ");
  // The marker is 7 characters long, so the letter starts at `at` + 7. "Marker B" is 8 long and
  // gives "B"; a text that ends with the marker, or lacks it, gives "-".
  if (at == std::string::npos || at + 7 >= text.size()) return "-";
  // Decoded before the first character is taken, so a letter of several bytes comes out whole.
  const auto rest = core::decode_utf8_lossy(std::string_view(text).substr(at + 7));
  std::string out;
  append_utf8(out, rest.empty() ? U'-' : rest.front());
  return out;
}

void pages_self_test(SelfTestContext& ctx) {
  order_rules(ctx);
  selftest_start_group(ctx, "Pages: changes");
  auto opened = selftest_open_fixture(
      ctx, markers_pdf(ctx, {"Marker A", "Marker B", "Marker C", "Marker D", "Marker E"}, {1}), "Markers.pdf");
  // Without the document the remaining groups can't run, so only the order rules have been checked
  // by then.
  if (!opened) return;
  Doc doc;
  doc.file = std::move(opened->file);
  // Set by hand because this Doc is built here and not by the app's own opening path.
  doc.mode = Mode::Pages;
  changes(ctx, doc);
  selftest_start_group(ctx, "Pages: extract and split");
  extract_and_split(ctx, doc);
}

}  // namespace norvane
