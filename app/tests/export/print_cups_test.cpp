// Printing to a real print service: a private CUPS scheduler started by the test on a
// port of its own, with one queue that keeps the files of its jobs.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/app_state.h"
#include "export/print_dialog.h"
#include "export/print_run.h"
#include "pdf/doc_calls.h"
#include "platform/print_device.h"
#include "samples/sample_jobs.h"
#include "test_support.h"
#include "tiny_pdf.h"

// Drives the app's own print path against a real scheduler and reads the result back from the
// spool. The PrivateCups constructor starts cupsd, waits until lpadmin can add a queue, then sets
// CUPS_SERVER, so it has to run before the printers are listed. If any of that fails it leaves a
// reason in why_not and the test skips. Otherwise print_confirm starts the run, repeated
// print_poll calls carry it to its end, and the file found in the spool is opened to count its
// pages.
extern char** environ;

namespace norvane {
namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// The scheduler, stopped when the test ends.
class PrivateCups {
 public:
  PrivateCups() {
    if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0) {
      why_not = "cupsd or lpadmin is not installed (scripts/install-deps installs cups-daemon and cups-client)";
      return;
    }
    dir = test::temp_folder("norvane-cups");
    for (const char* sub : {"state", "cache", "spool", "tmp"}) std::filesystem::create_directories(dir / sub);
    // Gives a port from 20000 to 39999, which needs no root, and test processes running side by
    // side rarely share one: process 123456 gets 20000 + 3456 = 23456.
    port = 20000 + static_cast<int>(::getpid() % 20000);
    // PreserveJobFiles keeps a document in the spool after its job is done, which job_files()
    // depends on. With no authentication and an open policy, lpadmin can add the queue without a
    // password.
    std::ofstream(dir / "cupsd.conf") << "Listen 127.0.0.1:" << port << "\nLogLevel warn\nWebInterface No\n"
                                      << "PreserveJobFiles Yes\nDefaultAuthType None\n"
                                      << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                      << "</Policy>\n";
    // Everything the scheduler writes goes under dir, while its helper programs and data come from
    // the installed CUPS.
    std::ofstream(dir / "cups-files.conf")
        << "ServerRoot " << dir.string() << "\nStateDir " << (dir / "state").string() << "\nCacheDir "
        << (dir / "cache").string() << "\nRequestRoot " << (dir / "spool").string() << "\nTempDir "
        << (dir / "tmp").string() << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nErrorLog "
        << (dir / "error_log").string() << "\nAccessLog " << (dir / "access_log").string() << "\nPageLog "
        << (dir / "page_log").string() << "\nPrintcap " << (dir / "printcap").string() << "\n";
    const std::string conf = (dir / "cupsd.conf").string(), files = (dir / "cups-files.conf").string();
    // -f keeps cupsd in the foreground, so pid stays the scheduler's own and the destructor can
    // stop and reap it.
    const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    if (::posix_spawn(&pid, kCupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      // A failed spawn leaves pid unspecified; -1 keeps the destructor from signalling some other
      // process.
      pid = -1;
      why_not = "cupsd could not be started";
      return;
    }
    const std::string server = "127.0.0.1:" + std::to_string(port);
    // The scheduler takes a moment to listen; lpadmin fails until it does.
    for (int i = 0; i < 100; ++i) {
      // Adding the queue is also the readiness check, tried up to 100 times with 100 ms between.
      // The raw queue passes data on unfiltered and its device discards it, so only the spool copy
      // remains.
      if (test::run_program({kLpadmin, "-h", server, "-p", "testq", "-E", "-v", "file:///dev/null", "-m", "raw"}) ==
          0) {
        test::run_program({kLpadmin, "-h", server, "-d", "testq"});
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why_not = "cupsd did not start listening";
  }
  ~PrivateCups() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  // The spooled document files of the finished jobs.
  std::vector<std::filesystem::path> job_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir / "spool")) {
      // CUPS starts document file names with d and job control files with c.
      if (e.path().filename().string().rfind("d", 0) == 0) out.push_back(e.path());
    }
    return out;
  }

  std::filesystem::path dir;
  int port = 0;
  pid_t pid = -1;
  std::string why_not;
};

TEST(PrintCups, TheSampleReportPrintsAsOneJobOfFivePages) {
  PrivateCups cups;
  if (!cups.why_not.empty()) GTEST_SKIP() << "skipped: " << cups.why_not;

  const std::vector<platform::PrinterInfo> printers = platform::list_printers();
  ASSERT_FALSE(printers.empty());
  EXPECT_EQ(printers.front().name, "testq");
  EXPECT_TRUE(printers.front().is_default);

  AppState app;
  app.shared.worker = test::spawn_worker();
  Expected<std::vector<std::uint8_t>> report = worker_call_sync(*app.shared.worker, sample_report_job());
  ASSERT_TRUE(report);
  Doc doc;
  doc.file.name = "Garden report.pdf";
  doc.file.id = test::open_bytes(*app.shared.worker, std::move(*report));
  // The document was opened directly in the worker, so its page entries are made here by hand.
  doc.file.info.pages.resize(5);

  PrintChoice choice;
  choice.printer = "testq";
  print_confirm(app, doc, choice);
  ASSERT_FALSE(app.shared.error_notice) << app.shared.error_notice->detail;
  // Each poll moves the run on; the limit of 5000 rounds, at least ten seconds, stops a stuck run
  // from hanging the test.
  for (int i = 0; i < 5000 && doc.print_run; ++i) {
    print_poll(app, doc);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(doc.print_run);
  ASSERT_FALSE(app.shared.error_notice) << app.shared.error_notice->detail;
  EXPECT_EQ(doc.status->text, "Sent 5 pages to the printer.");

  // The job's document reaches the spool when the scheduler has taken it whole.
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 100 && files.empty(); ++i) {
    files = cups.job_files();
    if (files.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(files.size(), 1u);
  Expected<PageTexts> texts = worker_bytes_page_texts(*app.shared.worker, test::read_file(files.front()), std::nullopt);
  ASSERT_TRUE(texts) << texts.error();
  EXPECT_EQ(texts->page_count, 5u);
  test::close_doc(*app.shared.worker, doc.file.id);
}

}  // namespace
}  // namespace norvane
