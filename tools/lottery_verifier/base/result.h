// Error values and a small result type for operations that can fail.
// Failures travel as values with a message; nothing is thrown.

#ifndef LOTTERY_VERIFIER_BASE_RESULT_H_
#define LOTTERY_VERIFIER_BASE_RESULT_H_

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lottery_verifier {

// A failure: a lower-case phrase with no closing full stop.
struct Error {
  std::string Message;

  bool operator==(const Error&) const = default;
};

// Either a value or an Error. Uses the member names of std::expected so it
// can become an alias of it later.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // Requires: has_value().
  const T& value() const& {
    assert(has_value());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(has_value());
    return std::get<0>(std::move(state_));
  }
  // Requires: !has_value().
  const Error& error() const {
    assert(!has_value());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, Error> state_;
};

// The outcome of an operation that gives no value: success, or an Error.
// Uses the member names of std::expected<void, Error>.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Requires: !has_value().
  const Error& error() const {
    assert(error_.has_value());
    return *error_;
  }

 private:
  std::optional<Error> error_;
};

// Returns "outer: inner", the form of every wrapping message.
inline Error WrapError(std::string_view outer, const Error& inner) {
  return Error{std::string(outer) + ": " + inner.Message};
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_BASE_RESULT_H_
