// Proof that a downloaded release is exactly the archive the manifest announced and
// that it was signed with the release key: size, SHA-256, then Ed25519.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "updater/manifest.h"
#include "updater/update_error.h"

namespace norvane {

// The release key built into the program, as 44 Base64 characters. It is put
// together at run time from the key's bytes; nothing outside the build replaces it.
std::string builtin_release_key();

// Whether the Base64 text (white space around it ignored) is a 32-byte Ed25519
// public key: a canonical curve point that isn't of small order.
bool release_public_key(std::string_view key_text);

// Size, then digest (the manifest's either case), then the strict Ed25519 signature
// over the whole download with `key_text`; the first failure answers.
Expected<Done, UpdateError> verify_download(std::span<const std::uint8_t> download, const Manifest& release,
                                            std::string_view key_text);

}  // namespace norvane
