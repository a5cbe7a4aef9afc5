// The update check against a real HTTP server on 127.0.0.1 offering a second build of
// the program (version 1.0.1, a later build) signed with the build's own key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/channel.h"
#include "test_support.h"
#include "updater/check.h"
#include "updater/release_site.h"
#include "updater/update_site.h"
#include "updater/verify.h"

namespace norvane {
namespace {

namespace fs = std::filesystem;

// The expected folder names and log texts below repeat this number as literal digits, so they must
// change together with it.
constexpr std::uint64_t kNextBuild = 202612011200;

using test::read_text;

// The messages of the update log, without their time stamps.
std::vector<std::string> log_messages(const fs::path& cache) {
  // Cuts the first 20 characters from each line. A line of 20 characters or fewer is kept whole,
  // which also keeps substr from throwing on one shorter than its start position.
  std::vector<std::string> lines;
  std::istringstream in(read_text(cache / "Logs" / "updates.log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 20 ? line.substr(20) : line);
  return lines;
}

// Gives each test a signed release on its own local server and a cache folder of its own. Tests
// change the files under root_ after SetUp to make the site answer differently, and read the
// outcome from the statuses and from the log under cache_.
class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::temp_folder("update-site");
    cache_ = test::temp_folder("update-cache");
    cache_env_.set(cache_.string());
    next_ = test::read_file(NORVANE_NEXT_EXE);
    ASSERT_FALSE(next_.empty());
    // Publishing comes before the server starts. When it reports false the test is skipped, and
    // the skip leaves SetUp at once, so site_ stays null and the test body doesn't run.
    if (!test::publish_release(root_, next_, {"1.0.1", kNextBuild, {"Opens files faster."}}, NORVANE_RELEASE_SEED_FILE))
      GTEST_SKIP() << "built with a release key given from outside";
    site_ = std::make_unique<test::LocalSite>(root_);
    ASSERT_TRUE(site_->running());
  }

  // Runs one check to its end and answers every status it sent.
  std::vector<UpdateStatus> run(bool asked, std::string skipped = "") {
    // The check runs on the calling thread, so it has finished before the first recv. The sender
    // is moved into the parameters, which leaves no usable sender here, and the loop ends at the
    // first empty result.
    auto [sender, receiver] = make_channel<UpdateStatus>();
    update_check_thread(CheckParams{std::move(sender), site_->base(), builtin_release_key(), std::move(skipped),
                                    cache_ / "Updates", asked});
    std::vector<UpdateStatus> all;
    while (auto s = receiver.recv()) all.push_back(std::move(*s));
    return all;
  }

  fs::path root_, cache_;
  // Starts with the variable unset; SetUp points it at cache_, which is where the tests then look
  // for the log.
  test::EnvGuard cache_env_{"NORVANE_CACHE_DIR", std::nullopt};
  std::vector<std::uint8_t> next_;
  std::unique_ptr<test::LocalSite> site_;
};

TEST_F(UpdateCheck, DownloadsVerifiesAndStagesTheNextRelease) {
  const auto statuses = run(true);
  // The count is a fatal assertion because the lines after it index into the vector.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].kind, UpdateStatus::Kind::Downloading);
  ASSERT_EQ(statuses[1].kind, UpdateStatus::Kind::Ready) << statuses[1].error;
  const UpdateStatus& ready = statuses[1];
  EXPECT_EQ(ready.release.version, "1.0.1");
  // The staging folder is named version-build, so two builds of one version would get different
  // folders.
  EXPECT_EQ(ready.staged.program, cache_ / "Updates" / "1.0.1-202612011200" / "norvane");
  EXPECT_EQ(test::read_file(ready.staged.program), next_);
  // The downloaded archive is gone once its program has been staged.
  EXPECT_FALSE(fs::exists(cache_ / "Updates" / "norvane-linux-1.0.1.zip"));

  // The base ends in a slash, which is cut here because the logged addresses have a single slash
  // before "apps".
  const std::string base = site_->base().substr(0, site_->base().size() - 1);
  const auto log = log_messages(cache_);
  ASSERT_EQ(log.size(), 4u) << read_text(cache_ / "Logs" / "updates.log");
  EXPECT_EQ(log[0], "checking " + base + "/apps/norvane-linux/latest.json (asked)");
  EXPECT_EQ(log[1], "1.0.1 (202612011200) is available; downloading " + base +
                        "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip");
  // Only the two ends of this line are compared; what stands between them is left open.
  EXPECT_TRUE(log[2].starts_with("download verified: ")) << log[2];
  EXPECT_TRUE(log[2].ends_with(", signature ok")) << log[2];
  EXPECT_EQ(log[3], "staged 1.0.1 (202612011200) at " + ready.staged.program.string());
}

TEST_F(UpdateCheck, ATamperedArchiveIsRefusedAndNothingIsStaged) {
  const fs::path archive = test::release_archive_path(root_, "1.0.1");
  auto bytes = test::read_file(archive);
  // Flipping one bit in the middle keeps the length, so the size still matches the manifest and
  // only the checksum can tell the difference. The manifest was written before the change and
  // keeps the original digest.
  bytes[bytes.size() / 2] ^= 1;
  test::write_file(archive, bytes);
  const auto statuses = run(true);
  ASSERT_EQ(statuses.size(), 2u);
  ASSERT_EQ(statuses[1].kind, UpdateStatus::Kind::Failed);
  EXPECT_EQ(statuses[1].error,
            "The download’s checksum doesn’t match the release information: it was changed or damaged on the way, so "
            "it is not installed.");
  EXPECT_FALSE(fs::exists(cache_ / "Updates" / "1.0.1-202612011200"));
  EXPECT_EQ(log_messages(cache_).back(), "check failed: " + statuses[1].error);
}

// The steps share one site folder and build on each other: the second removes latest.json, and the
// third must publish again before it can edit that file. Reordering them changes what each one
// tests.
TEST_F(UpdateCheck, SiteAnswersAndTheSkippedVersion) {
  // An automatic check passes over the skipped version; an asked one doesn't.
  auto statuses = run(false, "1.0.1");
  // A skipped release ends in a lone Idle, with no Downloading before it.
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].kind, UpdateStatus::Kind::Idle);
  EXPECT_EQ(log_messages(cache_).back(), "1.0.1 is available but was skipped");

  // No release on the site.
  fs::remove(root_ / "apps" / "norvane-linux" / "latest.json");
  statuses = run(true);
  ASSERT_EQ(statuses.size(), 1u);
  // The whole status is compared, and its text names the host without the port.
  EXPECT_EQ(statuses[0], UpdateStatus::failed("127.0.0.1 has no Norvane release yet."));

  // The site sends more than the manifest announces: the read stops one byte past it.
  {
    test::publish_release(root_, next_, {"1.0.1", kNextBuild, {}}, NORVANE_RELEASE_SEED_FILE);
    const fs::path latest = root_ / "apps" / "norvane-linux" / "latest.json";
    std::string text = read_text(latest);
    const std::string size = std::to_string(test::read_file(test::release_archive_path(root_, "1.0.1")).size());
    // With an archive of 5000 bytes the manifest would announce 4999, and the read would stop at
    // 5000. The count in the error is therefore the announced size plus one, which equals the real
    // size only because the gap is exactly one byte.
    const std::string smaller = std::to_string(std::stoull(size) - 1);
    // The spacing must match the published JSON exactly. Without a match, find gives npos and
    // replace throws.
    const std::string announced = "\"size\": " + size;
    text.replace(text.find(announced), announced.size(), "\"size\": " + smaller);
    test::write_file(latest, std::vector<std::uint8_t>(text.begin(), text.end()));
    statuses = run(true);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1], UpdateStatus::failed("The download has " + size + " bytes instead of " + smaller +
                                                ", so it is not installed."));
  }

  // The archive is gone from the site.
  test::publish_release(root_, next_, {"1.0.1", kNextBuild, {}}, NORVANE_RELEASE_SEED_FILE);
  // The manifest stays in place, so the release is still offered and Downloading is sent before
  // the failure.
  fs::remove(test::release_archive_path(root_, "1.0.1"));
  statuses = run(true);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(
      statuses[1],
      UpdateStatus::failed("127.0.0.1 answered 404 for the download of Norvane 1.0.1. It will be tried again later."));
}

// Works without the fixture, since no release or server is needed to see a connection fail.
TEST(UpdateCheckSite, NobodyListening) {
  const fs::path cache = test::temp_folder("update-cache");
  test::EnvGuard env("NORVANE_CACHE_DIR", cache.string());
  auto [sender, receiver] = make_channel<UpdateStatus>();
  // Port 9 on the loopback address: nothing answers there.
  update_check_thread(
      CheckParams{std::move(sender), "http://127.0.0.1:9", builtin_release_key(), "", cache / "Updates", false});
  // An automatic check reports its failure as a status too, and here it is the first one sent.
  auto s = receiver.recv();
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, UpdateStatus::failed("127.0.0.1 can’t be reached. Check the internet connection, then try again."));
  const auto log = log_messages(cache);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "checking http://127.0.0.1:9/apps/norvane-linux/latest.json (automatic)");
  // The rest of the line depends on the system's own error text, so only its start is compared.
  EXPECT_TRUE(log[1].starts_with("transport: ")) << log[1];
}

TEST(UpdateBaseUrl, EnvironmentAndBuiltInSite) {
  test::EnvGuard env("NORVANE_BASE_URL", std::nullopt);
  const std::string builtin = update_base_url();
  EXPECT_TRUE(builtin.starts_with("https://"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" http://127.0.0.1:8765/ ", "http://127.0.0.1:8765"},
      {"https://example.test//", "https://example.test"},
      {"ftp://example.test", builtin},
      {"   ", builtin},
      {"HTTP://example.test", builtin},
  };
  for (const auto& [value, expected] : cases) {
    env.set(value);
    EXPECT_EQ(update_base_url(), expected) << '"' << value << '"';
  }
}

}  // namespace
}  // namespace norvane
