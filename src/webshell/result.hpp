// The error vocabulary of the shell: an operation that can fail returns either nothing or an
// error text (MaybeError), or a value or an error text (Result). Both are their own types and
// [[nodiscard]]: an error that a caller drops breaks the build.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace webshell {

// An error text, or nothing when the operation worked. Reads like std::optional<std::string>:
// true when there is an error, *error its text.
class [[nodiscard]] MaybeError {
  public:
    MaybeError() = default;
    MaybeError(std::nullopt_t) {}  // NOLINT(google-explicit-constructor): "no error"
    MaybeError(std::string message) : message_(std::move(message)) {}  // NOLINT
    MaybeError(const char* message) : message_(message) {}             // NOLINT

    bool has_value() const { return message_.has_value(); }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return *message_; }
    const std::string* operator->() const { return &*message_; }
    const std::string& value() const { return message_.value(); }
    bool operator==(const MaybeError&) const = default;
    bool operator==(std::nullopt_t) const { return !message_; }

  private:
    std::optional<std::string> message_;
};

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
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
