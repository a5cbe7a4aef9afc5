// The self-test group "Updates": the updater's rules without any network.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selftest/selftest.h"
#include "updater/manifest.h"

namespace norvane {

// Runs the group "Updates". Writes no file and needs no PDF thread.
void updater_self_test(SelfTestContext& ctx);

// The group's sample release for `version` and `build`, signed with `signature`:
// app "NorvaneApp", minimum Linux 5.10.0, x64, the release's own download address, a
// size of 5 and a placeholder digest.
Manifest sample_release(std::string_view signature, std::string_view version, std::uint64_t build);

// Signs the bytes with the Ed25519 key made from the seed and answers the signature
// (88 Base64 characters) and the public key (44); the seed copy is wiped.
std::pair<std::string, std::string> sign_test_manifest(std::span<const std::uint8_t> bytes,
                                                       const std::array<std::uint8_t, 32>& seed);

// A ZIP made in memory whose entries (name, bytes) are stored uncompressed.
std::vector<std::uint8_t> selftest_zip(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries);

}  // namespace norvane
