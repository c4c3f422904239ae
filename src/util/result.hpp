#pragma once

#include <utility>

#include <tl/expected.hpp>

#include "util/error.hpp"

// How functions that can fail return: a value or an Error, and the macros that pass an error up
// without burying the normal path.
namespace kestl {

// Success with a value of T, or one Error. Dropping a Result is a compile error.
template <class T = void>
class [[nodiscard]] Result : public tl::expected<T, Error> {
 public:
  using tl::expected<T, Error>::expected;
  // Lets a function return an Error directly.
  Result(Error error) : tl::expected<T, Error>(tl::unexpect, std::move(error)) {}  // NOLINT
};

// Wraps the error of `result`, if any, under `context`.
template <class T>
Result<T> with_context(Result<T> result, std::string context) {
  if (!result) {
    return std::move(result).error().wrap(std::move(context));
  }
  return result;
}

}  // namespace kestl

// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTL_CONCAT_IMPL(a, b) a##b
#define KESTL_CONCAT(a, b) KESTL_CONCAT_IMPL(a, b)

// Returns the error of `expr` from the enclosing function.
#define KESTL_TRY(expr)                            \
  do {                                             \
    auto&& kestl_try_result_ = (expr);             \
    if (!kestl_try_result_) {                      \
      return std::move(kestl_try_result_).error(); \
    }                                              \
  } while (false)

#define KESTL_TRY_ASSIGN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                           \
  if (!tmp) {                                  \
    return std::move(tmp).error();             \
  }                                            \
  decl = std::move(*tmp)

// Declares `decl` from the value of `expr`, or returns its error.
#define KESTL_TRY_ASSIGN(decl, expr) \
  KESTL_TRY_ASSIGN_IMPL(KESTL_CONCAT(kestl_try_assign_, __LINE__), decl, expr)
// NOLINTEND(bugprone-macro-parentheses)
