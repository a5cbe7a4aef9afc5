#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "export/print_page.h"
#include "export/print_run.h"
#include "export/print_to_file.h"
#include "pdf/doc_calls.h"
#include "pdf/draw_process.h"
#include "pdf/form_fields.h"
#include "pdf/form_fill.h"
#include "platform/raster_pdf_device.h"
#include "samples/sample.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

using platform::DeviceCaps;

// A printer that keeps what it is sent: the sizes of each page's picture, how often the
// orientation was set, and how the document ended. Steps can be made to fail.
struct FakeLog {
  std::vector<std::pair<int, int>> pictures;  // width, height of each page's picture
  std::vector<std::array<int, 4>> rects;      // x, y, drawn width, drawn height
  int orientation_sets = 0;
  int ended = 0, aborted = 0;
};
class FakePrinter : public platform::PrintDevice {
 public:
  FakePrinter(std::shared_ptr<FakeLog> log, DeviceCaps caps) : log_(std::move(log)), caps_(caps) {}
  int start_doc(const std::string&) override { return 1; }
  void set_orientation(bool landscape) override {
    ++log_->orientation_sets;
    if (landscape != landscape_) std::swap(caps_.width, caps_.height);
    landscape_ = landscape;
  }
  int start_page() override { return 1; }
  DeviceCaps caps() override { return caps_; }
  int stretch(int x, int y, int dw, int dh, const std::uint8_t*, int w, int h) override {
    log_->pictures.emplace_back(w, h);
    log_->rects.push_back({x, y, dw, dh});
    return fail_stretch_at == static_cast<int>(log_->pictures.size()) ? 0 : 1;
  }
  int end_page() override { return 1; }
  int end_doc() override {
    ++log_->ended;
    return end_result;
  }
  void abort_doc() override { ++log_->aborted; }

  int fail_stretch_at = -1;  // the 1-based page whose transfer fails
  int end_result = 1;

 private:
  std::shared_ptr<FakeLog> log_;
  DeviceCaps caps_;
  bool landscape_ = false;
};

PrintDocGuard fake_guard(std::shared_ptr<FakeLog> log, DeviceCaps caps, bool device_mode = true,
                         int fail_stretch_at = -1, int end_result = 1) {
  auto device = std::make_unique<FakePrinter>(std::move(log), caps);
  device->fail_stretch_at = fail_stretch_at;
  device->end_result = end_result;
  auto guard = print_start_doc(std::move(device), device_mode, "doc");
  EXPECT_TRUE(guard.has_value());
  return std::move(*guard);
}

TEST(PrintPlan, LetterOnASixHundredDpiPrinter) {
  const PrintPlan p = print_plan(612, 792, DeviceCaps{600, 600, 4800, 6300});
  EXPECT_FALSE(p.turn);
  EXPECT_NEAR(p.fit, 0.94118f, 1e-5);
  EXPECT_NEAR(p.scale, 3.92157f, 1e-5);
  EXPECT_EQ(p.bitmap_w, 2400);
  EXPECT_EQ(p.bitmap_h, 3106);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 44);
  EXPECT_EQ(p.draw_w, 4800);
  EXPECT_EQ(p.draw_h, 6212);
}

TEST(PrintPlan, ResolutionTurnAndFitRules) {
  // A printer reporting 0 dpi counts as 72: a small page prints at its true size.
  const PrintPlan zero = print_plan(200, 100, DeviceCaps{0, 0, 1000, 500});
  EXPECT_FALSE(zero.turn);
  EXPECT_EQ(zero.fit, 1.0f);
  EXPECT_EQ(zero.draw_w, 200);
  EXPECT_EQ(zero.draw_h, 100);
  EXPECT_EQ(zero.x, 400);  // centred, never enlarged
  // 1200 dpi renders at 300 pixels per inch and is stretched to the drawn size.
  const PrintPlan fine = print_plan(72, 72, DeviceCaps{1200, 1200, 10000, 10000});
  EXPECT_EQ(fine.bitmap_w, 300);
  EXPECT_EQ(fine.draw_w, 1200);
  // A landscape page on portrait paper is turned; a near-square page never is.
  EXPECT_TRUE(print_plan(792, 612, DeviceCaps{300, 300, 2400, 3150}).turn);
  EXPECT_FALSE(print_plan(600.5f, 600, DeviceCaps{300, 300, 2400, 3150}).turn);
  EXPECT_EQ(nearest_i32(2.5f), 3);
  EXPECT_EQ(nearest_i32(-2.5f), -3);
  EXPECT_EQ(nearest_i32(3e9f), 2147483647);
  EXPECT_EQ(nearest_i32(std::nanf("")), 0);
}

TEST(PrintPageList, RangesCopiesAndCollation) {
  using Range = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    std::uint64_t count;
    Range range;
    std::uint64_t copies;
    bool collate;
    std::vector<std::uint64_t> want;
  };
  const Case cases[] = {
      {10, std::make_pair(3, 5), 2, false, {2, 2, 3, 3, 4, 4}},
      {10, std::make_pair(3, 5), 2, true, {2, 3, 4, 2, 3, 4}},
      {10, std::make_pair(7, 2), 1, true, {1, 2, 3, 4, 5, 6}},  // a reversed range prints forwards
      {3, std::make_pair(2, 9), 1, true, {1, 2}},               // beyond the last page: clamped
      {3, std::make_pair(0, 1), 0, true, {0}},                  // page 0 counts as 1, 0 copies as 1
      {2, Range(), 1, false, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(print_page_list(c.count, print_page_limit(c.count), c.range, c.copies, c.collate), c.want);
  }
  EXPECT_EQ(print_page_list(1, 1, Range(), 5000, true).size(), 999u);
  EXPECT_EQ(print_page_limit(100000), 65535u);
  EXPECT_EQ(print_page_limit(0), 1u);
  EXPECT_EQ(print_page_list(100000, 65535, Range(), 1, true).size(), 100000u);  // "All" prints every page
}

// Three pages of different widths (so the printed order shows) on the PDF thread.
struct PrintFixture {
  std::unique_ptr<PdfWorker> worker = test::spawn_worker();
  AppState app;
  Doc doc;
  PrintFixture(std::vector<test::TinyPage> pages = {{100, 400, ""}, {200, 400, ""}, {300, 400, ""}}) {
    app.shared.worker = std::move(worker);
    doc.file.id = test::open_bytes(*app.shared.worker, test::tiny_doc(pages));
    doc.file.info.pages.resize(pages.size());
  }
  ~PrintFixture() { test::close_doc(*app.shared.worker, doc.file.id); }
  // Runs the logic pass's step until the run ends; the statuses seen, in order.
  std::vector<std::string> run() {
    std::vector<std::string> seen;
    // A page measured against the content bounds may take many seconds on a busy machine
    // or under the sanitizers: the limit only catches a run that never ends.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (doc.print_run && std::chrono::steady_clock::now() < give_up) {
      print_poll(app, doc);
      if (doc.status && (seen.empty() || seen.back() != doc.status->text)) seen.push_back(doc.status->text);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return seen;
  }
};

TEST(PrintRun, PagesGoOutOneAtATimeInTheListsOrder) {
  PrintFixture f;
  auto log = std::make_shared<FakeLog>();
  print_run_start(f.doc, print_page_list(3, 3, std::make_pair(2, 3), 2, false),
                  fake_guard(log, DeviceCaps{72, 72, 1000, 1000}));
  const std::vector<std::string> seen = f.run();
  ASSERT_FALSE(f.doc.print_run);
  ASSERT_EQ(log->pictures.size(), 4u);
  EXPECT_EQ(log->pictures[0].first, 200);
  EXPECT_EQ(log->pictures[1].first, 200);
  EXPECT_EQ(log->pictures[2].first, 300);
  EXPECT_EQ(log->pictures[3].first, 300);
  EXPECT_EQ(log->ended, 1);
  EXPECT_EQ(log->aborted, 0);
  EXPECT_EQ(seen.front(), "Printing… page 1 of 4");
  EXPECT_EQ(seen.back(), "Sent 4 pages to the printer.");
  EXPECT_EQ(log->orientation_sets, 1);  // every page portrait: set once
  EXPECT_FALSE(f.app.shared.error_notice);
}

// A page of more operators than a page may have: the content guard holds it back.
std::string too_many_operators() {
  std::string content;
  content.reserve(2 * 8'000'001);
  for (int i = 0; i < 8'000'001; ++i) content += "n\n";
  return content;
}

TEST(PrintRun, FailuresEndTheRunAndAbandonThePrinterDocument) {
  struct Case {
    int fail_stretch_at, end_result;
    std::string detail;
    std::string second_page = "";  // the second page's content
  };
  const Case cases[] = {
      {2, 1, "The page couldn’t be sent to the printer."},
      {-1, 0, "The printer didn’t finish the document."},
      {-1, 1, "Page 2 can’t be shown: its content has more than 8 million drawing operations.", too_many_operators()}};
  for (const Case& c : cases) {
    PrintFixture f({{100, 400, ""}, {200, 400, c.second_page}, {300, 400, ""}});
    auto log = std::make_shared<FakeLog>();
    print_run_start(f.doc, {0, 1, 2},
                    fake_guard(log, DeviceCaps{72, 72, 1000, 1000}, true, c.fail_stretch_at, c.end_result));
    f.run();
    EXPECT_FALSE(f.doc.print_run);
    ASSERT_TRUE(f.app.shared.error_notice) << c.detail;
    EXPECT_EQ(f.app.shared.error_notice->title, "The document couldn’t be printed");
    EXPECT_EQ(f.app.shared.error_notice->detail, c.detail);
    EXPECT_EQ(log->aborted + log->ended, 1);  // the printer document ends exactly once
    EXPECT_FALSE(f.doc.status && f.doc.status->text.rfind("Sent", 0) == 0);
  }
}

TEST(PrintRun, HeavyPagesArePrintedFromAWorkProcessWhoseEndCostsThePrintAlone) {
  PrintFixture f;
  const OpenDoc* open =
      worker_call_sync(*f.app.shared.worker, [id = f.doc.file.id](Engine& e) { return *engine_doc(e, id); });
  draw_process_set_heavy_for_tests([open](const OpenDoc& d, std::uint64_t page) { return &d == open && page == 1; });
  struct Case {
    std::filesystem::path program;
    std::string detail;  // none: the run ends well
  };
  const Case cases[] = {{NORVANE_EXE, ""}, {"/bin/false", "Page 2 couldn’t be drawn."}};
  for (const Case& c : cases) {
    draw_process_set_program(c.program);
    f.app.shared.error_notice.reset();
    auto log = std::make_shared<FakeLog>();
    print_run_start(f.doc, {0, 1, 2}, fake_guard(log, DeviceCaps{72, 72, 1000, 1000}));
    f.run();
    EXPECT_FALSE(f.doc.print_run);
    if (c.detail.empty()) {
      EXPECT_FALSE(f.app.shared.error_notice);
      const std::vector<std::pair<int, int>> pictures = {{100, 400}, {200, 400}, {300, 400}};
      EXPECT_EQ(log->pictures, pictures);
      EXPECT_EQ(log->ended, 1);
    } else {
      ASSERT_TRUE(f.app.shared.error_notice) << c.program;
      EXPECT_EQ(f.app.shared.error_notice->detail, c.detail);
      EXPECT_EQ(log->pictures.size(), 1u);
      EXPECT_EQ(log->aborted, 1);
    }
  }
  draw_process_set_heavy_for_tests({});
  draw_process_set_program({});
}

TEST(PrintRun, APageJobThatNeverAnswersFailsTheRun) {
  PrintFixture f;
  auto log = std::make_shared<FakeLog>();
  PrintRun run;
  run.pages = {0, 1};
  {
    // The job took the printer document and died without answering.
    auto [tx, rx] = make_channel<PrintPageAnswer>();
    run.reply.emplace(std::move(rx));
    PrintDocGuard lost = fake_guard(log, DeviceCaps{72, 72, 1000, 1000});
  }
  f.doc.print_run.emplace(std::move(run));
  print_poll(f.app, f.doc);
  EXPECT_FALSE(f.doc.print_run);
  ASSERT_TRUE(f.app.shared.error_notice);
  EXPECT_EQ(f.app.shared.error_notice->title, "The document couldn’t be printed");
  EXPECT_EQ(log->aborted, 1);
}

TEST(PrintPage, OrientationFollowsThePagesAndTurnsWithoutADeviceMode) {
  PrintFixture f({{792, 612, ""}, {612, 792, ""}, {612, 792, ""}});
  auto log = std::make_shared<FakeLog>();
  print_run_start(f.doc, {0, 1, 2}, fake_guard(log, DeviceCaps{72, 72, 612, 792}));
  f.run();
  EXPECT_EQ(log->orientation_sets, 2);                    // landscape, then portrait once for two pages
  EXPECT_EQ(log->pictures[0], std::make_pair(792, 612));  // the paper turned with it: no quarter turn

  auto plain = std::make_shared<FakeLog>();
  print_run_start(f.doc, {0}, fake_guard(plain, DeviceCaps{72, 72, 612, 792}, false));
  f.run();
  EXPECT_EQ(plain->orientation_sets, 0);
  ASSERT_EQ(plain->pictures.size(), 1u);
  EXPECT_EQ(plain->pictures[0], std::make_pair(612, 792));  // turned a quarter to fit portrait paper
}

TEST(PrintToPdfFile, WritesEveryPageAndLeavesNothingOnFailure) {
  PrintFixture f;
  const auto folder = test::temp_folder("norvane-print");
  const auto out = folder / "new" / "printed.pdf";
  auto printed = print_to_pdf_and_read_back(*f.app.shared.worker, f.doc.file.id, 3, "three", out);
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(printed->printed, 3u);
  EXPECT_EQ(printed->read_back, 3u);
  EXPECT_EQ(test::run_program({"qpdf", "--check", out.string()}), 0);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left beside it

  auto refused = print_to_pdf_file(*f.app.shared.worker, f.doc.file.id, 3, "three", "/dev/null/printed.pdf");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "/dev/null is a file, not a folder.");
  auto closed = print_to_pdf_file(*f.app.shared.worker, 999999, 1, "gone", folder / "gone.pdf");
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "The document is closed.");
  EXPECT_FALSE(std::filesystem::exists(folder / "gone.pdf"));

  // A page the content guard holds back refuses the print with its reason; the file
  // already at the target is left as it was.
  PrintFixture held({{100, 400, ""}, {200, 400, too_many_operators()}});
  test::write_file(out, test::to_bytes("kept"));
  auto refused_page = print_to_pdf_file(*held.app.shared.worker, held.doc.file.id, 2, "held", out);
  ASSERT_FALSE(refused_page);
  EXPECT_EQ(refused_page.error(), "Page 2 can’t be shown: its content has more than 8 million drawing operations.");
  EXPECT_EQ(test::read_file(out), test::to_bytes("kept"));
}

// A picture printer writing into memory: how the pages looked when "Print to PDF" sent
// pictures too.
class PicturePdf final : public platform::RasterPdfDevice {
 public:
  explicit PicturePdf(std::vector<std::uint8_t>& out)
      : RasterPdfDevice(platform::PaperSpec{612, 792, 0, 0, 0, 0, 600}), out_(out) {}

 protected:
  bool open_output(const std::string&) override { return true; }
  bool put(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return true;
  }
  bool close_output() override { return true; }
  void discard_output() override { out_.clear(); }

 private:
  std::vector<std::uint8_t>& out_;
};

TEST(PrintToPdfFile, PagesStayTextWithWhatWasFilledInAndWeighLessThanPictures) {
  auto worker = test::spawn_worker();
  const auto folder = test::temp_folder("norvane-print-text");
  const auto out = folder / "report.pdf";
  std::vector<std::uint8_t> pictures;
  auto printed = worker_call_sync(*worker, [&](Engine& e) -> Expected<std::uint64_t> {
    auto report = sample_report_pdf(e.pdfium);
    if (!report) return unexpected(report.error());
    auto loaded = engine_load_bytes(e.pdfium, std::move(*report), std::nullopt);
    if (!loaded) return unexpected(loaded.error());
    const std::uint64_t id = 9001;
    e.docs[id] = std::move(*loaded);
    OpenDoc& doc = *e.docs[id];
    auto fields = fill_fields_job(id)(e);
    if (!fields) return unexpected(fields.error());
    auto text =
        std::find_if(fields->begin(), fields->end(), [](const FormField& f) { return f.kind == FormFieldKind::Text; });
    if (text == fields->end()) return unexpected(std::string("no text field"));
    auto filled = form_set_field_value(doc, text->page, text->annot, FieldInput::text("Quillfeather"));
    if (!filled) return unexpected(filled.error());
    const std::uint64_t pages = pdfium_page_count(e.pdfium, doc.doc);
    auto started = print_start_doc(std::make_unique<PicturePdf>(pictures), true, "pictures");
    if (!started) return unexpected(started.error());
    for (std::uint64_t p = 0; p < pages; ++p) {
      if (auto page = print_page(*started, e.pdfium, doc, p); !page) return unexpected(page.error());
    }
    if (started->end() <= 0) return unexpected(std::string("pictures not finished"));
    return engine_print_to_pdf_file(e, id, pages, "report", out);
  });
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(test::run_program({"qpdf", "--check", out.string()}), 0);
  const auto words = folder / "report.txt";
  ASSERT_EQ(test::run_program({"pdftotext", out.string(), words.string()}), 0);
  const std::vector<std::uint8_t> read = test::read_file(words);
  const std::string found(read.begin(), read.end());
  EXPECT_NE(found.find("Riverside Community Garden"), std::string::npos);
  EXPECT_NE(found.find("Quillfeather"), std::string::npos);  // the field's value, drawn into the page
  ASSERT_FALSE(pictures.empty());
  EXPECT_LT(std::filesystem::file_size(out) * 4, pictures.size());
}

}  // namespace
}  // namespace norvane
