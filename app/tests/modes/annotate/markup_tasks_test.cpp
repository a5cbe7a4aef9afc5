// Markup changes as the window makes them: queued on the PDF thread and taken in on a
// later frame, a second change refused while one runs with nothing typed lost, a
// failure that reopens the typing box once its answer comes, and the markups of a
// revision made elsewhere read on the PDF thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "documents/doc_changes.h"
#include "modes/annotate/annotate_page.h"
#include "modes/annotate/annotated_pdf.h"
#include "modes/annotate/changes.h"
#include "modes/annotate/editing.h"
#include "pdf/doc_calls.h"
#include "test_support.h"

namespace norvane {
namespace {

class MarkupTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    app.worker = test::spawn_worker();
    app.tasks_wait = false;  // as in the window
    auto file = worker_open(*app.worker, test::annotated_pdf("[]"), std::nullopt, "tasks.pdf", std::nullopt);
    ASSERT_TRUE(file);
    doc.file = std::move(*file);
  }

  void type_text_box(std::uint64_t page, const std::string& text) {
    annotate_start_text_box(app, doc, page, MarkupPoint{40, 100});
    doc.annotate.text_box->markup.contents = text;
  }

  // The markups of the current revision once the PDF thread has read them.
  MarkupCacheRef markups_when_read() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      MarkupCacheRef cache = doc_markups(app, doc);
      if (doc.annotate.markups == cache && doc.annotate.markups_revision == doc.file.version) return cache;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the markups were never read";
    return doc_markups(app, doc);
  }

  AppShared app;
  Doc doc;
};

TEST_F(MarkupTasks, AChangeIsTakenInLaterAndASecondOneWaitsWithNothingLost) {
  ASSERT_EQ(markups_when_read()->size(), 1u);
  test::Gate gate;
  gate.hold(*app.worker->shared);
  type_text_box(0, "First");
  annotate_commit_text_box(app, doc);
  EXPECT_FALSE(doc.annotate.text_box);
  EXPECT_TRUE(doc_busy(doc));
  EXPECT_EQ(doc.file.busy, std::optional<std::string>("Add Text…"));
  EXPECT_TRUE(doc.file.undo.empty()) << "nothing is taken in before the answer";
  ASSERT_TRUE(doc.annotate.landing) << "the text is drawn on the page meanwhile";
  ASSERT_EQ(doc.annotate.landing->markups.size(), 1u);
  EXPECT_EQ(doc.annotate.landing->markups[0].contents, "First");

  // While it runs a second box is refused and stays open with its text.
  type_text_box(0, "Second");
  annotate_commit_text_box(app, doc);
  ASSERT_TRUE(doc.annotate.text_box);
  EXPECT_EQ(doc.annotate.text_box->markup.contents, "Second");
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, kMarkupChangeFailed);
  EXPECT_EQ(app.error_notice->detail, "Add Text… Wait for it to finish.");
  ASSERT_TRUE(doc.status);
  EXPECT_EQ(doc.status->text, "Add Text… Wait for it to finish.");
  EXPECT_EQ(doc_markups(app, doc)->size(), 1u) << "the revision's markups stay while the change runs";
  EXPECT_FALSE(doc.annotate.markups_read) << "no read is queued behind a change";

  gate.open();
  doc_tasks_finish(app, doc);
  EXPECT_FALSE(doc_busy(doc));
  EXPECT_FALSE(doc.annotate.landing);
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Add Text"});
  // The markups came with the answer: no read of the document follows.
  EXPECT_EQ(doc.annotate.markups_revision, doc.file.version);
  EXPECT_FALSE(doc.annotate.markups_read);
  ASSERT_EQ(doc.annotate.markups->at(0).size(), 1u);
  EXPECT_EQ(doc.annotate.markups->at(0)[0].contents, "First");
  EXPECT_TRUE(doc.annotate.text_box) << "the box that waited is still open";

  annotate_commit_text_box(app, doc);
  doc_tasks_finish(app, doc);
  EXPECT_EQ(test::labels(doc.file.undo), (std::vector<std::string>{"Add Text", "Add Text"}));
  EXPECT_EQ(doc.annotate.markups->at(0).size(), 2u);
}

TEST_F(MarkupTasks, AFailedWriteReopensTheBoxWhenItsAnswerComes) {
  const std::uint64_t version = doc.file.version;
  type_text_box(7, "Nothing lost");
  annotate_commit_text_box(app, doc);
  EXPECT_FALSE(doc.annotate.text_box);
  doc_tasks_finish(app, doc);
  EXPECT_FALSE(doc.annotate.landing);
  ASSERT_TRUE(doc.annotate.text_box);
  EXPECT_EQ(doc.annotate.text_box->markup.contents, "Nothing lost");
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->detail, "There's no page 8.");
  EXPECT_TRUE(doc.file.undo.empty());
  EXPECT_EQ(doc.file.version, version);
}

TEST_F(MarkupTasks, MarkupsOfARevisionMadeElsewhereAreReadOnThePdfThread) {
  Markup note;
  note.subtype = "Text";
  note.index = NEW_MARKUP;
  note.rect = {20, 150, 40, 170};
  note.contents = "Look";
  markups_add(app, doc, 0, {note}, "Note");
  doc_tasks_finish(app, doc);
  doc_undo_redo(app, doc, false);
  doc_tasks_finish(app, doc);
  EXPECT_TRUE(markups_when_read()->at(0).empty());

  // Redo queued: the old revision's markups are not read while it runs.
  doc_undo_redo(app, doc, true);
  doc.annotate.markups.reset();
  EXPECT_TRUE(doc_markups(app, doc)->empty());
  EXPECT_FALSE(doc.annotate.markups_read);
  doc_tasks_finish(app, doc);
  EXPECT_TRUE(doc_markups(app, doc)->empty()) << "the read is queued, not waited for";
  EXPECT_TRUE(doc.annotate.markups_read);
  // Meanwhile a click on the note is taken but adds no second one.
  PageSlot slot;
  slot.max_x = slot.max_y = slot.x1 = slot.y1 = 200;
  const PageArea area{std::span<const PageSlot>(&slot, 1), ViewRect{0, 0, 200, 400}};
  AreaResponse click;
  click.clicked = true;
  PointerFacts at;
  at.pointer = at.press = ImVec2(30, 40);  // the page point (30, 160)
  doc.annotate.tool = MarkupTool::Note;
  EXPECT_TRUE(annotate_page_input(app, doc, area, click, at));
  EXPECT_FALSE(doc_busy(doc));
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Note"});
  const MarkupCacheRef read = markups_when_read();
  ASSERT_EQ(read->at(0).size(), 1u);
  EXPECT_EQ(read->at(0)[0].contents, "Look");

  // Automation waits for the read instead.
  doc_undo_redo(app, doc, false);
  doc_tasks_finish(app, doc);
  EXPECT_TRUE(doc_markups_now(app, doc)->at(0).empty());
  EXPECT_EQ(doc.annotate.markups_revision, doc.file.version);
}

}  // namespace
}  // namespace norvane
