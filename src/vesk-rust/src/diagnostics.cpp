// rustc's JSON diagnostics: one JSON object per line of its standard error.
#include "vesk-rust/diagnostics.h"

#include <nlohmann/json.hpp>

#include "vesk-pal/text.h"

namespace vesk_rust {

namespace {

using nlohmann::json;

// A member of another type, JSON null included, reads the same as a missing one.
std::optional<std::string> string_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A non-negative integer member, kept in 32 bits; 1 when absent or of another kind.
uint32_t position_member(const json& span, const char* name) {
  auto it = span.find(name);
  if (it == span.end()) return 1;
  if (it->is_number_unsigned()) return uint32_t(it->get<uint64_t>());
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return uint32_t(it->get<int64_t>());
  return 1;
}

// Takes two shapes of line: a bare rustc diagnostic with level and message at the top, or a
// "compiler-message" wrapper holding that object under "message".
std::optional<Diagnostic> read_line(std::string_view line) {
  // The false turns exceptions off: malformed text yields a discarded value, so plain output
  // between the JSON lines is skipped.
  const json parsed = json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  const json* object = &parsed;
  if (auto reason = parsed.find("reason"); reason != parsed.end() && *reason == "compiler-message") {
    auto inner = parsed.find("message");
    if (inner == parsed.end()) return std::nullopt;
    object = &*inner;
  } else if (!parsed.contains("level") || !parsed.contains("message")) {
    return std::nullopt;
  }
  if (!object->is_object()) return std::nullopt;

  Diagnostic d;
  d.level = string_member(*object, "level").value_or("error");
  // Notes and help are dropped. A diagnostic without a level has already been counted as an error.
  if (d.level != "error" && d.level != "warning") return std::nullopt;
  d.message = string_member(*object, "message").value_or("");
  // These are rustc's closing lines, such as "aborting due to 2 previous errors", which would
  // otherwise count as further errors without a position.
  if (d.message.starts_with("aborting due to") || d.message.starts_with("For more information"))
    return std::nullopt;
  if (auto code = object->find("code"); code != object->end() && code->is_object())
    d.code = string_member(*code, "code");

  const json* span = nullptr;
  if (auto spans = object->find("spans"); spans != object->end() && spans->is_array()) {
    for (const json& s : *spans) {
      // value() throws on anything but an object, hence the test before it. Comparing with
      // json(true) lets a non-boolean member fail quietly.
      if (s.is_object() && s.value("is_primary", json()) == json(true)) {
        span = &s;
        break;
      }
    }
    // Without a primary span the first one gives the position. It has not been checked for being
    // an object, so the test below is still needed.
    if (!span && !spans->empty()) span = &spans->front();
  }
  if (span && span->is_object()) {
    d.file = string_member(*span, "file_name");
    d.line = position_member(*span, "line_start");
    d.column = position_member(*span, "column_start");
    d.suggestion = string_member(*span, "suggested_replacement");
  }
  return d;
}

}  // namespace

// Order follows the output. The lines are views into `decoded`, which must outlive the loop;
// trimming also takes off a carriage return.
std::vector<Diagnostic> parse_rustc_diagnostics(std::string_view text) {
  std::vector<Diagnostic> out;
  const std::string decoded = vesk_pal::utf8_lossy(text);
  for (std::string_view line : vesk_pal::split(decoded, '\n')) {
    line = vesk_pal::trim(line);
    if (line.empty()) continue;
    if (auto d = read_line(line)) out.push_back(std::move(*d));
  }
  return out;
}

// Gives "main.rs:3:5: error: …" for src/form_main.rs: the folders and the "form_" prefix go. A
// path ending in a slash is shown whole, since nothing would be left of it.
std::string error_summary(const Diagnostic& d) {
  if (!d.file) return "error: " + d.message;
  std::string_view name = *d.file;
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name = name.substr(slash + 1);
  if (name.empty()) name = *d.file;
  if (name.starts_with("form_") && name.ends_with(".rs")) name.remove_prefix(5);
  return vesk_pal::cat(name, ":", d.line, ":", d.column, ": error: ", d.message);
}

// Warnings are left out, so an empty result means no error was parsed; build_preview_module relies
// on that to fall back to the raw output.
std::string error_summaries(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    if (d.level != "error") continue;
    if (!out.empty()) out += '\n';
    out += error_summary(d);
  }
  return out;
}

}  // namespace vesk_rust
