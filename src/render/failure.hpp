#pragma once
// The render modules' one error convention. A function that can fail returns a Failure
// (empty when it worked, else one line saying why) or, when it makes something, a
// Checked<T> (the thing, or the Failure). Both are [[nodiscard]]: a fault is never
// dropped by accident.
#include <optional>
#include <string>
#include <utility>

#include "base/quoting.hpp"  // the names and values in the one line

namespace vespera {

class [[nodiscard]] Failure {
 public:
  Failure() = default;
  explicit Failure(std::string why) : why_(std::move(why)) {}

  // True when something failed.
  explicit operator bool() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string why_;
};

template <class T>
class [[nodiscard]] Checked {
 public:
  Checked(T value) : value_(std::move(value)) {}              // NOLINT: a value converts, as with optional
  Checked(Failure failure) : failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const Failure& failure() const { return failure_; }

 private:
  std::optional<T> value_{};
  Failure failure_{};
};

}  // namespace vespera
