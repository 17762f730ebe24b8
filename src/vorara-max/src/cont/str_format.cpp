// format_str: str.format's fields, numbering and argument lookup; each field's spec goes to
// format_value.
#include <string>

#include "vesk-pal/text.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// A field name of digits (one leading "+" allowed) that fits 64 bits.
std::optional<int64_t> field_index(std::string_view name) {
  std::string_view digits = name;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Up to 18 digits the sum above cannot overflow; longer runs take the checked reader.
  if (digits.size() <= 18) return n;
  return vesk_pal::parse_i64(digits);
}

}  // namespace

VmResult<Value> format_str(Machine& m, std::string_view templ, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs) {
  const Heap& heap = m.heap;
  std::string out;
  size_t automatic = 0;
  for (size_t i = 0; i < templ.size();) {
    char c = templ[i];
    if (c == '}') {
      if (i + 1 < templ.size() && templ[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      return vesk_pal::fail(PyErr{"Single '}' encountered in format string", "ValueError"});
    }
    if (c != '{') {
      // Literal text runs to the next brace; templates are short, so a plain walk does.
      size_t next = i + 1;
      while (next < templ.size() && templ[next] != '{' && templ[next] != '}') ++next;
      out.append(templ.substr(i, next - i));
      i = next;
      continue;
    }
    if (i + 1 < templ.size() && templ[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    // One walk finds the field's end, its first ':' (the format) and the first '!' before it
    // (the conversion).
    size_t close = i + 1, colon = std::string_view::npos, bang = std::string_view::npos;
    for (; close < templ.size() && templ[close] != '}'; ++close) {
      if (colon != std::string_view::npos) continue;
      if (templ[close] == ':') colon = close;
      else if (templ[close] == '!' && bang == std::string_view::npos) bang = close;
    }
    if (close == templ.size())
      return vesk_pal::fail(PyErr{"Single '{' encountered in format string", "ValueError"});
    std::string_view field = templ.substr(i + 1, close - i - 1);
    std::string_view spec;
    if (colon != std::string_view::npos) {
      spec = templ.substr(colon + 1, close - colon - 1);
      field = templ.substr(i + 1, colon - i - 1);
    }
    std::optional<char> conversion;
    if (bang != std::string_view::npos) {
      if (bang + 1 < i + 1 + field.size()) conversion = templ[bang + 1];
      field = templ.substr(i + 1, bang - i - 1);
    }
    i = close + 1;

    Value value;
    std::optional<int64_t> index;
    if (field.empty()) index = static_cast<int64_t>(automatic++);
    else index = field_index(field);
    if (index) {
      if (*index < 0 || static_cast<uint64_t>(*index) >= args.size())
        return vesk_pal::fail(PyErr{vesk_pal::cat("Replacement index ", *index,
                                                  " out of range for positional args tuple"),
                                    "IndexError"});
      value = args[static_cast<size_t>(*index)];
    } else {
      const ValueKeyword* hit = nullptr;
      for (const ValueKeyword& kw : kwargs)
        if (kw.name == field) hit = &kw;
      if (!hit) return vesk_pal::fail(PyErr{str_repr(field), "KeyError"});
      value = hit->value;
    }

    if (conversion && *conversion != 'r' && *conversion != 's')
      return vesk_pal::fail(
          PyErr{vesk_pal::cat("Unknown conversion specifier ", std::string(1, *conversion)), "ValueError"});
    // A value whose text comes from script code (__format__, __str__, __repr__, also of a
    // container's items) is formatted as format(), str() and repr() do it.
    const bool scripted =
        value.is_handle() && (has_script_class(heap, value) || needs_special_text(m, value));
    if (scripted && !conversion) {
      const Value spec_value = heap_new_str(m.heap, std::string(spec));
      const Value call_args[2] = {value, spec_value};
      VmResult<Value> text = call_builtin(m, BuiltinId::of(Builtin::Format), call_args, {});
      value_decref(m.heap, spec_value);
      if (!text) return vesk_pal::fail(std::move(text.error()));
      if (const auto* t = heap_get<StrObject>(heap, *text)) out += t->text;
      value_decref(m.heap, *text);
      continue;
    }
    if (conversion) {
      std::string text;
      if (scripted)
        text = VESK_TRY(value_text_special(m, machine_object_calls(m), value, *conversion == 'r'));
      else
        text = *conversion == 'r' ? value_repr(heap, value) : value_str(heap, value);
      if (spec.empty()) {
        out += text;
      } else {
        FormatSpec parsed = VESK_TRY(format_spec_of(heap, spec));
        VESK_TRY(append_padded(out, parsed, "", text, '<'));
      }
    } else {
      VESK_TRY(append_format_value(out, heap, value, spec));
    }
  }
  return heap_new_str(m.heap, std::move(out));
}

}  // namespace vorara_max
