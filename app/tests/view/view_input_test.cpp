/*
 * Checks how automation words turn into actions on a document. Mode names and pointer paths are
 * plain functions tested by value. The document commands go through view_automation_input with a
 * headless GUI, a spawned worker and a one-page file, and are judged by what they leave behind:
 * queued events, dismissed banners, page counts and undo labels.
 */
#include "view/view_doc.h"

#include <gtest/gtest.h>

#include <set>

#include "app/app_state.h"
#include "headless_gui.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

// Case is ignored, but the separators count: "fill-sign" is known while "fill sign" gives nullopt,
// as the empty string does.
TEST(AutomationInput, ModeNames) {
  EXPECT_EQ(automation_mode_name("VIEW"), Mode::View);
  EXPECT_EQ(automation_mode_name("Annotate"), Mode::Annotate);
  for (const char* fill : {"fill", "sign", "fill-sign", "Fill&Sign"}) EXPECT_EQ(automation_mode_name(fill), Mode::Fill);
  EXPECT_EQ(automation_mode_name("edit"), Mode::Edit);
  EXPECT_EQ(automation_mode_name("pages"), Mode::Pages);
  EXPECT_EQ(automation_mode_name("fill sign"), std::nullopt);
  EXPECT_EQ(automation_mode_name(""), std::nullopt);
}

TEST(AutomationInput, PointerPaths) {
  const auto click = automation_pointer_path(ImVec2(3, 4), std::nullopt);
  ASSERT_EQ(click.size(), 1u);
  EXPECT_EQ(click[0].x, 3);
  const auto drag = automation_pointer_path(ImVec2(0, 10), ImVec2(0.1f, 130));
  // 120 units down in 13 points makes 12 steps of 10, so index 6 lies at 10 + 6 * 10 = 70.
  ASSERT_EQ(drag.size(), 13u);
  EXPECT_EQ(drag.front().y, 10);
  EXPECT_FLOAT_EQ(drag[6].y, 70);
  EXPECT_EQ(drag.back().x, 0.1f);  // the end exactly, not a sum of steps
  EXPECT_EQ(drag.back().y, 130);
}

// The document commands that need no pointer: "type" queues its text (backslash-n a
// line feed), "banner-close" dismisses the named banner ("restricted" for any other
// word), and "undo" and "redo" swap one step each; all take the default wait.
TEST(AutomationInput, TypeBannerCloseUndoAndRedo) {
  test::HeadlessGui h;
  AppState app;
  app.shared.gui = h.gui.get();
  app.shared.worker = test::spawn_worker();
  PdfWorker& worker = *app.shared.worker;
  Doc doc;
  doc.file = test::open_doc(worker, test::to_bytes(test::blank_pdf(1)));
  AutomationScript script;
  // The outer optional tells whether the command was recognised, the inner one whether it set its
  // own wait. A failed ASSERT leaves only this lambda, so the test body goes on.
  auto run = [&](std::string_view cmd, std::string_view rest) {
    const auto wait = view_automation_input(app, *h.gui, script, doc, cmd, rest);
    ASSERT_TRUE(wait.has_value()) << cmd << " is no input command";
    EXPECT_FALSE(wait->has_value()) << cmd << " set a wait of its own";
  };

  run("type", "Dear\\nfriend");
  ASSERT_EQ(h.gui->automation_events().size(), 1u);
  EXPECT_EQ(h.gui->automation_events()[0].kind, InjectedEvent::Kind::Text);
  EXPECT_EQ(h.gui->automation_events()[0].text, "Dear\nfriend");

  const struct {
    const char* rest;
    const char* dismissed;
  } banners[] = {
      {"scan", "scan"}, {"fields", "fields"}, {"restricted", "restricted"}, {"", "restricted"}, {"Scan", "restricted"}};
  for (const auto& b : banners) {
    // Cleared for each case, so the set comparison proves that exactly one name was added.
    doc.view.dismissed_banners.clear();
    run("banner-close", b.rest);
    EXPECT_EQ(doc.view.dismissed_banners, std::set<std::string>{b.dismissed}) << '"' << b.rest << '"';
  }

  // One page before and two after, so the page count tells which side of the step is loaded.
  ASSERT_TRUE(worker_replace_bytes(worker, doc.file, "Add Page", test::to_bytes(test::blank_pdf(2))).has_value());
  run("undo", "");
  EXPECT_EQ(doc.file.page_count(), 1u);
  EXPECT_TRUE(doc.file.undo.empty());
  EXPECT_EQ(test::labels(doc.file.redo), std::vector<std::string>{"Add Page"});
  // The command still counts as recognised, and the redo step survives it: the redo below brings
  // back two pages.
  run("undo", "");  // nothing left to undo
  EXPECT_EQ(doc.file.page_count(), 1u);
  run("redo", "");
  EXPECT_EQ(doc.file.page_count(), 2u);
  EXPECT_TRUE(doc.file.redo.empty());
  EXPECT_EQ(test::labels(doc.file.undo), std::vector<std::string>{"Add Page"});
}

}  // namespace
}  // namespace norvane
