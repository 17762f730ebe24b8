// Stand-ins for object-model services whose components are not part of this machine yet. Each
// answers the unknown-code error of the instruction that needs it (or "not handled" where the
// dispatcher can go on), so that a program using them fails cleanly. A component that
// implements one of these functions replaces its stand-in here.
#include "machine/internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

using vorara::ExtOp;

// Gives back the bare PyErr rather than a failed result, so that one helper serves functions with
// different result types: each caller wraps it with vesk_pal::fail, which converts to its own
// VmResult.
PyErr missing(ExtOp op) {
  return unknown_extended(static_cast<uint16_t>(op));
}

}  // namespace

// --- classes, instances and method objects ---------------------------------------------------

VmResult<Value> call_class(Machine&, Value, std::span<const Value>, std::span<const KeywordArg>) {
  // Fails before looking at the class or its arguments, so no reference is taken or released and
  // the caller's values stay as they were.
  return vesk_pal::fail(missing(ExtOp::CALL_OBJ));
}
// Fails with the code of GETATTR, not of a call, as do the other makers of method objects below.
VmResult<Value> new_base_op(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> new_type_method(Machine&, std::string_view, BuiltinId) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> new_bound_native(Machine&, std::string_view, std::string_view, Value) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> native_getattr(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}

// --- builtins and native argument binding ----------------------------------------------------

// The builtins the first programs need: print with sep and end, str, repr and the builtin
// exception classes.
VmResult<Value> call_builtin(Machine& m, BuiltinId id, std::span<const Value> args,
                             std::span<const KeywordArg> kwargs) {
  // The one answer for a call not served here. The cases below that break out of the switch reach
  // it at the end of the function.
  const auto unknown = [] { return vesk_pal::fail(missing(ExtOp::CALL_OBJ)); };
  // Tested ahead of the switch, so the cases other than Print can leave kwargs unread:
  // str(object=1) ends here.
  if (!kwargs.empty() && id.variant != Builtin::Print) return unknown();
  switch (id.variant) {
    case Builtin::Print: {
      std::string sep = " ";
      std::string end = "\n";
      // The keywords are all checked before any text is built, so a bad one leaves nothing
      // printed.
      for (const KeywordArg& k : kwargs) {
        if (k.name == "sep" || k.name == "end") {
          std::string& target = k.name == "sep" ? sep : end;
          // None leaves the target as it stands: sep=None still separates with a space, and
          // end=None still ends the line.
          if (const StrObject* t = heap_get<StrObject>(m.heap, k.value))
            target = t->text;
          else if (!k.value.is_none())
            return vesk_pal::fail(
                pyerr_new("TypeError", k.name + " must be None or a string, not " +
                                           std::string(type_name(m.heap, k.value))));
        } else if (k.name == "flush") {
        } else if (k.name == "file") {
          // Refused whatever the value, even file=None, whereas flush is accepted above and has no
          // effect.
          return unknown();
        } else {
          return vesk_pal::fail(pyerr_new(
              "TypeError", "'" + k.name + "' is an invalid keyword argument for print()"));
        }
      }
      // The whole output is gathered first and handed over in a single write. print(1, 2, sep="-")
      // builds "1-2" and then the newline; print() builds the newline alone.
      std::string text;
      for (size_t i = 0; i < args.size(); ++i) {
        if (i) text += sep;
        text += object_str(m, args[i]);
      }
      text += end;
      // With no host the text is dropped and the call still succeeds with None.
      if (m.host) m.host->write_output(text);
      return Value::none();
    }
    case Builtin::Str:
      // str() gives the empty string; the forms with two or more arguments, such as bytes with an
      // encoding, leave the switch for the unknown answer.
      if (args.size() > 1) break;
      return heap_new_str(m.heap, args.empty() ? std::string() : object_str(m, args[0]));
    case Builtin::Repr:
      if (args.size() != 1)
        return vesk_pal::fail(pyerr_new(
            "TypeError",
            "repr() takes exactly one argument (" + std::to_string(args.size()) + " given)"));
      return heap_new_str(m.heap, value_repr(m.heap, args[0]));
    case Builtin::Exc: {
      // Checked before the byte is used as a class index; one past the last class gets the unknown
      // answer.
      if (id.byte >= kBuiltinExceptionCount) break;
      std::vector<Value> held(args.begin(), args.end());
      // The arguments are only borrowed from the caller, but the exception record keeps the vector
      // as its own without counting again, and for OSError may even release some of its entries.
      // Each value therefore needs a reference of its own first, and a value passed twice gets
      // two.
      for (Value a : held) incref(m.heap, a);
      return new_builtin_exception(m, id.byte, std::move(held));
    }
    default:
      break;
  }
  return unknown();
}

// A null pointer whatever the text is, so a caller has to test it before it can form the Signature
// reference that call_native_entry takes.
std::shared_ptr<const Signature> parse_native_signature(std::string_view) {
  return nullptr;
}
VmResult<Value> call_native_entry(Machine&, const NativeMethod&, const Signature&, Value,
                                  std::span<const Value>, std::span<const KeywordArg>) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}

// --- builtin types -------------------------------------------------------------------------

// Values whose methods the builtin types answer; every other receiver is not handled.
std::optional<VmResult<Value>> call_builtin_method(Machine& m, Value receiver, std::string_view,
                                                   std::span<const Value>,
                                                   std::span<const KeywordArg>) {
  // The choice rests on the receiver's kind alone; the method name and arguments play no part. An
  // optional holding a failure means handled and failed, while nullopt means not handled.
  switch (heap_kind(m.heap, receiver)) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
      return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_METHOD)));
    case HeapKind::Free:
      // Kind Free does not by itself mean there is no receiver: only the unbound value is passed
      // over, and any other value of this kind fails like the builtin types above.
      if (!receiver.is_unbound()) return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_METHOD)));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}
VmResult<Value> get_item(Machine&, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::GETITEM));
}
VmResult<void> set_item(Machine&, Value, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::SETITEM));
}
VmResult<void> del_item(Machine&, Value, Value) {
  return vesk_pal::fail(missing(ExtOp::DELITEM));
}
// The vector is left untouched, so a failed sort keeps the items in their old order.
VmResult<void> list_sort_script(Machine&, std::vector<Value>&, Value, bool) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}
// Always an engaged optional, so the caller sees an error for every receiver and never "not
// handled".
std::optional<VmResult<Value>> file_method(Machine&, Value, std::string_view,
                                           std::span<const Value>, std::span<const KeywordArg>) {
  return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_METHOD)));
}

// --- modules, iteration and generators -------------------------------------------------------

VmResult<Value> generator_method(Machine&, Value, std::string_view, std::span<const Value>) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}
VmResult<std::optional<std::vector<Value>>> materialize_iterables(Machine& m,
                                                                  std::span<const Value> args) {
  // One generator anywhere among the arguments fails the whole call: a list followed by a
  // generator gives the GET_ITER error, while a list and a tuple pass.
  for (Value a : args)
    if (heap_kind(m.heap, a) == HeapKind::Generator) return vesk_pal::fail(missing(ExtOp::GET_ITER));
  // Success without a vector, which a caller can tell apart both from a failure and from an empty
  // vector.
  return std::optional<std::vector<Value>>();
}
VmResult<Value> module_getattr(Machine&, Value, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
VmResult<Value> script_module_getattr(Machine&, uint16_t, std::string_view) {
  return vesk_pal::fail(missing(ExtOp::GETATTR));
}
std::optional<BuiltinId> builtin_type_attr(Builtin, std::string_view) {
  return std::nullopt;
}
// Every name counts as a method, so that reading one reaches the method objects' stand-ins.
bool builtin_method_names(std::string_view, std::string_view) {
  return true;
}
std::optional<VmResult<Value>> call_module_function(Machine&, uint16_t, std::span<const Value>,
                                                    std::span<const KeywordArg>) {
  return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_OBJ)));
}
// Engaged like call_module_function, so a failed call is reported instead of being taken for one
// not handled.
std::optional<VmResult<Value>> call_native_function(Machine&, uint16_t, uint16_t,
                                                    std::span<const Value>,
                                                    std::span<const KeywordArg>) {
  return VmResult<Value>(vesk_pal::fail(missing(ExtOp::CALL_OBJ)));
}

// --- threads -------------------------------------------------------------------------------

VmResult<Value> tv_ui(Machine&, std::span<const Value>) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}
// Fails without reading the arguments: no thread is started and no reference is kept.
VmResult<Value> tv_start_thread(Machine&, std::span<const Value>) {
  return vesk_pal::fail(missing(ExtOp::CALL_METHOD));
}

}  // namespace vorara_max
