// Numbers an edit writes into page content must be finite: a NaN or an infinity
// given to an operation, or one that a computation made from its values, is
// refused as an input error that names the field, never written.
#pragma once

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "outcome.h"

namespace norvane::core {

// The error for a field whose value is not a finite number.
inline OpError non_finite_error(const std::string& field) {
  return core_error(field, "“" + field + "” must be a finite number.");
}

// None when every value is finite; otherwise the field's error.
inline std::optional<OpError> check_finite(const std::string& field, std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return non_finite_error(field);
  }
  return std::nullopt;
}

}  // namespace norvane::core
