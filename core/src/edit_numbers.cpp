/*
 * Builds the error that refuses a non-finite number.
 */
#include "edit_numbers.h"

namespace norvane::core {

// `field` is passed to core_error on its own and quoted in the message.
OpError non_finite_error(const std::string& field) {
  return core_error(field, "“" + field + "” must be a finite number.");
}

}  // namespace norvane::core
