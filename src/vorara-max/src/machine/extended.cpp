// exec_extended: the extended (object-model) instructions, with their stack and ownership
// rules. Codes whose services this machine does not offer raise the unknown-code error.
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/modules_exec.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/builtins.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

using vorara::ExtOp;

// A word taken off the stack with its ownership flag. An owned slot carries one reference, a
// borrowed one relies on another holder to keep the value alive.
struct Slot {
  Value v;
  bool owned = false;
};

// The reference, if there is one, moves from the stack to the returned Slot, and the flag left
// behind is cleared. The caller must then pass the Slot to release or take, once, or the count
// goes wrong. The stack must not be empty.
Slot pop_slot(Machine& m) {
  --m.top;
  Slot s{Value::from_bits(m.stack_words[m.top]), m.stack_owned[m.top] != 0};
  m.stack_owned[m.top] = 0;
  return s;
}
void release(Machine& m, const Slot& s) {
  if (s.owned) value_decref(m.heap, s.v);
}
// A reference of our own to the slot's value.
Value take(Machine& m, const Slot& s) {
  // An owned slot hands over the reference it has, so it must not be released afterwards; a
  // borrowed one gets a new count.
  if (!s.owned) incref(m.heap, s.v);
  return s.v;
}

// Operands are little-endian: bytes 0x34 0x12 give 0x1234. Reading byte by byte also means the
// operand needs no alignment.
inline uint16_t u16_at(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// Used for signed jump offsets: bytes 0xFE 0xFF give 0xFFFE, which is -2.
inline int16_t i16_at(const uint8_t* p) {
  return static_cast<int16_t>(u16_at(p));
}

// An index outside the table gives an empty name rather than an error, so the messages built from
// it show empty quotes.
std::string_view name_at(const Machine& m, uint16_t module, uint16_t index) {
  const CodeObject& code = *m.code_objects[module];
  return index < code.names.size() ? std::string_view(*code.names[index]) : std::string_view();
}

PyErr overflow_32() {
  return pyerr_new("OverflowError", "int 超出 32 位（range()、i32 等定型的地方要 32 位整数）");
}

VmResult<double> unbox_real(Machine& m, Value v) {
  if (v.is_float()) return v.as_double();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  if (const BigIntObject* b = heap_get<BigIntObject>(m.heap, v)) return bigint_to_f64(b->value);
  return vesk_pal::fail(
      pyerr_new("TypeError", "must be real number, not " + std::string(type_name(m.heap, v))));
}

// Small integers can be wider than 32 bits, so even the short path checks the range: 2147483647
// passes, 2147483648 raises OverflowError. Other values go through value_to_bigint, and those it
// cannot convert are a TypeError.
VmResult<int32_t> unbox_i32(Machine& m, Value v) {
  if (v.is_small_int()) {
    const int64_t i = v.as_small_int();
    if (i < INT32_MIN || i > INT32_MAX) return vesk_pal::fail(overflow_32());
    return static_cast<int32_t>(i);
  }
  std::optional<BigInt> n = value_to_bigint(m.heap, v);
  if (!n)
    return vesk_pal::fail(pyerr_new(
        "TypeError",
        vesk_pal::cat("'", type_name(m.heap, v), "' object cannot be interpreted as an integer")));
  // Must come before to_int64, which is only asked for numbers that fit.
  if (!n->fits_int64()) return vesk_pal::fail(overflow_32());
  const int64_t i = n->to_int64();
  if (i < INT32_MIN || i > INT32_MAX) return vesk_pal::fail(overflow_32());
  return static_cast<int32_t>(i);
}

// Writes index only when it returns true, and then the index is below kBuiltinExceptionCount.
bool is_builtin_exception_class(const Heap& heap, Value v, uint8_t* index) {
  const BuiltinObject* b = heap_get<BuiltinObject>(heap, v);
  if (!b || b->id.variant != Builtin::Exc || b->id.byte >= kBuiltinExceptionCount) return false;
  *index = b->id.byte;
  return true;
}

bool is_exception_script_class(const Heap& heap, Value v) {
  const ClassObject* c = heap_get<ClassObject>(heap, v);
  return c && c->record && c->record->has_exc_base;
}

// One element of an except clause's class spec against the exception; none: not a class.
std::optional<bool> match_one(const Heap& heap, Value exc, Value cls) {
  uint8_t index = 0;
  if (is_builtin_exception_class(heap, cls, &index)) {
    const ExceptionObject* e = heap_get<ExceptionObject>(heap, exc);
    // A value that is not an exception object simply does not match. That is false, not none,
    // because none is kept for a bad class in the except clause.
    return e && e->record && builtin_exception_is_subclass(e->record->exc_index, index);
  }
  if (is_exception_script_class(heap, cls)) return class_mro_contains(heap, exc, cls);
  return std::nullopt;
}

// The class spec lies on top of the exception. Both are popped, and a borrowed True or False is
// pushed in their place.
VmResult<void> exc_match(Machine& m) {
  const Slot spec = pop_slot(m);
  const Slot exc = pop_slot(m);
  VmResult<bool> result = false;
  if (const TupleObject* t = heap_get<TupleObject>(m.heap, spec.v)) {
    bool matched = false;
    // The loop goes on after a match, so a later element that is not a class still raises: for
    // (ValueError, 5) a ValueError gives the class error, not True. An empty tuple matches
    // nothing.
    for (Value cls : t->items) {
      std::optional<bool> r = match_one(m.heap, exc.v, cls);
      if (!r) {
        result = vesk_pal::fail(except_class_error());
        break;
      }
      matched = matched || *r;
    }
    if (result) result = matched;
  } else if (std::optional<bool> r = match_one(m.heap, exc.v, spec.v)) {
    result = *r;
  } else {
    result = vesk_pal::fail(except_class_error());
  }
  // Both slots are released before the error is returned, so neither outcome leaks them.
  release(m, spec);
  release(m, exc);
  if (!result) return vesk_pal::fail(std::move(result.error()));
  return push_value(m, Value::from_bool(*result).bits, false);
}

// Accepts a builtin exception class, an exception object or a script class with an exception base.
// A class is first turned into an instance, so the code below always has an exception object with
// one reference of our own.
VmResult<void> raise_value(Machine& m) {
  const Slot s = pop_slot(m);
  uint8_t index = 0;
  Value exc;
  if (is_builtin_exception_class(m.heap, s.v, &index)) {
    exc = new_builtin_exception(m, index, {});
    release(m, s);
  } else if (heap_kind(m.heap, s.v) == HeapKind::Exception) {
    exc = take(m, s);
  } else if (is_exception_script_class(m.heap, s.v)) {
    // The class is released only after the instance is made, because the slot may hold the
    // reference that keeps it alive.
    VmResult<Value> made = instantiate_exception_class(m, s.v);
    release(m, s);
    if (!made) return vesk_pal::fail(std::move(made.error()));
    exc = *made;
  } else {
    release(m, s);
    return vesk_pal::fail(pyerr_new("TypeError", "exceptions must derive from BaseException"));
  }
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, exc)->record;
  // Only the first raise records the place. Raising the same object again keeps the original
  // location.
  if (!rec.raised) {
    rec.raised = true;
    rec.raised_at = m.location;
  }
  // Only the run loop executes RAISE, and its unwinding takes the pending exception itself and
  // makes the text anew where the exception leaves the loop uncaught: a text made here for each
  // raise would be thrown away, most of all for the ones a handler catches.
  std::string kind(type_name(m.heap, exc));
  return vesk_pal::fail(raise_prepared(m, exc, kind, std::string()));
}

// Moves the top n slots into a new list or tuple, the deepest slot becoming item 0. With n = 3 and
// top = 10, items come from slots 7, 8 and 9 and top becomes 7. With n = 0 the result is empty.
VmResult<void> build_sequence(Machine& m, uint16_t n, bool tuple) {
  std::vector<Value> items(n);
  const uint64_t base = m.top - n;
  for (uint16_t i = 0; i < n; ++i) {
    const Slot s{Value::from_bits(m.stack_words[base + i]), m.stack_owned[base + i] != 0};
    // The flag is cleared because the reference now belongs to the new sequence; a flag left set
    // would let the same reference be released again.
    m.stack_owned[base + i] = 0;
    items[i] = take(m, s);
  }
  m.top = base;
  return push_owned(m, tuple ? heap_new_tuple(m.heap, std::move(items))
                             : heap_new_list(m.heap, std::move(items)));
}

}  // namespace

// BUILD_DICT and BUILD_SET: a key with special methods needs the hash test of the object model.
VmResult<void> exec_build_table(Machine& m, uint16_t n, bool dict) {
  // For a dict n counts pairs, so it takes twice as many slots; the product is made in 64 bits.
  const uint64_t count = dict ? uint64_t{n} * 2 : n;
  const uint64_t base = m.top - count;
  if (auto hashed = hash_test_keys(m, base, count, dict ? 2 : 1); !hashed) {
    truncate_stack(m, base);
    return hashed;
  }
  VmResult<Value> made = Value::none();
  if (dict) {
    std::vector<std::pair<Value, Value>> pairs(n);
    // Keys and values alternate: with n = 2 the keys are at base and base + 2, the values at base
    // + 1 and base + 3. These copies hold no references; the stack slots stay in place until the
    // table is built.
    for (uint16_t i = 0; i < n; ++i)
      pairs[i] = {Value::from_bits(m.stack_words[base + 2 * i]),
                  Value::from_bits(m.stack_words[base + 2 * i + 1])};
    made = dict_from_pairs(m.heap, pairs);
  } else {
    std::vector<Value> values(n);
    for (uint16_t i = 0; i < n; ++i) values[i] = Value::from_bits(m.stack_words[base + i]);
    made = set_from_values(m.heap, values);
    if (made && !m.heap.registry.empty()) made = set_keep_first_equals(m, *made, 0);
  }
  // The operands are dropped only now, after the table exists, and before the result is checked so
  // that a failure clears them too.
  truncate_stack(m, base);
  if (!made) return vesk_pal::fail(std::move(made.error()));
  return push_owned(m, *made);
}

namespace {

// The host is asked first. If it has no value for the name, or there is no host, a host object
// with that one-part path is pushed instead; only a host error stops the instruction.
VmResult<void> load_hostobj(Machine& m, std::string_view name) {
  if (m.host) {
    HostResult<std::optional<Value>> r = m.host->resolve_global(m, std::string(name));
    if (!r) return vesk_pal::fail(host_error_to_pyerr_text(r.error()));
    if (*r) return push_owned(m, **r);
  }
  return push_owned(m, intern_host_object(m, HostPath{std::string(name)}));
}

}  // namespace

// Runs one extended instruction on the top frame. The operand must have as many bytes as the
// chosen case reads, since operand_length is not consulted. Names for error texts come from
// module, while constants, builtins and functions come from the module of the frame.
VmResult<void> exec_extended(Machine& m, uint16_t module, uint16_t code, const uint8_t* operand,
                             uint8_t operand_length) {
  (void)operand_length;
  Heap& heap = m.heap;
  CallFrame& frame = m.frames.back();
  uint64_t* const W = m.stack_words;
  switch (static_cast<ExtOp>(code)) {
    case ExtOp::LOAD_CONST_OBJ: {
      const Value v = m.code_objects[frame.module]->constants[u16_at(operand)];
      // The constant table keeps its own reference, so the pushed copy needs another.
      incref(heap, v);
      return push_owned(m, v);
    }
    case ExtOp::LOAD_NONE:
      return push_value(m, Value::kTagNone, false);
    case ExtOp::LOAD_TRUE:
      return push_value(m, Value::from_bool(true).bits, false);
    case ExtOp::LOAD_FALSE:
      return push_value(m, Value::from_bool(false).bits, false);
    // Boxing rewrites the top word in place and leaves the owned flag alone, since the results are
    // plain values with no heap object behind them. Only the low 32 bits count here.
    case ExtOp::BOX_BOOL:
      W[m.top - 1] = Value::from_bool(static_cast<uint32_t>(W[m.top - 1]) != 0).bits;
      return {};
    case ExtOp::BOX_INT:
    case ExtOp::BOX_I32:
      // The narrowing cast brings back the sign: the word 0x00000000FFFFFFFF becomes -1.
      W[m.top - 1] = Value::small_int(static_cast<int32_t>(W[m.top - 1])).bits;
      return {};
    case ExtOp::BOX_F32:
      W[m.top - 1] =
          Value::from_double(std::bit_cast<float>(static_cast<uint32_t>(W[m.top - 1]))).bits;
      return {};
    case ExtOp::BOX_F64:
      W[m.top - 1] = Value::from_double(std::bit_cast<double>(W[m.top - 1])).bits;
      return {};
    case ExtOp::UNBOX_TRUTH: {
      // The value is only looked at, not popped, because exec_unbox_truth must find it on the
      // stack.
      if (offers_special_methods(heap, Value::from_bits(W[m.top - 1]))) return exec_unbox_truth(m);
      const Slot s = pop_slot(m);
      const bool t = value_truth_builtin(heap, s.v);
      release(m, s);
      return push_value(m, t ? 1 : 0, false);
    }
    case ExtOp::UNBOX_INT:
    case ExtOp::UNBOX_I32: {
      const Slot s = pop_slot(m);
      VmResult<int32_t> r = unbox_i32(m, s.v);
      // Released after the conversion, whose error text may need the type of the value, and before
      // the check, so a failed conversion drops it as well.
      release(m, s);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      // Stored zero-extended, the form that BOX_I32 reads back: -1 becomes 0x00000000FFFFFFFF.
      return push_value(m, static_cast<uint32_t>(*r), false);
    }
    case ExtOp::UNBOX_F32:
    case ExtOp::UNBOX_F64: {
      const Slot s = pop_slot(m);
      VmResult<double> r = unbox_real(m, s.v);
      release(m, s);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      if (static_cast<ExtOp>(code) == ExtOp::UNBOX_F64)
        return push_value(m, std::bit_cast<uint64_t>(*r), false);
      return push_value(m, std::bit_cast<uint32_t>(static_cast<float>(*r)), false);
    }
    case ExtOp::BINARY:
    case ExtOp::COMPARE:
    case ExtOp::UNARY:
      return exec_operator(m, code, operand[0]);
    case ExtOp::LOAD_BUILTIN: {
      const uint16_t b = u16_at(operand);
      const CodeObject& co = *m.code_objects[frame.module];
      // The fallback table is indexed by name number and may have empty entries; both an empty
      // entry and an index past its end are a NameError.
      if (b >= co.builtin_fallbacks.size() || !co.builtin_fallbacks[b])
        return vesk_pal::fail(pyerr_new(
            "NameError", "name '" + std::string(name_at(m, module, b)) + "' is not defined"));
      incref(heap, *co.builtin_fallbacks[b]);
      return push_owned(m, *co.builtin_fallbacks[b]);
    }
    case ExtOp::CALL_OBJ:
      return exec_call_obj(m, operand[0]);
    case ExtOp::CALL_METHOD:
      return exec_call_method(m, u16_at(operand), operand[2]);
    case ExtOp::GETATTR:
      return exec_getattr(m, u16_at(operand));
    case ExtOp::SETATTR:
      return exec_setattr(m, u16_at(operand));
    case ExtOp::GETITEM:
    case ExtOp::SETITEM:
    case ExtOp::DELITEM:
      return exec_item(m, code);
    case ExtOp::LOAD_HOSTOBJ:
      return load_hostobj(m, name_at(m, module, u16_at(operand)));
    case ExtOp::LOAD_FUNC: {
      const std::vector<Value>& objects = m.code_objects[frame.module]->function_objects;
      // A function object already kept by the module is shared, so repeated loads give the same
      // object. Otherwise each load makes a new one.
      if (const uint16_t index = u16_at(operand); index < objects.size() && objects[index].is_handle()) {
        incref(heap, objects[index]);
        return push_owned(m, objects[index]);
      }
      auto record = std::make_unique<FunctionRecord>();
      record->module_index = frame.module;
      record->function_index = u16_at(operand);
      return push_owned(m, heap_alloc(heap, FunctionObject{std::move(record)}));
    }
    case ExtOp::LOAD_LOCAL_CHECKED: {
      // The first two operand bytes are the name, used only for the error text; the third is the
      // local's number, so this form reaches locals 0 to 255.
      const uint64_t s = frame.locals_start + operand[2];
      const Value v = Value::from_bits(W[s]);
      if (v.is_unbound())
        return vesk_pal::fail(
            pyerr_new("UnboundLocalError", "cannot access local variable '" +
                                               std::string(name_at(m, module, u16_at(operand))) +
                                               "' where it is not associated with a value"));
      // The copy follows the local's flag: an owned local gives a counted copy, a borrowed or
      // plain one is pushed without touching the count.
      const bool owned = m.stack_owned[s] != 0;
      if (owned) incref(heap, v);
      return push_value(m, v.bits, owned);
    }
    case ExtOp::BUILD_TUPLE:
      return build_sequence(m, u16_at(operand), true);
    case ExtOp::BUILD_LIST:
      return build_sequence(m, u16_at(operand), false);
    case ExtOp::BUILD_DICT:
      return exec_build_table(m, u16_at(operand), true);
    case ExtOp::BUILD_SET:
      return exec_build_table(m, u16_at(operand), false);
    case ExtOp::BUILD_SLICE: {
      // Popped in reverse of the push order: start was pushed first and step last.
      const Slot step = pop_slot(m);
      const Slot stop = pop_slot(m);
      const Slot start = pop_slot(m);
      return push_owned(
          m, heap_alloc(heap, SliceObject{take(m, start), take(m, stop), take(m, step)}));
    }
    case ExtOp::UNPACK: {
      const uint8_t n = operand[0];
      const Slot s = pop_slot(m);
      // Generators and script iterables are turned into lists of their items first.
      VmResult<std::optional<Materialized>> made = materialize_iterables(m, {&s.v, 1}, true);
      if (!made) {
        release(m, s);
        return vesk_pal::fail(std::move(made.error()));
      }
      // An instance of a builtin subclass (a named tuple, say) unpacks the value it wraps.
      // Any other instance is not iterable, and unpack_exact says so as for every value.
      const Value* wrapped = *made ? nullptr : wrapped_vp_value(heap, s.v);
      VmResult<std::vector<Value>> items =
          unpack_exact(heap, *made ? (*made)->values[0] : (wrapped ? *wrapped : s.v), n);
      if (*made) release_materialized(m, **made);
      release(m, s);
      if (!items) return vesk_pal::fail(std::move(items.error()));
      // Last item deepest, so the first ends on top.
      for (size_t i = items->size(); i > 0; --i) {
        if (auto pushed = push_owned(m, (*items)[i - 1]); !pushed) {
          for (size_t j = i; j > 0; --j) value_decref(heap, (*items)[j - 1]);
          return pushed;
        }
      }
      return {};
    }
    case ExtOp::TRY_BEGIN:
      // A frame that opens one try block often opens another inside it (try/finally around
      // try/except): room for a few at once instead of a bigger buffer for each.
      if (frame.handlers.capacity() == 0) frame.handlers.reserve(4);
      // The handler address is frame.pc plus a signed offset: 100 and 20 give 120. The current
      // stack height is kept with it, so entries pushed inside the block can be told from those
      // below.
      frame.handlers.push_back({frame.pc + i16_at(operand), m.top});
      return {};
    case ExtOp::TRY_END:
      if (!frame.handlers.empty()) frame.handlers.pop_back();
      return {};
    case ExtOp::RAISE:
      return raise_value(m);
    case ExtOp::EXC_MATCH:
      return exc_match(m);
    case ExtOp::MAKE_CELL: {
      const uint8_t n = operand[0];
      const uint64_t s = frame.locals_start + n;
      const Slot local{Value::from_bits(W[s]), m.stack_owned[s] != 0};
      const FunctionCode& fn = m.code_objects[frame.module]->functions[frame.function];
      CellObject cell;
      // A parameter already has its argument, which moves into the cell. Any other local starts as
      // an empty cell and its old content is released. With two parameters, locals 0 and 1 keep
      // their values and local 2 starts empty.
      if (n < fn.param_count) {
        cell.present = true;
        cell.value = take(m, local);
      } else {
        release(m, local);
      }
      const Value c = heap_alloc(heap, std::move(cell));
      W[s] = c.bits;
      // The slot now owns the cell even if it held a borrowed value before. LOAD_DEREF and
      // STORE_DEREF rely on the cell being there.
      m.stack_owned[s] = 1;
      return {};
    }
    case ExtOp::LOAD_DEREF: {
      const uint64_t s = frame.locals_start + operand[2];
      const CellObject* cell = heap_get<CellObject>(heap, Value::from_bits(W[s]));
      if (!cell)
        return vesk_pal::fail(pyerr_new("SystemError", "LOAD_DEREF 的局部里不是单元（VBC 有错）"));
      // An empty cell is a variable not yet assigned or deleted, which is a script error; a slot
      // without a cell, above, is an error in the bytecode.
      if (!cell->present)
        return vesk_pal::fail(pyerr_new(
            "NameError", "cannot access free variable '" +
                             std::string(name_at(m, module, u16_at(operand))) +
                             "' where it is not associated with a value in enclosing scope"));
      const Value v = cell->value;
      // The cell keeps its own reference, so the pushed value needs a second one.
      incref(heap, v);
      return push_owned(m, v);
    }
    case ExtOp::GEN_START:
      // Every call of a generator function runs it once: it is answered here rather than
      // after the module instructions' own dispatch.
      return exec_gen_start(m);
    case ExtOp::STORE_DEREF: {
      // The popped reference passes to the cell. If there is no cell to take it, it has to be
      // released before the error is returned.
      const Value v = take(m, pop_slot(m));
      CellObject* cell =
          heap_get<CellObject>(heap, Value::from_bits(W[frame.locals_start + operand[0]]));
      if (!cell) {
        value_decref(heap, v);
        return vesk_pal::fail(pyerr_new("SystemError", "STORE_DEREF 的局部里不是单元（VBC 有错）"));
      }
      const Value old = cell->value;
      const bool had = cell->present;
      cell->value = v;
      // `del` of a shared variable stores the unbound marker: the cell is empty again.
      cell->present = !v.is_unbound();
      // The old value goes last, once the cell already holds the new one, so the cell never refers
      // to a released value. An empty cell had nothing to release.
      if (had) value_decref(heap, old);
      return {};
    }
    default:
      // Codes without a case above are offered to the module instructions. An empty answer means
      // they do not know the code either, and only then is the unknown-code error raised.
      if (std::optional<VmResult<void>> r = exec_module_instruction(m, code, operand))
        return std::move(*r);
      return vesk_pal::fail(unknown_extended(code));
  }
}

}  // namespace vorara_max
