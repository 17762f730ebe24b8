// The methods of str values and str.format.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// The methods of str by number. A loaded program numbers the names it calls as methods once,
// so that a call on a str finds its method without comparing names.
enum class StrMethod : uint8_t {
  None,
  Format, Encode, Split, RSplit, Join, Strip, LStrip, RStrip,
  Upper, Lower, Casefold, Title, Capitalize, Swapcase, Find, RFind,
  Index, RIndex, Count, StartsWith, EndsWith, ZFill, Center, LJust,
  RJust, Replace, Partition, RPartition, RemovePrefix, RemoveSuffix, ExpandTabs, SplitLines,
  Translate, IsAscii, IsDigit, IsDecimal, IsNumeric, IsAlpha, IsAlnum, IsSpace,
  IsUpper, IsLower, IsTitle, IsPrintable, IsIdentifier,
};
// The method of that name, None when str has none.
StrMethod str_method_of(std::string_view name);

// `receiver.name(*args, **kwargs)` for a str receiver (arguments borrowed); a new reference.
VmResult<Value> call_str_method(Machine& m, Value receiver, std::string_view name,
                                std::span<const Value> args, std::span<const ValueKeyword> kwargs);
// The same for a method known by number (not None).
VmResult<Value> call_str_method(Machine& m, Value receiver, StrMethod method,
                                std::span<const Value> args, std::span<const ValueKeyword> kwargs);
// `template.format(*args, **kwargs)`.
VmResult<Value> format_str(Machine& m, std::string_view templ, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs);

}  // namespace vorara_max
