/*
 * Runs one update check on its own thread, from fetching the feed to staging a verified release.
 * spawn_update_check prepares the channel and the state in AppState, then starts the thread, which
 * reports back only through that channel. run_check does the steps in order and returns the last
 * status or the first error; update_check_thread turns either into the final message. Details of a
 * failure go to the update log, while the status carries a sentence for the user.
 */
#include "updater/check.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/app_state.h"
#include "base/folders.h"
#include "base/version.h"
#include "platform/replace_file.h"
#include "platform/system_version.h"
#include "updater/manifest.h"
#include "updater/offer.h"
#include "updater/staging.h"
#include "updater/update_site.h"
#include "updater/verify.h"

namespace norvane {

namespace {

constexpr std::uint64_t kManifestLimit = 1048576;  // 1 MiB

// For requests that got no answer: the technical cause isn't in this message, so callers log it
// separately.
UpdateError unreachable(std::string_view host) {
  return UpdateError{UpdateErrorKind::Download,
                     fmt::format("{} can’t be reached. Check the internet connection, then try again.", host)};
}

UpdateError broke_off(std::string_view host, std::string_view why) {
  return UpdateError{UpdateErrorKind::Download,
                     fmt::format("The connection to {} broke off ({}). It will be tried again later.", host, why)};
}

// The check's steps up to its last status; an error ends it as Failed.
Expected<UpdateStatus, UpdateError> run_check(CheckParams& p) {
  // The host serves only for messages; the trimmed base builds the feed address and is what
  // check_offer gets.
  const std::string host = url_host(p.site_base);
  const std::string base = trim_trailing_slashes(p.site_base);
  const std::string feed = feed_url(base);
  append_update_log(fmt::format("checking {} ({})", feed, p.asked ? "asked" : "automatic"));
  const std::string agent = update_user_agent(APP_VERSION, platform::system_version());

  auto manifest_answer = platform::http_get(feed, kManifestLimit, agent);
  if (!manifest_answer) {
    // A failure after the server had begun to answer is worded as a broken connection and carries
    // its cause; any other is logged and reported as unreachable.
    if (manifest_answer.error().answered) return unexpected(broke_off(host, manifest_answer.error().text));
    append_update_log(fmt::format("transport: {}", manifest_answer.error().text));
    return unexpected(unreachable(host));
  }
  // Tested before the general range below, which would otherwise report a 404 as a plain error
  // answer.
  if (manifest_answer->status == 404)
    return unexpected(UpdateError{UpdateErrorKind::Download, fmt::format("{} has no Norvane release yet.", host)});
  if (manifest_answer->status >= 400) {
    return unexpected(
        UpdateError{UpdateErrorKind::Download,
                    fmt::format("{} answered {} when asked for the latest release.", host, manifest_answer->status)});
  }
  const std::vector<std::uint8_t>& body = manifest_answer->body;
  auto release = parse_manifest(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!release) return unexpected(release.error());
  auto offer = check_offer(*release, running_side(), base);
  if (!offer) return unexpected(offer.error());
  if (!offer->offered) {
    append_update_log(fmt::format("up to date: {} ({}) offered, running {} ({})", release->version, release->build,
                                  APP_VERSION, APP_BUILD));
    UpdateStatus s;
    s.kind = UpdateStatus::Kind::UpToDate;
    return s;
  }
  // Applies only to automatic checks, since an asked one arrives with an empty skipped version.
  // Only an exact match is skipped, so a later release is offered again.
  if (!p.skipped_version.empty() && p.skipped_version == release->version) {
    append_update_log(fmt::format("{} is available but was skipped", release->version));
    return UpdateStatus{};
  }
  append_update_log(fmt::format("{} ({}) is available; downloading {}", release->version, release->build, offer->url));
  UpdateStatus downloading;
  downloading.kind = UpdateStatus::Kind::Downloading;
  downloading.release = *release;
  // Sent ahead of the download so the receiver can show progress; the release is copied because
  // the steps below still need it.
  p.status.send(downloading);

  // The size stated in the manifest caps this download, as kManifestLimit caps the feed.
  auto download = platform::http_get(offer->url, release->size, agent);
  if (!download) {
    if (download.error().answered) return unexpected(broke_off(host, download.error().text));
    return unexpected(transport_error_text(host, release->version, download));
  }
  if (download->status >= 400) return unexpected(transport_error_text(host, release->version, download));
  const std::vector<std::uint8_t>& bytes = download->body;
  const std::filesystem::path archive = p.updates_folder / release_archive_name(*release);
  std::error_code ec;
  std::filesystem::create_directories(p.updates_folder, ec);
  (void)platform::replace_file(archive, bytes);

  // Verification reads the bytes in memory, and staging is reached only once they match the
  // manifest's release and the key.
  if (auto verified = verify_download(bytes, *release, p.key_text); !verified) return unexpected(verified.error());
  append_update_log(fmt::format("download verified: {} bytes, sha256 {}, signature ok", bytes.size(), release->sha256));
  auto staged = stage_release(bytes, archive, p.updates_folder, *release);
  if (!staged) return unexpected(staged.error());
  append_update_log(fmt::format("staged {} ({}) at {}", release->version, release->build, staged->program.string()));
  UpdateStatus ready;
  ready.kind = UpdateStatus::Kind::Ready;
  // The moves come last because the log line above still reads both values.
  ready.release = std::move(*release);
  ready.staged = std::move(*staged);
  return ready;
}

}  // namespace

// Call it only for a request that failed or was answered with an error status: it doesn't test the
// status, so even a 200 would be worded as a failure.
UpdateError transport_error_text(std::string_view host, std::string_view version,
                                 const Expected<platform::HttpAnswer, platform::HttpFailure>& request) {
  if (!request) {
    append_update_log(fmt::format("transport: {}", request.error().text));
    return unreachable(host);
  }
  return UpdateError{UpdateErrorKind::Download,
                     fmt::format("{} answered {} for the download of Norvane {}. It will be tried again later.", host,
                                 request->status, version)};
}

// Sends exactly one final status on either path, after the Downloading one if the check got that
// far.
void update_check_thread(CheckParams params) {
  auto last = run_check(params);
  if (!last) {
    append_update_log(fmt::format("check failed: {}", last.error().message));
    params.status.send(UpdateStatus::failed(last.error().message));
    return;
  }
  params.status.send(std::move(*last));
}

void spawn_update_check(AppState& app, bool asked) {
  auto [sender, receiver] = make_channel<UpdateStatus>();
  // Replaces the receiver of an earlier check, so statuses from that check no longer reach the
  // app.
  app.updater.replies.emplace(std::move(receiver));
  app.updater.check_asked = asked;
  app.updater.status = UpdateStatus{};
  app.updater.status.kind = UpdateStatus::Kind::Checking;
  app.updater.check_finished->store(false);
  // An asked check passes no skipped version, so a release the user once skipped is offered again.
  CheckParams params{std::move(sender),       update_base_url(),
                     builtin_release_key(),   asked ? std::string() : app.shared.prefs.skipped_version,
                     cache_dir() / "Updates", asked};
  try {
    // The lambda owns the parameters and holds no reference to app; it is mutable so that they can
    // be moved on.
    std::thread thread([params = std::move(params)]() mutable {
      pthread_setname_np(pthread_self(), "updates");
      update_check_thread(std::move(params));  // its last status sent, the channel closes
    });
    // Destroying a thread that is still joinable would terminate the program.
    thread.detach();
  } catch (const std::system_error& e) {
    // No thread: the channel closes at once, and the check ends as failed.
    app.updater.status = UpdateStatus::failed(fmt::format("The update check couldn’t be started ({}).", e.what()));
  }
}

}  // namespace norvane
