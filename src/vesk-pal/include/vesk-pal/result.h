// Result<T, E>: a value or an error, the one error-carrying return type of every component.
//
// The error is a text by default (user-facing messages are texts, see the conventions of each
// component); the file-system layer uses its own FsError. No exception ever crosses a
// component boundary: failures travel as Result values and are checked by the caller.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vesk_pal {

// The error half of a Result, so that `return fail("...")` converts to any Result<T>.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return Failure<std::decay_t<E>>{std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* error) { return Failure<std::string>{error}; }

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result()
    requires std::is_default_constructible_v<T>
      : state_(std::in_place_index<0>) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Failure<F>&& failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}
  template <class F>
    requires std::is_constructible_v<E, const F&>
  Result(const Failure<F>& failure) : state_(std::in_place_index<1>, failure.error) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value()); return std::get<0>(state_); }
  const T& value() const& { assert(has_value()); return std::get<0>(state_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  E& error() & { assert(!has_value()); return std::get<1>(state_); }
  const E& error() const& { assert(!has_value()); return std::get<1>(state_); }
  E&& error() && { assert(!has_value()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Failure<F>&& failure) : error_(std::move(failure.error)) {}
  template <class F>
    requires std::is_constructible_v<E, const F&>
  Result(const Failure<F>& failure) : error_(failure.error) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }

  E& error() & { assert(!has_value()); return *error_; }
  const E& error() const& { assert(!has_value()); return *error_; }
  E&& error() && { assert(!has_value()); return std::move(*error_); }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace vesk_pal

// VESK_TRY(expr): evaluates a Result; on failure returns its error from the enclosing function,
// otherwise yields the value (nothing for Result<void>). Uses a statement expression, which
// GCC and Clang both accept.
//
// Use it as a whole statement, as the whole initialiser or right side of an assignment, or as
// an argument beside nothing that owns memory: `T x = VESK_TRY(f());`, `x = VESK_TRY(f());`,
// `VESK_TRY(g());`, `out.push_back(VESK_TRY(f()));`. A `return` out of a statement expression
// does not run the destructors of what the surrounding expression has already built, so
// `Pair{name, VESK_TRY(f())}`, `cat(VESK_TRY(a()), VESK_TRY(b()))` or
// `map[VESK_TRY(key())] = VESK_TRY(value())` leak the members and temporaries made before the
// failing one. Take each value into a local first; a brace of plain numbers is harmless.
#define VESK_TRY(expr)                                              \
  ({                                                                \
    auto&& vesk_try_result_ = (expr);                               \
    if (!vesk_try_result_.has_value())                              \
      return ::vesk_pal::fail(std::move(vesk_try_result_).error()); \
    std::move(vesk_try_result_).value();                            \
  })
