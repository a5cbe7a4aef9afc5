// The desktop's file-open and file-save dialogs: zenity started as a child process with
// an argument vector (never through a shell). A thread of its own reads its answer and
// waits for it to end, then wakes the window (base/window_wake.h), so the window keeps
// drawing while the person chooses and takes the answer as soon as it comes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "platform/file_list.h"

namespace norvane::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, lower case
};

struct OpenDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;  // the first is the one shown first
  bool multiple = false;
};

struct SaveDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::string default_name;  // the file name proposed
  std::string folder;        // where the dialog starts; empty: its own default
};

struct FolderDialogRequest {
  std::string title;
  std::string folder;  // where the dialog starts; empty: its own default
};

// The program asked to show the dialog: NORVANE_FILE_DIALOG when set and not empty,
// else "zenity" (looked up on PATH). Where zenity isn't installed the dialog is drawn
// inside the window instead.
std::string file_dialog_program();

// The arguments after the program's name. Patterns are given in lower and upper case,
// since file names on Linux keep their case.
std::vector<std::string> zenity_open_arguments(const OpenDialogRequest& request);
// The save dialog's arguments: it asks before an existing file is replaced.
std::vector<std::string> zenity_save_arguments(const SaveDialogRequest& request);

// The folder dialog's arguments.
std::vector<std::string> zenity_folder_arguments(const FolderDialogRequest& request);

// The chosen paths of the dialog's standard output: one a line, empty lines dropped.
std::vector<std::string> parse_dialog_output(std::string_view output);

class FileDialog {
 public:
  // Starts the dialog. Fails with the system's reason when the program can't be started.
  static Expected<std::unique_ptr<FileDialog>> open(const OpenDialogRequest& request);
  static Expected<std::unique_ptr<FileDialog>> save(const SaveDialogRequest& request);
  // Answers the one chosen folder.
  static Expected<std::unique_ptr<FileDialog>> pick_folder(const FolderDialogRequest& request);

  // None while the dialog is still up; then the chosen paths, empty when it was
  // cancelled or failed. Once answered it keeps answering the same. Never waits. The
  // dialog drawn inside the window is drawn by this call, so it is made during the GUI
  // frame.
  std::optional<std::vector<std::string>> poll();

  // The dialog is drawn inside the window (and takes the keyboard while it is up).
  bool in_window() const { return in_window_ != nullptr; }

  // A dialog still up is ended (its thread reaps it).
  ~FileDialog();
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

 private:
  FileDialog() = default;
  static Expected<std::unique_ptr<FileDialog>> start(std::vector<std::string> arguments, FileListRequest in_window);
  struct Child;  // what the program's thread shares with the dialog
  static void wait_for_child(std::shared_ptr<Child> child, int out_fd);
  std::shared_ptr<Child> child_;
  std::optional<std::vector<std::string>> answer_;
  std::unique_ptr<FileListDialog> in_window_;
};

// For tests: the next dialogs answer these paths (one list each, in order) at their
// first poll, without starting a program.
void file_dialog_inject(std::vector<std::string> paths);

}  // namespace norvane::platform
