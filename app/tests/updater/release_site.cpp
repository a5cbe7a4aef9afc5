/*
 * Builds a small update site on disk and serves it over local HTTP. Publishing zips the program,
 * reads the archive back, signs those bytes with a key made from the seed file and writes a
 * manifest whose size, digest and signature describe the same bytes. The server half starts Python
 * as a child process, learns its port from the first line it prints and stops it on destruction.
 * The two halves share only the root folder.
 */
#include "updater/release_site.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "platform/fd_io.h"
#include "updater/base64.h"

extern char** environ;

namespace norvane::test {

namespace {

// An unreadable file comes back as an empty vector, so a missing seed fails the length check in
// publish_release.
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path) {
  auto bytes = platform::read_regular_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

void write_whole(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool zip_program(const std::filesystem::path& out, const std::vector<std::uint8_t>& program) {
  std::filesystem::create_directories(out.parent_path());
  int err = 0;
  zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  zip_source_t* src = zip_source_buffer(z, program.data(), program.size(), 0);
  // libzip takes over the source once zip_file_add succeeds, so only a failed add leaves it to be
  // freed here. The source points at the caller's bytes without copying them, so program must stay
  // alive until zip_close writes the archive.
  const zip_int64_t index = src ? zip_file_add(z, "norvane", src, ZIP_FL_OVERWRITE) : -1;
  if (index < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0) {
    if (src && index < 0) zip_source_free(src);
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

}  // namespace

std::filesystem::path release_archive_path(const std::filesystem::path& root, const std::string& version) {
  return root / "apps" / "norvane-linux" / version / ("norvane-linux-" + version + ".zip");
}

bool publish_release(const std::filesystem::path& root, const std::vector<std::uint8_t>& program,
                     const PublishedRelease& release, const std::filesystem::path& seed_file) {
  const auto seed = read_whole(seed_file);
  if (seed.size() != crypto_sign_SEEDBYTES || sodium_init() < 0) return false;
  const std::filesystem::path archive = release_archive_path(root, release.version);
  if (!zip_program(archive, program)) return false;
  const auto bytes = read_whole(archive);
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed.data());
  std::vector<std::uint8_t> sig(crypto_sign_BYTES);
  crypto_sign_detached(sig.data(), nullptr, bytes.data(), bytes.size(), sk);
  sodium_memzero(sk, sizeof sk);
  nlohmann::json m;
  m["app"] = "NorvaneApp";
  m["version"] = release.version;
  m["build"] = release.build;
  m["minimumSystemVersion"] = "3.0";
  m["architectures"] = {"x64"};
  m["url"] = "/apps/norvane-linux/" + release.version + "/norvane-linux-" + release.version + ".zip";
  m["size"] = bytes.size();
  m["sha256"] = sha256_hex(bytes);
  m["signature"] = base64_encode(sig);
  m["publishedAt"] = "2026-12-01T12:00:00Z";
  m["notes"] = release.notes;
  m["critical"] = false;
  // The manifest goes last: a bad seed or a failed zip returns before an earlier latest.json is
  // touched.
  write_whole(root / "apps" / "norvane-linux" / "latest.json", m.dump(2));
  return true;
}

LocalSite::LocalSite(const std::filesystem::path& root) {
  int out[2];
  if (::pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string dir = root.string();
  // Port 0 lets the system pick a free port, and -u makes Python print its start line at once
  // instead of buffering it while the constructor waits.
  std::vector<std::string> args{"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", dir};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
  std::string line;
  // The parent's write end is closed by now, so a child that exits without printing ends this loop
  // with end of file instead of blocking it. port_ then stays 0 and running() answers false.
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const auto at = line.find(" port ");
  if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 6);
}

LocalSite::~LocalSite() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace norvane::test
