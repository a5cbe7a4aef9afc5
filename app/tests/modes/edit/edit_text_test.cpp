#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_tasks.h"
#include "documents/tabs.h"
#include "modes/edit/edit_doc.h"
#include "modes/edit/edit_text.h"
#include "modes/edit/page_objects.h"
#include "modes/edit/redaction.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "sample_engine.h"
#include "test_support.h"
#include "view/page_facts.h"

namespace norvane {
namespace {

// An open document with Edit mode's state, as the window keeps them.
struct EditDoc {
  EditDoc(PdfWorker& w, std::vector<std::uint8_t> bytes) : worker(w), file(test::open_doc(w, std::move(bytes))) {}
  PdfWorker& worker;
  DocFile file;
  EditState edit;
  std::optional<StatusLine> status;
  Prefs prefs;
  EditDocRef ref() { return EditDocRef{worker, file, edit, status, prefs}; }
  std::string page_text(std::uint64_t page) { return page_chars_text(*worker_page_chars(worker, file, page)); }
};

std::vector<std::uint8_t> engine_sample() {
  const std::string s = core::build_sample_pdf();
  return {s.begin(), s.end()};
}

TEST(EditText, ChangingALineReplacesItWhereItWas) {
  auto w = test::spawn_worker();
  EditDoc d(*w, engine_sample());
  // 4 points above the baseline of "Public line": inside its box only once grown.
  edit_begin_text_at(d.ref(), 0, 90, 654, false);
  ASSERT_TRUE(d.edit.editor);
  const TextEditing& e = *d.edit.editor;
  EXPECT_TRUE(e.replace);
  EXPECT_EQ(e.text, "Public line");
  EXPECT_EQ(e.original, "Public line");
  EXPECT_EQ(e.font, "Helvetica");
  EXPECT_NEAR(e.size, 14, 0.01);
  EXPECT_NEAR(e.origin[0], 72, 0.01);
  EXPECT_FALSE(d.edit.font_notice);

  d.edit.editor->text = "Changed line";
  EXPECT_FALSE(edit_commit_text(d.ref()));
  EXPECT_FALSE(d.edit.editor);
  const std::string text = d.page_text(0);
  EXPECT_NE(text.find("Changed line"), std::string::npos) << text;
  EXPECT_EQ(text.find("Public line"), std::string::npos) << text;
  EXPECT_NE(text.find("Account number 1234-5678"), std::string::npos) << text;
  EXPECT_EQ(test::labels(d.file.undo), (std::vector<std::string>{"Edit Text"}));

  // The same line, unchanged: nothing applied, no step.
  edit_begin_text_at(d.ref(), 0, 80, 652, false);
  ASSERT_TRUE(d.edit.editor && d.edit.editor->replace);
  EXPECT_EQ(d.edit.editor->text, "Changed line");
  EXPECT_FALSE(edit_commit_text(d.ref()));
  EXPECT_EQ(d.file.undo.size(), 1u);

  // Emptied: the line goes, as "Delete Text".
  edit_begin_text_at(d.ref(), 0, 80, 652, false);
  ASSERT_TRUE(d.edit.editor);
  d.edit.editor->text = " ";
  EXPECT_FALSE(edit_commit_text(d.ref()));
  EXPECT_EQ(d.page_text(0).find("Changed line"), std::string::npos);
  EXPECT_EQ(test::labels(d.file.undo), (std::vector<std::string>{"Edit Text", "Delete Text"}));
}

TEST(EditText, AFontThatCantBeReusedIsNamedAndEscDropsTheText) {
  auto w = test::spawn_worker();
  EditDoc d(*w, engine_sample());
  edit_begin_text_at(d.ref(), 1, 80, 603, false);
  ASSERT_TRUE(d.edit.editor && d.edit.editor->replace);
  EXPECT_EQ(d.edit.editor->font, "Helvetica");
  EXPECT_EQ(d.edit.font_notice.value_or(""),
            "Changed text uses Helvetica: the original font (MysteryFont) can’t be reused.");
  d.edit.editor->text = "typed";
  EXPECT_TRUE(edit_escape(d.edit));
  EXPECT_FALSE(d.edit.editor);
  EXPECT_FALSE(d.edit.font_notice);
  EXPECT_TRUE(d.file.undo.empty());
}

TEST(EditText, TextTheStandardFontsCantWriteKeepsTheEditorAndAddsNoStep) {
  auto w = test::spawn_worker();
  EditDoc d(*w, engine_sample());
  edit_begin_text_at(d.ref(), 0, 300, 120, true);
  ASSERT_TRUE(d.edit.editor);
  EXPECT_FALSE(d.edit.editor->replace);
  d.edit.editor->text = "Привет";
  d.edit.editor->focus_frames = 0;
  auto error = edit_commit_text(d.ref());
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "“П” can’t be written with the standard fonts. Use Latin letters, digits and common punctuation.");
  EXPECT_EQ(d.status->text, *error);
  ASSERT_TRUE(d.edit.editor);
  EXPECT_EQ(d.edit.editor->text, "Привет");
  EXPECT_EQ(d.edit.editor->focus_frames, 2);
  EXPECT_TRUE(d.file.undo.empty());

  // A click elsewhere, a tool change or a commit before a save keep the text.
  edit_begin_text_at(d.ref(), 0, 400, 300, true);
  edit_set_tool(d.ref(), EditTool::Image);
  edit_commit_pending(d.ref());
  ASSERT_TRUE(d.edit.editor);
  EXPECT_EQ(d.edit.editor->text, "Привет");
  EXPECT_EQ(d.edit.editor->origin[0], 300);
  EXPECT_EQ(d.edit.tool, EditTool::Text);
  EXPECT_TRUE(d.file.undo.empty());

  d.edit.editor->text = "New words – €5";
  EXPECT_FALSE(edit_commit_text(d.ref()));
  EXPECT_NE(d.page_text(0).find("New words – €5"), std::string::npos);
  EXPECT_EQ(test::labels(d.file.undo), (std::vector<std::string>{"Add Text"}));
  edit_set_tool(d.ref(), EditTool::Image);
  EXPECT_EQ(d.edit.tool, EditTool::Image);
}

TEST(EditText, NewTextTakesTheStyleAndThePageRotation) {
  auto w = test::spawn_worker();
  EditDoc d(*w, test::to_bytes(test::make_pdf({test::PageSpec("", "/Rotate 90", 300, 400)})));
  d.prefs.extra["edit.text"] = nlohmann::json::parse(R"(["Serif", true, 20, 7])");
  edit_begin_text_at(d.ref(), 0, 100, 200, false);
  ASSERT_TRUE(d.edit.editor);
  const TextEditing& e = *d.edit.editor;
  EXPECT_FALSE(e.replace);
  EXPECT_EQ(e.font, "Times-Bold");
  EXPECT_EQ(e.size, 20);
  EXPECT_EQ(e.origin[0], 100);
  EXPECT_EQ(e.origin[1], 200 - 0.8 * 20);
  EXPECT_EQ(e.rotation, 90);
  EXPECT_EQ(e.color, palette_colour(2).rgb);
}

TEST(EditText, RunsOfOneLineAreEditedTogetherAndInvisibleTextIsNeverFound) {
  auto w = test::spawn_worker();
  // "Left" and "Right" about 5 points apart on one baseline; "Far" 100 points on; an
  // invisible run above.
  EditDoc d(*w, test::to_bytes(test::make_pdf({test::PageSpec(
                    "BT /F1 10 Tf 1 0 0 1 42 100 Tm (Right) Tj ET BT /F1 10 Tf 1 0 0 1 20 100 Tm (Left) Tj ET "
                    "BT /F1 10 Tf 1 0 0 1 190 100 Tm (Far) Tj ET BT 3 Tr /F1 10 Tf 1 0 0 1 20 150 Tm (Hidden) Tj ET",
                    "", 300, 200)})));
  edit_begin_text_at(d.ref(), 0, 50, 103, false);
  ASSERT_TRUE(d.edit.editor);
  ASSERT_TRUE(d.edit.editor->replace);
  EXPECT_EQ(d.edit.editor->text, "Left Right");
  EXPECT_NEAR(d.edit.editor->origin[0], 20, 0.01) << "the leading run is the leftmost";
  edit_reset_state(d.edit);
  edit_begin_text_at(d.ref(), 0, 25, 153, false);
  ASSERT_TRUE(d.edit.editor);
  EXPECT_FALSE(d.edit.editor->replace);
}

TEST(EditText, PageObjectsAreParsedOncePerVersion) {
  auto w = test::spawn_worker();
  EditDoc d(*w, engine_sample());
  PageObjectsRef first = edit_page_objects(d.ref(), 0);
  ASSERT_TRUE(first);
  const auto parsed = d.edit.objects.parse;
  PageObjectsRef second = edit_page_objects(d.ref(), 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(d.edit.objects.parse, parsed);
  EXPECT_EQ(edit_page_objects(d.ref(), 0), first);
  EXPECT_FALSE(edit_page_objects(d.ref(), 9)) << "a page that isn't there has no objects";

  edit_begin_text_at(d.ref(), 0, 300, 300, true);
  d.edit.editor->text = "x";
  ASSERT_FALSE(edit_commit_text(d.ref()));
  PageObjectsRef after = edit_page_objects(d.ref(), 0);
  ASSERT_TRUE(after);
  EXPECT_NE(d.edit.objects.parse, parsed);
  EXPECT_EQ(after->texts.size(), first->texts.size() + 1);
}

TEST(EditText, ListedPagesAreKeptWithinTheirBytesTheLongestUnusedLetGo) {
  const auto listing = [](std::uint64_t bytes) {
    auto objects = std::make_shared<core::PageObjects>();
    objects->texts.resize(bytes / sizeof(TextRun));
    return PageObjectsRef(objects);
  };
  PageObjectsCache cache;
  // Other pages asked for in between, as when the window scrolls on.
  const auto keep = [&](std::uint64_t page, PageObjectsRef objects) {
    cache.uses += kPageObjectsRecentAsks;
    return page_objects_keep(cache, page, std::move(objects));
  };
  const std::uint64_t each = kPageObjectsCacheBytes / 8;
  for (std::uint64_t page = 0; page < 8; ++page) keep(page, listing(each));
  EXPECT_EQ(cache.pages.size(), 7U) << "eight pages of an eighth each, with their entries, pass the bound";
  EXPECT_FALSE(cache.pages.count(0)) << "the first listed goes first";

  // A page asked for again is the last to go.
  cache.pages.at(1).used = cache.uses;
  keep(8, listing(each));
  EXPECT_TRUE(cache.pages.count(1));
  EXPECT_FALSE(cache.pages.count(2));
  EXPECT_LE(cache.bytes, kPageObjectsCacheBytes);

  // Pages asked for within the last asks (those in view) stay, past the bound.
  cache.pages.at(3).used = cache.uses;
  page_objects_keep(cache, 11, listing(each));
  EXPECT_TRUE(cache.pages.count(3));
  EXPECT_FALSE(cache.pages.count(4));

  // One listing past the bound is kept alone; a page that couldn't be listed is kept too.
  const PageObjectsRef huge = listing(kPageObjectsCacheBytes + 1);
  EXPECT_EQ(keep(9, huge), huge);
  ASSERT_EQ(cache.pages.size(), 1U);
  EXPECT_EQ(cache.pages.at(9).objects, huge);
  keep(10, nullptr);
  EXPECT_TRUE(cache.pages.count(10));
  EXPECT_FALSE(cache.pages.at(10).objects);
  EXPECT_EQ(cache.bytes, page_objects_bytes(nullptr)) << "re-kept or let go, the count follows what is held";
}

// Edit mode as the window runs it: what a click needs of the PDF thread is asked for and
// taken in on later frames; the window never waits for it.
class EditInTheWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    app.worker = test::spawn_worker();
    app.tasks_wait = false;  // as in the window
    doc.file = test::open_doc(
        *app.worker, test::to_bytes(test::make_pdf({test::PageSpec("BT /F1 10 Tf 1 0 0 1 42 100 Tm (Right) Tj ET "
                                                                   "BT /F1 10 Tf 1 0 0 1 20 100 Tm (Left) Tj ET",
                                                                   "", 300, 200)})));
  }
  EditDocRef ref() { return edit_doc_ref(app, doc); }
  // The window's frames, until the waiting click's editor opens.
  void frames_until_editor() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!doc.edit.editor && std::chrono::steady_clock::now() < deadline) {
      doc_tasks_poll(app, doc);
      page_facts_poll(doc.file, doc.view.facts);
      edit_line_click_poll(ref());
      if (!doc.edit.editor) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(doc.edit.editor) << "the editor never opened";
    EXPECT_FALSE(doc.edit.line_click);
  }

  AppShared app;
  Doc doc;
};

TEST_F(EditInTheWindow, AClickWaitsForItsPageAndOpensOnTheLineAsThePageNowStands) {
  // The PDF thread held: the click returns at once and waits.
  test::Gate gate;
  gate.hold(*app.worker->shared);
  edit_begin_text_at(ref(), 0, 50, 103, false);
  EXPECT_FALSE(doc.edit.editor);
  ASSERT_TRUE(doc.edit.line_click);
  edit_line_click_poll(ref());
  EXPECT_FALSE(doc.edit.editor) << "nothing came in yet";
  gate.open();
  ASSERT_NO_FATAL_FAILURE(frames_until_editor());
  ASSERT_TRUE(doc.edit.editor->replace);
  EXPECT_EQ(doc.edit.editor->text, "Left Right");

  // The line changed, then a click on blank page: the change is queued, and the click
  // waits for the version it makes; there is no line there, so new text opens.
  doc.edit.editor->text = "Changed";
  edit_begin_text_at(ref(), 0, 150, 40, false);
  EXPECT_TRUE(doc_busy(doc));
  ASSERT_TRUE(doc.edit.line_click);
  ASSERT_NO_FATAL_FAILURE(frames_until_editor());
  EXPECT_FALSE(doc.edit.editor->replace);
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Edit Text"});

  // The changed line, clicked: its new text, from the new version's objects.
  edit_reset_state(doc.edit);
  edit_begin_text_at(ref(), 0, 30, 103, false);
  ASSERT_NO_FATAL_FAILURE(frames_until_editor());
  ASSERT_TRUE(doc.edit.editor->replace);
  EXPECT_EQ(doc.edit.editor->text, "Changed");

  // Esc while a click waits drops it.
  edit_reset_state(doc.edit);
  gate = test::Gate{};
  gate.hold(*app.worker->shared);
  doc.edit.objects = PageObjectsCache{};
  edit_begin_text_at(ref(), 0, 30, 103, false);
  ASSERT_TRUE(doc.edit.line_click);
  edit_reset_state(doc.edit);
  EXPECT_FALSE(doc.edit.line_click);
  gate.open();
}

// A redaction mark made while the PDF thread is busy shows at once, its page's stamp
// coming later; Apply Redactions waits for the stamp and the page's text, nothing applied
// meanwhile, and counts the words under the box once they are in.
TEST_F(EditInTheWindow, ARedactionWaitsForItsPagesStampAndTextAndCountsItsWords) {
  const std::pair<std::uint64_t, PageBox> box{0, PageBox{15, 95, 70, 110}};  // over "Left Right"
  test::Gate gate;
  gate.hold(*app.worker->shared);
  redaction_marks_add(*app.worker, doc.file, doc.edit, doc.status, std::span(&box, 1), false);
  ASSERT_EQ(doc.edit.marks.size(), 1u);
  EXPECT_EQ(doc.edit.marks[0].stamp, 0u) << "its stamp is still read";
  EXPECT_FALSE(redaction_marks_settled(doc.file, doc.edit));
  const Expected<std::string> applied = edit_apply_redactions(app, doc);
  ASSERT_TRUE(applied);
  EXPECT_EQ(*applied, "");
  EXPECT_TRUE(doc.edit.redact_waiting);
  EXPECT_FALSE(doc_busy(doc)) << "nothing is applied before the text is in";
  gate.open();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (doc.file.undo.empty() && std::chrono::steady_clock::now() < deadline) {
    page_facts_poll(doc.file, doc.view.facts);
    redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status, false);
    edit_redaction_poll(app, doc);
    doc_tasks_poll(app, doc);
    if (doc.file.undo.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Redact"});
  EXPECT_FALSE(doc.edit.redact_waiting);
  ASSERT_TRUE(doc.status);
  EXPECT_EQ(doc.status->text, "Removed 2 words. Save to make it permanent.");
}

}  // namespace
}  // namespace norvane
