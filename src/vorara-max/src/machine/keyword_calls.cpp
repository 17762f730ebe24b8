// Calls whose keyword arguments are still (name, value) pairs on the stack: BUILD_DICT right
// before CALL_OBJ or CALL_METHOD with the keyword flag. A script function whose parameters are
// plain positional and keyword-only ones gets its arguments bound in place, without the dict
// and without allocating; every other callee, and every call the binding would refuse, gets
// the dict the two instructions make and runs through the general call path, which gives the
// same result and the same errors.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/machine/run.h"

namespace vorara_max {

namespace {

// More parameters or keywords than this take the general path.
constexpr size_t kMaxBound = 32;

struct Layout {
  size_t positional = 0;  // parameters that take positional arguments (and keywords)
  size_t total = 0;       // with the keyword-only ones after them
};

// The parameters of a function record with only plain and keyword-only parameters (a bare
// "*" between them); none for *args, **kwargs or anything else the general binding handles.
std::optional<Layout> plain_layout(const FunctionRecord& rec) {
  Layout l;
  bool keyword_only = false;
  for (const std::string& name : rec.param_names) {
    if (name == "*") {
      if (keyword_only) return std::nullopt;
      keyword_only = true;
      continue;
    }
    if (name.empty() || name[0] == '*' || name == "/") return std::nullopt;
    ++l.total;
    if (!keyword_only) ++l.positional;
  }
  if (l.total > kMaxBound) return std::nullopt;
  return l;
}

// The parameter position of keyword `key` (a str object), among names that are not starred.
std::optional<size_t> param_position(const Heap& heap, const FunctionRecord& rec, Value key) {
  const StrObject* k = heap_get<StrObject>(heap, key);
  if (!k) return std::nullopt;
  size_t i = 0;
  for (const std::string& name : rec.param_names) {
    if (name == "*") continue;
    if (name == k->text) return i;
    ++i;
  }
  return std::nullopt;
}

// Plain fields, so that an array of them costs nothing until its used part is cleared.
struct Slot {
  uint64_t word;
  uint8_t owned;
  bool set;
};

// What a keyword call enters: the function and, when the call supplies it, the value of the
// first parameter (a bound method's self, a method call's receiver, a new instance).
struct Target {
  Value function;
  const FunctionRecord* rec = nullptr;
  std::optional<Value> first;  // a value with a reference of its own for the frame
  bool receiver_is_first = false;  // the receiver slot itself is the first parameter
  bool init = false;               // a class call: the instance stays below the frame
};

std::optional<Target> keyword_target(Machine& m, uint64_t callee_at, bool method,
                                     uint16_t name_index, InlineCache* ic) {
  Heap& heap = m.heap;
  const Value callee = Value::from_bits(m.stack_words[callee_at]);
  Target t;
  if (method) {
    const InstanceObject* inst = heap_get<InstanceObject>(heap, callee);
    if (!inst || !inst->record) return std::nullopt;
    const ClassRecord* crec = class_record_of(heap, inst->cls);
    const CodeObject& code = *m.code_objects[m.frames.back().module];
    if (!crec || crec->has_getattribute || name_index >= code.names.size()) return std::nullopt;
    const SharedName name = code.names[name_index];
    if (find_attr_entry(inst->attrs, *name)) return std::nullopt;
    uint32_t owner = 0, index = 0;
    if (ic && ic->key == inst->cls.slot() && ic->epoch == heap.class_epoch &&
        (ic->checked & kClassLooked) != 0) {
      // What the CALL_METHOD's cache found for this class in this epoch (the same meaning as
      // its positional calls give it): the owner's entry still holds that function.
      ++m.inline_cache_hits;
      if (!ic->target) return std::nullopt;
      owner = ic->owner;
      index = ic->index;
    } else {
      if (ic) ++m.inline_cache_misses;
      if (!class_lookup_at(m, inst->cls, name, &owner, &index)) {
        if (ic) {
          ic->key = inst->cls.slot();
          ic->epoch = heap.class_epoch;
          ic->checked = kClassLooked;
          ic->target = nullptr;
        }
        return std::nullopt;
      }
      if (ic) {
        ic->key = inst->cls.slot();
        ic->epoch = heap.class_epoch;
        ic->checked = kClassLooked;
        ic->owner = owner;
        ic->index = index;
        ic->target = nullptr;
        if (const ClassRecord* o = class_record_of(heap, Value::handle(owner));
            o && index < o->attrs.size() && o->attrs[index].name == name)
          if (const FunctionObject* fo = heap_get<FunctionObject>(heap, o->attrs[index].value))
            ic->target = fo->record.get();
        if (!ic->target) return std::nullopt;
      }
    }
    const ClassRecord* o = class_record_of(heap, Value::handle(owner));
    if (!o || index >= o->attrs.size()) return std::nullopt;
    const Value found = o->attrs[index].value;
    if (heap_kind(heap, found) != HeapKind::Function) return std::nullopt;
    if (ic && heap_get<FunctionObject>(heap, found)->record.get() != ic->target) return std::nullopt;
    t.function = found;
    t.receiver_is_first = true;
  } else {
    switch (heap_kind(heap, callee)) {
      case HeapKind::Function:
        t.function = callee;
        break;
      case HeapKind::BoundMethod: {
        const BoundMethodObject& b = *heap_get<BoundMethodObject>(heap, callee);
        if (heap_kind(heap, b.function) != HeapKind::Function) return std::nullopt;
        t.function = b.function;
        t.first = b.self;
        break;
      }
      case HeapKind::Class: {
        const std::optional<Value> init = plain_init(m, callee);
        if (!init) return std::nullopt;
        t.function = *init;
        t.init = true;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  t.rec = heap_get<FunctionObject>(heap, t.function)->record.get();
  if (!t.rec) return std::nullopt;
  return t;
}

// Binds in place; false (nothing changed) when the general path must decide.
bool bind_in_place(Machine& m, uint64_t callee_at, uint32_t n, uint32_t npairs, bool method,
                   uint16_t name_index, InlineCache* ic, KeywordEntry* out) {
  Heap& heap = m.heap;
  std::optional<Target> t = keyword_target(m, callee_at, method, name_index, ic);
  if (!t || t->rec->module_index >= m.code_objects.size()) return false;
  const FunctionRecord& rec = *t->rec;
  const CodeObject& code = *m.code_objects[rec.module_index];
  if (rec.function_index >= code.functions.size()) return false;
  const FunctionCode& fn = code.functions[rec.function_index];
  const std::optional<Layout> layout = plain_layout(rec);
  if (!layout || layout->total != fn.param_count || !fn.object_params ||
      rec.cells.size() > fn.local_types.size() - fn.param_count)
    return false;
  const uint64_t params_at = callee_at + (t->init ? 1 : 0);
  if (m.frames.size() >= kMaxFrames ||
      params_at + fn.local_types.size() + fn.max_stack > kStackSlots)
    return false;

  // Only the first layout->total entries are used: the arrays are cleared that far, not whole.
  Slot slots[kMaxBound];
  for (size_t i = 0; i < layout->total; ++i) slots[i] = Slot{0, 0, false};
  const bool self_param = t->receiver_is_first || t->first || t->init;
  const size_t given = n + (self_param ? 1 : 0);
  if (given > layout->positional) return false;
  const uint64_t args_at = callee_at + 1;
  const uint64_t pairs_at = args_at + n;
  size_t next = 0;
  if (self_param) slots[next++].set = true;  // filled below
  for (uint32_t i = 0; i < n; ++i) slots[next++].set = true;
  size_t keyword_slot[kMaxBound];
  for (uint32_t j = 0; j < npairs; ++j) {
    const std::optional<size_t> p =
        param_position(heap, rec, Value::from_bits(m.stack_words[pairs_at + 2 * j]));
    if (!p || slots[*p].set) return false;
    slots[*p].set = true;
    keyword_slot[j] = *p;
  }
  const size_t defaults = rec.defaults.size();
  const size_t first_default = layout->positional > defaults ? layout->positional - defaults : 0;
  const Value* kw_default[kMaxBound];
  for (size_t i = 0; i < layout->total; ++i) kw_default[i] = nullptr;
  for (size_t i = 0; i < layout->total; ++i) {
    if (slots[i].set) continue;
    if (i < layout->positional) {
      if (i < first_default) return false;
      continue;
    }
    size_t k = 0;
    const std::string* name = nullptr;
    for (const std::string& pn : rec.param_names) {
      if (pn == "*") continue;
      if (k++ == i) {
        name = &pn;
        break;
      }
    }
    for (const auto& [kw, value] : rec.kw_defaults)
      if (name && kw == *name) {
        kw_default[i] = &value;
        break;
      }
    if (!kw_default[i]) return false;
  }

  // From here on nothing fails. The function is held while the callee's slot is released.
  incref(heap, t->function);
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = m.stack_owned;
  next = 0;
  if (self_param) {
    Slot& s = slots[next++];
    if (t->receiver_is_first) {
      s.word = W[callee_at];
      s.owned = OWN[callee_at];
      OWN[callee_at] = 0;
    } else if (t->first) {
      incref(heap, *t->first);
      s.word = t->first->bits;
      s.owned = t->first->is_handle();
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    Slot& s = slots[next++];
    s.word = W[args_at + i];
    s.owned = OWN[args_at + i];
    OWN[args_at + i] = 0;
  }
  for (uint32_t j = 0; j < npairs; ++j) {
    Slot& s = slots[keyword_slot[j]];
    s.word = W[pairs_at + 2 * j + 1];
    s.owned = OWN[pairs_at + 2 * j + 1];
    OWN[pairs_at + 2 * j + 1] = 0;
  }
  for (size_t i = 0; i < layout->total; ++i) {
    if (slots[i].set) continue;
    const Value d = i < layout->positional ? rec.defaults[i - first_default] : *kw_default[i];
    incref(heap, d);
    slots[i].word = d.bits;
    slots[i].owned = d.is_handle();
    slots[i].set = true;
  }
  Value instance = Value::none();
  if (t->init) {
    instance = new_plain_instance(m, Value::from_bits(W[callee_at]));
    incref(heap, instance);
    slots[0].word = instance.bits;
    slots[0].owned = 1;
  }
  // The callee (or receiver, already moved), the arguments moved out and the keyword names.
  truncate_stack(m, callee_at);
  if (t->init) {
    W[callee_at] = instance.bits;
    OWN[callee_at] = 1;
  }
  for (size_t i = 0; i < layout->total; ++i) {
    W[params_at + i] = slots[i].word;
    OWN[params_at + i] = slots[i].owned;
  }
  m.top = params_at + layout->total;
  out->function = t->function;
  out->code = &fn;
  out->rec = &rec;
  out->params_at = params_at;
  out->init = t->init;
  return true;
}

}  // namespace

bool bind_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index, uint8_t c,
                       InlineCache* ic, KeywordEntry* out) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (m.top < m.frames.back().locals_end + needed) return false;
  return bind_in_place(m, m.top - needed, n, npairs, method, name_index, ic, out);
}

VmResult<void> exec_keyword_call_general(Machine& m, uint32_t npairs, bool method,
                                         uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (m.top < m.frames.back().locals_end + needed)
    return vesk_pal::fail(pyerr_new("SystemError", "调用的实参不在值栈上（VBC 有错）"));
  if (npairs > 0)
    if (auto built = exec_build_table(m, static_cast<uint16_t>(npairs), true); !built) return built;
  return method ? exec_call_method(m, name_index, c) : exec_call_obj(m, c);
}

VmResult<void> exec_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index,
                                 uint8_t c) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (m.top < m.frames.back().locals_end + needed)
    return vesk_pal::fail(pyerr_new("SystemError", "调用的实参不在值栈上（VBC 有错）"));
  const uint64_t callee_at = m.top - needed;
  KeywordEntry entry;
  if (bind_in_place(m, callee_at, n, npairs, method, name_index, nullptr, &entry)) {
    // The limits were checked while binding, so entering cannot fail.
    (void)enter_with_cells(m, entry.rec->module_index, entry.rec->function_index, entry.rec->cells);
    if (entry.init) m.frames.back().is_init = 1;
    value_decref(m.heap, entry.function);
    return {};
  }
  return exec_keyword_call_general(m, npairs, method, name_index, c);
}

}  // namespace vorara_max
