// Helpers shared by the sources of calls, attributes and method dispatch: class and attribute
// list reads, the error texts they share, pending errors and the special-method callback the
// operators receive.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/errors.h"
#include "vorara-max/list_method_code.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/host_values.h"
#include "vorara-max/truth.h"

namespace vorara_max {

// The class of an instance or exception (Value{0} when it has none).
inline Value class_of(const Heap& heap, Value v) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return Value{0};
  if (const auto* i = std::get_if<InstanceObject>(&s->object)) return i->cls;
  if (const auto* e = std::get_if<ExceptionObject>(&s->object)) return e->record ? e->record->cls : Value{0};
  return Value{0};
}
inline const ClassRecord* class_record_of(const Heap& heap, Value cls) {
  const ClassObject* c = heap_get<ClassObject>(heap, cls);
  return c ? c->record.get() : nullptr;
}

// The shared name under which an instance of `cls` takes the attribute `name` (a str) as its
// own, as object.__setattr__ would store it: null when the class has descriptors, a property
// of that name or __slots__ refusing it, or for __class__ (the general store decides then).
// Remembered by class and name until a class changes.
SharedName plain_field_store(Machine& m, Value cls, Value name);

// str(x) or repr(x) (repr_mode) of an instance whose class has a plain script __str__ or
// __repr__ (the one the text builtins would choose): that method and the frame mark its RET
// checks the result against. Absent when the general path must decide.
struct TextMethod {
  Value function;
  uint8_t mark;
};
std::optional<TextMethod> instance_text_method(Machine& m, bool repr_mode, Value arg);

// Whether the `n` bytes at `a` and `b` are the same. Attribute and method names are mostly
// 4 to 16 bytes: those are compared with two overlapping loads each, without a call.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, size_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&a1, a + n - 8, 8);
    std::memcpy(&b1, b + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 4 && n < 8) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 4);
    std::memcpy(&b0, b, 4);
    std::memcpy(&a1, a + n - 4, 4);
    std::memcpy(&b1, b + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return std::memcmp(a, b, n) == 0;
}
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || same_bytes(a.data(), b.data(), a.size()));
}

// Names in one attribute list are distinct, so the first entry that is the same shared text or
// has the same bytes is the one.
inline bool same_name(SharedName entry, std::string_view name) {
  return same_text(*entry, name);
}
inline const AttrEntry* find_attr_entry(const AttrList& attrs, std::string_view name) {
  for (const AttrEntry& e : attrs)
    if (same_name(e.name, name)) return &e;
  return nullptr;
}
// Whether a class attribute's value is plain data: a number, None, a text or a builtin
// container, which is never a method, a descriptor or a class, so that no cached answer about
// a class depends on it and a read through the class gives the value itself.
inline bool plain_class_data(const Heap& heap, Value v) {
  if (!v.is_handle()) return !v.is_unbound();
  switch (heap_kind(heap, v)) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
      return true;
    default:
      return false;
  }
}
// Stores plain data `v` as `name` over the class's own plain data entry of that name, in place
// and keeping the class epoch, when no lookup cache can depend on the entry (not a special
// name); false, with nothing stored, otherwise. The value's reference is counted here.
bool class_data_store_in_place(Heap& heap, ClassRecord& rec, std::string_view name, Value v);
// Replaces the value of `name` (the old value is released) or appends the entry; the value's
// reference passes in.
void attr_list_store(Heap& heap, AttrList& attrs, std::string_view name, Value v);

// The __init__ of a class whose instances CALL_OBJ makes itself (no metaclass, no exception
// or builtin base, no __new__ or _vp_call_, a script __init__), borrowed; remembered per
// class for the current class epoch.
std::optional<Value> plain_init(Machine& m, Value cls);
// Whether the class `cls` (a script class) has neither __bool__ nor __len__ in its order, so
// that its instances' truth is the builtin one.
bool class_truth_is_plain(Machine& m, Value cls);
// Whether the class `cls` (a script class) has no __eq__ in its order, so that its instances
// equal only themselves (or, for builtin subclasses, compare by the value they wrap).
bool class_eq_is_plain(Machine& m, Value cls);
// Whether the instances of the class `cls` (a script class) equal only themselves: no builtin
// or exception base, and neither __eq__ nor __ne__ in its order.
bool class_eq_is_identity(Machine& m, Value cls);
// == of `a` and `b` when an instance whose class has neither __eq__ nor __ne__ meets another
// such instance or a value without special methods: every method asked declines and the rule's
// last step compares identities, so 1 (the same object) or 0, with no method looked up by
// name; -1 when a method may answer.
int identity_equality(Machine& m, Value a, Value b);
// Whether the class `cls` (a script class) has no __hash__ in its order, or one set to None,
// so that hashing its instances runs no script code.
bool class_hash_is_plain(Machine& m, Value cls);
// The __hash__ along the order of the class `cls` (a script class), borrowed; none when
// class_hash_is_plain holds. Its place is remembered per class for the current class epoch.
std::optional<Value> class_hash_hook(Machine& m, Value cls);
// Whether registering `key` (register_hash_key) would change nothing and run no script code:
// an instance already registered with the hash its class's frame-free __hash__ gives, or a
// tuple holding only such instances and plain values. A lookup or store may then skip it.
bool hash_key_as_is(Machine& m, Value key);
// Whether no instance can be a key equal to `probe` by its __eq__ (equal_instance_key would
// find none): the probe is a text or a small int and no instance is registered with its hash.
bool has_no_equal_instance_key(const Heap& heap, Value probe);
// Whether `in` of an instance of the class `cls` (a script class) runs the library frozenset's
// own __contains__, which asks its `_items` set and nothing else.
bool class_contains_is_frozenset(Machine& m, Value cls);
// Whether `in`, iteration and len() of an instance of the class `cls` (a script class) all
// run the library frozenset's own methods, which ask its `_items` set and nothing else.
bool class_is_library_frozenset(Machine& m, Value cls);
// The set an instance of the library frozenset holds, borrowed, when iterating it, measuring it
// and `in` of it would ask that set alone; the zero word for every other value.
Value frozenset_whole_items(Machine& m, Value v);
// Gives the library frozenset class `cls`'s own operator methods (|, &, -, ^, their reflected
// forms, == and !=) and its __hash__ native steps that answer on the sets its instances hold
// while the methods those go through are the library's; once per method.
void attach_frozenset_shortcuts(Machine& m, Value cls);
// Whether a call of the class `cls` (a script class) without arguments makes an empty instance
// and runs nothing: no metaclass, no exception or builtin base, and no __init__, __new__ or
// _vp_call_ in its order.
bool class_call_is_plain(Machine& m, Value cls);
// A new instance of a class whose instances CALL_OBJ makes itself, without attributes yet.
Value new_plain_instance(Machine& m, Value cls);
// Where plain_init's __init__ lives: the owning class's slot and its position in that class's
// attributes, for the run loop's caches (which read it again on every hit).
bool plain_init_at(Machine& m, Value cls, uint32_t* owner, uint32_t* index);
// The script __new__ of a class whose call is that function's call alone (no metaclass, no
// _vp_call_, no __init__ along the order; a staticmethod wrapper taken off), borrowed;
// remembered per class for the current class epoch. CALL_OBJ enters it in place with the
// class in the callee's slot as its first argument.
std::optional<Value> plain_new(Machine& m, Value cls);
// Where plain_new's __new__ entry lives, as plain_init_at.
bool plain_new_at(Machine& m, Value cls, uint32_t* owner, uint32_t* index);
// The script __new__ of a class whose call is that function's call followed by the __init__
// along its order (no metaclass, no _vp_call_; a staticmethod wrapper taken off), borrowed;
// remembered per class for the current class epoch. CALL_OBJ enters it in place over a copy of
// the call, and its RET goes on with finish_new_then_init.
std::optional<Value> plain_new_with_init(Machine& m, Value cls);
// The script function super object `sup` finds for `name` when a method call on it would bind
// it to an instance (borrowed), or none for every other attribute.
std::optional<Value> super_plain_method(Machine& m, Value sup, std::string_view name);
// The same for a shared name, answered from a table by the class the super object walks, its
// defining class and the name, each answer valid in its class epoch.
std::optional<Value> super_plain_method(Machine& m, Value sup, SharedName name);
// Whether the instance `v` of a script class, as a class attribute, is read through the class
// as it is: its class has none of __get__, __set__ and __delete__. Remembered per class for the
// class epoch; false for every other value.
bool class_value_reads_as_is(Machine& m, Value v);
// A plain data attribute a class has or inherits, read through the class itself (Pool.opened,
// Limits.MAX), or an instance that class_value_reads_as_is (Strength.REQUIRED): true with the
// value (borrowed), as the general read gives it, found where the machine's lookup cache keeps
// the name for the class. False for special names, classes with a metaclass and every other
// kind of value, which the general read answers.
bool class_data_read(Machine& m, SharedName name, Value obj, Value* out);
// The same, also giving where the value was found: the owning class's slot and the entry's
// position in its attribute list.
bool class_data_read_at(Machine& m, SharedName name, Value obj, Value* out, uint32_t* owner,
                        uint32_t* index);
// Whether a class after super object `sup`'s class along its order has `name` itself.
bool super_has_entry(Machine& m, Value sup, std::string_view name);
// Where class_lookup finds `name` along the resolution order, in the same terms.
bool class_lookup_at(Machine& m, Value cls, SharedName name, uint32_t* owner, uint32_t* index);
// Marks of CallFrame::is_init beside 1 (an __init__ entered for a class call): a __str__ or
// __repr__ entered for str() or repr(), whose RET accepts only a str object.
inline constexpr uint8_t kFrameStrResult = 2;
inline constexpr uint8_t kFrameReprResult = 3;
// An operator's method entered in place (a binary or unary operator's, a comparison's, an
// in-place operator's): its RET hands the result to finish_operator_method.
inline constexpr uint8_t kFrameOperatorResult = 7;
inline constexpr uint8_t kFrameCompareResult = 8;
inline constexpr uint8_t kFrameInplaceResult = 9;
inline bool is_operator_frame_mark(uint8_t mark) {
  return mark == kFrameOperatorResult || mark == kFrameCompareResult || mark == kFrameInplaceResult;
}
// What the state word under an operator frame says ran: the left operand's own method of a
// unary, binary or comparison operator, an in-place method, or the binary forward method of an
// in-place operator whose left operand has no in-place method. The word also holds the
// operator byte and the pc of the operator's instruction.
// A number, bool or None on the left of an instance has the right operand's
// reflected method run (kStepReflectedBinary, kStepReflectedCompare), with the operands
// swapped as its arguments.
enum OperatorStep : uint8_t {
  kStepUnary, kStepBinary, kStepCompare, kStepInplace, kStepInplaceBinary,
  kStepReflectedBinary, kStepReflectedCompare
};
inline uint64_t operator_state_word(OperatorStep step, uint8_t op, uint64_t pc) {
  return Value::small_int(static_cast<int64_t>((pc << 11) | (uint64_t{op} << 3) | step)).bits;
}
inline OperatorStep operator_step(uint64_t state_word) {
  return static_cast<OperatorStep>(Value::from_bits(state_word).as_small_int() & 7);
}
inline uint32_t operator_operand_count(uint64_t state_word) {
  return operator_step(state_word) == kStepUnary ? 1 : 2;
}
// An operator instruction's cache: the left operand's class (key), the key of the right
// operand's class (aux, from operand_class_key) and the class epoch the choice was made in;
// the chosen function (index, its record in target) with the frame mark and step, or the
// general path.
inline constexpr uint32_t kOperatorCached = 0x10000;
inline constexpr uint32_t kOperatorGeneral = 0x20000;
// The class a right operand's special methods come from, as a cache key (0 when it is no
// script class): a number on the left enters the right operand's reflected method.
inline uint32_t operand_class_key(const Heap& heap, Value v) {
  Value cls = class_of(heap, v);
  if (const ClassRecord* rec = class_record_of(heap, v)) cls = rec->metaclass;
  return cls.is_handle() ? cls.slot() + 1 : 0;
}
// The left operand's part of the key: the class of an instance of a script class, or
// kOperatorImmediateLeft for a value that is no heap object; false for any other value.
inline constexpr uint32_t kOperatorImmediateLeft = ~uint32_t{0};
inline bool operator_left_key(const Heap& heap, Value left, uint32_t* key) {
  if (!left.is_handle()) {
    *key = kOperatorImmediateLeft;
    return true;
  }
  const InstanceObject* inst = heap_get<InstanceObject>(heap, left);
  if (!inst) return false;
  *key = inst->cls.slot();
  return true;
}
inline bool operator_cache_current(const Heap& heap, const InlineCache& ic, uint32_t left_key,
                                   Value right) {
  return (ic.checked & (kOperatorCached | kOperatorGeneral)) != 0 && ic.key == left_key &&
         ic.epoch == heap.class_epoch && ic.aux == operand_class_key(heap, right);
}
inline bool operator_step_swaps(OperatorStep step) {
  return step == kStepReflectedBinary || step == kStepReflectedCompare;
}
// The answer of `rec`'s native shortcut (FunctionRecord::shortcut, which `rec` has) for the
// `n` argument words at `words` (at most 8), or for the pair `first`, `second`: the unbound
// word when the method must run, as it must while a debugger is involved. Kept out of line so
// that the paths testing for a shortcut stay as lean as they were.
Value shortcut_answer(Machine& m, const FunctionRecord& rec, const uint64_t* words, size_t n);
Value shortcut_answer_pair(Machine& m, const FunctionRecord& rec, uint64_t first, uint64_t second);
// Enters the method an extended operator instruction (code, operator byte `op`) asks of an
// instance of a script class on the left, when it is a plain script function: the operands
// stay on the stack under a state word and their copies are its arguments. `ic`, when given,
// is the instruction's cache of that choice. False, with nothing changed, when the general
// path must decide; else `entered` says whether the frame was entered.
bool enter_operator_method(Machine& m, uint16_t code, uint8_t op, InlineCache* ic,
                           VmResult<void>* entered);
// The RET of such a frame whose locals began at `start`: the result (one reference) replaces
// the operands below the frame, or, when it is NotImplemented, the rule goes on with its next
// step.
VmResult<void> finish_operator_method(Machine& m, uint64_t start, Value result);
// A `__next__` a for loop entered in place (its result is the item; StopIteration ends the
// loop), and a `__setitem__` entered for a subscript store (its result gives way to None).
inline constexpr uint8_t kFrameNextItem = 10;
inline constexpr uint8_t kFrameStoreItem = 11;
// A __new__ entered for a class call that has an __init__ to run on what it makes: below its
// frame wait the class and the arguments, then a word counting the arguments.
inline constexpr uint8_t kFrameNewThenInit = 12;
// A __len__ entered for len(): its RET passes a small int >= 0 and has every other result
// checked by len_result.
inline constexpr uint8_t kFrameLenResult = 13;
// The RET of such a frame whose locals began at `start`, with `made` (one reference), its
// result: when `made` is an instance of the class, it takes the class's slot and the class's
// __init__ is entered in place on it with the waiting arguments (its RET leaves the instance
// as the call's value); otherwise `made` is the call's value.
VmResult<void> finish_new_then_init(Machine& m, uint64_t start, Value made);

// 1: an instance whose class has __set__ or __delete__ (data descriptor); 0: one that has only
// __get__; 2: every other value.
int descriptor_kind_of(Machine& m, Value v);

// A script function's attribute read and store; none when `fn` is no script function or the
// read finds nothing.
// The function's __qualname__ ("K.m", "outer.<locals>.inner", "<lambda>"); empty when the
// record points at no loaded function.
std::string_view function_qualname(const Machine& m, const FunctionRecord& rec);
std::optional<VmResult<Value>> function_getattr(Machine& m, Value fn, std::string_view name);
std::optional<VmResult<void>> function_setattr(Machine& m, Value fn, std::string_view name, Value v);

// AttributeError "'{type}' object has no attribute '{name}'".
PyErr attribute_missing(std::string_view type, std::string_view name);

// Whether the error is an AttributeError (a script exception of a subclass counts).
bool is_attribute_miss(const Machine& m, const PyErr& err);

// call_special_method in the shape the operator rules take.
std::optional<VmResult<Value>> special_method_call(Machine& m, Value self, std::string_view name,
                                                   std::span<const Value> args);

struct Signature;
// The entry of a native object's class that a special-method call of `name` reaches (the
// class's rename of the name taken), or null; an entry's parsed signature; and the entry's call
// with plain positional arguments, bound as a special-method call binds them.
const NativeMethod* native_special_entry(const NativeObject& n, std::string_view name);
const Signature& native_entry_signature(const NativeMethod& entry);
VmResult<Value> call_native_special(Machine& m, const NativeMethod& entry, const Signature& signature,
                                    Value receiver, std::span<const Value> args);
// BINARY (in place only with a native object on the left), COMPARE (but `is` and `in`) and
// UNARY (but `not`) of operands of which one is a native object and neither an instance,
// exception or class: answered into `out`
// through the operand classes' own entries, in the order and with the NotImplemented handling
// of the general path. False, with nothing called, when that path must decide.
bool native_operator(Machine& m, uint16_t code, uint8_t op, Value left, Value right,
                     VmResult<Value>& out);

// The script function (borrowed) that the class of instance `self` finds for `name`, when
// that is a plain function; none otherwise.
std::optional<Value> plain_special_method(Machine& m, Value self, std::string_view name);

// `first` (when given) followed by `rest`, without allocating for the usual few.
class PrependedArgs {
 public:
  PrependedArgs(std::optional<Value> first, std::span<const Value> rest) {
    n_ = rest.size() + (first ? 1 : 0);
    if (n_ > kInline) large_.resize(n_);
    Value* out = n_ > kInline ? large_.data() : small_;
    if (first) *out++ = *first;
    for (Value v : rest) *out++ = v;
  }
  std::span<const Value> span() const { return {n_ > kInline ? large_.data() : small_, n_}; }
  operator std::span<const Value>() const { return span(); }

 private:
  static constexpr size_t kInline = 9;
  Value small_[kInline];
  std::vector<Value> large_;
  size_t n_ = 0;
};

// The host forms of argument values.
std::vector<HostValue> values_to_host(Machine& m, std::span<const Value> values);

// call_builtin with keywords that already are (name, value) pairs of the host's form: what a
// keyword call of a builtin value passes, without a second list of them.
VmResult<Value> call_builtin_keywords(Machine& m, BuiltinId id, std::span<const Value> args,
                                      std::span<const ValueKeyword> kwargs);
// sorted(arg, key=..., reverse=...) of a builtin list, tuple or set, or of the library
// frozenset while its walk is its set's, with no keywords but those two (reverse a bool or
// an int): the sorted list, or the key function's error; nullopt leaves the call to the
// general path, which nothing has touched.
std::optional<VmResult<Value>> sorted_with_keywords(Machine& m, Value arg, std::span<const ValueKeyword> kwargs);

// The extended instructions that may run script code: CALL_OBJ and CALL_METHOD (operand byte
// `c`), GETATTR and SETATTR (a name index), GETITEM, SETITEM and DELITEM, BINARY, UNARY and
// COMPARE (operator byte `op`), and UNBOX_TRUTH.
VmResult<void> exec_call_obj(Machine& m, uint8_t c);
// A call of functools' cache wrapper (its class's own __call__ marked lru_call) with the n
// positional arguments above it on the stack, answered from the wrapper's `_cache` when the
// arguments' tuple is a key there and `_typed` is False: the hit is counted in `_hits`, the
// entry moves to the end when `_maxsize` is not None, and the result takes the callee's slot.
// False, with nothing changed, for everything the script __call__ must run (a miss among them).
bool lru_cache_hit(Machine& m, uint64_t callee_at, uint32_t n);
VmResult<void> exec_call_method(Machine& m, uint16_t name_index, uint8_t c);
// CALL_METHOD on an instance whose own attributes and class order hold nothing of the name
// (what the site's cache found in this class epoch): the method of the builtin value it wraps,
// as the attribute read would bind it, with no bound method made; anything else goes to
// exec_call_method.
VmResult<void> exec_wrapped_method_call(Machine& m, uint16_t name_index, uint8_t c);
// set.add(x), set.discard(x) or set.remove(x) (`method` Add, Discard or Remove) of an exact
// set's table with an element that hashes without script code and needs no hash registered:
// done in place, true. False changes nothing and leaves the call to the general path, which
// raises for an unhashable element or an absent one removed, and turns a set element into
// its frozenset. Out of line, so that the run loop keeps one call here.
[[gnu::noinline]] bool set_element_method(Heap& heap, DictTable& table, BuiltinMethodCode method, Value item);
// CALL_METHOD on a module: the site's cache remembers which function the name reaches (a
// module's own attributes never change), so the call skips the search by name. Anything the
// cache cannot answer goes to exec_call_method.
inline constexpr uint64_t kModuleCallEpoch = ~uint64_t{0} - 1;
inline constexpr uint32_t kModuleCallGeneral = 0x100;
inline constexpr uint32_t kModuleCallRow = 0x101;
inline constexpr uint32_t kModuleCallNative = 0x102;
VmResult<void> exec_module_call(Machine& m, InlineCache& ic, uint16_t name_index, uint8_t c);
// CALL_METHOD on a str with positional arguments, its method known by number (StrMethod, not
// None): the method runs with no search by name. Keywords, generator arguments and arguments of
// script classes go to exec_call_method.
VmResult<void> exec_str_method_call(Machine& m, uint8_t method, uint16_t name_index, uint8_t c);
// CALL_METHOD on an exact list with positional arguments, its method known by number and
// direct for them (list_call_is_direct): the method runs with no search by name. Anything else
// goes to exec_call_method.
VmResult<void> exec_list_method_call(Machine& m, ListMethodCode method, uint16_t name_index, uint8_t c);
// CALL_OBJ of a bound method of an exact list (`append = xs.append; append(x)`) whose method,
// found when the bound method was made, is direct for the `n` positional arguments above the
// callee at `callee_at`: the method runs with no search by name and its result takes the
// callee's slot. Other for any other callee, with the stack as it was; Failed with the
// method's error in `err`.
enum class BoundListCall : uint8_t { Done, Failed, Other };
BoundListCall exec_bound_list_method(Machine& m, uint64_t callee_at, uint32_t n, PyErr* err);
// CALL_METHOD on a native object without keywords: the method of its class is called
// directly (found through the class's method table); any other name goes to exec_call_method.
VmResult<void> exec_native_method_call(Machine& m, InlineCache& ic, uint16_t name_index, uint8_t c);
// The mark of a CALL_METHOD cache holding a native method: its epoch is then the native class's
// identity and its target the method's entry.
inline constexpr uint32_t kNativeMethodFound = 0x4E40;
// call_native_method with the site's cache (none: found by name every time).
std::optional<VmResult<Value>> call_native_method_at(Machine& m, InlineCache* ic, Value receiver,
                                                     std::string_view name,
                                                     std::span<const Value> args,
                                                     std::span<const KeywordArg> kwargs);
VmResult<void> exec_getattr(Machine& m, uint16_t name_index);
// GETATTR through a property whose getter the instruction's cache found: the getter runs in
// place over the instance on the stack, as exec_getattr runs it; a getter that cannot be
// entered so leaves the read to exec_getattr.
VmResult<void> call_property_getter(Machine& m, Value getter, uint16_t name_index);
VmResult<void> exec_setattr(Machine& m, uint16_t name_index);
VmResult<void> exec_item(Machine& m, uint16_t code);
VmResult<void> exec_operator(Machine& m, uint16_t code, uint8_t op);
// `in` (op 8) or `not in` (op 9) of an item in a builtin dict, set, list or tuple when no
// script code can run: the answer as 0 or 1, or -1 for the general path. Out of line, so
// that the run loop's compares keep one call here.
[[gnu::noinline]] int builtin_membership(Heap& heap, uint8_t op, Value a, Value b);
// The set an instance of the library frozenset holds, borrowed, when `in` of it would ask that
// set alone; the zero word for every other value.
Value frozenset_items(Machine& m, Value v);
// A dict lookup of `key` in `table` when it runs no script code and needs no hash registered
// first, for a key that is not a small int, str or other self-keyed value: a float or bool as
// it is, a tuple of plainly keyed items as it is, and an instance of a tuple or str subclass
// whose classes define neither __eq__ nor __hash__ through the value it wraps (whose kept key
// the lookup then uses). Any other key is answered as unhashable, which sends the caller to
// the general path. Out of line: the run loop calls it on its rarer keys only.
[[gnu::noinline]] DictLookup plain_probe_lookup(Machine& m, const DictTable& table, Value key);
VmResult<void> exec_unbox_truth(Machine& m);
// BUILD_DICT (dict) and BUILD_SET of the `n` entries on top of the stack.
VmResult<void> exec_build_table(Machine& m, uint16_t n, bool dict);
// A call that bind_keyword_call bound in place: the function to enter (one reference of its
// own, which the caller drops once the frame holds the function's cells), its code and record,
// the slot of its first parameter, and whether a class call's new instance waits in the slot
// below (the frame is then an __init__ frame). A data class's call made without a frame has
// `done` instead: its instance pushed in the callee's place, or the error it raised.
struct KeywordEntry {
  Value function;
  const FunctionCode* code = nullptr;
  const FunctionRecord* rec = nullptr;
  uint64_t params_at = 0;
  bool init = false;
  std::optional<VmResult<void>> done;
};
// CALL_OBJ (method false) or CALL_METHOD (name index, operand byte `c` with the keyword flag)
// whose keywords are the `npairs` (name, value) pairs BUILD_DICT would have turned into the
// dict on top of the stack; with no pairs (and no keyword flag) a positional call of a
// function with keyword-only parameters or *args. A script callee whose parameters take these
// arguments as they are gets them bound in place without entering it: they then fill its
// parameter slots and m.top is past them. `ic`, for a method call, is the CALL_METHOD's cache;
// a method call of a script module's function is bound as a call of the module's value of
// that name (its spot kept in `ic`). `plan`, when given, is the call site's binding plan: the
// keywords go where it says when the callee's parameters and the names are the ones it was
// made for, and it is made again from any other call the site binds.
// False, with nothing changed, when the general path must decide.
bool bind_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index, uint8_t c,
                       InlineCache* ic, KeywordPlan* plan, KeywordEntry* out);
// What `module.name` reads when `module` (a script module) has an object global or a function
// of that name, as script_module_getattr finds it: a borrowed value, read from the module on
// every call (a rebinding is seen at once); the name's spot is kept in `ic`, when given. None
// when the attribute read must answer.
inline constexpr uint64_t kModuleGlobalEpoch = ~uint64_t{0} - 2;
std::optional<Value> script_module_callee(Machine& m, InlineCache* ic, Value module,
                                          uint16_t name_index);
// __apply__(callable, list or tuple, dict of str keys) at `base`, the top four words: the
// callable, the sequence's items and the dict's (name, value) pairs take their place, as a
// call with keyword pairs on the stack would have them (`npairs` pairs, operand byte `c`), so
// bind_keyword_call or the general keyword call takes it on. False, with nothing changed, for
// any other shape: __apply__ itself then decides.
bool spread_apply_call(Machine& m, uint64_t base, uint32_t* npairs, uint8_t* c);
// Such a call of a builtin, or of a method of a builtin value (a str, list, dict …): the pairs
// go to it as its keywords as they stand, with no dict between. False, with nothing changed,
// for any other callee, and for pairs whose names are not distinct texts.
bool native_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index, uint8_t c,
                         VmResult<void>* out);
// The general path of such a call: the dict of the pairs, then CALL_OBJ or CALL_METHOD.
VmResult<void> exec_keyword_call_general(Machine& m, uint32_t npairs, bool method,
                                         uint16_t name_index, uint8_t c);
// The hash test of every `stride`-th of the `count` slots from `base` (dict keys, set elements).
VmResult<void> hash_test_keys(Machine& m, uint64_t base, uint64_t count, uint64_t stride);
// An exception class of a script called without arguments; anything but an exception is the
// TypeError of RAISE.
VmResult<Value> instantiate_exception_class(Machine& m, Value cls);

// The shared name a code object's name table holds at `index` (empty beyond the table).
std::string_view code_name(const Machine& m, uint16_t module, uint16_t index);

}  // namespace vorara_max
