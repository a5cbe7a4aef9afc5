// Where "Print to PDF" may write: never over an open document, through a symbolic link
// into the file it names, and never over what is no file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "documents/opening.h"
#include "export/print_dialog.h"
#include "export/print_to_file.h"
#include "export/write_copy.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

class PrintTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    app.shared.worker = test::spawn_worker();
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
      test::write_file(dir / name, test::to_bytes(test::blank_pdf(2)));
    // a.pdf and b.pdf open in tabs, c.pdf waiting for its password; d.pdf not open.
    for (const char* name : {"a.pdf", "b.pdf"}) {
      open_new_doc_tab(app, test::read_file(dir / name), name, false);
      tab_doc(app.tabs.back())->file.path = dir / name;
    }
    app.tabs.emplace_back(LockedFile{dir / "c.pdf", {}, {}, {}});
    fs::create_symlink("b.pdf", dir / "to-b.pdf");
    fs::create_symlink("d.pdf", dir / "to-d.pdf");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
  }
  void TearDown() override { app.tabs.clear(); }
  Doc& first() { return *tab_doc(app.tabs.front()); }

  fs::path dir = test::temp_folder("norvane-print-target");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", test::temp_folder("norvane-print-target-data").string()};
  AppState app;
};

TEST_F(PrintTarget, OpenDocumentsAndWhatIsNoFileAreRefused) {
  const std::string open = kPrintReplacesOpenFile;
  struct Case {
    fs::path target;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {dir / "a.pdf", open},                    // the document printed
      {dir / "b.pdf", open},                    // another open document
      {dir / "folder" / ".." / "b.pdf", open},  // another spelling of it
      {dir / "to-b.pdf", open},                 // a link to it
      {dir / "c.pdf", open},                    // locked, but open
      {dir / "d.pdf", std::nullopt},            // a file that is not open
      {dir / "to-d.pdf", std::nullopt},         //
      {dir / "new.pdf", std::nullopt},          //
      {dir / "pipe", "Choose another name: " + (dir / "pipe").string() + " is a named pipe, not a file."},
      {dir / "folder", "Choose another name: " + (dir / "folder").string() + " is a folder, not a file."},
  };
  for (const auto& c : cases) EXPECT_EQ(print_file_refusal(app.tabs, c.target), c.refusal) << c.target;

  // Confirmed in the print dialog: the notice says why and nothing is printed.
  const auto b_before = test::read_file(dir / "b.pdf");
  PrintChoice choice;
  choice.output = dir / "b.pdf";
  print_confirm(app, first(), choice);
  ASSERT_TRUE(app.shared.error_notice);
  EXPECT_EQ(app.shared.error_notice->title, "Can’t print");
  EXPECT_EQ(app.shared.error_notice->detail, open);
  EXPECT_FALSE(first().print_run);
  EXPECT_EQ(test::read_file(dir / "b.pdf"), b_before);
}

// The name "Print to PDF" proposes is free beside the document, so that accepting it prints.
TEST_F(PrintTarget, TheProposedNameIsFreeAndNoOpenDocument) {
  test::write_file(dir / "d (printed).pdf", test::to_bytes(test::blank_pdf(1)));
  tab_doc(app.tabs[1])->file.path = dir / "e (printed).pdf";  // open, not on disk
  test::write_file(dir / "f (printed).pdf", test::to_bytes(test::blank_pdf(1)));
  fs::create_directory(dir / "f (printed 2).pdf");
  struct Case {
    std::optional<fs::path> folder;
    std::string name, proposed;
  };
  const Case cases[] = {
      {dir, "a.pdf", "a (printed).pdf"},                // the open document itself is never proposed
      {dir, "d.pdf", "d (printed 2).pdf"},              // a file has the first name
      {dir, "e.pdf", "e (printed 2).pdf"},              // an open document has it
      {dir, "f.PDF", "f (printed 3).pdf"},              // a file and a folder have the first two
      {dir, "scan.tar.pdf", "scan.tar (printed).pdf"},  // only the last extension goes
      {std::nullopt, "", "Untitled (printed).pdf"},     // an untitled document
  };
  for (const auto& c : cases) {
    const std::string proposed = print_to_pdf_proposal(app.tabs, c.folder, c.name);
    EXPECT_EQ(proposed, c.proposed) << c.name;
    if (c.folder) {
      EXPECT_EQ(print_file_refusal(app.tabs, *c.folder / proposed), std::nullopt) << c.name;
    }
  }
}

TEST_F(PrintTarget, TheFileBehindALinkIsPrintedIntoAndAPipeStaysAPipe) {
  PdfWorker& worker = *app.shared.worker;
  auto printed = print_to_pdf_and_read_back(worker, first().file.id, 2, "a", dir / "to-d.pdf");
  ASSERT_TRUE(printed) << printed.error();
  EXPECT_EQ(printed->read_back, 2u);
  EXPECT_TRUE(fs::is_symlink(dir / "to-d.pdf"));
  EXPECT_EQ(fs::read_symlink(dir / "to-d.pdf"), "d.pdf");
  EXPECT_NE(test::read_file(dir / "d.pdf"), test::to_bytes(test::blank_pdf(2)));
  EXPECT_EQ(test::run_program({"qpdf", "--check", (dir / "d.pdf").string()}), 0);

  auto refused = print_to_pdf_file(worker, first().file.id, 2, "a", dir / "pipe");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Choose another name: " + (dir / "pipe").string() + " is a named pipe, not a file.");
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // Nothing but what the test made is in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 8u);
}

}  // namespace
}  // namespace norvane
