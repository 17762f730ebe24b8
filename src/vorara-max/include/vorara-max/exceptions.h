// The table of the 72 builtin exception classes (name, parent) and lookups over it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorara_max {

struct BuiltinExceptionRow {
  std::string_view name;
  std::string_view parent;  // empty for BaseException
};

inline constexpr int kBuiltinExceptionCount = 72;
// KeyError's row: its one argument is shown by repr in the exception's text.
inline constexpr uint8_t kKeyErrorExceptionIndex = 7;
static_assert(kKeyErrorExceptionIndex < kBuiltinExceptionCount);
extern const std::array<BuiltinExceptionRow, kBuiltinExceptionCount> kBuiltinExceptionTable;

// Index of the class named exactly `name`; IOError and EnvironmentError are not aliases here.
std::optional<uint8_t> builtin_exception_index(std::string_view name);

// Whether exception `index` is `ancestor` or derives from it through the parent names.
bool exc_is_subclass(uint8_t index, uint8_t ancestor);

}  // namespace vorara_max
