#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "documents/closing.h"
#include "documents/doc_changes.h"
#include "documents/doc_tasks.h"
#include "documents/opening.h"
#include "modes/pages/page_ops.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

nlohmann::json white_box(std::uint64_t page) {
  return nlohmann::json::array(
      {{{"op", "add_rects"}, {"page", page}, {"rects", {{10, 10, 50, 50}}}, {"color", {1, 1, 1}}}});
}

// Documents as the window holds them: tasks answer on later frames.
class DocTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    app.shared.worker = test::spawn_worker();
    open_new_doc_tab(app, test::to_bytes(test::blank_pdf(3)), "Tasks", false);
    app.shared.tasks_wait = false;
  }
  void TearDown() override { app.tabs.clear(); }
  Doc& doc() { return *tab_doc(app.tabs.back()); }

  test::EnvGuard data_env{"NORVANE_DATA_DIR", test::temp_folder("norvane-tasks-data").string()};
  AppState app;
};

TEST_F(DocTasks, AChangeIsTakenInLaterInOrderAndTheDocumentIsBusyMeanwhile) {
  std::vector<std::string> answers;
  const std::uint64_t version = doc().file.version;
  doc_apply_ops(app.shared, doc(), "Whiteout", white_box(0), [&](AppShared&, Doc& d, Expected<nlohmann::json> r) {
    answers.push_back(r ? "whiteout v" + std::to_string(d.file.version) : r.error());
  });
  doc_apply_ops(app.shared, doc(), "Second", white_box(1),
                [&](AppShared&, Doc&, Expected<nlohmann::json> r) { answers.push_back(r ? "second" : r.error()); });
  // Nothing was taken in yet: no step, no new version, and the document refuses more.
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(doc().file.undo.empty());
  EXPECT_EQ(doc().file.version, version);
  ASSERT_TRUE(doc_busy(doc()));
  EXPECT_EQ(doc().file.busy, std::optional<std::string>("Whiteout…"));
  EXPECT_TRUE(docs_have_tasks(app.tabs));
  EXPECT_TRUE(refuse_busy_change(doc()));
  ASSERT_TRUE(doc().status);
  EXPECT_EQ(doc().status->text, "Whiteout… Wait for it to finish.");

  doc_tasks_finish(app.shared, doc());
  EXPECT_EQ(answers, (std::vector<std::string>{"whiteout v" + std::to_string(version + 1), "second"}));
  ASSERT_EQ(doc().file.undo.size(), 2u);
  EXPECT_EQ(doc().file.undo[0].label, "Whiteout");
  EXPECT_EQ(doc().file.undo[1].label, "Second");
  EXPECT_TRUE(doc().file.modified);
  EXPECT_FALSE(doc_busy(doc()));
  EXPECT_FALSE(doc().file.busy);
  EXPECT_FALSE(refuse_busy_change(doc()));

  // Undo runs the same way, and its step moves only once it is taken in.
  doc_undo_redo(app.shared, doc(), false);
  EXPECT_EQ(doc().file.undo.size(), 1u);  // the step is out while it runs
  EXPECT_TRUE(doc().file.redo.empty());
  while (!doc_tasks_poll(app.shared, doc())) {}
  EXPECT_EQ(doc().file.redo.size(), 1u);
  EXPECT_EQ(doc().status->text, "Undo Second");
}

// Undoing a step that added pages leaves the current page and the Pages grid's
// selection on pages the document still has, where they were before it: the view bar
// never says "Page 5 of 3", and the grid's Insert goes after a page that is there.
TEST_F(DocTasks, AnUndoThatTakesPagesAwayKeepsTheViewOnThePagesLeft) {
  for (std::uint64_t after : {2, 3}) {
    pages_insert_blank(app.shared, doc(), after, {});
    doc_tasks_finish(app.shared, doc());
  }
  ASSERT_EQ(doc().file.page_count(), 5u);
  EXPECT_EQ(doc().view.current_page, 4u);
  EXPECT_EQ(doc().pages.selection.pages, (std::set<std::uint64_t>{4}));
  for (int undo = 0; undo < 2; ++undo) {
    doc_undo_redo(app.shared, doc(), false);
    doc_tasks_finish(app.shared, doc());
  }
  ASSERT_EQ(doc().file.page_count(), 3u);
  EXPECT_EQ(doc().view.current_page, 0u);
  EXPECT_TRUE(doc().pages.selection.pages.empty());
  EXPECT_FALSE(doc().pages.selection.anchor);
}

TEST_F(DocTasks, AFailedChangeLeavesTheHistoryAndAnswersItsText) {
  std::optional<std::string> error;
  doc().file.modified = false;
  doc_apply_ops(app.shared, doc(), "Broken", nlohmann::json::array({{{"op", "no_such_op"}}}),
                [&](AppShared&, Doc&, Expected<nlohmann::json> r) { error = r ? "" : r.error(); });
  doc_tasks_finish(app.shared, doc());
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_TRUE(doc().file.undo.empty());
  EXPECT_FALSE(doc().file.modified);
  EXPECT_FALSE(doc_busy(doc()));
}

TEST_F(DocTasks, ASaveThatClosesItsTabDoesSoFromTheFrameLoopOnceWritten) {
  const fs::path target = test::temp_folder("norvane-tasks") / "saved.pdf";
  doc().file.modified = true;
  EXPECT_FALSE(save_doc_to(app, doc(), target, AfterSave{true, false}));
  EXPECT_EQ(doc().file.busy, std::optional<std::string>("Saving…"));
  EXPECT_TRUE(app.shared.pending_actions.empty());
  doc_tasks_finish(app.shared, doc());
  EXPECT_FALSE(doc().file.modified);
  EXPECT_EQ(doc().file.path, std::optional<fs::path>(target));
  EXPECT_TRUE(fs::exists(target));
  ASSERT_EQ(app.shared.pending_actions.size(), 1u);
  const auto* close = std::get_if<CloseDocTab>(&app.shared.pending_actions[0]);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->doc_id, doc().file.id);
  close_doc_after_save(app, *close);
  EXPECT_TRUE(app.tabs.empty());
}

TEST_F(DocTasks, FilesOpenOnThePdfThreadAndTheirTabsComeInOrder) {
  const fs::path dir = test::temp_folder("norvane-tasks-open");
  test::write_file(dir / "a.pdf", test::to_bytes(test::blank_pdf(2)));
  test::write_file(dir / "b.pdf", test::to_bytes(test::blank_pdf(4)));
  app.tabs.clear();
  open_paths(app, {dir / "a.pdf", dir / "missing.pdf", dir / "b.pdf", dir / "a.pdf"});
  EXPECT_TRUE(app.tabs.empty());  // nothing is waited for
  EXPECT_EQ(app.opening.size(), 4u);
  poll_opening(app, true);
  EXPECT_TRUE(app.opening.empty());
  // The second "a.pdf" finds the first one's tab; the missing file gets the notice.
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(tab_doc(app.tabs[0])->file.name, "a.pdf");
  EXPECT_EQ(tab_doc(app.tabs[0])->file.page_count(), 2u);
  EXPECT_EQ(tab_doc(app.tabs[1])->file.name, "b.pdf");
  EXPECT_EQ(tab_doc(app.tabs[1])->file.page_count(), 4u);
  EXPECT_EQ(app.active_tab, 0u);
  ASSERT_TRUE(app.shared.error_notice);
  EXPECT_EQ(app.shared.error_notice->title, "“missing.pdf” couldn’t be opened");
}

}  // namespace
}  // namespace norvane
