// No writer of a new file replaces a document open in a tab: its own file or another
// tab's, named as it is or through a symbolic or hard link, is refused before anything is
// written, and a save onto its own file still saves. The tabs looked through are the
// application's own, as the window has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/app_state.h"
#include "documents/opening.h"
#include "documents/save.h"
#include "export/compress.h"
#include "export/export_now.h"
#include "export/page_images.h"
#include "export/print_to_file.h"
#include "export/write_copy.h"
#include "modes/pages/extract_split.h"
#include "pdf_fixtures.h"
#include "selftest/task_answer.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

class OpenTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    app.shared.worker = test::spawn_worker();
    for (const char* name : {"a.pdf", "b.pdf"}) {
      open_new_doc_tab(app, test::to_bytes(test::blank_pdf(2)), name, false);
      tab_doc(app.tabs.back())->file.path = dir / name;
      test::write_file(dir / name, test::to_bytes(test::blank_pdf(2)));
    }
  }
  void TearDown() override { app.tabs.clear(); }
  Doc& doc(std::size_t i) { return *tab_doc(app.tabs.at(i)); }

  fs::path dir = test::temp_folder("norvane-open-targets");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", test::temp_folder("norvane-open-targets-data").string()};
  AppState app;
};

TEST_F(OpenTargets, EveryWriterRefusesTheFileOfAnOpenDocumentAndWritesNothing) {
  AppShared& shared = app.shared;
  const std::string split_part = split_file_name("a", 1, {0, 1});
  struct Writer {
    const char* what;
    std::string file;  // the name the writer gives the file it writes in `dir`
    std::string refusal;
    std::function<Expected<std::string>(Doc&, const fs::path&)> write;
  };
  const auto text = [](auto answer) -> Expected<std::string> {
    if (!answer) return unexpected(answer.error());
    return std::string("written");
  };
  const Writer writers[] = {
      {"extract", "x.pdf", "Choose another name: the extracted pages can’t replace an open document.",
       [&](Doc& d, const fs::path& t) {
         return task_answer<std::string>([&](auto done) { pages_extract_to_file(shared, d, {0}, t, done); });
       }},
      {"split", split_part, "Choose another name: a part of the split can’t replace an open document.",
       [&](Doc& d, const fs::path& t) {
         return text(task_answer<SplitFiles>([&](auto done) {
           pages_split(shared, d, {{0, 2}}, t.parent_path(), done);
         }));
       }},
      {"flattened copy", "x.pdf",
       "The copy couldn’t be saved: Choose another name: the copy can’t replace an open document.",
       [&](Doc& d, const fs::path& t) { return flatten_save_copy_now(shared, d, t); }},
      {"compressed copy", "x.pdf",
       "The compressed copy couldn’t be saved: Choose another name: the copy can’t replace an open document.",
       [&](Doc& d, const fs::path& t) {
         compress_estimate_start(*shared.worker, d);
         compress_wait(*shared.worker, d);
         return compress_save_copy_now(shared, d, 0, t);
       }},
      {"page images", "a – page 1.png", "Choose another name: a page image can’t replace an open document.",
       [&](Doc& d, const fs::path& t) {
         return text(
             export_images_start(shared, d, ImageExportOptions{ImageFileFormat::Png, 72, {1, 0}}, t.parent_path()));
       }},
      {"print to PDF", "x.pdf", kPrintReplacesOpenFile,
       [&](Doc& d, const fs::path& t) {
         return text(task_answer<PrintedFile>([&](auto done) { print_to_pdf_task(shared, d, "a", t, done); }));
       }},
      {"save as", "x.pdf", "Choose another name: the saved file can’t replace an open document.",
       [&](Doc& d, const fs::path& t) -> Expected<std::string> {
         bool saved = false;
         save_doc_task(shared, d, t, [&](AppShared&, Doc&, bool ok) { saved = ok; });
         if (saved) return std::string("written");
         return unexpected(shared.error_notice ? shared.error_notice->detail : std::string("no notice"));
       }},
  };
  // How the target names the document's file: as it is, or by a link beside it.
  enum class Named { AsItIs, SymbolicLink, HardLink };
  for (const Writer& w : writers) {
    for (std::size_t victim : {0u, 1u}) {  // the writing document's own file, another tab's
      for (Named named : {Named::AsItIs, Named::SymbolicLink, Named::HardLink}) {
        // A part of a split is named after the document's own file, so it is that file
        // only through a link.
        if (victim == 0 && named == Named::AsItIs && std::string(w.what) == "split") continue;
        SCOPED_TRACE(std::string(w.what) + (victim == 0 ? ": own file" : ": another tab's file") +
                     (named == Named::SymbolicLink ? " through a symbolic link"
                      : named == Named::HardLink   ? " through a hard link"
                                                   : ""));
        const fs::path target = dir / w.file;
        // Linked, the file keeps the document's name (a split names its parts after it).
        const fs::path file = named == Named::AsItIs ? target : dir / "linked" / "a.pdf";
        fs::create_directories(file.parent_path());
        const auto before = test::to_bytes(test::blank_pdf(3));
        test::write_file(file, before);
        if (named == Named::SymbolicLink) fs::create_symlink(file, target);
        if (named == Named::HardLink) fs::create_hard_link(file, target);
        doc(victim).file.path = file;
        const auto entries = test::folder_entries(dir);
        shared.error_notice.reset();
        Expected<std::string> outcome = w.write(doc(0), target);
        const bool saving_own_file = victim == 0 && std::string(w.what) == "save as";
        if (saving_own_file) {
          // A save onto the document's own file is the ordinary save.
          ASSERT_TRUE(outcome) << outcome.error();
          EXPECT_NE(test::read_file(target), before);
        } else {
          ASSERT_FALSE(outcome);
          std::string want = w.refusal;
          // A copy onto the document's own file keeps the copies' own sentence.
          if (victim == 0 && want.find("the copy can’t") != std::string::npos)
            want.replace(want.find("an open document"), 16, "the open document");
          EXPECT_EQ(outcome.error(), want);
          EXPECT_EQ(test::read_file(file), before);
          EXPECT_EQ(fs::is_symlink(target), named == Named::SymbolicLink);
          EXPECT_EQ(fs::equivalent(file, target), true);
          EXPECT_EQ(test::folder_entries(dir), entries);
          EXPECT_FALSE(doc(0).file.busy);
        }
        fs::remove(target);
        fs::remove_all(dir / "linked");
        doc(victim).file.path = dir / (victim == 0 ? "a.pdf" : "b.pdf");
        doc(0).file.name = "a.pdf";
        doc(0).file.modified = false;
      }
    }
  }
}

}  // namespace
}  // namespace norvane
