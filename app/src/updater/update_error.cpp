/*
 * Renders an updater error in a struct-like form, with the kind spelled as its enumerator and the
 * message passed through debug_quoted.
 */
#include "updater/update_error.h"

#include <fmt/format.h>

#include "base/text.h"

namespace norvane {

std::string_view update_error_kind_name(UpdateErrorKind kind) {
  switch (kind) {
    case UpdateErrorKind::WrongApp: return "WrongApp";
    case UpdateErrorKind::Architecture: return "Architecture";
    case UpdateErrorKind::Malformed: return "Malformed";
    case UpdateErrorKind::System: return "System";
    case UpdateErrorKind::Download: return "Download";
    case UpdateErrorKind::Size: return "Size";
    case UpdateErrorKind::Checksum: return "Checksum";
    case UpdateErrorKind::Signature: return "Signature";
    case UpdateErrorKind::Archive: return "Archive";
    case UpdateErrorKind::Install: return "Install";
  }
  // Reached only by a value outside the enumerators; leaving out a default lets the compiler warn
  // when a new kind has no case.
  return "?";
}

std::string debug_text(const UpdateError& error) {
  return fmt::format("UpdateError {{ kind: {}, message: {} }}", update_error_kind_name(error.kind),
                     debug_quoted(error.message));
}

}  // namespace norvane
