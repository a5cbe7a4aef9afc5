#include "platform/file_dialog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "platform/fd_io.h"

extern char** environ;

namespace norvane::platform {

namespace {

std::mutex& injected_mutex() {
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
  while (start <= output.size()) {
    std::size_t nl = output.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? output.size() : nl;
    if (end > start) paths.emplace_back(output.substr(start, end - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return paths;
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
    if (!injected().empty()) {
      dialog->answer_ = std::move(injected().front());
      injected().pop_front();
      return dialog;
    }
  }

  std::vector<std::string> argv = {file_dialog_program()};
  for (std::string& a : arguments) argv.push_back(std::move(a));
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
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  dialog->pid_ = pid;
  dialog->out_fd_ = fds[0];
  return dialog;
}

std::optional<std::vector<std::string>> FileDialog::poll() {
  if (answer_) return answer_;
  if (in_window_) {
    answer_ = in_window_->draw();
    if (answer_) in_window_.reset();
    return answer_;
  }
  // Read what the dialog has written; its output ends when it closes.
  char buf[4096];
  while (!eof_) {
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n > 0) {
      output_.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      eof_ = true;
    } else if (errno == EINTR) {
      continue;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) eof_ = true;
      break;
    }
  }
  int status = 0;
  pid_t got = ::waitpid(pid_, &status, WNOHANG);
  if (got == 0) return std::nullopt;  // still up
  if (got < 0 && errno == EINTR) return std::nullopt;
  // It has ended: take the rest of its output (the pipe holds it until read).
  for (;;) {
    ssize_t n = ::read(out_fd_, buf, sizeof buf);
    if (n > 0)
      output_.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  pid_ = -1;
  ::close(out_fd_);
  out_fd_ = -1;
  bool chosen = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  answer_ = chosen ? parse_dialog_output(output_) : std::vector<std::string>{};
  return answer_;
}

FileDialog::~FileDialog() {
  if (out_fd_ >= 0) ::close(out_fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  }
}

}  // namespace norvane::platform
