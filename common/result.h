// The one error convention: a value, or an error with a message for the user (UTF-8).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tovanel {

struct Error {
  std::string message;
  // The failure may pass when the same thing is tried again (a network that did not answer).
  bool transient = false;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  const T& Value() const& { return std::get<0>(state_); }
  T& Value() & { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  const T* operator->() const { return &std::get<0>(state_); }
  const Error& Err() const { return std::get<1>(state_); }
  const std::string& Message() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool Ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& Err() const { return error_; }
  const std::string& Message() const { return error_.message; }

 private:
  Error error_;
  bool ok_ = true;
};

}  // namespace tovanel
