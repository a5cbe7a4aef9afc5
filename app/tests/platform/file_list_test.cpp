// The file dialog drawn in the window where the desktop has no dialog program: what a
// folder lists, what the confirming button chooses, and that the dialog takes over
// when zenity can't be started.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "headless_gui.h"
#include "platform/file_dialog.h"
#include "platform/file_list.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using platform::FileListDialog;
using platform::FileListEntry;
using platform::FileListRequest;

struct Folder {
  fs::path dir = test::temp_folder("norvane-file-list");
  Folder() {
    for (const char* f : {"b.pdf", "A.PDF", "notes.txt", ".hidden.pdf", "pdf", "alpha/inner.pdf"}) {
      fs::create_directories((dir / f).parent_path());
      std::ofstream(dir / f) << "x";
    }
    fs::create_directories(dir / "zeta");
    fs::create_directories(dir / ".git");
  }
};

TEST(FileList, FoldersFirstThenMatchingFilesInNameOrder) {
  Folder f;
  const platform::FileFilter pdf{"PDF", {"pdf"}};
  EXPECT_EQ(platform::list_folder(f.dir, &pdf).entries,
            (std::vector<FileListEntry>{{"alpha", true}, {"zeta", true}, {"A.PDF", false}, {"b.pdf", false}}));
  EXPECT_EQ(platform::list_folder(f.dir, nullptr).entries.size(), 6u);  // every file, "pdf" and notes.txt too
  platform::FolderListing missing = platform::list_folder(f.dir / "gone", &pdf);
  EXPECT_TRUE(missing.entries.empty());
  EXPECT_EQ(missing.error, (f.dir / "gone").string() + " doesn’t exist.");
}

TEST(FileList, OpenChoosesTheSelectedFilesOfTheFolderShown) {
  Folder f;
  FileListDialog d(FileListRequest{"Open", {{"PDF", {"pdf"}}}, false, true, f.dir.string(), ""});
  EXPECT_FALSE(d.chosen());
  d.toggle("b.pdf", false);
  d.toggle("A.PDF", true);
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{(f.dir / "A.PDF").string(), (f.dir / "b.pdf").string()}));
  d.toggle("A.PDF", true);  // Ctrl+click again takes it out
  EXPECT_EQ(d.chosen()->size(), 1u);
  d.toggle("A.PDF", false);  // a plain click chooses it alone
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{(f.dir / "A.PDF").string()}));

  d.go_to("alpha");  // a folder of the list; the choice starts anew there
  EXPECT_EQ(d.folder(), f.dir / "alpha");
  EXPECT_FALSE(d.chosen());
  d.up();
  EXPECT_EQ(d.folder(), f.dir);

  FileListDialog one(FileListRequest{"Open", {}, false, false, f.dir.string(), ""});
  one.toggle("b.pdf", false);
  one.toggle("A.PDF", true);  // one file at a time: Ctrl does not add
  EXPECT_EQ(*one.chosen(), (std::vector<std::string>{(f.dir / "A.PDF").string()}));
}

TEST(FileList, SaveChoosesTheTypedNameInTheFolderShown) {
  Folder f;
  FileListDialog d(FileListRequest{"Save As", {{"PDF", {"pdf"}}}, true, false, f.dir.string(), "Untitled.pdf"});
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{(f.dir / "Untitled.pdf").string()}));
  d.toggle("b.pdf", false);  // picking a file takes its name
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{(f.dir / "b.pdf").string()}));
  d.set_name("zeta/../alpha/new");
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{(f.dir / "alpha/new").string()}));
  d.set_name("/elsewhere/x.pdf");
  EXPECT_EQ(*d.chosen(), (std::vector<std::string>{"/elsewhere/x.pdf"}));
  d.set_name("");
  EXPECT_FALSE(d.chosen());
}

// Without zenity on PATH the dialog is drawn in the window; Esc cancels it.
TEST(FileList, TakesOverWhenZenityIsMissing) {
  fs::path empty = test::temp_folder("norvane-no-zenity");
  test::EnvGuard path("PATH", empty.string());
  test::EnvGuard program("NORVANE_FILE_DIALOG", std::nullopt);
  test::HeadlessGui h;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  auto dialog = platform::FileDialog::open(platform::OpenDialogRequest{"Open", {{"PDF", {"pdf"}}}, true});
  ASSERT_TRUE(dialog) << dialog.error();
  std::optional<std::vector<std::string>> answer;
  for (int i = 0; i < 3; ++i) h.frame([&] { answer = (*dialog)->poll(); });
  EXPECT_FALSE(answer);  // up, drawn each frame
  ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE] = true;
  h.frame([&] { answer = (*dialog)->poll(); });
  ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE] = false;
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->empty());
}

}  // namespace
}  // namespace norvane
