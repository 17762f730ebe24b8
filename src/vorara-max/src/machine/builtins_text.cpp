// Calling a builtin exception class. (print, str, repr and format are the object model's text
// bodies, machine/text_builtins.cpp.)
#include "machine/builtins_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {

VmResult<Value> builtin_exception_new(Machine& m, uint8_t index, Args args) {
  for (Value a : args) incref(m.heap, a);
  return new_builtin_exception(m, os_error_class_for(index, args), std::vector<Value>(args.begin(), args.end()));
}

}  // namespace vorara_max
