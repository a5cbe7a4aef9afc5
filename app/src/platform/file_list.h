// The file dialog drawn inside the window, for desktops that lack the dialog program:
// one folder's sub-folders and matching files, a path to go to, a name to save under.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvane::platform {

struct FileFilter;

struct FileListEntry {
  std::string name;
  bool folder = false;
  bool operator==(const FileListEntry&) const = default;
};

// The folder's entries: sub-folders first, then the files whose extension one of the
// filter's extensions names (any letter case; no filter: every file), each group in
// name order. Hidden entries (a leading ".") are left out. A folder that can't be read
// answers its system error.
struct FolderListing {
  std::vector<FileListEntry> entries;
  std::string error;
};
FolderListing list_folder(const std::filesystem::path& folder, const FileFilter* filter);

struct FileListRequest {
  std::string title;
  std::vector<FileFilter> filters;
  bool save = false;
  bool multiple = false;
  std::string folder;    // where it starts; empty: the home folder
  std::string name;      // the name proposed when saving
  bool folders = false;  // a folder is chosen: the one shown
};

class FileListDialog {
 public:
  explicit FileListDialog(FileListRequest request);
  ~FileListDialog();
  FileListDialog(const FileListDialog&) = delete;
  FileListDialog& operator=(const FileListDialog&) = delete;

  // Draws the dialog in the current GUI frame. None while it is up; then the chosen
  // paths, empty when it was cancelled.
  std::optional<std::vector<std::string>> draw();

  // What the drawing does, for the buttons and for tests.
  void go_to(const std::filesystem::path& folder);  // relative: inside the current folder
  void up();
  void toggle(const std::string& name, bool add);  // a file's selection (add: keep the others)
  void set_filter(std::size_t index);
  void set_name(std::string name) { name_ = std::move(name); }
  // The answer the confirming button gives now: the folder shown (choosing a folder),
  // the selected files (open), or the typed
  // name inside the current folder (save; a relative or absolute path typed is taken
  // as it stands). None when nothing is chosen yet.
  std::optional<std::vector<std::string>> chosen() const;

  const std::filesystem::path& folder() const { return folder_; }
  const FolderListing& listing() const { return listing_; }
  const std::set<std::string>& selected() const { return selected_; }

 private:
  void reload();

  FileListRequest request_;
  std::filesystem::path folder_;
  FolderListing listing_;
  std::set<std::string> selected_;
  std::size_t filter_ = 0;
  std::string name_;
  std::string path_field_;
  bool opened_ = false;
  int drawn_frame_ = -1;
};

}  // namespace norvane::platform
