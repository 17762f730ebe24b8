// Debug texts of records and graph values.
#include "debug_text.h"

#include <cstdio>

#include "number_text.h"
#include "vesk-pal/text.h"
#include "veskai-core/graph.h"

namespace veskai_core {

// Walks the text by code point. utf8_next moves `pos` past the one it returns, so every `continue`
// in the switch goes straight on to the next character.
std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = vesk_pal::utf8_next(text, pos);
    switch (cp) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      // Copies the original bytes of the character, so nothing has to be encoded again.
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

// Every other adder ends here, so separators are decided in one place: the first field opens the
// brace, later ones add a comma. Two calls on "P" followed by str() give P { a: 1, b: 2 }. The
// name and value are appended as they are, so free text has to go through text().
DebugRecord& DebugRecord::field(std::string_view name, std::string_view value_text) {
  out_ += has_fields_ ? ", " : " { ";
  has_fields_ = true;
  out_.append(name);
  out_ += ": ";
  out_.append(value_text);
  return *this;
}

DebugRecord& DebugRecord::text(std::string_view name, std::string_view value) {
  return field(name, debug_quote(value));
}

DebugRecord& DebugRecord::number(std::string_view name, uint64_t value) {
  return field(name, std::to_string(value));
}

DebugRecord& DebugRecord::real(std::string_view name, float value) {
  return field(name, f32_debug_text(value));
}

DebugRecord& DebugRecord::flag(std::string_view name, bool value) {
  return field(name, value ? "true" : "false");
}

namespace {

// `item` formats one element, which lets numbers and quoted texts share the brackets and commas;
// an empty vector gives [].
template <class T, class F>
std::string list_text(const std::vector<T>& values, F item) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += item(values[i]);
  }
  out += "]";
  return out;
}

}  // namespace

DebugRecord& DebugRecord::numbers(std::string_view name, const std::vector<uint64_t>& values) {
  return field(name, list_text(values, [](uint64_t v) { return std::to_string(v); }));
}

DebugRecord& DebugRecord::texts(std::string_view name, const std::vector<std::string>& values) {
  return field(name, list_text(values, [](const std::string& v) { return debug_quote(v); }));
}

DebugRecord& DebugRecord::pair(std::string_view name, const std::array<float, 2>& values) {
  // GCC 12 at -O3 sees an overlapping copy in "[" + std::string (its bug 105329: the string's
  // insert inlined with a length it cannot bound); the two strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  return field(name, "[" + f32_debug_text(values[0]) + ", " + f32_debug_text(values[1]) + "]");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

// A present value 5 is written as Some(5), so it cannot be confused with a plain number field.
DebugRecord& DebugRecord::optional_number(std::string_view name,
                                          const std::optional<uint64_t>& value) {
  return field(name, value ? "Some(" + std::to_string(*value) + ")" : "None");
}

DebugRecord& DebugRecord::optional_text(std::string_view name,
                                        const std::optional<std::string>& value) {
  return field(name, value ? "Some(" + debug_quote(*value) + ")" : "None");
}

// Closes the brace only if field() opened one. The buffer is moved out, so the result stays valid
// after the temporary record of a call chain is gone.
std::string DebugRecord::str() {
  if (has_fields_) out_ += " }";
  return std::move(out_);
}

}  // namespace veskai_core
