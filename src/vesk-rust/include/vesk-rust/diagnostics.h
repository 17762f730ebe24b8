// The compiler's messages as the editor shows them: rustc's JSON diagnostics (bare, or wrapped
// by cargo as "compiler-message") read into one record per error or warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_rust {

struct Diagnostic {
  std::string level;  // "error" or "warning"
  std::string message;
  std::optional<std::string> code;  // "E0308"
  std::optional<std::string> file;  // as the compiler names it
  std::optional<std::string> suggestion;
  uint32_t line = 1;
  uint32_t column = 1;
  bool operator==(const Diagnostic&) const = default;
};

// One record per line that holds an error or a warning, in order; notes, helps and the
// closing "aborting due to …" / "For more information …" lines are dropped, and so is every
// line that is not such a JSON object. The position is the primary span's, else the first
// span's, else 1:1. Never fails.
std::vector<Diagnostic> parse_rustc_diagnostics(std::string_view text);

// "name:line:column: error: message" for an error with a file (name: the path's last
// component, a "form_" prefix of an instrumented copy removed), "error: message" without one.
std::string error_summary(const Diagnostic& d);
// The summaries of every error, one per line; empty when there is none.
std::string error_summaries(const std::vector<Diagnostic>& diagnostics);

}  // namespace vesk_rust
