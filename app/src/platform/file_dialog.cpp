/*
 * Shows a file dialog without blocking the window and hands back the chosen paths. open, save and
 * pick_folder prepare a request in two forms, program arguments and a FileListRequest, and start
 * picks what answers: an injected list, the dialog program, or a list drawn in the window when
 * zenity isn't found. With a program, a detached thread runs wait_for_child, which puts the output
 * into the shared Child under its mutex and wakes the window. The caller repeats poll until it
 * gives a value; an empty list means that nothing was chosen.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/window_wake.h"
#include "platform/fd_io.h"

extern char** environ;

namespace norvane::platform {

namespace {

std::mutex& injected_mutex() {
  // A static inside a function is made at first use, so it is ready even for code that runs before
  // main. The queue in injected() works the same way and is used under this mutex.
  static std::mutex m;
  return m;
}
std::deque<std::vector<std::string>>& injected() {
  static std::deque<std::vector<std::string>> answers;
  return answers;
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  // Destroying actions that were never set up is undefined, hence the flag.
  bool ok = false;
  SpawnActions() { ok = posix_spawn_file_actions_init(&actions) == 0; }
  ~SpawnActions() {
    if (ok) posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

std::string file_dialog_program() {
  const char* v = std::getenv("NORVANE_FILE_DIALOG");
  return (v && *v) ? std::string(v) : std::string("zenity");
}

namespace {

void add_filters(std::vector<std::string>& args, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    std::string patterns;
    for (const std::string& ext : f.extensions) {
      // Each extension is listed as given and in capitals, since patterns can be case-sensitive:
      // PDF with pdf gives "--file-filter=PDF | *.pdf *.PDF".
      patterns += fmt::format(" *.{} *.{}", ext, upper(ext));
    }
    args.push_back(fmt::format("--file-filter={} |{}", f.name, patterns));
  }
}

}  // namespace

std::vector<std::string> zenity_open_arguments(const OpenDialogRequest& request) {
  std::vector<std::string> args = {"--file-selection", "--title=" + request.title};
  if (request.multiple) {
    args.push_back("--multiple");
    // parse_dialog_output splits at newlines, while zenity's own separator is a bar.
    args.push_back("--separator=\n");
  }
  add_filters(args, request.filters);
  return args;
}

std::vector<std::string> zenity_save_arguments(const SaveDialogRequest& request) {
  std::vector<std::string> args = {"--file-selection", "--save", "--confirm-overwrite", "--title=" + request.title};
  // A name alone starts in the dialog's own folder; folder/name starts in that folder.
  std::string name = request.default_name;
  if (!request.folder.empty()) {
    name = request.folder;
    if (name.back() != '/') name += '/';
    name += request.default_name;
  }
  // Folder /docs and name a.pdf give /docs/a.pdf; with both empty the option is left out.
  if (!name.empty()) args.push_back("--filename=" + name);
  add_filters(args, request.filters);
  return args;
}

std::vector<std::string> zenity_folder_arguments(const FolderDialogRequest& request) {
  std::vector<std::string> args = {"--file-selection", "--directory", "--title=" + request.title};
  if (!request.folder.empty())
    args.push_back("--filename=" + request.folder + (request.folder.back() == '/' ? "" : "/"));
  return args;
}

std::vector<std::string> parse_dialog_output(std::string_view output) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  // start can equal the size, after a final newline or for empty output; that round adds nothing
  // and ends the loop. Empty lines add no path either.
  while (start <= output.size()) {
    std::size_t nl = output.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? output.size() : nl;
    if (end > start) paths.emplace_back(output.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return paths;
}

// Owned by both the dialog and its thread, so that either may go first; once the thread runs, m
// guards the other members.
struct FileDialog::Child {
  std::mutex m;
  pid_t pid = -1;       // the program, until its thread reaped it
  bool ended = false;   // it has ended and its output is whole
  bool chosen = false;  // it ended saying a choice was made
  std::string output;   // its standard output, once it ended
};

// The dialog's thread: reads the program's output until it ends (or the program ends,
// should something it started keep the output open), reaps it and wakes the window.
void FileDialog::wait_for_child(std::shared_ptr<Child> child, int out_fd) {
  pthread_setname_np(pthread_self(), "file-dialog");
  pid_t pid = -1;
  {
    std::lock_guard lock(child->m);
    pid = child->pid;
  }
  // Readable once the program ended; -1 on kernels before 5.3.
  const int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::string output;
  char buf[4096];
  bool eof = false, exited = false;
  while (!eof && !exited) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {pid_fd, POLLIN, 0}};
    // Without a pid_fd the program's end can't be seen here, so just the pipe is polled and its
    // end closes the loop.
    if (::poll(fds, pid_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tests for any event, since a closed pipe may report just a hang-up; read then gives 0 and
    // sets eof.
    if (fds[0].revents) {
      const ssize_t n = ::read(out_fd, buf, sizeof buf);
      if (n > 0)
        output.append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || errno != EINTR)
        eof = true;
    }
    if (pid_fd >= 0 && fds[1].revents) exited = true;
  }
  if (!eof) {
    // It ended: the pipe holds the rest of what it wrote.
    ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) | O_NONBLOCK);
    // The pipe no longer blocks, so when another process still holds it open, an empty pipe gives
    // an error that ends the loop instead of a wait.
    for (;;) {
      const ssize_t n = ::read(out_fd, buf, sizeof buf);
      if (n > 0)
        output.append(buf, static_cast<std::size_t>(n));
      else if (!(n < 0 && errno == EINTR))
        break;
    }
  }
  ::close(out_fd);
  if (pid_fd >= 0) ::close(pid_fd);
  // Wait for it to end without reaping it, so that the dialog may still end it by its
  // number meanwhile; then reap it under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  {
    // Reaping frees the number for another process, so pid goes back to -1 under the same lock
    // that the destructor takes before it signals.
    std::lock_guard lock(child->m);
    int status = 0;
    pid_t got = -1;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    child->pid = -1;
    child->chosen = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child->output = std::move(output);
    child->ended = true;
  }
  // Called once ended is set and the lock released, so that a poll made on waking finds the answer
  // and needn't wait for this thread.
  wake_window();
}

void file_dialog_inject(std::vector<std::string> paths) {
  std::lock_guard lock(injected_mutex());
  injected().push_back(std::move(paths));
}

Expected<std::unique_ptr<FileDialog>> FileDialog::open(const OpenDialogRequest& request) {
  return start(zenity_open_arguments(request),
               FileListRequest{request.title, request.filters, false, request.multiple, std::string(), std::string()});
}

Expected<std::unique_ptr<FileDialog>> FileDialog::save(const SaveDialogRequest& request) {
  return start(zenity_save_arguments(request),
               FileListRequest{request.title, request.filters, true, false, request.folder, request.default_name});
}

Expected<std::unique_ptr<FileDialog>> FileDialog::pick_folder(const FolderDialogRequest& request) {
  FileListRequest in_window{request.title, {}, false, false, request.folder, std::string()};
  in_window.folders = true;
  return start(zenity_folder_arguments(request), std::move(in_window));
}

Expected<std::unique_ptr<FileDialog>> FileDialog::start(std::vector<std::string> arguments, FileListRequest in_window) {
  std::unique_ptr<FileDialog> dialog(new FileDialog());
  {
    std::lock_guard lock(injected_mutex());
    // Each dialog takes one injected answer, oldest first, and then no program is started.
    if (!injected().empty()) {
      dialog->answer_ = std::move(injected().front());
      injected().pop_front();
      return dialog;
    }
  }

  std::vector<std::string> argv = {file_dialog_program()};
  for (std::string& a : arguments) argv.push_back(std::move(a));
  // args points into the strings of argv, so argv must be complete before this and stay unchanged
  // until the spawn: adding to it could move the characters.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(os_error_sentence(errno));
  SpawnActions fa;
  bool ready = fa.ok && posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&fa.actions, fds[1], 1) == 0 &&
               posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  pid_t pid = -1;
  // An action that couldn't be set up is reported as a lack of memory, without a spawn.
  int err = ready ? posix_spawnp(&pid, args[0], &fa.actions, nullptr, args.data(), environ) : ENOMEM;
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    // No zenity on this desktop: the window draws the dialog itself. Another program
    // named in NORVANE_FILE_DIALOG that can't be started is reported.
    if (err == ENOENT && argv[0] == "zenity") {
      dialog->in_window_ = std::make_unique<FileListDialog>(std::move(in_window));
      return dialog;
    }
    return unexpected(os_error_sentence(err, argv[0]));
  }
  auto child = std::make_shared<Child>();
  child->pid = pid;
  try {
    // The thread takes over the read end and the reaping. If it can't be started, the handler
    // below does both, or the descriptor would leak and the ended program stay a zombie.
    std::thread(wait_for_child, child, fds[0]).detach();
  } catch (const std::system_error& e) {
    ::close(fds[0]);
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return unexpected(fmt::format("no thread could wait for its answer ({})", e.what()));
  }
  dialog->child_ = std::move(child);
  return dialog;
}

std::optional<std::vector<std::string>> FileDialog::poll() {
  if (answer_) return answer_;
  if (in_window_) {
    // Each poll draws the list once; when it answers, the list goes and the answer is kept for
    // later polls.
    answer_ = in_window_->draw();
    if (answer_) in_window_.reset();
    return answer_;
  }
  if (!child_) return answer_;
  std::lock_guard lock(child_->m);
  if (!child_->ended) return std::nullopt;  // still up
  // A cancelled or failed run gives an empty list, which differs from none, the sign that the
  // dialog is still up.
  answer_ = child_->chosen ? parse_dialog_output(child_->output) : std::vector<std::string>{};
  return answer_;
}

FileDialog::~FileDialog() {
  if (!child_) return;
  // Not reaped yet, the process is still there (running, or ended and waiting to be
  // reaped): the number can't name another one.
  std::lock_guard lock(child_->m);
  // Doesn't wait for the end: the detached thread holds its own share of the Child, sees the
  // program end and reaps it.
  if (child_->pid > 0) ::kill(child_->pid, SIGTERM);
}

}  // namespace norvane::platform
