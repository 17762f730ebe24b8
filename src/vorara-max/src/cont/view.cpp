// The dict views.
#include "vorara-max/cont/view.h"

#include <array>

#include "vesk-pal/text.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// Lets scripts apply set operators, equality and isdisjoint to dict views by building temporary
// sets from both operands. A script call enters through view_entry, which turns a script iterable
// into builtin values; view_method then picks the operation by name, and combine runs the
// operators and releases the temporaries. The link between these steps is the method name as text,
// so kOperators, kMethodNames and kKeyViewMethods must spell it alike. Views of kind Values take
// no part: their method table is empty and view_method declines them.
struct OperatorRow {
  std::string_view name;
  BinaryCode code;
  bool reflected;
};
constexpr std::array<OperatorRow, 8> kOperators{{
    {"__and__", BinaryCode::And, false}, {"__rand__", BinaryCode::And, true},
    {"__or__", BinaryCode::Or, false},   {"__ror__", BinaryCode::Or, true},
    {"__sub__", BinaryCode::Sub, false}, {"__rsub__", BinaryCode::Sub, true},
    {"__xor__", BinaryCode::Xor, false}, {"__rxor__", BinaryCode::Xor, true},
}};

// op applied to set(view) and set(other), `other` on the left when reflected.
VmResult<Value> combine(Heap& heap, Value view, Value other, BinaryCode code, bool reflected) {
  // Order matters for subtraction: with view {1, 2} and other {2, 3}, __sub__ gives {1}, while
  // __rsub__ swaps the operands and gives {3}.
  Value left = VESK_TRY(set_from_iterable(heap, reflected ? other : view));
  VmResult<Value> right = set_from_iterable(heap, reflected ? view : other);
  if (!right) {
    value_decref(heap, left);
    return right;
  }
  // The result waits in out, so that both temporary sets are released whether the operation
  // succeeded or failed.
  VmResult<Value> out = binary_op(heap, static_cast<int>(code), left, *right);
  value_decref(heap, left);
  value_decref(heap, *right);
  return out;
}

// view_entry finds its name here by position, so the order must match the template arguments in
// kKeyViewMethods: index 4 is __sub__ in both.
constexpr std::string_view kMethodNames[] = {"__and__", "__rand__", "__or__", "__ror__", "__sub__",
                                             "__rsub__", "__xor__", "__rxor__", "__eq__", "isdisjoint"};

template <size_t I>
VmResult<Value> view_entry(Machine& m, Value receiver, const BoundArgs& args) {
  Value other = bound_args_get(args, "other").value_or(Value::none());
  // A script iterable (the library frozenset among them) is read as the list of its items:
  // the steps below walk builtin values only.
  std::optional<std::vector<Value>> items = VESK_TRY(materialise_iterable_args(m, {&other, 1}, true));
  // From here other is a reference this function owns and releases after the call; when items is
  // empty, nothing is released.
  if (items) other = (*items)[0];
  auto r = view_method(m.heap, receiver, kMethodNames[I], other);
  if (items) value_decref(m.heap, other);
  // An empty optional means that view_method declined the receiver, since it handles all ten names
  // for the other view kinds.
  if (!r) return vesk_pal::fail(PyErr{vesk_pal::cat("'dict_values' object has no attribute '", kMethodNames[I], "'"),
                                      "AttributeError"});
  return std::move(*r);
}

constexpr NativeMethod kKeyViewMethods[] = {
    {"__and__", "__and__(other, /)", &view_entry<0>},   {"__rand__", "__rand__(other, /)", &view_entry<1>},
    {"__or__", "__or__(other, /)", &view_entry<2>},     {"__ror__", "__ror__(other, /)", &view_entry<3>},
    {"__sub__", "__sub__(other, /)", &view_entry<4>},   {"__rsub__", "__rsub__(other, /)", &view_entry<5>},
    {"__xor__", "__xor__(other, /)", &view_entry<6>},   {"__rxor__", "__rxor__(other, /)", &view_entry<7>},
    {"__eq__", "__eq__(other, /)", &view_entry<8>},     {"isdisjoint", "isdisjoint(other, /)", &view_entry<9>},
};

}  // namespace

std::string View::debug_text() const {
  return vesk_pal::cat("View { kind: ", type_name(), ", items: ", items_.size(), " }");
}

std::string_view View::type_name() const {
  switch (kind_) {
    case ViewKind::Keys: return "dict_keys";
    case ViewKind::Values: return "dict_values";
    case ViewKind::Items: return "dict_items";
  }
  return "dict_keys";
}

NativeIterStep View::iterate(uint64_t position) const {
  // A position at or past the end, including 0 on an empty view, ends the iteration.
  if (position >= items_.size()) return {NativeIterStep::Kind::End, Value::none()};
  // The caller receives a reference of its own; the view's stays.
  incref(*heap_, items_[position]);
  return {NativeIterStep::Kind::Item, items_[position]};
}

std::string View::repr() const { return view_repr(*heap_, *this); }

std::span<const NativeMethod> View::methods() const {
  // Keys and items views share one table.
  if (kind_ != ViewKind::Values) return kKeyViewMethods;
  return {};
}

Value make_view(Heap& heap, ViewKind kind, std::vector<Value> items) {
  return heap_alloc(heap, NativeHeapObject{std::make_unique<View>(heap, kind, std::move(items))});
}

// Null tells the callers that v is not a view.
const View* view_of(const Heap& heap, Value v) {
  const auto* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<View>(n->object.get()) : nullptr;
}

std::string view_repr(const Heap& heap, const View& view) {
  std::string out(view.type_name());
  out += "([";
  for (size_t i = 0; i < view.items().size(); ++i) {
    // The separator goes before each item but the first, so an empty keys view prints as
    // dict_keys([]).
    if (i) out += ", ";
    out += value_repr(heap, view.items()[i]);
  }
  out += "])";
  return out;
}

// The outer optional says whether the method exists for this view; the inner result carries its
// value or the error it raised.
std::optional<VmResult<Value>> view_method(Heap& heap, Value view, std::string_view name, Value other) {
  const View* v = view_of(heap, view);
  if (!v || v->kind() == ViewKind::Values) return std::nullopt;
  for (const OperatorRow& row : kOperators)
    if (row.name == name) return combine(heap, view, other, row.code, row.reflected);
  if (name == "__eq__") {
    const View* w = view_of(heap, other);
    // Only a set or another keys or items view can be equal; a list with the same items gives
    // False without a set being built.
    bool comparable = heap_kind(heap, other) == HeapKind::Set || (w && w->kind() != ViewKind::Values);
    if (!comparable) return VmResult<Value>(Value::from_bool(false));
    Value a = VESK_TRY(set_from_iterable(heap, view));
    VmResult<Value> b = set_from_iterable(heap, other);
    if (!b) {
      value_decref(heap, a);
      return VmResult<Value>(vesk_pal::fail(std::move(b.error())));
    }
    bool eq = value_eq(heap, a, *b);
    value_decref(heap, a);
    value_decref(heap, *b);
    return VmResult<Value>(Value::from_bool(eq));
  }
  if (name == "isdisjoint") {
    Value common = VESK_TRY(combine(heap, view, other, BinaryCode::And, false));
    // Read the answer before the release below, which may free the set. For {1, 2} and {2, 3} the
    // common set is {2}, so the result is False.
    bool empty = heap_get<SetObject>(heap, common)->table.empty();
    value_decref(heap, common);
    return VmResult<Value>(Value::from_bool(empty));
  }
  return std::nullopt;
}

}  // namespace vorara_max
