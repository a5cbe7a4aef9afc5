#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "pdf/doc.h"
#include "pdf/doc_calls.h"
#include "pdf/edit_bridge.h"
#include "pdf/page_survey.h"
#include "pdf/worker.h"
#include "pdf_fixtures.h"
#include "test_support.h"
#include "view/view_geometry.h"

namespace norvane {
namespace {

using nlohmann::json;
using test::PageSpec;

class PageSurveyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { worker_ = test::spawn_worker().release(); }
  static void TearDownTestSuite() {
    delete worker_;
    worker_ = nullptr;
  }
  PdfWorker& w() { return *worker_; }

  // The survey of every page done at once, as the document is open now.
  DocInfo full_survey(const DocFile& f) {
    const std::uint64_t id = f.id;
    return worker_call_sync(w(), [id](Engine& e) { return engine_doc_info(**engine_doc(e, id)); });
  }

  // Steps the background survey as the window does each frame, until every page is in.
  void survey_in_frames(DocFile& f, std::uint64_t near) {
    for (int i = 0; i < 2000 && f.surveyed_version != f.version; ++i) {
      survey_step(w(), f, near);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(f.surveyed_version, f.version);
  }

  static PdfWorker* worker_;
};
PdfWorker* PageSurveyTest::worker_ = nullptr;

// Twelve pages: a form field on page 11, and page 12 turned a quarter with a crop box
// away from the origin, so that its box and turn are known only from the loaded page.
test::Bytes twelve_pages() {
  std::vector<PageSpec> pages(10, PageSpec("BT /F1 12 Tf 10 150 Td (Text) Tj ET"));
  pages.emplace_back("", "/Annots [<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [10 10 90 30] >>]");
  pages.emplace_back("", "/Rotate 90 /CropBox [10 20 210 170]", 300, 200);
  return test::to_bytes(test::make_pdf(pages));
}

TEST_F(PageSurveyTest, OpeningSurveysTheFirstScreenAndTheRestArrivesNearestFirst) {
  DocFile f = test::open_doc(w(), twelve_pages());
  const DocInfo full = full_survey(f);
  ASSERT_EQ(f.page_count(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(f.info.pages[i].surveyed, i < kSurveyAtOnce) << i;
    // The displayed size is right from the start, so the layout never moves.
    EXPECT_EQ(displayed_size(f.info.pages[i]).width, displayed_size(full.pages[i]).width) << i;
    EXPECT_EQ(displayed_size(f.info.pages[i]).height, displayed_size(full.pages[i]).height) << i;
  }
  EXPECT_EQ(f.info.pages[10].widgets, 0u);  // not known yet: no banner
  EXPECT_EQ(f.info.outline, full.outline);
  EXPECT_EQ(f.info.title, full.title);
  EXPECT_EQ(pages_to_survey(f.info, 11, 4), (std::vector<std::uint64_t>{11, 10, 9, 8}));

  survey_in_frames(f, 11);
  EXPECT_EQ(f.info, full);
  EXPECT_EQ(f.info.pages[10].widgets, 1u);
  EXPECT_EQ(f.info.pages[11].rotation, 90u);
  EXPECT_FLOAT_EQ(f.info.pages[11].x0, 10);
  worker_close(w(), f.id);
}

TEST_F(PageSurveyTest, SizesPastTheFirstScreenArriveLaterAndStandInMeanwhile) {
  // Pages of three sizes past the ones sized at open: they stand in with page 1's size.
  std::vector<PageSpec> pages(kSizeAtOnce + 6, PageSpec("", "", 300, 400));
  pages[kSizeAtOnce + 1].width = 500;
  pages[kSizeAtOnce + 4].extra = "/Rotate 90";
  pages[kSizeAtOnce + 5].height = 100;
  DocFile f = test::open_doc(w(), test::to_bytes(test::make_pdf(pages)));
  const DocInfo full = full_survey(f);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.info.pages[i].sized, i < kSizeAtOnce);
    EXPECT_FLOAT_EQ(displayed_size(f.info.pages[i]).width, 300);
    EXPECT_FLOAT_EQ(displayed_size(f.info.pages[i]).height, 400);
  }
  EXPECT_EQ(pages_to_size(f.info, 0, 3), (std::vector<std::uint64_t>{kSizeAtOnce, kSizeAtOnce + 1, kSizeAtOnce + 2}));

  // A size alone fills in a stand-in and says whether the layout moves; it never
  // replaces a surveyed page.
  PageInfo wide = f.info.pages[kSizeAtOnce + 1];
  wide.x1 = 500;
  wide.sized = true;
  PageInfo same = f.info.pages[kSizeAtOnce];
  same.sized = true;
  EXPECT_FALSE(survey_take(f, SurveyReply{f.version, {{kSizeAtOnce, same}}}));
  EXPECT_TRUE(survey_take(f, SurveyReply{f.version, {{kSizeAtOnce + 1, wide}, {0, wide}}}));
  EXPECT_EQ(f.info.pages[0], full.pages[0]);

  survey_in_frames(f, 0);
  EXPECT_EQ(f.info, full);
  EXPECT_FLOAT_EQ(displayed_size(f.info.pages[kSizeAtOnce + 4]).width, 400);
  EXPECT_FLOAT_EQ(displayed_size(f.info.pages[kSizeAtOnce + 5]).height, 100);

  // An edit of one page keeps the others as they were, sized and surveyed; one that
  // may change any page keeps the old sizes as stand-ins until they are read again.
  ASSERT_TRUE(worker_apply_ops(
                  w(), f, "Add Text",
                  json::array({{{"op", "add_text"}, {"page", 1}, {"x", 10}, {"y", 10}, {"size", 12}, {"text", "new"}}}))
                  .has_value());
  EXPECT_EQ(f.info, full_survey(f));
  ASSERT_TRUE(worker_apply_ops(w(), f, "Complete Form", json::array({{{"op", "complete_form"}}})).has_value());
  EXPECT_FALSE(f.info.pages[kSizeAtOnce + 5].sized);
  EXPECT_FLOAT_EQ(displayed_size(f.info.pages[kSizeAtOnce + 5]).height, 100);
  survey_in_frames(f, 0);
  EXPECT_EQ(f.info, full_survey(f));
  worker_close(w(), f.id);
}

TEST_F(PageSurveyTest, PagesToSurveyGoOutwardFromTheNearPage) {
  DocInfo info;
  info.pages.assign(10, PageInfo{});
  for (PageInfo& p : info.pages) p.surveyed = false;
  info.pages[6].surveyed = true;
  struct Case {
    std::uint64_t near;
    std::size_t limit;
    std::vector<std::uint64_t> want;
  };
  for (const Case& c : std::vector<Case>{{5, 4, {5, 4, 7, 3}},
                                         {0, 3, {0, 1, 2}},
                                         {40, 3, {9, 8, 7}},  // past the end: from the last page
                                         {9, 20, {9, 8, 7, 5, 4, 3, 2, 1, 0}}}) {
    EXPECT_EQ(pages_to_survey(info, c.near, c.limit), c.want) << c.near;
  }
  for (PageInfo& p : info.pages) p.surveyed = true;
  EXPECT_TRUE(pages_to_survey(info, 3, 8).empty());
}

TEST_F(PageSurveyTest, AnswersOfAnEarlierVersionAreDropped) {
  DocFile f = test::open_doc(w(), twelve_pages());
  PageInfo known = f.info.pages[10];
  known.widgets = 7;
  known.surveyed = true;
  survey_take(f, SurveyReply{f.version + 1, {{10, known}}});
  EXPECT_FALSE(f.info.pages[10].surveyed);
  survey_take(f, SurveyReply{f.version, {{10, known}, {99, known}}});  // a page out of range is passed over
  EXPECT_EQ(f.info.pages[10], known);

  // A change while a survey runs: its answer no longer counts, and the survey starts again.
  DocFile g = test::open_doc(w(), twelve_pages());
  survey_step(w(), g, 11);
  worker_doc_info(w(), g);
  survey_in_frames(g, 0);
  EXPECT_EQ(g.info, full_survey(g));
  worker_close(w(), f.id);
  worker_close(w(), g.id);
}

TEST_F(PageSurveyTest, HeavyPagesLoadInADocumentOfTheSurveysOwnWhileTheBytesAreCurrent) {
  // The background survey of the pages near the first, to its end; then whether the
  // survey's document is still open.
  const auto survey_to_end = [&](DocFile& f) {
    survey_step(w(), f, 0);
    EXPECT_TRUE(f.survey);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (f.survey && std::chrono::steady_clock::now() < give_up) {
      survey_step(w(), f, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(f.survey);
    return worker_call_sync(w(), [id = f.id](Engine& e) { return (*engine_doc(e, id))->survey != nullptr; });
  };
  // Light pages load in the document itself.
  DocFile light = test::open_doc(w(), twelve_pages());
  const auto [light_current, light_apart] = worker_call_sync(w(), [id = light.id](Engine& e) {
    OpenDoc& doc = **engine_doc(e, id);
    engine_survey_pages(doc, {0, 11}, {PageInfo{}, PageInfo{}});
    return std::pair(doc.bytes_current, doc.survey != nullptr);
  });
  EXPECT_TRUE(light_current);
  EXPECT_FALSE(light_apart);
  worker_close(w(), light.id);

  // Pages of some 100 KB each, as pictures would be.
  std::vector<PageSpec> pages(70, PageSpec("% " + std::string(100000, 'x') + "\nBT /F1 12 Tf 10 150 Td (Text) Tj ET"));
  pages[3].extra = "/Rotate 90";
  DocFile f = test::open_doc(w(), test::to_bytes(test::make_pdf(pages)));
  const DocInfo full = full_survey(f);
  EXPECT_FALSE(survey_to_end(f));  // its pages went with it
  EXPECT_EQ(f.info.pages[3], full.pages[3]);
  struct Seen {
    bool current = false, open_during = false, open_after_change = true;
    std::size_t loads = 0;
    std::vector<std::pair<std::uint64_t, PageInfo>> all, changed;
  };
  const Seen seen = worker_call_sync(w(), [id = f.id](Engine& e) {
    OpenDoc& doc = **engine_doc(e, id);
    Seen s;
    s.current = doc.bytes_current;
    std::vector<std::uint64_t> every(70);
    for (std::uint64_t i = 0; i < every.size(); ++i) every[i] = i;
    s.all = engine_survey_pages(doc, every, std::vector<PageInfo>(70));
    s.open_during = doc.survey != nullptr;
    s.loads = doc.survey_loads;  // opened afresh on the way
    // Turned through PDFium: the bytes no longer tell the page, the document itself does.
    engine_mark_changed(doc);
    s.open_after_change = doc.survey != nullptr;
    FPDF_PAGE page = doc.pdfium->FPDF_LoadPage(doc.doc, 3);
    doc.pdfium->FPDFPage_SetRotation(page, 2);
    doc.pdfium->FPDF_ClosePage(page);
    s.changed = engine_survey_pages(doc, {3}, {PageInfo{}});
    return s;
  });
  ASSERT_TRUE(seen.current);
  EXPECT_TRUE(seen.open_during);
  EXPECT_EQ(seen.loads, 70u - kSurveyDocLoads);
  ASSERT_EQ(seen.all.size(), 70u);
  for (const auto& [page, info] : seen.all) EXPECT_EQ(info, full.pages[page]) << page;
  EXPECT_FALSE(seen.open_after_change);
  ASSERT_EQ(seen.changed.size(), 1u);
  EXPECT_EQ(seen.changed[0].second.rotation, 180u);
  worker_close(w(), f.id);
}

TEST_F(PageSurveyTest, AnEditSurveysAgainOnlyThePagesItChanges) {
  DocFile f = test::open_doc(w(), twelve_pages());
  worker_survey_all(w(), f);
  ASSERT_EQ(f.info, full_survey(f));
  const json add_text = {{"op", "add_text"}, {"page", 0}, {"x", 10}, {"y", 10}, {"size", 12}, {"text", "new"}};

  ASSERT_TRUE(worker_apply_ops(w(), f, "Add Text", json::array({add_text})).has_value());
  ASSERT_TRUE(f.undo.back().pages.has_value());
  EXPECT_EQ(*f.undo.back().pages, std::vector<std::uint64_t>{0});
  for (const PageInfo& p : f.info.pages) EXPECT_TRUE(p.surveyed);
  EXPECT_EQ(f.info, full_survey(f));

  // Undo and redo change the same page, and know it.
  ASSERT_TRUE(worker_swap_bytes(w(), f, false).value());
  for (const PageInfo& p : f.info.pages) EXPECT_TRUE(p.surveyed);
  EXPECT_EQ(f.info, full_survey(f));
  ASSERT_TRUE(worker_swap_bytes(w(), f, true).value());
  EXPECT_EQ(*f.undo.back().pages, std::vector<std::uint64_t>{0});

  // A batch that may change any page: the first screen at once, the rest later.
  ASSERT_TRUE(worker_apply_ops(w(), f, "Complete Form", json::array({{{"op", "complete_form"}}})).has_value());
  EXPECT_FALSE(f.undo.back().pages.has_value());
  EXPECT_TRUE(f.info.pages[0].surveyed);
  EXPECT_FALSE(f.info.pages[11].surveyed);
  survey_in_frames(f, 0);
  EXPECT_EQ(f.info, full_survey(f));
  worker_close(w(), f.id);
}

TEST(BatchPages, NamesThePagesOfPageLocalOperationsOnly) {
  struct Case {
    json ops;
    ChangedPages want;
  };
  const json text = {{"page", 3}, {"x", 1}, {"y", 1}, {"size", 9}, {"text", "a"}};
  std::vector<Case> cases = {
      {json::array({{{"op", "redact"}, {"page", 2}}, {{"op", "add_rects"}, {"page", 2}}}),
       std::vector<std::uint64_t>{2}},
      {json::array(
           {{{"op", "add_texts"}, {"texts", json::array({text, text})}}, {{"op", "delete_image"}, {"page", 0}}}),
       std::vector<std::uint64_t>{0, 3}},
      {json::array(), std::vector<std::uint64_t>{}},
      {json::array({{{"op", "add_text"}, {"page", 1}}, {{"op", "compress"}}}), std::nullopt},
      {json::array({{{"op", "encrypt"}}}), std::nullopt},
      {json::array({{{"op", "add_image"}}}), std::nullopt},  // no page named
      {json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(batch_pages(c.ops), c.want) << c.ops.dump();
}

}  // namespace
}  // namespace norvane
