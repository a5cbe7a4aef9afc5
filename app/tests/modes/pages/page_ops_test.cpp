/*
 * Runs page changes on a five-page PDF through a worker and checks the page order, rotations,
 * selection, undo labels and messages that result. The fixture opens the document, the pages_*_now
 * calls change it and hand back their answer, and the helpers read the outcome partly from the
 * PDF's own text and partly from the state kept in Doc. Written files are also checked with
 * outside programs. Steps within a test build on the pages left by the step before, so adding or
 * moving a call shifts the numbers expected after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/app_state.h"
#include "documents/doc_changes.h"
#include "modes/pages/extract_split.h"
#include "modes/pages/page_ops_now.h"
#include "modes/pages/pages_automation.h"
#include "modes/pages/pages_selftest.h"
#include "pdf/doc_calls.h"
#include "pdf/page_change_jobs.h"
#include "pdf_fixtures.h"
#include "samples/sample_test_jobs.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using Pages = std::vector<std::uint64_t>;

// Builds a PDF with one page for each letter, its text being "Marker A" and so on. The pages whose
// zero-based index is in wide come out landscape, 792 by 612.
std::vector<std::uint8_t> markers(PdfWorker& worker, std::vector<std::string> letters,
                                  std::vector<std::uint64_t> wide) {
  for (auto& l : letters) l = "Marker " + l;
  return worker_call_sync(worker, markers_pdf_job(std::move(letters), std::move(wide))).value();
}

// A page without a marker counts as '-', which is how blank and picture pages show up in strings
// such as "AB-CDE".
char letter_of(const std::string& text) { return marker_letter(text).front(); }

// Gives each test its own worker and a fresh document with pages A to E, of which B (index 1) is
// landscape. The tests rely on that one page to see whether a size was copied.
class PageOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.worker = test::spawn_worker();
    app.automation_on = true;
    doc.file = test::open_doc(*app.worker, markers(*app.worker, {"A", "B", "C", "D", "E"}, {1}));
    doc.mode = Mode::Pages;
  }
  // Asks the worker for the text of every page, so it shows the order in the PDF itself, while
  // rotations() reads the page info held in doc.file. A change has to update both for the tests to
  // pass.
  std::string letters() {
    std::string out;
    for (std::uint64_t i = 0; i < doc.file.page_count(); ++i)
      out += letter_of(page_chars_text(*worker_page_chars(*app.worker, doc.file, i)));
    return out;
  }
  std::vector<std::uint16_t> rotations() {
    std::vector<std::uint16_t> out;
    for (const PageInfo& p : doc.file.info.pages) out.push_back(p.rotation);
    return out;
  }
  // The empty check comes first because back() on an empty container is undefined.
  std::string last_label() { return doc.file.undo.empty() ? "" : doc.file.undo.back().label; }
  std::set<std::uint64_t>& selection() { return doc.pages.selection.pages; }

  AppShared app;
  Doc doc;
};

TEST_F(PageOpsTest, MoveIsOneUndoableStepAndTheSelectionFollows) {
  ASSERT_EQ(letters(), "ABCDE");
  ASSERT_EQ(pages_move_now(app, doc, {3}, 0).value(), true);
  EXPECT_EQ(letters(), "DABCE");
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{0}));
  EXPECT_EQ(doc.view.current_page, 0u);
  EXPECT_EQ(last_label(), "Move Page");
  EXPECT_EQ(doc.pages.first_changed, 0u);
  // Swapping with false undoes and with true redoes. This works on the PDF bytes directly, so only
  // the letters are compared here; the selection after an undo has its own test using
  // doc_undo_redo.
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  EXPECT_EQ(letters(), "ABCDE");
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, true).value());
  EXPECT_EQ(letters(), "DABCE");
  // Back to ABCDE, which the next steps start from.
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());

  // Rotations travel with their pages; a move onto itself keeps the last undo label.
  ASSERT_TRUE(pages_rotate_now(app, doc, {0}, 90));
  // Page 9 doesn't exist and is dropped, and gap 99 means the end. A and B land at 3 and 4, and A
  // takes its 90 degrees along to index 3.
  ASSERT_EQ(pages_move_now(app, doc, {0, 1, 9}, 99).value(), true);
  EXPECT_EQ(letters(), "CDEAB");
  EXPECT_EQ(rotations(), (std::vector<std::uint16_t>{0, 0, 0, 90, 0}));
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{3, 4}));
  EXPECT_EQ(last_label(), "Move Pages");
  const auto version = doc.file.version;
  // Gap 2 lies inside the moved block 1 to 2, so the order stays as it was. The answer is false
  // rather than an error, with no new undo step and no new version.
  EXPECT_EQ(pages_move_now(app, doc, {1, 2}, 2).value(), false);
  EXPECT_EQ(last_label(), "Move Pages");
  EXPECT_EQ(doc.file.version, version);
  EXPECT_STREQ(pages_move_report(false), "nothing to move");
}

TEST_F(PageOpsTest, RotateDeleteAndInsertBlank) {
  // Rotations are kept within 0 to 359, so 0 − 90 is stored as 270.
  ASSERT_TRUE(pages_rotate_now(app, doc, {0}, -90));
  EXPECT_EQ(rotations()[0], 270);
  EXPECT_EQ(last_label(), "Rotate Left");
  // A page listed twice is turned twice: 0 + 90 + 90 = 180.
  ASSERT_TRUE(pages_rotate_now(app, doc, {2, 2}, 90));
  EXPECT_EQ(rotations()[2], 180);
  EXPECT_EQ(last_label(), "Rotate Right");

  // The blank page copies the landscape page before it.
  doc.mode = Mode::View;
  // The page goes in after index 1, and the answer is the index of the new page, 2.
  ASSERT_EQ(pages_insert_blank_now(app, doc, 1).value(), 2u);
  EXPECT_EQ(letters(), "AB-CDE");
  const PageInfo blank = doc.file.info.pages[2];
  EXPECT_EQ(blank.x1 - blank.x0, 792);
  EXPECT_EQ(blank.y1 - blank.y0, 612);
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{2}));
  ASSERT_TRUE(doc.view.pending_jump);  // outside Pages mode the view goes to it
  EXPECT_EQ(doc.view.pending_jump->page, 2u);
  EXPECT_EQ(last_label(), "Insert Page");
  doc.mode = Mode::Pages;
  EXPECT_EQ(pages_insert_blank_now(app, doc, 99).value(), 6u);  // after the last page
  EXPECT_EQ(doc.pages.scroll_to_page, 6u);

  // Both blank pages go, though listed out of order. The selection moves to index 2, the lowest
  // one deleted, where C now stands.
  EXPECT_EQ(pages_delete_now(app, doc, {6, 2}).value(), "Deleted 2 pages.");
  EXPECT_EQ(letters(), "ABCDE");
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{2}));
  EXPECT_EQ(last_label(), "Delete Pages");
  EXPECT_EQ(pages_delete_now(app, doc, {4}).value(), "Deleted 1 page.");
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{3}));  // the new last page

  // Kept to show that a refused delete leaves neither a new version nor an undo step.
  const auto version = doc.file.version;
  const auto steps = doc.file.undo.size();
  auto all = pages_delete_now(app, doc, {0, 1, 2, 3});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error(), "A PDF needs at least one page.");
  EXPECT_EQ(doc.file.version, version);
  EXPECT_EQ(doc.file.undo.size(), steps);
  // Pages past the end are ignored, and with none left the answer is an empty sentence, not an
  // error.
  EXPECT_EQ(pages_delete_now(app, doc, {40}).value(), "");
}

TEST_F(PageOpsTest, InsertFilesAndPictures) {
  const fs::path dir = test::temp_folder("pages-insert");
  test::write_file(dir / "two.pdf", markers(*app.worker, {"X", "Y"}, {}));
  test::write_file(dir / "photo.png", test::grey_png(400, 300, 90));
  // Two PDF pages and one picture go in at gap 2 in the order given, filling indexes 2 to 4. The
  // picture page measures one point per pixel, 400 by 300.
  ASSERT_EQ(pages_insert_files_now(app, doc, {dir / "two.pdf", dir / "photo.png"}, 2).value(), "Added 3 pages.");
  EXPECT_EQ(letters(), "ABXY-CDE");
  const PageInfo picture = doc.file.info.pages[4];
  EXPECT_EQ(picture.x1 - picture.x0, 400);
  EXPECT_EQ(picture.y1 - picture.y0, 300);
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(last_label(), "Insert Pages");

  // A file that can't be added alone: nothing changes, and the sentence says what is
  // wrong with it as opening does.
  test::write_file(dir / "zero.pdf", {});
  // The link names itself as its target, so following it never reaches a file.
  fs::create_symlink("loop.pdf", dir / "loop.pdf");
  test::write_file(dir / "locked.pdf", test::qpdf_encrypt(test::to_bytes(test::blank_pdf(1)), "pw", "owner"));
  const std::pair<const char*, std::string> alone[] = {
      {"missing.pdf", (dir / "missing.pdf").string() + " doesn’t exist."},
      {"loop.pdf", (dir / "loop.pdf").string() + " is a link that points to itself or loops."},
      {"zero.pdf", "zero.pdf is empty."},
      {"locked.pdf", "Couldn’t add locked.pdf: protected or not readable."},
  };
  for (const auto& [name, error] : alone) {
    SCOPED_TRACE(name);
    auto refused = pages_insert_files_now(app, doc, {dir / name}, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), error);
    // Still the 5 original pages plus the 3 added above.
    EXPECT_EQ(doc.file.page_count(), 8u);
  }

  // Some files left out: the others stay inserted and the sentence names the rest.
  test::write_file(dir / "bad.pdf", std::vector<std::uint8_t>{'n', 'o'});
  // The good file goes in at the end although it stands between two bad ones. The sentence doesn't
  // follow the order given: locked.pdf is named before bad.pdf.
  EXPECT_EQ(pages_insert_files_now(app, doc, {dir / "bad.pdf", dir / "two.pdf", dir / "locked.pdf"}, 99).value(),
            "Couldn’t add locked.pdf: protected or not readable. bad.pdf isn’t a PDF file.");
  EXPECT_EQ(letters(), "ABXY-CDEXY");
  // Two undos are enough because each successful call is one step, however many files it took, and
  // the refused calls added none.
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  EXPECT_EQ(letters(), "ABCDE");
}

// An undo of a page change gives back the pages chosen before it and the current page,
// never the pages the change made (gone, or others in their place); a redo gives the
// change's own selection again. A turn leaves the selection to the person.
TEST_F(PageOpsTest, UndoGivesBackTheSelectionFromBeforeAndRedoTheChangesOwn) {
  const fs::path dir = test::temp_folder("pages-undo-place");
  test::write_file(dir / "three.pdf", markers(*app.worker, {"X", "Y", "Z"}, {}));
  // Each case holds a change and, in made, the selection expected right after it and again after a
  // redo.
  const struct {
    const char* what;
    std::function<bool()> change;
    std::set<std::uint64_t> made;
  } cases[] = {
      {"pages from a file", [&] { return !!pages_insert_files_now(app, doc, {dir / "three.pdf"}, 3); }, {3, 4, 5}},
      {"blank page", [&] { return !!pages_insert_blank_now(app, doc, 2); }, {3}},
      {"move", [&] { return !!pages_move_now(app, doc, {2}, 0); }, {0}},
      {"delete",
       [&] {
         return !!pages_delete_now(app, doc, {0, 1});
       },
       {0}},
  };
  // The cases share one document, and the last undo in the loop puts ABCDE back for the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pages_select_only(pages_sel(doc), 2);  // page 3 chosen
    ASSERT_TRUE(c.change());
    EXPECT_EQ(selection(), c.made);
    doc_undo_redo(app, doc, false);
    EXPECT_EQ(letters(), "ABCDE");
    EXPECT_EQ(selection(), (std::set<std::uint64_t>{2}));
    EXPECT_EQ(doc.pages.selection.anchor, 2u);
    EXPECT_EQ(doc.view.current_page, 2u);
    EXPECT_EQ(doc.pages.scroll_to_page, 2u);
    doc_undo_redo(app, doc, true);
    EXPECT_EQ(selection(), c.made);
    EXPECT_EQ(doc.view.current_page, *c.made.begin());
    doc_undo_redo(app, doc, false);
  }
  pages_select_only(pages_sel(doc), 2);
  ASSERT_TRUE(pages_rotate_now(app, doc, {2}, 90));
  // Another page is chosen after the turn, so the undo can be seen to leave that choice alone
  // instead of going back to page index 2.
  pages_select_only(pages_sel(doc), 4);
  doc_undo_redo(app, doc, false);
  EXPECT_EQ(rotations()[2], 0);
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{4}));
  EXPECT_EQ(doc.view.current_page, 4u);
}

// Runs a program that writes its result to out and returns the content of that file. The failure
// text holds no "Marker ", so a failed run yields no letters and the comparison in the caller
// fails.
std::string run_text(const std::vector<std::string>& args, const fs::path& out) {
  if (test::run_program(args) != 0) return "(failed)";
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(PageOpsTest, ExtractAndSplitWriteNewFilesOnly) {
  // The turn lets the extracted copy prove that it keeps rotations: C comes out at 180 and E at 0.
  ASSERT_TRUE(pages_rotate_now(app, doc, {2}, 180));
  const auto steps = doc.file.undo.size();
  const auto version = doc.file.version;
  const fs::path dir = test::temp_folder("pages-extract");
  const fs::path out = dir / "pages.pdf";
  EXPECT_EQ(pages_extract_now(app, doc, {2, 4}, out).value(), "Saved 2 pages as pages.pdf.");
  // qpdf exits with 0 only if the check finds neither errors nor warnings.
  EXPECT_EQ(test::run_program({"qpdf", "--check", out.string()}), 0);
  auto facts = worker_call_sync(*app.worker, PagesTestGeometryJob{test::read_file(out)}).value();
  ASSERT_EQ(facts.page_count, 2u);
  EXPECT_EQ(letter_of(facts.texts[0]), 'C');
  EXPECT_EQ(letter_of(facts.texts[1]), 'E');
  EXPECT_EQ(facts.rotations, (std::vector<std::uint16_t>{180, 0}));
  EXPECT_EQ(doc.file.undo.size(), steps);
  EXPECT_EQ(doc.file.version, version);

  // Without a path, the names of the parts are built from doc.file.name.
  doc.file.path.reset();
  doc.file.name = "Markers.pdf";
  const auto split = pages_split_now(app, doc, plan_split(5, false, 2, {}), dir).value();
  const std::vector<fs::path>& written = split.written;
  EXPECT_EQ(split.first_failure, "");
  EXPECT_EQ(join_paths_text(written),
            "Markers – part 1 (pages 1–2).pdf | Markers – part 2 (pages 3–4).pdf | Markers – part 3 (page 5).pdf");
  const std::vector<std::string> want = {"AB", "CD", "E"};
  // Both sizes bound the loop because the name check above doesn't stop the test when it fails.
  for (std::size_t i = 0; i < written.size() && i < want.size(); ++i) {
    EXPECT_EQ(test::run_program({"qpdf", "--check", written[i].string()}), 0);
    const std::string text = run_text({"pdftotext", written[i].string(), (dir / "t.txt").string()}, dir / "t.txt");
    std::string got;
    // "Marker " is 7 characters long, so the letter stands at + 7.
    for (std::size_t at = text.find("Marker "); at != std::string::npos; at = text.find("Marker ", at + 1))
      got += text[at + 7];
    EXPECT_EQ(got, want[i]) << written[i];
  }
  split_result_text(doc, split, 3, dir);
  EXPECT_EQ(doc.status->text, "Saved 3 files in " + dir.filename().string() + ".");
  // One file written out of 3 wanted gives the partial sentence, followed by the failure.
  split_result_text(doc, SplitFiles{{written[0]}, "The disk is full."}, 3, dir);
  EXPECT_EQ(doc.status->text, "Saved 1 of 3 files. The disk is full.");

  // A folder that can't be written: every part fails, the last error is the answer.
  auto refused = pages_split_now(app, doc, plan_split(5, false, 2, {}), "/proc/no-such-folder");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_EQ(doc.file.undo.size(), steps);
}

TEST_F(PageOpsTest, ChangesRunOnThePdfThreadAndAreTakenInLater) {
  app.tasks_wait = false;  // as in the window
  // The outer optional tells whether the callback has run, and the Expected inside holds its
  // answer. Sharing the pointer keeps both alive for a callback that runs later.
  auto deleted = std::make_shared<std::optional<Expected<std::string>>>();
  pages_delete(app, doc, {1}, [deleted](AppShared&, Doc&, Expected<std::string> r) { deleted->emplace(std::move(r)); });
  // Nothing of the answer is taken in yet, and the page takes no other change meanwhile.
  EXPECT_TRUE(doc_busy(doc));
  EXPECT_FALSE(deleted->has_value());
  EXPECT_EQ(doc.file.page_count(), 5u);
  EXPECT_TRUE(doc.file.undo.empty());
  const fs::path out = test::temp_folder("pages-async") / "page.pdf";
  // The extraction is refused too, although it would leave the document unchanged. Both messages
  // carry the label of the running change.
  for (auto refused : {pages_rotate_now(app, doc, {0}, 90).error(), pages_extract_now(app, doc, {0}, out).error()})
    EXPECT_EQ(refused, "Delete Page… Wait for it to finish.");
  EXPECT_FALSE(fs::exists(out));

  // Takes in the finished work and with it runs the callback; until then the document keeps its 5
  // pages.
  doc_tasks_finish(app, doc);
  ASSERT_TRUE(deleted->has_value());
  EXPECT_EQ(deleted->value().value(), "Deleted 1 page.");
  EXPECT_FALSE(doc_busy(doc));
  EXPECT_EQ(letters(), "ACDE");
  EXPECT_EQ(last_label(), "Delete Page");
  EXPECT_EQ(selection(), (std::set<std::uint64_t>{1}));

  // The written file is there once the answer is taken in.
  pages_extract_to_file(app, doc, {0}, out, {});
  doc_tasks_finish(app, doc);
  EXPECT_EQ(test::run_program({"qpdf", "--check", out.string()}), 0);
}

}  // namespace
}  // namespace norvane
