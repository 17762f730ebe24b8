// type_name: the type name of a value as messages show it.
#pragma once

#include <string_view>

#include "vorara-max/heap.h"

namespace vorara_max {

// Never fails. The text may point into the heap (a class's name): use it before the heap
// changes.
std::string_view type_name(const Heap& heap, Value v);

// Whether a builtin id names a builtin type (only answers for ids without a native module
// table entry; native classes are not known here).
bool builtin_is_class(const BuiltinId& id);

}  // namespace vorara_max
