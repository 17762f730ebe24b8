// printf-style formatting of the % operator on a str: format % args.
#pragma once

#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;

// `args` is borrowed: a tuple gives the positional arguments, a dict the mapping for
// "%(key)s", any other value the one argument. The numeric conversions go through
// format_value, so numbers read exactly as format() writes them.
VmResult<std::string> percent_format_text(const Heap& heap, std::string_view format, Value args);

// The same on a str value (or an instance of a str subclass); a new str value.
VmResult<Value> percent_format(Heap& heap, Value format, Value args);

}  // namespace vorara_max
