/*
 * Converts between bytes and standard Base64 text through libsodium; malformed input gives no
 * value instead of partial bytes.
 */
#include "updater/base64.h"

#include <sodium.h>

namespace norvane {

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  // Division drops a partial group of four, so the 3 spare bytes cover it: 44 characters give 36
  // bytes of room.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // With no end pointer, characters left unread fail the call.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // the closing zero byte
  return out;
}

}  // namespace norvane
