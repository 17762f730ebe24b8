// special_method_operator, py_eq and the membership helpers.
#include "vorara-max/ops/special.h"

#include <unordered_set>
#include <vector>

#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/field_methods.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/unary.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

constexpr std::string_view kForward[] = {
    "__add__", "__sub__", "__mul__", "__truediv__", "__floordiv__", "__mod__", "__pow__",
    "__lshift__", "__rshift__", "__and__", "__or__", "__xor__", "__matmul__"};
constexpr std::string_view kReflected[] = {
    "__radd__", "__rsub__", "__rmul__", "__rtruediv__", "__rfloordiv__", "__rmod__", "__rpow__",
    "__rlshift__", "__rrshift__", "__rand__", "__ror__", "__rxor__", "__rmatmul__"};
constexpr std::string_view kUnary[] = {"__neg__", "__pos__", "__invert__"};
constexpr std::string_view kCompare[] = {"__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"};
constexpr std::string_view kCompareReflected[] = {"__eq__", "__ne__", "__gt__", "__ge__", "__lt__", "__le__"};


// One method call, with NotImplemented read as "no answer" (its reference released).
std::optional<VmResult<Value>> answer(Machine& m, SpecialMethodCall call, Value self,
                                      std::string_view name, Value arg) {
  auto r = call(m, self, name, std::span<const Value>(&arg, 1));
  if (!r) return std::nullopt;
  if (r->has_value() && is_not_implemented(m.heap, **r)) {
    value_decref(m.heap, **r);
    return std::nullopt;
  }
  return r;
}

// The forward method of the left operand, then the reflected one of the right: the forward
// method goes first also when the right operand's class derives from the left's, and the
// reflected one is asked also when both have one class (a class with only __radd__ makes
// a + a work). `after_left`: the left operand's method has answered NotImplemented already.
std::optional<VmResult<Value>> two_step(Machine& m, SpecialMethodCall call, std::string_view fwd,
                                        std::string_view refl, Value left, Value right,
                                        bool after_left) {
  if (!after_left)
    if (auto r = answer(m, call, left, fwd, right)) return r;
  return answer(m, call, right, refl, left);
}

// != : both operands' __ne__, then their __eq__, whose first real answer is negated by its
// builtin truth (no __bool__ call).
std::optional<VmResult<Value>> not_equal_steps(Machine& m, SpecialMethodCall call, Value left,
                                               Value right, bool after_left) {
  if (auto r = two_step(m, call, "__ne__", "__ne__", left, right, after_left)) return r;
  auto eq = two_step(m, call, "__eq__", "__eq__", left, right, false);
  if (!eq) return std::nullopt;
  if (!eq->has_value()) return eq;
  const bool t = value_truth_builtin(m.heap, **eq);
  value_decref(m.heap, **eq);
  return VmResult<Value>(Value::from_bool(!t));
}

std::optional<VmResult<Value>> operator_steps(Machine& m, SpecialMethodCall call,
                                              uint16_t instruction, int code, Value left,
                                              Value right, bool after_left) {
  Heap& heap = m.heap;
  switch (instruction) {
    case kInstrBinary:
      if (code < 0 || code > 12) return std::nullopt;
      return two_step(m, call, kForward[code], kReflected[code], left, right, after_left);
    case kInstrUnary:
      if (code >= 0 && code <= 2) return call(m, left, kUnary[code], {});
      if (code == 3 && offers_special_methods(heap, left)) {
        auto t = value_truth_special(m, call, left);
        if (!t) return VmResult<Value>(vesk_pal::fail(std::move(t.error())));
        return VmResult<Value>(Value::from_bool(!*t));
      }
      return std::nullopt;
    case kInstrCompare: {
      if (code == 1) return not_equal_steps(m, call, left, right, after_left);
      if (code >= 0 && code <= 5)
        return two_step(m, call, kCompare[code], kCompareReflected[code], left, right, after_left);
      if (code == 8 || code == 9) {
        auto r = call(m, right, "__contains__", std::span<const Value>(&left, 1));
        if (!r) return std::nullopt;
        auto b = contains_truth(heap, code, std::move(*r));
        if (!b) return VmResult<Value>(vesk_pal::fail(std::move(b.error())));
        return VmResult<Value>(Value::from_bool(*b));
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

SeqItems seq_of(const Heap& heap, Value v) {
  if (const auto* l = heap_get<ListObject>(heap, v)) return &l->items;
  if (const auto* t = heap_get<TupleObject>(heap, v)) return &t->items;
  return nullptr;
}

// Lists can hold themselves: deeper nesting than this is taken for a cycle.
constexpr int kMaxOrderDepth = 1000;

bool holds_special_items_at(const Heap& heap, Value v) {
  const SeqItems top = seq_of(heap, v);
  if (!top) return false;
  // Most sequences hold numbers and texts only: answered without a walk.
  bool nested = false;
  for (Value x : *top) {
    if (!x.is_handle()) continue;
    if (offers_special_methods(heap, x)) return true;
    nested = nested || seq_of(heap, x);
  }
  if (!nested) return false;
  // Each nested list or tuple is looked into once, so shared and cyclic nesting stays linear.
  std::vector<Value> todo{v};
  std::unordered_set<uint64_t> seen{v.bits};
  while (!todo.empty()) {
    const SeqItems items = seq_of(heap, todo.back());
    todo.pop_back();
    for (Value x : *items) {
      if (!x.is_handle()) continue;
      if (offers_special_methods(heap, x)) return true;
      if (seq_of(heap, x) && seen.insert(x.bits).second) todo.push_back(x);
    }
  }
  return false;
}

std::optional<VmResult<Value>> sequence_order_at(Machine& m, SpecialMethodCall call, int code,
                                                 Value left, Value right, int depth);

// Two instances of one data class met as an item pair (a heap entry's (priority, job)): the
// answer of the class's generated method `name`, read from the fields without its frame.
// -1 when the method must run, or the class's method of that name is another one.
int generated_compare(Machine& m, Value x, Value y, std::string_view name) {
  const InstanceObject* ix = heap_get<InstanceObject>(m.heap, x);
  const InstanceObject* iy = ix ? heap_get<InstanceObject>(m.heap, y) : nullptr;
  if (!iy || ix->cls != iy->cls) return -1;
  const std::optional<Value> method = class_lookup(m, ix->cls, name);
  const FieldComparison* fields = method ? field_comparison_of(m.heap, *method) : nullptr;
  return fields ? field_compare(m, *fields, x, y) : -1;
}

// `x op y` of one item pair: its special methods, then nested sequences, then compare_op.
VmResult<Value> item_order(Machine& m, SpecialMethodCall call, int code, Value x, Value y, int depth) {
  if (offers_special_methods(m.heap, x) || offers_special_methods(m.heap, y))
    if (auto r = special_method_operator(m, call, kInstrCompare, code, x, y)) return std::move(*r);
  if (auto r = sequence_order_at(m, call, code, x, y, depth + 1)) return std::move(*r);
  return compare_op(m.heap, code, x, y);
}

std::optional<VmResult<Value>> sequence_order_at(Machine& m, SpecialMethodCall call, int code,
                                                 Value left, Value right, int depth) {
  if (code < 2 || code > 5) return std::nullopt;
  const HeapKind kl = heap_kind(m.heap, left);
  if ((kl != HeapKind::List && kl != HeapKind::Tuple) || heap_kind(m.heap, right) != kl) return std::nullopt;
  if (!holds_special_items_at(m.heap, left) && !holds_special_items_at(m.heap, right)) return std::nullopt;
  if (depth > kMaxOrderDepth)
    return VmResult<Value>(vesk_pal::fail(PyErr{"maximum recursion depth exceeded in comparison", "RecursionError"}));
  // A script method may change a list or drop the last hold on an item: the operands are held
  // and their items read again at every step.
  incref(m.heap, left);
  incref(m.heap, right);
  std::optional<VmResult<Value>> out;
  for (size_t i = 0; !out; ++i) {
    const SeqItems a = seq_of(m.heap, left);
    const SeqItems b = seq_of(m.heap, right);
    if (i >= a->size() || i >= b->size()) {
      const size_t na = a->size(), nb = b->size();
      const bool r = code == 2 ? na < nb : code == 3 ? na <= nb : code == 4 ? na > nb : na >= nb;
      out = VmResult<Value>(Value::from_bool(r));
      break;
    }
    const Value x = (*a)[i], y = (*b)[i];
    incref(m.heap, x);
    incref(m.heap, y);
    if (const int same = generated_compare(m, x, y, "__eq__"); same >= 0) {
      if (!same) {
        const int order = generated_compare(m, x, y, kCompare[code]);
        out = order >= 0 ? VmResult<Value>(Value::from_bool(order != 0)) : item_order(m, call, code, x, y, depth);
      }
    } else {
      VmResult<bool> eq = py_eq(m, call, x, y);
      if (!eq)
        out = VmResult<Value>(vesk_pal::fail(std::move(eq.error())));
      else if (!*eq)
        out = item_order(m, call, code, x, y, depth);
    }
    value_decref(m.heap, x);
    value_decref(m.heap, y);
  }
  value_decref(m.heap, left);
  value_decref(m.heap, right);
  return out;
}

VmResult<bool> truth_of(Machine& m, SpecialMethodCall call, VmResult<Value> r) {
  if (!r) return vesk_pal::fail(std::move(r.error()));
  auto t = value_truth_special(m, call, *r);
  value_decref(m.heap, *r);
  return t;
}

}  // namespace

bool has_script_class(const Heap& heap, Value v) {
  HeapKind k = heap_kind(heap, v);
  return (k == HeapKind::Instance || k == HeapKind::Exception || k == HeapKind::Class) &&
         offers_special_methods(heap, v);
}

bool is_not_implemented(const Heap& heap, Value v) {
  const auto* b = heap_get<BuiltinObject>(heap, v);
  return b && b->id.variant == Builtin::NotImplemented;
}

std::optional<VmResult<Value>> special_method_operator(Machine& m, SpecialMethodCall call,
                                                       uint16_t instruction, int code, Value left,
                                                       Value right) {
  return operator_steps(m, call, instruction, code, left, right, false);
}

std::optional<VmResult<Value>> special_method_operator_after_left(Machine& m, SpecialMethodCall call,
                                                                  uint16_t instruction, int code,
                                                                  Value left, Value right) {
  return operator_steps(m, call, instruction, code, left, right, true);
}

std::string_view operator_reflected_name(uint16_t instruction, int code) {
  if (instruction == kInstrBinary && code >= 0 && code <= 12) return kReflected[code];
  if (instruction == kInstrCompare && code >= 0 && code <= 5) return kCompareReflected[code];
  return {};
}

std::string_view operator_method_name(uint16_t instruction, int code) {
  if (instruction == kInstrBinary && code >= 0 && code <= 12) return kForward[code];
  if (instruction == kInstrCompare && code >= 0 && code <= 5) return kCompare[code];
  if (instruction == kInstrUnary && code >= 0 && code <= 2) return kUnary[code];
  return {};
}

namespace {

// Whether a native object's own methods decide its truth (one pass over its table, cheaper
// than asking the special-method call for each name in turn).
bool native_defines_truth(const NativeObject& n) {
  for (const NativeMethod& e : n.methods())
    if (e.name == "__bool__" || e.name == "__len__") return true;
  return false;
}

}  // namespace

VmResult<bool> value_truth_special(Machine& m, SpecialMethodCall call, Value v) {
  // A native object whose table has neither __bool__ nor __len__ (a Match, a Pattern …) is
  // false exactly when its length is 0, as the lookups below would find.
  if (const auto* n = heap_get<NativeHeapObject>(m.heap, v); n && n->object && !native_defines_truth(*n->object)) {
    if (std::optional<uint64_t> len = n->object->length()) return *len != 0;
    return value_truth_builtin(m.heap, v);
  }
  if (offers_special_methods(m.heap, v)) {
    if (auto r = call(m, v, "__bool__", {})) {
      if (!*r) return vesk_pal::fail(std::move(r->error()));
      bool t = value_truth_builtin(m.heap, **r);
      value_decref(m.heap, **r);
      return t;
    }
    if (auto r = call(m, v, "__len__", {})) {
      if (!*r) return vesk_pal::fail(std::move(r->error()));
      bool t = value_truth_builtin(m.heap, **r);
      value_decref(m.heap, **r);
      return t;
    }
  }
  // A native object without __bool__ or __len__ is false exactly when its length is 0.
  if (const auto* n = heap_get<NativeHeapObject>(m.heap, v); n && n->object)
    if (std::optional<uint64_t> len = n->object->length()) return *len != 0;
  return value_truth_builtin(m.heap, v);
}

VmResult<bool> py_eq(Machine& m, SpecialMethodCall call, Value a, Value b) {
  if (a == b) return true;
  if (offers_special_methods(m.heap, a) || offers_special_methods(m.heap, b)) {
    if (auto r = special_method_operator(m, call, kInstrCompare, 0, a, b)) return truth_of(m, call, std::move(*r));
  }
  return value_eq(m.heap, a, b);
}

std::optional<VmResult<Value>> sequence_order_special(Machine& m, SpecialMethodCall call, int code,
                                                      Value left, Value right) {
  return sequence_order_at(m, call, code, left, right, 0);
}

bool holds_special_items(const Heap& heap, Value v) {
  return holds_special_items_at(heap, v);
}

bool has_vp_contains(const Heap& heap, Value v) {
  const auto* cls = heap_get<ClassObject>(heap, v);
  if (!cls || !cls->record) return false;
  auto defines = [](const ClassRecord& r) {
    for (const AttrEntry& a : r.attrs)
      if (*a.name == "_vp_contains_") return true;
    return false;
  };
  if (defines(*cls->record)) return true;
  for (Value base : cls->record->mro)
    if (const auto* b = heap_get<ClassObject>(heap, base); b && b->record && defines(*b->record)) return true;
  return false;
}

VmResult<bool> membership_result(Machine& m, SpecialMethodCall call, int code, VmResult<Value> result) {
  auto t = truth_of(m, call, std::move(result));
  if (!t) return t;
  return code == 9 ? !*t : *t;
}

VmResult<bool> contains_truth(Heap& heap, int code, VmResult<Value> result) {
  if (!result) return vesk_pal::fail(std::move(result.error()));
  bool t = value_truth_builtin(heap, *result);
  value_decref(heap, *result);
  return code == 9 ? !t : t;
}

bool seq_needs_py_eq(const Heap& heap, Value container, Value item) {
  SeqItems items = nullptr;
  if (const auto* l = heap_get<ListObject>(heap, container)) items = &l->items;
  if (const auto* t = heap_get<TupleObject>(heap, container)) items = &t->items;
  if (!items) return false;
  if (offers_special_methods(heap, item)) return true;
  for (Value x : *items)
    if (has_script_class(heap, x)) return true;
  return false;
}

VmResult<bool> seq_contains_py_eq(Machine& m, SpecialMethodCall call, Value container, Value item) {
  for (size_t i = 0;; ++i) {
    // A script __eq__ may change the list: read it again at every step.
    SeqItems items = nullptr;
    if (const auto* l = heap_get<ListObject>(m.heap, container)) items = &l->items;
    if (const auto* t = heap_get<TupleObject>(m.heap, container)) items = &t->items;
    if (!items || i >= items->size()) return false;
    Value x = (*items)[i];
    incref(m.heap, x);
    auto eq = py_eq(m, call, x, item);
    value_decref(m.heap, x);
    if (!eq) return eq;
    if (*eq) return true;
  }
}

}  // namespace vorara_max
