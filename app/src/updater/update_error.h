// The updater's one error: a kind, which the program's own checks tell outcomes apart
// by, and a complete sentence, which is all the person sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

enum class UpdateErrorKind : std::uint8_t {
  WrongApp,      // the manifest names another product
  Architecture,  // the release, or the program in the download, isn't for x64 Linux
  Malformed,     // the manifest can't be read or breaks a rule of form
  System,        // the release needs a newer Linux
  Download,      // the site can't be reached, answers an HTTP error, or the read breaks off
  Size,          // the download's byte count differs from the manifest's
  Checksum,      // the download's SHA-256 differs from the manifest's
  Signature,     // no usable release key, or the signature doesn't verify
  Archive,       // the download isn't the expected archive, or its program fails its checks
  Install,       // writing the staging folder or the staged program failed
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string message;

  bool operator==(const UpdateError&) const = default;
};

// "WrongApp", "Size", …
std::string_view update_error_kind_name(UpdateErrorKind kind);

// UpdateError { kind: Size, message: "…" }, for the self-test's failure lines.
std::string debug_text(const UpdateError& error);

}  // namespace norvane
