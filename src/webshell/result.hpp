// The error vocabulary of the shell: an operation that can fail returns either nothing or an
// error text (MaybeError), or a value or an error text (Result).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace webshell {

// An error text, or nothing when the operation worked.
using MaybeError = std::optional<std::string>;

struct Error {
    std::string message;
};

template <class T>
class Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    const std::string& error() const { return std::get<Error>(state_).message; }

  private:
    std::variant<T, Error> state_;
};

}  // namespace webshell
