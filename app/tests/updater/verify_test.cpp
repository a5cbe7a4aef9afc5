/*
 * Checks the verification of a downloaded archive against its manifest and a public key, along
 * with the strict base64 form that keys and signatures use. Verification goes by size, then
 * digest, then signature, and the first mismatch decides the error. The tests make their own key
 * pairs, except the last verification test, which signs with the seed of the built-in key. Most
 * cases begin with a manifest that verifies and spoil one part of it.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>

#include "base/text.h"
#include "test_support.h"
#include "updater/base64.h"
#include "updater/update_site.h"
#include "updater/verify.h"

namespace norvane {
namespace {

// A key pair made for this test run only.
struct TestKey {
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES];
  std::uint8_t sk[crypto_sign_SECRETKEYBYTES];
  TestKey() {
    // sodium_init answers 1 when the library is already set up, which happens from the second key
    // on, so only a negative result is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
  }
  std::string public_text() const { return base64_encode(pk); }
  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> bytes) const {
    std::vector<std::uint8_t> sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, bytes.data(), bytes.size(), sk);
    return sig;
  }
};

std::vector<std::uint8_t> archive_bytes() {
  std::vector<std::uint8_t> bytes(4096);
  // A fixed pattern keeps runs alike. The cast wraps at 256: index 8 gives 255 and index 9 gives
  // 286, stored as 30.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

// Size and digest always fit the given bytes, while the signature is passed in separately. A test
// can thus announce a correct archive with a foreign signature and reach the last check.
Manifest release_for(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> signature) {
  Manifest m;
  m.size = bytes.size();
  m.sha256 = sha256_hex(bytes);
  m.signature = base64_encode(signature);
  return m;
}

const std::string kSizeText = "The download has 4097 bytes instead of 4096, so it is not installed.";
const std::string kChecksumText =
    "The download’s checksum doesn’t match the release information: it was changed or damaged on the way, so it "
    "is not installed.";
const std::string kSignatureText = "The download isn’t signed with the Norvane release key, so it is not installed.";

TEST(VerifyDownload, ChecksInOrderSizeDigestSignature) {
  const TestKey key, other;
  const auto bytes = archive_bytes();
  const Manifest good = release_for(bytes, key.sign(bytes));
  EXPECT_TRUE(verify_download(bytes, good, key.public_text()));

  Manifest upper = good;
  upper.sha256 = ascii_lower(upper.sha256);
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verify_download(bytes, upper, key.public_text())) << "an upper-case digest is accepted";
  // White space is tolerated around the signature and the key but not around the digest, as the
  // padded_digest case below shows.
  Manifest spaced = good;
  spaced.signature = " \n" + spaced.signature + "\t ";
  EXPECT_TRUE(verify_download(bytes, spaced, "\n " + key.public_text() + " \r\n")) << "white space around the texts";

  auto longer = bytes;
  longer.push_back(0);
  auto changed = bytes;
  changed[bytes.size() / 2] ^= 1;
  // With the digest recomputed for the changed bytes, size and checksum both agree, and only the
  // signature can reveal the change.
  Manifest matching = good;
  matching.sha256 = sha256_hex(changed);
  const std::vector<std::uint8_t> shorter(bytes.begin(), bytes.end() - 1);
  Manifest padded_digest = good;
  padded_digest.sha256 += " ";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> download;
    Manifest release;
    std::string key;
    UpdateError want;
  };
  // The second row is wrong in two ways and must report the size, which proves the order. The last
  // row uses a usable key that didn't sign this archive, so it ends as a signature error and not
  // as a missing key.
  const Case cases[] = {
      {"one byte more", longer, good, key.public_text(), {UpdateErrorKind::Size, kSizeText}},
      {"one byte less, bad signature too",
       shorter,
       release_for(bytes, other.sign(bytes)),
       key.public_text(),
       {UpdateErrorKind::Size, "The download has 4095 bytes instead of 4096, so it is not installed."}},
      {"one changed byte", changed, good, key.public_text(), {UpdateErrorKind::Checksum, kChecksumText}},
      {"digest with white space", bytes, padded_digest, key.public_text(), {UpdateErrorKind::Checksum, kChecksumText}},
      {"changed with a matching digest",
       changed,
       matching,
       key.public_text(),
       {UpdateErrorKind::Signature, kSignatureText}},
      {"signed by another key",
       bytes,
       release_for(bytes, other.sign(bytes)),
       key.public_text(),
       {UpdateErrorKind::Signature, kSignatureText}},
      {"the built-in key", bytes, good, builtin_release_key(), {UpdateErrorKind::Signature, kSignatureText}},
  };
  for (const auto& c : cases) {
    auto r = verify_download(c.download, c.release, c.key);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what;
  }
}

TEST(VerifyDownload, SignaturesThatDontDecodeOrArentStrict) {
  const TestKey key;
  const auto bytes = archive_bytes();
  const auto sig = key.sign(bytes);
  // S + L: the same equation holds, but S is not below the group order.
  static constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                              0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  auto malleable = sig;
  unsigned carry = 0;
  // Adds the order to S, the second half of the signature, byte by byte from the lowest. If S
  // began with 0x20, the sum with 0xed would be 0x10d: 0x0d is stored and 1 carried. S is below
  // the order, so the result fits in 32 bytes and no carry is lost.
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = malleable[32 + i] + kOrder[i] + carry;
    malleable[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  std::vector<std::uint8_t> small_order_r(64, 0);
  small_order_r[0] = 1;  // R = the identity, S = 0
  Manifest m = release_for(bytes, sig);
  // A signature of 64 bytes encodes to 88 characters ending in "==". Cutting at 86 removes just
  // that padding, and "B=" in its place would add a 65th byte. All these texts give the same error
  // as a wrong signature.
  for (const std::string& text :
       {base64_encode(malleable), base64_encode(small_order_r), base64_encode(std::span(sig.data(), 63)),
        base64_encode(sig) + "AAAA", std::string("not base64!"), base64_encode(sig).substr(0, 86),
        base64_encode(sig).substr(0, 86) + "B="}) {
    m.signature = text;
    auto r = verify_download(bytes, m, key.public_text());
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), (UpdateError{UpdateErrorKind::Signature, kSignatureText})) << text;
  }
}

TEST(VerifyDownload, UnusableKeysRefuseEveryDownload) {
  const TestKey key;
  const auto bytes = archive_bytes();
  const Manifest m = release_for(bytes, key.sign(bytes));
  // The manifest is valid for the real key, so the key text alone causes each refusal. A point is
  // encoded by its y coordinate, lowest byte first, so a leading 1 followed by zeros is y = 1, the
  // identity.
  std::vector<std::uint8_t> identity(32, 0);
  identity[0] = 1;
  std::vector<std::uint8_t> order_two(32, 0);  // (0, -1), of order 2
  order_two[0] = 0xec;
  for (int i = 1; i < 31; ++i) order_two[i] = 0xff;
  order_two[31] = 0x7f;
  // With all bits set, y is not below the field prime 2^255 - 19, so this isn't the one proper
  // encoding of a point.
  const std::vector<std::uint8_t> non_canonical(32, 0xff);
  for (const std::string& text :
       {base64_encode(std::span(key.pk, 31)), base64_encode(identity), base64_encode(order_two),
        base64_encode(non_canonical), base64_encode(key.pk) + "AAAA", std::string(""), std::string("=")}) {
    EXPECT_FALSE(release_public_key(text)) << text;
    auto r = verify_download(bytes, m, text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (UpdateError{UpdateErrorKind::Signature,
                                      "This copy of Norvane has no key to check updates with. Download the new "
                                      "version from " +
                                          builtin_update_host() + "."}));
  }
  EXPECT_TRUE(release_public_key(" " + key.public_text() + "\n"));
}

TEST(VerifyDownload, TheBuiltInKeyVerifiesItsOwnSignatures) {
  const std::string builtin = builtin_release_key();
  // The 32 bytes of a public key make 44 base64 characters, padding included.
  EXPECT_EQ(builtin.size(), 44u);
  EXPECT_TRUE(release_public_key(builtin));
  // The build's throwaway key pair keeps its seed in the build folder; a build with a
  // real release key has none, and then there is nothing to sign with here.
  const auto seed = test::read_file(NORVANE_RELEASE_SEED_FILE);
  if (seed.size() != crypto_sign_SEEDBYTES) GTEST_SKIP() << "built with a release key given from outside";
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  ASSERT_EQ(crypto_sign_seed_keypair(pk, sk, seed.data()), 0);
  // The seed must lead to the very key built into the program; otherwise the verification below
  // would fail for a reason unrelated to verify_download.
  ASSERT_EQ(base64_encode(pk), builtin);
  const auto bytes = archive_bytes();
  std::vector<std::uint8_t> sig(crypto_sign_BYTES);
  crypto_sign_detached(sig.data(), nullptr, bytes.data(), bytes.size(), sk);
  sodium_memzero(sk, sizeof sk);
  EXPECT_TRUE(verify_download(bytes, release_for(bytes, sig), builtin));
}

TEST(Base64, StrictForm) {
  EXPECT_EQ(base64_decode("aGk="), (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'h', 'i'}), "aGk=");
  // "aGl=" differs from the good text only in bits that belong to no byte: k is 36 and l is 37,
  // and the lowest two bits are left over. A lenient decoder would read both as "hi"; here just
  // the form with zero bits counts.
  for (const char* bad : {"aGk", "aGk==", "aGl=", "aG k=", " aGk=", "aGk=\n", "aG-_", "a==="}) {
    EXPECT_FALSE(base64_decode(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace norvane
