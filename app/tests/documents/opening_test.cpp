#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "base/window_wake.h"
#include "documents/combine_files.h"
#include "documents/locked.h"
#include "documents/opening.h"
#include "headless_gui.h"
#include "pdf/doc_calls.h"
#include "pdf_fixtures.h"
#include "platform/file_dialog.h"
#include "test_support.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::write_file;

std::vector<std::string> titles(const AppState& app) {
  std::vector<std::string> out;
  for (const Tab& t : app.tabs) out.push_back(tab_title(t));
  return out;
}

// An application object without a window: a PDF thread and private data and cache folders.
class Opening : public ::testing::Test {
 protected:
  void SetUp() override {
    app.shared.worker = test::spawn_worker();
    write_file(dir / "a.pdf", test::to_bytes(test::blank_pdf(3)));
    write_file(dir / "b.pdf", test::to_bytes(test::blank_pdf(1)));
  }
  void TearDown() override { app.tabs.clear(); }

  Doc& doc_at(std::size_t i) {
    Doc* d = tab_doc(app.tabs.at(i));
    if (!d) throw std::runtime_error("not a document tab");
    return *d;
  }

  fs::path dir = test::temp_folder("norvane-opening");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", (dir / "data").string()};
  AppState app;
};

TEST_F(Opening, PdfsOpenOnceEachMissingFilesAreNamedWithTheSystemsReason) {
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  fs::create_hard_link(dir / "a.pdf", dir / "hard.pdf");
  open_paths(app, {dir / "a.pdf", dir / "link.pdf", dir / "hard.pdf", dir / "missing.pdf", dir / "b.pdf"});

  EXPECT_EQ(titles(app), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(app.active_tab, 1u);
  ASSERT_TRUE(app.shared.error_notice);
  EXPECT_EQ(app.shared.error_notice->title, "“missing.pdf” couldn’t be opened");
  EXPECT_EQ(app.shared.error_notice->detail, (dir / "missing.pdf").string() + " doesn’t exist.");
  EXPECT_EQ(doc_at(0).file.page_count(), 3u);
  EXPECT_FALSE(doc_at(0).file.modified);
  // Opened files head the recent list, newest first, and reach the settings file.
  EXPECT_EQ(app.shared.prefs.recent, (std::vector<std::string>{(dir / "b.pdf").string(), (dir / "a.pdf").string()}));
  EXPECT_EQ(load_prefs().recent, app.shared.prefs.recent);

  // Another spelling of an open file, or a link to it again (symbolic or hard), only
  // activates its tab and leaves the recent list alone.
  for (const fs::path& other : {dir / "." / "a.pdf", dir / "hard.pdf"}) {
    app.active_tab = 1;
    open_paths(app, {other});
    EXPECT_EQ(app.tabs.size(), 2u);
    EXPECT_EQ(app.active_tab, 0u);
  }
  EXPECT_EQ(app.shared.prefs.recent.front(), (dir / "b.pdf").string());
}

TEST_F(Opening, FilesThatAreNoPdfOrNoRegularFileGiveANoticeAndNoTabEachFileOnce) {
  write_file(dir / "notes.txt", test::to_bytes("just some words"));
  write_file(dir / "empty.pdf", test::to_bytes(test::blank_pdf(0)));
  write_file(dir / "zero.pdf", {});
  fs::create_symlink("loop.pdf", dir / "loop.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"notes.txt", "This file isn’t a PDF, or it is damaged. Choose another file."},
      {"empty.pdf", "This PDF has no pages."},
      {"zero.pdf", "zero.pdf is empty."},
      {"loop.pdf", (dir / "loop.pdf").string() + " is a link that points to itself or loops."},
      {"pipe.pdf", "It isn’t a regular file."},
  };
  for (const auto& [name, detail] : cases) {
    SCOPED_TRACE(name);
    app.shared.error_notice.reset();
    open_paths(app, {dir / name});
    EXPECT_TRUE(app.tabs.empty());
    ASSERT_TRUE(app.shared.error_notice);
    EXPECT_EQ(app.shared.error_notice->title, fmt::format("“{}” couldn’t be opened", name));
    EXPECT_EQ(app.shared.error_notice->detail, detail);
  }
  EXPECT_TRUE(app.shared.prefs.recent.empty());

  // A file named again while the notice tells of it (in the same open or a later one,
  // by another spelling, a symbolic or a hard link, or not there at all) keeps the one
  // line it was told with first.
  fs::create_symlink(dir / "notes.txt", dir / "notes-link.txt");
  fs::create_hard_link(dir / "notes.txt", dir / "notes-hard.txt");
  const std::string notes = "This file isn’t a PDF, or it is damaged. Choose another file.";
  const struct {
    std::vector<std::vector<fs::path>> opens;
    std::string title, detail;
  } again[] = {
      {{{dir / "notes.txt", dir / "notes.txt"}}, "“notes.txt” couldn’t be opened", notes},
      {{{dir / "notes.txt"}, {dir / "." / "notes.txt"}, {dir / "notes-link.txt"}},
       "“notes.txt” couldn’t be opened",
       notes},
      {{{dir / "notes.txt", dir / "notes-hard.txt"}}, "“notes.txt” couldn’t be opened", notes},
      {{{dir / "gone.pdf"}, {dir / "sub" / ".." / "gone.pdf"}},
       "“gone.pdf” couldn’t be opened",
       (dir / "gone.pdf").string() + " doesn’t exist."},
      {{{dir / "notes.txt", dir / "zero.pdf"}, {dir / "notes.txt"}},
       "2 files couldn’t be opened",
       "“notes.txt”: " + notes + "\n“zero.pdf”: zero.pdf is empty."},
  };
  for (const auto& [opens, title, detail] : again) {
    SCOPED_TRACE(title);
    app.shared.error_notice.reset();
    for (const std::vector<fs::path>& paths : opens) open_paths(app, paths);
    EXPECT_TRUE(app.tabs.empty());
    ASSERT_TRUE(app.shared.error_notice);
    EXPECT_EQ(app.shared.error_notice->title, title);
    EXPECT_EQ(app.shared.error_notice->detail, detail);
  }
}

TEST_F(Opening, AProtectedFileWaitsInALockedTabAndOpensInItsPlace) {
  write_file(dir / "secret.pdf", test::qpdf_encrypt(test::to_bytes(test::blank_pdf(2)), "open-sesame", "owner"));
  open_paths(app, {dir / "a.pdf", dir / "secret.pdf", dir / "b.pdf"});
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_FALSE(app.shared.error_notice);
  LockedFile* locked = tab_locked(app.tabs[1]);
  ASSERT_TRUE(locked);
  EXPECT_EQ(tab_title(app.tabs[1]), "secret.pdf");
  EXPECT_FALSE(locked->error);
  EXPECT_TRUE(locked->password.empty());

  // Opening it again only brings its tab forward.
  open_paths(app, {dir / "secret.pdf"});
  EXPECT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.active_tab, 1u);

  // A wrong password and an empty one: the field is emptied and the error shown, the
  // tab stays where it is with the bytes it was made with.
  app.active_tab = 2;
  for (const char* typed : {"wrong", ""}) {
    SCOPED_TRACE(typed);
    locked->password = typed;
    locked->error.reset();
    unlock_tab(app, 1);
    ASSERT_EQ(app.tabs.size(), 3u);
    ASSERT_EQ(tab_locked(app.tabs[1]), locked);
    EXPECT_EQ(locked->error, std::optional<std::string>("That password isn’t right."));
    EXPECT_TRUE(locked->password.empty());
    EXPECT_EQ(app.active_tab, 1u);
  }
  EXPECT_FALSE(app.shared.error_notice);

  // Another program replaces the file while the password is asked for: the document
  // holds the bytes read before, and so its stamp is theirs, which the file no longer
  // matches (a save asks before writing over it).
  const std::optional<DiskStamp> as_read = read_disk_stamp(dir / "secret.pdf");
  ASSERT_TRUE(as_read);
  EXPECT_EQ(locked->disk_stamp, as_read);
  write_file(dir / "secret.pdf", test::qpdf_encrypt(test::to_bytes(test::blank_pdf(3)), "open-sesame", "owner"));
  locked->password = "open-sesame";
  unlock_tab(app, 1);
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(titles(app), (std::vector<std::string>{"a.pdf", "secret.pdf", "b.pdf"}));
  EXPECT_EQ(app.active_tab, 1u);
  Doc& opened = doc_at(1);
  EXPECT_EQ(opened.file.page_count(), 2u);
  EXPECT_EQ(opened.file.password, std::optional<std::string>("open-sesame"));
  EXPECT_EQ(opened.disk_stamp, as_read);
  EXPECT_TRUE(changed_on_disk(opened.disk_stamp, dir / "secret.pdf"));
  EXPECT_EQ(app.shared.prefs.recent.front(), (dir / "secret.pdf").string());
}

TEST_F(Opening, AFileReopensAtItsReadingSpotAndANewOneAtTheTop) {
  app.shared.prefs.last_layout = PageLayout::Single;
  std::string key = path_key(dir / "a.pdf");
  app.shared.prefs.reading.push_back({key, 7, 0.25f, ZoomMode::scale(1.5f), PageLayout::TwoPages});
  open_paths(app, {dir / "a.pdf", dir / "b.pdf"});

  const ViewState& spot = doc_at(0).view;
  ASSERT_TRUE(spot.pending_jump);
  EXPECT_EQ(spot.pending_jump->page, 2u);  // the last of its three pages
  EXPECT_EQ(spot.pending_jump->within, 0.25f);
  EXPECT_EQ(spot.zoom, ZoomMode::scale(1.5f));
  EXPECT_EQ(spot.layout, PageLayout::TwoPages);
  EXPECT_FALSE(spot.first_layout);

  const ViewState& fresh = doc_at(1).view;
  ASSERT_TRUE(fresh.pending_jump);
  EXPECT_EQ(fresh.pending_jump->page, 0u);
  EXPECT_EQ(fresh.zoom, ZoomMode::fit_width());
  EXPECT_EQ(fresh.layout, PageLayout::Single);
  EXPECT_TRUE(fresh.first_layout);
}

TEST_F(Opening, ImagesBecomeOneNewDocumentOpenedAfterThePdfs) {
  write_file(dir / "one.png", test::grey_png(40, 30, 120));
  write_file(dir / "two.png", test::grey_png(30, 40, 120));
  write_file(dir / "bad.png", test::to_bytes("not a picture"));
  open_paths(app, {dir / "one.png", dir / "a.pdf", dir / "two.png"});
  EXPECT_EQ(titles(app), (std::vector<std::string>{"a.pdf", "Images"}));
  EXPECT_EQ(app.active_tab, 1u);
  Doc& made = doc_at(1);
  EXPECT_EQ(made.file.page_count(), 2u);
  EXPECT_TRUE(made.file.modified);
  EXPECT_FALSE(made.file.path);
  EXPECT_EQ(made.view.zoom, ZoomMode::fit_page());
  EXPECT_FALSE(made.view.first_layout);
  EXPECT_TRUE(made.view.dismissed_banners.count("scan"));
  // A new document is neither recent nor remembered.
  EXPECT_EQ(app.shared.prefs.recent.size(), 1u);

  open_paths(app, {dir / "one.png"});
  EXPECT_EQ(tab_title(app.tabs.back()), "one");

  // Files that can't be opened: one notice tells of every file left out, each with its
  // reason and what to do.
  const std::string pictures = "Choose JPEG, PNG, GIF, BMP, TIFF or WebP images.";
  const struct {
    std::vector<fs::path> paths;
    std::string title, detail;
  } failures[] = {
      {{dir / "bad.png"}, "“bad.png” couldn’t be opened", "It isn’t a picture that can be read. " + pictures},
      {{dir / "bad.png", dir / "gone.jpg"},
       "“bad.png”, “gone.jpg” couldn’t be opened",
       "One of them isn’t a picture that can be read. " + pictures},
      {{dir / "gone.pdf", dir / "bad.png"},
       "2 files couldn’t be opened",
       "“gone.pdf”: " + (dir / "gone.pdf").string() +
           " doesn’t exist.\n“bad.png”: It isn’t a picture that can be read. " + pictures},
  };
  for (const auto& [paths, title, detail] : failures) {
    SCOPED_TRACE(title);
    app.shared.error_notice.reset();
    std::size_t before = app.tabs.size();
    open_paths(app, paths);
    EXPECT_EQ(app.tabs.size(), before);
    ASSERT_TRUE(app.shared.error_notice);
    EXPECT_EQ(app.shared.error_notice->title, title);
    EXPECT_EQ(app.shared.error_notice->detail, detail);
  }

  open_new_doc_tab(app, test::to_bytes("no PDF at all"), "Combined", false);
  ASSERT_TRUE(app.shared.error_notice);
  EXPECT_EQ(app.shared.error_notice->title, "The new document couldn’t be made.");
  EXPECT_EQ(app.shared.error_notice->detail, "");
}

TEST_F(Opening, ReadingSpotsAreTakenFromTheTopOfTheView) {
  open_paths(app, {dir / "a.pdf"});
  ViewState& view = doc_at(0).view;
  view.view_rect = ViewRect{0, 100, 800, 700};
  view.current_page = 2;
  view.zoom = ZoomMode::fit_page();
  view.layout = PageLayout::Single;
  auto slot = [](std::uint64_t page, float top, float bottom) {
    PageSlot s;
    s.page = page;
    s.min_y = top;
    s.max_y = bottom;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<PageSlot> slots;
    std::uint64_t page;
    float within;
  };
  const Case cases[] = {
      // The spot counts in the 16 pixels a jump leaves above a page's top, so that
      // reopening shows the view's top where it was.
      {"the top cuts page 5 at a quarter", {slot(3, -400, 0), slot(4, 0, 400), slot(5, 410, 810)}, 4, 0.29f},
      {"the top lies in the gap before page 6", {slot(4, -400, 95), slot(5, 105, 505)}, 5, 11.0f / 400},
      {"a page ending within a point of the top is passed over",
       {slot(4, -300, 100.5f), slot(5, 101, 500)},
       5,
       15.0f / 399},
      {"a page ending within the jump's margin is passed over", {slot(4, -290, 110), slot(5, 122, 522)}, 5, 0.0f},
      {"the top above the first page's margin", {slot(0, 120, 520)}, 0, 0.0f},
      {"nothing laid out", {}, 2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.slots = c.slots;
    app.shared.prefs.reading.clear();
    remember_reading_spot(app, 0);
    ASSERT_EQ(app.shared.prefs.reading.size(), 1u);
    const ReadingSpot& s = app.shared.prefs.reading[0];
    EXPECT_EQ(s.path, path_key(dir / "a.pdf"));
    EXPECT_EQ(s.page, c.page);
    EXPECT_FLOAT_EQ(s.within, c.within);
    EXPECT_EQ(s.zoom, ZoomMode::fit_page());
    EXPECT_EQ(s.layout, PageLayout::Single);
  }

  // Untitled documents and locked tabs get none.
  app.shared.prefs.reading.clear();
  doc_at(0).file.path.reset();
  app.tabs.emplace_back(LockedFile{dir / "x.pdf", {}, {}, {}});
  remember_reading_spot(app, 0);
  remember_reading_spot(app, 1);
  remember_reading_spot(app, 7);
  EXPECT_TRUE(app.shared.prefs.reading.empty());
}

TEST_F(Opening, ClosingATabKeepsTheActiveNumberWhileItIsInRange) {
  struct Case {
    std::size_t count, active, closed;
    std::vector<std::string> left;
    std::size_t active_after;
  };
  const Case cases[] = {
      {3, 2, 0, {"1", "2"}, 1},       // past the end: the last tab
      {4, 2, 0, {"1", "2", "3"}, 2},  // same number, now the next tab
      {1, 0, 0, {}, 0},
      {2, 1, 1, {"0"}, 0},
      {2, 0, 5, {"0", "1"}, 0},  // no such tab
  };
  for (const Case& c : cases) {
    app.tabs.clear();
    for (std::size_t i = 0; i < c.count; ++i) app.tabs.emplace_back(LockedFile{dir / fmt::format("{}", i), {}, {}, {}});
    app.active_tab = c.active;
    close_tab(app, c.closed);
    EXPECT_EQ(titles(app), c.left);
    EXPECT_EQ(app.active_tab, c.active_after);
  }

  // A document's close records where it was left and the PDF thread forgets it.
  app.tabs.clear();
  open_paths(app, {dir / "a.pdf"});
  std::uint64_t id = doc_at(0).file.id;
  app.shared.prefs.reading.clear();
  close_tab(app, 0);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_EQ(load_prefs().reading.size(), 1u);
  EXPECT_FALSE(worker_save_bytes(*app.shared.worker, id));
}

TEST_F(Opening, BusyTextIsTheFirstBusyDocumentsAndTitlesNameEveryTab) {
  open_paths(app, {dir / "a.pdf", dir / "b.pdf"});
  app.tabs.insert(app.tabs.begin(), LockedFile{dir / "locked.pdf", {}, {}, {}});
  EXPECT_EQ(docs_busy_reason(app.tabs), std::nullopt);
  doc_at(2).file.busy = "Saving…";
  EXPECT_EQ(docs_busy_reason(app.tabs), std::optional<std::string>("Saving…"));
  doc_at(1).ocr = OcrRun{};
  EXPECT_EQ(docs_busy_reason(app.tabs), std::optional<std::string>("Recognizing text…"));

  doc_at(1).file.name.clear();
  app.tabs.emplace_back(LockedFile{"/", {}, {}, {}});
  EXPECT_EQ(titles(app), (std::vector<std::string>{"locked.pdf", "Untitled", "b.pdf", ""}));
}

TEST_F(Opening, TheOpenDialogsChoiceIsOpened) {
  platform::file_dialog_inject({(dir / "b.pdf").string()});
  platform::file_dialog_inject({});
  open_file_dialog(app);
  EXPECT_FALSE(app.open_dialog);
  EXPECT_EQ(titles(app), (std::vector<std::string>{"b.pdf"}));
  open_file_dialog(app);  // cancelled
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.shared.error_notice);
}

// Combine Files: PDFs and a picture in the dialog's order make one "Combined" document;
// a file that can't be read is named in its status line; nothing readable opens nothing.
TEST_F(Opening, CombineFilesJoinsTheChosenFilesInOrder) {
  write_file(dir / "pic.png", test::grey_png(40, 30, 120));
  write_file(dir / "locked.pdf", test::to_bytes("not a pdf at all"));
  platform::file_dialog_inject(
      {(dir / "a.pdf").string(), (dir / "pic.png").string(), (dir / "locked.pdf").string(), (dir / "b.pdf").string()});
  // The files are read on the PDF thread: the call returns at once, and the tab opens
  // with the answer.
  auto answered = [&] {
    for (int i = 0; i < 6000 && app.combining; ++i) {
      poll_combine_dialog(app);
      if (app.combining) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !app.combining;
  };
  combine_files_dialog(app, false);
  EXPECT_FALSE(app.combine_dialog);
  EXPECT_TRUE(app.combining);
  EXPECT_TRUE(app.tabs.empty());
  ASSERT_TRUE(answered());
  ASSERT_EQ(titles(app), (std::vector<std::string>{"Combined"}));
  Doc& made = doc_at(0);
  EXPECT_EQ(made.file.page_count(), 5u);
  ASSERT_TRUE(made.status);
  EXPECT_EQ(made.status->text, "Left out: locked.pdf");
  EXPECT_FALSE(made.view.dismissed_banners.count("scan"));  // not all pictures: no scan

  combine_files(app, {dir / "missing.pdf"}, false);
  ASSERT_TRUE(answered());
  ASSERT_TRUE(app.shared.error_notice);
  EXPECT_EQ(app.shared.error_notice->title, "Nothing could be combined");
  EXPECT_EQ(app.shared.error_notice->detail, "That file couldn’t be read.");
  EXPECT_EQ(app.tabs.size(), 1u);
}

// The prompt takes the keyboard at once; Enter in the field asks to open the file.
TEST(LockedPrompt, TypingGoesToTheFieldAndEnterSubmits) {
  test::HeadlessGui headless;
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  LockedFile locked{"/docs/secret.pdf", {}, {}, std::string("That password isn’t right.")};
  bool submit = false;
  auto draw = [&] {
    submit = false;
    locked_tab_panel(headless.gui.get(), locked, submit);
  };
  headless.frame(draw);
  headless.frame(draw);
  io.AddInputCharactersUTF8("pa55");
  headless.frame(draw);
  headless.frame(draw);
  EXPECT_FALSE(submit);
  io.KeysDown[SDL_SCANCODE_RETURN] = true;
  headless.frame(draw);
  io.KeysDown[SDL_SCANCODE_RETURN] = false;
  EXPECT_TRUE(submit);
  EXPECT_EQ(locked.password, "pa55");
  headless.frame(draw);
  EXPECT_FALSE(submit);
}

// --- the dialog's child process

TEST(FileDialog, ArgumentsAndOutput) {
  platform::OpenDialogRequest request{"Open", {{"PDF", {"pdf"}}, {"Pictures", {"png", "jpg"}}}, true};
  EXPECT_EQ(platform::zenity_open_arguments(request),
            (std::vector<std::string>{"--file-selection", "--title=Open", "--multiple", "--separator=\n",
                                      "--file-filter=PDF | *.pdf *.PDF",
                                      "--file-filter=Pictures | *.png *.PNG *.jpg *.JPG"}));
  EXPECT_EQ(platform::parse_dialog_output("/a b/c.pdf\n/d|e.pdf\n\n"),
            (std::vector<std::string>{"/a b/c.pdf", "/d|e.pdf"}));
  EXPECT_TRUE(platform::parse_dialog_output("").empty());
}

// A stand-in for zenity that shows what it was given: its arguments, one a line, and
// then exits with the status named by the file beside it.
TEST(FileDialog, RunsTheProgramWithoutAShellAndReadsItsAnswer) {
  fs::path dir = test::temp_folder("norvane-dialog");
  fs::path program = dir / "dialog";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --title=*) echo \"$a\";; esac; done\n"
        << "echo \"" << dir.string() << "/it's here.pdf\"\nexit $(cat " << dir.string() << "/status)\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  test::EnvGuard env("NORVANE_FILE_DIALOG", program.string());
  platform::OpenDialogRequest request{"Open; $(touch " + (dir / "oops").string() + ")", {}, true};

  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"0", {"--title=" + request.title, (dir / "it's here.pdf").string()}}, {"1", {}},  // cancelled
  };
  // The dialog wakes the window once its answer is there: the window takes it then.
  std::mutex woken_m;
  std::condition_variable woken_cv;
  int woken = 0;
  set_window_wake([&] {
    std::lock_guard lock(woken_m);
    ++woken;
    woken_cv.notify_all();
  });
  for (const auto& [status, want] : cases) {
    std::ofstream(dir / "status") << status;
    int before = 0;
    {
      std::lock_guard lock(woken_m);
      before = woken;
    }
    auto dialog = platform::FileDialog::open(request);
    ASSERT_TRUE(dialog) << dialog.error();
    {
      std::unique_lock lock(woken_m);
      ASSERT_TRUE(woken_cv.wait_for(lock, std::chrono::seconds(10), [&] { return woken > before; }))
          << "the dialog's answer did not wake the window";
    }
    std::optional<std::vector<std::string>> got = (*dialog)->poll();
    ASSERT_TRUE(got) << "woken before the answer was there";
    EXPECT_EQ(*got, want);
    EXPECT_EQ((*dialog)->poll(), got);
  }
  set_window_wake({});
  EXPECT_FALSE(fs::exists(dir / "oops"));

  test::EnvGuard missing("NORVANE_FILE_DIALOG", (dir / "no-such-program").string());
  auto failed = platform::FileDialog::open(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (dir / "no-such-program").string() + " doesn’t exist.");
}

}  // namespace
}  // namespace norvane
