/*
 * Checks a download held in memory against its manifest, the cheap comparison before the hash and
 * the signature. Each stage returns at its first mismatch, with a kind for the program and a
 * sentence for the person. An unusable key and a bad signature share the Signature kind and differ
 * only in the message. Nothing is written here; Done is the only sign that every stage passed.
 */
#include "updater/verify.h"

#include <fmt/format.h>
#include <sodium.h>

#include "base/text.h"
#include "updater/base64.h"
#include "updater/release_key.h"
#include "updater/update_site.h"

namespace norvane {

namespace {

// Returns a view into the argument, valid only as long as the caller's text.
std::string_view trim_white(std::string_view text) {
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string builtin_release_key() { return base64_encode(kReleaseKeyBytes); }

bool release_public_key(std::string_view key_text) {
  const auto key = base64_decode(trim_white(key_text));
  // The order matters: the point check takes a bare pointer and reads 32 bytes, so decoding and
  // length must have passed.
  return key && key->size() == crypto_sign_PUBLICKEYBYTES && crypto_core_ed25519_is_valid_point(key->data()) == 1;
}

Expected<Done, UpdateError> verify_download(std::span<const std::uint8_t> download, const Manifest& release,
                                            std::string_view key_text) {
  // A download of 999 bytes against an announced 1000 is refused here, before any hashing.
  if (download.size() != release.size) {
    return unexpected(UpdateError{UpdateErrorKind::Size,
                                  fmt::format("The download has {} bytes instead of {}, so it is not installed.",
                                              download.size(), release.size)});
  }
  // Only the manifest's side is lowered, so this relies on sha256_hex giving lower-case digits.
  if (sha256_hex(download) != ascii_lower(release.sha256)) {
    return unexpected(UpdateError{UpdateErrorKind::Checksum,
                                  "The download’s checksum doesn’t match the release information: it was changed or "
                                  "damaged on the way, so it is not installed."});
  }
  if (!release_public_key(key_text)) {
    return unexpected(UpdateError{UpdateErrorKind::Signature,
                                  fmt::format("This copy of {} has no key to check updates with. Download the new "
                                              "version from {}.",
                                              kProductName, builtin_update_host())});
  }
  // Decoded a second time because release_public_key answers only yes or no.
  const auto key = base64_decode(trim_white(key_text));
  // Either decode can come back empty. The length tests below must precede the verify call, which
  // is given no sizes for the key and the signature and reads 32 and 64 bytes.
  const auto signature = base64_decode(trim_white(release.signature));
  // Strict verification: S below the group order, neither the key nor R of small
  // order, and the recomputed R equal to the signature's bytes.
  if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || !signature || signature->size() != crypto_sign_BYTES ||
      crypto_sign_verify_detached(signature->data(), download.data(), download.size(), key->data()) != 0) {
    return unexpected(UpdateError{
        UpdateErrorKind::Signature,
        fmt::format("The download isn’t signed with the {} release key, so it is not installed.", kProductName)});
  }
  return Done{};
}

}  // namespace norvane
