// The instruction cycle shared by every run loop: cancellation, debugger and collector checks,
// fetch and validation, computed-goto dispatch over the core instructions, the inline fast
// paths of the most frequent extended instructions, and unwinding of instruction errors.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "machine/calls_internal.h"
#include "machine/inline_builtins.h"
#include "machine/loop_ops.h"
#include "machine/internal.h"
#include "machine/iter_fast.h"
#include "machine/object_builtins_internal.h"
#include "modules/collections.h"
#include "vorara-max/machine/debug_hook.h"
#include "vorara-max/machine/field_methods.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/cont/str_index.h"
#include "vorara-max/cont/view.h"
#include "vorara-max/dict.h"
#include "vorara-max/gc.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/truth.h"
#include "vorara/isa.h"
#include "vorara/num.h"

namespace vorara_max {

namespace {

using vorara::ExtOp;
using vorara::Op;

// Drops the reference an owned stack word holds: the count alone decides, and only the last
// release asks whether the slot is live (release_last), as every other release does.
[[gnu::always_inline]] inline void release_owned_word(Heap& heap, uint64_t word) {
  const uint64_t i = word - Value::kTagHandle;
  if (i >= heap.slots.size()) return;
  HeapSlot& s = heap.slots[i];
  if (s.refcount >= 2) [[likely]] {
    --s.refcount;
    return;
  }
  release_last(heap, static_cast<uint32_t>(i));
}

// What the dispatch table sends each opcode to.
enum Handler : uint8_t {
  H_UNDEFINED,
  H_NOP,
  H_POP,
  H_DUP,
  H_CONST32,
  H_CONST_F64,
  H_NO_PORTS,
  H_LOAD_LOCAL,
  H_STORE_LOCAL,
  H_LOAD_GLOBAL,
  H_STORE_GLOBAL,
  H_JUMP,
  H_JUMP_IF_FALSE,
  H_JUMP_IF_TRUE,
  H_CALL,
  H_RET,
  H_FOR_PREP,
  H_FOR_NEXT,
  H_NATIVE_CALL,
  H_DELAY,
  H_UNARY,
  H_BINARY,
  H_ADD_INT,
  H_SUB_INT,
  H_LT_S32,
  H_LE_S32,
  H_GT_S32,
  H_GE_S32,
  H_EQ_S32,
  H_NE_S32,
  H_WRAP_I32,   // ADD_I32, SUB_I32 and MUL_I32, which wrap
  H_MUL_INT,
  H_MOD_INT,    // MOD_INT and MOD_I32
  H_ARITH_F64,  // ADD_F64, SUB_F64 and MUL_F64
  H_EXT,
  // Extended instructions with inline fast paths.
  H_X_LOAD_CONST,
  H_X_LOAD_NONE,
  H_X_BOX_INT,
  H_X_UNBOX_TRUTH,
  H_X_BINARY,
  H_X_COMPARE,
  H_X_GETATTR,
  H_X_FOR_ITER,
  H_X_LOAD_BUILTIN,
  H_X_CALL_OBJ,
  H_X_LOAD_TRUE,
  H_X_LOAD_FALSE,
  H_X_BOX_BOOL,
  H_X_BOX_F64,
  H_X_UNBOX_INT,
  H_X_UNBOX_F64,
  H_X_GETITEM,
  H_X_SETITEM,
  H_X_LOAD_DEREF,
  H_X_STORE_DEREF,
  H_X_CALL_METHOD,
  H_X_SETATTR,
  H_X_BUILD_DICT,
  H_X_CONST_TUPLE,
  H_X_YIELD,
  H_X_BUILD_SEQ,
  H_X_UNPACK,
  H_X_GET_ITER,
  H_X_YIELD_FROM,
  H_X_BUILD_SLICE,
  H_X_UNARY,
  // Pairs and triples of instructions the decoder found, run as one (loop.cpp, "fused").
  H_F_CONST_INT,
  H_F_COMPARE_JUMP,
  H_F_TRUTH_JUMP,
  H_F_BINARY_STORE,
  H_F_FOR_STORE,
  H_F_SETATTR_POP,
  H_F_SETITEM_POP,
  H_F_LOAD_LOAD,
  H_F_LOAD_GETATTR,
  H_F_STORE_LOAD,
  H_F_LOCAL_ITEM,
  H_F_LOCAL_STEP,
  H_F_LOCAL_SETITEM,
  H_F_ITEM_SETITEM,
  H_F_CONST_FLOAT,
  H_F_LOAD_BINARY,
  H_F_LOADS_BINARY,
  H_F_LOCAL_CONST,
  H_F_LOCAL_CONST_JUMP,
  H_F_LOADS_COMPARE_JUMP,
  H_F_LOCAL_CONST_ITEM,
  H_F_ATTR_TRUTH_JUMP,
  H_F_ATTR_COMPARE_JUMP,
  H_F_ATTR_STEP,
  H_F_ATTR_STORE,
  H_F_ITEM_TRUTH_JUMP,
  H_F_LOCAL_ITEM_JUMP,
  H_F_ATTR_CONST_JUMP,
  H_F_FCONST_BINARY,
  H_F_FCONST_COMPARE_JUMP,
  H_F_LOCAL_FCONST,
  H_F_LOCAL_FCONST_JUMP,
  H_F_BINARY_SETITEM,
  H_F_ITEM_UPDATE,
  H_F_BINARY_SETATTR,
  H_F_ITEMS_BINARY,
  H_F_ICONST_BINARY,
  H_F_ITER_STORE,
  H_F_TYPE_LOCAL,
  H_F_GETATTR_LOCAL,
  H_F_CONST_TUPLE,
  H_F_LOCAL_UNPACK,
  H_F_SLICE_ITEM,
  H_F_TEST_POP,
  H_F_TRUTH_NOT,
  H_F_LOCAL_NONE_JUMP,
  H_F_ITER_UNPACK,
  H_F_APPEND_POP,
  H_F_SUPER_METHOD,
  H_F_SEQ_UNPACK,
  H_F_SEQ_REVERSE,
  H_F_LOCALS_APPEND,
  H_F_LOCALS_APPEND_JUMP,
  H_F_COMPARE_STORE,
  H_F_LOCAL_CONST_ITEM_JUMP,
  H_F_SLICE_COPY,
  // The records inside an instruction and the one past the end of the code.
  H_MID,
  H_PAST_END,
  H_COUNT,
};

inline constexpr uint16_t kExtCodeLimit = 0x700;

// A CALL_METHOD's note on a super object: `target` is the function record the resolution order
// of the instance's class `key` gives after the defining class `owner` in `epoch`. It is kept
// without kClassLooked, so the instance paths never take it for theirs.
inline constexpr uint32_t kSuperLooked = 1u << 9;
// A CALL_METHOD's note on a class receiver (Point.origin(), Base.__init__(self, ...)): `key` is
// the class's slot, and `owner`/`index` where its lookup found the name in `epoch`.
inline constexpr uint32_t kUnboundOnClass = 1u << 10;

struct DispatchTable {
  uint8_t handler[256];
  uint8_t ext_handler[kExtCodeLimit];
  DispatchTable() {
    std::memset(handler, H_UNDEFINED, sizeof handler);
    std::memset(ext_handler, H_EXT, sizeof ext_handler);
    auto set_ext = [&](ExtOp op, Handler h) { ext_handler[static_cast<uint16_t>(op)] = h; };
    set_ext(ExtOp::LOAD_CONST_OBJ, H_X_LOAD_CONST);
    set_ext(ExtOp::LOAD_NONE, H_X_LOAD_NONE);
    set_ext(ExtOp::BOX_INT, H_X_BOX_INT);
    set_ext(ExtOp::BOX_I32, H_X_BOX_INT);
    set_ext(ExtOp::UNBOX_TRUTH, H_X_UNBOX_TRUTH);
    set_ext(ExtOp::BINARY, H_X_BINARY);
    set_ext(ExtOp::COMPARE, H_X_COMPARE);
    set_ext(ExtOp::GETATTR, H_X_GETATTR);
    set_ext(ExtOp::FOR_ITER, H_X_FOR_ITER);
    set_ext(ExtOp::GET_ITER, H_X_GET_ITER);
    set_ext(ExtOp::LOAD_BUILTIN, H_X_LOAD_BUILTIN);
    set_ext(ExtOp::CALL_OBJ, H_X_CALL_OBJ);
    set_ext(ExtOp::LOAD_TRUE, H_X_LOAD_TRUE);
    set_ext(ExtOp::LOAD_FALSE, H_X_LOAD_FALSE);
    set_ext(ExtOp::BOX_BOOL, H_X_BOX_BOOL);
    set_ext(ExtOp::BOX_F64, H_X_BOX_F64);
    set_ext(ExtOp::UNBOX_INT, H_X_UNBOX_INT);
    set_ext(ExtOp::UNBOX_I32, H_X_UNBOX_INT);
    set_ext(ExtOp::UNBOX_F64, H_X_UNBOX_F64);
    set_ext(ExtOp::GETITEM, H_X_GETITEM);
    set_ext(ExtOp::SETITEM, H_X_SETITEM);
    set_ext(ExtOp::LOAD_DEREF, H_X_LOAD_DEREF);
    set_ext(ExtOp::STORE_DEREF, H_X_STORE_DEREF);
    set_ext(ExtOp::CALL_METHOD, H_X_CALL_METHOD);
    set_ext(ExtOp::SETATTR, H_X_SETATTR);
    set_ext(ExtOp::BUILD_DICT, H_X_BUILD_DICT);
    set_ext(ExtOp::YIELD, H_X_YIELD);
    set_ext(ExtOp::YIELD_FROM, H_X_YIELD_FROM);
    set_ext(ExtOp::BUILD_TUPLE, H_X_BUILD_SEQ);
    set_ext(ExtOp::BUILD_LIST, H_X_BUILD_SEQ);
    set_ext(ExtOp::UNPACK, H_X_UNPACK);
    set_ext(ExtOp::BUILD_SLICE, H_X_BUILD_SLICE);
    set_ext(ExtOp::UNARY, H_X_UNARY);
    // Typed arithmetic is recognised by its stack effect: one word in and one out is a
    // unary operation, two in and one out a binary one.
    for (const vorara::CoreRow& row : vorara::core_table()) {
      const vorara::StackEffect& e = row.effect;
      if (e.dynamic || e.push_count != 1) continue;
      if (e.pop_count == 1) handler[row.opcode] = H_UNARY;
      if (e.pop_count == 2) handler[row.opcode] = H_BINARY;
    }
    auto set = [&](Op op, Handler h) { handler[static_cast<uint8_t>(op)] = h; };
    set(Op::NOP, H_NOP);
    set(Op::POP, H_POP);
    set(Op::DUP, H_DUP);
    set(Op::CONST_I32, H_CONST32);
    set(Op::CONST_F32, H_CONST32);
    set(Op::CONST_F64, H_CONST_F64);
    set(Op::CONST_STR, H_NO_PORTS);
    set(Op::PORT_READ, H_NO_PORTS);
    set(Op::PORT_WRITE, H_NO_PORTS);
    set(Op::PORT_CALL, H_NO_PORTS);
    set(Op::LOAD_LOCAL, H_LOAD_LOCAL);
    set(Op::STORE_LOCAL, H_STORE_LOCAL);
    set(Op::LOAD_GLOBAL, H_LOAD_GLOBAL);
    set(Op::STORE_GLOBAL, H_STORE_GLOBAL);
    set(Op::JUMP, H_JUMP);
    set(Op::JUMP_IF_FALSE, H_JUMP_IF_FALSE);
    set(Op::JUMP_IF_TRUE, H_JUMP_IF_TRUE);
    set(Op::CALL, H_CALL);
    set(Op::RET, H_RET);
    set(Op::FOR_PREP, H_FOR_PREP);
    set(Op::FOR_NEXT, H_FOR_NEXT);
    set(Op::NATIVE_CALL, H_NATIVE_CALL);
    set(Op::DELAY, H_DELAY);
    set(Op::ADD_INT, H_ADD_INT);
    set(Op::SUB_INT, H_SUB_INT);
    set(Op::LT_S32, H_LT_S32);
    set(Op::LE_S32, H_LE_S32);
    set(Op::GT_S32, H_GT_S32);
    set(Op::GE_S32, H_GE_S32);
    set(Op::EQ_S32, H_EQ_S32);
    set(Op::NE_S32, H_NE_S32);
    set(Op::ADD_I32, H_WRAP_I32);
    set(Op::SUB_I32, H_WRAP_I32);
    set(Op::MUL_I32, H_WRAP_I32);
    set(Op::MUL_INT, H_MUL_INT);
    set(Op::MOD_INT, H_MOD_INT);
    set(Op::MOD_I32, H_MOD_INT);
    set(Op::ADD_F64, H_ARITH_F64);
    set(Op::SUB_F64, H_ARITH_F64);
    set(Op::MUL_F64, H_ARITH_F64);
    handler[vorara::kExtPrefix] = H_EXT;
  }
};

const DispatchTable& dispatch_table() {
  static const DispatchTable table;
  return table;
}

// Encoded lengths of the instructions the fused forms step over. The instruction set fixes them
// per opcode, so a fused handler finds its followers (and the instruction after it) at constant
// distances: reading each record's length instead puts a chain of dependent loads ahead of the
// next dispatch and of every operand read on the way.
constexpr uint8_t kLoadLocalLen = 2;   // LOAD_LOCAL, STORE_LOCAL
constexpr uint8_t kConstI32Len = 5;
constexpr uint8_t kJumpLen = 3;        // JUMP, JUMP_IF_FALSE, JUMP_IF_TRUE
constexpr uint8_t kBareLen = 1;        // POP, DUP, NOP
// COMPARE's operators `is` and `is not`.
constexpr uint8_t kCompareIs = 6;
constexpr uint8_t kCompareIsNot = 7;
constexpr uint8_t kGlobalLen = 3;      // LOAD_GLOBAL, STORE_GLOBAL
constexpr uint8_t kForNextLen = 4;
// The extended rows without operands: the boxes and unboxes, GETITEM, SETITEM, LOAD_NONE,
// LOAD_TRUE and LOAD_FALSE.
constexpr uint8_t kExtLen = 3;
constexpr uint8_t kExtU8Len = 4;       // BINARY, COMPARE
// The extended rows with one u16 operand: GETATTR, SETATTR, LOAD_CONST_OBJ, LOAD_BUILTIN.
constexpr uint8_t kAttrLen = 5;

inline uint16_t u16_of(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint16_t u16_at(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline int16_t i16_at(const uint8_t* p) {
  return static_cast<int16_t>(u16_at(p));
}
inline uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t u64_at(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The position a small-int index (negative ones from the end) names among `len` items.
[[gnu::always_inline]] inline bool item_position(Value key, size_t len, size_t* at) {
  if (!key.is_small_int()) return false;
  int64_t i = key.as_small_int();
  if (i < 0) i += static_cast<int64_t>(len);
  if (i < 0 || i >= static_cast<int64_t>(len)) return false;
  *at = static_cast<size_t>(i);
  return true;
}

// A dict key found by its value or its identity alone, with no script __hash__ or __eq__ to
// ask and nothing to register: a small int, a str, None, or a class, builtin or function
// (these hash by identity).
[[gnu::always_inline]] inline bool plain_dict_key(const Heap& heap, Value key) {
  if (key.is_small_int()) return true;
  const HeapKind k = heap_kind(heap, key);
  if (k == HeapKind::Str) return true;
  return key.is_none() || k == HeapKind::Class || k == HeapKind::Builtin || k == HeapKind::Function;
}

// The truth of a builtin heap value that needs no method: a str's at hand, any other's asked.
[[gnu::always_inline]] inline bool heap_value_truth(const Heap& heap, Value v) {
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return !s->text.empty();
  return value_truth_builtin(heap, v);
}

// The item GETITEM reads from a list or tuple at a small-int index in range, or from a dict
// at a plain key it holds (borrowed); false when the general path must answer.
[[gnu::always_inline]] inline bool builtin_item(const Heap& heap, Value container, Value key,
                                                Value* out) {
  const HeapSlot* cs = heap_slot(heap, container);
  if (!cs) return false;
  SeqItems seq = nullptr;
  if (const ListObject* list = std::get_if<ListObject>(&cs->object)) seq = &list->items;
  else if (const TupleObject* tuple = std::get_if<TupleObject>(&cs->object)) seq = &tuple->items;
  if (seq) {
    size_t at = 0;
    if (!item_position(key, seq->size(), &at)) return false;
    *out = (*seq)[at];
    return true;
  }
  if (const DictObject* dict = std::get_if<DictObject>(&cs->object)) {
    // A record of numbers is read as plainly, with no script code to ask.
    const Value* found = plain_dict_key(heap, key) ? dict_find(heap, dict->table, key)
                                                   : dict_record_find(heap, dict->table, key);
    if (!found) return false;
    *out = *found;
    return true;
  }
  return false;
}

// The operands of a fused form that begins LOAD_LOCAL x, CONST_I32 k, BOX_INT at `ip`: the
// local's word, the small int k, and the record of the instruction after the BOX_INT.
[[gnu::always_inline]] inline const DecodedInstruction* local_and_constant(
    const DecodedInstruction* ip, const uint64_t* locals, Value* x, Value* k) {
  const DecodedInstruction* constant = ip + kLoadLocalLen;
  *x = Value::from_bits(locals[ip->operand[0]]);
  *k = Value::small_int(static_cast<int32_t>(u32_at(constant->operand)));
  return constant + kConstI32Len + kExtLen;
}

// A yielding generator frame's stack segment [ls, ls + height) and its handlers go into its
// generator, which then waits at `resume_pc`. The saved slots are sized once and then filled,
// so they keep their places from one yield to the next; the stack's slots own nothing after.
[[gnu::always_inline]] inline void save_yielding_frame(GeneratorState* st, CallFrame* f,
                                                       uint64_t* W, uint8_t* OWN, uint64_t ls,
                                                       uint64_t height, uint64_t resume_pc) {
  if (st->slots.size() != height) [[unlikely]]
    st->slots.resize(height);
  uint64_t* const saved_words = st->slots.words();
  uint8_t* const saved_owned = st->slots.owned_flags();
  const uint64_t* const words = W + ls;
  uint8_t* const owns = OWN + ls;
  for (uint64_t i = 0; i < height; ++i) {
    saved_words[i] = words[i];
    saved_owned[i] = owns[i];
    owns[i] = 0;
  }
  if (!f->handlers.empty()) [[unlikely]] {
    st->handlers = std::move(f->handlers);
    for (HandlerRecord& h : st->handlers) h.stack_height -= ls;
    st->blocks_held = 1;
  }
  st->pc = resume_pc;
  st->state = 1;
}

// Whether the top frame, marked as a for loop's generator frame, ends its run here: the run is
// the innermost one, of that frame, with its state and loop exit, and the generator has no
// handlers and no saved slot that owns anything (finish_generator's plain case).
[[gnu::always_inline]] inline bool for_loop_generator_ends_here(const Machine& m) {
  if (m.generator_runs.empty()) return false;
  const GeneratorRun& run = m.generator_runs.back();
  const GeneratorState* const st = run.state;
  if (run.frame_index + 1 != m.frames.size() || run.for_exit == kNoForExit || !st ||
      !st->handlers.empty())
    return false;
  const uint8_t* const owned = st->slots.owned_flags();
  for (size_t i = 0, n = st->slots.size(); i < n; ++i)
    if (owned[i] != 0) return false;
  return true;
}

// Whether the top frame is the generator frame of the innermost run that collects its items.
[[gnu::always_inline]] inline bool collecting_here(const Machine& m) {
  return !m.generator_runs.empty() && m.generator_runs.back().collected != nullptr &&
         m.generator_runs.back().frame_index + 1 == m.frames.size();
}

// Whether the yield of the top frame, whose mark is `mark`, is this loop's to finish: the frame
// of a for loop's, a YIELD_FROM's or a send()/__next__() call's generator, or the frame native
// code resumed at the base of this run.
[[gnu::always_inline]] inline bool yield_runs_here(const Machine& m, uint8_t mark, size_t base_frames) {
  if (mark > kFrameCalledGenerator || (mark != 0 && mark < kFrameForLoopGenerator) ||
      m.generator_runs.empty())
    return false;
  const GeneratorRun& run = m.generator_runs.back();
  return run.frame_index + 1 == m.frames.size() &&
         (mark != 0 || (run.for_exit == kNoForExit && run.frame_index == base_frames));
}

// The entry of the attribute an instance holds itself, where the GETATTR or SETATTR whose
// cache is `ic` last found it, when that instruction has seen the instance's class free of
// hooks and descriptors in the current class epoch: the kind of the slot, the class word and
// the epoch compared, then the entry's name against the one the cache keeps. Null otherwise.
// A GETATTR's hit paths answer for its second class (alt_key) too, so that a site reading own
// attributes of instances of two classes in turn never misses; cached_own_entry_of_key asks for
// the entry's class alone, for a caller that relies on what the cache noted of that class.
[[gnu::always_inline]] inline AttrEntry* cached_own_entry(Heap& heap, const InlineCache& ic,
                                                         Value obj) {
  InstanceObject* inst = heap_get<InstanceObject>(heap, obj);
  if (!inst) return nullptr;
  // An instance's class word is always a class's handle, so its slot alone is compared.
  const uint32_t cls = inst->cls.slot();
  if (__builtin_expect(cls != ic.key, 0) && cls != ic.alt_key) return nullptr;
  if (ic.epoch != heap.class_epoch || ic.index >= inst->attrs.size()) return nullptr;
  AttrEntry& e = inst->attrs[ic.index];
  return e.name == ic.name ? &e : nullptr;
}
[[gnu::always_inline]] inline AttrEntry* cached_own_entry_of_key(Heap& heap, const InlineCache& ic,
                                                                Value obj) {
  InstanceObject* inst = heap_get<InstanceObject>(heap, obj);
  if (!inst || inst->cls.slot() != ic.key || ic.epoch != heap.class_epoch ||
      ic.index >= inst->attrs.size())
    return nullptr;
  AttrEntry& e = inst->attrs[ic.index];
  return e.name == ic.name ? &e : nullptr;
}
// Makes class slot `cls`, found plain in the current epoch, the entry of a GETATTR's or
// SETATTR's cache whose entry held `prev` (the entry as it was before the refill): the class
// the entry held, when it was plain in this epoch too, becomes the second class.
inline void note_alt_key(InlineCache& ic, const InlineCacheEntry& prev, uint64_t epoch) {
  ic.alt_key = prev.epoch == epoch && (prev.checked & kClassPlain) != 0 && prev.key != ic.key
                   ? prev.key
                   : kNoAltKey;
}
// Whether the instance's class `cls` is the second class of a GETATTR's or SETATTR's cache that
// has noted nothing beyond the plain check of its class (an own-attribute site): the two swap,
// so that the hit paths answer for the instances of that class from now on, while a site
// that sees the two classes in turn pays this small step at each change.
inline bool swap_to_alt_key(InlineCache& ic, uint32_t cls, uint64_t epoch) {
  if (cls != ic.alt_key || ic.epoch != epoch || ic.checked != kClassPlain) return false;
  ic.alt_key = ic.key;
  ic.key = cls;
  return true;
}
[[gnu::always_inline]] inline const Value* cached_own_attr(Heap& heap, const InlineCache& ic,
                                                          Value obj) {
  const AttrEntry* e = cached_own_entry(heap, ic, obj);
  return e ? &e->value : nullptr;
}

// Plain data read through the class a GETATTR's cache noted it for in this epoch (an enum-like
// constant, Direction.FORWARD): the value where the owner keeps it, read again each time (a
// plain data store in place keeps the epoch). Null when the cache holds no such note for `obj`
// (an instance kept as the attribute is getattr_uncached's to check). No other class can stand
// at the noted slot in the epoch: making a class starts another.
[[gnu::always_inline]] inline const Value* cached_class_data(const Heap& heap, const InlineCache& ic,
                                                            Value obj) {
  if (ic.checked != kClassData || !obj.is_handle() || ic.index != obj.slot() ||
      ic.epoch != heap.class_epoch || ic.target == nullptr)
    return nullptr;
  if (heap_kind(heap, obj) != HeapKind::Class) return nullptr;
  const ClassRecord* orec = static_cast<const ClassRecord*>(ic.target);
  if (ic.aux - 1 >= orec->attrs.size()) return nullptr;
  const AttrEntry& e = orec->attrs[ic.aux - 1];
  if (e.name != ic.name || !plain_class_data(heap, e.value)) return nullptr;
  return &e.value;
}

// The item at small-int index `key` of the list or tuple an instance of a builtin subclass
// wraps, when the index lies inside it; false for every other instance and index.
[[gnu::noinline]] bool wrapped_sequence_item(const Heap& heap, Value obj, Value key, Value* out) {
  const Value* wrapped = wrapped_vp_value(heap, obj);
  const HeapSlot* ws = wrapped ? heap_slot(heap, *wrapped) : nullptr;
  if (!ws) return false;
  SeqItems items = nullptr;
  if (ws->kind() == HeapKind::Tuple)
    items = &std::get<TupleObject>(ws->object).items;
  else if (ws->kind() == HeapKind::List)
    items = &std::get<ListObject>(ws->object).items;
  else
    return false;
  int64_t i = key.as_small_int();
  const int64_t n = static_cast<int64_t>(items.size());
  if (i < 0) i += n;
  if (i < 0 || i >= n) return false;
  *out = items[static_cast<size_t>(i)];
  return true;
}

// len() of an instance of a builtin subclass whose class defines neither __len__ nor __bool__:
// the size of the value it wraps, as the general call finds after looking for __len__; and of a
// library frozenset, its set's. False for every other argument, and for a size that is no
// small int.
[[gnu::noinline]] bool wrapped_len(Machine& m, Value obj, Value* out) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, obj);
  if (!inst || !class_record_of(m.heap, inst->cls)) return false;
  // The library frozenset's length is its set's, while its __len__ is the library's.
  if (const Value set = frozenset_whole_items(m, obj); set.bits != 0) {
    *out = Value::small_int(static_cast<int64_t>(std::get<SetObject>(heap_slot(m.heap, set)->object).table.size()));
    return true;
  }
  const Value* wrapped = wrapped_vp_value(m.heap, obj);
  if (!wrapped || *wrapped == obj || !class_truth_is_plain(m, inst->cls)) return false;
  const HeapKind kind = heap_kind(m.heap, *wrapped);
  if (kind == HeapKind::Instance || kind == HeapKind::Native) return false;
  const std::optional<uint64_t> n = builtin_len(m.heap, *wrapped);
  if (!n || *n > static_cast<uint64_t>(Value::kSmallIntMax)) return false;
  *out = Value::small_int(static_cast<int64_t>(*n));
  return true;
}

// The read a GETATTR's cache did not answer (out of line, so that the hit path keeps its values
// in registers): an instance's own attribute (the same shared name first, then equal bytes),
// unless its class has hooks or descriptors that the general path must consult, or else a
// class attribute read through the instance, found through the cache; methods (bound on
// reading), other descriptors and "__class__" take the general path (found false, value
// None). A property whose getter is a script function gives found false with the getter,
// which the loop runs in place; a namedtuple field's getter gives the item it would return.
// Fills the cache for the next read.
struct CachedRead {
  Value value;
  bool found;
};
// The namedtuple field a GETATTR's cache noted (kTupleField) of an instance of the class it
// noted it for, which holds nothing but the tuple it wraps: the item, as the field's getter
// would return it. False for any other object, which the miss path reads. The class epoch
// keeps the class's property, and so its getter, as they were when noted.
[[gnu::noinline]] bool cached_tuple_field(Machine& m, const InlineCache& ic, Value obj, Value* out) {
  const Heap& heap = m.heap;
  const InstanceObject* inst = heap_get<InstanceObject>(heap, obj);
  if (!inst || inst->cls.slot() != ic.key || ic.epoch != heap.class_epoch) return false;
  const AttrList& attrs = inst->attrs;
  if (attrs.size() != 1 || attrs[0].name != heap.vp_value_name) return false;
  const TupleObject* t = heap_get<TupleObject>(heap, attrs[0].value);
  const size_t item = static_cast<const FunctionRecord*>(ic.target)->tuple_item;
  if (!t || item == 0 || item > t->items.size()) return false;
  ++m.inline_cache_hits;
  *out = t->items[item - 1];
  return true;
}

[[gnu::noinline]] CachedRead getattr_uncached(Machine& m, const CodeObject& co, InlineCache& ic,
                                              uint16_t ni, Value obj) {
  constexpr CachedRead kGeneral{Value::none(), false};
  Heap& heap = m.heap;
  if (__builtin_expect(ni >= co.names.size(), 0)) return kGeneral;
  const SharedName name = co.names[ni];
  const InstanceObject* inst = heap_get<InstanceObject>(heap, obj);
  if (__builtin_expect(!inst, 0)) {
    // A script module's global or function (logging.DEBUG, time.time in library code): read
    // where the module keeps it, its spot kept in the cache, as the general read finds it.
    if (heap_kind(heap, obj) == HeapKind::ScriptModule) {
      if (const std::optional<Value> v = script_module_callee(m, &ic, obj, ni)) return {*v, true};
      return kGeneral;
    }
    // Plain data read through a class: the cache keeps where the name lives for that class in
    // this epoch, and the value is read there again (a plain data store in place keeps the
    // epoch). A site that reads instances keeps its entry for them.
    if (ic.checked == kClassData && obj.is_handle() && ic.index == obj.slot() &&
        ic.epoch == heap.class_epoch && heap_kind(heap, obj) == HeapKind::Class) {
      const ClassRecord* orec = class_record_of(heap, Value::handle(ic.owner));
      if (orec && ic.aux - 1 < orec->attrs.size() && orec->attrs[ic.aux - 1].name == name) {
        const Value v = orec->attrs[ic.aux - 1].value;
        if (plain_class_data(heap, v) || class_value_reads_as_is(m, v)) {
          ++m.inline_cache_hits;
          return {v, true};
        }
      }
    }
    Value v;
    uint32_t owner = 0;
    uint32_t index = 0;
    if (!class_data_read_at(m, name, obj, &v, &owner, &index)) return kGeneral;
    if ((ic.checked & kClassPlain) == 0) {
      ++m.inline_cache_misses;
      ic.key = kNoAltKey;
      ic.alt_key = kNoAltKey;
      ic.epoch = heap.class_epoch;
      ic.checked = kClassData;
      ic.index = obj.slot();
      ic.owner = owner;
      ic.aux = index + 1;
      ic.name = name;
      // The owner's record, for cached_class_data: the class read is alive (the instruction
      // has it at hand), and so is every class of its order.
      ic.target = class_record_of(heap, Value::handle(owner));
    }
    return {v, true};
  }
  const Value cls = inst->cls;
  swap_to_alt_key(ic, cls.slot(), heap.class_epoch);
  bool current = cls.bits == Value::handle(ic.key).bits && ic.epoch == heap.class_epoch &&
                 (ic.checked & kClassPlain) != 0;
  const InlineCacheEntry prev = ic;
  if (!current && ic.take_spare(cls.slot(), heap.class_epoch, kClassPlain)) {
    current = true;
    note_alt_key(ic, prev, heap.class_epoch);
  }
  if (!current) {
    const ClassRecord* crec = class_record_of(heap, cls);
    // A class with descriptors still reads an instance's own attribute straight when no
    // class of its order defines the name (no descriptor can answer first); the epoch
    // keeps that answer honest.
    if (__builtin_expect(crec && (crec->has_getattribute ||
                                  (crec->has_descriptors && class_lookup(m, cls, *name))), 0))
      return kGeneral;
    if (crec) {
      ++m.inline_cache_misses;
      if ((ic.checked & kClassPlain) != 0) ic.keep_as_spare(heap.class_epoch);
      ic.key = cls.slot();
      ic.epoch = heap.class_epoch;
      ic.checked = kClassPlain;
      ic.name = name;
      note_alt_key(ic, prev, heap.class_epoch);
      current = true;
    }
  }
  const AttrList& attrs = inst->attrs;
  const AttrEntry* found = nullptr;
  // A spare just taken keeps where its class's instances hold the name, as the entry does.
  if (current && ic.index < attrs.size() && attrs[ic.index].name == name) found = &attrs[ic.index];
  if (!found)
    for (const AttrEntry& e : attrs)
      if (e.name == name) {
        found = &e;
        break;
      }
  if (!found)
    for (const AttrEntry& e : attrs)
      if (*e.name == *name) {
        found = &e;
        break;
      }
  if (found) {
    ic.index = static_cast<uint32_t>(found - attrs.data());
    return {found->value, true};
  }
  if (__builtin_expect(!current, 0)) return kGeneral;
  if ((ic.checked & kClassLooked) == 0) {
    ic.checked |= kClassLooked;
    ic.aux = 0;  // the position + 1 of the attribute in its owner's list; 0: none
    uint32_t owner = 0;
    uint32_t position = 0;
    if (*name != "__class__" && class_lookup_at(m, cls, name, &owner, &position)) {
      ic.owner = owner;
      ic.aux = position + 1;
    }
  } else {
    ++m.inline_cache_hits;
  }
  if (__builtin_expect(ic.aux == 0, 0)) return kGeneral;
  const ClassRecord* orec = class_record_of(heap, Value::handle(ic.owner));
  if (!orec || ic.aux - 1 >= orec->attrs.size() || orec->attrs[ic.aux - 1].name != name)
    return kGeneral;
  const Value v = orec->attrs[ic.aux - 1].value;
  const HeapKind kind = heap_kind(heap, v);
  if (__builtin_expect(kind == HeapKind::Descriptor, 0)) {
    // A property whose getter is a script function: the loop runs the getter in place,
    // unless it is a namedtuple's field getter, whose item is the value read.
    const DescriptorObject* d = heap_get<DescriptorObject>(heap, v);
    const FunctionObject* getter =
        d->sort == DescriptorSort::Property ? heap_get<FunctionObject>(heap, d->first) : nullptr;
    if (!getter) return kGeneral;
    if (const size_t item = getter->record ? getter->record->tuple_item : 0; item != 0)
      if (const Value* wrapped = wrapped_vp_value(heap, obj))
        if (const TupleObject* t = heap_get<TupleObject>(heap, *wrapped); t && item <= t->items.size()) {
          if (attrs.size() == 1 && *name != "__vp_value__") {
            ic.checked |= kTupleField;
            ic.target = getter->record.get();
          }
          return {t->items[item - 1], true};
        }
    return {d->first, false};
  }
  if (__builtin_expect(kind == HeapKind::Function, 0)) return kGeneral;
  return {v, true};
}

// What a SETATTR whose cache has not seen this class in this epoch asks of the class `cls`:
// that it has no __setattr__ and no descriptor of the name (descriptors elsewhere in the
// class do not touch a name no class defines, as for GETATTR). When so, the cache keeps the
// answer with the instruction's name. Out of the run loop, as the calls here would otherwise
// keep the store's values in the loop's stack frame.
[[gnu::noinline]] bool setattr_class_plain(Machine& m, const CodeObject& co, InlineCache& ic,
                                           uint16_t ni, Value cls) {
  if (ni >= co.names.size()) return false;
  if (swap_to_alt_key(ic, cls.slot(), m.heap.class_epoch)) return true;
  const InlineCacheEntry prev = ic;
  // A store in a method that subclasses inherit sees instances of each of them in turn.
  if (ic.take_spare(cls.slot(), m.heap.class_epoch, kClassPlain)) {
    note_alt_key(ic, prev, m.heap.class_epoch);
    return true;
  }
  const ClassRecord* crec = class_record_of(m.heap, cls);
  if (!crec || crec->has_setattr || (crec->has_descriptors && class_lookup(m, cls, *co.names[ni])))
    return false;
  ++m.inline_cache_misses;
  if ((ic.checked & kClassPlain) != 0) ic.keep_as_spare(m.heap.class_epoch);
  ic.key = cls.slot();
  ic.epoch = m.heap.class_epoch;
  ic.checked = kClassPlain;
  ic.name = co.names[ni];
  note_alt_key(ic, prev, m.heap.class_epoch);
  return true;
}

// A SETATTR's new attribute `value` (whose reference it takes) for an instance that has none of
// the cache's name, unless the class has a property of that name (the epoch-keyed answer the
// cache keeps in `aux`): false leaves the store to the general path.
[[gnu::noinline]] bool setattr_add_looked(Machine& m, InlineCache& ic, InstanceObject& inst,
                                          Value value) {
  const SharedName name = ic.name;
  if ((ic.checked & kClassLooked) == 0) {
    ic.checked |= kClassLooked;
    ic.aux = 0;
    const std::optional<Value> found = class_lookup(m, inst.cls, *name);
    const DescriptorObject* d = found ? heap_get<DescriptorObject>(m.heap, *found) : nullptr;
    // "__class__" is no attribute of the list: its store changes the class.
    // Nor is a name the class's slots leave out: the general path refuses it.
    const ClassRecord* crec = class_record_of(m.heap, inst.cls);
    if ((!d || d->sort != DescriptorSort::Property) && *name != "__class__" &&
        !(crec && crec->refuses_attr(*name)))
      ic.aux = 2;
  }
  if (ic.aux != 2) return false;
  AttrList& attrs = inst.attrs;
  if (attrs.capacity() == 0) attrs.reserve(4);
  ic.index = static_cast<uint32_t>(attrs.size());
  attrs.push_back({name, value});
  return true;
}
// The store of a new attribute in a constructor, over and over: the cache's class has been
// asked about the name and the instance's buffer has room. Everything else, with the calls
// that make this function save registers, is setattr_add_looked's.
[[gnu::noinline]] bool setattr_add(Machine& m, InlineCache& ic, InstanceObject& inst, Value value) {
  if (__builtin_expect(inst.cls.slot() == ic.key && (ic.checked & kClassLooked) != 0 &&
                           ic.aux == 2,
                       1)) {
    const uint32_t at = static_cast<uint32_t>(inst.attrs.size());
    if (inst.attrs.push_back_within_capacity({ic.name, value})) {
      ic.index = at;
      return true;
    }
  }
  return setattr_add_looked(m, ic, inst, value);
}

// The code of a script function record that `arity` positional arguments (and its trailing
// defaults) fill completely: no star parameters, every parameter an object, and room for its
// cells after the parameters. Null when the general binding must decide, or the frame limit
// is reached. What does not depend on the arity is checked once and kept in the record.
// Whether `attrs` holds an entry named `name`: asked only when the summary's bit of the name is
// set, which other names' bits share now and then (their pointers decide).
[[gnu::noinline]] bool attrs_hold_name(const AttrList& attrs, SharedName name) {
  for (const AttrEntry& e : attrs)
    if (e.name == name) return true;
  return false;
}
[[gnu::noinline]] const FunctionCode* find_plain_code(const Machine& m, const FunctionRecord* rec) {
  if (rec->has_star || rec->module_index >= m.code_objects.size()) return nullptr;
  const CodeObject& code = *m.code_objects[rec->module_index];
  if (rec->function_index >= code.functions.size()) return nullptr;
  const FunctionCode& fn = code.functions[rec->function_index];
  if (!fn.object_params || rec->cells.size() > fn.local_types.size() - fn.param_count)
    return nullptr;
  rec->plain_code = &fn;
  return &fn;
}
// object.__new__(cls) for a script class that is no exception class, or the zero word when
// the builtin must answer. Kept out of the run loop's body.
[[gnu::noinline]] Value object_new_of_class(Machine& m, Value cls) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec || rec->has_exc_base) return Value{0};
  incref(m.heap, cls);
  return heap_new_instance(m.heap, cls);
}

// Inlined by force: every call of a plain function asks it, and a link that optimises the VM as
// a whole left it a call in the run loop.
[[gnu::always_inline]] inline const FunctionCode* plain_callee(const Machine& m,
                                                               const FunctionRecord* rec,
                                                               uint32_t arity) {
  if (!rec || m.frames.at_depth_limit()) return nullptr;
  const FunctionCode* fn = rec->plain_code;
  if (__builtin_expect(!fn, 0) && !(fn = find_plain_code(m, rec))) return nullptr;
  const uint32_t p = fn->param_count;
  if (arity > p || p - arity > rec->defaults.size()) return nullptr;
  return fn;
}

// Moves the `n` words above `at`, with their owned flags, down one slot, the lowest first.
// Written out for the few arguments a call has: as a plain loop the compiler turns it into two
// calls of memmove, which cost more than the moves themselves.
[[gnu::always_inline]] inline void move_words_down(uint64_t* W, uint8_t* OWN, uint64_t at,
                                                   uint64_t n) {
  if (n > 0) {
    W[at] = W[at + 1];
    OWN[at] = OWN[at + 1];
  }
  if (n > 1) {
    W[at + 1] = W[at + 2];
    OWN[at + 1] = OWN[at + 2];
  }
  if (n > 2) {
    W[at + 2] = W[at + 3];
    OWN[at + 2] = OWN[at + 3];
  }
  for (uint64_t i = 3; i < n; ++i) {
    W[at + i] = W[at + i + 1];
    OWN[at + i] = OWN[at + i + 1];
  }
}

// The names a class answers itself before its attributes are searched.
bool class_own_name(std::string_view name) {
  return name == "__mro__" || name == "__name__" || name == "__qualname__" || name == "__dict__" ||
         name == "__bases__" || name == "__class__";
}

// The entry of a method call whose receiver is not bound as its first argument: on an
// instance, a staticmethod's or a classmethod's function of its class; on a class, those or a
// plain function of the class, as the attribute read would give them (Base.__init__(self, ...),
// Point.origin()). The answer comes from the class lookup's own table, not the site's cache,
// whose entry keeps functions only.
struct UnboundEntry {
  const FunctionRecord* rec;
  const FunctionCode* fn;
  uint32_t arity;     // the arguments the function now has on the stack from the receiver's slot
  uint64_t release;   // the receiver's word, whose reference (when owned) the entry drops
  uint8_t release_owned;
};
// Finds that function for the receiver at `base` under its `n` arguments and, when it takes
// them as they stand (positional parameters, defaults for the rest, room for its frame), puts
// them in place: the class a classmethod binds takes the receiver's slot, or the arguments move
// down over it. False, with nothing changed, when the general path must decide.
// On a class receiver, the site's cache `ic` (when given) keeps where the lookup found the name
// for that class in the class epoch, unless it holds an instance's note of this epoch.
[[gnu::noinline]] bool unbound_method_entry(Machine& m, uint64_t base, uint32_t n, SharedName name,
                                            InlineCache* ic, UnboundEntry* out) {
  Heap& heap = m.heap;
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = m.stack_owned;
  const Value receiver = Value::from_bits(W[base]);
  Value cls = receiver;
  const bool on_class = heap_kind(heap, receiver) == HeapKind::Class;
  uint32_t owner_slot = 0, index = 0;
  if (on_class && ic && ic->checked == kUnboundOnClass && ic->key == receiver.slot() &&
      ic->epoch == heap.class_epoch) {
    ++m.inline_cache_hits;
    owner_slot = ic->owner;
    index = ic->index;
  } else {
    if (on_class) {
      if (class_own_name(*name)) return false;
      // A metaclass that sees the read (its __getattribute__) or may answer it before the
      // class (a data descriptor of that name) is asked through the general read.
      const ClassRecord* rec = class_record_of(heap, receiver);
      const ClassRecord* mrec = rec ? class_record_of(heap, rec->metaclass) : nullptr;
      if (mrec && (mrec->has_getattribute || class_lookup(m, rec->metaclass, *name))) return false;
    } else {
      const InstanceObject* inst = heap_get<InstanceObject>(heap, receiver);
      if (!inst) return false;
      cls = inst->cls;
    }
    if (!class_lookup_at(m, cls, name, &owner_slot, &index)) return false;
    if (on_class && ic && !(ic->epoch == heap.class_epoch && (ic->checked & kClassLooked) != 0)) {
      ++m.inline_cache_misses;
      ic->key = receiver.slot();
      ic->epoch = heap.class_epoch;
      ic->checked = kUnboundOnClass;
      ic->owner = owner_slot;
      ic->index = index;
      ic->target = nullptr;
    }
  }
  const ClassRecord* owner = class_record_of(heap, Value::handle(owner_slot));
  if (!owner || index >= owner->attrs.size() ||
      (owner->attrs[index].name != name && *owner->attrs[index].name != *name))
    return false;
  Value found = owner->attrs[index].value;
  bool binds_class = false;
  if (const DescriptorObject* d = heap_get<DescriptorObject>(heap, found)) {
    if (d->sort == DescriptorSort::Property) return false;
    binds_class = d->sort == DescriptorSort::ClassMethod;
    found = d->first;
  } else if (!on_class) {
    return false;  // a function of the class binds the instance: not this path
  }
  const FunctionObject* fo = heap_get<FunctionObject>(heap, found);
  if (!fo || !fo->record || fo->record->has_star) return false;
  const uint32_t arity = binds_class ? n + 1 : n;
  const FunctionCode* fn = plain_callee(m, fo->record.get(), arity);
  if (!fn || base + fn->frame_words > kStackSlots) return false;
  *out = {fo->record.get(), fn, arity, W[base], OWN[base]};
  if (binds_class) {
    incref(heap, cls);
    W[base] = cls.bits;
    OWN[base] = 1;
  } else {
    move_words_down(W, OWN, base, n);
    OWN[base + n] = 0;
  }
  return true;
}

PyErr undefined_opcode(uint8_t opcode) {
  return pyerr_new("SystemError", "未定义的指令 0x" + hex_text(opcode));
}

// How many instructions the handler `h` of the record at `pos` runs on its straight path (the
// jump of a compare and jump not taken, the STORE_LOCAL that takes a fused answer counted).
size_t fused_span(const DecodedCode& code, size_t pos, uint8_t h) {
  switch (h) {
    case H_F_CONST_INT:
    case H_F_TRUTH_JUMP:
    case H_F_SEQ_REVERSE:
    case H_F_BINARY_STORE:
    case H_F_SETATTR_POP:
    case H_F_SETITEM_POP:
    case H_F_SLICE_ITEM:
    case H_F_LOAD_LOAD:
    case H_F_LOAD_GETATTR:
    case H_F_STORE_LOAD:
    case H_F_CONST_FLOAT:
    case H_F_ITER_STORE:
    case H_F_TRUTH_NOT:
    case H_F_APPEND_POP:
    case H_F_COMPARE_STORE:
      return 2;
    case H_F_COMPARE_JUMP:
    case H_F_TEST_POP:
    case H_F_FOR_STORE:
    case H_F_ITEM_TRUTH_JUMP:
    case H_F_BINARY_SETITEM:
    case H_F_BINARY_SETATTR:
    case H_F_TYPE_LOCAL:
      return 3;
    case H_F_ATTR_TRUTH_JUMP:
    case H_F_ATTR_STORE:
    case H_F_GETATTR_LOCAL:
    case H_F_LOCALS_APPEND:
    case H_F_SLICE_COPY:
      return 4;
    case H_F_LOCALS_APPEND_JUMP:
      return 5;
    case H_F_LOCAL_STEP:
    case H_F_LOCAL_NONE_JUMP:
    case H_F_LOCAL_SETITEM:
    case H_F_LOADS_COMPARE_JUMP:
    case H_F_LOCAL_ITEM_JUMP:
    case H_F_FCONST_COMPARE_JUMP:
      return 5;
    case H_F_LOCAL_CONST_JUMP:
    case H_F_LOCAL_CONST_ITEM_JUMP:
    case H_F_ATTR_COMPARE_JUMP:
    case H_F_LOCAL_FCONST_JUMP:
      return 6;
    case H_F_ITEM_SETITEM:
    case H_F_ATTR_CONST_JUMP:
    case H_F_ITEM_UPDATE:
      return 7;
    case H_F_ATTR_STEP:
      return 8;
    case H_F_LOAD_BINARY:
    case H_F_LOADS_BINARY:
    case H_F_LOCAL_ITEM:
    case H_F_LOCAL_CONST:
    case H_F_LOCAL_CONST_ITEM:
    case H_F_FCONST_BINARY:
    case H_F_ICONST_BINARY:
    case H_F_LOCAL_FCONST:
    case H_F_ITEMS_BINARY: {
      const size_t span = h == H_F_LOAD_BINARY ? 2
                          : h == H_F_LOADS_BINARY || h == H_F_LOCAL_ITEM || h == H_F_FCONST_BINARY ||
                                    h == H_F_ICONST_BINARY
                              ? 3
                          : h == H_F_ITEMS_BINARY ? 9
                                                  : 4;
      for (size_t i = 0; i < span && pos < code.at.size() && code.at[pos].length != 0; ++i)
        pos += code.at[pos].length;
      const bool stored = pos < code.at.size() && code.at[pos].length != 0 &&
                          code.at[pos].opcode == static_cast<uint8_t>(Op::STORE_LOCAL);
      return stored ? span + 1 : span;
    }
    case H_F_SUPER_METHOD: {  // the four of super(), the argument loads and the CALL_METHOD
      size_t span = 1;
      for (size_t at = pos; at < pos + code.at[pos].spare; at += code.at[at].length) ++span;
      return span;
    }
    case H_F_CONST_TUPLE:  // the loads and the BUILD_TUPLE `spare` bytes on
      return 1 + u16_of(code.at[pos + code.at[pos].spare].operand + 2);
    case H_F_LOCAL_UNPACK:  // the load, the UNPACK and its stores
    case H_F_ITER_UNPACK:   // the step, the UNPACK and its stores
    case H_F_SEQ_UNPACK:    // the BUILD_TUPLE or BUILD_LIST, the UNPACK and its stores
      return 2 + code.at[pos + code.at[pos].length].operand[2];
    default:
      return 1;
  }
}

// The most items `a, b = t` of a local t, or `for a, b in items`, unpacks as one instruction
// (f_local_unpack, a for loop fused with its UNPACK).
constexpr uint8_t kFusedUnpackItems = 16;
// A fused unpack's plan of repeated targets (repeat_plan) keeps four bits for each side.
constexpr uint8_t kRepeatShift = 4;
// The most local arguments a super().name(...) call takes on its fused path (f_super_method).
constexpr uint8_t kFusedSuperArgs = 8;

// The plan of a fused unpack of at most four items whose STORE_LOCALs from `at` on repeat a
// target (store_unpacked_n): bit j when a later store goes into store j's local, bit
// kRepeatShift + j when an earlier one did. None when no target repeats, when there are more
// items, or when a target is the local `source` that holds the sequence, whose old value is
// the sequence itself.
uint8_t repeat_plan(const DecodedCode& code, size_t at, uint8_t count, std::optional<uint8_t> source) {
  if (count > kRepeatShift) return 0;
  uint8_t target[kRepeatShift];
  uint8_t plan = 0;
  for (uint8_t j = 0; j < count; ++j, at += kLoadLocalLen) {
    target[j] = code.at[at].operand[0];
    if (source && target[j] == *source) return 0;
    for (uint8_t k = 0; k < j; ++k)
      if (target[k] == target[j]) plan |= static_cast<uint8_t>(1u << k | 1u << (kRepeatShift + j));
  }
  return plan;
}

// Gives the first instruction of each pair or triple a handler that runs them as one. The
// records of the others stay as they are: a jump to one of them runs it alone.
void fuse_instructions(DecodedCode& code, std::span<const std::string> names) {
  const auto op_is = [](const DecodedInstruction& d, Op op) {
    return d.length != 0 && d.opcode == static_cast<uint8_t>(op);
  };
  const auto conditional_jump = [&](const DecodedInstruction& d) {
    return op_is(d, Op::JUMP_IF_FALSE) || op_is(d, Op::JUMP_IF_TRUE);
  };
  const size_t n = code.at.size();
  std::vector<size_t> starts;  // the records that begin instructions, in order
  std::vector<uint8_t> alone;  // the handler each of them has unfused
  for (size_t pos = 0; pos < n; pos += code.at[pos].length != 0 ? code.at[pos].length : 1)
    if (code.at[pos].length != 0) {
      starts.push_back(pos);
      alone.push_back(code.at[pos].handler);
    }
  for (size_t pos = 0; pos + 1 < n;) {
    DecodedInstruction& d = code.at[pos];
    if (d.length == 0) {
      ++pos;
      continue;
    }
    const size_t p1 = pos + d.length;
    const DecodedInstruction& n1 = code.at[p1 < n ? p1 : n - 1];
    const size_t p2 = p1 + n1.length;
    const DecodedInstruction& n2 = code.at[n1.length != 0 && p2 < n ? p2 : n - 1];
    switch (d.handler) {
      case H_CONST32:
        // k boxed, and top op k.
        if (op_is(d, Op::CONST_I32) && n1.handler == H_X_BOX_INT)
          d.handler = n2.handler == H_X_BINARY ? H_F_ICONST_BINARY : H_F_CONST_INT;
        break;
      case H_CONST_F64: {
        // top op k and top compared with k (then the jump) of a float constant k.
        const size_t p3 = p2 + n2.length;
        const DecodedInstruction& n3 = code.at[n2.length != 0 && p3 < n ? p3 : n - 1];
        const size_t p4 = p3 + n3.length;
        const DecodedInstruction& n4 = code.at[n3.length != 0 && p4 < n ? p4 : n - 1];
        if (n1.handler == H_X_BOX_F64 && n2.handler == H_X_BINARY) d.handler = H_F_FCONST_BINARY;
        else if (n1.handler == H_X_BOX_F64 && n2.handler == H_X_COMPARE && n3.handler == H_X_UNBOX_TRUTH &&
                 conditional_jump(n4))
          d.handler = H_F_FCONST_COMPARE_JUMP;
        else if (n1.handler == H_X_BOX_F64) d.handler = H_F_CONST_FLOAT;
        break;
      }
      case H_X_COMPARE:
        if (n1.handler == H_X_UNBOX_TRUTH && conditional_jump(n2)) d.handler = H_F_COMPARE_JUMP;
        // flag = a < b, and a comprehension's element that is a comparison.
        else if (op_is(n1, Op::STORE_LOCAL)) d.handler = H_F_COMPARE_STORE;
        break;
      case H_X_LOAD_BUILTIN: {
        const uint16_t b = u16_of(d.operand + 2);
        const std::string_view builtin = b < names.size() ? std::string_view(names[b]) : "";
        // type(x) of a local x: the class of an instance answers at once.
        if (builtin == "type" && op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_CALL_OBJ &&
            n2.operand[2] == 1) {
          d.handler = H_F_TYPE_LOCAL;
        } else if (builtin == "getattr" && op_is(n1, Op::LOAD_LOCAL) &&
                   (op_is(n2, Op::LOAD_LOCAL) || n2.handler == H_X_LOAD_DEREF || n2.handler == H_X_LOAD_CONST)) {
          // getattr(o, name) of a local o and a local, closure-held or constant name: an
          // instance's own attribute answers at once.
          const size_t p3 = p2 + n2.length;
          const DecodedInstruction& n3 = code.at[n2.length != 0 && p3 < n ? p3 : n - 1];
          if (n3.handler == H_X_CALL_OBJ && n3.operand[2] == 2) d.handler = H_F_GETATTR_LOCAL;
        } else if (builtin == "super" && (op_is(n1, Op::LOAD_GLOBAL) || n1.handler == H_X_LOAD_DEREF) &&
                   op_is(n2, Op::LOAD_LOCAL)) {
          // super().name(a, ...) of local and constant arguments, as a method calls its
          // parent's (and super(C, self) likewise), its class a module's or a closure's:
          // `spare` is how far on the CALL_METHOD lies.
          const size_t p3 = p2 + n2.length;
          const DecodedInstruction& n3 = code.at[n2.length != 0 && p3 < n ? p3 : n - 1];
          if (n3.handler == H_X_CALL_OBJ && n3.operand[2] == 2) {
            size_t at = p3 + n3.length;
            uint8_t args = 0;
            while (args < kFusedSuperArgs && at < n) {
              const DecodedInstruction& a = code.at[at];
              if (op_is(a, Op::LOAD_LOCAL) || a.handler == H_X_LOAD_CONST || a.handler == H_X_LOAD_NONE) {
                at += a.length;
              } else if (op_is(a, Op::CONST_I32) && at + a.length < n &&
                         code.at[at + a.length].handler == H_X_BOX_INT) {
                at += a.length + code.at[at + a.length].length;  // a small int, boxed
              } else {
                break;
              }
              ++args;
            }
            if (at < n && code.at[at].handler == H_X_CALL_METHOD && code.at[at].operand[4] == args &&
                code.at[at].cache != 0xFFFF && at - pos <= 0xFF) {
              d.handler = H_F_SUPER_METHOD;
              d.spare = static_cast<uint8_t>(at - pos);
            }
          }
        }
        break;
      }
      case H_X_UNBOX_TRUTH:
        if (conditional_jump(n1)) d.handler = H_F_TRUTH_JUMP;
        else if (op_is(n1, Op::NOT)) d.handler = H_F_TRUTH_NOT;
        break;
      case H_DUP:
        // The value form of `and` and `or` on a truth already unboxed.
        if (conditional_jump(n1) && op_is(n2, Op::POP)) d.handler = H_F_TEST_POP;
        break;
      case H_X_BINARY:
        if (op_is(n1, Op::STORE_LOCAL)) d.handler = H_F_BINARY_STORE;
        else if (n1.handler == H_X_SETITEM && op_is(n2, Op::POP)) d.handler = H_F_BINARY_SETITEM;
        else if (n1.handler == H_X_SETATTR && op_is(n2, Op::POP)) d.handler = H_F_BINARY_SETATTR;
        break;
      case H_X_FOR_ITER:
        if (op_is(n1, Op::STORE_LOCAL)) {
          d.handler = H_F_ITER_STORE;
        } else if (n1.handler == H_X_UNPACK && n1.operand[2] >= 1 &&
                   n1.operand[2] <= kFusedUnpackItems) {
          // for a, b in items: the item's own items go straight into the loop's locals.
          size_t at = p2;
          uint8_t stores = 0;
          while (stores < n1.operand[2] && at < n && op_is(code.at[at], Op::STORE_LOCAL)) {
            at += code.at[at].length;
            ++stores;
          }
          if (stores == n1.operand[2]) {
            d.handler = H_F_ITER_UNPACK;
            code.at[p1].spare = repeat_plan(code, p2, stores, std::nullopt);
          }
        }
        break;
      case H_FOR_NEXT:
        if (n1.handler == H_X_BOX_INT && op_is(n2, Op::STORE_LOCAL)) d.handler = H_F_FOR_STORE;
        break;
      case H_X_SETATTR:
        if (op_is(n1, Op::POP)) d.handler = H_F_SETATTR_POP;
        break;
      case H_X_BUILD_SEQ: {
        // a, b = b, a: the values of the display go into the stores' locals as they stand.
        const uint16_t items = u16_of(d.operand + 2);
        if (n1.handler == H_X_UNPACK && n1.operand[2] == items && items >= 1) {
          size_t at = p2;
          uint16_t stores = 0;
          while (items <= kFusedUnpackItems && stores < items && at < n &&
                 op_is(code.at[at], Op::STORE_LOCAL)) {
            at += code.at[at].length;
            ++stores;
          }
          // Other targets (globals, cells, attributes, items) take the values in place.
          d.handler = stores == items ? H_F_SEQ_UNPACK : H_F_SEQ_REVERSE;
        }
        break;
      }
      case H_X_CALL_METHOD: {
        // x.append(v) as a statement (a comprehension's step among them): its None is dropped.
        const uint16_t ni = u16_of(d.operand + 2);
        if (op_is(n1, Op::POP) && d.operand[4] == 1 && ni < names.size() &&
            builtin_method_code(names[ni]) == BuiltinMethodCode::Append)
          d.handler = H_F_APPEND_POP;
        break;
      }
      case H_X_SETITEM:
        if (op_is(n1, Op::POP)) d.handler = H_F_SETITEM_POP;
        break;
      case H_X_GETITEM:
        if (n1.handler == H_X_UNBOX_TRUTH && conditional_jump(n2)) d.handler = H_F_ITEM_TRUTH_JUMP;
        break;
      case H_X_BUILD_SLICE:
        // x[a:b:c]: the slice's BUILD_SLICE and the GETITEM that reads with it; and with the
        // store of what it read as a statement, a[i:j] = x[a:b:c].
        if (n1.handler == H_X_GETITEM) {
          const size_t p3 = p2 + n2.length;
          d.handler = n2.handler == H_X_SETITEM && n2.length != 0 && p3 < n && op_is(code.at[p3], Op::POP)
                          ? H_F_SLICE_COPY
                          : H_F_SLICE_ITEM;
        }
        break;
      case H_LOAD_LOCAL: {
        // a, b = t of a local t, its items stored into locals.
        if (n1.handler == H_X_UNPACK && n1.operand[2] >= 1 && n1.operand[2] <= kFusedUnpackItems) {
          size_t at = p2;
          uint8_t stores = 0;
          while (stores < n1.operand[2] && at < n && op_is(code.at[at], Op::STORE_LOCAL)) {
            at += code.at[at].length;
            ++stores;
          }
          if (stores == n1.operand[2]) {
            d.handler = H_F_LOCAL_UNPACK;
            code.at[p1].spare = repeat_plan(code, p2, stores, d.operand[0]);
            break;
          }
        }
        // x = x op k (x op= k) of a local and a 32-bit constant.
        const size_t p3 = p2 + n2.length;
        const DecodedInstruction& n3 = code.at[n2.length != 0 && p3 < n ? p3 : n - 1];
        const size_t p4 = p3 + n3.length;
        const DecodedInstruction& n4 = code.at[n3.length != 0 && p4 < n ? p4 : n - 1];
        const size_t p5 = p4 + n4.length;
        const DecodedInstruction& n5 = code.at[n4.length != 0 && p5 < n ? p5 : n - 1];
        const size_t p6 = p5 + n5.length;
        const DecodedInstruction& n6 = code.at[n5.length != 0 && p6 < n ? p6 : n - 1];
        const size_t p7 = p6 + n6.length;
        const DecodedInstruction& n7 = code.at[n6.length != 0 && p7 < n ? p7 : n - 1];
        // o.a op= k and o.a = v of a local o and a local or constant v (the statement's POP
        // included), o.a as a condition and o.a compared with None, a local, a global or a
        // 32-bit constant, then the jump on the answer.
        // x is None and x is not None of a local, then the jump on the answer.
        if (n1.handler == H_X_LOAD_NONE && n2.handler == H_X_COMPARE &&
            (n2.operand[2] == kCompareIs || n2.operand[2] == kCompareIsNot) &&
            n3.handler == H_X_UNBOX_TRUTH && conditional_jump(n4))
          d.handler = H_F_LOCAL_NONE_JUMP;
        else if (op_is(n1, Op::LOAD_LOCAL) && n1.operand[0] == d.operand[0] && n2.handler == H_X_GETATTR &&
            op_is(n3, Op::CONST_I32) && n4.handler == H_X_BOX_INT && n5.handler == H_X_BINARY &&
            n6.handler == H_X_SETATTR && u16_of(n6.operand + 2) == u16_of(n2.operand + 2) &&
            op_is(n7, Op::POP))
          d.handler = H_F_ATTR_STEP;
        else if ((op_is(n1, Op::LOAD_LOCAL) || n1.handler == H_X_LOAD_NONE || n1.handler == H_X_LOAD_TRUE ||
                  n1.handler == H_X_LOAD_FALSE) &&
                 n2.handler == H_X_SETATTR && op_is(n3, Op::POP))
          d.handler = H_F_ATTR_STORE;
        else if (n1.handler == H_X_GETATTR && n2.handler == H_X_UNBOX_TRUTH && conditional_jump(n3))
          d.handler = H_F_ATTR_TRUTH_JUMP;
        else if (n1.handler == H_X_GETATTR &&
                 (n2.handler == H_X_LOAD_NONE || op_is(n2, Op::LOAD_LOCAL) || op_is(n2, Op::LOAD_GLOBAL)) &&
                 n3.handler == H_X_COMPARE && n4.handler == H_X_UNBOX_TRUTH && conditional_jump(n5))
          d.handler = H_F_ATTR_COMPARE_JUMP;
        else if (n1.handler == H_X_GETATTR && op_is(n2, Op::CONST_I32) && n3.handler == H_X_BOX_INT &&
                 n4.handler == H_X_COMPARE && n5.handler == H_X_UNBOX_TRUTH && conditional_jump(n6))
          d.handler = H_F_ATTR_CONST_JUMP;
        else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && n3.handler == H_X_BINARY &&
            op_is(n4, Op::STORE_LOCAL) && n4.operand[0] == d.operand[0])
          d.handler = H_F_LOCAL_STEP;
        // x[k], x op k and x compared with k, then the jump on the answer.
        // c and k pushed for the store of c[k] op= v, then c[k] read, of a local c and a
        // 32-bit constant k.
        else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && op_is(n3, Op::LOAD_LOCAL) &&
                 n3.operand[0] == d.operand[0] && op_is(n4, Op::CONST_I32) &&
                 u32_at(n4.operand) == u32_at(n1.operand) && n5.handler == H_X_BOX_INT &&
                 n6.handler == H_X_GETITEM)
          d.handler = H_F_ITEM_UPDATE;
        // a[j] op b[k] of locals a and b and 32-bit constants j and k.
        else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && n3.handler == H_X_GETITEM &&
                 op_is(n4, Op::LOAD_LOCAL) && op_is(n5, Op::CONST_I32) && n6.handler == H_X_BOX_INT &&
                 n7.handler == H_X_GETITEM) {
          const size_t p8 = p7 + n7.length;
          const DecodedInstruction& n8 = code.at[n7.length != 0 && p8 < n ? p8 : n - 1];
          d.handler = n8.handler == H_X_BINARY ? H_F_ITEMS_BINARY : H_F_LOCAL_CONST_ITEM;
        } else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && n3.handler == H_X_GETITEM &&
                   n4.handler == H_X_UNBOX_TRUTH && conditional_jump(n5)) {
          // if row[k]: a record's flag field tested.
          d.handler = H_F_LOCAL_CONST_ITEM_JUMP;
        } else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && n3.handler == H_X_GETITEM)
          d.handler = H_F_LOCAL_CONST_ITEM;
        else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT && n3.handler == H_X_BINARY)
          d.handler = H_F_LOCAL_CONST;
        else if (op_is(n1, Op::CONST_I32) && n2.handler == H_X_BOX_INT &&
                 n3.handler == H_X_COMPARE && n4.handler == H_X_UNBOX_TRUTH && conditional_jump(n5))
          d.handler = H_F_LOCAL_CONST_JUMP;
        // x op k and x compared with k (then the jump) of a float constant k.
        else if (op_is(n1, Op::CONST_F64) && n2.handler == H_X_BOX_F64 && n3.handler == H_X_BINARY)
          d.handler = H_F_LOCAL_FCONST;
        else if (op_is(n1, Op::CONST_F64) && n2.handler == H_X_BOX_F64 && n3.handler == H_X_COMPARE &&
                 n4.handler == H_X_UNBOX_TRUTH && conditional_jump(n5))
          d.handler = H_F_LOCAL_FCONST_JUMP;
        // a[i] = v of locals a and i and a local or constant v, and a[i] = b[j] of locals, the
        // statement's POP included.
        else if (op_is(n1, Op::LOAD_LOCAL) &&
                 (op_is(n2, Op::LOAD_LOCAL) || n2.handler == H_X_LOAD_NONE || n2.handler == H_X_LOAD_TRUE ||
                  n2.handler == H_X_LOAD_FALSE) &&
                 n3.handler == H_X_SETITEM && op_is(n4, Op::POP))
          d.handler = H_F_LOCAL_SETITEM;
        else if (op_is(n1, Op::LOAD_LOCAL) && op_is(n2, Op::LOAD_LOCAL) && op_is(n3, Op::LOAD_LOCAL) &&
                 n4.handler == H_X_GETITEM && n5.handler == H_X_SETITEM && op_is(n6, Op::POP))
          d.handler = H_F_ITEM_SETITEM;
        else if (op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_GETITEM && n3.handler == H_X_UNBOX_TRUTH &&
                 conditional_jump(n4))
          d.handler = H_F_LOCAL_ITEM_JUMP;
        else if (op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_GETITEM) d.handler = H_F_LOCAL_ITEM;
        // x op y and x compared with y (then the jump) of two locals, and top op x.
        else if (op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_BINARY)
          d.handler = H_F_LOADS_BINARY;
        else if (op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_COMPARE &&
                 n3.handler == H_X_UNBOX_TRUTH && conditional_jump(n4))
          d.handler = H_F_LOADS_COMPARE_JUMP;
        // a.append(x) of two locals as a statement: a comprehension's step over a plain
        // element, or a loop collecting its values.
        else if (op_is(n1, Op::LOAD_LOCAL) && n2.handler == H_X_CALL_METHOD && n2.operand[4] == 1 &&
                 op_is(n3, Op::POP) && u16_of(n2.operand + 2) < names.size() &&
                 builtin_method_code(names[u16_of(n2.operand + 2)]) == BuiltinMethodCode::Append)
          // The last step of a loop's body (a comprehension's always) jumps back to its head.
          d.handler = op_is(n4, Op::JUMP) ? H_F_LOCALS_APPEND_JUMP : H_F_LOCALS_APPEND;
        else if (op_is(n1, Op::LOAD_LOCAL)) d.handler = H_F_LOAD_LOAD;
        else if (n1.handler == H_X_GETATTR) d.handler = H_F_LOAD_GETATTR;
        else if (n1.handler == H_X_BINARY) d.handler = H_F_LOAD_BINARY;
        break;
      }
      default:
        break;
    }
    pos = p1;
  }
  // Each form found above starts where its first instruction is, whatever comes before: one
  // that swallows the first instruction of a longer one (a store taking the load that begins
  // `a[i] = b[j]`, two loads the second of which begins `x op k`) would leave the rest to run
  // one by one. From the end back, each instruction keeps the form (or the store or load pair,
  // or none) that runs the code after it in the fewest dispatches on its straight path.
  const size_t count = starts.size();
  std::vector<uint32_t> dispatches(count + 1, 0);
  for (size_t i = count; i-- > 0;) {
    DecodedInstruction& d = code.at[starts[i]];
    const auto cost = [&](size_t span) { return 1 + dispatches[std::min(i + span, count)]; };
    const bool load_next = i + 1 < count && op_is(code.at[starts[i + 1]], Op::LOAD_LOCAL);
    uint8_t best = d.handler;
    uint32_t least = cost(fused_span(code, starts[i], d.handler));
    if (alone[i] == H_LOAD_LOCAL && load_next && cost(2) < least) {
      best = H_F_LOAD_LOAD;
      least = cost(2);
    }
    if (alone[i] == H_STORE_LOCAL && load_next && cost(2) < least) {
      best = H_F_STORE_LOAD;
      least = cost(2);
    }
    if (cost(1) < least) {
      best = alone[i];
      least = cost(1);
    }
    d.handler = best;
    dispatches[i] = least;
  }
}

// The name of global `g` for its NameError.
std::string global_name(const CodeObject& co, uint16_t g) {
  return g < co.global_names.size() ? co.global_names[g] : "#" + std::to_string(g);
}

// The builtin (a new reference) that an unbound module global of the same name stands for.
std::optional<Value> builtin_for_global(Machine& m, const CodeObject& co, uint16_t g) {
  if (g >= co.global_names.size()) return std::nullopt;
  const std::optional<BuiltinId> id = builtin_lookup(co.global_names[g]);
  if (!id) return std::nullopt;
  return intern_builtin_object(m, *id);
}

// A tuple or list of the n stack words from `base` on, whose references move into it.
[[gnu::always_inline]] inline Value new_sequence(Heap& heap, const uint64_t* W, uint8_t* OWN,
                                                uint64_t base, uint64_t n, bool tuple) {
  for (uint64_t i = base; i < base + n; ++i) {
    if (!OWN[i]) incref(heap, Value::from_bits(W[i]));
    OWN[i] = 0;
  }
  // Pairs, the most frequent tuples, with their length known to the inlined code.
  if (tuple)
    return n == 2 ? heap_new_tuple_of_words(heap, W + base, 2)
                  : heap_new_tuple_of_words(heap, W + base, n);
  return heap_new_list_of_words(heap, W + base, n);
}

// A slice of the three words at `base`, whose references it takes over. Out of line: the
// run loop's code stays as it is around it.
[[gnu::noinline]] Value new_slice(Heap& heap, const uint64_t* W, uint8_t* OWN, uint64_t base) {
  for (uint64_t i = base; i < base + 3; ++i) {
    if (!OWN[i]) incref(heap, Value::from_bits(W[i]));
    OWN[i] = 0;
  }
  return heap_alloc(heap, SliceObject{Value::from_bits(W[base]), Value::from_bits(W[base + 1]),
                                      Value::from_bits(W[base + 2])});
}

}  // namespace

Value ascii_char(Machine& m, unsigned char c) {
  Value& cached = m.ascii_chars[c & 0x7F];
  if (!cached.is_handle()) cached = heap_new_str(m.heap, std::string(1, static_cast<char>(c)));
  return cached;
}

// a + b of two strs, a new str.
Value concat_texts(Heap& heap, const std::string& a, const std::string& b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return heap_new_str(heap, std::move(out));
}

// Appends y's text to the str `a` (payload x), which its caller knows no one else holds.
// What was learnt of a's code points stays only when both texts are ASCII.
// The piece r of an ASCII text, itself marked ASCII. Out of line so that the run loop holds no
// local with a destructor across its dispatch.
static Value ascii_str_piece(Heap& heap, const std::string& text, const SliceRange& r) {
  std::string piece;
  if (r.count > 0 && r.step == 1) {
    piece.assign(text, static_cast<size_t>(r.start), static_cast<size_t>(r.count));
  } else if (r.count > 0) {
    piece.reserve(static_cast<size_t>(r.count));
    for (int64_t k = 0; k < r.count; ++k) piece.push_back(text[static_cast<size_t>(r.at(k))]);
  }
  const Value made = heap_new_str(heap, std::move(piece));
  str_mark_ascii(heap, made);
  return made;
}

static void append_text_in_place(Heap& heap, Value a, StrObject& x, Value b, const StrObject& y) {
  const bool ascii = str_known_ascii(heap, a) && str_is_ascii(heap, b);
  x.text.append(y.text);
  heap.slots[a.slot()].str_hash_known = 0;
  if (!ascii) forget_text_shape(heap, a.slot());
}

// `needle in hay` of two texts. A one-byte needle (a digit, a letter, a separator) in a short
// text is looked for byte by byte, with no library call to set up.
[[gnu::noinline]] static bool text_contains(std::string_view hay, std::string_view needle) {
  if (needle.size() != 1) return hay.find(needle) != std::string_view::npos;
  const char c = needle[0];
  if (hay.size() > 16) return std::memchr(hay.data(), c, hay.size()) != nullptr;
  for (const char h : hay)
    if (h == c) return true;
  return false;
}

// COMPARE of two strs (the six orders: UTF-8 bytes order as code points do), `in` of a str in
// a str, and `in` of a plain item in a builtin container (builtin_membership): 0 or 1, or -1
// for the general path.
[[gnu::always_inline]] inline int text_compare(Heap& heap, uint8_t op, Value a, Value b) {
  const HeapSlot* sb = heap_slot(heap, b);
  const StrObject* x = heap_get<StrObject>(heap, a);
  // == and != of a text and a number, a bool or None (a mixed list's items, a key against
  // a name): never equal, and neither side has a method of its own to ask.
  if (op <= 1 && (x ? !b.is_handle() : !a.is_handle() && sb && sb->kind() == HeapKind::Str))
    return op == 1;
  if (!sb) return -1;
  if (op <= 5 || op == 8 || op == 9) {
    if (const StrObject* y = std::get_if<StrObject>(&sb->object); x && y) {
      if (op == 8 || op == 9) return text_contains(y->text, x->text) == (op == 8);
      if (op <= 1) {
        // Equality needs no order: one object is equal to itself, and texts of different
        // lengths differ without a byte read (a token's kind against another's, mostly).
        if (a == b) return op == 0;
        const size_t n = x->text.size();
        const bool same = n == y->text.size() && (n == 0 || std::memcmp(x->text.data(), y->text.data(), n) == 0);
        return same == (op == 0);
      }
      const int c = x->text.compare(y->text);
      switch (op) {
        case 0: return c == 0;
        case 1: return c != 0;
        case 2: return c < 0;
        case 3: return c <= 0;
        case 4: return c > 0;
        default: return c >= 0;
      }
    }
  }
  if (op == 8 || op == 9) return builtin_membership(heap, op, a, b);
  return -1;
}

// == of two exact tuples whose item pairs are all identical or plain (numbers, texts, tuples
// of them): 1 or 0, or -1 when an item pair needs the general comparison (an instance's
// __eq__, a big integer, a NaN…). Identical items are equal, as the general comparison takes
// them. A deduplicating key, (t, name) != last, mostly.
[[gnu::noinline]] int plain_tuple_equality(const Heap& heap, const TupleObject& x, const TupleObject& y,
                                           int depth) {
  if (x.items.size() != y.items.size()) return 0;
  for (size_t i = 0, n = x.items.size(); i < n; ++i) {
    const Value a = x.items[i], b = y.items[i];
    // A float is a word of its own, so a NaN's identity is not known here.
    if ((a.is_float() && a.as_double() != a.as_double()) || (b.is_float() && b.as_double() != b.as_double()))
      return -1;
    if (a == b) continue;
    bool equal = false;
    if (fast_compare(0, a, b, &equal)) {
      if (!equal) return 0;
      continue;
    }
    const StrObject* sa = heap_get<StrObject>(heap, a);
    const StrObject* sb = heap_get<StrObject>(heap, b);
    if (sa && sb) {
      if (sa->text != sb->text) return 0;
      continue;
    }
    // A text against a small int or float: never equal, and neither has a method to ask.
    if ((sa && (b.is_small_int() || b.is_float())) || (sb && (a.is_small_int() || a.is_float()))) return 0;
    const TupleObject* ta = heap_get<TupleObject>(heap, a);
    const TupleObject* tb = heap_get<TupleObject>(heap, b);
    if (!ta || !tb || depth >= 8) return -1;
    const int inner = plain_tuple_equality(heap, *ta, *tb, depth + 1);
    if (inner <= 0) return inner;
  }
  return 1;
}

// The order of two exact tuples whose items up to the first unequal pair are identical or
// plain (numbers other than NaN, texts, tuples of them): -1, 0 or 1, or -2 when a pair needs
// the general comparison (an instance's ordering, a NaN, None against anything, a list…).
[[gnu::noinline]] int plain_tuple_order(const Heap& heap, const TupleObject& x, const TupleObject& y, int depth) {
  const size_t n = std::min(x.items.size(), y.items.size());
  for (size_t i = 0; i < n; ++i) {
    const Value a = x.items[i], b = y.items[i];
    if ((a.is_float() && a.as_double() != a.as_double()) || (b.is_float() && b.as_double() != b.as_double()))
      return -2;
    if (a == b && !a.is_handle()) continue;
    if (a.is_small_int() && b.is_small_int()) return a.as_small_int() < b.as_small_int() ? -1 : 1;
    if (const int c = quick_compare(heap, a, b); c != kNoQuickOrder) {
      if (c != 0) return c;
      continue;
    }
    const TupleObject* ta = heap_get<TupleObject>(heap, a);
    const TupleObject* tb = heap_get<TupleObject>(heap, b);
    if (!ta || !tb || depth >= 8) return -2;
    if (a == b) continue;
    const int inner = plain_tuple_order(heap, *ta, *tb, depth + 1);
    if (inner != 0) return inner;
  }
  return x.items.size() < y.items.size() ? -1 : x.items.size() > y.items.size() ? 1 : 0;
}

// Whether the class of an instance finds a property for `name` (whose setter a store through
// object.__setattr__ calls).
static bool class_has_property(Machine& m, Value cls, std::string_view name) {
  const std::optional<Value> found = class_lookup(m, cls, name);
  const DescriptorObject* d = found ? heap_get<DescriptorObject>(m.heap, *found) : nullptr;
  return d && d->sort == DescriptorSort::Property;
}

// The displacement of an instruction that jumps (plain, conditional, a counted loop's exit, an
// iteration's exit, a handler's start), measured from the instruction's end; none otherwise.
static std::optional<int16_t> branch_displacement(const DecodedInstruction& d) {
  switch (d.opcode) {
    case static_cast<uint8_t>(Op::JUMP):
    case static_cast<uint8_t>(Op::JUMP_IF_FALSE):
    case static_cast<uint8_t>(Op::JUMP_IF_TRUE):
      return i16_at(d.operand);
    case static_cast<uint8_t>(Op::FOR_NEXT):
      return i16_at(d.operand + 1);
    case static_cast<uint8_t>(Op::EXT):
      if (u16_of(d.operand) == static_cast<uint16_t>(ExtOp::FOR_ITER)) return i16_at(d.operand + 3);
      if (u16_of(d.operand) == static_cast<uint16_t>(ExtOp::TRY_BEGIN)) return i16_at(d.operand + 2);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<PyErr> prepare_loop_code(DecodedCode& code, std::span<const std::string> names) {
  code.byte_length = code.at.empty() ? 0 : code.at.size() - 1;
  // Every jump target is proven here, once, to be an instruction start inside the code, so
  // the loop's jumps move the instruction pointer without looking at the code's bounds.
  for (size_t at = 0; at < code.byte_length; ++at) {
    const DecodedInstruction& d = code.at[at];
    if (d.length == 0) continue;
    const std::optional<int16_t> disp = branch_displacement(d);
    if (!disp) continue;
    const int64_t to = int64_t(at) + d.length + *disp;
    if (to < 0 || uint64_t(to) >= code.byte_length)
      return pyerr_new("SystemError", "执行越过函数末尾");
    if (code.at[size_t(to)].length == 0) return pyerr_new("SystemError", "跳到了指令的中间");
  }
  const DispatchTable& table = dispatch_table();
  // How many constant loads (objects, None, True, False) in a row end right before the
  // current instruction, and where the last few of them begin.
  uint32_t constants_before = 0;
  constexpr uint32_t kFusedTupleItems = 8;
  size_t constant_at[kFusedTupleItems] = {};
  for (DecodedInstruction& d : code.at) {
    if (d.length == 0) {
      d.handler = H_MID;
      continue;
    }
    uint8_t h = table.handler[d.opcode];
    if (h == H_EXT) {
      const uint16_t x = u16_of(d.operand);
      h = x < kExtCodeLimit ? table.ext_handler[x] : uint8_t{H_EXT};
      // A tuple of constants only (a parameter-name list, say) is one object made once.
      if (x == static_cast<uint16_t>(ExtOp::BUILD_TUPLE)) {
        const uint16_t n = u16_of(d.operand + 2);
        if (n > 0 && n <= constants_before) h = H_X_CONST_TUPLE;
      }
    }
    d.handler = h;
    const bool constant =
        h == H_X_LOAD_CONST || h == H_X_LOAD_NONE || h == H_X_LOAD_TRUE || h == H_X_LOAD_FALSE;
    const size_t at = static_cast<size_t>(&d - code.at.data());
    if (constant) constant_at[constants_before % kFusedTupleItems] = at;
    const uint32_t run = constants_before;
    constants_before = constant ? constants_before + 1 : 0;
    if (h == H_X_GETATTR || h == H_X_SETATTR || h == H_X_CALL_METHOD || h == H_X_CALL_OBJ ||
        h == H_X_CONST_TUPLE || h == H_X_FOR_ITER || h == H_X_GETITEM || h == H_X_SETITEM ||
        h == H_X_GET_ITER ||
        h == H_X_BINARY || h == H_X_COMPARE) {
      if (code.caches.size() < 0xFFFF) {
        d.cache = static_cast<uint16_t>(code.caches.size());
        code.caches.emplace_back();
      } else {
        d.cache = 0xFFFF;
      }
    }
    if (h == H_X_BUILD_DICT) {
      d.cache = 0xFFFF;
      if (u16_of(d.operand + 2) > 0 && code.keyword_plans.size() < 0xFFFF) {
        d.cache = static_cast<uint16_t>(code.keyword_plans.size());
        code.keyword_plans.emplace_back();
      }
    }
    // A short tuple of constants: its first load runs the loads and the build as one once
    // the build keeps its tuple (f_const_tuple). The load's record tells how far the build is
    // and which cache keeps the tuple.
    if (h == H_X_CONST_TUPLE && d.cache != 0xFFFF) {
      const uint16_t n = u16_of(d.operand + 2);
      if (n <= kFusedTupleItems && n <= run) {
        const size_t first = constant_at[(run - n) % kFusedTupleItems];
        if (at - first <= 0xFF) {
          DecodedInstruction& load = code.at[first];
          load.handler = H_F_CONST_TUPLE;
          load.spare = static_cast<uint8_t>(at - first);
          load.cache = d.cache;
        }
      }
    }
  }
  if (!code.at.empty()) code.at.back().handler = H_PAST_END;
  fuse_instructions(code, names);
  return std::nullopt;
}

namespace {

// The stores of a fused unpack: the `n` items at `parts`, which their sequence keeps live (so
// each is counted with the held-value increment, all before any store, as a target may hold
// that sequence), go into the locals the STORE_LOCAL records from `stores` on name, in order;
// then the targets' old values are released, and the record of the last store is returned.
// Out of the run loop, whose registers hold its own state: in here the items, the targets and
// the slot table stay in registers, and two, three and four items are written out unrolled.
// A release frees through the heap alone, so nothing of the frame is written back.
//
// With `repeats` (the targets repeat, `for _, _, price, _ in rows`: repeat_plan), an item that
// a later store of the same unpack overwrites is not counted, and the old value a store finds
// is not released when an earlier store of the unpack put it there: that value is such an
// item, and as its sequence holds it throughout, the count it would gain is the count it would
// lose, and nothing dies by it. Every other count and release is made as the stores one by one
// would make it, in the same order.
template <bool repeats, size_t... J>
[[gnu::always_inline]] inline const DecodedInstruction* store_unpacked_n(
    Heap& heap, uint64_t* words, uint8_t* owns, const Value* parts,
    const DecodedInstruction* stores, uint8_t plan, std::index_sequence<J...>) {
  constexpr size_t kCount = sizeof...(J);
  HeapSlot* const slots = &heap.slots[0];
  const uint64_t slot_count = heap.slots.size();
  const uint64_t taken[kCount] = {parts[J].bits...};
  const uint8_t target[kCount] = {stores[J * kLoadLocalLen].operand[0]...};
  const auto count_held = [&](uint64_t word) {
    const uint64_t i = handle_index(Value::from_bits(word));
    if (i < slot_count) ++slots[i].refcount;
  };
  ((repeats && (plan >> J & 1) ? void() : count_held(taken[J])), ...);
  uint64_t old[kCount];
  uint8_t old_owned[kCount];
  ((old[J] = words[target[J]], old_owned[J] = owns[target[J]], words[target[J]] = taken[J],
    owns[target[J]] = Value::from_bits(taken[J]).is_handle()),
   ...);
  ((old_owned[J] && !(repeats && (plan >> (kRepeatShift + J) & 1)) ? release_owned_word(heap, old[J])
                                                                   : void()),
   ...);
  return stores + (kCount - 1) * kLoadLocalLen;
}
[[gnu::noinline]] const DecodedInstruction* store_unpacked(Machine& m, uint64_t ls,
                                                           const Value* parts,
                                                           const DecodedInstruction* stores,
                                                           uint64_t n) {
  uint64_t* const words = m.stack_words + ls;
  uint8_t* const owns = reinterpret_cast<uint8_t*>(m.stack_words + kStackSlots) + ls;
  Heap& heap = m.heap;
  // The UNPACK before the stores keeps the plan of repeated targets (repeat_plan).
  const uint8_t plan = stores[-static_cast<ptrdiff_t>(kExtU8Len)].spare;
  if (plan != 0) {
    switch (n) {
      case 2: return store_unpacked_n<true>(heap, words, owns, parts, stores, plan, std::make_index_sequence<2>());
      case 3: return store_unpacked_n<true>(heap, words, owns, parts, stores, plan, std::make_index_sequence<3>());
      case 4: return store_unpacked_n<true>(heap, words, owns, parts, stores, plan, std::make_index_sequence<4>());
      default: break;
    }
  }
  switch (n) {
    case 2: return store_unpacked_n<false>(heap, words, owns, parts, stores, 0, std::make_index_sequence<2>());
    case 3: return store_unpacked_n<false>(heap, words, owns, parts, stores, 0, std::make_index_sequence<3>());
    case 4: return store_unpacked_n<false>(heap, words, owns, parts, stores, 0, std::make_index_sequence<4>());
    default: break;
  }
  uint64_t taken[kFusedUnpackItems];
  for (uint64_t j = 0; j < n; ++j) {
    taken[j] = parts[j].bits;
    incref_held(heap, parts[j]);
  }
  for (uint64_t j = 0;; ++j) {
    const uint8_t target = stores->operand[0];
    const uint64_t old = words[target];
    const uint8_t old_owned = owns[target];
    words[target] = taken[j];
    owns[target] = Value::from_bits(taken[j]).is_handle();
    if (old_owned) release_owned_word(heap, old);
    if (j + 1 == n) return stores;
    stores += kLoadLocalLen;
  }
}

// a, *b, c = xs, the call __unpack_ex__(xs, before, total) at `base` followed by the UNPACK
// of its `total` values, when xs is a builtin list or tuple of at least `total` - 1 items:
// the values go straight onto the stack from `base` on as the UNPACK leaves them (the last
// deepest, the first on top), the one at `before` a new list of the middle items, and the
// callee and the arguments are released. False, with nothing changed, for anything else
// (other iterables, a short sequence and its error take the call).
[[gnu::noinline]] bool unpack_starred(Heap& heap, uint64_t* W, uint8_t* OWN, uint64_t base,
                                      uint64_t total) {
  const Value before_v = Value::from_bits(W[base + 2]), total_v = Value::from_bits(W[base + 3]);
  if (!before_v.is_small_int() || !total_v.is_small_int() || total_v.as_small_int() != static_cast<int64_t>(total) ||
      before_v.as_small_int() < 0 || static_cast<uint64_t>(before_v.as_small_int()) >= total ||
      base + total > kStackSlots)
    return false;
  const HeapSlot* ss = heap_slot(heap, Value::from_bits(W[base + 1]));
  if (!ss) return false;
  const Value* items;
  size_t count;
  if (ss->kind() == HeapKind::List) {
    const std::vector<Value>& l = std::get<ListObject>(ss->object).items;
    items = l.data();
    count = l.size();
  } else if (ss->kind() == HeapKind::Tuple) {
    const TupleItems& t = std::get<TupleObject>(ss->object).items;
    items = t.data();
    count = t.size();
  } else {
    return false;
  }
  if (count + 1 < total) return false;
  const size_t before = static_cast<size_t>(before_v.as_small_int());
  const size_t middle = count - (total - 1);
  std::vector<Value> rest;
  if (middle <= Heap::kPooledListCapacity && !heap.list_buffers.empty()) {
    rest = std::move(heap.list_buffers.back());
    heap.list_buffers.pop_back();
  }
  rest.assign(items + before, items + before + middle);
  for (size_t k = 0; k < count; ++k) incref(heap, items[k]);
  const Value list = heap_new_list(heap, std::move(rest));
  uint64_t old[4];
  uint8_t old_owned[4];
  for (size_t k = 0; k < 4; ++k) {
    old[k] = W[base + k];
    old_owned[k] = OWN[base + k];
    OWN[base + k] = 0;
  }
  uint64_t at = base + total - 1;
  for (size_t k = 0; k < before; ++k, --at) {
    W[at] = items[k].bits;
    OWN[at] = items[k].is_handle();
  }
  W[at] = list.bits;
  OWN[at] = 1;
  for (size_t k = before + middle; k < count; ++k) {
    --at;
    W[at] = items[k].bits;
    OWN[at] = items[k].is_handle();
  }
  for (size_t k = 0; k < 4; ++k)
    if (old_owned[k]) release_owned_word(heap, old[k]);
  return true;
}

// a + b (not +=, which extends a) of the builtin lists in the operand words at t and t + 1:
// a new list of a's items then b's in t, or, when only that word holds a (a slice or a call's
// answer just made), a itself with b's items appended, which no one else can see change; b's
// word is released. False, with nothing changed, for anything else.
// Two builtin tuples make their joined tuple here too, its items written in place.
[[gnu::noinline]] bool concat_lists(Heap& heap, uint64_t* W, uint8_t* OWN, uint64_t t) {
  HeapSlot* as = heap_slot(heap, Value::from_bits(W[t]));
  const HeapSlot* bs = heap_slot(heap, Value::from_bits(W[t + 1]));
  if (!as || !bs) return false;
  // The operand word at t takes the new value it owns; the value it held is released after.
  const auto put_made = [&](Value made) {
    const uint64_t old = W[t];
    const uint8_t old_owned = OWN[t];
    W[t] = made.bits;
    OWN[t] = 1;
    if (old_owned) release_owned_word(heap, old);
  };
  if (as->kind() == HeapKind::Tuple && bs->kind() == HeapKind::Tuple) {
    const TupleItems& x = std::get<TupleObject>(as->object).items;
    const TupleItems& y = std::get<TupleObject>(bs->object).items;
    TupleItems items(x.size() + y.size());
    Value* out = items.data();
    for (Value v : x) {
      incref(heap, v);
      *out++ = v;
    }
    for (Value v : y) {
      incref(heap, v);
      *out++ = v;
    }
    put_made(heap_alloc(heap, TupleObject{std::move(items)}));
  } else if (as->kind() == HeapKind::List && bs->kind() == HeapKind::List) {
    std::vector<Value>& x = std::get<ListObject>(as->object).items;
    const std::vector<Value>& y = std::get<ListObject>(bs->object).items;
    for (Value v : y) incref(heap, v);
    if (OWN[t] && as->refcount == 1 && as != bs) {
      x.insert(x.end(), y.begin(), y.end());
    } else {
      std::vector<Value> items;
      items.reserve(x.size() + y.size());
      for (Value v : x) incref(heap, v);
      items.insert(items.end(), x.begin(), x.end());
      items.insert(items.end(), y.begin(), y.end());
      put_made(heap_new_list(heap, std::move(items)));
    }
  } else {
    return false;
  }
  const uint64_t right = W[t + 1];
  const uint8_t right_owned = OWN[t + 1];
  OWN[t + 1] = 0;
  if (right_owned) release_owned_word(heap, right);
  return true;
}

// a, b = b, a (a tuple or list display unpacked at once): with the BUILD_TUPLE or BUILD_LIST
// of n items at `build` about to run in the top frame with the stack top `sp`, and `until`
// dispatches left before the slow checks, the n words below sp, the display's values, become
// what the UNPACK after it would leave of the sequence made from them, each handle counted (a borrowed one takes the reference the sequence's item would have
// handed on). With `into_locals` they go on into the locals of the n STORE_LOCALs after it, in
// the order of the stores, and the last store is returned: each word leaves its slot as it is
// stored, and the slots stay below the stack top meanwhile, so that script code run by a
// release finds every reference in one place and overwrites none. Otherwise they stay on the
// stack in the order the UNPACK pushes them, the first on top, for the stores after it to take,
// and the UNPACK is returned. Without room for the fused run (the checks' distance, the
// frame's own words), nullptr: the display is built. Only the machine, the record and two
// words go in, so that the call takes nothing from the loop's registers but what it holds
// already; a release frees through the heap alone, so nothing of the frame is written back.
[[gnu::noinline]] const DecodedInstruction* unpack_display(Machine& m,
                                                           const DecodedInstruction* build,
                                                           uint64_t sp, uint32_t until) {
  const uint64_t n = u16_at(build->operand + 2);
  const CallFrame& f = m.frames.back();
  if (until < n + 2 || sp < f.locals_end + n) return nullptr;
  Heap& heap = m.heap;
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = reinterpret_cast<uint8_t*>(W + kStackSlots);
  const uint64_t ls = f.locals_start;
  const uint64_t base = sp - n;
  const DecodedInstruction* const unpack = build + build->length;
  if (build->handler != H_F_SEQ_UNPACK) {
    for (uint64_t i = base, j = base + n - 1; i <= j; ++i, --j) {
      const uint64_t wi = W[i];
      const uint64_t wj = W[j];
      uint8_t oi = OWN[i];
      uint8_t oj = OWN[j];
      if (!oi && incref_held(heap, Value::from_bits(wi))) oi = 1;
      if (i != j && !oj && incref_held(heap, Value::from_bits(wj))) oj = 1;
      W[i] = wj;
      OWN[i] = oj;
      W[j] = wi;
      OWN[j] = oi;
      if (i + 1 >= j) break;
    }
    return unpack;
  }
  const DecodedInstruction* store = unpack + unpack->length;
  for (uint64_t at = base;; ++at) {
    const uint64_t word = W[at];
    uint8_t owned = OWN[at];
    OWN[at] = 0;
    if (!owned && incref_held(heap, Value::from_bits(word))) owned = 1;
    const uint64_t target = ls + store->operand[0];
    const uint64_t old = W[target];
    const uint8_t old_owned = OWN[target];
    W[target] = word;
    OWN[target] = owned;
    if (old_owned) release_owned_word(heap, old);
    if (at + 1 == base + n) return store;
    store += kLoadLocalLen;
  }
}

}  // namespace

PyErr core_error_to_pyerr(uint8_t code) {
  switch (code) {
    case 1:
      return PyErr{"整数溢出", "OverflowError"};
    case 2:
      return PyErr{"division by zero", "ZeroDivisionError"};
    case 3:
      return PyErr{"值不合法", "ValueError"};
    case 4:
      return PyErr{"定型指令出错", "PortError"};
    case 5:
      return PyErr{"maximum recursion depth exceeded", "RecursionError"};
    case 7:
      return PyErr{"定型指令出错", "MemoryError"};
    default:
      return PyErr{"定型指令出错", "BadCode"};
  }
}

VmResult<CycleEnd> run_cycle_unguarded(Machine& machine, size_t base_frames, uint32_t* budget,
                                       bool stop_on_suspend) {
  static void* const labels[H_COUNT] = {
      &&l_undefined,    &&l_nop,        &&l_pop,           &&l_dup,          &&l_const32,
      &&l_const_f64,    &&l_no_ports,   &&l_load_local,    &&l_store_local,  &&l_load_global,
      &&l_store_global, &&l_jump,       &&l_jump_if_false, &&l_jump_if_true, &&l_call,
      &&l_ret,          &&l_for_prep,   &&l_for_next,      &&l_native_call,  &&l_delay,
      &&l_unary,        &&l_binary,     &&l_add_int,       &&l_sub_int,      &&l_lt_s32,
      &&l_le_s32,       &&l_gt_s32,     &&l_ge_s32,        &&l_eq_s32,       &&l_ne_s32,
      &&l_wrap_i32,     &&l_mul_int,    &&l_mod_int,       &&l_arith_f64,
      &&l_ext,          &&x_load_const, &&x_load_none,     &&x_box_int,      &&x_unbox_truth,
      &&x_binary,       &&x_compare,    &&x_getattr,       &&x_for_iter,     &&x_load_builtin,
      &&x_call_obj,     &&x_load_true,  &&x_load_false,    &&x_box_bool,     &&x_box_f64,
      &&x_unbox_int,    &&x_unbox_f64,  &&x_getitem,       &&x_setitem,      &&x_load_deref,
      &&x_store_deref,  &&x_call_method, &&x_setattr,   &&x_build_dict,
      &&x_const_tuple,  &&x_yield,       &&x_build_seq,     &&x_unpack,       &&x_get_iter,     &&x_yield_from,   &&x_build_slice,   &&x_unary,         &&f_const_int,     &&f_compare_jump, &&f_truth_jump,
      &&f_binary_store, &&f_for_store,   &&f_setattr_pop,   &&f_setitem_pop,  &&f_load_load,
      &&f_load_getattr, &&f_store_load,  &&f_local_item,    &&f_local_step,
      &&f_local_setitem, &&f_item_setitem,
      &&f_const_float,  &&f_load_binary, &&f_loads_binary,  &&f_local_const,  &&f_local_const_jump,
      &&f_loads_compare_jump, &&f_local_const_item, &&f_attr_truth_jump, &&f_attr_compare_jump,
      &&f_attr_step,    &&f_attr_store,  &&f_item_truth_jump, &&f_local_item_jump,
      &&f_attr_const_jump, &&f_fconst_binary, &&f_fconst_compare_jump, &&f_local_fconst,
      &&f_local_fconst_jump, &&f_binary_setitem, &&f_item_update,
      &&f_binary_setattr, &&f_items_binary, &&f_iconst_binary, &&x_for_iter,
      &&f_type_local,   &&f_getattr_local, &&f_const_tuple,   &&f_local_unpack,  &&f_slice_item,
      &&f_test_pop,     &&f_truth_not,   &&f_local_none_jump, &&x_for_iter,
      &&f_append_pop,   &&f_super_method, &&f_seq_unpack,  &&f_seq_unpack,
      &&f_locals_append, &&f_locals_append_jump, &&f_compare_store,
      &&f_local_const_item_jump, &&f_slice_copy,
      &&mid_instruction, &&past_end,
  };
  // The loop's state is plain locals, for the compiler to place as a whole. Binding them to
  // registers (register ... asm) only seemed to hold: GCC keeps such a variable in its
  // register only where an asm statement reads it, so the bindings merely narrowed its
  // choices, and a handler added anywhere could tip it into keeping the stack base and the
  // machine in memory for every instruction.
  Machine& m = machine;
  uint64_t* const W = m.stack_words;
  // The owned flags follow the words in one block: one base register reaches both.
  uint8_t* const OWN = reinterpret_cast<uint8_t*>(W + kStackSlots);
  Heap& heap = m.heap;
  const bool counted = budget != nullptr;
  // The instruction counter is kept as the dispatches left until the next one that goes
  // through slow_checks (`until`, in a register) and the counter value there (`check_at`, in
  // memory): counter = check_at - until. Each dispatch then decrements and tests one register.
  uint32_t check_at = m.instruction_counter;
  uint32_t until = 0;
#define VM_COUNTER() static_cast<uint32_t>(check_at - until)
  // What only call outs, jumps, frame changes and the slow checks read stays in memory (the
  // block's address escapes), so that it takes no register from the state every instruction
  // uses. The slice budget: `left` instructions remained when the counter read `sync`; only
  // this loop's own instructions count (nested runs have no budget).
  struct RareState {
    uint32_t left;
    uint32_t sync;
    const DecodedInstruction* code;
    bool debugging;
    bool involved;  // m.debugger_involved, which also only changes during call outs
  } rare{counted ? *budget : 0, m.instruction_counter, nullptr, false, false};
  asm volatile("" : : "r"(&rare) : "memory");
  uint32_t& left = rare.left;
  uint32_t& sync = rare.sync;
  // `check_at` is the counter value whose dispatch goes through slow_checks: the next
  // multiple of 1,024 (the cancel flag), the end of the budget, or every instruction while
  // debugging.
  // From this many frames on, a RET leaves a frame of this run below it.
  const size_t ret_fast_frames = base_frames + 2;

  // The top frame's state lives in locals between instructions that call out of the loop:
  // `sp` mirrors m.top, `ip` points at the record of the instruction being executed (its
  // offset is the location's pc; the frame's pc is the next one), `ls` is the frame's first
  // local and `counter` the instruction counter; they are written back before any call out
  // (VM_OUT) and everything is read again afterwards (reload). The debugger flag only changes
  // during call outs and frame changes.
  CallFrame* f = nullptr;
  const DecodedInstruction*& code = rare.code;
  // The top frame's inline caches (f->code->caches), set with `code`: an attribute hit reaches
  // its cache with one load instead of three dependent ones.
  InlineCache* caches = nullptr;
  const DecodedInstruction* ip = nullptr;
  uint64_t sp = 0;
  bool& debugging = rare.debugging;
  bool& involved = rare.involved;
  uint64_t ls = 0;
  CodeObject* co = nullptr;
  PyErr err;
  // The inputs of enter_function.
  const FunctionCode* e_fn = nullptr;
  uint16_t e_module = 0;
  uint16_t e_function = 0;
  uint64_t e_start = 0;
  const std::vector<Value>* e_cells = nullptr;
  uint8_t e_mark = 0;
  uint64_t e_release = 0;
  uint8_t e_release_owned = 0;
  const FunctionRecord* e_record = nullptr;
  uint32_t e_arity = 0;
  // What a subscript's instance has for its special method (item_method's input).
  const InlineCache* e_special = nullptr;
  // SETATTR and SETITEM run with the POP after them (their None is never pushed).
  bool then_pop = false;
  // The inputs of store_list_item.
  ListObject* s_list = nullptr;
  size_t s_at = 0;
  Value s_value;
  uint32_t s_extra = 0;
  const DecodedInstruction* s_store = nullptr;

#define VM_LIKELY(x) __builtin_expect(!!(x), 1)
#define VM_UNLIKELY(x) __builtin_expect(!!(x), 0)
// Inside an instruction: the frame goes on after it.
#define VM_OUT()                                     \
  do {                                               \
    m.top = sp;                                      \
    f->pc = uint64_t(ip - code) + ip->length;        \
    m.location.pc = uint64_t(ip - code);             \
    m.instruction_counter = VM_COUNTER();            \
    if (counted) {                                   \
      left -= VM_COUNTER() - sync;                   \
      sync = VM_COUNTER();                           \
    }                                                \
  } while (0)
// Between instructions: the frame goes on with the one `ip` points at.
#define VM_OUT_BEFORE()                              \
  do {                                               \
    m.top = sp;                                      \
    f->pc = uint64_t(ip - code);                     \
    m.location.pc = uint64_t(ip - code);             \
    m.instruction_counter = VM_COUNTER();            \
    if (counted) {                                   \
      left -= VM_COUNTER() - sync;                   \
      sync = VM_COUNTER();                           \
    }                                                \
  } while (0)
// Before a store that may have to grow its buffer: an allocation that fails throws, and the
// guard around the loop raises MemoryError from the state written back here.
#define VM_OUT_IF_FULL(vec)                                      \
  do {                                                           \
    if (VM_UNLIKELY((vec).size() == (vec).capacity())) VM_OUT(); \
  } while (0)
#define VM_NEXT_CHECK()                                                \
  do {                                                                 \
    const uint32_t c_ = VM_COUNTER();                                  \
    uint32_t d_ = 1;                                                   \
    if (!debugging) {                                                  \
      d_ = 1024u - (c_ & 1023u);                                       \
      if (counted) {                                                   \
        const uint32_t b_ = left - (c_ - sync) + 1u;                   \
        if (b_ < d_) d_ = b_;                                          \
      }                                                                \
    }                                                                  \
    check_at = c_ + d_;                                                \
    until = d_;                                                        \
  } while (0)
// The dispatch of the instruction at `ip`, repeated at the end of every instruction so that
// each one dispatches from its own jump; one comparison sends the rare events through
// slow_checks. The record of every code byte names its handler, so the middle of an
// instruction and the end of the code dispatch to their errors like any instruction.
#define VM_DISPATCH()                               \
  do {                                              \
    if (VM_UNLIKELY(--until == 0)) goto slow_checks; \
    goto* labels[ip->handler];                      \
  } while (0)
#define VM_NEXT()           \
  do {                      \
    ip += ip->length;       \
    VM_DISPATCH();          \
  } while (0)
// The same past an instruction whose length the handler knows.
#define VM_NEXT_BY(len)     \
  do {                      \
    ip += (len);            \
    VM_DISPATCH();          \
  } while (0)
#define VM_FAIL(expr) \
  do {                \
    err = (expr);     \
    goto fail;        \
  } while (0)
#define VM_STACK_ROOM() \
  if (VM_UNLIKELY(sp >= kStackSlots)) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText)))
#define VM_PUSH_RAW(word) \
  do {                    \
    VM_STACK_ROOM();      \
    W[sp] = (word);       \
    OWN[sp++] = 0;        \
  } while (0)
// Calls out of the loop, then reloads the frame state.
#define VM_CALL_OUT(expr)             \
  do {                                \
    VM_OUT();                         \
    auto vm_r_ = (expr);              \
    if (!vm_r_) {                     \
      err = std::move(vm_r_.error()); \
      goto fail_synced;               \
    }                                 \
    goto reload;                      \
  } while (0)

// Drops the reference of a slot that owned one; only the last reference leaves the loop.
// A freed slot's count is 0, so the count alone decides; only the last release asks whether
// the slot is live.
#define VM_RELEASE(word, owned)                                           \
  do {                                                                    \
    if (owned) {                                                          \
      const uint64_t ri_ = handle_index(Value::from_bits(word));          \
      if (ri_ < heap.slots.size()) {                                      \
        HeapSlot& rs_ = heap.slots[ri_];                                  \
        if (VM_LIKELY(rs_.refcount >= 2)) {                               \
          --rs_.refcount;                                                 \
        } else {                                                          \
          VM_OUT();                                                       \
          release_last(heap, static_cast<uint32_t>(ri_));                 \
        }                                                                 \
      }                                                                   \
    }                                                                     \
  } while (0)

// A fused step's last store: an unowned word into local `slot`, the old value released, then
// the instruction after the STORE_LOCAL.
#define VM_STORE_PLAIN_LOCAL_NEXT(slot, bits_)      \
  do {                                              \
    const uint8_t sl_ = (slot);                     \
    const uint64_t old_ = W[ls + sl_];              \
    const uint8_t old_owned_ = OWN[ls + sl_];       \
    W[ls + sl_] = (bits_);                          \
    OWN[ls + sl_] = 0;                              \
    VM_RELEASE(old_, old_owned_);                   \
    VM_NEXT_BY(kLoadLocalLen);                      \
  } while (0)

// Puts one result word in place of the two operands at `at` and `at` + 1, then releases them.
// A fused unpack's stores (store_unpacked): the `count` items at `first` go into the
// STORE_LOCAL targets after `unpack`; then the instruction after the last store.
#define VM_FUSED_UNPACK_STORES(first, count)                                         \
  do {                                                                               \
    const uint64_t us_n_ = (count);                                                  \
    until -= us_n_ + 1;                                                              \
    ip = store_unpacked(m, ls, (first), unpack + unpack->length, us_n_);             \
    VM_NEXT_BY(kLoadLocalLen);                                                       \
  } while (0)

// A binary instruction whose result is its left operand, changed in place: the right operand
// is dropped and the left one stays where it is.
#define VM_KEEP_LEFT(at)                        \
  do {                                          \
    const uint64_t kl_at_ = (at);               \
    const uint64_t kl_word_ = W[kl_at_ + 1];    \
    const uint8_t kl_owned_ = OWN[kl_at_ + 1];  \
    OWN[kl_at_ + 1] = 0;                        \
    sp = kl_at_ + 1;                            \
    VM_RELEASE(kl_word_, kl_owned_);            \
  } while (0)

#define VM_REPLACE_PAIR(at, result_bits, result_owned) \
  do {                                                  \
    const uint64_t at_ = (at);                          \
    const uint64_t pa_ = W[at_];                        \
    const uint64_t pb_ = W[at_ + 1];                    \
    const uint8_t pao_ = OWN[at_];                      \
    const uint8_t pbo_ = OWN[at_ + 1];                  \
    W[at_] = (result_bits);                             \
    OWN[at_] = (result_owned);                          \
    OWN[at_ + 1] = 0;                                   \
    sp = at_ + 1;                                       \
    VM_RELEASE(pb_, pbo_);                              \
    VM_RELEASE(pa_, pao_);                              \
  } while (0)

// Pops the top word into `value`/`value_owned` with a reference of its own (a borrowed
// handle gains one), for a value that outlives the frame it was pushed in.
#define VM_POP_HELD(value, value_owned)                             \
  const uint64_t value = W[--sp];                                   \
  uint8_t value_owned = OWN[sp];                                    \
  OWN[sp] = 0;                                                      \
  if (!value_owned && Value::from_bits(value).is_handle()) {        \
    incref(heap, Value::from_bits(value));                          \
    value_owned = 1;                                                \
  }

// Pops and releases the words above `bottom`, the top one first.
#define VM_POP_TO(bottom)                        \
  do {                                           \
    while (sp > (bottom)) {                      \
      const uint64_t pw_ = W[sp - 1];            \
      const uint8_t po_ = OWN[sp - 1];           \
      OWN[sp - 1] = 0;                           \
      --sp;                                      \
      VM_RELEASE(pw_, po_);                      \
    }                                            \
  } while (0)

reload:
  if (counted) {
    left -= VM_COUNTER() - sync;
    sync = VM_COUNTER();
  }
  if (m.frames.size() <= base_frames) {
    if (counted) *budget = left;
    return CycleEnd::Returned;
  }
  if (stop_on_suspend && !m.suspend_request.empty()) {
    if (counted) *budget = left;
    return CycleEnd::Suspended;
  }
  // Allocation happens only outside the loop's own instructions, so the collector's trigger
  // is looked at whenever control comes back.
  if (heap.alloc_counter >= heap.threshold) collect_cycles(heap);
  f = &m.frames.back();
  code = f->code->at.data();
  caches = f->code->caches.data();
  sp = m.top;
  ls = f->locals_start;
  co = m.code_objects[f->module].get();
  m.location.module = f->module;
  m.location.function = f->function;
  check_at = m.instruction_counter;
  until = 0;
  sync = VM_COUNTER();
  involved = m.debugger_involved;
  debugging = involved && debug_frame_involved(m, *f);
  VM_NEXT_CHECK();
  // A frame's pc may have been set outside the loop (a handler's start, the debugger).
  if (f->pc > f->code->length()) {
    ip = code + f->code->length();
    goto past_end;
  }
  ip = code + f->pc;

  VM_DISPATCH();

slow_checks:
  if (counted && VM_COUNTER() - sync > left) {
    // The budget is used up: the instruction about to be fetched waits for the next slice.
    ++until;
    VM_OUT_BEFORE();
    *budget = 0;
    return CycleEnd::BudgetUsed;
  }
  if ((VM_COUNTER() & 1023u) == 0 && m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed)) {
    err = pyerr_new("SystemExit", "host cancelled");
    VM_OUT_BEFORE();
    goto fail_synced;
  }
  if (debugging && !m.in_debug_hook && debug_pc_may_stop(m, uint64_t(ip - code))) {
    VM_OUT_BEFORE();
    (m.debug_stop_hook ? m.debug_stop_hook : check_debug_stop)(m);
    if (heap.alloc_counter >= heap.threshold) collect_cycles(heap);
    // Script code the host ran meanwhile may have moved the frame array.
    f = &m.frames.back();
    if (f->pc > f->code->length()) {
      ip = code + f->code->length();
      goto past_end;
    }
    ip = code + f->pc;
    sp = m.top;
    involved = m.debugger_involved;
    debugging = involved && debug_frame_involved(m, *f);
    // A session ended from the debugger: nothing more of this code may run.
    if (m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed)) {
      err = pyerr_new("SystemExit", "host cancelled");
      VM_OUT_BEFORE();
      goto fail_synced;
    }
  }
  VM_NEXT_CHECK();
  goto* labels[ip->handler];

past_end:
  VM_FAIL(pyerr_new("SystemError", "执行越过函数末尾"));
mid_instruction:
  VM_FAIL(pyerr_new("SystemError", "跳到了指令的中间"));

l_nop:
  VM_NEXT_BY(kBareLen);
l_pop : {
  const uint64_t t = --sp;
  if (OWN[t]) {
    OWN[t] = 0;
    VM_OUT();
    value_decref(heap, Value::from_bits(W[t]));
  }
  VM_NEXT_BY(kBareLen);
}
l_dup : {
  const uint64_t t = sp - 1;
  VM_STACK_ROOM();
  if (OWN[t]) (void)incref_held(heap, Value::from_bits(W[t]));
  W[sp] = W[t];
  OWN[sp] = OWN[t];
  ++sp;
  VM_NEXT_BY(kBareLen);
}
l_const32:  // CONST_I32 and CONST_F32
  VM_PUSH_RAW(u32_at(ip->operand));
  VM_NEXT_BY(kConstI32Len);
l_const_f64:
  VM_PUSH_RAW(u64_at(ip->operand));
  VM_NEXT();
l_no_ports:
  VM_FAIL(pyerr_new("SystemError", "Dez 解释器不执行端口与 CSTR 指令"));
l_load_local : {
  const uint8_t n = ip->operand[0];
  VM_STACK_ROOM();
  const uint8_t owned = OWN[ls + n];
  if (owned) (void)incref_held(heap, Value::from_bits(W[ls + n]));
  W[sp] = W[ls + n];
  OWN[sp] = owned;
  ++sp;
  VM_NEXT_BY(kLoadLocalLen);
}
l_store_local : {
  const uint8_t n = ip->operand[0];
  const uint64_t t = --sp;
  const uint64_t old = W[ls + n];
  const uint8_t old_owned = OWN[ls + n];
  W[ls + n] = W[t];
  OWN[ls + n] = OWN[t];
  OWN[t] = 0;
  if (old_owned) {
    VM_OUT();
    value_decref(heap, Value::from_bits(old));
  }
  VM_NEXT_BY(kLoadLocalLen);
}
l_load_global : {
  const uint16_t g = u16_at(ip->operand);
  const Value v = co->globals[g];
  if (v.is_unbound()) {
    // A module name that shadows a builtin is the builtin while it is unbound (before its
    // assignment, after its del).
    if (const std::optional<Value> b = builtin_for_global(m, *co, g)) {
      VM_STACK_ROOM();
      W[sp] = b->bits;
      OWN[sp++] = 1;
      VM_NEXT_BY(kGlobalLen);
    }
    VM_FAIL(pyerr_new("NameError", "name '" + global_name(*co, g) + "' is not defined"));
  }
  VM_STACK_ROOM();
  const uint8_t owned = co->global_owned[g];
  if (owned) (void)incref_held(heap, v);
  W[sp] = v.bits;
  OWN[sp] = owned;
  ++sp;
  VM_NEXT_BY(kGlobalLen);
}
l_store_global : {
  const uint16_t g = u16_at(ip->operand);
  const uint64_t t = --sp;
  const Value old = co->globals[g];
  const uint8_t old_owned = co->global_owned[g];
  // A global outlives the frame a borrowed word may come from, so it always holds its own
  // reference.
  uint8_t owned = OWN[t];
  if (!owned && incref_held(heap, Value::from_bits(W[t]))) owned = 1;
  co->globals[g] = Value::from_bits(W[t]);
  co->global_owned[g] = owned;
  OWN[t] = 0;
  if (old_owned) {
    VM_OUT();
    value_decref(heap, old);
  }
  VM_NEXT_BY(kGlobalLen);
}
// The verifier proves every jump target; the bound only keeps hand-made code from reading
// past the decoded records.
// Moves on to `next`, the second instruction of a pair the running handler executes as one,
// counting it as its own dispatch would. Its dispatch point may be a cancel check, which runs
// here; when it is a debugger stop or the end of the budget, nothing is counted and control
// goes to `unfused`, which executes the first instruction alone.
#define VM_COUNT_SECOND(next, unfused)                                                     \
  do {                                                                                     \
    if (until == 1) {                                                                      \
      if (debugging || (counted && VM_COUNTER() + 1 - sync > left)) goto unfused;          \
      --until;                                                                             \
      ip = (next);                                                                         \
      if (m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed))                 \
        VM_FAIL(pyerr_new("SystemExit", "host cancelled"));                                \
      VM_NEXT_CHECK();                                                                     \
    } else {                                                                               \
      --until;                                                                             \
      ip = (next);                                                                         \
    }                                                                                      \
  } while (0)
// The state of the frame `f` now points at, whose next instruction `ip` already points at.
#define VM_LOAD_FRAME()                                                      \
  do {                                                                       \
    code = f->code->at.data();                                               \
    caches = f->code->caches.data();                                         \
    ls = f->locals_start;                                                    \
    if (co != m.code_objects[f->module].get()) co = m.code_objects[f->module].get(); \
    m.location.module = f->module;                                           \
    m.location.function = f->function;                                       \
    if (involved) {                                                          \
      debugging = debug_frame_involved(m, *f);                               \
      VM_NEXT_CHECK();                                                       \
    }                                                                        \
  } while (0)
// Whether the next k - 1 dispatches (those of a fused instruction's followers) reach no
// dispatch point of the slow checks.
#define VM_CAN_FUSE(k) (until >= static_cast<uint32_t>(k))
// Counts the `extra` instructions a fused handler ran besides its first and goes on after
// `last`, the record of the last of them.
#define VM_FUSED_NEXT(extra, last) \
  do {                             \
    until -= (extra);            \
    ip = (last);                   \
    VM_NEXT();                     \
  } while (0)
// The same when the last one's length `len` is known.
#define VM_FUSED_NEXT_BY(extra, last, len) \
  do {                                     \
    until -= (extra);                    \
    ip = (last) + (len);                   \
    VM_DISPATCH();                         \
  } while (0)
// Jumps `disp` bytes from the end of the instruction and dispatches there. Only decoded
// jumps use it: prepare_loop_code has proven their targets to be instruction starts of the
// code.
#define VM_JUMP(disp)                          \
  do {                                         \
    ip += int64_t(ip->length) + int64_t(disp); \
    VM_DISPATCH();                             \
  } while (0)
// The same from an instruction of the known length `len`; a conditional or plain jump's
// is fixed.
#define VM_JUMP_BY(len, disp)                  \
  do {                                         \
    ip += int64_t(len) + int64_t(disp);        \
    VM_DISPATCH();                             \
  } while (0)
#define VM_JUMP_FIXED(disp) VM_JUMP_BY(kJumpLen, disp)
l_jump:
  VM_JUMP_FIXED(i16_at(ip->operand));
l_jump_if_false:
  if (static_cast<uint32_t>(W[--sp]) == 0) VM_JUMP_FIXED(i16_at(ip->operand));
  VM_NEXT_BY(kJumpLen);
l_jump_if_true:
  if (static_cast<uint32_t>(W[--sp]) != 0) VM_JUMP_FIXED(i16_at(ip->operand));
  VM_NEXT_BY(kJumpLen);
// DUP, a conditional jump and the POP after it, of an unboxed truth: the value form of `and`
// and `or`. The truth stays when the jump is taken and goes when it is not.
f_test_pop : {
  if (!VM_CAN_FUSE(3) || OWN[sp - 1]) goto l_dup;
  ip += kBareLen;
  if ((static_cast<uint32_t>(W[sp - 1]) != 0) == (ip->opcode == static_cast<uint8_t>(Op::JUMP_IF_TRUE))) {
    --until;
    VM_JUMP_FIXED(i16_at(ip->operand));
  }
  --sp;
  until -= 2;
  VM_NEXT_BY(kJumpLen + kBareLen);
}
// The end of a frame entry: the collector's trigger (an entry may follow an allocation made
// for the call), then the callee's first instruction.
#define VM_ENTRY_DISPATCH()                      \
  do {                                           \
    if (heap.alloc_counter >= heap.threshold) {  \
      VM_OUT_BEFORE();                           \
      collect_cycles(heap);                      \
    }                                            \
    VM_DISPATCH();                               \
  } while (0)
// A call whose arguments bind_keyword_call binds in place (keywords, keyword-only parameters,
// *args) enters its callee here, the binding's function reference dropped once the frame holds
// the cells; any other goes out through the general path. The state is written back already.
#define VM_KEYWORD_CALL(npairs_, method_, name_, c_, ic_, plan_)                       \
  do {                                                                                 \
    KeywordEntry ke_;                                                                  \
    if (bind_keyword_call(m, (npairs_), (method_), (name_), (c_), (ic_), (plan_), &ke_)) { \
      sp = m.top;                                                                      \
      if (VM_UNLIKELY(ke_.done.has_value())) VM_CALL_OUT(std::move(*ke_.done));       \
      e_fn = ke_.code;                                                                 \
      e_module = ke_.rec->module_index;                                                \
      e_function = ke_.rec->function_index;                                            \
      e_start = ke_.params_at;                                                         \
      e_cells = ke_.rec->cells.empty() ? nullptr : &ke_.rec->cells;                    \
      e_mark = ke_.init ? 1 : 0;                                                       \
      e_release = ke_.function.bits;                                                   \
      e_release_owned = 1;                                                             \
      goto enter_function;                                                             \
    }                                                                                  \
    VM_CALL_OUT(exec_keyword_call_general(m, (npairs_), (method_), (name_), (c_)));     \
  } while (0)
// Pushes the frame of `code_` over the locals from `start_` to `end_` (already set up), makes it
// the loop's current frame and runs its first instruction.
#define VM_PUSH_FRAME(code_, start_, end_, module_, function_, mark_)                   \
  do {                                                                                  \
    const DecodedCode* const pc_ = (code_);                                             \
    const uint64_t ps_ = (start_);                                                      \
    const uint16_t pm_ = (module_);                                                     \
    const uint16_t pf_ = (function_);                                                   \
    f->pc = uint64_t(ip - code) + ip->length;                                           \
    CallFrame& pfr_ = m.frames.emplace_back();                                          \
    pfr_.code = pc_;                                                                    \
    pfr_.locals_start = ps_;                                                            \
    pfr_.locals_end = (end_);                                                           \
    pfr_.module = pm_;                                                                  \
    pfr_.function = pf_;                                                                \
    pfr_.is_init = (mark_);                                                             \
    f = &pfr_;                                                                          \
    ls = ps_;                                                                           \
    if (co != m.code_objects[pm_].get()) co = m.code_objects[pm_].get();                \
    m.location.module = pm_;                                                            \
    m.location.function = pf_;                                                          \
    code = pc_->at.data();                                                              \
    caches = pc_->caches.data();                                                        \
    ip = code;                                                                          \
    if (involved) {                                                                     \
      debugging = debug_frame_involved(m, pfr_);                                        \
      VM_NEXT_CHECK();                                                                  \
    }                                                                                   \
    VM_ENTRY_DISPATCH();                                                                \
  } while (0)
// The locals of `fn_`'s frame at `start_` from `from_` up to `to_` as they start: an object
// unbound, a raw word zero, none owned. Four slots are written at a time (the few above `to_`
// lie above the new stack top, where nothing lives), every one as an object; the raw locals,
// few and known from the function, become zero words after.
#define VM_FILL_LOCALS(fn_, start_, from_, to_)                                          \
  do {                                                                                  \
    const uint64_t lf_ = (from_);                                                       \
    const uint64_t lt_ = (to_);                                                         \
    if (lf_ < lt_) {                                                                    \
      if (VM_LIKELY(lt_ + 4 <= kStackSlots)) {                                          \
        uint64_t i_ = lf_;                                                              \
        do {                                                                            \
          W[i_] = Value::kTagUnbound;                                                   \
          W[i_ + 1] = Value::kTagUnbound;                                               \
          W[i_ + 2] = Value::kTagUnbound;                                               \
          W[i_ + 3] = Value::kTagUnbound;                                               \
          const uint32_t none_owned_ = 0;                                               \
          std::memcpy(OWN + i_, &none_owned_, 4);                                       \
          i_ += 4;                                                                      \
        } while (i_ < lt_);                                                             \
      } else {                                                                          \
        for (uint64_t i_ = lf_; i_ < lt_; ++i_) {                                       \
          W[i_] = Value::kTagUnbound;                                                   \
          OWN[i_] = 0;                                                                  \
        }                                                                               \
      }                                                                                 \
      if (VM_UNLIKELY(!(fn_)->object_locals)) {                                         \
        const uint64_t ls_ = (start_);                                                  \
        if (VM_LIKELY((fn_)->raw_locals_listed)) {                                      \
          for (uint64_t r_ = (fn_)->raw_locals; r_ != 0; r_ &= r_ - 1)                  \
            W[ls_ + static_cast<unsigned>(__builtin_ctzll(r_))] = 0;                    \
        } else {                                                                        \
          const uint8_t* const lty_ = (fn_)->local_types.data();                        \
          for (uint64_t i_ = lf_; i_ < lt_; ++i_)                                       \
            if (lty_[i_ - ls_] != kObjectType) W[i_] = 0;                               \
        }                                                                               \
      }                                                                                 \
    }                                                                                   \
  } while (0)
// Releases the references the slots from `start_` up to sp own, as a frame's end does.
#define VM_RELEASE_SLOTS_ABOVE(start_)                                                  \
  do {                                                                                  \
    for (uint64_t i_ = sp; i_ > (start_); --i_) {                                       \
      if (OWN[i_ - 1]) {                                                                \
        OWN[i_ - 1] = 0;                                                                \
        release_owned_word(heap, W[i_ - 1]);                                            \
      }                                                                                 \
    }                                                                                   \
  } while (0)
// Makes the frame now on top (the caller of the frame just popped) the loop's current one again
// and runs its next instruction.
#define VM_RESUME_CALLER()                                                              \
  do {                                                                                  \
    const DecodedCode* const caller_code_ = f->code;                                    \
    code = caller_code_->at.data();                                                     \
    caches = caller_code_->caches.data();                                               \
    ip = code + f->pc;                                                                  \
    if (involved) {                                                                     \
      debugging = debug_frame_involved(m, *f);                                          \
      VM_NEXT_CHECK();                                                                  \
    }                                                                                   \
    ls = f->locals_start;                                                               \
    co = m.code_objects[f->module].get();                                               \
    m.location.module = f->module;                                                      \
    m.location.function = f->function;                                                  \
    VM_DISPATCH();                                                                      \
  } while (0)
// Enters `fn_`, function `function_` of module `module_`, whose parameters all stand from
// `start_` up to sp, without cells or mark (enter_function's path without its inputs in
// memory): its other locals start unbound, then the callee word `release_` drops the
// reference it owns (`release_owned_`), then the frame is pushed. The caller checked the limits.
#define VM_ENTER_STRAIGHT(fn_, start_, module_, function_, release_, release_owned_)        \
  VM_ENTER_STRAIGHT_MARKED(fn_, start_, module_, function_, release_, release_owned_, 0)
// The same for a frame that carries the mark `mark_`.
#define VM_ENTER_STRAIGHT_MARKED(fn_, start_, module_, function_, release_, release_owned_, mark_) \
  do {                                                                                  \
    const FunctionCode* const sf_ = (fn_);                                              \
    const uint64_t ss_ = (start_);                                                      \
    const uint64_t se_ = ss_ + sf_->local_types.size();                                 \
    const uint16_t sm_ = (module_);                                                     \
    const uint16_t sfn_ = (function_);                                                  \
    VM_FILL_LOCALS(sf_, ss_, sp, se_);                                                  \
    sp = se_;                                                                           \
    if (release_owned_) VM_RELEASE((release_), 1);                                      \
    VM_PUSH_FRAME(sf_->code.get(), ss_, se_, sm_, sfn_, (mark_));                        \
  } while (0)
// Enters `fn_` of `rec_` over the `arity_` arguments standing from `start_`, with the frame
// mark `mark_`, through push_defaults, which adds the trailing defaults the call leaves out
// (e_release and e_release_owned say what the callee word still owns).
#define VM_ENTER_WITH_DEFAULTS(arity_, rec_, fn_, start_, mark_) \
  do {                                                         \
    e_arity = (arity_);                                        \
    e_record = (rec_);                                         \
    e_fn = (fn_);                                              \
    e_start = (start_);                                        \
    e_mark = (mark_);                                          \
    goto push_defaults;                                        \
  } while (0)
// CALL and RET of plain frames stay in the loop; the limits, `__init__` frames and the
// outermost return go through enter_frame and return_from_frame.
l_call : {
  const uint16_t callee = u16_at(ip->operand);
  const FunctionCode& fn = co->functions[callee];
  const uint64_t params = fn.param_count;
  if (m.frames.at_depth_limit() || sp < params || sp - params + fn.frame_words > kStackSlots)
    VM_CALL_OUT(enter_frame(m, f->module, callee));
  // A function of this module, without cells, mark or callee slot, is entered on its own
  // straight path (enter_function's without those).
  const uint64_t start = sp - params;
  const uint64_t end = start + fn.local_types.size();
  VM_FILL_LOCALS(&fn, start, start + params, end);
  const uint16_t module = f->module;
  const DecodedCode* const callee_code = fn.code.get();
  sp = end;
  f->pc = uint64_t(ip - code) + ip->length;
  CallFrame& frame = m.frames.emplace_back();
  frame.code = callee_code;
  frame.locals_start = start;
  frame.locals_end = end;
  frame.module = module;
  frame.function = callee;
  f = &frame;
  code = callee_code->at.data();
  caches = callee_code->caches.data();
  ip = code;
  if (involved) {
    debugging = debug_frame_involved(m, frame);
    VM_NEXT_CHECK();
  }
  ls = start;
  m.location.module = module;
  m.location.function = callee;
  VM_ENTRY_DISPATCH();
}
// Enters e_fn (function e_function of module e_module) whose parameters fill the slots from
// e_start up to sp: its other locals start unbound, the closure cells (e_cells, when given)
// follow the parameters, and the frame carries e_mark. The caller checked the limits.
enter_function : {
  const uint64_t params = e_fn->param_count;
  const uint64_t locals = e_fn->local_types.size();
  VM_FILL_LOCALS(e_fn, e_start, e_start + params, e_start + locals);
  if (e_cells)
    for (size_t i = 0; i < e_cells->size(); ++i) {
      const Value cell = (*e_cells)[i];
      incref(heap, cell);
      W[e_start + params + i] = cell.bits;
      OWN[e_start + params + i] = cell.is_handle();
    }
  sp = e_start + locals;
  // A callee held only by the call's own slot is released now that its cells and defaults
  // have their own references.
  if (e_release_owned) VM_RELEASE(e_release, 1);
  VM_PUSH_FRAME(e_fn->code.get(), e_start, e_start + locals, e_module, e_function, e_mark);
}
l_ret : {
  // A plain frame (no mark) returning to a frame of this run: its result replaces its slots,
  // and the caller's state comes back from the frame below, which is the vector's previous one.
  if (VM_LIKELY(f->is_init == 0 && m.frames.size() >= ret_fast_frames)) {
    // The result stays in its word while the slots below it are released, then moves to the
    // frame's first slot: nothing has to be kept across the releases.
    const uint64_t start = f->locals_start;
    if (ip->spare != 0) {
      --sp;
      VM_RELEASE_SLOTS_ABOVE(start);
      if (sp != start) {
        W[start] = W[sp];
        OWN[start] = OWN[sp];
        OWN[sp] = 0;
      }
      sp = start + 1;
    } else {
      VM_RELEASE_SLOTS_ABOVE(start);
      sp = start;
    }
    m.frames.pop_back();
    --f;
    VM_RESUME_CALLER();
  }
  // An __init__ entered for a class call returning None to a frame of this run: its slots go
  // and the instance waiting below them is the call's value (any other result goes out below).
  if (f->is_init == 1 && m.frames.size() >= ret_fast_frames &&
      (ip->spare == 0 || W[sp - 1] == Value::kTagNone)) {
    const uint64_t start = f->locals_start;
    if (ip->spare != 0) --sp;
    VM_RELEASE_SLOTS_ABOVE(start);
    m.frames.pop_back();
    --f;
    sp = start;
    VM_RESUME_CALLER();
  }
  // The generator frame of a for loop returning to a frame of this run: the loop goes on at its
  // exit, the value is nobody's and the generator is done. Its saved slots own nothing (the
  // resume gave the stack every reference), so they keep their buffer for the next use.
  if (f->is_init == kFrameForLoopGenerator && m.frames.size() >= ret_fast_frames &&
      !m.stop_value && for_loop_generator_ends_here(m)) {
    const GeneratorRun& run = m.generator_runs.back();
    const Value generator = run.generator;
    const uint64_t exit_pc = run.for_exit;
    GeneratorState* const st = run.state;
    const uint64_t start = f->locals_start;
    VM_RELEASE_SLOTS_ABOVE(start);
    sp = start;
    m.frames.pop_back();
    --f;
    m.generator_runs.pop_back();
    st->state = 3;
    st->slots.clear();
    // The loop's frame still holds the generator; this only drops the running hold.
    value_decref(heap, generator);
    f->pc = exit_pc;
    VM_RESUME_CALLER();
  }
  // The result of a frame entered with a mark (a special method the loop called for its own
  // instruction, with the receiver borrowed from the caller's slot) leaves with a reference of
  // its own when it was borrowed: the caller may keep it longer than whatever held it, as when
  // __next__ returns self into a loop variable that outlives the loop. A plain frame's borrowed
  // result stays borrowed: what it borrowed from is held below its caller.
  if (ip->spare != 0 && !OWN[sp - 1] && incref_held(heap, Value::from_bits(W[sp - 1]))) OWN[sp - 1] = 1;
  if (m.frames.size() < 2) VM_CALL_OUT(return_from_frame(m));
  const uint8_t mark = f->is_init;
  const FunctionCode& fn = co->functions[f->function];
  const uint64_t start = f->locals_start;
  uint64_t word = 0;
  uint8_t owned = 0;
  bool has_value = fn.result != 0;
  // An __init__ entered for a class call returns None and leaves the instance below its
  // frame as the call's value; every other mark, and a wrong result, goes out.
  // A for loop's __next__ and a subscript's __setitem__, entered in place, return here too.
  // A len()'s __len__ with the usual answer, a small int >= 0, is the call's value as it is.
  const bool item_mark = mark == kFrameNextItem || mark == kFrameStoreItem ||
                         (mark == kFrameLenResult && has_value && Value::from_bits(W[sp - 1]).is_small_int() &&
                          Value::from_bits(W[sp - 1]).as_small_int() >= 0);
  // An operator's method whose result is no NotImplemented: it replaces the operands and the
  // state word below the frame.
  const bool operator_result = is_operator_frame_mark(mark) && has_value &&
                               !is_not_implemented(heap, Value::from_bits(W[sp - 1]));
  if (mark != 0 && !item_mark && !operator_result &&
      (mark != 1 || (has_value && W[sp - 1] != Value::kTagNone)))
    VM_CALL_OUT(return_from_frame(m));
  if (mark == 1 && has_value) {
    --sp;
    has_value = false;
  }
  if (has_value) {
    --sp;
    word = W[sp];
    owned = OWN[sp];
    OWN[sp] = 0;
  }
  VM_RELEASE_SLOTS_ABOVE(start);
  m.frames.pop_back();
  sp = start;
  if (VM_UNLIKELY(mark == kFrameStoreItem)) {
    // The store's own value is None, whatever __setitem__ returned.
    if (owned) value_decref(heap, Value::from_bits(word));
    word = Value::kTagNone;
    owned = 0;
    has_value = true;
  }
  if (has_value) {
    W[sp] = word;
    OWN[sp++] = owned;
  }
  if (operator_result) {
    const uint64_t operands = start - 1 - operator_operand_count(W[start - 1]);
    for (uint64_t i = start - 1; i > operands; --i) {
      if (OWN[i - 1]) {
        OWN[i - 1] = 0;
        value_decref(heap, Value::from_bits(W[i - 1]));
      }
    }
    W[operands] = word;
    OWN[operands] = owned;
    OWN[start] = 0;
    sp = operands + 1;
  }
  if (m.frames.size() <= base_frames) {
    m.top = sp;
    m.instruction_counter = VM_COUNTER();
    goto reload;
  }
  f = &m.frames.back();
  code = f->code->at.data();
  caches = f->code->caches.data();
  ip = code + f->pc;
  if (involved) {
    debugging = debug_frame_involved(m, *f);
    VM_NEXT_CHECK();
  }
  ls = f->locals_start;
  co = m.code_objects[f->module].get();
  m.location.module = f->module;
  m.location.function = f->function;
  VM_DISPATCH();
}
l_for_prep:
  if (static_cast<uint32_t>(W[ls + ip->operand[0] + 2]) == 0)
    VM_FAIL(pyerr_new("ValueError", "range() arg 3 must not be zero"));
  VM_NEXT();
l_for_next : {
  uint64_t* const n = W + ls + ip->operand[0];
  const int32_t c = static_cast<int32_t>(n[0]);
  const int32_t s = static_cast<int32_t>(n[1]);
  const int32_t k = static_cast<int32_t>(n[2]);
  if (k < 1 ? s < c : c < s) {
    VM_PUSH_RAW(static_cast<uint32_t>(c));
    int32_t following;
    if (__builtin_add_overflow(c, k, &following)) following = s;
    n[0] = static_cast<uint32_t>(following);
  } else {
    VM_JUMP_BY(kForNextLen, i16_at(ip->operand + 1));
  }
  VM_NEXT_BY(kForNextLen);
}
l_native_call:
  VM_CALL_OUT(exec_native_call(m, *co, u16_at(ip->operand)));
l_delay:
  VM_FAIL(undefined_opcode(ip->opcode));
l_undefined:
  VM_FAIL(undefined_opcode(ip->opcode));
l_unary : {
  const uint64_t t = sp - 1;
  // `not` of a raw truth word, the most frequent of them, without the shared evaluator's call.
  if (ip->opcode == static_cast<uint8_t>(Op::NOT)) {
    W[t] = static_cast<uint32_t>(W[t]) == 0 ? 1 : 0;
    VM_NEXT();
  }
  const vorara::CoreOpResult r = vorara::eval_core_unary(ip->opcode, W[t]);
  if (!r.ok) {
    --sp;
    VM_FAIL(core_error_to_pyerr(static_cast<uint8_t>(r.error)));
  }
  W[t] = r.word;
  VM_NEXT();
}
l_binary : {
  const uint64_t t = sp - 2;
  const vorara::CoreOpResult r = vorara::eval_core_binary(ip->opcode, W[t], W[t + 1]);
  sp = t;
  if (!r.ok) VM_FAIL(core_error_to_pyerr(static_cast<uint8_t>(r.error)));
  W[sp++] = r.word;
  VM_NEXT();
}
// The most frequent typed operations, computed here exactly as the shared evaluator does.
l_add_int : {
  const uint64_t t = sp - 2;
  int32_t r;
  sp = t;
  if (__builtin_add_overflow(static_cast<int32_t>(W[t]), static_cast<int32_t>(W[t + 1]), &r))
    VM_FAIL(core_error_to_pyerr(1));
  W[sp++] = static_cast<uint32_t>(r);
  VM_NEXT();
}
l_sub_int : {
  const uint64_t t = sp - 2;
  int32_t r;
  sp = t;
  if (__builtin_sub_overflow(static_cast<int32_t>(W[t]), static_cast<int32_t>(W[t + 1]), &r))
    VM_FAIL(core_error_to_pyerr(1));
  W[sp++] = static_cast<uint32_t>(r);
  VM_NEXT();
}
// The typed operations the typed code of annotated functions runs most, without the shared
// evaluator's call; what they do not answer here (a zero divisor, an overflow) goes to it.
l_wrap_i32 : {
  const uint64_t t = sp - 2;
  const uint32_t a = static_cast<uint32_t>(W[t]);
  const uint32_t b = static_cast<uint32_t>(W[t + 1]);
  const uint8_t op = ip->opcode;
  W[t] = op == static_cast<uint8_t>(Op::ADD_I32)   ? a + b
         : op == static_cast<uint8_t>(Op::SUB_I32) ? a - b
                                                   : a * b;
  sp = t + 1;
  VM_NEXT_BY(kBareLen);
}
l_mul_int : {
  const uint64_t t = sp - 2;
  int32_t r;
  if (__builtin_mul_overflow(static_cast<int32_t>(W[t]), static_cast<int32_t>(W[t + 1]), &r))
    goto l_binary;
  W[t] = static_cast<uint32_t>(r);
  sp = t + 1;
  VM_NEXT_BY(kBareLen);
}
l_mod_int : {
  // Python's remainder, with the divisor's sign.
  const uint64_t t = sp - 2;
  const int64_t a = static_cast<int32_t>(W[t]);
  const int64_t b = static_cast<int32_t>(W[t + 1]);
  if (VM_UNLIKELY(b == 0)) goto l_binary;
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  W[t] = static_cast<uint32_t>(static_cast<int32_t>(r));
  sp = t + 1;
  VM_NEXT_BY(kBareLen);
}
l_arith_f64 : {
  const uint64_t t = sp - 2;
  const double a = std::bit_cast<double>(W[t]);
  const double b = std::bit_cast<double>(W[t + 1]);
  const uint8_t op = ip->opcode;
  W[t] = std::bit_cast<uint64_t>(op == static_cast<uint8_t>(Op::ADD_F64)   ? a + b
                                 : op == static_cast<uint8_t>(Op::SUB_F64) ? a - b
                                                                           : a * b);
  sp = t + 1;
  VM_NEXT_BY(kBareLen);
}
#define VM_COMPARE_S32(label, op)                                                  \
  label : {                                                                        \
    const uint64_t t = sp - 2;                                                     \
    W[t] = static_cast<int32_t>(W[t]) op static_cast<int32_t>(W[t + 1]) ? 1u : 0u; \
    sp = t + 1;                                                                    \
    VM_NEXT();                                                                     \
  }
  VM_COMPARE_S32(l_lt_s32, <)
  VM_COMPARE_S32(l_le_s32, <=)
  VM_COMPARE_S32(l_gt_s32, >)
  VM_COMPARE_S32(l_ge_s32, >=)
  VM_COMPARE_S32(l_eq_s32, ==)
  VM_COMPARE_S32(l_ne_s32, !=)
#undef VM_COMPARE_S32

x_load_const : {
  const Value v = co->constants[u16_at(ip->operand + 2)];
  VM_STACK_ROOM();
  incref(heap, v);
  W[sp] = v.bits;
  OWN[sp++] = v.is_handle();
  VM_NEXT_BY(kAttrLen);
}
x_load_none:
  VM_PUSH_RAW(Value::kTagNone);
  VM_NEXT_BY(kExtLen);
x_box_int:
  W[sp - 1] = Value::small_int(static_cast<int32_t>(W[sp - 1])).bits;
  VM_NEXT_BY(kExtLen);
// `not x` as a value: the truth of a value that needs no method, inverted in place.
f_truth_not : {
  const Value v = Value::from_bits(W[sp - 1]);
  if (!VM_CAN_FUSE(2) || VM_UNLIKELY(v.is_handle())) goto x_unbox_truth;
  W[sp - 1] = (v.is_bool() ? v.as_bool() : value_truth_builtin(heap, v)) ? 0 : 1;
  --until;
  VM_NEXT_BY(kExtLen + kBareLen);
}
x_unbox_truth : {
  const uint64_t word = W[sp - 1];
  const Value v = Value::from_bits(word);
  if (VM_LIKELY(!v.is_handle())) {
    W[sp - 1] = v.is_bool()        ? v.as_bool()
                : v.is_small_int() ? v.as_small_int() != 0
                                   : value_truth_builtin(heap, v);
    VM_NEXT_BY(kExtLen);
  }
  // Builtin values answer by themselves; instances, classes and native objects may have
  // __bool__ or __len__.
  const HeapKind k = heap_kind(heap, v);
  if (k == HeapKind::Instance || k == HeapKind::Exception || k == HeapKind::Class ||
      k == HeapKind::Native || k == HeapKind::Free)
    goto l_ext;
  const bool t = heap_value_truth(heap, v);
  const uint8_t owned = OWN[sp - 1];
  OWN[sp - 1] = 0;
  W[sp - 1] = t;
  VM_RELEASE(word, owned);
  VM_NEXT_BY(kExtLen);
}
x_binary : {
  if (VM_UNLIKELY(sp < f->locals_end + 2)) goto l_ext;
  const uint64_t t = sp - 2;
  const Value a = Value::from_bits(W[t]);
  const Value b = Value::from_bits(W[t + 1]);
  if (VM_UNLIKELY(a.is_handle() || b.is_handle())) {
    // str + str (and +=, which for a str is the same) without the operator dispatch.
    if ((ip->operand[2] & 0x7F) == 0) {
      const StrObject* x = heap_get<StrObject>(heap, a);
      const StrObject* y = x ? heap_get<StrObject>(heap, b) : nullptr;
      if (y) {
        // s += t of a module's str that only that global and this operand word hold, run
        // together with the STORE_GLOBAL after it (which would store the answer there): t is
        // appended in place and the global keeps the grown str, so no one can see it change.
        const DecodedInstruction& store = ip[kExtU8Len];
        HeapSlot* as = heap_slot(heap, a);
        if (store.opcode == static_cast<uint8_t>(Op::STORE_GLOBAL) && OWN[t] && as->refcount == 2 &&
            VM_CAN_FUSE(2)) {
          const uint16_t g = u16_at(store.operand);
          if (g < co->globals.size() && co->globals[g].bits == a.bits && co->global_owned[g]) {
            VM_OUT();
            append_text_in_place(heap, a, std::get<StrObject>(as->object), b, *y);
            --as->refcount;
            OWN[t] = 0;
            const uint64_t bw = W[t + 1];
            const uint8_t bo = OWN[t + 1];
            OWN[t + 1] = 0;
            sp = t;
            --until;
            ip += kExtU8Len;
            VM_RELEASE(bw, bo);
            VM_NEXT_BY(kGlobalLen);
          }
        }
        // A left operand that only this operand word holds (the str a call or an earlier +
        // just made, as in a chain of + or an f-string) is the result: t is appended to it
        // in place, so a chain of n pieces copies each piece about once.
        if (OWN[t] && as->refcount == 1) {
          VM_OUT();
          append_text_in_place(heap, a, std::get<StrObject>(as->object), b, *y);
          VM_KEEP_LEFT(t);
          VM_NEXT_BY(kExtU8Len);
        }
        // Two texts known to be ASCII make an ASCII text: no later use scans it.
        const bool ascii = str_known_ascii(heap, a) && str_known_ascii(heap, b);
        VM_OUT();
        const Value joined = concat_texts(heap, x->text, y->text);
        if (ascii) str_mark_ascii(heap, joined);
        VM_REPLACE_PAIR(t, joined.bits, 1);
        VM_NEXT_BY(kExtU8Len);
      }
    }
    goto wide_int;
  }
  // For values that are not heap objects an in-place operator is the plain one.
  {
    const uint8_t op = ip->operand[2] & 0x7F;
    Value r;
    if (fast_binary(op, a, b, &r)) {
      W[t] = r.bits;
      sp = t + 1;
      VM_NEXT_BY(kExtU8Len);
    }
  }
  goto wide_int;
}
// Integers of up to 64 bits (small ints that outgrew their 48 bits, or big integers that
// came back within 64): the answer in 128 bits, a small int when it fits, else a big
// integer, taken in place by a left operand that nothing else holds.
wide_int : {
  const uint64_t t = sp - 2;
  const Value a = Value::from_bits(W[t]);
  const Value b = Value::from_bits(W[t + 1]);
  const uint8_t op = ip->operand[2] & 0x7F;
  int64_t x, y;
  __int128 r;
  if (!int64_operand(heap, a, &x) || !int64_operand(heap, b, &y) || !wide_int_binary(op, x, y, &r))
    goto binary_general;
  Value result;
  uint8_t result_owned = 0;
  if (r >= -(__int128{1} << 47) && r < (__int128{1} << 47) && Value::fits_small_int(static_cast<int64_t>(r))) {
    result = Value::small_int(static_cast<int64_t>(r));
  } else if (HeapSlot* as = a.is_handle() && OWN[t] ? heap_slot(heap, a) : nullptr;
             as && as->refcount == 1) {
    mpz_set_wide(std::get<BigIntObject>(as->object).value.raw(), r);
    VM_KEEP_LEFT(t);
    VM_NEXT_BY(kExtU8Len);
  } else {
    VM_OUT();
    BigInt big;
    mpz_set_wide(big.raw(), r);
    result = heap_alloc(heap, BigIntObject{std::move(big)});
    result_owned = 1;
  }
  VM_REPLACE_PAIR(t, result.bits, result_owned);
  VM_NEXT_BY(kExtU8Len);
}
binary_general : {
  const uint64_t t = sp - 2;
  const Value a = Value::from_bits(W[t]);
  const Value b = Value::from_bits(W[t + 1]);
  if (VM_UNLIKELY(a.is_handle() || b.is_handle())) {
    if (ip->operand[2] == 0 && concat_lists(heap, W, OWN, t)) {
      sp = t + 1;
      VM_NEXT_BY(kExtU8Len);
    }
    goto operator_method;
  }
  const uint8_t op = ip->operand[2] & 0x7F;
  sp = t;
  VM_OUT();
  VmResult<Value> out = immediate_binary(m, op, a, b);
  if (!out) {
    err = std::move(out.error());
    goto fail_synced;
  }
  W[t] = out->bits;
  OWN[t] = out->is_handle();
  m.top = t + 1;
  goto reload;
}
x_compare : {
  if (VM_UNLIKELY(sp < f->locals_end + 2)) goto l_ext;
  const uint64_t t = sp - 2;
  const Value a = Value::from_bits(W[t]);
  const Value b = Value::from_bits(W[t + 1]);
  if (VM_UNLIKELY(a.is_handle() || b.is_handle())) {
    // `is` and `is not` compare the words themselves.
    const uint8_t cop = ip->operand[2];
    int answer = cop == 6 || cop == 7 ? (a == b) == (cop == 6) : text_compare(heap, cop, a, b);
    if (answer < 0 && cop <= 1)
      if (const TupleObject* x = heap_get<TupleObject>(heap, a))
        if (const TupleObject* y = heap_get<TupleObject>(heap, b)) {
          answer = plain_tuple_equality(heap, *x, *y, 0);
          if (answer >= 0) answer = (answer == 1) == (cop == 0);
        }
    // Records ordered whole, (count, name) < best.
    if (answer < 0 && cop >= 2 && cop <= 5)
      if (const TupleObject* x = heap_get<TupleObject>(heap, a))
        if (const TupleObject* y = heap_get<TupleObject>(heap, b))
          if (const int o = plain_tuple_order(heap, *x, *y, 0); o != -2)
            answer = cop == 2 ? o < 0 : cop == 3 ? o <= 0 : cop == 4 ? o > 0 : o >= 0;
    // `in` of the library frozenset asks the set it holds while its __contains__ is its own.
    if (answer < 0 && (cop == 8 || cop == 9) && heap_kind(heap, b) == HeapKind::Instance) {
      VM_OUT();
      if (const Value set = frozenset_items(m, b); set.bits != 0) answer = builtin_membership(heap, cop, a, set);
    }
    if (answer < 0) goto operator_method;
    VM_REPLACE_PAIR(t, Value::from_bool(answer != 0).bits, 0);
    VM_NEXT_BY(kExtU8Len);
  }
  const uint8_t op = ip->operand[2];
  bool c;
  if (fast_compare(op, a, b, &c)) {
    W[t] = Value::from_bool(c).bits;
    sp = t + 1;
    VM_NEXT_BY(kExtU8Len);
  }
  sp = t;
  VM_OUT();
  VmResult<Value> out = immediate_compare(m, op, a, b);
  if (!out) {
    err = std::move(out.error());
    goto fail_synced;
  }
  W[t] = out->bits;
  OWN[t] = out->is_handle();
  m.top = t + 1;
  goto reload;
}
// BINARY or COMPARE whose left operand is an instance with a plain script method for the
// operator: that method's frame is entered in place (enter_operator_method, through the
// instruction's cache); anything else is the extended instruction's general path.
operator_method : {
  uint32_t left_key = 0;
  if (ip->cache == 0xFFFF || !operator_left_key(heap, Value::from_bits(W[sp - 2]), &left_key)) goto l_ext;
  {
    // The method the cache holds for these classes is entered on the straight path, with
    // the state word and the copies of the operands (its arguments) above them.
    const InlineCache& ic = f->code->caches[ip->cache];
    if (VM_LIKELY(operator_cache_current(heap, ic, left_key, Value::from_bits(W[sp - 1])) &&
                  (ic.checked & kOperatorCached))) {
      const FunctionRecord* rec = static_cast<const FunctionRecord*>(ic.target);
      if (VM_UNLIKELY(rec->field_comparison != nullptr) &&
          static_cast<OperatorStep>(ic.checked & 0xFF) == kStepCompare) {
        // A data class's generated comparison of the left operand's class: its answer
        // replaces the operands without its frame, unless the fields need the method itself.
        const uint64_t t = sp - 2;
        const int answer =
            field_compare(m, *rec->field_comparison, Value::from_bits(W[t]), Value::from_bits(W[t + 1]));
        if (answer >= 0) {
          ++m.inline_cache_hits;
          const uint64_t a = W[t], b = W[t + 1];
          const uint8_t a_owned = OWN[t], b_owned = OWN[t + 1];
          W[t] = Value::from_bool(answer != 0).bits;
          OWN[t] = 0;
          OWN[t + 1] = 0;
          sp = t + 1;
          VM_RELEASE(a, a_owned);
          VM_RELEASE(b, b_owned);
          VM_NEXT();
        }
      }
      if (VM_UNLIKELY(rec->shortcut != nullptr) &&
          static_cast<OperatorStep>(ic.checked & 0xFF) != kStepUnary) {
        // A method with a native shortcut (the decimal module's arithmetic): its answer
        // replaces the operands without the frame, unless the operands need the method.
        const uint64_t t = sp - 2;
        const bool swap = operator_step_swaps(static_cast<OperatorStep>(ic.checked & 0xFF));
        VM_OUT();
        const Value answer = shortcut_answer_pair(m, *rec, W[swap ? t + 1 : t], W[swap ? t : t + 1]);
        if (!answer.is_unbound()) {
          ++m.inline_cache_hits;
          VM_REPLACE_PAIR(t, answer.bits, answer.is_handle() ? 1 : 0);
          VM_NEXT();
        }
      }
      const FunctionCode* fn = plain_callee(m, rec, 2);
      if (VM_LIKELY(fn && sp + 3 + fn->local_types.size() + fn->max_stack <= kStackSlots)) {
        ++m.inline_cache_hits;
        const uint64_t t = sp - 2;
        const OperatorStep step = static_cast<OperatorStep>(ic.checked & 0xFF);
        W[sp] = operator_state_word(step, ip->operand[2], uint64_t(ip - code));
        OWN[sp] = 0;
        const bool swap = operator_step_swaps(step);
        for (uint64_t i = 0; i < 2; ++i) {
          const uint64_t from = t + (swap ? 1 - i : i);
          const uint8_t owned = OWN[from];
          if (owned) (void)incref_held(heap, Value::from_bits(W[from]));
          W[sp + 1 + i] = W[from];
          OWN[sp + 1 + i] = owned;
        }
        sp += 3;
        // A method taking exactly the two operands, without cells, needs no default or cell.
        if (fn->param_count == 2 && rec->cells.empty())
          VM_ENTER_STRAIGHT_MARKED(fn, sp - 2, rec->module_index, rec->function_index, 0, 0,
                                   static_cast<uint8_t>(ic.checked >> 8));
        e_release_owned = 0;
        VM_ENTER_WITH_DEFAULTS(2, rec, fn, sp - 2, static_cast<uint8_t>(ic.checked >> 8));
      }
    }
    // == and != of operands whose classes the cache found no method for: identities decide
    // when nothing else could answer, without the general path's search by name.
    if ((ic.checked & kOperatorGeneral) != 0 && ip->operand[2] <= 1 &&
        u16_at(ip->operand) == static_cast<uint16_t>(vorara::ExtOp::COMPARE) &&
        operator_cache_current(heap, ic, left_key, Value::from_bits(W[sp - 1]))) {
      const int same = identity_equality(m, Value::from_bits(W[sp - 2]), Value::from_bits(W[sp - 1]));
      if (same >= 0) {
        const uint64_t t = sp - 2;
        VM_REPLACE_PAIR(t, Value::from_bool((same != 0) == (ip->operand[2] == 0)).bits, 0);
        VM_NEXT_BY(kExtU8Len);
      }
    }
  }
  VM_OUT();
  VmResult<void> entered;
  if (!enter_operator_method(m, u16_at(ip->operand), ip->operand[2], &f->code->caches[ip->cache], &entered))
    goto l_ext;
  if (!entered) {
    err = std::move(entered.error());
    goto fail_synced;
  }
  goto reload;
}
// An instance's own attribute (the same shared name first, then equal bytes), unless its
// class has hooks or descriptors that the general path must consult. The instruction's cache
// remembers the class it last checked, so a repeated read does not look at the class again.
x_getattr : {
  if (VM_UNLIKELY(sp <= f->locals_end || ip->cache == 0xFFFF)) goto l_ext;
  const uint64_t t = sp - 1;
  assert(caches == f->code->caches.data());
  InlineCache& ic = caches[ip->cache];
  Value v;
  if (const Value* hit = cached_own_attr(heap, ic, Value::from_bits(W[t]))) {
    v = *hit;
  } else if (const Value* data = cached_class_data(heap, ic, Value::from_bits(W[t]))) {
    ++m.inline_cache_hits;
    v = *data;
  } else if ((ic.checked & kTupleField) != 0 &&
             cached_tuple_field(m, ic, Value::from_bits(W[t]), &v)) {
  } else {
    const CachedRead r =
        getattr_uncached(m, *co, ic, u16_at(ip->operand + 2), Value::from_bits(W[t]));
    if (VM_UNLIKELY(!r.found)) {
      if (r.value.is_none()) goto l_ext;
      e_release = r.value.bits;
      goto l_property_get;
    }
    v = r.value;
  }
  // An instance's or a class's entry holds the value counted.
  const bool counted_value = incref_held(heap, v);
  const Value obj = Value::from_bits(W[t]);
  const bool owned = OWN[t] != 0;
  W[t] = v.bits;
  OWN[t] = counted_value;
  if (owned) VM_RELEASE(obj.bits, 1);
  VM_NEXT_BY(kAttrLen);
}
// FOR_ITER over a list, tuple, set, dict or range iterator steps here; everything else goes
// through the iteration protocol. Fused with the STORE_LOCAL after it (H_F_ITER_STORE, the
// same label), a list's, tuple's, set's or dict's item goes straight into that local.
x_for_iter : {
  Value item;
  if (VM_UNLIKELY(sp >= kStackSlots)) goto l_ext;
  HeapSlot* const is = heap_slot(heap, Value::from_bits(W[ls + ip->operand[2]]));
  if (VM_UNLIKELY(!is)) goto l_ext;
  // A list's or tuple's own iterator steps here; its length is read on every step, as the
  // loop body may grow the list.
  if (IteratorObject* it = std::get_if<IteratorObject>(&is->object)) {
    if (const HeapSlot* src = heap_slot(heap, it->source)) {
      SeqItems items = nullptr;
      if (src->kind() == HeapKind::List)
        items = &std::get<ListObject>(src->object).items;
      else if (src->kind() == HeapKind::Tuple)
        items = &std::get<TupleObject>(src->object).items;
      Value v;
      bool stepped = false;
      if (items) {
        if (it->position >= items->size()) {
          it->position = kIteratorEnded;
          VM_JUMP(i16_at(ip->operand + 3));
        }
        v = (*items)[it->position++];
        stepped = true;
      } else if (src->kind() == HeapKind::Set || src->kind() == HeapKind::Dict) {
        // A set's or dict's keys by position, while its size is the one the loop began with
        // (a change is the protocol step's error).
        const DictTable& t = src->kind() == HeapKind::Set ? std::get<SetObject>(src->object).table
                                                          : std::get<DictObject>(src->object).table;
        if (t.size() == static_cast<uint64_t>(it->extra) && it->position != kIteratorEnded) {
          if (it->position >= t.size()) {
            it->position = kIteratorEnded;
            VM_JUMP(i16_at(ip->operand + 3));
          }
          v = t.entry(it->position++).key;
          stepped = true;
        }
      }
      if (stepped) {
        const uint8_t form = ip->handler;
        if (form == H_F_ITER_STORE && VM_CAN_FUSE(2)) {
          // The list, tuple, set or dict holds the item counted: its slot is live, only the
          // handle test is made.
          incref_held(heap, v);
          --until;
          ip += ip->length;
          const uint8_t slot = ip->operand[0];
          const uint64_t old = W[ls + slot];
          const uint8_t old_owned = OWN[ls + slot];
          W[ls + slot] = v.bits;
          OWN[ls + slot] = v.is_handle();
          VM_RELEASE(old, old_owned);
          VM_NEXT_BY(kLoadLocalLen);
        }
        if (form == H_F_ITER_UNPACK) {
          // The item, a tuple or list of as many items as there are stores, is unpacked in
          // place: its items are taken before any old value of the targets is released.
          const DecodedInstruction* const unpack = ip + ip->length;
          const uint64_t k = unpack->operand[2];
          // The parts are read through the tuple's or the list's own items, which the
          // compiler keeps inline here.
          const HeapSlot* vs = heap_slot(heap, v);
          const Value* parts = nullptr;
          size_t part_count = 0;
          if (vs && vs->kind() == HeapKind::Tuple) {
            const TupleItems& t = std::get<TupleObject>(vs->object).items;
            parts = t.data();
            part_count = t.size();
          } else if (vs && vs->kind() == HeapKind::List) {
            const std::vector<Value>& l = std::get<ListObject>(vs->object).items;
            parts = l.data();
            part_count = l.size();
          }
          if (parts && part_count == k && VM_CAN_FUSE(k + 2)) {
            VM_FUSED_UNPACK_STORES(parts, k);  // the item holds its parts
          }
        }
        incref_held(heap, v);
        W[sp] = v.bits;
        OWN[sp++] = v.is_handle();
        VM_NEXT();
      }
    }
  }
  if (is->kind() == HeapKind::Generator) goto for_generator;
  switch (fast_iter_step(m, Value::from_bits(W[ls + ip->operand[2]]), &item)) {
    case FastStep::Item:
      W[sp] = item.bits;
      OWN[sp++] = item.is_handle();
      VM_NEXT();
    case FastStep::End:
      VM_JUMP(i16_at(ip->operand + 3));
    case FastStep::Other:
      break;
  }
  // An instance whose class has a plain script __next__: its frame runs in this loop, its
  // result is the item, and its StopIteration ends the loop (raise_native_error).
  if (const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[ls + ip->operand[2]]));
      inst && ip->cache != 0xFFFF) {
    const FunctionRecord* rec = special_function(m, f->code->caches[ip->cache], *inst, "__next__");
    const FunctionCode* fn = plain_callee(m, rec, 1);
    if (VM_UNLIKELY(!fn || fn->result != kObjectType ||
                    sp + fn->local_types.size() + fn->max_stack > kStackSlots))
      goto l_ext;
    // Borrowed: the loop's own local holds the iterator while the frame runs.
    W[sp] = W[ls + ip->operand[2]];
    OWN[sp++] = 0;
    e_release_owned = 0;
    VM_ENTER_WITH_DEFAULTS(1, rec, fn, sp - 1, kFrameNextItem);
  }
  goto l_ext;
// The None a yield's resumption gives its frame (a for loop's, a collected generator's); when
// the yield's result is dropped at once, as in a plain `yield x` statement, the None and its
// POP are counted and skipped together.
#define VM_PUSH_YIELD_NONE()                                               \
  do {                                                                     \
    if (ip->opcode == static_cast<uint8_t>(Op::POP) && VM_CAN_FUSE(2)) { \
      --until;                                                             \
      ip += ip->length;                                                    \
    } else {                                                               \
      W[sp] = Value::kTagNone;                                             \
      OWN[sp++] = 0;                                                       \
    }                                                                      \
  } while (0)
for_generator : {
  // A generator's frame runs in this loop: its yield is the item, its return ends the loop.
  GeneratorState* const st = std::get_if<GeneratorObject>(&is->object)->state.get();
  if (VM_UNLIKELY(!st || st->state > 1 || !st->code)) goto l_ext;
  const size_t saved_count = st->slots.size();
  if (VM_UNLIKELY(m.frames.at_depth_limit() || kStackSlots < sp + saved_count + st->max_stack + 1))
    goto l_ext;
  const Value generator = Value::from_bits(W[ls + ip->operand[2]]);
  const uint64_t resume_pc = uint64_t(ip - code) + ip->length;
  f->pc = resume_pc;
  VM_OUT();  // the push below may grow the run stack
  m.generator_runs.push_back(GeneratorRun{generator, m.frames.size(),
                                          resume_pc + int64_t(i16_at(ip->operand + 3)), nullptr,
                                          st});
  // The running generator is held, so that nothing its frame does can free it.
  ++is->refcount;
  const bool push_sent = st->state == 1;
  st->state = 2;
  const uint64_t start = sp;
  // The saved slots give their references to the stack and keep their places, so that the
  // next yield of a frame of the same height refills them without resizing; entries that own
  // nothing are no references for the collector or for the generator's end.
  {
    const uint64_t* const saved_words = st->slots.words();
    uint8_t* const saved_owned = st->slots.owned_flags();
    uint64_t* const words = W + sp;
    uint8_t* const owns = OWN + sp;
    for (size_t i = 0; i < saved_count; ++i) {
      words[i] = saved_words[i];
      owns[i] = saved_owned[i];
      saved_owned[i] = 0;
    }
  }
  sp += saved_count;
  CallFrame& frame = m.frames.emplace_back_to_fill();
  frame.code = st->code;
  frame.pc = st->pc;
  frame.locals_start = start;
  frame.locals_end = start + st->locals;
  frame.module = st->module;
  frame.function = st->function;
  frame.is_init = kFrameForLoopGenerator;
  if (VM_UNLIKELY(st->blocks_held)) resume_blocks(m, *st);
  f = &frame;
  ip = frame.code->at.data() + frame.pc;
  VM_LOAD_FRAME();
  if (push_sent) {
    // A for loop sends None.
    VM_PUSH_YIELD_NONE();
  }
  VM_DISPATCH();
}
}
// iter(x) of an instance whose class has a plain script __iter__: its frame runs in this loop
// with the instance as its self, and its result takes the instance's slot.
x_get_iter : {
  if (VM_UNLIKELY(sp <= f->locals_end)) goto l_ext;
  // A generator is its own iterator (`await` of a coroutine, `yield from` of a generator):
  // its slot stays as it is.
  if (heap_kind(heap, Value::from_bits(W[sp - 1])) == HeapKind::Generator) VM_NEXT();
  // The library frozenset iterates as the set it holds: the set takes the slot, without the
  // frame of its __iter__.
  if (heap_kind(heap, Value::from_bits(W[sp - 1])) == HeapKind::Instance)
    if (const Value set = frozenset_whole_items(m, Value::from_bits(W[sp - 1])); set.bits != 0) {
      incref(heap, set);
      const uint64_t old = W[sp - 1];
      const uint8_t old_owned = OWN[sp - 1];
      W[sp - 1] = set.bits;
      OWN[sp - 1] = 1;
      VM_RELEASE(old, old_owned);
    }
  // An exact list, tuple, range, set or dict has no __iter__ to ask: its iterator is made
  // here and takes over the slot's reference to it (a set's or dict's keeps the size the
  // walk begins with, as the protocol's does).
  if (HeapSlot* ss = heap_slot(heap, Value::from_bits(W[sp - 1]));
      ss && (ss->kind() == HeapKind::List || ss->kind() == HeapKind::Tuple ||
             ss->kind() == HeapKind::Range || ss->kind() == HeapKind::Set || ss->kind() == HeapKind::Dict)) {
    const Value source = Value::from_bits(W[sp - 1]);
    const int64_t extra =
        ss->kind() == HeapKind::Set    ? static_cast<int64_t>(std::get<SetObject>(ss->object).table.size())
        : ss->kind() == HeapKind::Dict ? static_cast<int64_t>(std::get<DictObject>(ss->object).table.size())
                                       : 0;
    if (!OWN[sp - 1]) ++ss->refcount;
    OWN[sp - 1] = 1;
    // The loop's own local, which the STORE_LOCAL after this fills, may still hold this loop's
    // last iterator, held by nothing else: that object starts over on the new sequence. The
    // collector's counter follows the containers live, so it stays as it is: the object
    // spared would have counted up when made and down when the old one died.
    if (const DecodedInstruction* const store = ip + ip->length;
        store->length != 0 && store->opcode == static_cast<uint8_t>(Op::STORE_LOCAL) &&
        OWN[ls + store->operand[0]]) {
      const uint64_t kept = W[ls + store->operand[0]];
      HeapSlot* ks = heap_slot(heap, Value::from_bits(kept));
      IteratorObject* old =
          ks && ks->refcount == 1 ? std::get_if<IteratorObject>(&ks->object) : nullptr;
      if (old) {
        const uint64_t old_source = old->source.bits;
        *old = IteratorObject{source, 0, extra};
        ++ks->refcount;  // the pushed word's; the store drops the local's
        W[sp - 1] = kept;
        VM_RELEASE(old_source, 1);
        VM_NEXT();
      }
    }
    VM_OUT();
    W[sp - 1] = heap_alloc(heap, IteratorObject{source, 0, extra}).bits;
    VM_NEXT();
  }
  if (VM_UNLIKELY(ip->cache == 0xFFFF)) goto l_ext;
  const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[sp - 1]));
  if (!inst) goto l_ext;
  const FunctionRecord* rec = special_function(m, f->code->caches[ip->cache], *inst, "__iter__");
  const FunctionCode* fn = plain_callee(m, rec, 1);
  if (VM_UNLIKELY(!fn || fn->result != kObjectType ||
                  sp - 1 + fn->local_types.size() + fn->max_stack > kStackSlots))
    goto l_ext;
  e_release_owned = 0;
  VM_ENTER_WITH_DEFAULTS(1, rec, fn, sp - 1, 0);
}
// YIELD from the generator frame of a for loop: the frame's slots go back into the generator
// and the loop's frame goes on with the value as its item. Other yields go on below.
x_yield : {
  if (f->is_init != kFrameForLoopGenerator) goto yield_other;
  if (VM_UNLIKELY(m.generator_runs.empty() || sp <= f->locals_end)) goto l_ext;
  const GeneratorRun& run = m.generator_runs.back();
  GeneratorState* const st = run.state;
  if (VM_UNLIKELY(!st || run.frame_index + 1 != m.frames.size())) goto l_ext;
  const Value generator = run.generator;
  VM_POP_HELD(value, value_owned);
  save_yielding_frame(st, f, W, OWN, ls, sp - ls, uint64_t(ip - code) + ip->length);
  if (VM_UNLIKELY(m.handled_exception.has_value())) suspend_handlers(m, *st);
  sp = ls;
  m.frames.pop_back();
  m.generator_runs.pop_back();
  // The loop's frame still holds the generator; this only drops the running hold.
  value_decref(heap, generator);
  f = &m.frames.back();
  ip = f->code->at.data() + f->pc;
  VM_LOAD_FRAME();
  if (ip->opcode == static_cast<uint8_t>(Op::STORE_LOCAL) && VM_CAN_FUSE(2)) {
    // The loop stores its item at once: that store is counted and done here.
    --until;
    const uint8_t n = ip->operand[0];
    const uint64_t old = W[ls + n];
    const uint8_t old_owned = OWN[ls + n];
    W[ls + n] = value;
    OWN[ls + n] = value_owned;
    VM_RELEASE(old, old_owned);
    ip += ip->length;
    VM_DISPATCH();
  }
  W[sp] = value;
  OWN[sp++] = value_owned;
  VM_DISPATCH();
}
// YIELD from another generator frame on this loop: the frame's slots go back into the generator
// and the frame that resumed it goes on. A send() or __next__() call's frame takes the value
// as the call's value; a frame delegating by YIELD_FROM yields it in turn, staying at its
// YIELD_FROM (a for loop's frame below takes it as its item). A yield of the frame that native
// code resumed (next(), send() …) ends this run with the value on top, as resume_generator
// expects it. Other yields go out.
yield_other : {
  uint8_t yield_mark = f->is_init;
  if (yield_mark == kFrameCollectedGenerator) goto yield_collected;
  if (!yield_runs_here(m, yield_mark, base_frames) || sp <= f->locals_end) goto l_ext;
  GeneratorObject* yielding = heap_get<GeneratorObject>(heap, m.generator_runs.back().generator);
  if (VM_UNLIKELY(!yielding || !yielding->state)) goto l_ext;
  VM_POP_HELD(value, value_owned);
  uint64_t resume_pc = uint64_t(ip - code) + ip->length;
  for (;;) {
    const Value running = m.generator_runs.back().generator;
    GeneratorState* st = yielding->state.get();
    save_yielding_frame(st, f, W, OWN, ls, sp - ls, resume_pc);
    if (VM_UNLIKELY(m.handled_exception.has_value())) suspend_handlers(m, *st);
    sp = ls;
    m.frames.pop_back();
    if (yield_mark == 0) {
      // resume_generator takes the value, ends the run and drops its hold of the generator.
      W[sp] = value;
      OWN[sp++] = value_owned;
      m.yielded = 1;
      m.top = sp;
      m.instruction_counter = VM_COUNTER();
      goto reload;
    }
    m.generator_runs.pop_back();
    // The resuming frame still holds the generator; this only drops the running hold.
    value_decref(heap, running);
    f = &m.frames.back();
    ip = f->code->at.data() + f->pc;
    VM_LOAD_FRAME();
    if (yield_mark == kFrameYieldFromGenerator) {
      // The delegating frame, at its YIELD_FROM with the sub-iterator on top, yields in turn.
      yield_mark = f->is_init;
      if (yield_mark == kFrameCollectedGenerator && collecting_here(m)) {
        // The delegating frame collects the value and runs its YIELD_FROM again, sending None.
        m.generator_runs.back().collected->push_back(Value::from_bits(value));
        W[sp] = Value::kTagNone;
        OWN[sp++] = 0;
        VM_DISPATCH();
      }
      yielding = yield_runs_here(m, yield_mark, base_frames)
                     ? heap_get<GeneratorObject>(heap, m.generator_runs.back().generator)
                     : nullptr;
      if (VM_UNLIKELY(!yielding || !yielding->state)) {
        VM_OUT_BEFORE();
        if (auto r = yield_from_frame(m, Value::from_bits(value)); !r) {
          err = std::move(r.error());
          goto fail_synced;
        }
        goto reload;
      }
      resume_pc = f->pc;
      continue;
    }
    if (yield_mark == kFrameCalledGenerator) {
      // The call's value takes the generator's place, and the caller goes on after the call.
      ip += ip->length;
      const uint64_t old = W[sp - 1];
      const uint8_t old_owned = OWN[sp - 1];
      W[sp - 1] = value;
      OWN[sp - 1] = value_owned;
      VM_RELEASE(old, old_owned);
      VM_DISPATCH();
    }
    break;
  }
  // A for loop's frame takes the value as its item.
  W[sp] = value;
  OWN[sp++] = value_owned;
  VM_DISPATCH();
}
// YIELD from a generator frame that native code runs for all its items: the value joins the
// run's list and the frame goes on at once with None as the yield's value. When the yield's
// result is dropped at once, the None and its POP are counted and skipped together.
yield_collected : {
  if (VM_UNLIKELY(!collecting_here(m) || sp <= f->locals_end)) goto l_ext;
  VM_POP_HELD(value, value_owned);
  (void)value_owned;  // a handle's reference passes to the list
  m.generator_runs.back().collected->push_back(Value::from_bits(value));
  ip += ip->length;
  VM_PUSH_YIELD_NONE();
  VM_DISPATCH();
}
// g.send(v) or g.__next__() of a suspended generator (or of a new one, sent None): its frame
// goes on this loop above the caller, which waits at its call. The generator's yield hands the
// value back as the call's (yield_other); its return raises StopIteration at the call.
// Puts the frame of `generator_`, whose state `st_` can be resumed here, on this loop above the
// caller, which waits at the instruction at ip; `sent_` (owned when `sent_owned_`) becomes the
// value of its suspended yield. The generator is held while it runs, so that nothing its frame
// does can free it; its saved slots give their references to the stack and keep their places.
#define VM_RESUME_GENERATOR(generator_, st_, sent_, sent_owned_, mark_)         \
  do {                                                                        \
    const bool push_sent_ = (st_)->state == 1;                                \
    f->pc = uint64_t(ip - code);                                              \
    incref(heap, (generator_));                                               \
    (st_)->state = 2;                                                         \
    const uint64_t start_ = sp;                                               \
    const size_t saved_count_ = (st_)->slots.size();                          \
    const uint64_t* const saved_words_ = (st_)->slots.words();                \
    uint8_t* const saved_owned_ = (st_)->slots.owned_flags();                 \
    for (size_t i_ = 0; i_ < saved_count_; ++i_) {                            \
      W[start_ + i_] = saved_words_[i_];                                      \
      OWN[start_ + i_] = saved_owned_[i_];                                    \
      saved_owned_[i_] = 0;                                                   \
    }                                                                         \
    sp += saved_count_;                                                       \
    m.generator_runs.push_back(GeneratorRun{(generator_), m.frames.size()});  \
    CallFrame& frame_ = m.frames.emplace_back_to_fill();                      \
    frame_.code = (st_)->code;                                                \
    frame_.pc = (st_)->pc;                                                    \
    frame_.locals_start = start_;                                             \
    frame_.locals_end = start_ + (st_)->locals;                               \
    frame_.module = (st_)->module;                                            \
    frame_.function = (st_)->function;                                        \
    frame_.is_init = (mark_);                                                 \
    if (VM_UNLIKELY((st_)->blocks_held)) resume_blocks(m, *(st_));            \
    f = &frame_;                                                              \
    ip = (st_)->code->at.data() + (st_)->pc;                                  \
    VM_LOAD_FRAME();                                                          \
    /* A new generator is sent None, which holds nothing; a None sent to a */ \
    /* plain `yield x` statement is dropped with its POP. */                  \
    if (push_sent_) {                                                         \
      if ((sent_).is_none()) {                                                \
        VM_PUSH_YIELD_NONE();                                                 \
      } else {                                                                \
        if (!(sent_owned_)) incref(heap, (sent_));                            \
        W[sp] = (sent_).bits;                                                 \
        OWN[sp++] = (sent_).is_handle();                                      \
      }                                                                       \
    }                                                                         \
    VM_DISPATCH();                                                            \
  } while (0)
// Whether a generator in state `st` can be resumed with `sent` by a frame of this loop, its
// frame going on the stack from `from`: created (and sent None) or suspended, and room for it.
#define VM_RESUMABLE_HERE(st, sent, from)                                          \
  ((st) && (st)->code && ((st)->state == 1 || ((st)->state == 0 && (sent).is_none())) && \
   m.frames.size() < kMaxFrames && kStackSlots >= (from) + (st)->slots.size() + (st)->max_stack + 1)
// g.send(v) or g.__next__() of a suspended generator (or of a new one, sent None): its frame
// goes on this loop above the caller, which waits at its call. The generator's yield hands the
// value back as the call's (yield_other); its return raises StopIteration at the call.
generator_method : {
  const uint32_t n = ip->operand[4] & 0x7F;
  // The name's length first: a call of any other method costs one compare.
  const SharedName name = co->names[u16_at(ip->operand + 2)];
  if (!(n == 1 && name->size() == 4 && std::memcmp(name->data(), "send", 4) == 0) &&
      !(n == 0 && name->size() == 8 && std::memcmp(name->data(), "__next__", 8) == 0))
    goto l_ext;
  const uint64_t base = sp - n - 1;
  const Value generator = Value::from_bits(W[base]);
  GeneratorObject* g = heap_get<GeneratorObject>(heap, generator);
  GeneratorState* st = g ? g->state.get() : nullptr;
  const Value sent = n == 1 ? Value::from_bits(W[base + 1]) : Value::none();
  if (VM_UNLIKELY(!VM_RESUMABLE_HERE(st, sent, base + 1))) goto l_ext;
  const uint8_t sent_owned = n == 1 ? OWN[base + 1] : 0;
  if (n == 1) OWN[base + 1] = 0;
  sp = base + 1;
  VM_RESUME_GENERATOR(generator, st, sent, sent_owned, kFrameCalledGenerator);
}
// YIELD_FROM of a generator by a generator frame this loop runs: the sub-generator's frame goes
// on above the delegating frame, which stays at its YIELD_FROM; a yield of the sub-generator
// suspends both (yield_other), its return steps over the YIELD_FROM with the value. Other
// cases (another iterator, a value sent to a generator not started) go out.
x_yield_from : {
  if (VM_UNLIKELY(sp < f->locals_end + 2 || m.generator_runs.empty() ||
                  m.generator_runs.back().frame_index + 1 != m.frames.size()))
    goto l_ext;
  const Value generator = Value::from_bits(W[sp - 2]);
  GeneratorObject* g = heap_get<GeneratorObject>(heap, generator);
  GeneratorState* st = g ? g->state.get() : nullptr;
  const Value sent = Value::from_bits(W[sp - 1]);
  if (VM_UNLIKELY(!VM_RESUMABLE_HERE(st, sent, sp - 1))) goto l_ext;
  // The sent value leaves the delegating frame's stack for the sub-generator's.
  --sp;
  const uint8_t sent_owned = OWN[sp];
  OWN[sp] = 0;
  VM_RESUME_GENERATOR(generator, st, sent, sent_owned, kFrameYieldFromGenerator);
}
// next(g) of a generator this loop can resume, the builtin's slot at sp - 2: the generator moves
// down over that slot, which then stands as its __next__() call (a yield's value replaces it, a
// return raises StopIteration there).
generator_next_call : {
  const uint64_t base = sp - 2;
  const Value generator = Value::from_bits(W[base + 1]);
  GeneratorState* st = heap_get<GeneratorObject>(heap, generator)->state.get();
  if (VM_UNLIKELY(!VM_RESUMABLE_HERE(st, Value::none(), base + 1))) goto l_ext;
  const uint64_t builtin = W[base];
  const uint8_t builtin_owned = OWN[base];
  W[base] = generator.bits;
  OWN[base] = OWN[base + 1];
  OWN[base + 1] = 0;
  sp = base + 1;
  VM_RELEASE(builtin, builtin_owned);
  VM_RESUME_GENERATOR(generator, st, Value::none(), 0, kFrameCalledGenerator);
}
#undef VM_RESUME_GENERATOR
#undef VM_RESUMABLE_HERE
// A builtin name the module resolved at load time.
x_load_builtin : {
  const uint16_t b = u16_at(ip->operand + 2);
  if (sp >= kStackSlots || b >= co->builtin_fallbacks.size() || !co->builtin_fallbacks[b])
    goto l_ext;
  const Value v = *co->builtin_fallbacks[b];
  incref(heap, v);
  W[sp] = v.bits;
  OWN[sp++] = v.is_handle();
  VM_NEXT_BY(kAttrLen);
}
// type(x) of a local x, when the builtin the module resolved is type itself and x an instance
// of a script class: the class is pushed, no other count moves. Anything else runs the three
// instructions one by one.
f_type_local : {
  if (!VM_CAN_FUSE(3) || sp >= kStackSlots) goto x_load_builtin;
  {
    const uint16_t b = u16_at(ip->operand + 2);
    if (b >= co->builtin_fallbacks.size() || !co->builtin_fallbacks[b]) goto x_load_builtin;
    const BuiltinObject* fn = heap_get<BuiltinObject>(heap, *co->builtin_fallbacks[b]);
    if (!fn || fn->id.variant != Builtin::Type) goto x_load_builtin;
    const DecodedInstruction* const load = ip + kAttrLen;
    const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[ls + load->operand[0]]));
    if (!inst || !class_record_of(heap, inst->cls)) goto x_load_builtin;
    const Value cls = inst->cls;
    incref(heap, cls);
    W[sp] = cls.bits;
    OWN[sp++] = cls.is_handle();
    VM_FUSED_NEXT(2, load + kLoadLocalLen);
  }
}
// super().name(a, ...) of local and constant arguments (super(C, self) alike), when the CALL_METHOD's cache
// holds the script function the resolution order of the instance's class gives after the
// defining class in this epoch (the instructions run one by one fill it): the instance and the
// arguments are pushed as their loads would push them and the function is entered, with no
// super object made. Any other builtin, receiver or callee runs the instructions one by one.
f_super_method : {
  const DecodedInstruction* const call = ip + ip->spare;
  const uint32_t k = call->operand[4];
  // No more instructions than bytes lie before the CALL_METHOD.
  if (VM_UNLIKELY(!VM_CAN_FUSE(ip->spare + 1u) || sp + k + 1 >= kStackSlots)) goto x_load_builtin;
  {
    const uint16_t b = u16_at(ip->operand + 2);
    if (VM_UNLIKELY(b >= co->builtin_fallbacks.size() || !co->builtin_fallbacks[b])) goto x_load_builtin;
    const BuiltinObject* callee = heap_get<BuiltinObject>(heap, *co->builtin_fallbacks[b]);
    if (VM_UNLIKELY(!callee || callee->id.variant != Builtin::Super)) goto x_load_builtin;
    const DecodedInstruction* const load_class = ip + kAttrLen;
    const DecodedInstruction* const load_self = load_class + load_class->length;
    const DecodedInstruction* const make_super = load_self + kLoadLocalLen;
    const DecodedInstruction* const first_arg = make_super + make_super->length;
    Value defining = Value::none();
    if (load_class->opcode == static_cast<uint8_t>(Op::LOAD_GLOBAL)) {
      defining = co->globals[u16_at(load_class->operand)];
    } else {
      const CellObject* cell = heap_get<CellObject>(heap, Value::from_bits(W[ls + load_class->operand[4]]));
      if (VM_UNLIKELY(!cell || !cell->present)) goto x_load_builtin;
      defining = cell->value;
    }
    const uint8_t self_local = load_self->operand[0];
    const InstanceObject* self_inst = heap_get<InstanceObject>(heap, Value::from_bits(W[ls + self_local]));
    if (VM_UNLIKELY(!defining.is_handle() || !self_inst)) goto x_load_builtin;
    // The arguments' loads, as the fusion found them: LOAD_LOCAL, LOAD_CONST_OBJ, LOAD_NONE,
    // or CONST_I32 and its BOX_INT.
    const auto is_local = [](const DecodedInstruction* a) { return a->opcode == static_cast<uint8_t>(Op::LOAD_LOCAL); };
    const auto is_int = [](const DecodedInstruction* a) { return a->opcode == static_cast<uint8_t>(Op::CONST_I32); };
    const auto is_const = [](const DecodedInstruction* a) {
      return u16_at(a->operand) == static_cast<uint16_t>(ExtOp::LOAD_CONST_OBJ);
    };
    uint32_t arg_instructions = 0;
    for (const DecodedInstruction* a = first_arg; a != call; a += a->length) {
      ++arg_instructions;
      if (is_local(a) && VM_UNLIKELY(heap_kind(heap, Value::from_bits(W[ls + a->operand[0]])) == HeapKind::Generator))
        goto x_load_builtin;
    }
    InlineCache& ic = caches[call->cache];
    if (VM_UNLIKELY(ic.checked != kSuperLooked || self_inst->cls.bits != Value::handle(ic.key).bits ||
                    defining.bits != Value::handle(ic.owner).bits || ic.epoch != heap.class_epoch) &&
        !ic.take_spare(self_inst->cls.slot(), heap.class_epoch, kSuperLooked, defining.slot()))
      goto x_load_builtin;
    const FunctionRecord* rec = static_cast<const FunctionRecord*>(ic.target);
    if (VM_UNLIKELY(rec->has_star)) goto x_load_builtin;
    const FunctionCode* fn = plain_callee(m, rec, k + 1);
    if (VM_UNLIKELY(!fn || sp + fn->frame_words > kStackSlots)) goto x_load_builtin;
    ++m.inline_cache_hits;
    // The receiver and the arguments, each as its load pushes it.
    const uint64_t base = sp;
    {
      const uint8_t owned = OWN[ls + self_local];
      if (owned) (void)incref_held(heap, Value::from_bits(W[ls + self_local]));
      W[sp] = W[ls + self_local];
      OWN[sp++] = owned;
    }
    for (const DecodedInstruction* a = first_arg; a != call; a += a->length) {
      if (is_int(a)) {
        W[sp] = Value::small_int(static_cast<int32_t>(u32_at(a->operand))).bits;
        OWN[sp++] = 0;
        a += a->length;  // to its BOX_INT
      } else if (is_local(a)) {
        const uint8_t owned = OWN[ls + a->operand[0]];
        if (owned) (void)incref_held(heap, Value::from_bits(W[ls + a->operand[0]]));
        W[sp] = W[ls + a->operand[0]];
        OWN[sp++] = owned;
      } else if (is_const(a)) {
        const Value v = co->constants[u16_at(a->operand + 2)];
        incref(heap, v);
        W[sp] = v.bits;
        OWN[sp++] = v.is_handle();
      } else {
        W[sp] = Value::kTagNone;
        OWN[sp++] = 0;
      }
    }
    until -= arg_instructions + 4;
    ip = call;
    if (fn->param_count == k + 1 && rec->cells.empty())
      VM_ENTER_STRAIGHT(fn, base, rec->module_index, rec->function_index, 0, 0);
    e_release_owned = 0;
    VM_ENTER_WITH_DEFAULTS(k + 1, rec, fn, base, 0);
  }
}
// getattr(o, name) of a local o and a local, closure-held or constant str name, when the
// builtin the module resolved is getattr itself and o an instance of a class without hooks
// or descriptors that holds the attribute itself (as GETATTR's own fast path): its value is
// pushed, no other count moves. Anything else runs the four instructions one by one.
f_getattr_local : {
  if (!VM_CAN_FUSE(4) || sp >= kStackSlots) goto x_load_builtin;
  {
    const uint16_t b = u16_at(ip->operand + 2);
    if (b >= co->builtin_fallbacks.size() || !co->builtin_fallbacks[b]) goto x_load_builtin;
    const BuiltinObject* fn = heap_get<BuiltinObject>(heap, *co->builtin_fallbacks[b]);
    if (!fn || fn->id.variant != Builtin::Getattr) goto x_load_builtin;
    const DecodedInstruction* const load = ip + kAttrLen;
    const DecodedInstruction* const name_load = load + kLoadLocalLen;
    Value name;
    if (name_load->opcode == static_cast<uint8_t>(Op::LOAD_LOCAL)) {
      name = Value::from_bits(W[ls + name_load->operand[0]]);
    } else if (name_load->handler == H_X_LOAD_DEREF) {
      const CellObject* cell = heap_get<CellObject>(heap, Value::from_bits(W[ls + name_load->operand[4]]));
      if (!cell || !cell->present) goto x_load_builtin;
      name = cell->value;
    } else {
      name = co->constants[u16_at(name_load->operand + 2)];
    }
    const StrObject* text = heap_get<StrObject>(heap, name);
    const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[ls + load->operand[0]]));
    if (!text || !inst) goto x_load_builtin;
    const ClassRecord* crec = class_record_of(heap, inst->cls);
    if (!crec || crec->has_getattribute || crec->has_descriptors) goto x_load_builtin;
    for (const AttrEntry& e : inst->attrs)
      if (same_name(e.name, text->text)) {
        const Value v = e.value;
        incref(heap, v);
        W[sp] = v.bits;
        OWN[sp++] = v.is_handle();
        VM_FUSED_NEXT(3, name_load + name_load->length);
      }
    goto x_load_builtin;
  }
}
// Calls of script functions, bound methods and plain classes with positional arguments enter
// the callee's frame here; len() and isinstance() of builtin values answer here; every other
// call goes out.
x_call_obj : {
  const uint8_t c = ip->operand[2];
  const uint32_t n = c & 0x7F;
  if (VM_UNLIKELY((c & 0x80) != 0 || sp < f->locals_end + n + 1)) goto l_ext;
  const uint64_t base = sp - n - 1;
  HeapSlot* cs = heap_slot(heap, Value::from_bits(W[base]));
  if (VM_UNLIKELY(!cs)) goto l_ext;
  if ((n == 1 || n == 2 || n == 3) && cs->kind() == HeapKind::Builtin) {
    // q, r = divmod(x, y) of small ints: the quotient and the remainder take the places UNPACK
    // gives them (the remainder deepest), without the tuple.
    if (n == 2 && std::get<BuiltinObject>(cs->object).id.variant == Builtin::Divmod) {
      const DecodedInstruction* const next = ip + ip->length;
      const Value a = Value::from_bits(W[base + 1]), b = Value::from_bits(W[base + 2]);
      if (next->handler == H_X_UNPACK && next->operand[2] == 2 && a.is_small_int() &&
          b.is_small_int() && b.as_small_int() != 0 &&
          !(a.as_small_int() == Value::kSmallIntMin && b.as_small_int() == -1)) {
        VM_COUNT_SECOND(next, divmod_unfused);
        {
          int64_t q, r;
          floor_div_mod(a.as_small_int(), b.as_small_int(), &q, &r);
          const uint64_t callee = W[base];
          const uint8_t callee_owned = OWN[base];
          W[base] = Value::small_int(r).bits;
          OWN[base] = 0;
          W[base + 1] = Value::small_int(q).bits;
          OWN[base + 1] = 0;
          OWN[base + 2] = 0;
          sp = base + 2;
          VM_RELEASE(callee, callee_owned);
          VM_NEXT();
        }
      }
    divmod_unfused:;
    }
    // a, *b, c = xs of a builtin list or tuple: the values the UNPACK after the call takes,
    // without the call's tuple.
    if (n == 3 && std::get<BuiltinObject>(cs->object).id.variant == Builtin::UnpackEx) {
      const DecodedInstruction* const next = ip + ip->length;
      if (next->handler == H_X_UNPACK && VM_CAN_FUSE(2) &&
          unpack_starred(heap, W, OWN, base, next->operand[2])) {
        sp = base + next->operand[2];
        VM_FUSED_NEXT(1, next);
      }
    }
    Value result;
    Value replaced = Value::none();  // the attribute value setattr() replaced, released below
    bool inline_answer = false;
    // len() and isinstance() of builtin values, isinstance() against a script class,
    // __typename__(); type(), str(), repr(), format(v, ""), int(), abs(), min() and max() of
    // plain values.
    if (n != 3)
      switch (std::get<BuiltinObject>(cs->object).id.variant) {
        case Builtin::Len:
        case Builtin::Isinstance:
          inline_answer = inline_builtin_call(heap, Value::from_bits(W[base]), W + base + 1, n, &result);
          if (!inline_answer && n == 1 && std::get<BuiltinObject>(cs->object).id.variant == Builtin::Len &&
              heap_kind(heap, Value::from_bits(W[base + 1])) == HeapKind::Instance) {
            VM_OUT();
            inline_answer = wrapped_len(m, Value::from_bits(W[base + 1]), &result);
          }
          break;
        case Builtin::Type:
          // type() of an instance of a script class is its class (one more reference): the
          // class is at hand, so this comes before the plain values' table.
          if (n == 1)
            if (const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[base + 1]));
                inst && class_record_of(heap, inst->cls)) {
              result = inst->cls;
              incref(heap, result);
              inline_answer = true;
              break;
            }
          [[fallthrough]];
        case Builtin::Str:
        case Builtin::Repr:
        case Builtin::Format:
        case Builtin::Int:
        case Builtin::Abs:
        case Builtin::Min:
        case Builtin::Dez:
        case Builtin::TypeName:
          VM_OUT();
          inline_answer = inline_builtin_value(m, Value::from_bits(W[base]), W + base + 1, n, &result);
          break;
        case Builtin::Tuple:
        case Builtin::List:
        case Builtin::Sorted:
          if (n == 1) {
            VM_OUT();
            inline_answer = inline_collection_value(m, std::get<BuiltinObject>(cs->object).id.variant,
                                                    Value::from_bits(W[base + 1]), &result);
          }
          break;
        case Builtin::Super:
          // super(cls, obj), as the compiler spells super() in a method: the pair is kept as
          // given, and what it means is worked out where an attribute is read from it.
          if (n == 2) {
            const Value defining = Value::from_bits(W[base + 1]);
            const Value self = Value::from_bits(W[base + 2]);
            VM_OUT();
            incref(heap, defining);
            incref(heap, self);
            result = heap_alloc(heap, SuperObject{defining, self});
            inline_answer = true;
          }
          break;
        default:
          break;
      }
    // getattr(obj, "name"[, default]) and hasattr(obj, "name") of an instance whose class has
    // no hooks or descriptors that could answer first (as GETATTR's own fast path): the
    // attribute the instance holds itself, else a plain class attribute found through the class
    // lookup (its cache is keyed by class and name and cleared by class changes). A name found
    // nowhere, with no __getattr__ to ask, is the default or False. Functions read by getattr
    // (bound on reading), builtin bases' attributes and "__" names take the general path.
    if (!inline_answer && n >= 2)
      if (const Builtin which = std::get<BuiltinObject>(cs->object).id.variant;
          (which == Builtin::Getattr && n <= 3) || (which == Builtin::Hasattr && n == 2))
        if (const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[base + 1])))
          if (const StrObject* text = heap_get<StrObject>(heap, Value::from_bits(W[base + 2])))
            if (const ClassRecord* crec = class_record_of(heap, inst->cls);
                crec && !crec->has_getattribute && !crec->has_descriptors) {
              const bool has = which == Builtin::Hasattr;
              for (const AttrEntry& e : inst->attrs)
                if (same_name(e.name, text->text)) {
                  result = has ? Value::from_bool(true) : e.value;
                  inline_answer = true;
                  break;
                }
              if (!inline_answer && crec->builtin_base.variant == static_cast<Builtin>(0xFF) &&
                  !text->text.starts_with("__")) {
                VM_OUT();
                if (const std::optional<Value> found = class_lookup(m, inst->cls, text->text)) {
                  const HeapKind kind = heap_kind(heap, *found);
                  if (has ? kind != HeapKind::Descriptor
                          : kind != HeapKind::Function && kind != HeapKind::Descriptor) {
                    result = has ? Value::from_bool(true) : *found;
                    inline_answer = true;
                  }
                } else if ((has || n == 3) && !class_lookup(m, inst->cls, "__getattr__")) {
                  result = has ? Value::from_bool(false) : Value::from_bits(W[base + 3]);
                  inline_answer = true;
                }
              }
              if (inline_answer) incref(heap, result);
            }
    // setattr(obj, "name", value) of an instance whose class has no __setattr__ and no
    // descriptors (as SETATTR's own fast path): an attribute it holds is replaced in place; a
    // new one is appended unless a property of the class has the name.
    if (!inline_answer && n == 3 && std::get<BuiltinObject>(cs->object).id.variant == Builtin::Setattr)
      if (InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[base + 1])))
        if (const StrObject* text = heap_get<StrObject>(heap, Value::from_bits(W[base + 2])))
          if (const ClassRecord* crec = class_record_of(heap, inst->cls);
              crec && !crec->has_setattr && !crec->has_descriptors) {
            const Value value = Value::from_bits(W[base + 3]);
            for (AttrEntry& e : inst->attrs)
              if (same_name(e.name, text->text)) {
                incref(heap, value);
                replaced = e.value;
                e.value = value;
                result = Value::none();
                inline_answer = true;
                break;
              }
            if (!inline_answer && !text->text.starts_with("__") && !crec->refuses_attr(text->text)) {
              VM_OUT();
              if (!class_has_property(m, inst->cls, text->text)) {
                incref(heap, value);
                // As every store of a new attribute: room for the first four at once.
                if (inst->attrs.capacity() == 0) inst->attrs.reserve(4);
                inst->attrs.push_back({intern_attr_name(heap, text->text), value});
                result = Value::none();
                inline_answer = true;
              }
            }
          }
    // object.__setattr__(obj, "name", value) on an instance whose class has no descriptors
    // and no property of that name: the instance's own attribute, replaced or appended.
    if (!inline_answer && n == 3 && std::get<BuiltinObject>(cs->object).id.variant == Builtin::ObjectSetattr)
      if (InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[base + 1])); inst)
        if (const StrObject* text = heap_get<StrObject>(heap, Value::from_bits(W[base + 2]));
            text && text->text != "__class__")
          if (const ClassRecord* crec = class_record_of(heap, inst->cls);
              crec && !crec->has_descriptors && !crec->refuses_attr(text->text) &&
              !class_has_property(m, inst->cls, text->text)) {
            const Value value = Value::from_bits(W[base + 3]);
            const SharedName name = intern_attr_name(heap, text->text);
            incref(heap, value);
            AttrEntry* held = nullptr;
            for (AttrEntry& e : inst->attrs)
              if (e.name == name) {
                held = &e;
                break;
              }
            if (held) {
              replaced = held->value;
              held->value = value;
            } else {
              // As every store of a new attribute: room for the first four at once.
              VM_OUT_IF_FULL(inst->attrs);
              if (inst->attrs.capacity() == 0) inst->attrs.reserve(4);
              inst->attrs.push_back({name, value});
            }
            result = Value::none();
            inline_answer = true;
          }
    if (inline_answer) {
      // The callee and the arguments are released where they lie.
      for (uint64_t i = base; i < sp; ++i) {
        const uint8_t owned = OWN[i];
        OWN[i] = 0;
        VM_RELEASE(W[i], owned);
      }
      if (VM_UNLIKELY(replaced.is_handle())) {
        VM_OUT();
        value_decref(heap, replaced);
      }
      W[base] = result.bits;
      OWN[base] = result.is_handle();
      sp = base + 1;
      VM_NEXT();
    }
  }
  switch (cs->kind()) {
    case HeapKind::Function: {
      const FunctionRecord* rec = std::get<FunctionObject>(cs->object).record.get();
      // Keyword-only parameters take their defaults where the keyword binding fills them.
      if (rec && rec->has_star) goto call_obj_by_keyword_binding;
      const FunctionCode* fn = plain_callee(m, rec, n);
      if (VM_UNLIKELY(!fn || base + fn->frame_words > kStackSlots)) goto l_ext;
      // The arguments move down over the callee's slot, so the result later takes its place.
      e_release = W[base];
      e_release_owned = OWN[base];
      move_words_down(W, OWN, base, n);
      OWN[--sp] = 0;
      if (fn->param_count == n && rec->cells.empty())
        VM_ENTER_STRAIGHT(fn, base, rec->module_index, rec->function_index, e_release,
                          e_release_owned);
      VM_ENTER_WITH_DEFAULTS(n, rec, fn, base, 0);
    }
    case HeapKind::BoundMethod: {
      const BoundMethodObject& b = std::get<BoundMethodObject>(cs->object);
      const FunctionObject* fo = heap_get<FunctionObject>(heap, b.function);
      if (VM_UNLIKELY(!fo)) goto l_ext;
      const FunctionRecord* rec = fo->record.get();
      const FunctionCode* fn = plain_callee(m, rec, n + 1);
      if (VM_UNLIKELY(!fn || base + fn->frame_words > kStackSlots)) goto l_ext;
      // The method's self takes the bound method's slot.
      e_release = W[base];
      e_release_owned = OWN[base];
      incref(heap, b.self);
      W[base] = b.self.bits;
      OWN[base] = b.self.is_handle();
      VM_ENTER_WITH_DEFAULTS(n + 1, rec, fn, base, 0);
    }
    case HeapKind::Class: {
      if (VM_UNLIKELY(ip->cache == 0xFFFF)) goto l_ext;
      const Value cls = Value::from_bits(W[base]);
      InlineCache& ic = f->code->caches[ip->cache];
      if (ic.key != cls.slot() || ic.epoch != heap.class_epoch) {
        VM_OUT();
        ++m.inline_cache_misses;
        ic.key = cls.slot();
        ic.epoch = heap.class_epoch;
        ic.aux = plain_init_at(m, cls, &ic.owner, &ic.index) ? 1
                 : plain_new_at(m, cls, &ic.owner, &ic.index)  ? 2
                                                                : 0;
      } else {
        ++m.inline_cache_hits;
      }
      if (ic.aux == 2) {
        // A class whose call is its script __new__'s call: the class in the callee's slot is
        // that function's first argument, and its RET leaves the result in the slot.
        const ClassRecord* owner = class_record_of(heap, Value::handle(ic.owner));
        if (!owner || ic.index >= owner->attrs.size() ||
            *owner->attrs[ic.index].name != std::string_view("__new__"))
          goto l_ext;
        Value ctor = owner->attrs[ic.index].value;
        if (const DescriptorObject* d = heap_get<DescriptorObject>(heap, ctor)) {
          if (d->sort != DescriptorSort::StaticMethod) goto l_ext;
          ctor = d->first;
        }
        const FunctionObject* fo = heap_get<FunctionObject>(heap, ctor);
        if (VM_UNLIKELY(!fo)) goto l_ext;
        const FunctionRecord* rec = fo->record.get();
        if (VM_UNLIKELY(rec && rec->shortcut != nullptr)) {
          // A __new__ with a native shortcut (the decimal module's): what it answers takes
          // the class's slot, unless the arguments need the method.
          VM_OUT();
          const Value made = shortcut_answer(m, *rec, W + base, n + 1);
          if (!made.is_unbound()) {
            truncate_stack(m, base);
            W[base] = made.bits;
            OWN[base] = made.is_handle() ? 1 : 0;
            m.top = base + 1;
            goto reload;
          }
        }
        const FunctionCode* fn = plain_callee(m, rec, n + 1);
        if (VM_UNLIKELY(!fn || base + fn->frame_words > kStackSlots)) goto l_ext;
        e_release = 0;
        e_release_owned = 0;
        VM_ENTER_WITH_DEFAULTS(n + 1, rec, fn, base, 0);
      }
      if (VM_UNLIKELY(ic.aux != 1)) goto l_ext;
      const ClassRecord* owner = class_record_of(heap, Value::handle(ic.owner));
      if (!owner || ic.index >= owner->attrs.size() ||
          *owner->attrs[ic.index].name != std::string_view("__init__"))
        goto l_ext;
      const FunctionObject* fo = heap_get<FunctionObject>(heap, owner->attrs[ic.index].value);
      if (VM_UNLIKELY(!fo)) goto l_ext;
      const FunctionRecord* rec = fo->record.get();
      // A data class's generated __init__: the instance is made with its fields filled from
      // the arguments, without that frame, unless construct_with_fields finds the frame must run.
      if (VM_UNLIKELY(rec && rec->field_plan.is_handle()) && n <= 8) {
        VM_OUT();
        Value args[8];
        for (uint32_t i = 0; i < n; ++i) args[i] = Value::from_bits(W[base + 1 + i]);
        VmResult<Value> made = construct_with_fields(m, cls, *rec, std::span<const Value>(args, n));
        if (!made) {
          err = std::move(made.error());
          goto fail_synced;
        }
        if (made->bits != 0) {
          // The instance takes the class's slot; the class and the arguments are let go.
          truncate_stack(m, base);
          W[base] = made->bits;
          OWN[base] = 1;
          m.top = base + 1;
          goto reload;
        }
      }
      // An __init__ with *args, **kwargs or keyword-only parameters (a data class's, a
      // wrapper's) has them bound in place by the keyword binding, with the instance made there.
      if (VM_UNLIKELY(rec && rec->has_star)) goto call_obj_by_keyword_binding;
      const FunctionCode* fn = plain_callee(m, rec, n + 1);
      if (VM_UNLIKELY(!fn || base + 1 + fn->local_types.size() + fn->max_stack > kStackSlots)) goto l_ext;
      // The instance waits in the class's slot below the __init__ frame, whose RET leaves it
      // there as the call's value; a second reference is the frame's self.
      VM_OUT();
      const Value instance = new_plain_instance(m, cls);
      for (uint64_t i = sp; i > base + 1; --i) {
        W[i] = W[i - 1];
        OWN[i] = OWN[i - 1];
      }
      ++sp;
      e_release = W[base];
      e_release_owned = OWN[base];
      incref(heap, instance);
      W[base] = instance.bits;
      OWN[base] = 1;
      W[base + 1] = instance.bits;
      OWN[base + 1] = 1;
      VM_ENTER_WITH_DEFAULTS(n + 1, rec, fn, base + 1, 1);
    }
    case HeapKind::Builtin: {
      // str() and repr() may enter a __str__ in place (exec_call_obj); the rest is the
      // builtin call pipeline, without the general call's preamble.
      const BuiltinId id = std::get<BuiltinObject>(cs->object).id;
      // next(it) of an instance whose class has a plain script __next__: the method is entered
      // with the instance in the builtin's slot, and whatever it raises is the call's. len(obj)
      // with a plain script __len__ is entered the same way; its RET checks the length (the
      // frame's mark).
      if ((id.variant == Builtin::Next || id.variant == Builtin::Len) && n == 1)
        if (const InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[base + 1]));
            inst) {
          const bool is_len = id.variant == Builtin::Len;
          const std::optional<Value> method =
              plain_special_method(m, Value::from_bits(W[base + 1]), is_len ? "__len__" : "__next__");
          const FunctionRecord* rec =
              method ? heap_get<FunctionObject>(heap, *method)->record.get() : nullptr;
          const FunctionCode* fn = plain_callee(m, rec, 1);
          if (fn && fn->result == kObjectType &&
              base + fn->local_types.size() + fn->max_stack <= kStackSlots) {
            e_release = W[base];
            e_release_owned = OWN[base];
            W[base] = W[base + 1];
            OWN[base] = OWN[base + 1];
            OWN[base + 1] = 0;
            sp = base + 1;
            VM_ENTER_WITH_DEFAULTS(1, rec, fn, base, is_len ? kFrameLenResult : 0);
          }
        }
      // str(obj), repr(obj) and format(obj, "") of an instance whose class has a plain script
      // __str__ or __repr__ (and, for format, no __format__): the method is entered with the
      // instance in the builtin's slot; its RET checks the text (the frame's mark).
      // format(obj, spec) of a class with a plain script __format__ enters that method.
      if (((id.variant == Builtin::Str || id.variant == Builtin::Repr) && n == 1) ||
          (id.variant == Builtin::Format && n == 2)) {
        const Value obj = Value::from_bits(W[base + 1]);
        const InstanceObject* inst = heap_get<InstanceObject>(heap, obj);
        if (inst) {
          VM_OUT();
          std::optional<TextMethod> text;
          uint32_t arity = 1;
          if (id.variant != Builtin::Format) {
            text = instance_text_method(m, id.variant == Builtin::Repr, obj);
          } else if (const std::optional<Value> format = class_lookup(m, inst->cls, "__format__")) {
            if (heap_kind(heap, *format) == HeapKind::Function) text = TextMethod{*format, 0};
            arity = 2;
          } else if (const StrObject* spec = heap_get<StrObject>(heap, Value::from_bits(W[base + 2]));
                     spec && spec->text.empty()) {
            text = instance_text_method(m, false, obj);
          }
          const FunctionRecord* rec =
              text ? heap_get<FunctionObject>(heap, text->function)->record.get() : nullptr;
          if (VM_UNLIKELY(rec && rec->shortcut != nullptr)) {
            // A __str__ or __format__ with a native shortcut (the decimal module's): its text
            // takes the builtin's slot, unless the arguments need the method. The object and
            // the format text are the builtin's arguments, in their order.
            const Value text_v = shortcut_answer(m, *rec, W + base + 1, arity);
            if (!text_v.is_unbound()) {
              truncate_stack(m, base);
              W[base] = text_v.bits;
              OWN[base] = text_v.is_handle() ? 1 : 0;
              m.top = base + 1;
              goto reload;
            }
          }
          const FunctionCode* fn = plain_callee(m, rec, arity);
          if (fn && fn->result == kObjectType &&
              base + fn->local_types.size() + fn->max_stack <= kStackSlots) {
            e_release = W[base];
            e_release_owned = OWN[base];
            W[base] = W[base + 1];
            OWN[base] = OWN[base + 1];
            if (arity == 1 && n == 2) {
              // format(obj, ""): the empty spec is no argument of __str__.
              const uint64_t spec_word = W[base + 2];
              const uint8_t spec_owned = OWN[base + 2];
              OWN[base + 2] = 0;
              if (spec_owned) value_decref(heap, Value::from_bits(spec_word));
            } else if (arity == 2) {
              W[base + 1] = W[base + 2];
              OWN[base + 1] = OWN[base + 2];
              OWN[base + 2] = 0;
            }
            OWN[base + arity] = 0;
            sp = base + arity;
            VM_ENTER_WITH_DEFAULTS(arity, rec, fn, base, text->mark);
          }
        }
      }
      if (VM_UNLIKELY(id.variant == Builtin::Str || id.variant == Builtin::Repr || n > 8)) goto l_ext;
      // next() of a generator resumes its frame in place, as its __next__() does.
      if (id.variant == Builtin::Next && n == 1 &&
          heap_kind(heap, Value::from_bits(W[base + 1])) == HeapKind::Generator)
        goto generator_next_call;
      // f(*seq, **map): the arguments spread on the stack make a keyword call of the callable.
      if (id.variant == Builtin::Apply && n == 3) {
        VM_OUT();
        uint32_t npairs = 0;
        uint8_t spread = 0;
        if (spread_apply_call(m, base, &npairs, &spread)) {
          sp = m.top;
          VM_KEYWORD_CALL(npairs, false, 0, spread, nullptr, nullptr);
        }
      }
      // object.__new__(cls, ...) of a script class that is no exception class: the instance
      // is made here, as the builtin makes it (the other arguments are not looked at), without
      // the builtin call pipeline. Every script __new__ ends in this call.
      if (VM_UNLIKELY(id.variant == Builtin::ObjectNew) && n >= 1) {
        VM_OUT();
        if (const Value made = object_new_of_class(m, Value::from_bits(W[base + 1])); made.bits != 0) {
          VM_POP_TO(base);
          W[base] = made.bits;
          OWN[base] = 1;
          sp = base + 1;
          VM_NEXT();
        }
      }
      Value args[8];
      for (uint32_t i = 0; i < n; ++i) args[i] = Value::from_bits(W[base + 1 + i]);
      // A def's or a lambda's function value with its defaults, made without the pipeline.
      if (id.variant == Builtin::Defaults)
        if (const std::optional<Value> made = object_builtins::defaults_made(m, {args, n})) {
          VM_POP_TO(base);
          W[base] = made->bits;
          OWN[base] = 1;
          sp = base + 1;
          VM_NEXT();
        }
      VM_OUT();
      VmResult<Value> r = call_builtin(m, id, std::span<const Value>(args, n), {});
      truncate_stack(m, base);
      if (!r) {
        err = std::move(r.error());
        goto fail_synced;
      }
      m.stack_words[m.top] = r->bits;
      m.stack_owned[m.top++] = r->is_handle() ? 1 : 0;
      goto reload;
    }
    case HeapKind::Native:
      VM_OUT();
      goto call_obj_native;
    default:
      goto l_ext;
  }
}
// A script method found on an instance's class (through the instruction's cache) is entered
// directly: the receiver and the positional arguments already are its parameters.
x_call_method : {
  // An instance of the class this instruction's straight note is about, in the note's epoch:
  // the note was taken where every check of the operands passed, and the method the class
  // lookup found binds the arguments exactly, so the frame is entered after the limits. An
  // instance attribute of the method's name goes the general way; when the summary's bit is
  // set by another name, the search answers and the straight path stays. This path keeps its
  // values to itself (the general one below reads them again), so that none of them is kept
  // in the stack frame for the general path's sake.
  assert(caches == f->code->caches.data());
  if (VM_LIKELY(ip->cache != 0xFFFF)) {
    const uint32_t sn = ip->operand[4] & 0x7F;
    if (VM_LIKELY(sp >= f->locals_end + sn + 1)) {
      const uint64_t sbase = sp - sn - 1;
      const HeapSlot* srs = heap_slot(heap, Value::from_bits(W[sbase]));
      if (srs && srs->kind() == HeapKind::Instance) {
        const InlineCache& nic = caches[ip->cache];
        const InstanceObject* inst = std::get_if<InstanceObject>(&srs->object);
        if (VM_LIKELY(nic.checked == (kClassLooked | kCallStraight) &&
                      inst->cls.bits == Value::handle(nic.key).bits && nic.epoch == heap.class_epoch &&
                      (VM_LIKELY(!inst->attrs.may_hold_shift(nic.aux)) ||
                       !attrs_hold_name(inst->attrs, co->names[u16_at(ip->operand + 2)])))) {
          const FunctionRecord* rec = static_cast<const FunctionRecord*>(nic.target);
          const FunctionCode* fn = rec->plain_code;
          ++m.inline_cache_hits;
          if (VM_UNLIKELY(m.frames.at_depth_limit() || sbase + fn->frame_words > kStackSlots)) goto l_ext;
          VM_ENTER_STRAIGHT(fn, sbase, rec->module_index, rec->function_index, 0, 0);
        }
      }
    }
  }
  goto x_call_method_general;
}
// list.append(v) followed by the POP of its None, on an exact list: the list takes v's reference
// and nothing is pushed. Every other receiver (an instance, a deque, a native object) runs the
// call as CALL_METHOD does, and the POP after it alone.
f_append_pop : {
  if (VM_UNLIKELY(!VM_CAN_FUSE(2) || ip->cache == 0xFFFF || sp < f->locals_end + 2))
    goto x_call_method;
  const uint64_t base = sp - 2;
  HeapSlot* const rs = heap_slot(heap, Value::from_bits(W[base]));
  if (VM_UNLIKELY(!rs || rs->kind() != HeapKind::List)) goto x_call_method;
  const Value item = Value::from_bits(W[base + 1]);
  std::vector<Value>& items = std::get<ListObject>(rs->object).items;
  VM_OUT_IF_FULL(items);
  items.push_back(item);
  if (!OWN[base + 1]) incref(heap, item);
  OWN[base + 1] = 0;
  const uint64_t receiver = W[base];
  const uint8_t receiver_owned = OWN[base];
  OWN[base] = 0;
  sp = base;
  VM_RELEASE(receiver, receiver_owned);
  --until;
  VM_NEXT_BY(ip->length + kBareLen);
}
// a.append(x) of locals a and x, the POP of its None included, on an exact list: x goes into
// the list with a reference of its own, and neither passes the stack. Any other receiver
// runs the two loads, and the call after them, as they stand.
#define VM_LOCALS_APPEND(span)                                                              \
  const DecodedInstruction* const call = ip + 2 * kLoadLocalLen;                            \
  if (VM_UNLIKELY(!VM_CAN_FUSE(span) || call->cache == 0xFFFF)) goto f_load_load;           \
  HeapSlot* const rs = heap_slot(heap, Value::from_bits(W[ls + ip->operand[0]]));           \
  if (VM_UNLIKELY(!rs || rs->kind() != HeapKind::List)) goto f_load_load;                   \
  const Value item = Value::from_bits(W[ls + ip[kLoadLocalLen].operand[0]]);                \
  std::vector<Value>& items = std::get<ListObject>(rs->object).items;                       \
  VM_OUT_IF_FULL(items);                                                                    \
  items.push_back(item);                                                                    \
  incref(heap, item);                                                                       \
  until -= (span) - 1
f_locals_append : {
  VM_LOCALS_APPEND(4);
  VM_NEXT_BY(2 * kLoadLocalLen + call->length + kBareLen);
}
// The same followed by the plain jump back to the loop's head, taken here.
f_locals_append_jump : {
  VM_LOCALS_APPEND(5);
  ip += 2 * kLoadLocalLen + call->length + kBareLen;
  VM_JUMP_FIXED(i16_at(ip->operand));
}
#undef VM_LOCALS_APPEND
x_call_method_general : {
  const uint16_t ni = u16_at(ip->operand + 2);
  const uint8_t c = ip->operand[4];
  const uint32_t n = c & 0x7F;
  if (ip->cache == 0xFFFF || sp < f->locals_end + n + 1) goto l_ext;
  const uint64_t base = sp - n - 1;
  HeapSlot* rs = heap_slot(heap, Value::from_bits(W[base]));
  if (VM_UNLIKELY(!rs)) goto l_ext;
  if ((c & 0x80) != 0 || ni >= co->names.size()) goto l_ext;
  // An instance's method of any name, append and get included, is a script method.
  if (rs->kind() == HeapKind::Instance) goto method_of_instance;
  if (rs->kind() == HeapKind::Generator) goto generator_method;
  if (rs->kind() == HeapKind::Super) goto method_of_super;
  if (rs->kind() == HeapKind::Class) goto method_unbound;
  // A method of an exact str, known by the number its name got at load: no search by name.
  if (rs->kind() == HeapKind::Str && co->str_method_codes[ni] != 0)
    VM_CALL_OUT(exec_str_method_call(m, co->str_method_codes[ni], ni, c));
  // list.append(x), dict.get(key[, default]) and set.add(x) (discard, remove) of exact lists,
  // dicts and sets: their methods cannot be replaced, so the name loaded with the code decides.
  if (const auto method = static_cast<BuiltinMethodCode>(co->method_codes[ni]);
      method != BuiltinMethodCode::None) {
    Value result = Value::none();
    if (method == BuiltinMethodCode::Append && n == 1) {
      ListObject* list = std::get_if<ListObject>(&rs->object);
      const Value item = Value::from_bits(W[base + 1]);
      if (VM_LIKELY(list)) {
        VM_OUT_IF_FULL(list->items);
        list->items.push_back(item);
        if (!OWN[base + 1]) incref(heap, item);
        OWN[base + 1] = 0;
      } else if (const NativeHeapObject* nh = std::get_if<NativeHeapObject>(&rs->object);
                 nh && native_cast<collections_module::DequeObject>(nh->object.get())) {
        // A deque's append, as its method does it: the deque takes the item's reference. The
        // item a full deque drops may be the last reference to something, so the machine's
        // state is synced first.
        if (!OWN[base + 1]) incref(heap, item);
        OWN[base + 1] = 0;
        VM_OUT();
        static_cast<collections_module::DequeObject*>(nh->object.get())->push(item, false);
      } else {
        // Another receiver's append (a native object's) is its own method.
        goto other_receiver;
      }
    } else if (method == BuiltinMethodCode::Setdefault && (n == 1 || n == 2)) {
      // dict.setdefault(key[, default]) of an exact dict with a key that needs no script hash:
      // the value found, else the default stored under the key and returned.
      DictObject* dict = std::get_if<DictObject>(&rs->object);
      if (VM_UNLIKELY(!dict)) goto other_receiver;
      const Value key = Value::from_bits(W[base + 1]);
      if (VM_UNLIKELY(!plain_key_value(heap, key))) goto l_ext;
      const DictLookup found = dict_lookup(heap, dict->table, key);
      if (VM_UNLIKELY(!found.hashable)) goto l_ext;
      if (found.position) {
        result = dict->table.entry(*found.position).value;
      } else {
        // A miss may still equal a key instance by its __eq__.
        if (VM_UNLIKELY(!heap.registry.empty())) goto l_ext;
        result = n == 2 ? Value::from_bits(W[base + 2]) : Value::none();
        if (VM_UNLIKELY(!dict_store(heap, dict->table, key, result))) goto l_ext;
      }
      incref(heap, result);
    } else if (method == BuiltinMethodCode::Get && (n == 1 || n == 2)) {
      const DictObject* dict = std::get_if<DictObject>(&rs->object);
      if (VM_UNLIKELY(!dict)) goto other_receiver;
      // Keys that need no hash registration (no instance with a script hash), and defaults
      // that are no tuple or list; a default that is an instance (the sentinel a caller tells
      // a miss by) is only handed back.
      const Value key = Value::from_bits(W[base + 1]);
      const bool plain_key = plain_dict_key(heap, key);
      if (n == 2) {
        const HeapKind dk = heap_kind(heap, Value::from_bits(W[base + 2]));
        if (VM_UNLIKELY(dk == HeapKind::Tuple || dk == HeapKind::List))
          goto l_ext;
        result = Value::from_bits(W[base + 2]);
      }
      const DictLookup found =
          VM_LIKELY(plain_key) ? dict_lookup(heap, dict->table, key) : plain_probe_lookup(m, dict->table, key);
      if (VM_UNLIKELY(!found.hashable)) goto l_ext;
      if (found.position)
        result = dict->table.entry(*found.position).value;
      else if (VM_UNLIKELY(!heap.registry.empty()) && !has_no_equal_instance_key(heap, key))
        goto l_ext;  // the key may equal a key instance by its __eq__
      incref(heap, result);
    } else if (method >= BuiltinMethodCode::Keys) {
      // d.keys(), d.values() and d.items() of an exact dict: its view, made at once.
      if (VM_UNLIKELY(n != 0 || rs->kind() != HeapKind::Dict)) goto other_receiver;
      VM_OUT();
      result = dict_view(heap, Value::from_bits(W[base]),
                         static_cast<ViewKind>(static_cast<uint8_t>(method) -
                                               static_cast<uint8_t>(BuiltinMethodCode::Keys)));
    } else if (method >= BuiltinMethodCode::Add) {
      // set.add(x), set.discard(x) and set.remove(x) of an exact set, on its table; what the
      // table cannot answer (an unhashable element, a set element, an absent one removed)
      // takes the general path, which raises or converts. No script code runs here.
      if (VM_UNLIKELY(n != 1 || rs->kind() != HeapKind::Set)) goto other_receiver;
      if (VM_UNLIKELY(!set_element_method(heap, std::get<SetObject>(rs->object).table, method,
                                          Value::from_bits(W[base + 1]))))
        goto l_ext;
    } else {
      goto l_ext;
    }
    // The result takes the receiver's place; the receiver and the arguments are released.
    const uint64_t receiver = W[base];
    const uint8_t receiver_owned = OWN[base];
    W[base] = result.bits;
    OWN[base] = result.is_handle();
    while (sp > base + 1) {
      --sp;
      const uint64_t aw = W[sp];
      const uint8_t ao = OWN[sp];
      OWN[sp] = 0;
      VM_RELEASE(aw, ao);
    }
    VM_RELEASE(receiver, receiver_owned);
    VM_NEXT();
  }
  // list.pop() and list.pop(i) of an exact list, with an index that is a small int in range:
  // the item's reference moves from the list to the receiver's place.
  if (n <= 1 && rs->kind() == HeapKind::List && *co->names[ni] == std::string_view("pop")) {
    std::vector<Value>& items = std::get<ListObject>(rs->object).items;
    size_t at = items.size() - 1;
    if (VM_UNLIKELY(n == 0 ? items.empty() : !item_position(Value::from_bits(W[base + 1]), items.size(), &at)))
      goto l_ext;
    const Value item = items[at];
    if (at + 1 == items.size())
      items.pop_back();
    else
      items.erase(items.begin() + static_cast<ptrdiff_t>(at));
    const uint64_t receiver = W[base];
    const uint8_t receiver_owned = OWN[base];
    W[base] = item.bits;
    OWN[base] = item.is_handle();
    if (n == 1) OWN[base + 1] = 0;  // a small int
    sp = base + 1;
    VM_RELEASE(receiver, receiver_owned);
    VM_NEXT();
  }
  // list.reverse(), list.copy() and list.clear() of an exact list, without the search of the
  // list's methods by name.
  if (n == 0 && rs->kind() == HeapKind::List) {
    const std::string_view name = *co->names[ni];
    std::vector<Value>& items = std::get<ListObject>(rs->object).items;
    Value result = Value::none();
    if (name == "reverse") {
      std::reverse(items.begin(), items.end());
    } else if (name == "copy") {
      incref_items(heap, items);
      result = heap_new_list(heap, std::vector<Value>(items));
    } else if (name == "clear") {
      std::vector<Value> old = std::exchange(items, {});
      for (const Value x : old) value_decref(heap, x);
    } else {
      goto other_receiver;
    }
    const uint64_t receiver = W[base];
    const uint8_t receiver_owned = OWN[base];
    W[base] = result.bits;
    OWN[base] = result.is_handle();
    sp = base + 1;
    VM_RELEASE(receiver, receiver_owned);
    VM_NEXT();
  }
  // Any other method of an exact list (insert, pop out of range…), by the number its name
  // got at load: no search by name.
  if (rs->kind() == HeapKind::List && co->list_method_codes[ni] != 0)
    VM_CALL_OUT(exec_list_method_call(m, static_cast<ListMethodCode>(co->list_method_codes[ni]), ni, c));
  goto other_receiver;
// super().name(args) on an instance whose method order holds a script function of that name
// after the super object's class: the instance takes the super object's slot as the receiver
// and the function is entered as a method of it, with no bound method made. The cache keeps the
// function record for the instance's class and the defining class in the class epoch; a
// generator argument, a star parameter and every other receiver take the general path.
method_of_super : {
  const SuperObject& so = std::get<SuperObject>(rs->object);
  const InstanceObject* self_inst = heap_get<InstanceObject>(heap, so.second);
  if (VM_UNLIKELY(!self_inst)) goto l_ext;
  for (uint64_t i = base + 1; i < sp; ++i)
    if (VM_UNLIKELY(heap_kind(heap, Value::from_bits(W[i])) == HeapKind::Generator)) goto l_ext;
  InlineCache& ic = caches[ip->cache];
  // A super() call in a method that subclasses inherit runs for instances of each of them:
  // the spares keep the answers for the classes seen before.
  if (VM_UNLIKELY(ic.checked != kSuperLooked || self_inst->cls.bits != Value::handle(ic.key).bits ||
                  so.first.bits != Value::handle(ic.owner).bits || ic.epoch != heap.class_epoch) &&
      !ic.take_spare(self_inst->cls.slot(), heap.class_epoch, kSuperLooked, so.first.slot())) {
    if (VM_UNLIKELY(!class_record_of(heap, self_inst->cls) || !class_record_of(heap, so.first)))
      goto l_ext;
    VM_OUT();
    ++m.inline_cache_misses;
    const std::optional<Value> found = super_plain_method(m, Value::from_bits(W[base]), co->names[ni]);
    const FunctionObject* fo = found ? heap_get<FunctionObject>(heap, *found) : nullptr;
    if (!fo || !fo->record) goto l_ext;
    if (ic.checked == kSuperLooked) ic.keep_as_spare(heap.class_epoch);
    ic.key = self_inst->cls.slot();
    ic.owner = so.first.slot();
    ic.epoch = heap.class_epoch;
    ic.checked = kSuperLooked;
    ic.target = fo->record.get();
  } else {
    ++m.inline_cache_hits;
  }
  const FunctionRecord* rec = static_cast<const FunctionRecord*>(ic.target);
  if (VM_UNLIKELY(rec->has_star)) goto l_ext;
  const FunctionCode* fn = plain_callee(m, rec, n + 1);
  if (VM_UNLIKELY(!fn || base + fn->frame_words > kStackSlots)) goto l_ext;
  // The super object the stack alone holds dies here: its reference to the instance becomes
  // the receiver's and its class's is counted down (a class whose last reference it was takes
  // the general release). Otherwise the instance's reference of its own replaces the super
  // object's, which the entry releases once the frame's slots are filled.
  HeapSlot& super_slot = heap.slots[handle_index(Value::from_bits(W[base]))];
  const Value self = so.second;
  HeapSlot& defining_slot = heap.slots[handle_index(so.first)];
  if (OWN[base] && super_slot.refcount == 1 && defining_slot.refcount >= 2) {
    --defining_slot.refcount;
    heap_free_super_slot(heap, static_cast<uint32_t>(handle_index(Value::from_bits(W[base]))));
    e_release = 0;
    e_release_owned = 0;
  } else {
    incref(heap, self);
    e_release = W[base];
    e_release_owned = OWN[base];
  }
  W[base] = self.bits;
  OWN[base] = 1;
  if (fn->param_count == n + 1 && rec->cells.empty())
    VM_ENTER_STRAIGHT(fn, base, rec->module_index, rec->function_index, e_release, e_release_owned);
  VM_ENTER_WITH_DEFAULTS(n + 1, rec, fn, base, 0);
}
other_receiver:
  if (rs->kind() == HeapKind::Module) {
    // A math function this instruction found before, on plain numbers: answered here.
    const InlineCache& mic = caches[ip->cache];
    if (mic.aux == kModuleCallRow && n <= 2 && mic.epoch == kModuleCallEpoch &&
        mic.key == Value::from_bits(W[base]).slot()) {
      const Value numbers[2] = {Value::from_bits(n >= 1 ? W[base + 1] : 0), Value::from_bits(n == 2 ? W[base + 2] : 0)};
      Value answer;
      if (math_number_call(static_cast<uint16_t>(mic.index), numbers, n, &answer)) {
        ++m.inline_cache_hits;
        const uint64_t receiver = W[base];
        const uint8_t receiver_owned = OWN[base];
        W[base] = answer.bits;
        OWN[base] = 0;
        for (uint64_t i = base + 1; i < sp; ++i) OWN[i] = 0;  // numbers, no references
        sp = base + 1;
        VM_RELEASE(receiver, receiver_owned);
        VM_NEXT();
      }
    }
    VM_CALL_OUT(exec_module_call(m, caches[ip->cache], ni, c));
  }
  if (rs->kind() == HeapKind::ScriptModule) goto method_by_keyword_binding;
  if (rs->kind() == HeapKind::Native)
    VM_CALL_OUT(exec_native_method_call(m, caches[ip->cache], ni, c));
  if (VM_UNLIKELY(rs->kind() != HeapKind::Instance)) goto l_ext;
method_of_instance:
  const InstanceObject* inst = std::get_if<InstanceObject>(&rs->object);
  const Value cls = inst->cls;
  const SharedName name = co->names[ni];
  // An instance attribute of the method's name is called instead (the general path); the
  // list's summary of its names answers for most instances without the search.
  if (VM_UNLIKELY(inst->attrs.may_hold(name)))
    for (const AttrEntry& e : inst->attrs)
      if (VM_UNLIKELY(e.name == name)) goto l_ext;
  InlineCache& ic = caches[ip->cache];
  // The function record the class's lookup found in this epoch: the class holds it, and any
  // store into a class, or a class made or freed, starts another epoch.
  if (VM_UNLIKELY(cls.bits != Value::handle(ic.key).bits || ic.epoch != heap.class_epoch ||
                  (ic.checked & kClassLooked) == 0) &&
      !ic.take_spare(cls.slot(), heap.class_epoch, kClassLooked)) {
    const ClassRecord* crec = class_record_of(heap, cls);
    if (VM_UNLIKELY(!crec || crec->has_getattribute)) goto l_ext;
    VM_OUT();
    ++m.inline_cache_misses;
    if ((ic.checked & kClassLooked) != 0) ic.keep_as_spare(heap.class_epoch);
    ic.key = cls.slot();
    ic.epoch = heap.class_epoch;
    ic.checked = kClassLooked;
    ic.target = nullptr;
    if (!class_lookup_at(m, cls, name, &ic.owner, &ic.index))
      ic.index = kNoClassEntry;
    else if (const ClassRecord* owner = class_record_of(heap, Value::handle(ic.owner));
             owner && ic.index < owner->attrs.size() && owner->attrs[ic.index].name == name)
      if (const FunctionObject* fo = heap_get<FunctionObject>(heap, owner->attrs[ic.index].value))
        ic.target = fo->record.get();
  } else {
    ++m.inline_cache_hits;
  }
  const FunctionRecord* rec = static_cast<const FunctionRecord*>(ic.target);
  if (VM_UNLIKELY(!rec)) {
    // No class of the order has the name: the method of the builtin value an instance of a
    // builtin's subclass wraps, or the general path's answer.
    if (ic.index == kNoClassEntry) VM_CALL_OUT(exec_wrapped_method_call(m, ni, c));
    goto method_unbound;
  }
  if (rec->has_star) goto method_by_keyword_binding;
  const FunctionCode* fn = plain_callee(m, rec, n + 1);
  if (VM_UNLIKELY(!fn || base + fn->frame_words > kStackSlots)) goto l_ext;
  if (fn->param_count == n + 1 && rec->cells.empty()) {
    // Every later call of this class's method from here takes the straight path at once; the
    // note keeps the summary bit of the method's name for the instance's own attributes.
    if (ic.checked == kClassLooked) {
      ic.checked |= kCallStraight;
      ic.aux = AttrList::name_shift(name);
    }
    VM_ENTER_STRAIGHT(fn, base, rec->module_index, rec->function_index, 0, 0);
  }
  e_release_owned = 0;
  VM_ENTER_WITH_DEFAULTS(n + 1, rec, fn, base, 0);
}
// A staticmethod's or classmethod's function found on an instance's class, or a function of
// either kind or a plain one found on a class receiver (Base.__init__(self, ...),
// Point.origin()): the receiver's slot takes the class a classmethod binds, or the arguments
// move down over it, and the function is entered as CALL_OBJ enters one, with no bound method
// or nested run. Anything else takes the general path.
method_unbound : {
  const uint32_t n = ip->operand[4] & 0x7F;
  const uint64_t base = sp - n - 1;
  UnboundEntry u;
  if (!unbound_method_entry(m, base, n, co->names[u16_at(ip->operand + 2)], &caches[ip->cache], &u))
    goto l_ext;
  sp = base + u.arity;
  e_release = u.release;
  e_release_owned = u.release_owned;
  VM_ENTER_WITH_DEFAULTS(u.arity, u.rec, u.fn, base, 0);
}
// A CALL_METHOD without keywords of a script method with *args, **kwargs or keyword-only
// parameters, or of a script module's function: the keyword binding binds its arguments in
// place, or the general call runs.
method_by_keyword_binding : {
  const uint16_t ni = u16_at(ip->operand + 2);
  const uint8_t c = ip->operand[4];
  VM_OUT();
  VM_KEYWORD_CALL(0, true, ni, c, &caches[ip->cache], nullptr);
}
// A CALL_OBJ without keywords whose callee has *args, **kwargs or keyword-only parameters:
// the keyword binding binds its positional arguments in place, or the general call runs.
call_obj_by_keyword_binding : {
  const uint8_t c = ip->operand[2];
  VM_OUT();
  VM_KEYWORD_CALL(0, false, 0, c, nullptr, nullptr);
}
// The trailing defaults a call of e_record with e_arity arguments leaves out, then the entry.
push_defaults : {
  const std::vector<Value>& defaults = e_record->defaults;
  const size_t missing = e_fn->param_count - e_arity;
  for (size_t i = defaults.size() - missing; i < defaults.size(); ++i) {
    const Value d = defaults[i];
    incref(heap, d);
    W[sp] = d.bits;
    OWN[sp++] = d.is_handle();
  }
  e_module = e_record->module_index;
  e_function = e_record->function_index;
  e_cells = e_record->cells.empty() ? nullptr : &e_record->cells;
  goto enter_function;
}
// obj.name = v on an instance whose class has no __setattr__ and no descriptors: an attribute
// it has is replaced in place, a new one (when the class has no property of that name) added.
f_setattr_pop:
  then_pop = VM_CAN_FUSE(2);
  goto x_setattr_body;
x_setattr:
  then_pop = false;
x_setattr_body : {
  if (VM_UNLIKELY(sp < f->locals_end + 2 || ip->cache == 0xFFFF)) goto l_ext;
  const uint64_t t = sp - 2;
  InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!inst)) goto l_ext;
  assert(caches == f->code->caches.data());
  InlineCache& ic = caches[ip->cache];
  // The class is read only when this instruction has not yet checked it in this epoch.
  if (VM_UNLIKELY(inst->cls.slot() != ic.key || ic.epoch != heap.class_epoch) &&
      !setattr_class_plain(m, *co, ic, u16_at(ip->operand + 2), inst->cls))
    goto l_ext;
  const SharedName name = ic.name;
  AttrList& attrs = inst->attrs;
  size_t at_index = ic.index;
  if (at_index >= attrs.size() || attrs[at_index].name != name) {
    at_index = attrs.size();
    for (size_t i = 0; i < attrs.size(); ++i)
      if (attrs[i].name == name) {
        at_index = i;
        break;
      }
  }
  const Value value = Value::from_bits(W[t + 1]);
  if (!OWN[t + 1]) incref(heap, value);
  OWN[t + 1] = 0;
  if (at_index < attrs.size()) {
    ic.index = static_cast<uint32_t>(at_index);
    const Value old = attrs[at_index].value;
    attrs[at_index].value = value;
    VM_RELEASE(old.bits, 1);
  } else if (VM_UNLIKELY(!setattr_add(m, ic, *inst, value))) {
    OWN[t + 1] = 1;  // the reference taken above goes back to the slot
    goto l_ext;
  }
  const uint64_t obj = W[t];
  const uint8_t obj_owned = OWN[t];
  OWN[t] = 0;
  sp = t;
  VM_RELEASE(obj, obj_owned);
  if (then_pop) {
    // The POP after it takes the None that is never pushed.
    --until;
    VM_NEXT_BY(kAttrLen + kBareLen);
  }
  W[sp++] = Value::kTagNone;
  VM_NEXT_BY(kAttrLen);
}
x_load_true:
  VM_PUSH_RAW(Value::from_bool(true).bits);
  VM_NEXT_BY(kExtLen);
x_load_false:
  VM_PUSH_RAW(Value::from_bool(false).bits);
  VM_NEXT_BY(kExtLen);
x_box_bool:
  W[sp - 1] = Value::from_bool(static_cast<uint32_t>(W[sp - 1]) != 0).bits;
  VM_NEXT_BY(kExtLen);
x_box_f64:
  W[sp - 1] = Value::from_double(std::bit_cast<double>(W[sp - 1])).bits;
  VM_NEXT_BY(kExtLen);
// UNBOX_INT and UNBOX_F64 of values that are no heap objects; big integers, errors and the
// rest go out.
x_unbox_int : {
  const Value v = Value::from_bits(W[sp - 1]);
  if (VM_UNLIKELY(!v.is_small_int())) goto l_ext;
  const int64_t i = v.as_small_int();
  if (VM_UNLIKELY(i < INT32_MIN || i > INT32_MAX)) goto l_ext;
  W[sp - 1] = static_cast<uint32_t>(static_cast<int32_t>(i));
  VM_NEXT_BY(kExtLen);
}
x_unbox_f64 : {
  const Value v = Value::from_bits(W[sp - 1]);
  double d;
  if (v.is_float())
    d = v.as_double();
  else if (v.is_small_int())
    d = static_cast<double>(v.as_small_int());
  else if (v.is_bool())
    d = v.as_bool() ? 1.0 : 0.0;
  else
    goto l_ext;
  W[sp - 1] = std::bit_cast<uint64_t>(d);
  VM_NEXT_BY(kExtLen);
}
// c[k] of a builtin list, tuple, bytes or bytearray with a small-int index inside it, and of a
// dict with a small-int or str key it holds. Everything else (slices, errors, subclasses,
// special methods) takes the general path.
x_getitem : {
  if (VM_UNLIKELY(sp < f->locals_end + 2)) goto l_ext;
  const uint64_t t = sp - 2;
  const Value key = Value::from_bits(W[t + 1]);
  HeapSlot* cs = heap_slot(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!cs)) goto l_ext;
  Value v;
  bool fresh = false;  // v is a new object whose one reference is the result's
  switch (cs->kind()) {
    case HeapKind::List:
    case HeapKind::Tuple: {
      if (VM_UNLIKELY(!key.is_small_int())) goto l_ext;
      const SeqItems items = cs->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(cs->object).items)
                                 : SeqItems(&std::get<TupleObject>(cs->object).items);
      int64_t i = key.as_small_int();
      const int64_t n = static_cast<int64_t>(items.size());
      if (i < 0) i += n;
      if (VM_UNLIKELY(i < 0 || i >= n)) goto l_ext;
      v = items[static_cast<size_t>(i)];
      break;
    }
    case HeapKind::Bytes:
    case HeapKind::ByteArray: {
      if (VM_UNLIKELY(!key.is_small_int())) goto l_ext;
      const std::vector<uint8_t>& data = cs->kind() == HeapKind::Bytes
                                             ? std::get<BytesObject>(cs->object).data
                                             : std::get<ByteArrayObject>(cs->object).data;
      int64_t i = key.as_small_int();
      const int64_t n = static_cast<int64_t>(data.size());
      if (i < 0) i += n;
      if (VM_UNLIKELY(i < 0 || i >= n)) goto l_ext;
      v = Value::small_int(data[static_cast<size_t>(i)]);
      break;
    }
    case HeapKind::Str: {
      // A character of an ASCII text is one of the shared one-character strs; one of another
      // text is a new str, found through the text's code-point positions.
      if (VM_UNLIKELY(!key.is_small_int())) goto l_ext;
      const Value sv = Value::from_bits(W[t]);
      int64_t i = key.as_small_int();
      if (str_is_ascii(heap, sv)) {
        const std::string& text = std::get<StrObject>(cs->object).text;
        const int64_t n = static_cast<int64_t>(text.size());
        if (i < 0) i += n;
        if (VM_UNLIKELY(i < 0 || i >= n)) goto l_ext;
        v = ascii_char(m, static_cast<unsigned char>(text[static_cast<size_t>(i)]));
        break;
      }
      const StrPositions positions = str_positions(heap, sv);
      const int64_t n = static_cast<int64_t>(positions.chars);
      if (i < 0) i += n;
      if (VM_UNLIKELY(i < 0 || i >= n)) goto l_ext;
      VM_OUT();
      v = heap_new_str(heap, std::string(positions.char_at(static_cast<uint64_t>(i))));
      fresh = true;
      break;
    }
    case HeapKind::Dict: {
      const DictTable& table = std::get<DictObject>(cs->object).table;
      const Value* found;
      if (VM_LIKELY(plain_dict_key(heap, key))) {
        found = dict_find(heap, table, key);
      } else {
        const DictLookup probed = plain_probe_lookup(m, table, key);
        found = probed.position ? &table.entry(*probed.position).value : nullptr;
      }
      if (VM_UNLIKELY(!found)) goto l_ext;
      v = *found;
      break;
    }
    case HeapKind::Instance: {
      // A typed array at a plain index: its item, as the array's own __getitem__ reads it.
      const InstanceObject& inst = std::get<InstanceObject>(cs->object);
      if (VM_UNLIKELY(ip->cache == 0xFFFF)) goto l_ext;
      e_special = &special_method(m, f->code->caches[ip->cache], inst, "__getitem__");
      if (e_special->aux == kSpecialBuiltin && e_special->index == kArrayItem &&
          collections_module::array_item_fast(heap, Value::from_bits(W[t]), key, &v))
        break;
      // A list or tuple subclass (a namedtuple among them) whose classes define no
      // __getitem__, at a small-int index inside its items: the item, as the list's or
      // tuple's own read gives it.
      if (e_special->aux == 0 && key.is_small_int() &&
          wrapped_sequence_item(heap, Value::from_bits(W[t]), key, &v))
        break;
      // A dict subclass whose classes define no __getitem__: a key its dict holds, read there
      // (a missing key, and __missing__, take the general path).
      if (e_special->aux == 0)
        if (const Value* wrapped = wrapped_vp_value(heap, Value::from_bits(W[t])))
          if (const DictObject* dict = heap_get<DictObject>(heap, *wrapped);
              dict && (plain_dict_key(heap, key) || hash_key_as_is(m, key))) {
            const DictLookup found = dict_lookup(heap, dict->table, key);
            if (VM_UNLIKELY(!found.position)) goto l_ext;
            v = dict->table.entry(*found.position).value;
            break;
          }
      e_arity = 2;
      goto item_method;
    }
    default:
      goto l_ext;
  }
  if (!fresh) incref(heap, v);
  const uint64_t container = W[t];
  const uint8_t container_owned = OWN[t];
  const uint64_t key_word = W[t + 1];
  const uint8_t key_owned = OWN[t + 1];
  W[t] = v.bits;
  OWN[t] = v.is_handle();
  OWN[t + 1] = 0;
  sp = t + 1;
  VM_RELEASE(key_word, key_owned);
  VM_RELEASE(container, container_owned);
  VM_NEXT_BY(kExtLen);
}
// The end of an item store done in place: its three operands at `t` are released, last
// first, and its None is pushed, or dropped with the POP fused after it.
#define VM_ITEM_STORE_DONE(t)                                      \
  const uint64_t words[3] = {W[t], W[t + 1], W[t + 2]};            \
  const uint8_t owned[3] = {OWN[t], OWN[t + 1], OWN[t + 2]};       \
  OWN[t] = 0;                                                      \
  OWN[t + 1] = 0;                                                  \
  OWN[t + 2] = 0;                                                  \
  sp = t;                                                          \
  VM_RELEASE(words[2], owned[2]);                                  \
  VM_RELEASE(words[1], owned[1]);                                  \
  VM_RELEASE(words[0], owned[0]);                                  \
  if (then_pop) {                                                  \
    --until;                                                       \
    VM_NEXT_BY(kExtLen + kBareLen);                                \
  }                                                                \
  W[sp++] = Value::kTagNone;                                       \
  VM_NEXT_BY(kExtLen)
// c[k] = v for a builtin list with a small-int index inside it and a dict with a plain key
// (plain_dict_key). A list store registers no hash key: it has none.
f_setitem_pop:
  then_pop = VM_CAN_FUSE(2);
  goto x_setitem_body;
x_setitem:
  then_pop = false;
x_setitem_body : {
  if (VM_UNLIKELY(sp < f->locals_end + 3)) goto l_ext;
  const uint64_t t = sp - 3;
  HeapSlot* cs = heap_slot(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!cs || sp >= kStackSlots)) goto l_ext;
  // A list at a small-int position, the most frequent store, reads its operands only here.
  if (cs->kind() == HeapKind::List) {
    std::vector<Value>& items = std::get<ListObject>(cs->object).items;
    size_t at;
    if (VM_UNLIKELY(!item_position(Value::from_bits(W[t + 1]), items.size(), &at))) goto x_setitem_slice;
    // An owned value word gives the list its reference, and the key, a small int, holds
    // none: only the old item and the container's word are left to release.
    const Value value = Value::from_bits(W[t + 2]);
    if (!OWN[t + 2]) incref(heap, value);
    const uint64_t replaced = items[at].bits;
    items[at] = value;
    const uint64_t container = W[t];
    const uint8_t container_owned = OWN[t];
    OWN[t] = 0;
    OWN[t + 1] = 0;
    OWN[t + 2] = 0;
    sp = t;
    VM_RELEASE(replaced, 1);
    VM_RELEASE(container, container_owned);
    if (then_pop) {
      --until;
      VM_NEXT_BY(kExtLen + kBareLen);
    }
    W[sp++] = Value::kTagNone;
    VM_NEXT_BY(kExtLen);
  }
  const Value key = Value::from_bits(W[t + 1]);
  const Value value = Value::from_bits(W[t + 2]);
  switch (cs->kind()) {
    case HeapKind::Dict: {
      if (VM_UNLIKELY(!plain_dict_key(heap, key))) {
        // A record of numbers is stored as plainly: it has no hash to register; nor has a
        // key registered as it stands (an enumeration member, a tuple of them).
        VM_OUT();
        DictTable& table = std::get<DictObject>(cs->object).table;
        if (heap_kind(heap, key) == HeapKind::Instance && dict_record_store(heap, table, key, value)) break;
        if (!hash_key_as_is(m, key) || !dict_store(heap, table, key, value)) goto l_ext;
        break;
      }
      VM_OUT();
      dict_store(heap, std::get<DictObject>(cs->object).table, key, value);
      break;
    }
    case HeapKind::Instance: {
      // A typed array at a plain index takes a value that needs no conversion, as the array's
      // own __setitem__ stores it.
      const InstanceObject& inst = std::get<InstanceObject>(cs->object);
      if (VM_UNLIKELY(ip->cache == 0xFFFF)) goto l_ext;
      e_special = &special_method(m, f->code->caches[ip->cache], inst, "__setitem__");
      if (e_special->aux == kSpecialBuiltin && e_special->index == kArrayStore &&
          collections_module::array_store_fast(heap, Value::from_bits(W[t]), key, value))
        break;
      // A dict subclass whose classes define no __setitem__: stored in its dict, as a dict's.
      if (e_special->aux == 0)
        if (const Value* wrapped = wrapped_vp_value(heap, Value::from_bits(W[t])))
          if (DictObject* dict = heap_get<DictObject>(heap, *wrapped);
              dict && (plain_dict_key(heap, key) || hash_key_as_is(m, key))) {
            VM_OUT();
            if (!dict_store(heap, dict->table, key, value)) goto l_ext;
            break;
          }
      e_arity = 3;
      goto item_method;
    }
    default:
      goto l_ext;
  }
  VM_ITEM_STORE_DONE(t);
}
// c[k] and c[k] = v on an instance whose class has a plain script __getitem__ or __setitem__:
// the operands on the stack become the method's parameters, and its result takes the
// container's slot (a store's None, and the POP after a fused store runs as usual). A builtin
// method of the class is called from here.
item_method : {
  // e_arity: 2 for a read, 3 for a store; e_special: what the instance's class has for it.
  const uint32_t arity = e_arity;
  const bool store = arity == 3;
  const InlineCache& method = *e_special;
  if (method.aux == kSpecialBuiltin) {
    // A builtin method is called with the operands as they lie.
    const BuiltinId id = static_cast<const BuiltinObject*>(method.target)->id;
    const uint64_t base = sp - arity;
    Value args[3];
    for (uint32_t i = 0; i < arity; ++i) args[i] = Value::from_bits(W[base + i]);
    VM_OUT();
    VmResult<Value> r = call_builtin(m, id, std::span<const Value>(args, arity), {});
    truncate_stack(m, base);
    if (!r) {
      err = std::move(r.error());
      goto fail_synced;
    }
    if (store) {
      // The store's value is None; a fused POP after it runs as its own instruction.
      value_decref(heap, *r);
      m.stack_words[m.top] = Value::kTagNone;
      m.stack_owned[m.top++] = 0;
    } else {
      m.stack_words[m.top] = r->bits;
      m.stack_owned[m.top++] = r->is_handle() ? 1 : 0;
    }
    goto reload;
  }
  const FunctionRecord* rec =
      method.aux == kSpecialFunction ? static_cast<const FunctionRecord*>(method.target) : nullptr;
  const FunctionCode* fn = plain_callee(m, rec, arity);
  if (VM_UNLIKELY(!fn || fn->result != kObjectType ||
                  sp - arity + fn->local_types.size() + fn->max_stack > kStackSlots))
    goto l_ext;
  e_release_owned = 0;
  VM_ENTER_WITH_DEFAULTS(arity, rec, fn, sp - arity, store ? kFrameStoreItem : 0);
}
x_load_deref : {
  const CellObject* cell = heap_get<CellObject>(heap, Value::from_bits(W[ls + ip->operand[4]]));
  if (VM_UNLIKELY(!cell || !cell->present || sp >= kStackSlots)) goto l_ext;
  const Value v = cell->value;
  incref(heap, v);
  W[sp] = v.bits;
  OWN[sp++] = v.is_handle();
  VM_NEXT();
}
x_store_deref : {
  CellObject* cell = heap_get<CellObject>(heap, Value::from_bits(W[ls + ip->operand[2]]));
  if (VM_UNLIKELY(!cell || sp <= f->locals_end)) goto l_ext;
  const uint64_t t = --sp;
  Value v = Value::from_bits(W[t]);
  if (!OWN[t]) incref(heap, v);
  OWN[t] = 0;
  const Value old = cell->value;
  const bool had = cell->present;
  cell->value = v;
  cell->present = !v.is_unbound();  // `del` empties the cell
  if (had) VM_RELEASE(old.bits, 1);
  VM_NEXT();
}
// BUILD_DICT right before a call that takes it as its keywords: the call binds the pairs as
// they are (bind_keyword_call). Before __kwdefaults__ of a function value that was already
// made with these defaults, that value is the answer. Either way the two instructions count
// as two. Every other dict is built out of the loop.
x_build_dict : {
  const uint32_t npairs = u16_at(ip->operand + 2);
  const DecodedInstruction* const call = ip + ip->length;
  if (VM_UNLIKELY(npairs == 0)) goto l_ext;
  if (call->handler == H_X_CALL_OBJ || call->handler == H_X_CALL_METHOD) {
    const bool method = call->handler == H_X_CALL_METHOD;
    const uint8_t c = method ? call->operand[4] : call->operand[2];
    if ((c & 0x80) != 0) {
      // The site's binding plan belongs to the BUILD_DICT, which `ip` may no longer be.
      KeywordPlan* const plan = ip->cache != 0xFFFF ? &f->code->keyword_plans[ip->cache] : nullptr;
      VM_COUNT_SECOND(call, l_ext);
      const uint16_t kni = method ? u16_at(call->operand + 2) : 0;
      VM_OUT();
      // A script callee whose parameters the keywords name is bound in place and entered
      // here; the binding's function reference is dropped once its frame holds the cells.
      VM_KEYWORD_CALL(npairs, method, kni, c,
                      method && call->cache != 0xFFFF ? &f->code->caches[call->cache] : nullptr,
                      plan);
    }
    if (!method && c == 2 && sp >= f->locals_end + 2 * uint64_t{npairs} + 2) {
      const uint64_t base = sp - 2 * uint64_t{npairs} - 2;
      const BuiltinObject* b = heap_get<BuiltinObject>(heap, Value::from_bits(W[base]));
      if (b && b->id.variant == Builtin::KwDefaults) {
        const std::optional<Value> made = object_builtins::kwdefaults_cached(
            m, Value::from_bits(W[base + 1]), {W + base + 2, 2 * size_t{npairs}});
        if (made) {
          VM_COUNT_SECOND(call, kwdefaults_unfused);
          VM_POP_TO(base);
          W[base] = made->bits;
          OWN[base] = 1;
          sp = base + 1;
          VM_NEXT();
        kwdefaults_unfused:
          VM_RELEASE(made->bits, 1);
        }
      }
    }
  }
  goto l_ext;
}
// BUILD_TUPLE right after the constant load (an object, None, True or False) of each of its
// items: the tuple made the first time is kept by the instruction and is the value of every
// later run whose items are those same constants (a jump into the loads would give other
// words, and a new tuple).
x_const_tuple : {
  const uint64_t n = u16_at(ip->operand + 2);
  if (VM_UNLIKELY(ip->cache == 0xFFFF || sp < f->locals_end + n)) goto l_ext;
  const uint64_t base = sp - n;
  InlineCache& ic = f->code->caches[ip->cache];
  if (ic.aux == 1) {
    const TupleObject* kept = heap_get<TupleObject>(heap, Value::from_bits(ic.epoch));
    bool same = kept && kept->items.size() == n;
    for (uint64_t i = 0; same && i < n; ++i) same = kept->items[i].bits == W[base + i];
    if (same) {
      ++m.inline_cache_hits;
      VM_POP_TO(base);
      incref(heap, Value::from_bits(ic.epoch));
      W[base] = ic.epoch;
      OWN[base] = 1;
      sp = base + 1;
      VM_NEXT();
    }
    goto l_ext;
  }
  // The first run: the items' references move into the new tuple, which the cache holds too.
  ++m.inline_cache_misses;
  const Value tuple = new_sequence(heap, W, OWN, base, n, true);
  incref(heap, tuple);
  ic.epoch = tuple.bits;
  ic.aux = 1;
  W[base] = tuple.bits;
  OWN[base] = 1;
  sp = base + 1;
  VM_NEXT();
}
// The first of the constant loads that end in an x_const_tuple build (`spare` bytes on, its
// cache in this record's): once the build keeps a tuple that holds exactly these constants,
// the loads and the build are one push of that tuple. Otherwise, and where the checks that
// follow each dispatch are due, the load runs alone.
f_const_tuple : {
  const DecodedInstruction* const build = ip + ip->spare;
  const uint64_t n = u16_at(build->operand + 2);
  InlineCache& ic = f->code->caches[ip->cache];
  if (VM_UNLIKELY(ic.aux != 1 || ic.index != 1)) {
    if (ic.aux == 1 && ic.index == 0) {
      // Whether the kept tuple was made from these loads (and not from a jump into them).
      const TupleObject* kept = heap_get<TupleObject>(heap, Value::from_bits(ic.epoch));
      bool same = kept && kept->items.size() == n;
      const DecodedInstruction* load = ip;
      for (uint64_t i = 0; same && i < n; ++i, load += load->length) {
        uint64_t word;
        switch (u16_at(load->operand)) {
          case static_cast<uint16_t>(ExtOp::LOAD_NONE): word = Value::kTagNone; break;
          case static_cast<uint16_t>(ExtOp::LOAD_TRUE): word = Value::from_bool(true).bits; break;
          case static_cast<uint16_t>(ExtOp::LOAD_FALSE): word = Value::from_bool(false).bits; break;
          default: word = co->constants[u16_at(load->operand + 2)].bits; break;
        }
        same = kept->items[i].bits == word;
      }
      ic.index = same ? 1 : 2;
    }
    if (ic.index != 1) goto const_tuple_alone;
  }
  if (VM_UNLIKELY(!VM_CAN_FUSE(n + 1) || sp + n > kStackSlots)) goto const_tuple_alone;
  ++m.inline_cache_hits;
  incref(heap, Value::from_bits(ic.epoch));
  W[sp] = ic.epoch;
  OWN[sp++] = 1;
  VM_FUSED_NEXT(n, build);
const_tuple_alone:
  switch (u16_at(ip->operand)) {
    case static_cast<uint16_t>(ExtOp::LOAD_NONE): goto x_load_none;
    case static_cast<uint16_t>(ExtOp::LOAD_TRUE): goto x_load_true;
    case static_cast<uint16_t>(ExtOp::LOAD_FALSE): goto x_load_false;
    default: goto x_load_const;
  }
}
// (a, b, ...) and [a, b, ...]: the items' references move into the new object.
// x[a:b:c] of a builtin list, tuple or ASCII str with bounds of None and small ints and a step
// other than zero: the BUILD_SLICE and the GETITEM as one, the items copied without a slice
// object.
// Anything else runs the BUILD_SLICE alone.
f_slice_item : {
  if (!VM_CAN_FUSE(2) || sp < f->locals_end + 4) goto x_build_slice;
  const uint64_t t = sp - 4;
  HeapSlot* cs = heap_slot(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!cs)) goto x_build_slice;
  // An ASCII str: its bytes are its characters, and the piece is ASCII too.
  if (cs->kind() == HeapKind::Str) {
    if (VM_UNLIKELY(!str_is_ascii(heap, Value::from_bits(W[t])))) goto x_build_slice;
    const std::string& text = std::get<StrObject>(cs->object).text;
    SliceRange r;
    if (VM_UNLIKELY(!plain_slice_range(Value::from_bits(W[t + 1]), Value::from_bits(W[t + 2]),
                                       Value::from_bits(W[t + 3]), static_cast<int64_t>(text.size()), &r)))
      goto x_build_slice;
    const uint64_t sequence = W[t];
    const uint8_t sequence_owned = OWN[t];
    const Value made = ascii_str_piece(heap, text, r);  // `text` and `cs` are not used after it
    W[t] = made.bits;
    OWN[t] = 1;
    sp = t + 1;
    VM_RELEASE(sequence, sequence_owned);
    VM_FUSED_NEXT(1, ip + ip->length);
  }
  if (VM_UNLIKELY(cs->kind() != HeapKind::List && cs->kind() != HeapKind::Tuple)) goto x_build_slice;
  const SeqItems items = cs->kind() == HeapKind::List ? SeqItems(&std::get<ListObject>(cs->object).items)
                                                      : SeqItems(&std::get<TupleObject>(cs->object).items);
  SliceRange r;
  if (VM_UNLIKELY(!plain_slice_range(Value::from_bits(W[t + 1]), Value::from_bits(W[t + 2]),
                                     Value::from_bits(W[t + 3]), static_cast<int64_t>(items.size()), &r)))
    goto x_build_slice;
  // The bounds are None or small ints: they own nothing.
  const uint64_t sequence = W[t];
  const uint8_t sequence_owned = OWN[t];
  const Value slice = sequence_slice(heap, Value::from_bits(sequence), r);
  W[t] = slice.bits;
  OWN[t] = 1;
  sp = t + 1;
  VM_RELEASE(sequence, sequence_owned);
  VM_FUSED_NEXT(1, ip + ip->length);
}
// a[i:j:k] = x[a:b:c] as a statement, of a builtin list `a` with plain bounds and a list or
// tuple `x` with plain bounds: the items x's slice selects go into a's at once, without the
// list the read would make (f_slice_item) for the store to take. Anything else runs the read
// as f_slice_item does and the store after it.
f_slice_copy : {
  if (!VM_CAN_FUSE(4) || sp < f->locals_end + 6) goto f_slice_item;
  const uint64_t t = sp - 4;
  HeapSlot* const ss = heap_slot(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!ss || (ss->kind() != HeapKind::List && ss->kind() != HeapKind::Tuple))) goto f_slice_item;
  const int64_t size = ss->kind() == HeapKind::List
                           ? static_cast<int64_t>(std::get<ListObject>(ss->object).items.size())
                           : static_cast<int64_t>(std::get<TupleObject>(ss->object).items.size());
  SliceRange r;
  if (VM_UNLIKELY(!plain_slice_range(Value::from_bits(W[t + 1]), Value::from_bits(W[t + 2]),
                                     Value::from_bits(W[t + 3]), size, &r)))
    goto f_slice_item;
  VM_OUT();
  if (!list_store_slice_of(heap, Value::from_bits(W[t - 2]), Value::from_bits(W[t - 1]),
                           Value::from_bits(W[t]), r))
    goto f_slice_item;
  // The bounds of the read are None or small ints: they own nothing. The target, the store's
  // slice and the source are released, the source first, as the read's release comes first.
  const DecodedInstruction* const read = ip + ip->length;
  const DecodedInstruction* const store = read + read->length;
  const uint64_t words[3] = {W[t - 2], W[t - 1], W[t]};
  const uint8_t owned[3] = {OWN[t - 2], OWN[t - 1], OWN[t]};
  OWN[t - 2] = 0;
  OWN[t - 1] = 0;
  OWN[t] = 0;
  sp = t - 2;
  VM_RELEASE(words[2], owned[2]);
  VM_RELEASE(words[1], owned[1]);
  VM_RELEASE(words[0], owned[0]);
  VM_FUSED_NEXT(3, store + store->length);
}
// c[a:b:s] = list or tuple of a builtin list with plain bounds, the store's words released
// as a dict store's are. Anything else, errors included, takes the general store.
x_setitem_slice : {
  const uint64_t t = sp - 3;
  VM_OUT();
  if (!list_store_plain_slice(heap, Value::from_bits(W[t]), Value::from_bits(W[t + 1]),
                              Value::from_bits(W[t + 2])))
    goto l_ext;
  VM_ITEM_STORE_DONE(t);
}
#undef VM_ITEM_STORE_DONE
// -x, +x and ~x of a small int; anything else (a bool, a float, an instance, a result past
// the small ints, `not`) takes the general path.
x_unary : {
  if (VM_UNLIKELY(sp <= f->locals_end)) goto l_ext;
  const Value a = Value::from_bits(W[sp - 1]);
  const uint8_t code = ip->operand[2];
  if (VM_UNLIKELY(!a.is_small_int() || code > 2)) goto l_ext;
  const int64_t x = a.as_small_int();
  const int64_t r = code == 0 ? -x : code == 1 ? x : ~x;
  if (VM_UNLIKELY(!Value::fits_small_int(r))) goto l_ext;
  W[sp - 1] = Value::small_int(r).bits;
  VM_NEXT();
}
// slice(a, b, c) of three words: their references move into the new object.
x_build_slice : {
  if (VM_UNLIKELY(sp < f->locals_end + 3)) goto l_ext;
  const uint64_t t = sp - 3;
  W[t] = new_slice(heap, W, OWN, t).bits;
  OWN[t] = 1;
  sp = t + 1;
  VM_NEXT();
}
x_build_seq : {
  const uint64_t n = u16_at(ip->operand + 2);
  if (VM_UNLIKELY(sp < f->locals_end + n)) goto l_ext;
  const uint64_t base = sp - n;
  const bool tuple = u16_at(ip->operand) == static_cast<uint16_t>(ExtOp::BUILD_TUPLE);
  W[base] = new_sequence(heap, W, OWN, base, n, tuple).bits;
  OWN[base] = 1;
  sp = base + 1;
  VM_NEXT();
}
// a, b = t for a builtin tuple or list of exactly that length; the rest (other iterables,
// subclasses, a wrong length and its error) takes the general path.
x_unpack : {
  const uint64_t n = ip->operand[2];
  if (VM_UNLIKELY(sp <= f->locals_end || sp - 1 + n > kStackSlots)) goto l_ext;
  const uint64_t t = sp - 1;
  HeapSlot* cs = heap_slot(heap, Value::from_bits(W[t]));
  if (VM_UNLIKELY(!cs)) goto l_ext;
  SeqItems items;
  if (cs->kind() == HeapKind::Tuple)
    items = &std::get<TupleObject>(cs->object).items;
  else if (cs->kind() == HeapKind::List)
    items = &std::get<ListObject>(cs->object).items;
  else
    goto l_ext;
  if (VM_UNLIKELY(items->size() != n)) goto l_ext;
  const uint64_t source = W[t];
  const uint8_t source_owned = OWN[t];
  // Last item deepest, so the first ends on top.
  for (uint64_t i = 0; i < n; ++i) {
    const Value v = (*items)[n - 1 - i];
    incref(heap, v);
    W[t + i] = v.bits;
    OWN[t + i] = v.is_handle();
  }
  if (n == 0) OWN[t] = 0;
  sp = t + n;
  VM_RELEASE(source, source_owned);
  VM_NEXT();
}
// a, b = t of a local t holding a builtin tuple or list of exactly that length: the load, the
// UNPACK and the STORE_LOCALs after it as one, the items taken before any old value of the
// targets is released (t itself may be one of them). Anything else runs the load alone.
f_local_unpack : {
  const DecodedInstruction* const unpack = ip + kLoadLocalLen;
  const uint64_t n = unpack->operand[2];
  if (VM_UNLIKELY(!VM_CAN_FUSE(n + 2) || sp + n + 1 > kStackSlots)) goto l_load_local;
  const HeapSlot* cs = heap_slot(heap, Value::from_bits(W[ls + ip->operand[0]]));
  if (VM_UNLIKELY(!cs)) goto l_load_local;
  const Value* items;
  size_t count;
  if (cs->kind() == HeapKind::Tuple) {
    const TupleItems& t = std::get<TupleObject>(cs->object).items;
    items = t.data();
    count = t.size();
  } else if (cs->kind() == HeapKind::List) {
    const std::vector<Value>& l = std::get<ListObject>(cs->object).items;
    items = l.data();
    count = l.size();
  } else {
    goto l_load_local;
  }
  if (VM_UNLIKELY(count != n)) goto l_load_local;
  VM_FUSED_UNPACK_STORES(items, n);  // the local's sequence holds its items
}
// --- Pairs and triples the decoder fused: each runs its instructions as one and counts them
// as their own dispatches would, when none of those dispatch points needs the slow checks;
// otherwise (and whenever its operands want the general path) its first instruction runs
// alone through that instruction's own handler.
f_const_int:
  if (!VM_CAN_FUSE(2)) goto l_const32;
  VM_STACK_ROOM();
  W[sp] = Value::small_int(static_cast<int32_t>(u32_at(ip->operand))).bits;
  OWN[sp++] = 0;
  --until;
  VM_NEXT_BY(kConstI32Len + kExtLen);
f_compare_jump : {
  if (!VM_CAN_FUSE(3) || sp < f->locals_end + 2) goto x_compare;
  const Value a = Value::from_bits(W[sp - 2]);
  const Value b = Value::from_bits(W[sp - 1]);
  bool c;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_compare(ip->operand[2], a, b, &c))) {
    // Identity, and the text and dict-key comparisons x_compare answers inline.
    const uint8_t cop = ip->operand[2];
    const int answer = cop == 6 || cop == 7                  ? (a == b) == (cop == 6)
                       : (a.is_handle() || b.is_handle()) ? text_compare(heap, cop, a, b)
                                                          : -1;
    if (answer < 0) goto x_compare;
    VM_REPLACE_PAIR(sp - 2, Value::none().bits, 0);
    --sp;
    c = answer != 0;
  } else {
    sp -= 2;
  }
  until -= 2;
  ip += kExtU8Len + kExtLen;
  if (c == (ip->opcode == static_cast<uint8_t>(Op::JUMP_IF_TRUE))) VM_JUMP_FIXED(i16_at(ip->operand));
  VM_NEXT_BY(kJumpLen);
}
f_truth_jump : {
  if (!VM_CAN_FUSE(2) || sp <= f->locals_end) goto x_unbox_truth;
  const uint64_t word = W[sp - 1];
  const Value v = Value::from_bits(word);
  bool t;
  if (!v.is_handle()) {
    t = v.is_bool() ? v.as_bool() : v.is_small_int() ? v.as_small_int() != 0 : value_truth_builtin(heap, v);
  } else {
    // Builtin values answer by themselves; instances, classes and native objects may have
    // __bool__ or __len__.
    const HeapKind k = heap_kind(heap, v);
    if (k == HeapKind::Instance || k == HeapKind::Exception || k == HeapKind::Class ||
        k == HeapKind::Native || k == HeapKind::Free)
      goto x_unbox_truth;
    t = heap_value_truth(heap, v);
  }
  const uint8_t owned = OWN[--sp];
  OWN[sp] = 0;
  VM_RELEASE(word, owned);
  --until;
  ip += kExtLen;
  if (t == (ip->opcode == static_cast<uint8_t>(Op::JUMP_IF_TRUE))) VM_JUMP_FIXED(i16_at(ip->operand));
  VM_NEXT_BY(kJumpLen);
}
// COMPARE of small ints and floats by an order or equality, and the STORE_LOCAL of its
// answer: the bool goes into the local without passing the stack. Any other operands compare
// as COMPARE does, and the store runs alone.
f_compare_store : {
  if (!VM_CAN_FUSE(2) || sp < f->locals_end + 2) goto x_compare;
  const Value a = Value::from_bits(W[sp - 2]);
  const Value b = Value::from_bits(W[sp - 1]);
  bool c;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_compare(ip->operand[2], a, b, &c)))
    goto x_compare;
  sp -= 2;
  --until;
  ip += kExtU8Len;
  VM_STORE_PLAIN_LOCAL_NEXT(ip->operand[0], Value::from_bool(c).bits);
}
f_binary_store : {
  if (!VM_CAN_FUSE(2) || sp < f->locals_end + 2) goto x_binary;
  const Value a = Value::from_bits(W[sp - 2]);
  const Value b = Value::from_bits(W[sp - 1]);
  Value r;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_binary(ip->operand[2] & 0x7F, a, b, &r))) {
    // A big integer held only by the stored local and its own operand word takes the answer
    // in place (sums and products that outgrow the small ints allocate nothing per step).
    const uint8_t n = ip[ip->length].operand[0];
    HeapSlot* as = a.is_handle() && OWN[sp - 2] && OWN[ls + n] && W[ls + n] == a.bits
                       ? heap_slot(heap, a)
                       : nullptr;
    if (as && as->refcount == 2 && (ip->operand[2] & 0x7F) == 0) {
      // s = s + t (or s += t) on a str that only the stored local and its operand word hold:
      // no one else can see it change, so t is appended to it in place, the text growing by
      // doubling as a built-up string needs, instead of a new str per step.
      StrObject* x = std::get_if<StrObject>(&as->object);
      const StrObject* y = x ? heap_get<StrObject>(heap, b) : nullptr;
      if (y) {
        VM_OUT();
        append_text_in_place(heap, a, *x, b, *y);
        --as->refcount;
        OWN[sp - 2] = 0;
        const uint64_t bw = W[sp - 1];
        const uint8_t bo = OWN[sp - 1];
        OWN[sp - 1] = 0;
        sp -= 2;
        --until;
        ip += ip->length;
        VM_RELEASE(bw, bo);
        VM_NEXT_BY(kLoadLocalLen);
      }
    }
    BigIntObject* big = as && as->refcount == 2 ? std::get_if<BigIntObject>(&as->object) : nullptr;
    if (!big || !bigint_update_in_place(heap, *big, ip->operand[2] & 0x7F, b)) goto x_binary;
    --as->refcount;
    OWN[sp - 2] = 0;
    const uint64_t bw = W[sp - 1];
    const uint8_t bo = OWN[sp - 1];
    OWN[sp - 1] = 0;
    sp -= 2;
    --until;
    ip += ip->length;
    if (big->value.fits_small_int()) {
      W[ls + n] = Value::small_int(big->value.to_int64()).bits;
      OWN[ls + n] = 0;
      VM_RELEASE(a.bits, 1);
    }
    VM_RELEASE(bw, bo);
    VM_NEXT();
  }
  sp -= 2;
  --until;
  ip += kExtU8Len;
  VM_STORE_PLAIN_LOCAL_NEXT(ip->operand[0], r.bits);
}
// a op b answered in value words, then the SETATTR or the SETITEM and the POP that store it.
// `depth`: the operands the store takes beside the result (the object; the container and key).
#define VM_BINARY_INTO_STORE(depth, store)                                                        \
  {                                                                                             \
    if (!VM_CAN_FUSE(3) || sp < f->locals_end + 2 + (depth)) goto x_binary;                     \
    const Value a = Value::from_bits(W[sp - 2]);                                                \
    const Value b = Value::from_bits(W[sp - 1]);                                                \
    Value r;                                                                                    \
    if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_binary(ip->operand[2] & 0x7F, a, b, &r))) \
      goto x_binary;                                                                            \
    OWN[--sp] = 0;                                                                              \
    W[sp - 1] = r.bits;                                                                         \
    OWN[sp - 1] = 0;                                                                            \
    --until;                                                                                  \
    ip += ip->length;                                                                           \
    goto store;                                                                                 \
  }
f_binary_setattr : VM_BINARY_INTO_STORE(1, f_setattr_pop)
f_binary_setitem : VM_BINARY_INTO_STORE(2, f_setitem_pop)
#undef VM_BINARY_INTO_STORE
f_for_store : {
  if (!VM_CAN_FUSE(3)) goto l_for_next;
  uint64_t* const n = W + ls + ip->operand[0];
  const int32_t c = static_cast<int32_t>(n[0]);
  const int32_t s = static_cast<int32_t>(n[1]);
  const int32_t k = static_cast<int32_t>(n[2]);
  if (!(k < 1 ? s < c : c < s)) VM_JUMP_BY(kForNextLen, i16_at(ip->operand + 1));
  int32_t following;
  if (__builtin_add_overflow(c, k, &following)) following = s;
  n[0] = static_cast<uint32_t>(following);
  until -= 2;
  ip += kForNextLen + kExtLen;
  VM_STORE_PLAIN_LOCAL_NEXT(ip->operand[0], Value::small_int(c).bits);
}
f_load_load : {
  if (!VM_CAN_FUSE(2) || sp + 2 > kStackSlots) goto l_load_local;
  for (int i = 0; i < 2; ++i) {
    const uint8_t n = ip->operand[0];
    const uint8_t owned = OWN[ls + n];
    if (owned) (void)incref_held(heap, Value::from_bits(W[ls + n]));
    W[sp] = W[ls + n];
    OWN[sp++] = owned;
    if (i == 0) {
      --until;
      ip += kLoadLocalLen;
    }
  }
  VM_NEXT_BY(kLoadLocalLen);
}
// Pushes the answer `r` (which owns a reference when `owned`) of a fused form that ran `extra`
// instructions besides its first and ended with `last`, and goes on; a STORE_LOCAL right after
// it takes the answer instead.
#define VM_RESULT_NEXT(r, owned, extra, last, last_len)                            \
  do {                                                                             \
    const DecodedInstruction* store_ = (last) + (last_len);                        \
    if ((store_->handler == H_STORE_LOCAL || store_->handler == H_F_STORE_LOAD) && \
        VM_CAN_FUSE((extra) + 2)) {                                                \
      const uint8_t n_ = store_->operand[0];                                       \
      const uint64_t old_ = W[ls + n_];                                            \
      const uint8_t old_owned_ = OWN[ls + n_];                                     \
      W[ls + n_] = (r).bits;                                                       \
      OWN[ls + n_] = (owned);                                                      \
      until -= (extra) + 1;                                                      \
      ip = store_;                                                                 \
      VM_RELEASE(old_, old_owned_);                                                \
      VM_NEXT_BY(kLoadLocalLen);                                                   \
    }                                                                              \
    W[sp] = (r).bits;                                                              \
    OWN[sp++] = (owned);                                                           \
    VM_FUSED_NEXT_BY(extra, last, last_len);                                       \
  } while (0)
// local[local] of a list or tuple with a small-int index in range, or of a dict with a
// small-int or str key it holds: neither operand is pushed, so neither is counted.
f_local_item : {
  if (!VM_CAN_FUSE(3) || sp + 2 > kStackSlots) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  Value v;
  if (VM_UNLIKELY(!builtin_item(heap, Value::from_bits(W[ls + ip->operand[0]]),
                                Value::from_bits(W[ls + second->operand[0]]), &v)))
    goto f_load_load;
  incref(heap, v);
  VM_RESULT_NEXT(v, v.is_handle(), 2, second + kLoadLocalLen, kExtLen);  // the GETITEM
}
// Counts the `extra` instructions run besides the first and takes the conditional jump after
// the UNBOX_TRUTH `truth` on the answer `c`.
#define VM_JUMP_ON(c, extra, truth)                                    \
  do {                                                                 \
    until -= (extra);                                                \
    ip = (truth) + kExtLen;                                            \
    if ((c) == (ip->opcode == static_cast<uint8_t>(Op::JUMP_IF_TRUE))) \
      VM_JUMP_FIXED(i16_at(ip->operand));                              \
    VM_NEXT_BY(kJumpLen);                                              \
  } while (0)
// The truth of an item (borrowed) that needs no method, or false (into `t`) when the general
// path must answer: instances, classes, exceptions and native objects may have __bool__ or
// __len__.
#define VM_BUILTIN_TRUTH(v, t, otherwise)                                                  \
  do {                                                                                     \
    if (!(v).is_handle()) {                                                                \
      t = (v).is_bool() ? (v).as_bool() : value_truth_builtin(heap, v);                    \
    } else {                                                                               \
      const HeapKind k_ = heap_kind(heap, v);                                              \
      if (k_ == HeapKind::Instance || k_ == HeapKind::Exception || k_ == HeapKind::Class || \
          k_ == HeapKind::Native || k_ == HeapKind::Free)                                  \
        goto otherwise;                                                                    \
      t = heap_value_truth(heap, v);                                                       \
    }                                                                                      \
  } while (0)
// if c[k]: of an item builtin_item reads, then the jump on its truth: the item is not pushed.
f_item_truth_jump : {
  if (!VM_CAN_FUSE(3) || sp < f->locals_end + 2) goto x_getitem;
  const uint64_t t = sp - 2;
  Value v;
  if (VM_UNLIKELY(!builtin_item(heap, Value::from_bits(W[t]), Value::from_bits(W[t + 1]), &v))) goto x_getitem;
  bool tv;
  VM_BUILTIN_TRUTH(v, tv, x_getitem);
  const uint64_t ca = W[t], kb = W[t + 1];
  const uint8_t cao = OWN[t], kbo = OWN[t + 1];
  OWN[t] = 0;
  OWN[t + 1] = 0;
  sp = t;
  VM_RELEASE(kb, kbo);
  VM_RELEASE(ca, cao);
  VM_JUMP_ON(tv, 2, ip + kExtLen);
}
// if local[local]: as f_local_item reads it, then the jump: nothing is pushed.
f_local_item_jump : {
  if (!VM_CAN_FUSE(5) || sp + 2 > kStackSlots) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  const DecodedInstruction* get = second + kLoadLocalLen;
  Value v;
  if (VM_UNLIKELY(!builtin_item(heap, Value::from_bits(W[ls + ip->operand[0]]),
                                Value::from_bits(W[ls + second->operand[0]]), &v)))
    goto f_load_load;
  bool tv;
  VM_BUILTIN_TRUTH(v, tv, f_load_load);
  VM_JUMP_ON(tv, 4, get + kExtLen);
}
// if local[k] of a 32-bit constant k: as f_local_const_item reads it, then the jump.
f_local_const_item_jump : {
  if (!VM_CAN_FUSE(6)) goto l_load_local;
  Value container, k, v;
  const DecodedInstruction* get = local_and_constant(ip, W + ls, &container, &k);
  if (VM_UNLIKELY(!builtin_item(heap, container, k, &v))) goto l_load_local;
  bool tv;
  VM_BUILTIN_TRUTH(v, tv, l_load_local);
  VM_JUMP_ON(tv, 5, get + kExtLen);
}
// local[k] of a 32-bit constant k, as local[local] reads it.
f_local_const_item : {
  if (!VM_CAN_FUSE(4) || sp + 2 > kStackSlots) goto l_load_local;
  Value container, k, v;
  const DecodedInstruction* get = local_and_constant(ip, W + ls, &container, &k);
  if (VM_UNLIKELY(!builtin_item(heap, container, k, &v))) goto l_load_local;
  incref(heap, v);
  VM_RESULT_NEXT(v, v.is_handle(), 3, get, kExtLen);
}
// c, k and c[k] pushed for c[k] op= v of a local c and a 32-bit constant k, where c[k] needs
// no method (the two pushes the store takes, then the item).
f_item_update : {
  if (!VM_CAN_FUSE(7) || sp + 3 > kStackSlots) goto l_load_local;
  Value container, k, v;
  const DecodedInstruction* again = local_and_constant(ip, W + ls, &container, &k);
  if (VM_UNLIKELY(!builtin_item(heap, container, k, &v))) goto l_load_local;
  const uint8_t owned = OWN[ls + ip->operand[0]];
  if (owned) (void)incref_held(heap, container);
  incref(heap, v);
  W[sp] = container.bits;
  OWN[sp] = owned;
  W[sp + 1] = k.bits;
  OWN[sp + 1] = 0;
  W[sp + 2] = v.bits;
  OWN[sp + 2] = v.is_handle();
  sp += 3;
  VM_FUSED_NEXT_BY(6, again + kLoadLocalLen + kConstI32Len + kExtLen, kExtLen);  // the GETITEM
}
// a[j] op b[k] of two builtin items answered in value words: nothing is pushed but the answer.
f_items_binary : {
  if (!VM_CAN_FUSE(9) || sp + 2 > kStackSlots || sp < f->locals_end) goto f_local_const_item;
  Value a, j, x, b, k, y, r;
  const DecodedInstruction* second = local_and_constant(ip, W + ls, &a, &j);
  second += kExtLen;  // past the first GETITEM
  const DecodedInstruction* binary = local_and_constant(second, W + ls, &b, &k);
  if (VM_UNLIKELY(!builtin_item(heap, a, j, &x) || !builtin_item(heap, b, k, &y) || x.is_handle() ||
                  y.is_handle()))
    goto f_local_const_item;
  binary += kExtLen;  // past the second GETITEM
  if (VM_UNLIKELY(!fast_binary(binary->operand[2] & 0x7F, x, y, &r))) goto f_local_const_item;
  VM_RESULT_NEXT(r, 0, 8, binary, kExtU8Len);
}
// x = x op k of a local small int or float and a constant, when the answer needs no object.
f_local_step : {
  if (!VM_CAN_FUSE(5)) goto l_load_local;
  const uint8_t n = ip->operand[0];
  const Value x = Value::from_bits(W[ls + n]);
  if (VM_UNLIKELY(OWN[ls + n] || !(x.is_small_int() || x.is_float()))) goto l_load_local;
  const DecodedInstruction* constant = ip + kLoadLocalLen;
  const DecodedInstruction* binary = constant + kConstI32Len + kExtLen;
  Value r;
  if (VM_UNLIKELY(!fast_binary(binary->operand[2] & 0x7F, x,
                               Value::small_int(static_cast<int32_t>(u32_at(constant->operand))), &r)))
    goto l_load_local;
  W[ls + n] = r.bits;
  VM_FUSED_NEXT_BY(4, binary + kExtU8Len, kLoadLocalLen);  // steps over the STORE_LOCAL
}
// a[i] = v (and the POP after it) of local operands (v may be None, True or False): a list with a small-int index in range
// takes the value in place; none of the operands is pushed or counted. Anything else runs the
// instructions one by one.
f_local_setitem : {
  if (!VM_CAN_FUSE(5)) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  const DecodedInstruction* third = second + kLoadLocalLen;
  s_list = heap_get<ListObject>(heap, Value::from_bits(W[ls + ip->operand[0]]));
  if (VM_UNLIKELY(!s_list || !item_position(Value::from_bits(W[ls + second->operand[0]]),
                                            s_list->items.size(), &s_at)))
    goto f_load_load;
  if (third->opcode == static_cast<uint8_t>(Op::LOAD_LOCAL)) {
    s_value = Value::from_bits(W[ls + third->operand[0]]);
    s_store = third + kLoadLocalLen;
  } else {
    s_value = third->handler == H_X_LOAD_NONE ? Value::none() : Value::from_bool(third->handler == H_X_LOAD_TRUE);
    s_store = third + kExtLen;
  }
  s_extra = 4;
  goto store_list_item;
}
// a[i] = b[j] (and the POP) of local operands: an item of a list or tuple read with a small-int
// index in range goes into a list at a small-int index in range.
f_item_setitem : {
  if (!VM_CAN_FUSE(7)) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  const DecodedInstruction* third = second + kLoadLocalLen;
  const DecodedInstruction* fourth = third + kLoadLocalLen;
  const DecodedInstruction* get = fourth + kLoadLocalLen;
  HeapSlot* source = heap_slot(heap, Value::from_bits(W[ls + third->operand[0]]));
  if (VM_UNLIKELY(!source)) goto f_load_load;
  SeqItems seq = nullptr;
  if (const ListObject* l = std::get_if<ListObject>(&source->object)) seq = &l->items;
  else if (const TupleObject* t = std::get_if<TupleObject>(&source->object)) seq = &t->items;
  size_t from = 0;
  if (VM_UNLIKELY(!seq || !item_position(Value::from_bits(W[ls + fourth->operand[0]]), seq->size(), &from)))
    goto f_load_load;
  s_list = heap_get<ListObject>(heap, Value::from_bits(W[ls + ip->operand[0]]));
  if (VM_UNLIKELY(!s_list || !item_position(Value::from_bits(W[ls + second->operand[0]]),
                                            s_list->items.size(), &s_at)))
    goto f_load_load;
  s_value = (*seq)[from];
  s_store = get + kExtLen;
  s_extra = 6;
  goto store_list_item;
}
// The end of both: s_value goes into s_list at s_at, and the run goes on after the POP that
// follows the SETITEM s_store.
store_list_item : {
  incref(heap, s_value);
  const uint64_t old = s_list->items[s_at].bits;
  s_list->items[s_at] = s_value;
  until -= s_extra;
  ip = s_store + kExtLen;  // the POP
  VM_RELEASE(old, 1);
  VM_NEXT_BY(kBareLen);
}
f_load_getattr : {
  if (!VM_CAN_FUSE(2)) goto l_load_local;
  const uint8_t n = ip->operand[0];
  VM_STACK_ROOM();
  // The attribute of a local instance the cache vouches for is read without holding the
  // instance: no count moves but the attribute's.
  if (const DecodedInstruction* get = ip + kLoadLocalLen; VM_LIKELY(get->cache != 0xFFFF)) {
    if (const Value* hit = cached_own_attr(heap, caches[get->cache],
                                           Value::from_bits(W[ls + n]))) {
      const Value v = *hit;
      OWN[sp] = incref_held(heap, v);
      W[sp++] = v.bits;
      VM_FUSED_NEXT_BY(1, get, kAttrLen);
    }
  }
  const uint8_t owned = OWN[ls + n];
  if (owned) (void)incref_held(heap, Value::from_bits(W[ls + n]));
  W[sp] = W[ls + n];
  OWN[sp++] = owned;
  --until;
  ip += kLoadLocalLen;
  goto x_getattr;
}
f_store_load : {
  if (!VM_CAN_FUSE(2)) goto l_store_local;
  const uint8_t n = ip->operand[0];
  const uint64_t t = --sp;
  const uint64_t old = W[ls + n];
  const uint8_t old_owned = OWN[ls + n];
  W[ls + n] = W[t];
  OWN[ls + n] = OWN[t];
  OWN[t] = 0;
  VM_RELEASE(old, old_owned);
  --until;
  ip += kLoadLocalLen;
  const uint8_t m2 = ip->operand[0];
  const uint8_t owned = OWN[ls + m2];
  if (owned) (void)incref_held(heap, Value::from_bits(W[ls + m2]));
  W[sp] = W[ls + m2];
  OWN[sp++] = owned;
  VM_NEXT_BY(kLoadLocalLen);
}
// A float constant and its box: the box only makes a NaN the canonical one.
f_const_float:
  if (!VM_CAN_FUSE(2)) goto l_const_f64;
  VM_STACK_ROOM();
  W[sp] = Value::from_double(std::bit_cast<double>(u64_at(ip->operand))).bits;
  OWN[sp++] = 0;
  --until;
  ip += ip->length;
  VM_NEXT();
// The arithmetic of locals that x_binary answers in value words (small ints and floats whose
// answer needs no object), with no word pushed for a local operand and no owned flag looked
// at: none of the operands is a heap object. Anything else runs the instructions one by one.
// top op x:
f_load_binary : {
  if (!VM_CAN_FUSE(2) || sp >= kStackSlots || sp < f->locals_end + 1) goto l_load_local;
  const DecodedInstruction* binary = ip + ip->length;
  const Value a = Value::from_bits(W[sp - 1]);
  const Value b = Value::from_bits(W[ls + ip->operand[0]]);
  Value r;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() ||
                  !fast_binary(binary->operand[2] & 0x7F, a, b, &r)))
    goto l_load_local;
  OWN[--sp] = 0;
  VM_RESULT_NEXT(r, 0, 1, binary, kExtU8Len);
}
// x op y:
f_loads_binary : {
  if (!VM_CAN_FUSE(3) || sp + 2 > kStackSlots || sp < f->locals_end) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  const DecodedInstruction* binary = second + kLoadLocalLen;
  const Value a = Value::from_bits(W[ls + ip->operand[0]]);
  const Value b = Value::from_bits(W[ls + second->operand[0]]);
  Value r;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() ||
                  !fast_binary(binary->operand[2] & 0x7F, a, b, &r)))
    goto f_load_load;
  VM_RESULT_NEXT(r, 0, 2, binary, kExtU8Len);
}
// x op k of a 32-bit constant k:
f_local_const : {
  if (!VM_CAN_FUSE(4) || sp + 2 > kStackSlots || sp < f->locals_end) goto l_load_local;
  Value x, k, r;
  const DecodedInstruction* binary = local_and_constant(ip, W + ls, &x, &k);
  if (VM_UNLIKELY(x.is_handle() || !fast_binary(binary->operand[2] & 0x7F, x, k, &r)))
    goto l_load_local;
  VM_RESULT_NEXT(r, 0, 3, binary, kExtU8Len);
}
// The same with a float constant k (its box only makes a NaN the canonical one), after a
// local x or on the top word:
f_local_fconst : {
  if (!VM_CAN_FUSE(4) || sp + 2 > kStackSlots || sp < f->locals_end) goto l_load_local;
  const DecodedInstruction* constant = ip + ip->length;
  const DecodedInstruction* box = constant + constant->length;
  const DecodedInstruction* binary = box + box->length;
  const Value x = Value::from_bits(W[ls + ip->operand[0]]);
  const Value k = Value::from_double(std::bit_cast<double>(u64_at(constant->operand)));
  Value r;
  if (VM_UNLIKELY(x.is_handle() || !fast_binary(binary->operand[2] & 0x7F, x, k, &r)))
    goto l_load_local;
  VM_RESULT_NEXT(r, 0, 3, binary, kExtU8Len);
}
// top op k of a 32-bit constant k (`row - c + 1`, `(i + j) * 2`):
f_iconst_binary : {
  if (!VM_CAN_FUSE(3) || sp < f->locals_end + 1) goto f_const_int;
  const DecodedInstruction* binary = ip + kConstI32Len + kExtLen;
  const Value a = Value::from_bits(W[sp - 1]);
  const Value k = Value::small_int(static_cast<int32_t>(u32_at(ip->operand)));
  Value r;
  if (VM_UNLIKELY(a.is_handle() || !fast_binary(binary->operand[2] & 0x7F, a, k, &r)))
    goto f_const_int;
  OWN[--sp] = 0;
  VM_RESULT_NEXT(r, 0, 2, binary, kExtU8Len);
}
f_fconst_binary : {
  if (!VM_CAN_FUSE(3) || sp < f->locals_end + 1) goto f_const_float;
  const DecodedInstruction* box = ip + ip->length;
  const DecodedInstruction* binary = box + box->length;
  const Value a = Value::from_bits(W[sp - 1]);
  const Value k = Value::from_double(std::bit_cast<double>(u64_at(ip->operand)));
  Value r;
  if (VM_UNLIKELY(a.is_handle() || !fast_binary(binary->operand[2] & 0x7F, a, k, &r)))
    goto f_const_float;
  OWN[--sp] = 0;
  VM_RESULT_NEXT(r, 0, 2, binary, kExtU8Len);
}
// The comparisons f_compare_jump answers in value words, of a local and a 32-bit constant or
// of two locals, and the jump on the answer: nothing is pushed.
f_local_const_jump : {
  if (!VM_CAN_FUSE(6) || sp + 2 > kStackSlots || sp < f->locals_end) goto l_load_local;
  Value x, k;
  const DecodedInstruction* compare = local_and_constant(ip, W + ls, &x, &k);
  const DecodedInstruction* truth = compare + kExtU8Len;
  bool c;
  if (VM_UNLIKELY(x.is_handle() || !fast_compare(compare->operand[2], x, k, &c)))
    goto l_load_local;
  VM_JUMP_ON(c, 5, truth);
}
f_local_fconst_jump : {
  if (!VM_CAN_FUSE(6) || sp + 2 > kStackSlots || sp < f->locals_end) goto l_load_local;
  const DecodedInstruction* constant = ip + ip->length;
  const DecodedInstruction* box = constant + constant->length;
  const DecodedInstruction* compare = box + box->length;
  const DecodedInstruction* truth = compare + compare->length;
  const Value x = Value::from_bits(W[ls + ip->operand[0]]);
  const Value k = Value::from_double(std::bit_cast<double>(u64_at(constant->operand)));
  bool c;
  if (VM_UNLIKELY(x.is_handle() || !fast_compare(compare->operand[2], x, k, &c)))
    goto l_load_local;
  VM_JUMP_ON(c, 5, truth);
}
f_fconst_compare_jump : {
  if (!VM_CAN_FUSE(5) || sp < f->locals_end + 1) goto f_const_float;
  const DecodedInstruction* box = ip + ip->length;
  const DecodedInstruction* compare = box + box->length;
  const DecodedInstruction* truth = compare + compare->length;
  const Value a = Value::from_bits(W[sp - 1]);
  const Value k = Value::from_double(std::bit_cast<double>(u64_at(ip->operand)));
  bool c;
  if (VM_UNLIKELY(a.is_handle() || !fast_compare(compare->operand[2], a, k, &c)))
    goto f_const_float;
  OWN[--sp] = 0;
  VM_JUMP_ON(c, 4, truth);
}
// x is None or x is not None of a bound local, then the jump on the answer: nothing is pushed.
f_local_none_jump : {
  const uint64_t word = W[ls + ip->operand[0]];
  if (!VM_CAN_FUSE(5) || word == Value::kTagUnbound) goto l_load_local;
  const DecodedInstruction* compare = ip + kLoadLocalLen + kExtLen;
  VM_JUMP_ON((word == Value::kTagNone) == (compare->operand[2] == kCompareIs), 4, compare + kExtU8Len);
}
f_loads_compare_jump : {
  if (!VM_CAN_FUSE(5) || sp + 2 > kStackSlots || sp < f->locals_end) goto f_load_load;
  const DecodedInstruction* second = ip + kLoadLocalLen;
  const DecodedInstruction* compare = second + kLoadLocalLen;
  const DecodedInstruction* truth = compare + kExtU8Len;
  const Value a = Value::from_bits(W[ls + ip->operand[0]]);
  const Value b = Value::from_bits(W[ls + second->operand[0]]);
  bool c;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_compare(compare->operand[2], a, b, &c)))
    goto f_load_load;
  VM_JUMP_ON(c, 4, truth);
}
// The attribute of a local instance that the GETATTR after the LOAD_LOCAL at `ip` finds
// through its cache (borrowed: the instance is not pushed), or null. `get` is that GETATTR.
#define VM_CACHED_LOCAL_ATTR(get)                                                                  \
  ((get)->cache != 0xFFFF                                                                          \
       ? cached_own_attr(heap, caches[(get)->cache], Value::from_bits(W[ls + ip->operand[0]])) \
       : nullptr)
// if o.a: of a local instance's own attribute whose truth needs no method; nothing is pushed.
f_attr_truth_jump : {
  if (!VM_CAN_FUSE(4) || sp + 1 > kStackSlots) goto f_load_getattr;
  const DecodedInstruction* get = ip + kLoadLocalLen;
  const Value* hit = VM_CACHED_LOCAL_ATTR(get);
  if (VM_UNLIKELY(!hit)) goto f_load_getattr;
  const Value v = *hit;
  bool tv;
  VM_BUILTIN_TRUTH(v, tv, f_load_getattr);
  VM_JUMP_ON(tv, 3, get + kAttrLen);
}
// o.a compared with None, a local or a bound global, of a local instance's own attribute, in
// value words or by identity (and the str and dict-key comparisons f_compare_jump answers),
// then the jump on the answer: nothing is pushed.
f_attr_compare_jump : {
  if (!VM_CAN_FUSE(6) || sp + 2 > kStackSlots) goto f_load_getattr;
  const DecodedInstruction* get = ip + kLoadLocalLen;
  const DecodedInstruction* other = get + kAttrLen;
  const DecodedInstruction* compare = other + other->length;
  const Value* hit = VM_CACHED_LOCAL_ATTR(get);
  if (VM_UNLIKELY(!hit)) goto f_load_getattr;
  const Value a = *hit;
  // The decoder put a LOAD_LOCAL, a LOAD_GLOBAL or a LOAD_NONE there.
  Value b = Value::none();
  if (other->opcode == static_cast<uint8_t>(Op::LOAD_LOCAL))
    b = Value::from_bits(W[ls + other->operand[0]]);
  else if (other->opcode == static_cast<uint8_t>(Op::LOAD_GLOBAL))
    b = co->globals[u16_at(other->operand)];
  if (VM_UNLIKELY(b.is_unbound())) goto f_load_getattr;
  bool c;
  if (VM_UNLIKELY(a.is_handle() || b.is_handle() || !fast_compare(compare->operand[2], a, b, &c))) {
    const uint8_t cop = compare->operand[2];
    const int answer = cop == 6 || cop == 7                  ? (a == b) == (cop == 6)
                       : (a.is_handle() || b.is_handle()) ? text_compare(heap, cop, a, b)
                                                          : -1;
    if (answer < 0) goto f_load_getattr;
    c = answer != 0;
  }
  VM_JUMP_ON(c, 5, compare + kExtU8Len);
}
// o.a compared with a 32-bit constant k, as f_attr_compare_jump compares.
f_attr_const_jump : {
  if (!VM_CAN_FUSE(7) || sp + 2 > kStackSlots) goto f_load_getattr;
  const DecodedInstruction* get = ip + kLoadLocalLen;
  const DecodedInstruction* constant = get + kAttrLen;
  const DecodedInstruction* compare = constant + kConstI32Len + kExtLen;
  const Value* hit = VM_CACHED_LOCAL_ATTR(get);
  if (VM_UNLIKELY(!hit)) goto f_load_getattr;
  const Value a = *hit;
  bool c;
  if (VM_UNLIKELY(a.is_handle() ||
                  !fast_compare(compare->operand[2], a,
                                Value::small_int(static_cast<int32_t>(u32_at(constant->operand))), &c)))
    goto f_load_getattr;
  VM_JUMP_ON(c, 6, compare + kExtU8Len);
}
// o.a op= k of a local instance's own attribute holding a small int or float, when the answer
// needs no object and the SETATTR's cache vouches for the class too: the attribute changes in
// place and nothing is pushed (the statement's POP included).
f_attr_step : {
  if (!VM_CAN_FUSE(8) || sp + 3 > kStackSlots) goto l_load_local;
  const DecodedInstruction* get = ip + 2 * kLoadLocalLen;
  const DecodedInstruction* set = get + kAttrLen + kConstI32Len + kExtLen + kExtU8Len;
  if (VM_UNLIKELY(get->cache == 0xFFFF || set->cache == 0xFFFF)) goto l_load_local;
  const InlineCache& gic = caches[get->cache];
  AttrEntry* e = cached_own_entry_of_key(heap, gic, Value::from_bits(W[ls + ip->operand[0]]));
  if (VM_UNLIKELY(!e || e->value.is_handle())) goto l_load_local;
  const DecodedInstruction* constant = get + kAttrLen;
  const DecodedInstruction* binary = constant + kConstI32Len + kExtLen;
  Value r;
  if (VM_UNLIKELY(!fast_binary(binary->operand[2] & 0x7F, e->value,
                               Value::small_int(static_cast<int32_t>(u32_at(constant->operand))), &r)))
    goto l_load_local;
  // The GETATTR's hit has shown the instance's class to be gic.key in this epoch; the store
  // needs its SETATTR to have vouched for the same class (the decoder fused the same name).
  InlineCache& sic = caches[set->cache];
  if (VM_UNLIKELY(sic.key != gic.key || sic.epoch != gic.epoch)) goto l_load_local;
  sic.index = gic.index;
  e->value = r;
  VM_FUSED_NEXT_BY(7, set + kAttrLen, kBareLen);  // the POP
}
// o.a = v of a local instance that holds `a` where the SETATTR's cache last stored it, of a local
// or None, True or False: the value replaces the old one in place; nothing is pushed (the
// statement's POP included). A new attribute takes the general path.
f_attr_store : {
  if (!VM_CAN_FUSE(4) || sp + 2 > kStackSlots) goto l_load_local;
  const DecodedInstruction* source = ip + kLoadLocalLen;
  const bool from_local = source->opcode == static_cast<uint8_t>(Op::LOAD_LOCAL);
  const DecodedInstruction* set = source + (from_local ? kLoadLocalLen : kExtLen);
  const Value v = from_local ? Value::from_bits(W[ls + source->operand[0]])
                  : source->handler == H_X_LOAD_NONE
                      ? Value::none()
                      : Value::from_bool(source->handler == H_X_LOAD_TRUE);
  if (InstanceObject* inst = heap_get<InstanceObject>(heap, Value::from_bits(W[ls + ip->operand[0]]));
      VM_LIKELY(inst && set->cache != 0xFFFF && !v.is_unbound())) {
    InlineCache& sic = caches[set->cache];
    if (VM_LIKELY(inst->cls.slot() == sic.key && sic.epoch == heap.class_epoch)) {
      // As SETATTR stores: the attribute where it is, else a new one when the class has no
      // property of that name (the answer SETATTR's cache keeps).
      const SharedName name = sic.name;
      AttrList& attrs = inst->attrs;
      size_t at = sic.index;
      if (at >= attrs.size() || attrs[at].name != name) {
        at = attrs.size();
        for (size_t i = 0; i < attrs.size(); ++i)
          if (attrs[i].name == name) {
            at = i;
            break;
          }
      }
      if (at < attrs.size()) {
        incref(heap, v);
        sic.index = static_cast<uint32_t>(at);
        const Value old = attrs[at].value;
        attrs[at].value = v;
        until -= 2;
        ip = set;
        VM_RELEASE(old.bits, 1);
        VM_FUSED_NEXT_BY(1, set + kAttrLen, kBareLen);  // the POP
      }
      if ((sic.checked & kClassLooked) != 0 && sic.aux == 2) {
        VM_OUT_IF_FULL(attrs);
        incref(heap, v);
        if (attrs.capacity() == 0) attrs.reserve(4);
        sic.index = static_cast<uint32_t>(attrs.size());
        attrs.push_back({name, v});
        VM_FUSED_NEXT_BY(3, set + kAttrLen, kBareLen);  // the POP
      }
    }
  }
  // Anything else (a new attribute above all) takes SETATTR's own path, with the operands
  // pushed as the two loads push them.
  {
    const uint8_t n = ip->operand[0];
    const uint8_t owned = OWN[ls + n];
    if (owned) (void)incref_held(heap, Value::from_bits(W[ls + n]));
    W[sp] = W[ls + n];
    OWN[sp++] = owned;
  }
  if (from_local) {
    const uint8_t n = source->operand[0];
    const uint8_t owned = OWN[ls + n];
    if (owned) (void)incref_held(heap, Value::from_bits(W[ls + n]));
    W[sp] = W[ls + n];
    OWN[sp++] = owned;
  } else {
    W[sp] = v.bits;
    OWN[sp++] = 0;
  }
  until -= 2;
  ip = set;
  goto f_setattr_pop;
}
#undef VM_CACHED_LOCAL_ATTR
// a, b = b, a (a tuple or list display unpacked at once), without the sequence: into as many
// locals, the values move from their slots into the locals with the stores (H_F_SEQ_UNPACK);
// into other targets (globals, cells, attributes, items), they are left as the UNPACK would
// push them for the stores after it (H_F_SEQ_REVERSE). The work runs out of line
// (unpack_display), which keeps this loop's register allocation as it is.
f_seq_unpack : {
  const DecodedInstruction* const last = unpack_display(m, ip, sp, until);
  if (VM_UNLIKELY(last == nullptr)) goto x_build_seq;
  if (last->length == kLoadLocalLen) {
    const uint64_t n = u16_at(ip->operand + 2);
    sp -= n;
    until -= n + 1;
  } else {
    --until;
  }
  ip = last;
  VM_NEXT();
}
// A bound method of a list kept and called later (`push = xs.append`), by the number its
// method got when it was made; any other native callee is the general call's.
call_obj_native : {
  switch (exec_bound_list_method(m, m.top - (ip->operand[2] & 0x7F) - 1, ip->operand[2] & 0x7F, &err)) {
    case BoundListCall::Done:
      goto reload;
    case BoundListCall::Failed:
      goto fail_synced;
    case BoundListCall::Other:
      break;
  }
}
l_ext : {
  const uint16_t ext = u16_at(ip->operand);
  VM_CALL_OUT(
      exec_extended(m, f->module, ext, ip->operand + 2, static_cast<uint8_t>(ip->length - 3)));
}
// A GETATTR through a property: its getter (in e_release, which holds no reference here)
// runs in place over the instance.
l_property_get:
  VM_CALL_OUT(call_property_getter(m, Value::from_bits(e_release), u16_at(ip->operand + 2)));

fail:
  VM_OUT();
fail_synced:
  if (auto caught = raise_native_error(m, std::move(err), base_frames); !caught) {
    if (counted) *budget = left;
    return vesk_pal::fail(std::move(caught.error()));
  }
  goto reload;
#undef VM_OUT
#undef VM_OUT_BEFORE
#undef VM_OUT_IF_FULL
#undef VM_FAIL
#undef VM_STACK_ROOM
#undef VM_PUSH_RAW
#undef VM_CALL_OUT
#undef VM_RELEASE
#undef VM_STORE_PLAIN_LOCAL_NEXT
#undef VM_POP_TO
#undef VM_POP_HELD
#undef VM_REPLACE_PAIR
#undef VM_JUMP
#undef VM_LIKELY
#undef VM_UNLIKELY
#undef VM_CAN_FUSE
#undef VM_FUSED_NEXT
#undef VM_RESULT_NEXT
#undef VM_JUMP_ON
#undef VM_BUILTIN_TRUTH
#undef VM_LOAD_FRAME
#undef VM_COUNT_SECOND
#undef VM_DISPATCH
#undef VM_NEXT
#undef VM_NEXT_CHECK
}

#undef VM_COUNTER
#undef VM_PUSH_YIELD_NONE

}  // namespace vorara_max
