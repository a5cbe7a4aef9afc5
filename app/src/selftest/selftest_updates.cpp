// Self-test group "Updates": the manifest reader, the feed address, version order,
// the offer rules, the download address, download verification, the release archive,
// the program's version note and the User-Agent. Keys are made for the run only.
#include "selftest/selftest_updates.h"

#include <fcntl.h>
#include <sodium.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "base/version.h"
#include "platform/fd_io.h"
#include "platform/system_version.h"
#include "updater/base64.h"
#include "updater/offer.h"
#include "updater/semver.h"
#include "updater/staging.h"
#include "updater/update_site.h"
#include "updater/verify.h"

namespace norvane {

namespace {

// Checks the updater's rules on data made in memory: reading a manifest, ordering versions,
// deciding on an offer, verifying and unpacking a download, and matching the unpacked program to
// its manifest. updater_self_test runs the groups in turn and hands the running program's own
// bytes to the two that need a real executable. Each group reports through selftest_check with a
// label, a result and a detail text. Most cases start from sample_release, a release that would be
// offered, and change one field, so a refusal can be traced to that field. For the download
// checks, selftest_zip builds an archive and sign_test_manifest signs it with a key made from a
// random seed.
constexpr std::uint64_t kOfferedBuild = 202611181200;
// Has no trailing slash: the address check appends a path straight to it, and the feed check adds
// a slash and expects trimming to give this text back.
constexpr const char* kLoopbackSite = "http://127.0.0.1:8765";

// The running side of the offer checks: fixed values, not this program or machine.
RunningSide test_running_side() { return RunningSide{"1.0.0", 202611171200, platform::SystemVersion{6, 1, 0}}; }

// Has the 64-character length of a SHA-256 in hex, so the offer rules accept its form. The
// download checks put the archive's real digest in its place.
const std::string kPlaceholderDigest(64, 'a');

// 64 bytes is the length of an Ed25519 signature, so the text has the right form without signing
// anything. The bytes are fixed, so repeated calls give the same text, which manifest_checks needs
// to find the signature member again.
std::string dummy_signature() {
  const std::vector<std::uint8_t> bytes(64, 0x5A);
  return base64_encode(bytes);
}

// The blank note and the unknown "future" member are there on purpose: the reader must drop the
// first and ignore the second. The build must stay equal to kOfferedBuild, and its digits occur
// only once, so a text replacement hits the right place.
std::string manifest_document() {
  return std::string(R"({"app": "NorvaneApp", "displayName": "Norvane", "version": "1.0.1", "build": 202611181200, )") +
         R"("minimumSystemVersion": "5.10.0", "architectures": ["x64"], )" +
         R"("url": "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip", "size": 4823123, "sha256": ")" +
         kPlaceholderDigest + R"(", "signature": ")" + dummy_signature() + R"(", )" +
         R"("publishedAt": "2026-11-18T12:00:00Z", "notes": ["Faster opening", " "], "critical": false, "future": 1})";
}

// Changes the first occurrence only. If `from` isn't found, the text comes back unchanged, so a
// check that expects a refusal then gets the valid document and fails instead of passing by
// accident.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string outcome_text(const Expected<Offer, UpdateError>& outcome) {
  if (!outcome) return "Err(" + debug_text(outcome.error()) + ")";
  return outcome->offered ? "Offered(" + debug_quoted(outcome->url) + ")" : std::string("NotOffered");
}

bool refused_as(const Expected<Offer, UpdateError>& outcome, UpdateErrorKind kind) {
  return !outcome && outcome.error().kind == kind;
}

// A release that is merely not newer is a successful outcome with `offered` false. An error
// doesn't count here, so a refusal can't pass for "nothing to offer".
bool not_offered(const Expected<Offer, UpdateError>& outcome) { return outcome && !outcome->offered; }

// Serves the outcomes that hold something other than an Offer. For an Offer, overload resolution
// prefers the plain function above, so the two bodies must keep the same meaning.
template <class T>
bool refused_as(const Expected<T, UpdateError>& outcome, UpdateErrorKind kind) {
  return !outcome && outcome.error().kind == kind;
}

template <class T>
std::string verdict(const Expected<T, UpdateError>& outcome) {
  return outcome ? std::string("Ok") : "Err(" + debug_text(outcome.error()) + ")";
}

// /proc/self/exe leads to the running program's file whatever its path is now. A failed open or
// read answers an empty vector, never a part of the file.
std::vector<std::uint8_t> own_program_bytes() {
  std::vector<std::uint8_t> bytes;
  platform::UniqueFd fd(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 || platform::read_all(fd.get(), bytes) != 0) return {};
  return bytes;
}

std::array<std::uint8_t, 32> random_seed() {
  std::array<std::uint8_t, 32> seed;
  randombytes_buf(seed.data(), seed.size());
  return seed;
}

void manifest_checks(SelfTestContext& ctx) {
  const std::string doc = manifest_document();
  auto read = parse_manifest(doc);
  // Two notes go in and one comes out, because " " is blank. The date text is made from
  // publishedAt: "2026-11-18T12:00:00Z" reads as "18 November 2026".
  selftest_check(ctx, "manifest decodes (unknown fields ignored)",
                 read && read->build == kOfferedBuild && read->size == 4823123 &&
                     read->notes == std::vector<std::string>{"Faster opening"} &&
                     release_date_text(*read) == std::optional<std::string>("18 November 2026"),
                 read ? debug_text(*read) : debug_text(read.error()));
  selftest_check(ctx, "manifest build must be a number",
                 !parse_manifest(replaced(doc, "202611181200", "\"202611181200\"")), "");
  // Must match the member in manifest_document exactly, with its trailing comma and space.
  // Removing all of it leaves valid JSON, so the refusal comes from the absent signature and not
  // from a syntax error.
  const std::string signature_member = "\"signature\": \"" + dummy_signature() + "\", ";
  selftest_check(ctx, "manifest without signature is refused", !parse_manifest(replaced(doc, signature_member, "")),
                 "");
  const std::string feed = feed_url(builtin_update_base());
  selftest_check(ctx, "feed url",
                 feed == builtin_update_base() + "/apps/norvane-linux/latest.json" &&
                     trim_trailing_slashes(std::string(kLoopbackSite) + "/") == kLoopbackSite,
                 feed);
}

void version_checks(SelfTestContext& ctx) {
  // Each entry must be lower than the next. As plain text, "beta.10" would sort before "beta.2",
  // so that pair shows that numeric parts are compared as numbers; "1.0.0-beta.10" before "1.0.0"
  // shows that a pre-release precedes its release.
  const char* ordered[] = {"1.0.0-beta.2", "1.0.0-beta.10", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0"};
  bool in_order = true;
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    in_order = in_order && a && b && semver_cmp(*a, *b) == std::strong_ordering::less;
  }
  selftest_check(ctx, "semantic version order", in_order, "");
  bool none_read = true;
  for (const char* text : {"1.0", "1.0.0.0", "a.b.c", "1.0.0-", "v1.0.0", "1..0", ""}) {
    none_read = none_read && !parse_semver(text);
  }
  selftest_check(ctx, "malformed versions are rejected", none_read, "");
}

void offer_checks(SelfTestContext& ctx) {
  const std::string site = builtin_update_base();
  const std::string sig = dummy_signature();
  const RunningSide running = test_running_side();
  const auto offer = [&](const Manifest& m, const std::string& base = builtin_update_base()) {
    return check_offer(m, running, base);
  };

  const auto higher = offer(sample_release(sig, "1.0.1", kOfferedBuild));
  selftest_check(ctx, "a higher version and build is offered", higher && higher->offered, outcome_text(higher));
  // A base other than the built-in one shows that the address is built from the base passed in,
  // with its port kept, and not from a fixed host.
  const auto loopback = offer(sample_release(sig, "1.0.1", kOfferedBuild), kLoopbackSite);
  selftest_check(ctx, "its url is resolved against the site",
                 loopback && loopback->offered &&
                     loopback->url == std::string(kLoopbackSite) + "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip",
                 outcome_text(loopback));
  // An offer needs both a higher version and a higher build than the running 1.0.0 and
  // 202611171200. The next three cases each break one half: version 0.9.0, version 1.0.0, and
  // build 202611101200, a week earlier.
  const auto lower = offer(sample_release(sig, "0.9.0", kOfferedBuild));
  selftest_check(ctx, "a lower version is not offered", not_offered(lower), outcome_text(lower));
  const auto same = offer(sample_release(sig, "1.0.0", kOfferedBuild));
  selftest_check(ctx, "the same version with a higher build is not offered", not_offered(same), outcome_text(same));
  const auto lower_build = offer(sample_release(sig, "1.0.1", 202611101200));
  selftest_check(ctx, "a higher version with a lower build is not offered", not_offered(lower_build),
                 outcome_text(lower_build));

  Manifest other_app = sample_release(sig, "1.0.1", kOfferedBuild);
  other_app.app = "OtherApp";
  const auto wrong_app = offer(other_app);
  selftest_check(ctx, "a release for another app is refused", refused_as(wrong_app, UpdateErrorKind::WrongApp),
                 wrong_app ? "not refused" : std::string(update_error_kind_name(wrong_app.error().kind)));

  Manifest arm = sample_release(sig, "1.0.1", kOfferedBuild);
  arm.architectures = {"arm64"};
  // An empty list must not be read as "runs everywhere": it is refused just like a list that names
  // only arm64.
  Manifest no_arch = arm;
  no_arch.architectures.clear();
  selftest_check(ctx, "a release without x64 is refused",
                 refused_as(offer(arm), UpdateErrorKind::Architecture) &&
                     refused_as(offer(no_arch), UpdateErrorKind::Architecture),
                 "");

  // Stays empty when every address below is refused as Malformed; otherwise it names the first one
  // that wasn't, which becomes the check's detail. Even the full address on the update site itself
  // is refused. "%2e%2e" is ".." in percent-encoding, so a folder step can't pass in that form
  // either.
  std::string first_accepted;
  for (const std::string& url :
       {site + "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip", std::string("https://elsewhere.example/x.zip"),
        std::string("//elsewhere.example/x.zip"), std::string("/apps/norvane-linux/latest.json"),
        std::string("/apps/../x.zip"), std::string("/apps/%2e%2e/x.zip")}) {
    Manifest m = sample_release(sig, "1.0.1", kOfferedBuild);
    m.url = url;
    if (!refused_as(offer(m), UpdateErrorKind::Malformed)) {
      first_accepted = url;
      break;
    }
  }
  selftest_check(ctx, "only site-relative zip urls (other hosts refused)", first_accepted.empty(), first_accepted);

  // The running side is Linux 6.1.0, so 6.1.99999 is too new while 6.1.0 is just met. The second
  // case guards against a comparison that demands a strictly greater system.
  Manifest newer_system = sample_release(sig, "1.0.1", kOfferedBuild);
  newer_system.minimum_system_version = "6.1.99999";
  Manifest equal_system = newer_system;
  equal_system.minimum_system_version = "6.1.0";
  const auto newer = offer(newer_system);
  const auto equal = offer(equal_system);
  selftest_check(ctx, "a release for a newer Linux is refused",
                 refused_as(newer, UpdateErrorKind::System) && equal && equal->offered,
                 newer ? "not refused" : std::string(update_error_kind_name(newer.error().kind)));

  // "xyz" is not a SHA-256 in hex, and a build of 0 counts as missing information, not as a low
  // build that is simply not offered.
  Manifest bad_digest = sample_release(sig, "1.0.1", kOfferedBuild);
  bad_digest.sha256 = "xyz";
  selftest_check(ctx, "incomplete release information is refused",
                 refused_as(offer(bad_digest), UpdateErrorKind::Malformed) &&
                     refused_as(offer(sample_release(sig, "1.0.1", 0)), UpdateErrorKind::Malformed),
                 "");

  // A dotted minimum is met by an equal or greater running version, compared number
  // by number with missing numbers as 0.
  const auto meets = [&](const char* minimum, platform::SystemVersion system) {
    Manifest m = sample_release(sig, "1.0.1", kOfferedBuild);
    m.minimum_system_version = minimum;
    const auto outcome = check_offer(m, RunningSide{"1.0.0", 202611171200, system}, site);
    return outcome && outcome->offered;
  };
  // The first differing number decides: 6.0.0 meets 5.10.200 although 0 is less than 10, and
  // 6.99.99 doesn't meet 7.
  selftest_check(ctx, "Linux version comparison",
                 meets("6", {6, 0, 0}) && meets("6.1", {6, 1, 0}) && meets("5.10.200", {6, 0, 0}) &&
                     meets("6.1.0", {6, 1, 5}) && !meets("6.1.1", {6, 1, 0}) && !meets("6.2", {6, 1, 9}) &&
                     !meets("7", {6, 99, 99}),
                 "");
}

void verification_checks(SelfTestContext& ctx, const std::vector<std::uint8_t>& program) {
  // An Ed25519 public key is 32 bytes, which Base64 writes as 44 characters with padding.
  const std::string release_key = builtin_release_key();
  selftest_check(ctx, "the embedded release key is a valid Ed25519 key",
                 release_key.size() == 44 && release_public_key(release_key), release_key);

  const auto seed = random_seed();
  const auto other_seed = random_seed();
  const std::vector<std::uint8_t> archive = selftest_zip({{std::string(kProgramFileName), program}});
  const auto [signature, test_key] = sign_test_manifest(archive, seed);
  Manifest release = sample_release(signature, "1.0.1", kOfferedBuild);
  // The sample's size of 5 and placeholder digest don't fit this archive. Without the real values,
  // the good download would be refused before its signature mattered.
  release.sha256 = sha256_hex(archive);
  release.size = archive.size();

  const auto good = verify_download(archive, release, test_key);
  selftest_check(ctx, "a signed download verifies", bool(good), verdict(good));
  selftest_check(ctx, "the release key doesn’t accept the test signature",
                 refused_as(verify_download(archive, release, release_key), UpdateErrorKind::Signature), "");

  // Flipping one bit keeps the length, so the size still matches and the digest is what fails. The
  // archive is empty when selftest_zip failed, hence the guard.
  std::vector<std::uint8_t> changed = archive;
  if (!changed.empty()) changed[changed.size() / 2] ^= 1;
  selftest_check(ctx, "a changed download is refused (SHA-256)",
                 refused_as(verify_download(changed, release, test_key), UpdateErrorKind::Checksum), "");
  // With the digest brought into line, only the signature still tells the changed bytes from the
  // signed ones.
  Manifest matching = release;
  matching.sha256 = sha256_hex(changed);
  selftest_check(ctx, "a changed download with a matching SHA-256 is refused (signature)",
                 refused_as(verify_download(changed, matching, test_key), UpdateErrorKind::Signature), "");
  // One byte less breaks the digest and the signature too, so expecting Size also fixes the order:
  // the length is compared first. The guard keeps 0 - 1 from wrapping round to a huge length.
  const std::span<const std::uint8_t> short_download(archive.data(), archive.empty() ? 0 : archive.size() - 1);
  selftest_check(ctx, "a short download is refused (size)",
                 refused_as(verify_download(short_download, release, test_key), UpdateErrorKind::Size), "");
  Manifest other_signed = release;
  other_signed.signature = sign_test_manifest(archive, other_seed).first;
  selftest_check(ctx, "a signature by another key is refused",
                 refused_as(verify_download(archive, other_signed, test_key), UpdateErrorKind::Signature), "");

  const auto unpacked = unzip_release(archive);
  selftest_check(ctx, "the exe comes out of the zip unchanged", unpacked && *unpacked == program,
                 unpacked ? std::string("there was no unpacking error") : debug_text(unpacked.error()));
  const std::string upper_name = "Norvane";  // the entry name in another letter case
  // Each archive departs in one way: the letter case of the name, a second entry, or a folder
  // before the name. The program's bytes are right in all three.
  const std::vector<std::vector<std::uint8_t>> wrong_archives = {
      selftest_zip({{upper_name, program}}),
      selftest_zip({{std::string(kProgramFileName), program}, {"readme.txt", {'h', 'i'}}}),
      selftest_zip({{"folder/" + std::string(kProgramFileName), program}}),
  };
  bool all_refused = true;
  for (const auto& zip : wrong_archives)
    all_refused = all_refused && refused_as(unzip_release(zip), UpdateErrorKind::Archive);
  selftest_check(ctx, "a zip with another file name or more files is refused", all_refused, "");
  const std::string_view not_zip = "not a zip";
  // A ZIP keeps its directory at the end, so the first half of an archive has lost it. Any error
  // kind will do here.
  selftest_check(ctx, "a damaged zip is refused",
                 !unzip_release(std::span(archive.data(), archive.size() / 2)) &&
                     !unzip_release(std::span(reinterpret_cast<const std::uint8_t*>(not_zip.data()), not_zip.size())),
                 "");
}

void program_checks(SelfTestContext& ctx, const std::vector<std::uint8_t>& program) {
  const std::string expected = std::string(APP_VERSION) + " (" + std::to_string(APP_BUILD) + ")";
  const auto read = exe_file_version("/proc/self/exe");
  selftest_check(ctx, "this exe’s version resource reads back", read == expected,
                 fmt::format("{} vs {}", read ? debug_quoted(*read) : std::string("none"), debug_quoted(expected)));
  const Manifest same = sample_release(dummy_signature(), APP_VERSION, APP_BUILD);
  const auto matches = exe_version_matches(program, read, same);
  selftest_check(ctx, "the exe check takes the announced version", bool(matches), verdict(matches));
  selftest_check(
      ctx, "the exe check refuses another build",
      refused_as(exe_version_matches(program, read, sample_release(dummy_signature(), APP_VERSION, APP_BUILD + 1)),
                 UpdateErrorKind::Archive),
      "");

  // Not a program: too short, no ELF magic; another machine (AArch64) or a 32-bit file.
  std::vector<std::uint8_t> elf(64, 0);
  // A minimal 64-byte ELF header: byte 4 is the class (2 is 64-bit), byte 5 the byte order (1 is
  // little-endian), and 0x12 the low byte of the machine number (62 is x86-64).
  elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[4] = 2, elf[5] = 1, elf[0x12] = 62;
  std::vector<std::uint8_t> no_magic = elf;
  no_magic[0] = 'M';
  std::vector<std::uint8_t> arm = elf;
  arm[0x12] = 183;
  std::vector<std::uint8_t> elf32 = elf;
  elf32[4] = 1;
  const std::optional<std::string> version = expected;
  // The version text is right in every case, so only the header can cause a refusal. The unchanged
  // header must be accepted at the end, which shows that the refusals come from the missing byte
  // or the one altered byte.
  const bool refused =
      refused_as(exe_version_matches(std::span(elf.data(), 63), version, same), UpdateErrorKind::Archive) &&
      refused_as(exe_version_matches(no_magic, version, same), UpdateErrorKind::Archive) &&
      refused_as(exe_version_matches(arm, version, same), UpdateErrorKind::Architecture) &&
      refused_as(exe_version_matches(elf32, version, same), UpdateErrorKind::Architecture) &&
      bool(exe_version_matches(elf, version, same));
  selftest_check(ctx, "a file that isn’t a program is refused", refused, "");

  // The expected text spells out 1.0.0 while the agent is made from APP_VERSION, so raising the
  // program's version means changing this check as well.
  const std::string agent = update_user_agent(APP_VERSION, platform::system_version());
  selftest_check(ctx, "the User-Agent names the app and Linux",
                 agent.starts_with("NorvaneApp/1.0.0 (Linux ") && platform::system_version().major != 0, agent);
}

}  // namespace

Manifest sample_release(std::string_view signature, std::string_view version, std::uint64_t build) {
  Manifest m;
  m.app = std::string(kUpdateAppId);
  m.version = std::string(version);
  m.build = build;
  m.minimum_system_version = "5.10.0";
  m.architectures = {"x64"};
  // The slug and the version each appear twice: version 1.0.1 gives
  // "/apps/norvane-linux/1.0.1/norvane-linux-1.0.1.zip". The path is relative to the site because
  // the offer rules refuse full addresses.
  m.url = fmt::format("/apps/{0}/{1}/{0}-{1}.zip", kProductSlug, version);
  m.size = 5;
  m.sha256 = kPlaceholderDigest;
  m.signature = std::string(signature);
  return m;
}

std::pair<std::string, std::string> sign_test_manifest(std::span<const std::uint8_t> bytes,
                                                       const std::array<std::uint8_t, 32>& seed) {
  std::array<std::uint8_t, 32> copy = seed;
  std::uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
  std::uint8_t secret_key[crypto_sign_SECRETKEYBYTES];
  std::uint8_t signature[crypto_sign_BYTES];
  // sodium_init comes first and answers 1 when the library is already set up, so only a negative
  // result is a failure. The && chain stops at the first step that fails.
  const bool ok = sodium_init() >= 0 && crypto_sign_seed_keypair(public_key, secret_key, copy.data()) == 0 &&
                  crypto_sign_detached(signature, nullptr, bytes.data(), bytes.size(), secret_key) == 0;
  // Wiped before `ok` is looked at, so the secrets go on the failure path too. Only the local copy
  // is cleared; the caller's seed stays as it was.
  sodium_memzero(copy.data(), copy.size());
  sodium_memzero(secret_key, sizeof secret_key);
  if (!ok) {
    std::fputs("signature operation failed\n", stderr);
    std::abort();
  }
  return {base64_encode(signature), base64_encode(public_key)};
}

std::vector<std::uint8_t> selftest_zip(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (!target) return {};
  // The archive takes over one reference to the target and drops it when closed. This extra one
  // keeps the buffer alive so the finished bytes can be read afterwards.
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
  bool ok = za != nullptr;
  for (const auto& [name, bytes] : entries) {
    if (!ok) break;
    // The 0 means libzip neither copies nor frees the bytes. It reads them only in zip_close, so
    // `entries` must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = data ? zip_file_add(za, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add takes ownership of the source only when it succeeds; after a failure it must
      // be freed here.
      if (data) zip_source_free(data);
      ok = false;
    } else {
      ok = zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    }
  }
  // zip_close is what writes the archive into the target. When it fails the handle stays open, so
  // it has to be discarded, as it is when adding an entry failed and nothing should be written.
  if (za && (!ok || zip_close(za) != 0)) {
    zip_discard(za);
    ok = false;
  }
  std::vector<std::uint8_t> out;
  if (ok && zip_source_open(target) == 0) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      out.resize(st.size);
      // A short read clears the result, so callers get either the whole archive or an empty
      // vector.
      if (zip_source_read(target, out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) out.clear();
    }
    zip_source_close(target);
  }
  zip_source_free(target);
  return out;
}

void updater_self_test(SelfTestContext& ctx) {
  selftest_start_group(ctx, "Updates");
  const std::vector<std::uint8_t> program = own_program_bytes();
  manifest_checks(ctx);
  version_checks(ctx);
  offer_checks(ctx);
  verification_checks(ctx, program);
  program_checks(ctx, program);
}

}  // namespace norvane
