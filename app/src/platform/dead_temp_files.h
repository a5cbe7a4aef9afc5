// The temporary files a write leaves behind when its process is killed before it ends:
// found by their name, which carries the writing process's id, and removed once that
// process is no longer running.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace norvane::platform {

// The system's limit on the length of one file name, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The longest start of the name within `max_bytes` bytes that does not cut a UTF-8
// character in two (a byte that starts no character counts alone).
std::string_view name_head(std::string_view name, std::size_t max_bytes);

// ".{name}.{pid}.{suffix}" within kMaxFileNameBytes: a long name keeps only its start
// (whole characters), the process id and the suffix are always whole, so that
// temp_file_pid still reads the name.
std::string temp_file_name(std::string_view name, long pid, std::string_view suffix);

// A temporary file of a write under way, listed for as long as this lives, so that the
// program's end can remove it when it can't wait for the write (a write whose temporary
// file is removed before its rename fails and leaves its target as it was).
class UnfinishedTempFile {
 public:
  explicit UnfinishedTempFile(std::filesystem::path temp);
  UnfinishedTempFile(const UnfinishedTempFile&) = delete;
  UnfinishedTempFile& operator=(const UnfinishedTempFile&) = delete;
  ~UnfinishedTempFile();

 private:
  std::filesystem::path temp_;
};

// Removes the temporary files of the writes still under way.
void remove_unfinished_temp_files();

// Whether a process with this id is running. One that belongs to another user, or
// that the system won't say anything about, counts as running.
bool process_running(long pid);

// The process id in a temporary file's name ".{name}.{pid}.{suffix}" (the suffix
// without its dot), or nothing when the name is not of that form.
std::optional<long> temp_file_pid(std::string_view file_name, std::string_view suffix);

// Removes from the folder the regular files named ".{name}.{pid}.{suffix}", for one of
// the suffixes, whose process is not running and is not this one. Nothing else is
// touched: no other name, no file of a running process, no link, folder or device.
// Answers how many were removed.
std::size_t remove_dead_temp_files(const std::filesystem::path& folder,
                                   std::initializer_list<std::string_view> suffixes);

}  // namespace norvane::platform
