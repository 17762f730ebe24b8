// printf-style formatting of the % operator on a str: format % args.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;

// `args` is borrowed: a tuple gives the positional arguments, a dict the mapping for
// "%(key)s", any other value the one argument. The numeric conversions go through
// format_value, so numbers read exactly as format() writes them.
//
// `hook`, when given, writes the text of a %s (repr false), %r or %a argument: the machine
// passes one that runs __str__ and __repr__ of script objects.
using PercentTextHook = std::function<VmResult<std::string>(Value v, bool repr)>;
VmResult<std::string> percent_format_text(const Heap& heap, std::string_view format, Value args,
                                          const PercentTextHook* hook = nullptr);

// The same on a str value (or an instance of a str subclass); a new str value.
VmResult<Value> percent_format(Heap& heap, Value format, Value args,
                               const PercentTextHook* hook = nullptr);

}  // namespace vorara_max
