// The functions of sys: exit, exc_info, exception and the output redirect behind
// contextlib.redirect_stdout.
#include "modules/module_support.h"
#include "vorara-max/builtin_id.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// sys_function switches on these numbers, so they must agree with the ids its caller passes.
enum SysId : uint16_t { kExit = 56, kExcInfo = 57, kException = 58, kSetStdout = 59 };

// Takes an extra reference, for a value that is to be stored or returned while its present holder
// keeps its own.
Value new_ref(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

}  // namespace

// Checks the arity for the chosen id before touching args, so the args[0] reads below rely on that
// check.
VmResult<Value> sys_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args) {
  switch (id) {
    case kExit:
      if (auto e = check_arity(q, args.size(), 0, 1)) return vesk_pal::fail(std::move(*e));
      // Exit is an ordinary failed result that unwinds like an exception; its message is the text
      // of the argument, so exit(3) carries "3" and exit() an empty string.
      return vesk_pal::fail(
          pyerr_new("SystemExit", args.empty() ? std::string() : value_str(m.heap, args[0])));
    case kExcInfo: {
      if (auto e = check_arity(q, args.size(), 0, 0)) return vesk_pal::fail(std::move(*e));
      const std::optional<Value>& handled = current_handled_exception(m);
      if (!handled) return heap_new_tuple(m.heap, {Value::none(), Value::none(), Value::none()});
      const Value exc = *handled;
      const Value one[] = {exc};
      VmResult<Value> type = call_builtin(m, BuiltinId::of(Builtin::Type), one, {});
      // The type is obtained before exc gains a reference, so this early return has nothing to
      // release.
      if (!type) return type;
      return heap_new_tuple(m.heap, {*type, new_ref(m, exc), Value::none()});
    }
    case kException:
      if (auto e = check_arity(q, args.size(), 0, 0)) return vesk_pal::fail(std::move(*e));
      if (const std::optional<Value>& handled = current_handled_exception(m)) return new_ref(m, *handled);
      return Value::none();
    case kSetStdout: {
      if (auto e = check_arity(q, args.size(), 1, 1)) return vesk_pal::fail(std::move(*e));
      // The redirect's own reference moves to the caller through previous, which is why reset()
      // comes without a decref and the result without an incref. None as argument leaves the
      // redirect unset.
      const std::optional<Value> previous = m.stdout_redirect;
      m.stdout_redirect.reset();
      if (!args[0].is_none()) m.stdout_redirect = new_ref(m, args[0]);
      return previous.value_or(Value::none());
    }
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
