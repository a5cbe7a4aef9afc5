// The release manifest: the small JSON document on the update site that describes the
// newest release for Linux.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "updater/update_error.h"

namespace norvane {

struct Manifest {
  std::string app;                          // "app": the product, "NorvaneApp"
  std::string version;                      // "version"
  std::uint64_t build = 0;                  // "build", a JSON number
  std::string minimum_system_version;       // "minimumSystemVersion", dotted
  std::vector<std::string> architectures;   // "architectures"
  std::string url;                          // "url", relative to the update site
  std::uint64_t size = 0;                   // "size", the archive's exact byte count
  std::string sha256;                       // "sha256", 64 hex digits, either case
  std::string signature;                    // "signature", Base64 of 64 bytes
  std::optional<std::string> published_at;  // "publishedAt"
  std::vector<std::string> notes;           // "notes", blank ones left out
  bool critical = false;                    // "critical"

  bool operator==(const Manifest&) const = default;
};

// Reads a manifest body. Unknown members are ignored; any missing or mistyped
// required member gives a Malformed error naming the built-in update site.
Expected<Manifest, UpdateError> parse_manifest(std::string_view body);

// The release date for display, "18 November 2026" from "2026-11-18T12:00:00Z"; none
// when there is no date or it doesn't read.
std::optional<std::string> release_date_text(const Manifest& release);

// Manifest { app: "…", version: "…", build: 1, … }, for the self-test's failure lines.
std::string debug_text(const Manifest& release);

}  // namespace norvane
