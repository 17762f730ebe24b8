// pyerr_from_error_text, pyerr_from_host_error and discard_pyerr.
#include "vorara-max/ops/error_text.h"

#include <optional>

#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// The exception-table name of the class before ": ", or none.
std::optional<std::string_view> known_class(std::string_view text, size_t colon) {
  std::string_view name = text.substr(0, colon);
  // Both aliases are folded before the lookup, so "IOError: gone" is reported under the class name
  // OSError.
  if (name == "IOError" || name == "EnvironmentError") name = "OSError";
  // The name comes from the table entry rather than from `text`, so the kind does not depend on
  // the caller's buffer.
  if (auto index = builtin_exception_index(name)) return kBuiltinExceptionTable[*index].name;
  return std::nullopt;
}

}  // namespace

PyErr pyerr_from_error_text(std::string_view text) {
  // Only the first ": " splits, so "ValueError: a: b" gives ValueError with the message "a: b". An
  // unknown prefix stays in the message of a RuntimeError.
  const size_t colon = text.find(": ");
  if (colon != std::string_view::npos)
    if (auto kind = known_class(text, colon)) return PyErr{std::string(text.substr(colon + 2)), *kind};
  return PyErr{std::string(text), "RuntimeError"};
}

PyErr pyerr_from_host_error(const Machine& m, std::string_view text, bool attribute_mode) {
  if (m.has_pending_exception && !m.pending_marker.empty()) {
    const std::string_view kind = m.pending_marker;
    // The text must be exactly the pending class, ": " and the pending value's str. The result
    // then carries pending_marker itself, which discard_pyerr later recognises by address.
    if (text.size() >= kind.size() + 2 && text.substr(0, kind.size()) == kind &&
        text.substr(kind.size(), 2) == ": ") {
      const std::string_view rest = text.substr(kind.size() + 2);
      if (rest == value_str(m.heap, m.pending_exception)) return PyErr{std::string(rest), kind};
    }
  }
  if (!attribute_mode) return pyerr_from_error_text(text);
  const size_t colon = text.find(": ");
  if (colon != std::string_view::npos && known_class(text, colon))
    return pyerr_from_error_text(text);
  return attribute_error_from_text(text);
}

PyErr attribute_error_from_text(std::string_view text) {
  return PyErr{std::string(text), "AttributeError"};
}

void discard_pyerr(Machine& m, const PyErr& err) {
  // Compares addresses, not characters: an equal class name from another source must not clear the
  // pending exception.
  if (!m.has_pending_exception || err.kind.data() != m.pending_marker.data() ||
      err.kind.size() != m.pending_marker.size())
    return;
  m.has_pending_exception = false;
  const Value pending = m.pending_exception;
  m.pending_exception = Value::none();
  value_decref(m.heap, pending);
}

}  // namespace vorara_max
