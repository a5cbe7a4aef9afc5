/*
 * Checks the decision whether a parsed manifest is offered to the running program, and the helpers
 * it rests on. check_offer ends in one of three ways: an error with a kind and text, a success
 * that isn't offered, or an offer with its full download address. The tests take a manifest that
 * passes all rules, change one thing and compare the result with a fixed running version, build
 * and kernel. The address, site and version parsers are then tested alone with edge values.
 */
#include <gtest/gtest.h>

#include "platform/system_version.h"
#include "updater/offer.h"
#include "updater/update_site.h"

namespace norvane {
namespace {

constexpr const char* kSite = "https://updates.example.org";
// The baseline for the comparisons below: an offer must beat both 1.0.0 and this build, and must
// not need more than Linux 6.1.0.
const RunningSide kRunning{"1.0.0", 202611171854, platform::SystemVersion{6, 1, 0}};

// By default it passes every rule, so a test that changes one member sees the effect of that
// member alone. The signature has 86 characters and two padding signs, which is Base64 for 64
// bytes.
Manifest release(const char* version = "1.0.1", std::uint64_t build = 202611181200) {
  Manifest m;
  m.app = "NorvaneApp";
  m.version = version;
  m.build = build;
  m.minimum_system_version = "5.10";
  m.architectures = {"arm64", "x64"};
  m.url = std::string("/apps/norvane-linux/") + version + "/norvane-linux-" + version + ".zip";
  m.size = 5;
  m.sha256 = std::string(64, 'f');
  m.signature = std::string(86, 'A') + "==";
  return m;
}

TEST(Offer, NewerMeansHigherVersionAndHigherBuild) {
  struct Case {
    const char* version;
    std::uint64_t build;
    bool offered;
  };
  // Both numbers must be higher. Version 0.9.0 fails despite its later build, and 1.0.1 fails with
  // the running build itself because equal isn't higher. 1.0.0-rc.1 is a pre-release and ranks
  // below 1.0.0.
  const Case cases[] = {
      {"1.0.1", 202611181200, true},       {"1.10.0", 202611181200, true}, {"0.9.0", 202611181200, false},
      {"1.0.0", 202611181200, false},      {"1.0.1", 202611101200, false}, {"1.0.1", 202611171854, false},
      {"1.0.0-rc.1", 202611181200, false},
  };
  for (const auto& c : cases) {
    auto outcome = check_offer(release(c.version, c.build), kRunning, kSite);
    // A release that isn't newer is a success with offered set to false, not an error.
    ASSERT_TRUE(outcome) << c.version << ": " << debug_text(outcome.error());
    EXPECT_EQ(outcome->offered, c.offered) << c.version << " build " << c.build;
    if (c.offered) {
      EXPECT_EQ(outcome->url, std::string(kSite) + release(c.version).url);
    }
  }
  // A running version that doesn't read counts as older; only the build decides then.
  EXPECT_TRUE(is_newer_release("1.0.1", 2, "dev", 1));
  // Equal builds aren't newer, even when the running version can't be read.
  EXPECT_FALSE(is_newer_release("1.0.1", 1, "dev", 1));
  // An offered version that doesn't read isn't newer, although its build 2 is above 1.
  EXPECT_FALSE(is_newer_release("bad", 2, "1.0.0", 1));
}

TEST(Offer, RulesRefuseInOrderWithTheirTexts) {
  const std::string host = "updates.example.org";
  struct Case {
    const char* what;
    void (*change)(Manifest&);
    UpdateErrorKind kind;
    std::string text;
  };
  // Cases with two defects fix the order: without architectures the version "x" isn't reached, and
  // a bad address is refused even on the older 0.1.0. The limit of 512 MiB is 536870912 bytes, so
  // the case is one above it. 84 Base64 characters make 63 bytes. In the stray-bits case 86
  // characters carry 516 bits for 512 of data, and the final "B" sets one of the four left over.
  const Case cases[] = {
      {"another app", [](Manifest& m) { m.app = "norvaneapp"; }, UpdateErrorKind::WrongApp,
       "The release information on " + host + " is for “norvaneapp”, not Norvane."},
      {"no x64",
       [](Manifest& m) {
         // The name is compared with its case, so "X64" doesn't count as x64.
         m.architectures = {"X64", "arm64"};
       },
       UpdateErrorKind::Architecture,
       "Norvane 1.0.1 on " + host + " isn’t built for 64-bit (x64) Linux, so it can’t be installed."},
      {"no architectures, wrong version too", [](Manifest& m) { m.architectures.clear(), m.version = "x"; },
       UpdateErrorKind::Architecture,
       "Norvane x on " + host + " isn’t built for 64-bit (x64) Linux, so it can’t be installed."},
      {"bad version", [](Manifest& m) { m.version = "1.0.1+5"; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " has an invalid version (1.0.1+5, build 202611181200)."},
      {"build 0", [](Manifest& m) { m.build = 0; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " has an invalid version (1.0.1, build 0)."},
      {"size 0", [](Manifest& m) { m.size = 0; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"size above 512 MiB", [](Manifest& m) { m.size = 536870913; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"63-digit sha256", [](Manifest& m) { m.sha256.pop_back(); }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"sha256 not hex", [](Manifest& m) { m.sha256[10] = 'g'; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"signature of 63 bytes", [](Manifest& m) { m.signature = std::string(84, 'A'); }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"signature with white space", [](Manifest& m) { m.signature += " "; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"signature with stray bits", [](Manifest& m) { m.signature = std::string(85, 'A') + "B=="; },
       UpdateErrorKind::Malformed,
       "The release information on " + host + " is incomplete (size, checksum or signature)."},
      {"address on another host", [](Manifest& m) { m.url = "https://elsewhere.example/x.zip"; },
       UpdateErrorKind::Malformed,
       "The release’s download address (https://elsewhere.example/x.zip) isn’t on " + host + "."},
      {"bad address on an older release", [](Manifest& m) { m.url = "/x.exe", m.version = "0.1.0"; },
       UpdateErrorKind::Malformed, "The release’s download address (/x.exe) isn’t on " + host + "."},
      {"bad minimum Linux", [](Manifest& m) { m.minimum_system_version = "6.1.0.1"; }, UpdateErrorKind::Malformed,
       "The release information on " + host + " has an invalid Linux version (6.1.0.1)."},
      {"newer Linux", [](Manifest& m) { m.minimum_system_version = "6.1.1"; }, UpdateErrorKind::System,
       "Norvane 1.0.1 needs Linux 6.1.1 or later."},
      {"newer Linux, major only", [](Manifest& m) { m.minimum_system_version = "7"; }, UpdateErrorKind::System,
       "Norvane 1.0.1 needs Linux 7 or later."},
  };
  for (const auto& c : cases) {
    // Each case changes a fresh manifest, so no defect carries over to the next.
    Manifest m = release();
    c.change(m);
    // The added slash must not change the result or the host named in the texts.
    auto outcome = check_offer(m, kRunning, std::string(kSite) + "/");
    ASSERT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.error(), (UpdateError{c.kind, c.text})) << c.what;
  }
}

TEST(Offer, SystemRulesOnlyForNewerReleases) {
  Manifest older = release("0.9.0");
  // Linux 99 would be refused for a newer release. As 0.9.0 is older, the answer is just "not
  // offered", without a system error.
  older.minimum_system_version = "99";
  auto outcome = check_offer(older, kRunning, kSite);
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->offered);
  // Missing parts count as zero and an equal version is enough. 5.99.99 is met by 6.1.0 because
  // the major number decides first.
  for (const char* met : {"6", "6.1", "6.1.0", "5.99.99", "0"}) {
    Manifest m = release();
    m.minimum_system_version = met;
    auto offered = check_offer(m, kRunning, kSite);
    ASSERT_TRUE(offered) << met;
    EXPECT_TRUE(offered->offered) << met;
  }
}

TEST(Offer, DownloadAddresses) {
  const std::string site = "http://127.0.0.1:8765";
  // An accepted address is a path with one leading slash that ends in .zip. Empty, "." and ".."
  // segments are refused, also when percent-encoded, as are encoded slashes and backslashes,
  // fragments, control characters and white space beyond ASCII.
  const char* refused[] = {
      "",
      "x.zip",
      "//x.zip",
      "//evil.example/x.zip",
      "http://h/x.zip",
      "/a/../x.zip",
      "/a/./x.zip",
      "/a/%2E%2e/x.zip",
      "/a/%2fb.zip",
      "/a%5Cb.zip",
      "/a//x.zip",
      "/a/",
      "/a b.zip",
      "/a\tb.zip",
      "/a\u00a0b.zip",
      "/a\u3000b.zip",
      "/a\u0085b.zip",
      "/a\x7f.zip",
      "/a#b.zip",
      "/a\\b.zip",
      "/apps/norvane-linux/latest.json",
      "/x.zip/",
      "/x.ZIP.exe",
  };
  for (const char* url : refused) {
    auto r = check_download_address(url, site);
    ASSERT_FALSE(r) << url;
    // The refused address is quoted as given, while the site is named by its host without the
    // port.
    EXPECT_EQ(r.error(), (UpdateError{UpdateErrorKind::Malformed, "The release’s download address (" +
                                                                      std::string(url) + ") isn’t on 127.0.0.1."}));
  }
  // The manifest's own address and an address on the site written in full are refused too.
  EXPECT_FALSE(check_download_address(feed_url(site), site));
  // Only a path is accepted, so even the site's own address in full is refused.
  EXPECT_FALSE(check_download_address(site + "/x.zip", site));
  struct Good {
    const char* url;
    const char* want;
  };
  // The path rules end at the question mark, so "/../%2e" passes inside a query. The .zip ending
  // may be in upper case, and "a..b" is an ordinary name, not a parent segment.
  for (const auto& [url, want] :
       {Good{"/a/x.zip?t=1", "http://127.0.0.1:8765/a/x.zip?t=1"}, Good{"/A/X.ZIP", "http://127.0.0.1:8765/A/X.ZIP"},
        Good{"/a/x.zip?", "http://127.0.0.1:8765/a/x.zip?"},
        Good{"/a/x.zip?next=/../%2e", "http://127.0.0.1:8765/a/x.zip?next=/../%2e"},
        Good{"/a..b/x.zip", "http://127.0.0.1:8765/a..b/x.zip"}}) {
    // The site's trailing slashes are trimmed before joining, so the result has a single slash
    // there.
    auto r = check_download_address(url, site + "//");
    ASSERT_TRUE(r) << url;
    EXPECT_EQ(*r, want);
  }
}

TEST(Offer, MinimumSystemVersions) {
  using Numbers = std::vector<std::uint64_t>;
  // With braces this is a list holding the one number 6, not six zeros.
  EXPECT_EQ(parse_minimum_system("6"), Numbers{6});
  EXPECT_EQ(parse_minimum_system("6.1"), (Numbers{6, 1}));
  // The largest 64-bit value is still read, and leading zeros are allowed: "01" gives 1.
  EXPECT_EQ(parse_minimum_system("18446744073709551615.0.01"), (Numbers{18446744073709551615u, 0, 1}));
  // Refused are a fourth part, an empty part, a sign, a blank, a trailing letter and 2^64, which
  // no longer fits.
  for (const char* bad : {"", "6.1.0.1", "6..1", "6.", ".6", "+6", "6.1a", "18446744073709551616", " 6"}) {
    EXPECT_FALSE(parse_minimum_system(bad)) << '"' << bad << '"';
  }
}

TEST(UpdateSite, HostsFeedAndUserAgent) {
  EXPECT_EQ(url_host("https://example.com/apps/x"), "example.com");
  // The port isn't part of the host, and the next case shows that the scheme may be missing.
  EXPECT_EQ(url_host("http://127.0.0.1:8765"), "127.0.0.1");
  EXPECT_EQ(url_host("example.com:80/x"), "example.com");
  EXPECT_EQ(trim_trailing_slashes("http://127.0.0.1:8765///"), "http://127.0.0.1:8765");
  EXPECT_EQ(feed_url("http://127.0.0.1:8765/"), "http://127.0.0.1:8765/apps/norvane-linux/latest.json");
  // The built-in base has no trailing slash, so a path can be appended directly.
  EXPECT_EQ(builtin_update_base().back() != '/', true);
  EXPECT_FALSE(builtin_update_host().empty());
  EXPECT_EQ(update_user_agent("1.0.0", {6, 1, 0}), "NorvaneApp/1.0.0 (Linux 6.1.0; x64)");
}

TEST(SystemVersion, KernelReleases) {
  using platform::parse_kernel_release;
  using platform::SystemVersion;
  EXPECT_EQ(parse_kernel_release("6.1.0-18-amd64"), (SystemVersion{6, 1, 0}));
  // Only the first three numbers are used; the fourth and the text after it are ignored.
  EXPECT_EQ(parse_kernel_release("5.15.133.1-microsoft-standard-WSL2"), (SystemVersion{5, 15, 133}));
  EXPECT_EQ(parse_kernel_release("6.8"), (SystemVersion{6, 8, 0}));
  // Reading stops at the dash, and the missing third number becomes 0.
  EXPECT_EQ(parse_kernel_release("6.8-rc1"), (SystemVersion{6, 8, 0}));
  // Text without a leading number gives 0.0.0 instead of an error.
  EXPECT_EQ(parse_kernel_release("x"), (SystemVersion{0, 0, 0}));
  // Asks the machine that runs the test, so only a major number other than 0 can be expected.
  EXPECT_NE(platform::system_version().major, 0u);
}

}  // namespace
}  // namespace norvane
