/*
 * Lists one folder and lets the person pick from it in a modal ImGui popup. A change of folder or
 * filter ends in reload(), which reads the disk again and drops the selection. Clicks in draw() go
 * through the same public methods a test can call, and chosen() turns the resulting state into
 * paths. An answer without paths means cancelled; no answer means the dialog is still up.
 */
#include "platform/file_list.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "base/text.h"
#include "platform/fd_io.h"
#include "platform/file_dialog.h"

namespace norvane::platform {

namespace fs = std::filesystem;

namespace {

// "A.PDF" is lowered to "a.pdf" and matches the extension "pdf"; the size test refuses a bare
// ".pdf". The filter's extensions aren't lowered, so they must be lower case already.
bool matches(const std::string& name, const FileFilter* filter) {
  if (!filter || filter->extensions.empty()) return true;
  const std::string low = ascii_lower(name);
  return std::any_of(filter->extensions.begin(), filter->extensions.end(),
                     [&](const std::string& ext) { return low.size() > ext.size() + 1 && low.ends_with("." + ext); });
}

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  return (home && *home) ? fs::path(home) : fs::path("/");
}

}  // namespace

FolderListing list_folder(const fs::path& folder, const FileFilter* filter) {
  FolderListing out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    out.error = os_error_sentence(ec.value(), folder);
    return out;
  }
  std::vector<FileListEntry> folders, files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code type_ec;
    // Follows links, so a link to a folder is listed as a folder. An entry whose type can't be
    // read is treated as a file.
    if (it->is_directory(type_ec))
      folders.push_back({name, true});
    else if (matches(name, filter))
      files.push_back({name, false});
  }
  auto by_name = [](const FileListEntry& a, const FileListEntry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  out.entries = std::move(folders);
  out.entries.insert(out.entries.end(), files.begin(), files.end());
  return out;
}

// name_ is copied from request_, since the parameter has been moved from by then; this needs
// request_ declared before name_.
FileListDialog::FileListDialog(FileListRequest request) : request_(std::move(request)), name_(request_.name) {
  folder_ = request_.folder.empty() ? home_folder() : fs::path(request_.folder);
  reload();
}

// Defined here because the header only declares FileFilter, and destroying the request's filters
// needs the whole type.
FileListDialog::~FileListDialog() = default;

// Brings folder_ to a form without a trailing slash, since parent_path() of "/a/b/" is "/a/b" and
// up() would stay in place. Going to ".." from "/a/b" gives "/a/" after normalising, then "/a".
// The root has no relative part and keeps its slash.
void FileListDialog::reload() {
  folder_ = folder_.lexically_normal();
  if (folder_.has_relative_path() && !folder_.has_filename()) folder_ = folder_.parent_path();
  listing_ = list_folder(folder_, filter_ < request_.filters.size() ? &request_.filters[filter_] : nullptr);
  selected_.clear();
  path_field_ = folder_.string();
}

void FileListDialog::go_to(const fs::path& folder) {
  folder_ = folder.is_absolute() ? folder : folder_ / folder;
  reload();
}

void FileListDialog::up() {
  if (folder_.has_relative_path()) go_to(folder_.parent_path());
}

// Adding counts only when the request allows several files, and takes out a name already selected.
// Otherwise the name replaces the selection; when saving it also becomes the typed name, which
// chosen() reads.
void FileListDialog::toggle(const std::string& name, bool add) {
  if (request_.multiple && add) {
    if (!selected_.erase(name)) selected_.insert(name);
    return;
  }
  selected_ = {name};
  if (request_.save) name_ = name;
}

void FileListDialog::set_filter(std::size_t index) {
  if (index >= request_.filters.size() || index == filter_) return;
  filter_ = index;
  reload();
}

std::optional<std::vector<std::string>> FileListDialog::chosen() const {
  if (request_.folders) return std::vector<std::string>{folder_.string()};
  if (request_.save) {
    if (name_.empty()) return std::nullopt;
    fs::path typed(name_);
    // With "/a/b" shown, "c.pdf" gives "/a/b/c.pdf" and "../c.pdf" gives "/a/c.pdf". A name ending
    // in a slash has no file name and gives none.
    fs::path path = typed.is_absolute() ? typed : folder_ / typed;
    if (!path.has_filename()) return std::nullopt;
    return std::vector<std::string>{path.lexically_normal().string()};
  }
  if (selected_.empty()) return std::nullopt;
  std::vector<std::string> out;
  // In the order the list shows them.
  for (const FileListEntry& e : listing_.entries) {
    if (!e.folder && selected_.count(e.name)) out.push_back((folder_ / e.name).string());
  }
  return out;
}

std::optional<std::vector<std::string>> FileListDialog::draw() {
  // Once a frame, however often it is looked at.
  if (ImGui::GetFrameCount() == drawn_frame_) return std::nullopt;
  drawn_frame_ = ImGui::GetFrameCount();
  // ImGui makes the id from "###" on, so the title doesn't change which popup is meant.
  const std::string id = request_.title + "###norvane-file-list";
  // Opened once only: opening it again each frame would undo a close, which BeginPopupModal below
  // has to report for the dialog to answer cancelled.
  if (!opened_) {
    ImGui::OpenPopup(id.c_str());
    opened_ = true;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(600.0f, vp->Size.x - 40), std::min(460.0f, vp->Size.y - 40)),
                           ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_NoSavedSettings)) {
    return std::vector<std::string>{};  // closed by the GUI toolkit: taken as cancelled
  }
  std::optional<std::vector<std::string>> answer;

  if (ImGui::Button("Up")) up();
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  if (ImGui::InputText("##folder", &path_field_, ImGuiInputTextFlags_EnterReturnsTrue)) go_to(fs::path(path_field_));

  if (request_.filters.size() > 1) {
    ImGui::SetNextItemWidth(240);
    if (ImGui::BeginCombo("##filter", request_.filters[filter_].name.c_str())) {
      for (std::size_t i = 0; i < request_.filters.size(); ++i) {
        if (ImGui::Selectable(request_.filters[i].name.c_str(), i == filter_)) set_filter(i);
      }
      ImGui::EndCombo();
    }
  }

  const float footer = ImGui::GetFrameHeightWithSpacing() * (request_.save ? 2.0f : 1.0f) + 8;
  if (ImGui::BeginChild("##entries", ImVec2(0, -footer), true)) {
    if (!listing_.error.empty()) ImGui::TextWrapped("This folder can’t be read: %s", listing_.error.c_str());
    // Remembered until the loop is over, because go_to() replaces the entries being walked.
    std::optional<fs::path> enter;
    for (const FileListEntry& e : listing_.entries) {
      const std::string label = e.folder ? e.name + "/" : e.name;
      const bool is_selected = !e.folder && selected_.count(e.name) > 0;
      if (ImGui::Selectable(label.c_str(), is_selected, ImGuiSelectableFlags_AllowDoubleClick)) {
        const bool twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        if (e.folder) {
          if (twice || request_.save || request_.folders) enter = e.name;
        } else {
          toggle(e.name, ImGui::GetIO().KeyCtrl);
          if (twice) answer = chosen();
        }
      }
    }
    if (enter) go_to(*enter);
  }
  ImGui::EndChild();

  if (request_.save) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("File name");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    if (ImGui::InputText("##name", &name_, ImGuiInputTextFlags_EnterReturnsTrue)) answer = chosen();
  }
  // Worked out after the widgets above, so the button follows this frame's clicks and typing. One
  // constant serves both tests below, which keeps BeginDisabled and EndDisabled paired.
  const std::optional<std::vector<std::string>> now = chosen();
  // Comes after the list and the name field, so cancelling wins over an answer they gave in the
  // same frame.
  if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    answer = std::vector<std::string>{};
  ImGui::SameLine();
  if (!now) ImGui::BeginDisabled();
  if (ImGui::Button(request_.folders ? "Choose" : request_.save ? "Save" : "Open")) answer = now;
  if (!now) ImGui::EndDisabled();

  if (answer) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return answer;
}

}  // namespace norvane::platform
