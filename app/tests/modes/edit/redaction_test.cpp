#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/save.h"
#include "documents/tabs.h"
#include "modes/edit/redaction.h"
#include "modes/pages/page_ops_now.h"
#include "pdf/doc_calls.h"
#include "pdf/draw_process.h"
#include "pdf/page_reading.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "view/view_search.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(RedactionText, CountsBatchesAndSentences) {
  EXPECT_EQ(edit_marked_count_text(0), "No areas marked");
  EXPECT_EQ(edit_marked_count_text(1), "1 area marked");
  EXPECT_EQ(edit_marked_count_text(2), "2 areas marked");

  // Marks on pages 3, 1 and 3: page 1 first, then page 3 with its boxes in marking order.
  const std::vector<RedactionMark> marks = {{2, {1, 1, 5, 5}, 7}, {0, {2, 2, 6, 6}, 8}, {2, {3, 3, 9, 9}, 7}};
  const json batch = redaction_batch(marks);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0], json({{"op", "redact"}, {"page", 0}, {"rects", {{2, 2, 6, 6}}}}));
  EXPECT_EQ(batch[1]["page"], 2);
  EXPECT_EQ(batch[1]["rects"], json({{1, 1, 5, 5}, {3, 3, 9, 9}}));

  struct Case {
    json redacted;
    std::uint64_t words;
    const char* sentence;
  } cases[] = {
      {json::object(), 1, "Removed 1 word."},
      {{{"images_removed", 1}}, 0, "Removed 1 image."},
      {{{"images_changed", 1}}, 0, "Removed part of 1 image."},
      {{{"images_changed", 2}, {"images_removed", 1}, {"paths_removed", 4}},
       0,
       "Removed 1 image, parts of 2 images and 4 drawings."},
      {{{"images_removed", 1}, {"paths_removed", 2}}, 3, "Removed 3 words, 1 image and 2 drawings."},
      {{{"annotations_removed", 1}}, 0, "Removed 1 note or field."},
      {{{"paths_removed", -2}, {"images_removed", "3"}, {"runs_removed_whole", 5}},
       0,
       "Nothing was under the boxes; they’re painted black."},
  };
  for (const Case& c : cases) EXPECT_EQ(redaction_sentence(c.redacted, c.words), c.sentence) << c.redacted;
}

// Three pages: "Page one", "Page two", and the account line on the third.
std::vector<std::uint8_t> account_pdf() {
  auto page = [](const char* text, double y = 150) {
    return test::PageSpec(fmt::format("BT /F1 14 Tf 20 {} Td ({}) Tj ET", y, text));
  };
  return test::to_bytes(
      test::make_pdf({page("Page one"), page("Page two"), page("Account 1234-5678 closed"), page("Page four")}));
}

class RedactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.worker = test::spawn_worker();
    doc.file = test::open_doc(*app.worker, account_pdf());
    doc.mode = Mode::Edit;
  }
  std::string text(std::uint64_t page) { return page_chars_text(*worker_page_chars(*app.worker, doc.file, page)); }
  void search(const std::string& query) {
    doc.view.search.query = query;
    doc.view.search.hits.clear();
    for (std::uint64_t p = 0; p < doc.file.page_count(); ++p) {
      auto hits = search_find_in_page(*worker_page_chars(*app.worker, doc.file, p), p, query);
      doc.view.search.hits.insert(doc.view.search.hits.end(), hits.begin(), hits.end());
    }
  }
  std::string status() { return doc.status ? doc.status->text : ""; }

  AppShared app;
  Doc doc;
};

// A page drawn apart is never loaded on the PDF thread: its matches are boxed, and its
// mark stamped, from its reading in its drawing process, and the mark applies as here.
TEST_F(RedactionTest, MatchesOnAPageDrawnApartAreMarkedFromItsReading) {
  search("1234-5678");  // read here, before the page counts as heavy
  struct Apart {
    Apart() {
      draw_process_set_program(NORVANE_EXE);
      draw_process_set_heavy_for_tests([](const OpenDoc&, std::uint64_t page) { return page == 2; });
    }
    ~Apart() {
      draw_process_set_heavy_for_tests({});
      draw_process_set_program({});
    }
  } apart;
  const std::uint64_t id = doc.file.id;
  auto held = [&] {
    return worker_call_sync(*app.worker,
                            [id](Engine& e) { return page_reading_held(**engine_doc(e, id), 2) != nullptr; });
  };
  ASSERT_FALSE(held());
  ASSERT_EQ(edit_mark_matches(app, doc), 1u);
  EXPECT_NE(doc.edit.marks[0].stamp, 0u);
  EXPECT_TRUE(held()) << "the page was read in its process";
  auto applied = edit_apply_redactions(app, doc);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, "Removed 1 word. Save to make it permanent.");
}

TEST_F(RedactionTest, MarkedMatchIsRemovedForGoodAndUndoBringsItBack) {
  EXPECT_FALSE(edit_apply_redactions(app, doc));
  EXPECT_EQ(edit_apply_redactions(app, doc).error(), "Drag boxes over what must go first.");

  search("1234-5678");
  ASSERT_EQ(edit_mark_matches(app, doc), 1u);
  ASSERT_EQ(doc.edit.marks.size(), 1u);
  EXPECT_EQ(doc.edit.marks[0].page, 2u);

  auto applied = edit_apply_redactions(app, doc);
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied, "Removed 1 word. Save to make it permanent.");
  EXPECT_EQ(status(), *applied);
  EXPECT_TRUE(doc.edit.marks.empty());
  const std::string after = text(2);
  EXPECT_EQ(after.find("1234"), std::string::npos) << after;
  EXPECT_NE(after.find("Account"), std::string::npos) << after;
  EXPECT_NE(after.find("closed"), std::string::npos) << after;
  ASSERT_EQ(doc.file.undo.back().label, "Redact");

  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  EXPECT_NE(text(2).find("1234-5678"), std::string::npos);
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, true).value());
  EXPECT_EQ(text(2).find("1234"), std::string::npos);

  // Saved: the backup of the unredacted file is not left behind, and no stream of the
  // file holds the digits.
  const fs::path data = test::temp_folder("redaction-data");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", data.string()};
  const fs::path target = test::temp_folder("redaction-save") / "account.pdf";
  test::write_file(target, account_pdf());
  std::optional<StatusLine> save_status;
  ASSERT_TRUE(history_holds_redaction(doc.file));
  ASSERT_TRUE(save_doc_to(app, doc.file, save_status, target));
  EXPECT_TRUE(fs::is_empty(data / "Backups"));
  const fs::path unpacked = target.parent_path() / "unpacked.pdf";
  ASSERT_EQ(test::run_program({"qpdf", "--qdf", "--object-streams=disable", target.string(), unpacked.string()}), 0);
  const auto bytes = test::read_file(unpacked);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("1234"), std::string::npos);

  // Nothing found: the status says so.
  search("nowhere");
  EXPECT_EQ(edit_mark_matches(app, doc), 0u);
  EXPECT_EQ(status(), "Nothing found for “nowhere”.");
  search("");
  EXPECT_EQ(edit_mark_matches(app, doc), 0u);
  EXPECT_EQ(status(), "Search for the words to remove first.");
}

TEST_F(RedactionTest, MarksFollowTheirPageOrGo) {
  search("1234-5678");
  ASSERT_EQ(edit_mark_matches(app, doc), 1u);

  // A page added after the marked one leaves the mark where it was.
  ASSERT_TRUE(pages_insert_blank_now(app, doc, 3));
  EXPECT_EQ(redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status), 0u);
  ASSERT_EQ(doc.edit.marks.size(), 1u);

  // A page added before it: the mark no longer points at its page and goes, and Apply
  // redacts nothing anywhere.
  ASSERT_TRUE(pages_insert_blank_now(app, doc, 0));
  auto applied = edit_apply_redactions(app, doc);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error(), "Drag boxes over what must go first.");
  EXPECT_EQ(status(), "1 redaction mark was dropped: its page moved or changed.");
  EXPECT_NE(text(3).find("1234-5678"), std::string::npos);
  EXPECT_EQ(doc.file.undo.back().label, "Insert Page");

  // Marked again, then the insertion undone: the page moved back, the mark goes.
  search("1234-5678");
  ASSERT_EQ(edit_mark_matches(app, doc), 1u);
  ASSERT_EQ(doc.edit.marks[0].page, 3u);
  ASSERT_TRUE(worker_swap_bytes(*app.worker, doc.file, false).value());
  EXPECT_EQ(redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status), 1u);
  EXPECT_TRUE(doc.edit.marks.empty());

  // A white box over the line keeps the mark made there, and the text stays findable.
  search("1234-5678");
  ASSERT_EQ(edit_mark_matches(app, doc), 1u);
  EXPECT_FALSE(edit_whiteout(app, doc, 2, {10, 140, 190, 170}));
  EXPECT_EQ(doc.file.undo.back().label, "Whiteout");
  EXPECT_EQ(redaction_marks_check(*app.worker, doc.file, doc.edit, doc.status), 0u);
  EXPECT_NE(text(2).find("1234-5678"), std::string::npos);
}

}  // namespace
}  // namespace norvane
