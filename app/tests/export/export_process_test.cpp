#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "app/app_state.h"
#include "documents/doc_tasks.h"
#include "export/export_now.h"
#include "export/page_images.h"
#include "export/print_to_file.h"
#include "pdf/doc.h"
#include "pdf/draw_process.h"
#include "pdf/export_jobs.h"
#include "pdf/images.h"
#include "test_support.h"
#include "tiny_pdf.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A page with text, a highlight and a filled field: its flattened copy shows all three.
Bytes marked_page() {
  test::PageSpec page("BT /F1 24 Tf 72 700 Td (Account number) Tj ET", "/Annots [7 0 R]", 612, 792);
  return test::to_bytes(test::make_pdf({page}, [](test::PdfBuilder& b, const std::vector<int>&) {
    EXPECT_EQ(
        b.add("<< /Type /Annot /Subtype /Highlight /Rect [70 690 260 726] /QuadPoints [70 726 260 726 70 690 260 690] "
              "/C [1 1 0] /F 4 >>"),
        7);
    return std::string();
  }));
}

// Printing, page images and the flattened copy of a heavy page (any page a test calls
// heavy) go to a work process. The program started as that process is a stand-in that
// waits for a gate file, then runs the real one: while the gate is shut, the order can't
// be answered, so whatever else the PDF thread answers meanwhile it answered while the
// page's work was under way.
struct WorkProcessFixture : ::testing::Test {
  fs::path dir = test::temp_folder("norvane-work-process");
  test::EnvGuard data{"NORVANE_DATA_DIR", (dir / "data").string()};
  fs::path gate = dir / "gate";
  AppShared app;
  std::unique_ptr<Doc> heavy_doc;
  std::unique_ptr<Doc> other;
  std::mutex m;
  const OpenDoc* heavy = nullptr;

  WorkProcessFixture() {
    program("while [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done\nexec '" NORVANE_EXE "' \"$@\"");
    draw_process_set_heavy_for_tests([this](const OpenDoc& doc, std::uint64_t page) {
      std::lock_guard<std::mutex> g(m);
      return &doc == heavy && page == 0;
    });
    app.worker = test::spawn_worker();
    heavy_doc = open(marked_page(), "Marked.pdf");
    other = open(test::to_bytes(test::blank_pdf(2)), "Other.pdf");
    const OpenDoc* found =
        worker_call_sync(*app.worker, [id = heavy_doc->file.id](Engine& e) { return *engine_doc(e, id); });
    std::lock_guard<std::mutex> g(m);
    heavy = found;
  }
  ~WorkProcessFixture() override {
    heavy_doc.reset();
    other.reset();
    app.worker.reset();
    draw_process_set_heavy_for_tests({});
    draw_process_set_program({});
  }

  // The work process runs this shell script.
  void program(const std::string& body) {
    const fs::path script = dir / "program";
    const std::string text = "#!/bin/sh\n" + body + "\n";
    test::write_file(script, Bytes(text.begin(), text.end()));
    ::chmod(script.c_str(), 0755);
    draw_process_set_program(script);
  }

  std::unique_ptr<Doc> open(Bytes bytes, std::string name) {
    auto doc = std::make_unique<Doc>();
    doc->file = test::open_doc(*app.worker, std::move(bytes));
    doc->file.name = std::move(name);
    doc->file.path = dir / doc->file.name;
    test::write_file(*doc->file.path, test::current_bytes(*app.worker, doc->file));
    return doc;
  }

  // With the gate shut: the other document's bytes are saved while the heavy page's
  // order waits, and the order is still unanswered (`answered` says whether it is);
  // then the gate opens.
  template <class Answered>
  void other_goes_on_then_open_the_gate(Answered answered) {
    ASSERT_FALSE(fs::exists(gate));
    EXPECT_FALSE(test::current_bytes(*app.worker, other->file).empty());
    EXPECT_FALSE(answered()) << "answered before its work process could: the PDF thread did the work";
    test::write_file(gate, Bytes{1});
  }
};

TEST_F(WorkProcessFixture, HeavyPagesArePrintedPicturedAndCopiedApartWhileOtherDocumentsGoOn) {
  app.tasks_wait = false;  // as in the window

  // The flattened copy.
  std::optional<Expected<std::string>> copied;
  flatten_save_copy(app, *heavy_doc, dir / "flat.pdf",
                    [&](AppShared&, Doc&, Expected<std::string> outcome) { copied = std::move(outcome); });
  other_goes_on_then_open_the_gate([&] { return doc_tasks_poll(app, *heavy_doc); });
  doc_tasks_finish(app, *heavy_doc);
  ASSERT_TRUE(copied && *copied) << (copied ? copied->error() : "no answer");
  EXPECT_EQ(**copied, "Saved flat.pdf. Its markup can’t be moved or changed.");
  auto check = worker_call_sync(*app.worker, [bytes = test::read_file(dir / "flat.pdf")](Engine& engine) mutable {
    return export_test_job(engine, std::move(bytes));
  });
  ASSERT_TRUE(check) << check.error();
  EXPECT_EQ(check->annotation_count, 0);
  EXPECT_TRUE(check->highlight_visible);
  EXPECT_NE(check->first_page_text.find("Account number"), std::string::npos);
  fs::remove(gate);

  // Print to PDF.
  std::optional<Expected<PrintedFile>> printed;
  print_to_pdf_task(app, *heavy_doc, "Marked", dir / "printed.pdf",
                    [&](AppShared&, Doc&, Expected<PrintedFile> outcome) { printed = std::move(outcome); });
  other_goes_on_then_open_the_gate([&] { return doc_tasks_poll(app, *heavy_doc) || fs::exists(dir / "printed.pdf"); });
  doc_tasks_finish(app, *heavy_doc);
  ASSERT_TRUE(printed && *printed) << (printed ? printed->error() : "no answer");
  EXPECT_EQ((*printed)->printed, 1u);
  EXPECT_EQ((*printed)->read_back, 1u);
  EXPECT_EQ(test::run_program({"qpdf", "--check", (dir / "printed.pdf").string()}), 0);
  const auto words = dir / "printed.txt";
  ASSERT_EQ(test::run_program({"pdftotext", (dir / "printed.pdf").string(), words.string()}), 0);
  const Bytes text = test::read_file(words);
  EXPECT_NE(std::string(text.begin(), text.end()).find("Account number"), std::string::npos);
  fs::remove(gate);

  // A page image, at 72 dots per inch.
  ImageExportOptions options;
  options.pages = {0};
  options.format = ImageFileFormat::Png;
  options.resolution = 72;
  ASSERT_TRUE(export_images_start(app, *heavy_doc, options, dir / "images"));
  std::optional<Expected<Done>> written;
  other_goes_on_then_open_the_gate(
      [&] { return heavy_doc->exports.image_export->answer->try_recv(written) != Poll::Empty; });
  written = heavy_doc->exports.image_export->answer->recv();
  ASSERT_TRUE(written && *written) << (written ? written->error() : "no answer");
  const Bytes png = test::read_file(dir / "images" / page_image_file_name("Marked", 1, ImageFileFormat::Png));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(detect_image_format(png), ImageFormat::Png);
  const auto side = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (png[at + 2] << 8) | png[at + 3];
  };
  EXPECT_EQ(side(16), 612u);
  EXPECT_EQ(side(20), 792u);
}

TEST_F(WorkProcessFixture, AWorkProcessThatDiesCostsThatPrintAloneAndLeavesTheFileAsItWas) {
  program("kill -SEGV $$");
  const fs::path target = dir / "kept.pdf";
  test::write_file(target, Bytes{'o', 'l', 'd'});
  auto printed = print_to_pdf_file(*app.worker, heavy_doc->file.id, 1, "Marked", target);
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error(), "Page 1 couldn’t be drawn.");
  EXPECT_EQ(test::read_file(target), (Bytes{'o', 'l', 'd'}));
  auto copied = flatten_save_copy_now(app, *heavy_doc, dir / "flat.pdf");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), "The flattened copy couldn’t be made: page 1 couldn’t be drawn.");
  EXPECT_FALSE(fs::exists(dir / "flat.pdf"));
  // The thread is whole: the other document prints here as ever.
  auto other_printed = print_to_pdf_file(*app.worker, other->file.id, 2, "Other", dir / "other.pdf");
  ASSERT_TRUE(other_printed) << other_printed.error();
  EXPECT_EQ(*other_printed, 2u);
}

}  // namespace
}  // namespace norvane
