// Operators between native objects (and plain values beside them): each class's entry for an
// operator name is found once and remembered, so an operator costs the entry's own call
// rather than a special-method search by name for each operand.
#include <typeinfo>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/native.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/unary.h"
#include "vorara-max/truth.h"
#include "vorara/isa.h"

namespace vorara_max {
namespace {

// The operator names by index: forward binary methods (by operator code), their reflected
// forms, the comparisons (by operator code) and the unary methods.
constexpr int kReflectedBase = 13;
constexpr int kCompareBase = 26;
constexpr int kUnaryBase = 32;
constexpr int kNameCount = 35;
constexpr std::string_view kNames[kNameCount] = {
    "__add__",  "__sub__",  "__mul__",      "__truediv__",  "__floordiv__", "__mod__",     "__pow__",
    "__lshift__", "__rshift__", "__and__",   "__or__",       "__xor__",      "__matmul__",  "__radd__",
    "__rsub__", "__rmul__", "__rtruediv__", "__rfloordiv__", "__rmod__",    "__rpow__",    "__rlshift__",
    "__rrshift__", "__rand__", "__ror__",   "__rxor__",     "__rmatmul__",  "__eq__",      "__ne__",
    "__lt__",   "__le__",   "__gt__",       "__ge__",       "__neg__",      "__pos__",     "__invert__"};
// The comparison a reflected operand is asked: a < b is b > a.
constexpr int kReflectedCompare[] = {0, 1, 4, 5, 2, 3};
static_assert(kNames[kReflectedBase] == "__radd__" && kNames[kCompareBase] == "__eq__" &&
              kNames[kUnaryBase] == "__neg__");

// The entries one native class gives the operator names, each found on its first use, with
// their signatures. A class is its type and its method table: both are fixed for the life of
// the process, and so are a class's renames.
struct ClassOperators {
  const void* type = nullptr;
  const NativeMethod* table = nullptr;
  uint64_t found = 0;  // bit i: entry[i] is known
  const NativeMethod* entry[kNameCount] = {};
  const Signature* signature[kNameCount] = {};
};
constexpr unsigned kClassSlotBits = 5;
thread_local ClassOperators class_operators[size_t{1} << kClassSlotBits];

ClassOperators& operators_of(const NativeObject& n, int name) {
  const void* type = &typeid(n);
  const NativeMethod* table = n.methods().data();
  const uint64_t key = reinterpret_cast<uintptr_t>(type) ^ (reinterpret_cast<uintptr_t>(table) >> 3);
  const size_t at = (key * 0x9E3779B97F4A7C15ull) >> (64 - kClassSlotBits);
  // Two ways per place: two classes used together (a datetime and a timedelta) whose keys meet
  // would otherwise push each other out at every operator.
  ClassOperators* c = &class_operators[at];
  if (c->type != type || c->table != table) {
    ClassOperators& other = class_operators[at ^ 1];
    if (other.type == type && other.table == table) {
      c = &other;
    } else {
      if (c->type != nullptr) c = &other;
      *c = ClassOperators{};
      c->type = type;
      c->table = table;
    }
  }
  if (!(c->found >> name & 1)) {
    const NativeMethod* entry = native_special_entry(n, kNames[name]);
    c->entry[name] = entry;
    c->signature[name] = entry ? &native_entry_signature(*entry) : nullptr;
    c->found |= uint64_t{1} << name;
  }
  return *c;
}

// How an operand takes part: no special method of it can answer (no heap object, or a builtin
// value), a native object, or anything the general path decides (a script class's instance,
// an exception, a class with its metaclass).
enum class Sort : uint8_t { Plain = 0, Native = 1, General = 2 };
Sort operand_sort(const Heap& heap, Value v) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return Sort::Plain;
  switch (s->kind()) {
    case HeapKind::Native:
      return std::get<NativeHeapObject>(s->object).object ? Sort::Native : Sort::General;
    case HeapKind::Instance:
    case HeapKind::Exception:
    case HeapKind::Class:
      return Sort::General;
    default:
      return Sort::Plain;
  }
}

// Whether `self`'s entry for the name answered, called with `args`, into `out`; not when its
// class has no such entry or (unless `keep_not_implemented`) the entry answers NotImplemented.
// The object is read anew at every step: an entry's call may run script code.
bool ask(Machine& m, Value self, int name, std::span<const Value> args, VmResult<Value>& out,
         bool keep_not_implemented = false) {
  const NativeHeapObject* h = heap_get<NativeHeapObject>(m.heap, self);
  if (!h || !h->object) return false;
  const ClassOperators& c = operators_of(*h->object, name);
  if (!c.entry[name]) return false;
  VmResult<Value> r = call_native_special(m, *c.entry[name], *c.signature[name], self, args);
  if (!keep_not_implemented && r && heap_kind(m.heap, *r) == HeapKind::Builtin &&
      is_not_implemented(m.heap, *r)) {
    value_decref(m.heap, *r);
    return false;
  }
  out = std::move(r);
  return true;
}

// Both operands' __ne__, then both their __eq__, whose first answer is negated by its builtin
// truth; the builtin comparison when none answers.
void native_not_equal(Machine& m, Value left, Value right, VmResult<Value>& out) {
  const int ne = kCompareBase + 1, eq = kCompareBase;
  if (ask(m, left, ne, {&right, 1}, out) || ask(m, right, ne, {&left, 1}, out)) return;
  if (!ask(m, left, eq, {&right, 1}, out) && !ask(m, right, eq, {&left, 1}, out)) {
    out = object_compare(m, 1, left, right);
    return;
  }
  if (!out) return;
  const bool t = value_truth_builtin(m.heap, *out);
  value_decref(m.heap, *out);
  out = Value::from_bool(!t);
}

}  // namespace

bool native_operator(Machine& m, uint16_t code, uint8_t op, Value left, Value right,
                     VmResult<Value>& out) {
  using vorara::ExtOp;
  const ExtOp which = static_cast<ExtOp>(code);
  if (which == ExtOp::UNARY) {
    if (op > 2 || operand_sort(m.heap, left) != Sort::Native) return false;
    // A unary method's NotImplemented is its value.
    if (!ask(m, left, kUnaryBase + op, {}, out, true)) out = object_unary(m, op, left);
    return true;
  }
  if (which == ExtOp::BINARY && (op & 0x80)) {
    // In place: the left operand's class has no in-place methods of its own to ask (it is no
    // script class), so the binary rule answers, and without an answer the builtin operator
    // with its in-place error text.
    const int binary = op & 0x7F;
    if (binary > 12 || operand_sort(m.heap, left) != Sort::Native ||
        operand_sort(m.heap, right) == Sort::General)
      return false;
    if (!ask(m, left, binary, {&right, 1}, out) &&
        !ask(m, right, kReflectedBase + binary, {&left, 1}, out))
      out = inplace_without_method(m, binary, left, right, nullptr, false);
    return true;
  }
  if (which == ExtOp::BINARY ? op > 12 : (which != ExtOp::COMPARE || op > 5)) return false;
  const auto sorts = static_cast<unsigned>(operand_sort(m.heap, left)) |
                     static_cast<unsigned>(operand_sort(m.heap, right));
  if (sorts != static_cast<unsigned>(Sort::Native)) return false;
  if (which == ExtOp::BINARY) {
    if (!ask(m, left, op, {&right, 1}, out) && !ask(m, right, kReflectedBase + op, {&left, 1}, out))
      out = object_binary(m, op, left, right);
    return true;
  }
  if (op == 1) {
    native_not_equal(m, left, right, out);
    return true;
  }
  if (!ask(m, left, kCompareBase + op, {&right, 1}, out) &&
      !ask(m, right, kCompareBase + kReflectedCompare[op], {&left, 1}, out))
    out = object_compare(m, op, left, right);
  return true;
}

}  // namespace vorara_max
