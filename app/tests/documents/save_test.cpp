#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "app/app_state.h"
#include "app/settings_file.h"
#include "base/folders.h"
#include "base/text.h"
#include "documents/closing.h"
#include "documents/disk_stamp.h"
#include "documents/doc_tasks.h"
#include "documents/opening.h"
#include "documents/save.h"
#include "modes/annotate/annotate_page.h"
#include "pdf/doc_calls.h"
#include "pdf/readback.h"
#include "pdf_fixtures.h"
#include "platform/dead_temp_files.h"
#include "platform/file_dialog.h"
#include "test_support.h"
#include "view/page_facts.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::run_program;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override { fail_next_save_check = false; }
  void TearDown() override { fail_next_save_check = false; }

  std::unique_ptr<PdfWorker> worker = test::spawn_worker();
  fs::path data = test::temp_folder("norvane-save-data"), dir = test::temp_folder("norvane-save");
  test::EnvGuard data_env{"NORVANE_DATA_DIR", data.string()};
};

TEST_F(SafeSave, NewAndReplacedFilesHoldExactlyTheBytesAndKeepTheirMode) {
  const Bytes three = test::to_bytes(test::blank_pdf(3));
  const fs::path target = dir / "report.pdf";

  auto made = safe_save_file(*worker, target, three, 3, std::nullopt);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, three.size());
  EXPECT_EQ(test::read_file(target), three);

  // A private file stays private, and the backup made on the way is gone again.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  const Bytes two = test::to_bytes(test::blank_pdf(2));
  auto replaced = safe_save_file(*worker, target, two, 2, std::nullopt);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(test::read_file(target), two);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"report.pdf"});
  EXPECT_TRUE(names_in(backups_dir()).empty());
}

TEST_F(SafeSave, AFailedCheckLeavesTheTargetAndNoTemporaryFile) {
  const fs::path target = dir / "kept.pdf";
  const Bytes original = test::to_bytes(test::blank_pdf(1));
  test::write_file(target, original);
  const std::string digest = sha256_hex(original);
  const Bytes three = test::to_bytes(test::blank_pdf(3));
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t pages;
    bool forced;
    std::string message;
  };
  const Case cases[] = {
      {"forced", three, 3, true,
       "The file wasn’t saved: The check was made to fail (self-test). The original is unchanged."},
      {"page count", three, 2, false,
       "The file wasn’t saved: The new file has 3 pages instead of 2. The original is unchanged."},
      {"not a PDF", test::to_bytes("hello"), 1, false,
       "The file wasn’t saved: The new file isn’t a readable PDF. The original is unchanged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fail_next_save_check = c.forced;
    auto got = safe_save_file(*worker, target, c.bytes, c.pages, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.message);
    EXPECT_EQ(sha256_hex(test::read_file(target)), digest);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"kept.pdf"});
    EXPECT_FALSE(fail_next_save_check.load());
  }
  // The switch made exactly one save fail.
  EXPECT_TRUE(safe_save_file(*worker, target, three, 3, std::nullopt));
}

// The files of a batch are checked as they are added and replaced only once on the
// disk; each answers as a single save would, and one that fails leaves its target.
TEST_F(SafeSave, ABatchSavesEachFileAsASingleSaveWouldInTheOrderAdded) {
  const Bytes one = test::to_bytes(test::blank_pdf(1));
  const Bytes two = test::to_bytes(test::blank_pdf(2));
  const Bytes three = test::to_bytes(test::blank_pdf(3));
  test::write_file(dir / "old.pdf", one);
  ASSERT_EQ(::chmod((dir / "old.pdf").c_str(), 0600), 0);
  test::write_file(dir / "kept.pdf", one);
  test::write_file(dir / "locked.pdf", one);
  ASSERT_EQ(::chmod((dir / "locked.pdf").c_str(), 0444), 0);

  std::vector<Expected<std::uint64_t>> answers;
  {
    SafeSaveBatch batch([&](std::vector<std::uint8_t> back, std::optional<std::string> password) {
      return worker_save_check(*worker, std::move(back), std::move(password));
    });
    batch.add(dir / "new.pdf", three, 3);
    batch.add(dir / "old.pdf", two, 2);
    batch.add(dir / "kept.pdf", three, 2);  // the check finds 3 pages
    batch.add(dir / "locked.pdf", two, 2);
    for (int i = 0; i < 20; ++i) batch.add(dir / fmt::format("part {}.pdf", i), i % 2 ? two : three, i % 2 ? 2 : 3);
    batch.add(dir / "new.pdf", one, 1);  // the same file again: the later bytes stay
    answers = batch.finish();
  }
  ASSERT_EQ(answers.size(), 25u);
  const auto size_of = [](const Expected<std::uint64_t>& answer) { return answer ? *answer : std::uint64_t{0}; };
  EXPECT_EQ(size_of(answers[0]), three.size());
  EXPECT_EQ(size_of(answers[1]), two.size());
  ASSERT_FALSE(answers[2]);
  EXPECT_EQ(answers[2].error(),
            "The file wasn’t saved: The new file has 3 pages instead of 2. The original is unchanged.");
  ASSERT_FALSE(answers[3]);
  EXPECT_EQ(answers[3].error(),
            "The file wasn’t saved: locked.pdf is read-only. Use Save As to save it under another name.");
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(size_of(answers[4 + i]), (i % 2 ? two : three).size());
    EXPECT_EQ(test::read_file(dir / fmt::format("part {}.pdf", i)), i % 2 ? two : three);
  }
  EXPECT_EQ(size_of(answers[24]), one.size());
  EXPECT_EQ(test::read_file(dir / "new.pdf"), one);
  EXPECT_EQ(test::read_file(dir / "old.pdf"), two);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "old.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(test::read_file(dir / "kept.pdf"), one);
  EXPECT_EQ(test::read_file(dir / "locked.pdf"), one);
  // No temporary file stays, and the backups made on the way are gone again.
  EXPECT_EQ(names_in(dir).size(), 24u);
  for (const std::string& name : names_in(dir)) EXPECT_FALSE(name.ends_with(".saving")) << name;
  EXPECT_TRUE(names_in(backups_dir()).empty());
}

TEST_F(SafeSave, APlantedLinkAtTheTemporaryNameNeverRedirectsTheWrite) {
  const fs::path target = dir / "doc.pdf";
  const fs::path victim = dir / "victim.txt";
  test::write_file(victim, test::to_bytes("precious"));
  fs::create_symlink(victim, dir / save_temp_name(target, ::getpid()));
  const Bytes one = test::to_bytes(test::blank_pdf(1));
  auto got = safe_save_file(*worker, target, one, 1, std::nullopt);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(test::read_file(victim), test::to_bytes("precious"));
  EXPECT_EQ(test::read_file(target), one);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"doc.pdf", "victim.txt"}));
}

// What is at a path, as `ls -l` shows it: '-' a file, 'l' a link, 'd' a folder, 'p' a
// named pipe, 'c' a character device; '?' nothing.
char kind_at(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return '?';
  if (S_ISLNK(st.st_mode)) return 'l';
  if (S_ISDIR(st.st_mode)) return 'd';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISCHR(st.st_mode)) return 'c';
  return S_ISREG(st.st_mode) ? '-' : 'x';
}

// A save through a link writes the file the link names, beside it, and the link stays;
// a target that is no file is refused and stays what it was.
TEST_F(SafeSave, ThroughALinkTheFileItNamesIsSavedAndWhatIsNoFileIsRefused) {
  const fs::path real = test::temp_folder("norvane-save-real");
  test::write_file(real / "report.pdf", test::to_bytes(test::blank_pdf(1)));
  fs::create_symlink(real / "report.pdf", dir / "report.pdf");
  fs::create_symlink("../" + real.filename().string() + "/new.pdf", dir / "dangling.pdf");
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.pdf");
  // A device of the test's own (the null device's numbers) where the system allows it.
  const bool device = ::mknod((dir / "device.pdf").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case {
    const char* name;
    fs::path file;  // the file that takes the bytes; empty: refused
    char kind;      // what is at the name afterwards
    const char* what = "";
  };
  std::vector<Case> cases = {
      {"report.pdf", real / "report.pdf", 'l'},
      {"dangling.pdf", real / "new.pdf", 'l'},
      {"pipe.pdf", {}, 'p', "a named pipe"},
      {"folder.pdf", {}, 'd', "a folder"},
  };
  if (device) cases.push_back({"device.pdf", {}, 'c', "a device"});
  const Bytes two = test::to_bytes(test::blank_pdf(2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / c.name;
    const std::string link = c.kind == 'l' ? fs::read_symlink(target).string() : std::string();
    auto got = safe_save_file(*worker, target, two, 2, std::nullopt);
    EXPECT_EQ(kind_at(target), c.kind);
    if (c.file.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "Choose another name: " + target.string() + " is " + c.what + ", not a file.");
      continue;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(test::read_file(c.file), two);
    EXPECT_EQ(fs::read_symlink(target).string(), link);
  }
  // No temporary file in either folder, no backup kept.
  EXPECT_EQ(names_in(real), (std::vector<std::string>{"new.pdf", "report.pdf"}));
  std::vector<std::string> here = {"dangling.pdf", "folder.pdf", "pipe.pdf", "report.pdf"};
  if (device) here.push_back("device.pdf");
  std::sort(here.begin(), here.end());
  EXPECT_EQ(names_in(dir), here);
  EXPECT_TRUE(names_in(backups_dir()).empty());
}

// The id of a process that has ended: a child that exits at once, reaped.
long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<long>(child);
}

// A save killed on its way leaves its full-size temporary file beside the document, or
// a backup cut short: the next save removes from its folder and from Backups what
// belongs to processes that are gone, and nothing else.
TEST_F(SafeSave, LeftoversOfKilledSavesGoWithTheNextSave) {
  const long dead = ended_pid();
  const fs::path target = dir / "doc.pdf";
  test::write_file(target, test::to_bytes(test::blank_pdf(1)));
  const Bytes big(256 * 1024, 'x');
  const std::string killed = save_temp_name(target, dead);
  const std::string running = save_temp_name(target, 1);  // the first process never ends
  for (const std::string& name : {killed, running, std::string(".doc.pdf.") + std::to_string(dead) + ".tmp"})
    test::write_file(dir / name, big);
  std::tm t{};
  t.tm_year = 126;
  const std::string backup = backup_name(t, dead, target);
  const fs::path backups = backups_dir();
  test::write_file(backups / save_temp_name(backup, dead), Bytes(100, 'x'));  // a copy cut short
  test::write_file(backups / backup, test::read_file(target));                // a whole one, kept

  auto saved = safe_save_file(*worker, target, test::to_bytes(test::blank_pdf(2)), 2, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  std::vector<std::string> kept = {running, ".doc.pdf." + std::to_string(dead) + ".tmp", "doc.pdf"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir), kept);
  EXPECT_EQ(names_in(backups), std::vector<std::string>{backup});
}

// A name at the file system's limit: the temporary, backup and copy names stay within
// 255 bytes for every pid and keep what the sweep of dead temporary files reads.
TEST(SaveNames, NamesAtTheLimitStayWithin255BytesAndAreStillSwept) {
  std::tm t{};
  t.tm_year = 126;
  for (const std::string& name :
       {std::string(250, 'n') + ".pdf", std::string(251, 'a'), std::string(40, 'x') + std::string(70, '\xE2') + "é"}) {
    for (long pid : {1L, 4194304L, 2147483647L}) {
      const std::string temp = save_temp_name(fs::path("/d") / name, pid);
      EXPECT_LE(temp.size(), 255u) << name.size() << " " << pid;
      EXPECT_EQ(platform::temp_file_pid(temp, "saving"), pid);
      const std::string backup = backup_name(t, pid, fs::path("/d") / name);
      EXPECT_LE(backup.size(), 255u);
      EXPECT_TRUE(backup.starts_with(fmt::format("2026-01-00-00-00-00 {}-", pid))) << backup;
      EXPECT_LE(save_temp_name(backup, pid).size(), 255u);
    }
  }
  // A cut never splits a character in two.
  const std::string accented = std::string(240, 'x') + "ééééééééé";
  const std::string temp = save_temp_name(fs::path("/d") / accented, 12345);
  EXPECT_EQ(valid_utf8(temp), temp);
}

TEST_F(SafeSave, ADocumentWithA250ByteNameSavesInPlaceAndThroughSaveAs) {
  const fs::path target = dir / (std::string(246, 'r') + ".pdf");
  ASSERT_EQ(target.filename().string().size(), 250u);
  test::write_file(target, test::to_bytes(test::blank_pdf(1)));
  auto saved = safe_save_file(*worker, target, test::to_bytes(test::blank_pdf(2)), 2, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(test::read_file(target), test::to_bytes(test::blank_pdf(2)));

  AppState app;
  app.shared.worker = test::spawn_worker();
  open_new_doc_tab(app, test::to_bytes(test::blank_pdf(3)), "short.pdf", false);
  Doc& doc = *tab_doc(app.tabs.back());
  const fs::path other = dir / (std::string(246, 's') + ".pdf");
  ASSERT_TRUE(save_doc_to(app, doc, other));
  EXPECT_EQ(doc.file.path, other);
  ASSERT_TRUE(save_doc_to(app, doc, other));  // again, now with a backup of the long name
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{target.filename().string(), other.filename().string()}));
  EXPECT_TRUE(names_in(backups_dir()).empty());
  app.tabs.clear();
}

// The rename needs only the folder's permission: a file without write permission is
// refused by its mode bits (so also when the tests run as root), left as it was.
TEST_F(SafeSave, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const fs::path target = dir / "locked.pdf";
  const Bytes original = test::to_bytes(test::blank_pdf(1));
  test::write_file(target, original);
  for (mode_t mode : {0444, 0555, 0400}) {
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    auto saved = safe_save_file(*worker, target, test::to_bytes(test::blank_pdf(2)), 2, std::nullopt);
    ASSERT_FALSE(saved) << mode;
    EXPECT_EQ(saved.error(),
              "The file wasn’t saved: locked.pdf is read-only. Use Save As to save it under another name.");
    EXPECT_EQ(test::read_file(target), original);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"locked.pdf"});
  }
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  EXPECT_TRUE(safe_save_file(*worker, target, test::to_bytes(test::blank_pdf(2)), 2, std::nullopt));
}

TEST_F(SafeSave, AFolderThatCannotBeWrittenIsReported) {
  auto got = safe_save_file(*worker, "/dev/null/x.pdf", test::to_bytes(test::blank_pdf(1)), 1, std::nullopt);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "The file couldn’t be written: /dev/null is a file, not a folder.");
}

TEST_F(SafeSave, SavingWithAPasswordGivesAFileThatOpensOnlyWithIt) {
  auto opened = worker_open(*worker, test::to_bytes(test::blank_pdf(2)), std::nullopt, "Untitled", std::nullopt);
  ASSERT_TRUE(opened);
  DocFile file = std::move(*opened);
  file.password = "tulips";
  file.modified = true;
  AppShared app;
  app.worker = std::move(worker);
  std::optional<StatusLine> status;
  const fs::path target = dir / "locked.pdf";

  ASSERT_TRUE(save_doc_to(app, file, status, target));
  EXPECT_EQ(file.name, "locked.pdf");
  EXPECT_EQ(file.path, target);
  EXPECT_FALSE(file.modified);
  EXPECT_EQ(file.size, fs::file_size(target));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "Saved");
  ASSERT_FALSE(app.prefs.recent.empty());
  EXPECT_EQ(app.prefs.recent.front(), target.string());
  EXPECT_TRUE(fs::exists(data / "settings.json"));

  EXPECT_EQ(run_program({"qpdf", "--requires-password", target.string()}), 0);
  EXPECT_FALSE(worker_bytes_page_texts(*app.worker, test::read_file(target), std::nullopt));
  auto with = worker_bytes_page_texts(*app.worker, test::read_file(target), std::string("tulips"));
  ASSERT_TRUE(with);
  EXPECT_EQ(with->page_count, 2u);

  // A failing save raises the notice and leaves the document as it was.
  file.modified = true;
  EXPECT_FALSE(save_doc_to(app, file, status, "/dev/null/again.pdf"));
  ASSERT_TRUE(app.error_notice);
  EXPECT_EQ(app.error_notice->title, "The document couldn’t be saved");
  EXPECT_EQ(app.error_notice->detail, "The file couldn’t be written: /dev/null is a file, not a folder.");
  EXPECT_EQ(file.path, target);
  EXPECT_TRUE(file.modified);
  EXPECT_FALSE(file.busy);
  worker_close(*app.worker, file.id);
}

// A small filesystem of its own for the data folder, filled by a file that can be
// grown until the disk is full or cut back to leave some room. Mounting needs the
// right to mount; without it the test is skipped.
class FullDataDisk {
 public:
  explicit FullDataDisk(const fs::path& folder) : folder_(folder) {
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (mounted_) filler_ = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  }
  ~FullDataDisk() {
    if (filler_ >= 0) ::close(filler_);
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_ && filler_ >= 0; }
  // Fills the disk, then frees `room` bytes again.
  void leave_room(off_t room) {
    const std::vector<char> block(4096, 'x');
    while (::write(filler_, block.data(), block.size()) > 0) {}
    const off_t size = ::lseek(filler_, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(filler_, std::max<off_t>(size - room, 0)), 0);
    ::lseek(filler_, 0, SEEK_END);
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  int filler_ = -1;
};

TEST_F(SafeSave, AFullDataDiskLeavesNoPartialBackupAndNoSettingsTemporaryFile) {
  FullDataDisk disk(data);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small filesystem isn't allowed here";
  const fs::path backups = backups_dir();
  // The old file is larger than the room left: its backup copy stops halfway.
  const fs::path target = dir / "large.pdf";
  test::write_file(target, Bytes(512 * 1024, 'a'));
  disk.leave_room(64 * 1024);
  const Bytes one = test::to_bytes(test::blank_pdf(1));
  auto saved = safe_save_file(*worker, target, one, 1, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(test::read_file(target), one);
  EXPECT_TRUE(names_in(backups).empty());

  // No room at all: the settings stay as they were and no temporary file remains.
  disk.leave_room(0);
  Prefs prefs;
  prefs.sidebar_width = 300;
  save_prefs(prefs);
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));
  EXPECT_FALSE(fs::exists(data / "settings.json"));
}

TEST(SaveNames, TemporaryBackupAndSaveAsNames) {
  EXPECT_EQ(save_temp_name("/docs/report.pdf", 4242), ".report.pdf.4242.saving");
  EXPECT_EQ(save_temp_name("/", 7), ".document.pdf.7.saving");
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 41;
  EXPECT_EQ(backup_name(t, 4242, "/docs/report.pdf"), "2025-03-07-09-05-41 4242-report.pdf");

  const std::pair<std::string, std::string> defaults[] = {
      {"", "Untitled.pdf"}, {"Report.PDF", "Report.PDF"}, {"notes", "notes.pdf"}, {"a.pdf.txt", "a.pdf.txt.pdf"}};
  for (const auto& [name, want] : defaults) EXPECT_EQ(save_as_default_name(name), want) << name;
  const std::pair<std::string, std::string> chosen[] = {{"/d/notes", "/d/notes.pdf"},
                                                        {"/d/notes.txt", "/d/notes.txt"},
                                                        {"/d/.hidden", "/d/.hidden.pdf"},
                                                        {"/d/..", "/d/.."}};
  for (const auto& [in, want] : chosen) EXPECT_EQ(save_as_chosen_path(in), fs::path(want)) << in;
}

// --- Save As: the dialog's answer, untitled documents and the quitting chain

class SaveAs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::temp_folder("norvane-save-as");
    app.shared.worker = test::spawn_worker();
  }
  void TearDown() override { app.tabs.clear(); }

  // A new untitled document, modified, as Combine Files leaves it.
  Doc& add_untitled(std::size_t pages) {
    open_new_doc_tab(app, test::to_bytes(test::blank_pdf(pages)), "Combined", false);
    Doc& doc = *tab_doc(app.tabs.back());
    doc.file.modified = true;
    return doc;
  }
  std::uint64_t pages_in(const fs::path& file) {
    auto texts = worker_bytes_page_texts(*app.shared.worker, test::read_file(file), std::nullopt);
    return texts ? texts->page_count : 0;
  }

  fs::path dir;
  test::EnvGuard data_env{"NORVANE_DATA_DIR", test::temp_folder("norvane-save-as-data").string()};
  AppState app;
};

TEST(SaveAsDialog, ProposesTheNameAndTheFolder) {
  DocFile report;
  report.name = "Report.PDF";
  report.path = "/docs/Report.PDF";
  EXPECT_EQ(platform::zenity_save_arguments(save_as_request(report)),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
                                      "--filename=/docs/Report.PDF", "--file-filter=PDF | *.pdf *.PDF"}));
  DocFile untitled;
  EXPECT_EQ(platform::zenity_save_arguments(save_as_request(untitled)),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=Save As",
                                      "--filename=Untitled.pdf", "--file-filter=PDF | *.pdf *.PDF"}));
}

TEST_F(SaveAs, AnUntitledDocumentIsSavedWhereTheDialogSaysOrNotAtAll) {
  Doc& doc = add_untitled(2);
  platform::file_dialog_inject({});  // cancelled
  EXPECT_FALSE(save_doc(app, doc));
  EXPECT_FALSE(app.shared.error_notice);
  EXPECT_FALSE(app.save_as);
  EXPECT_TRUE(doc.file.modified);
  EXPECT_TRUE(names_in(dir).empty());

  platform::file_dialog_inject({(dir / "notes").string()});  // no extension: ".pdf" is added
  ASSERT_TRUE(save_doc(app, doc));
  EXPECT_EQ(doc.file.name, "notes.pdf");
  EXPECT_EQ(doc.file.path, dir / "notes.pdf");
  EXPECT_FALSE(doc.file.modified);
  EXPECT_EQ(pages_in(dir / "notes.pdf"), 2u);
  EXPECT_EQ(app.shared.prefs.recent.front(), (dir / "notes.pdf").string());

  // Saved once, Save goes over that file without asking; Save As asks again.
  doc.file.modified = true;
  EXPECT_TRUE(save_doc(app, doc));
  platform::file_dialog_inject({(dir / "copy.txt").string()});  // any extension is kept
  ASSERT_TRUE(save_doc_as(app, doc));
  EXPECT_EQ(doc.file.path, dir / "copy.txt");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"copy.txt", "notes.pdf"}));
}

TEST_F(SaveAs, QuittingSavesThroughTheDialogAndStopsWhenItIsCancelled) {
  add_untitled(1);
  add_untitled(3);
  request_close_tab(app, 0, true);
  ASSERT_TRUE(app.save_prompt);
  platform::file_dialog_inject({(dir / "first.pdf").string()});
  answer_save_prompt(app, SaveAnswer::Save);
  EXPECT_EQ(pages_in(dir / "first.pdf"), 1u);
  ASSERT_EQ(app.tabs.size(), 1u);  // saved and closed; the next one is asked about
  ASSERT_TRUE(app.save_prompt);
  EXPECT_EQ(*app.save_prompt, std::make_pair(std::size_t{0}, true));

  platform::file_dialog_inject({});
  answer_save_prompt(app, SaveAnswer::Save);
  EXPECT_FALSE(app.save_prompt);
  EXPECT_FALSE(app.closing);
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_TRUE(tab_doc(app.tabs[0])->file.modified);
}

// The dialog is a program of its own that answers after a while: the window draws on,
// and the save, the closing and the rest of the quit follow its answer.
TEST_F(SaveAs, ASlowDialogFinishesTheQuitWhenItAnswers) {
  const fs::path program = dir / "dialog";
  {
    std::ofstream out(program);
    out << "#!/bin/sh\nwhile [ ! -e '" << (dir / "go").string() << "' ]; do sleep 0.01; done\n"
        << "echo '" << (dir / "slow").string() << "'\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  test::EnvGuard env("NORVANE_FILE_DIALOG", program.string());
  open_new_doc_tab(app, test::to_bytes(test::blank_pdf(1)), "Clean", false);
  tab_doc(app.tabs[0])->file.modified = false;
  add_untitled(2);
  request_close_tab(app, 1, true);
  answer_save_prompt(app, SaveAnswer::Save);
  ASSERT_TRUE(app.save_as);
  EXPECT_EQ(app.tabs.size(), 2u);
  EXPECT_FALSE(app.closing);
  poll_save_as_dialog(app);
  EXPECT_TRUE(app.save_as);  // still up

  std::ofstream(dir / "go") << "";
  for (int i = 0; i < 5000 && app.save_as; ++i) {
    poll_save_as_dialog(app);
    ::usleep(2000);
  }
  EXPECT_FALSE(app.save_as);
  EXPECT_EQ(pages_in(dir / "slow.pdf"), 2u);
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(tab_title(app.tabs[0]), "Clean");
  EXPECT_TRUE(app.closing);
}

// A save asked for while the document's change is still made goes with it rather than
// being refused or the window waiting: a text markup released before its page was read
// waits for the page's text, a markup written waits on the PDF thread, and Ctrl+S
// meanwhile says it saves once the change is in; closing is refused; the saved file
// holds both markups.
TEST_F(SaveAs, ASaveAskedWhileAChangeIsMadeGoesWithIt) {
  const fs::path path = dir / "marked.pdf";
  const Bytes bytes = test::to_bytes(test::make_pdf({test::PageSpec("BT /F1 12 Tf 20 100 Td (Waiting words) Tj ET")}));
  test::write_file(path, bytes);
  open_new_doc_tab(app, bytes, "marked.pdf", false);
  Doc& doc = *tab_doc(app.tabs.back());
  doc.file.path = path;
  PageCharsRef chars = worker_page_chars(*app.shared.worker, doc.file, 0);
  ASSERT_TRUE(chars && chars->size() > 4);
  const auto centre = [](const PageChar& c) { return MarkupPoint{(c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2}; };
  MarkupGesture g;
  g.page = 0;
  g.kind = GestureKind::Text;
  g.anchor_at = centre(chars->front());
  g.end_at = centre(chars->back());
  doc.file.char_cache.clear();
  app.shared.tasks_wait = false;  // as in the window
  const auto frames_until_settled = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((doc.save_waiting || doc_change_waits(doc) || doc_busy(doc)) &&
           std::chrono::steady_clock::now() < deadline) {
      page_facts_poll(doc.file, doc.view.facts);
      annotate_text_waiting_poll(app.shared, doc);
      doc_tasks_poll(app.shared, doc);
      save_waiting_poll(app, doc);
      ::usleep(2000);
    }
  };
  const auto saved_markups = [&](std::string_view kind) {
    const std::string saved = test::read_text(path);
    std::size_t n = 0;
    for (std::size_t at = saved.find(kind); at != std::string::npos; at = saved.find(kind, at + 1)) ++n;
    return n;
  };

  for (const MarkupTool tool : {MarkupTool::Highlight, MarkupTool::Underline}) {
    SCOPED_TRACE(static_cast<int>(tool));
    const Bytes before = test::read_file(path);
    test::Gate gate;
    gate.hold(*app.shared.worker->shared);
    if (tool == MarkupTool::Highlight) {
      // Released before the page's text is in: it waits for it.
      g.text_tool = tool;
      doc.annotate.text_waiting.push_back(g);
      annotate_text_waiting_poll(app.shared, doc);
      ASSERT_TRUE(doc_change_waits(doc));
    } else {
      // Made from the page's text in hand: its writing is queued behind the held thread.
      doc.file.char_cache[0] = {doc.file.version, chars};
      g.text_tool = tool;
      doc.annotate.text_waiting.push_back(g);
      annotate_text_waiting_poll(app.shared, doc);
      ASSERT_FALSE(doc_change_waits(doc));
      ASSERT_TRUE(doc_busy(doc));
    }
    EXPECT_FALSE(save_doc(app, doc));
    EXPECT_TRUE(doc.save_waiting);
    ASSERT_TRUE(doc.status);
    EXPECT_EQ(doc.status->text, "Saving once the change you made is in…");
    if (tool == MarkupTool::Highlight) {
      request_close_tab(app, 0, false);
      ASSERT_EQ(app.tabs.size(), 1u) << "closing now would lose the markup";
      EXPECT_EQ(doc.status->text, "The change you made is waiting for its page’s text. Wait for it to finish.");
    }
    EXPECT_EQ(test::read_file(path), before) << "nothing is saved before the change is in";
    gate.open();
    frames_until_settled();
    EXPECT_FALSE(doc.file.modified);
  }
  EXPECT_EQ(test::labels(doc.file.undo), (std::vector<std::string>{"Highlight", "Underline"}));
  EXPECT_EQ(saved_markups("/Highlight"), 1u);
  EXPECT_EQ(saved_markups("/Underline"), 1u);

  // The file changed on the disk meanwhile: the save asks first, and the answer, given
  // while a change is queued, waits for that change too rather than being refused.
  DiskStamp stale = *read_disk_stamp(path);
  stale.size += 1;
  doc.disk_stamp = stale;
  EXPECT_FALSE(save_doc(app, doc));
  ASSERT_TRUE(app.save_question);
  test::Gate gate;
  gate.hold(*app.shared.worker->shared);
  doc.file.char_cache[0] = {doc.file.version, chars};
  g.text_tool = MarkupTool::Strike;
  doc.annotate.text_waiting.push_back(g);
  annotate_text_waiting_poll(app.shared, doc);
  ASSERT_TRUE(doc_busy(doc));
  answer_save_question(app, true);
  EXPECT_TRUE(doc.save_waiting);
  gate.open();
  frames_until_settled();
  EXPECT_FALSE(app.save_question) << "agreed once, it isn't asked again";
  EXPECT_EQ(doc.file.undo.size(), 3u);
  EXPECT_EQ(saved_markups("/StrikeOut"), 1u);
  EXPECT_FALSE(doc.file.modified);
}

}  // namespace
}  // namespace norvane
