// A local update site for the updater's tests: a folder with a release manifest and a
// release archive signed with the build's own key, served over HTTP on 127.0.0.1 by
// Python's http.server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace norvane::test {

struct PublishedRelease {
  std::string version;
  std::uint64_t build = 0;
  std::vector<std::string> notes;
};

// Writes "apps/norvane-linux/latest.json" and the archive holding `program` as the
// entry "norvane" under `root`, signed with the seed in `seed_file`. False when the
// seed can't be read (a build with a release key given from outside).
bool publish_release(const std::filesystem::path& root, const std::vector<std::uint8_t>& program,
                     const PublishedRelease& release, const std::filesystem::path& seed_file);

// The archive's path under the site's root.
std::filesystem::path release_archive_path(const std::filesystem::path& root, const std::string& version);

// python3 -m http.server on 127.0.0.1 with a port of its own, serving `root`; stopped
// when this goes.
class LocalSite {
 public:
  explicit LocalSite(const std::filesystem::path& root);
  ~LocalSite();
  LocalSite(const LocalSite&) = delete;
  LocalSite& operator=(const LocalSite&) = delete;
  bool running() const { return port_ != 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace norvane::test
