// Structural debug forms shared by VbcLoadError and FaultInfo.
#include "debug/debug_form.h"

#include <cstdio>

namespace vorara::detail {

namespace {

// A nested value inside the alternate form: every line after the first moves in by four.
std::string indented(const std::string& value) {
  // Because the input may already hold indented lines, depth adds up: a value nested twice ends up
  // eight spaces in.
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    out.push_back(ch);
    if (ch == '\n') out.append("    ");
  }
  return out;
}

}  // namespace

std::string debug_number(uint64_t value, DebugStyle style) {
  // Large enough for the longest results: 20 decimal digits, or "0x" and 16 hex digits, plus the
  // terminating zero.
  char buf[24];
  // The alternate flag matters only for hex: 18 gives 18 in decimal, 12 in hex and 0x12 in
  // alternate hex.
  if (!style.hex) std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value));
  else std::snprintf(buf, sizeof buf, style.alternate ? "0x%llx" : "%llx", static_cast<unsigned long long>(value));
  return buf;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  // Iterating as unsigned char keeps bytes from 0x80 up above the control range, so UTF-8
  // sequences pass through unescaped.
  for (unsigned char ch : text) {
    switch (ch) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", ch);
          out.append(buf);
        } else {
          out.push_back(static_cast<char>(ch));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string debug_struct(std::string_view name,
                         const std::vector<std::pair<std::string_view, std::string>>& fields,
                         DebugStyle style) {
  std::string out(name);
  if (style.alternate) {
    out.append(" {\n");
    for (const auto& [field, value] : fields) {
      // The last field gets its comma and line break too, so the closing brace starts its own
      // line.
      out.append("    ").append(field).append(": ").append(indented(value)).append(",\n");
    }
    out.append("}");
    return out;
  }
  out.append(" { ");
  for (size_t i = 0; i < fields.size(); ++i) {
    // The separator goes before a field, so the compact form has no trailing comma.
    if (i) out.append(", ");
    out.append(fields[i].first).append(": ").append(fields[i].second);
  }
  out.append(" }");
  return out;
}

// The value must already be formatted in the same style. For "Some" and 3 the compact form is
// Some(3); the alternate form puts 3 and a comma on an indented line of their own.
std::string debug_tuple(std::string_view name, const std::string& value, DebugStyle style) {
  std::string out(name);
  if (style.alternate) return out.append("(\n    ").append(indented(value)).append(",\n)");
  return out.append("(").append(value).append(")");
}

}  // namespace vorara::detail
