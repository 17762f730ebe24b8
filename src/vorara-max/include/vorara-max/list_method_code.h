// The methods of lists by number: a call site or a bound method finds its list method once,
// from its name, instead of comparing the name on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorara_max {

enum class ListMethodCode : uint8_t {
  None = 0,
  Append,
  Extend,
  Insert,
  Pop,
  Remove,
  Index,
  Count,
  Clear,
  Copy,
  Reverse,
  Sort,
};

inline ListMethodCode list_method_code(std::string_view name) {
  if (name == "append") return ListMethodCode::Append;
  if (name == "extend") return ListMethodCode::Extend;
  if (name == "insert") return ListMethodCode::Insert;
  if (name == "pop") return ListMethodCode::Pop;
  if (name == "remove") return ListMethodCode::Remove;
  if (name == "index") return ListMethodCode::Index;
  if (name == "count") return ListMethodCode::Count;
  if (name == "clear") return ListMethodCode::Clear;
  if (name == "copy") return ListMethodCode::Copy;
  if (name == "reverse") return ListMethodCode::Reverse;
  if (name == "sort") return ListMethodCode::Sort;
  return ListMethodCode::None;
}

// Whether a call of the method on an exact list with `n` positional arguments is the list's
// own method and nothing before it. append, insert and pop keep or read their arguments as
// values, whatever they are (a wrong count is the method's own TypeError); clear, copy and
// reverse take none. The others may first turn a generator or a script iterable into a list,
// compare through a script __eq__ or call a key function: the general method call decides.
inline bool list_call_is_direct(ListMethodCode code, size_t n) {
  switch (code) {
    case ListMethodCode::Append:
    case ListMethodCode::Insert:
    case ListMethodCode::Pop:
      return true;
    case ListMethodCode::Clear:
    case ListMethodCode::Copy:
    case ListMethodCode::Reverse:
      return n == 0;
    default:
      return false;
  }
}

}  // namespace vorara_max
