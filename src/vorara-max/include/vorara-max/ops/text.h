// Text forms of values: what str() and repr() show without special methods, and the quoting
// of texts and byte strings that every message uses. None of them runs script code or fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorara-max/heap.h"

namespace vorara_max {

// A container met again inside itself shows as "[...]", "(...)" or "{...}"; any other value
// met again on its own path as "...". Nesting of any depth is walked without recursion.
std::string value_str(const Heap& heap, Value v);
std::string value_repr(const Heap& heap, Value v);

// Quoted with ' (or " when the text holds ' and no "); control characters escaped, every
// other character, non-ASCII included, kept.
std::string str_repr(std::string_view text);
// b'...' (or bytearray(b'...')), bytes outside 0x20..0x7E as \xhh.
std::string bytes_repr(std::string_view bytes, bool is_bytearray);

std::string int_to_decimal(int64_t v);
std::string bigint_to_decimal(const BigInt& v);

// "cannot use '{type}' as a set element (unhashable type: '{type}')".
std::string unhashable_element_message(const Heap& heap, Value v);

// The __vp_value__ of an instance of a builtin subclass (one level), else the value itself.
Value unwrap_vp_value(const Heap& heap, Value v);

}  // namespace vorara_max
