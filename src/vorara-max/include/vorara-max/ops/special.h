// The special-method path of the operators: __add__ / __radd__, __neg__, __eq__, __lt__,
// __contains__ and their kin for user classes and native objects, py_eq, and membership
// through script equality.
//
// Finding and calling a method belongs to the call machinery; these functions receive it as
// a SpecialMethodCall, so that the operator rules stay here and the calls stay there.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct Machine;

// Calls method `name` of `self` (through its class, metaclass or native method table) with
// the arguments (borrowed): a new reference or the method's error; none when there is no
// such method or the value has no class to look in.
using SpecialMethodCall = std::optional<VmResult<Value>> (*)(Machine& machine, Value self,
                                                             std::string_view name,
                                                             std::span<const Value> args);

// Instruction codes that offer their operands to special methods.
inline constexpr uint16_t kInstrBinary = 0x220;
inline constexpr uint16_t kInstrUnary = 0x221;
inline constexpr uint16_t kInstrCompare = 0x222;

// The operation's value, its error, or none when it declines (the builtin operation follows).
std::optional<VmResult<Value>> special_method_operator(Machine& machine, SpecialMethodCall call,
                                                       uint16_t instruction, int code, Value left,
                                                       Value right = Value::none());

// The steps of the rule that follow the left operand's own method (BINARY codes 0–12, COMPARE
// codes 0–5; for != the left operand's __ne__) once it answered NotImplemented; none when
// they too decline.
std::optional<VmResult<Value>> special_method_operator_after_left(Machine& machine,
                                                                  SpecialMethodCall call,
                                                                  uint16_t instruction, int code,
                                                                  Value left, Value right);
// The left operand's own method of BINARY codes 0–12, COMPARE codes 0–5 and UNARY codes 0–2
// (empty for the others).
std::string_view operator_method_name(uint16_t instruction, int code);
// The right operand's reflected method of BINARY codes 0–12 and COMPARE codes 0–5.
std::string_view operator_reflected_name(uint16_t instruction, int code);
// Truth through __bool__, then __len__, for values that offer special methods; otherwise the
// builtin truth.
VmResult<bool> value_truth_special(Machine& machine, SpecialMethodCall call, Value v);

// Equality that may call __eq__: the same word is equal at once; otherwise the special path
// (its answer reduced by truth), then value_eq.
VmResult<bool> py_eq(Machine& machine, SpecialMethodCall call, Value a, Value b);

// Two lists or two tuples ordered (COMPARE codes 2–5) as CPython orders them: the first pair
// of items that py_eq finds unequal decides, through its own comparison (a script __lt__ and
// its kin included, also in nested sequences). None when the operands are no such pair or
// hold no item that offers special methods (compare_op answers those).
std::optional<VmResult<Value>> sequence_order_special(Machine& machine, SpecialMethodCall call,
                                                      int code, Value left, Value right);
// A list or tuple holding, also in nested lists and tuples, an item that offers special
// methods.
bool holds_special_items(const Heap& heap, Value v);

// A class object whose method order defines _vp_contains_.
bool has_vp_contains(const Heap& heap, Value v);
// A _vp_contains_ result as a bool by full truth, negated for code 9 (not in).
VmResult<bool> membership_result(Machine& machine, SpecialMethodCall call, int code,
                                 VmResult<Value> result);
// A __contains__ result as a bool by builtin truth, negated for code 9.
VmResult<bool> contains_truth(Heap& heap, int code, VmResult<Value> result);
// A list or tuple that must be scanned with py_eq for `item`.
bool seq_needs_py_eq(const Heap& heap, Value container, Value item);
// The py_eq scan of a list or tuple; the length is read again before every step.
VmResult<bool> seq_contains_py_eq(Machine& machine, SpecialMethodCall call, Value container,
                                  Value item);

// An instance (or exception) of a user class, or a class object with a metaclass.
bool has_script_class(const Heap& heap, Value v);
// Whether `v` is the NotImplemented object.
bool is_not_implemented(const Heap& heap, Value v);

}  // namespace vorara_max
