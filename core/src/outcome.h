// Outcome<T>: a value or the core's OpError. Failures are values, never thrown
// past the core's public functions.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace norvane::core {

// The core's one error: `field` names the input or stage at fault (a short
// lower-case word), `message` is the sentence shown to the person.
struct OpError {
  std::string field;
  std::string message;
  bool operator==(const OpError&) const = default;
};

OpError core_error(std::string field, std::string message);

// The value of a step that returns nothing but may fail.
struct Done {};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(OpError error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T&& take() { return std::get<0>(std::move(v_)); }
  OpError& error() { return std::get<1>(v_); }
  const OpError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, OpError> v_;
};

using Status = Outcome<Done>;

}  // namespace norvane::core
