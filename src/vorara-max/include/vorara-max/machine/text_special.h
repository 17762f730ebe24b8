// The text of a value through its special methods: __str__ / __repr__ of user classes, and
// containers whose elements have them.
#pragma once

#include <string>

#include "vorara-max/classes/object_calls.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// Whether the value, or an element of a list, tuple, dict or set inside it (down to nesting
// depth 20), has a class that defines __str__ or __repr__.
bool needs_special_text(const Machine& m, Value v);

// str() (repr_mode false: __str__, else __repr__) or repr() (__repr__ only) of the value,
// falling back on the builtin text; containers go to container_text_special. TypeError
// "{method} returned non-string" for a result that is not a str.
VmResult<std::string> value_text_special(Machine& m, const ObjectCalls& calls, Value v,
                                         bool repr_mode);

// value_text_special as a str object (a new reference): the str a special method returned is
// handed on as it is.
VmResult<Value> value_text_special_str(Machine& m, const ObjectCalls& calls, Value v,
                                       bool repr_mode);

// The builtin layout of a list, tuple, dict or set with each element's text taken in repr
// mode through its special methods. A container met again inside itself shows as "[...]",
// "(...)" or "{...}"; below depth 20 the builtin text is used.
VmResult<std::string> container_text_special(Machine& m, const ObjectCalls& calls, Value v,
                                             int depth = 0);

}  // namespace vorara_max
