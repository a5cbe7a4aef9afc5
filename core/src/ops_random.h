// The operating system's random source, for file keys and identifiers.
#pragma once

#include <stdexcept>

namespace norvane::core {

// Thrown by the PDF object library's random provider when the source fails.
struct RandomSourceError : std::runtime_error {
  RandomSourceError() : std::runtime_error("unexpected situation") {}
};

}  // namespace norvane::core
