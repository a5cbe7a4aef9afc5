/*
 * Names the temporary files of writes and clears away those that are left over. temp_file_name
 * puts the process id into a name and temp_file_pid takes it back out; remove_dead_temp_files
 * joins that with process_running to decide what goes. Separately, a list behind one mutex holds
 * the path of each live UnfinishedTempFile, for remove_unfinished_temp_files to unlink.
 */
#include "platform/dead_temp_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace norvane::platform {

std::string_view name_head(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  // The name is longer than max_bytes here, so name[end], the first byte left out, can be read. In
  // "aé" (61 C3 A9) cut at 2 it is A9, a continuation byte, so end moves to 1 and "a" is left.
  std::size_t end = max_bytes;
  // Back over at most three continuation bytes to the start of the character cut.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80; ++back) --end;
  if ((static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) end = max_bytes;  // no character starts near
  return name.substr(0, end);
}

std::string temp_file_name(std::string_view name, long pid, std::string_view suffix) {
  const std::string tail = "." + std::to_string(pid) + "." + std::string(suffix);
  // One byte goes to the leading dot: pid 1234 and suffix "part" make a 10-byte tail, so the name
  // keeps 244 bytes, and 1 + 244 + 10 = 255.
  const std::size_t room = kMaxFileNameBytes > tail.size() + 2 ? kMaxFileNameBytes - tail.size() - 1 : 1;
  return "." + std::string(name_head(name, room)) + tail;
}

namespace {

std::mutex unfinished_m;
std::vector<std::filesystem::path> unfinished;

}  // namespace

UnfinishedTempFile::UnfinishedTempFile(std::filesystem::path temp) : temp_(std::move(temp)) {
  std::lock_guard<std::mutex> g(unfinished_m);
  unfinished.push_back(temp_);
}

UnfinishedTempFile::~UnfinishedTempFile() {
  std::lock_guard<std::mutex> g(unfinished_m);
  if (auto it = std::find(unfinished.begin(), unfinished.end(), temp_); it != unfinished.end()) unfinished.erase(it);
}

void remove_unfinished_temp_files() {
  std::lock_guard<std::mutex> g(unfinished_m);
  for (const std::filesystem::path& temp : unfinished) ::unlink(temp.c_str());
}

bool process_running(long pid) {
  // kill takes zero and negative numbers as process groups, and a number above INT_MAX would
  // change in the cast to pid_t.
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

std::optional<long> temp_file_pid(std::string_view name, std::string_view suffix) {
  if (suffix.empty() || name.size() < suffix.size() + 4 || name.front() != '.') return std::nullopt;
  if (!name.ends_with(suffix) || name[name.size() - suffix.size() - 1] != '.') return std::nullopt;
  name.remove_suffix(suffix.size() + 1);  // ".{name}.{pid}"
  // The last dot counts, as the name may hold dots itself: ".a.pdf.1234" splits at 6 into ".a.pdf"
  // and "1234".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < 2) return std::nullopt;  // a name of at least one character
  const std::string_view digits = name.substr(dot + 1);
  if (digits.empty() || digits.size() > 10 || digits.front() == '0') return std::nullopt;
  long pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0 || pid > INT_MAX) return std::nullopt;
  return pid;
}

std::size_t remove_dead_temp_files(const std::filesystem::path& folder,
                                   std::initializer_list<std::string_view> suffixes) {
  std::size_t removed = 0;
  const long self = static_cast<long>(::getpid());
  std::error_code ec;
  // A folder that can't be opened or read further sets ec, which ends the loop without an
  // exception; the count so far is still returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::optional<long> pid;
    for (std::string_view suffix : suffixes) {
      if ((pid = temp_file_pid(name, suffix))) break;
    }
    if (!pid || *pid == self || process_running(*pid)) continue;
    const std::filesystem::path path = folder / name;
    struct stat st {};
    // lstat looks at a link itself, not its target, so a link fails the regular-file test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace norvane::platform
