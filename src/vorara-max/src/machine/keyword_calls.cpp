// Calls whose keyword arguments are still (name, value) pairs on the stack: BUILD_DICT right
// before CALL_OBJ or CALL_METHOD with the keyword flag, and positional calls of functions with
// keyword-only parameters or *args. A script function whose parameters are plain positional
// and keyword-only ones (with *args between them) gets its arguments bound in place, without
// the dict and without allocating beyond the *args tuple; every other callee, and every call
// the binding would refuse, gets the dict the two instructions make and runs through the
// general call path, which gives the same result and the same errors.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/field_methods.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"

#include <algorithm>
#include <atomic>

namespace vorara_max {

namespace {

// More parameters or keywords than this take the general path.
constexpr size_t kMaxBound = KeywordLayout::kMaxSlots;
constexpr uint8_t kNoName = 0xFF;

// Works out the layout of a function record with only plain, positional-only and keyword-only
// parameters, a bare "*" or a *args between them and a **kwargs after them, whose code takes
// every parameter as an object; state 2 for anything else the general binding handles. A
// positional-only slot has no name: a keyword of its name goes to **kwargs, or without one
// leaves the refusal to the general binding.
void work_out_layout(const Machine& m, const FunctionRecord& rec, KeywordLayout* l) {
  l->state = 2;
  if (rec.module_index >= m.code_objects.size() || !m.code_objects[rec.module_index]) return;
  const CodeObject& code = *m.code_objects[rec.module_index];
  if (rec.function_index >= code.functions.size()) return;
  const FunctionCode& fn = code.functions[rec.function_index];
  bool keyword_only = false;
  size_t total = 0, positional = 0;
  l->star = l->kwstar = l->keyword_required = false;
  for (size_t k = 0; k < rec.param_names.size(); ++k) {
    const std::string& name = rec.param_names[k];
    if (l->kwstar) return;
    if (name.size() >= 3 && name[0] == '*' && name[1] == '*') {
      if (total == kMaxBound) return;
      l->kwstar = true;
      l->name[total] = kNoName;
      l->default_at[total++] = -1;
      continue;
    }
    if (name.size() == 1 && name[0] == '*') {
      if (keyword_only) return;
      keyword_only = true;
      continue;
    }
    if (name == "/") {
      if (keyword_only || total != positional) return;
      for (size_t i = 0; i < total; ++i) l->name[i] = kNoName;
      continue;
    }
    if (name.empty() || total == kMaxBound || k >= kNoName) return;
    if (name[0] == '*') {
      if (keyword_only || name[1] == '*') return;
      keyword_only = true;
      l->star = true;
      l->name[total] = kNoName;
      l->default_at[total++] = -1;
      continue;
    }
    l->name[total] = static_cast<uint8_t>(k);
    l->default_at[total] = -1;
    if (keyword_only) {
      for (size_t d = 0; d < rec.kw_defaults.size() && d < 0x7FFF; ++d)
        if (rec.kw_defaults[d].first == name) {
          l->default_at[total] = static_cast<int16_t>(d);
          break;
        }
      if (l->default_at[total] < 0) l->keyword_required = true;
    }
    ++total;
    if (!keyword_only) ++positional;
  }
  if (total != fn.param_count || !fn.object_params ||
      rec.cells.size() > fn.local_types.size() - fn.param_count ||
      rec.defaults.size() > 0x7FFF)
    return;
  // The defaults belong to the last positional parameters, also when __defaults__ was given
  // more of them.
  const size_t defaults = std::min(rec.defaults.size(), positional);
  const size_t first_default = positional - defaults;
  for (size_t i = first_default; i < positional; ++i)
    l->default_at[i] = static_cast<int16_t>(rec.defaults.size() - defaults + (i - first_default));
  l->total = static_cast<uint8_t>(total);
  l->positional = static_cast<uint8_t>(positional);
  l->required = static_cast<uint8_t>(first_default);
  l->code = &fn;
  l->frame_words = static_cast<uint32_t>(fn.local_types.size() + fn.max_stack);
  l->defaults_seen = static_cast<uint32_t>(rec.defaults.size());
  l->kw_defaults_seen = static_cast<uint32_t>(rec.kw_defaults.size());
  static std::atomic<uint64_t> serials{0};
  l->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
  l->state = 1;
}

// The record's layout, null when the general binding must decide. Defaults given in another
// number than the working-out saw (a record whose defaults were made again) make it work the
// layout out again, under a new serial.
const KeywordLayout* layout_of(const Machine& m, const FunctionRecord& rec) {
  KeywordLayout& l = rec.keyword_layout;
  if (l.state == 1) [[likely]] {
    if (l.defaults_seen == rec.defaults.size() && l.kw_defaults_seen == rec.kw_defaults.size())
      [[likely]]
      return &l;
    l.state = 0;
  }
  if (l.state == 0) work_out_layout(m, rec, &l);
  return l.state == 1 ? &l : nullptr;
}

// The parameter position of keyword `key` (a str object); `total` when no parameter has
// that name.
size_t param_position(const Heap& heap, const FunctionRecord& rec, const KeywordLayout& l,
                      Value key) {
  const StrObject* k = heap_get<StrObject>(heap, key);
  if (!k) return l.total;
  for (size_t i = 0; i < l.total; ++i)
    if (l.name[i] != kNoName && rec.param_names[l.name[i]] == k->text) return i;
  return l.total;
}

// Whether the site's plan answers for these keyword names and this layout.
bool plan_fits(const KeywordPlan& plan, const KeywordLayout& l, size_t given, const uint64_t* W,
               uint64_t pairs_at, uint32_t npairs) {
  if (plan.layout != l.serial || plan.given != given || plan.count != npairs) return false;
  for (uint32_t j = 0; j < npairs; ++j)
    if (W[pairs_at + 2 * j] != plan.names[j]) return false;
  return true;
}

// Keeps where each keyword went (`from` for the parameters from `given` on, `to_dict` for the
// **kwargs dict) as the site's plan, when the names are constants of the running code: an
// object the code holds keeps its word, so the word alone tells the name on later calls.
void keep_plan(Machine& m, KeywordPlan* plan, const KeywordLayout& l, size_t given,
               const uint64_t* W, uint64_t pairs_at, uint32_t npairs, const uint8_t* from,
               uint32_t to_dict) {
  if (plan->unplanned) return;
  if (npairs > KeywordPlan::kMaxKeywords) {
    plan->layout = 0;
    return;
  }
  bool same_names = plan->constant_names && plan->count == npairs;
  for (uint32_t j = 0; same_names && j < npairs; ++j) same_names = W[pairs_at + 2 * j] == plan->names[j];
  if (!same_names) {
    // Made once per site: a compiled call names its keywords with the same constants always.
    const std::vector<Value>& constants = m.code_objects[m.frames.back().module]->constants;
    plan->constant_names = false;
    plan->layout = 0;
    for (uint32_t j = 0; j < npairs; ++j) {
      const uint64_t word = W[pairs_at + 2 * j];
      bool found = false;
      for (const Value c : constants)
        if (c.bits == word) {
          found = true;
          break;
        }
      if (!found) {
        plan->unplanned = true;
        return;
      }
      plan->names[j] = word;
    }
    plan->count = static_cast<uint8_t>(npairs);
    plan->constant_names = true;
  }
  for (size_t i = given; i < l.total; ++i) plan->from[i] = from[i];
  plan->to_dict = static_cast<uint8_t>(to_dict);
  plan->given = static_cast<uint8_t>(given);
  plan->layout = l.serial;
}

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
    if (!inst) return std::nullopt;
    const ClassRecord* crec = class_record_of(heap, inst->cls);
    const CodeObject& code = *m.code_objects[m.frames.back().module];
    if (!crec || crec->has_getattribute || name_index >= code.names.size()) return std::nullopt;
    const SharedName name = code.names[name_index];
    // An instance attribute of the method's name is called instead (as CALL_METHOD finds it:
    // the list's summary answers for most instances without the search).
    if (inst->attrs.may_hold(name))
      for (const AttrEntry& e : inst->attrs)
        if (e.name == name) return std::nullopt;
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
          ic->index = kNoClassEntry;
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
                   uint16_t name_index, InlineCache* ic, KeywordPlan* plan, KeywordEntry* out) {
  Heap& heap = m.heap;
  std::optional<Target> t = keyword_target(m, callee_at, method, name_index, ic);
  if (!t || t->rec->module_index >= m.code_objects.size()) return false;
  const FunctionRecord& rec = *t->rec;
  const KeywordLayout* lp = layout_of(m, rec);
  if (!lp || npairs > kMaxBound) return false;
  const KeywordLayout& layout = *lp;
  const FunctionCode& fn = *layout.code;
  const size_t total = layout.total;
  const uint64_t params_at = callee_at + (t->init ? 1 : 0);
  if (m.frames.size() >= kMaxFrames || params_at + layout.frame_words > kStackSlots) return false;

  // Parameters from slot `given` on take a keyword's value or a default; the ones before it the
  // first value (when the call supplies one) and the positional arguments. Positional
  // arguments beyond the positional parameters make the *args tuple.
  const bool self_param = t->receiver_is_first || t->first || t->init;
  const size_t supplied = n + (self_param ? 1 : 0);
  if (supplied > layout.positional && !layout.star) return false;
  // A receiver that no positional parameter takes (`def m(*args)`) belongs in the *args tuple,
  // which is built from the stack after it: the general path binds that.
  if (self_param && layout.positional == 0) return false;
  const size_t given = supplied < layout.positional ? supplied : layout.positional;
  const size_t star_at = layout.star ? layout.positional : total;  // the *args slot
  const size_t kwstar_at = layout.kwstar ? total - 1 : total;        // the **kwargs slot
  const uint32_t moved = static_cast<uint32_t>(given - (self_param ? 1 : 0));  // arguments placed
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = m.stack_owned;
  const uint64_t args_at = callee_at + 1;
  const uint64_t pairs_at = args_at + n;
  // Per parameter from `given` on, the keyword pair that fills it (kNoKeyword: its default, the
  // *args tuple or the **kwargs dict); bit j of `to_dict` for a keyword the dict takes. A call
  // without keywords, or one its site's plan answers, has them without a search.
  constexpr uint8_t kNoKeyword = KeywordPlan::kNoKeyword;
  static constexpr uint8_t kNoKeywords[kMaxBound] = {
      kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword,
      kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword,
      kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword,
      kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword, kNoKeyword};
  static_assert(kMaxBound == 32);
  const uint8_t* from = kNoKeywords;
  uint32_t to_dict = 0;
  uint8_t found[kMaxBound];
  if (npairs == 0) {
    // Every parameter after the given ones takes its default.
    if (given < layout.required || layout.keyword_required) return false;
  } else if (plan && plan_fits(*plan, layout, given, W, pairs_at, npairs)) {
    from = plan->from;
    to_dict = plan->to_dict;
  } else {
    for (size_t i = given; i < total; ++i) found[i] = kNoKeyword;
    for (uint32_t j = 0; j < npairs; ++j) {
      const Value key = Value::from_bits(W[pairs_at + 2 * j]);
      const size_t p = param_position(heap, rec, layout, key);
      if (p == total && layout.kwstar) {
        const StrObject* text = heap_get<StrObject>(heap, key);
        if (!text) return false;
        for (uint32_t e = 0; e < j; ++e)
          if ((to_dict >> e & 1) != 0 &&
              heap_get<StrObject>(heap, Value::from_bits(W[pairs_at + 2 * e]))->text == text->text)
            return false;
        to_dict |= uint32_t{1} << j;
        continue;
      }
      if (p < given || p >= total || found[p] != kNoKeyword) return false;
      found[p] = static_cast<uint8_t>(j);
    }
    // A parameter that neither an argument nor a keyword fills needs its default.
    for (size_t i = given; i < total; ++i)
      if (found[i] == kNoKeyword && i != star_at && i != kwstar_at && layout.default_at[i] < 0)
        return false;
    from = found;
    if (plan) keep_plan(m, plan, layout, given, W, pairs_at, npairs, found, to_dict);
  }

  // The **kwargs dict holds references of its own to the names and values.
  Value kwargs = Value::none();
  if (layout.kwstar) {
    if (to_dict == 0) {
      kwargs = heap_alloc(heap, DictObject{});
    } else {
      // The spilled names are distinct str objects (checked when they were matched): the
      // table takes them as they are, without a lookup, with the hash each name keeps (a
      // keyword's name is a constant, hashed the first time it is used).
      DictTable table;
      table.reserve(static_cast<size_t>(__builtin_popcount(to_dict)));
      for (uint32_t j = 0; j < npairs; ++j) {
        if ((to_dict >> j & 1) == 0) continue;
        const Value key = Value::from_bits(W[pairs_at + 2 * j]);
        const Value value = Value::from_bits(W[pairs_at + 2 * j + 1]);
        const std::string& text = heap_get<StrObject>(heap, key)->text;
        incref(heap, key);
        incref(heap, value);
        table.append(DictKey{KeyStr{text}}, str_index_hash(heap, *heap_slot(heap, key), key.slot()),
                     key, value);
      }
      kwargs = heap_alloc(heap, DictObject{std::move(table)});
    }
  }

  // From here on nothing fails. The function is held while the callee's slot is released.
  incref(heap, t->function);
  // The keyword values and names leave the stack first: the parameters take their slots.
  uint64_t pair_word[kMaxBound];
  uint8_t pair_owned[kMaxBound];
  uint64_t name_word[kMaxBound];
  uint8_t name_owned[kMaxBound];
  for (uint32_t j = 0; j < npairs; ++j) {
    name_word[j] = W[pairs_at + 2 * j];
    name_owned[j] = OWN[pairs_at + 2 * j];
    pair_word[j] = W[pairs_at + 2 * j + 1];
    pair_owned[j] = OWN[pairs_at + 2 * j + 1];
    OWN[pairs_at + 2 * j] = 0;
    OWN[pairs_at + 2 * j + 1] = 0;
  }
  // The arguments beyond the positional parameters, their references moved into the tuple.
  // The tuple is built straight from the stack words, in a kept buffer of its length.
  Value star_tuple = Value::none();
  if (layout.star) {
    for (uint32_t i = moved; i < n; ++i) {
      if (!OWN[args_at + i]) incref(heap, Value::from_bits(W[args_at + i]));
      OWN[args_at + i] = 0;
    }
    star_tuple = heap_new_tuple_of_words(heap, W + args_at + moved, n - moved);
  }
  const uint64_t callee_word = W[callee_at];
  const uint8_t callee_owned = t->receiver_is_first ? 0 : OWN[callee_at];
  if (t->receiver_is_first) {
    // The receiver and the positional arguments already are the first parameters.
  } else if (t->first) {
    // A bound method's self takes the bound method's slot.
    incref(heap, *t->first);
    W[callee_at] = t->first->bits;
    OWN[callee_at] = t->first->is_handle();
  } else if (t->init) {
    // The instance waits in the class's slot; a second reference of it is the frame's self,
    // and the positional arguments move up one slot after it.
    for (uint64_t i = moved; i > 0; --i) {
      W[params_at + i] = W[args_at + i - 1];
      OWN[params_at + i] = OWN[args_at + i - 1];
    }
    const Value instance = new_plain_instance(m, Value::from_bits(callee_word));
    incref(heap, instance);
    W[callee_at] = instance.bits;
    OWN[callee_at] = 1;
    W[params_at] = instance.bits;
    OWN[params_at] = 1;
  } else {
    // A plain function: the positional arguments move down over its slot.
    for (uint64_t i = 0; i < moved; ++i) {
      W[callee_at + i] = W[args_at + i];
      OWN[callee_at + i] = OWN[args_at + i];
    }
  }
  for (size_t i = given; i < total; ++i) {
    const uint8_t j = from[i];
    if (j != kNoKeyword) {
      W[params_at + i] = pair_word[j];
      OWN[params_at + i] = pair_owned[j];
    } else if (i == star_at) {
      W[params_at + i] = star_tuple.bits;
      OWN[params_at + i] = 1;
    } else if (i == kwstar_at) {
      W[params_at + i] = kwargs.bits;
      OWN[params_at + i] = 1;
    } else {
      const size_t d = static_cast<size_t>(layout.default_at[i]);
      const Value v = i < layout.positional ? rec.defaults[d] : rec.kw_defaults[d].second;
      incref(heap, v);
      W[params_at + i] = v.bits;
      OWN[params_at + i] = v.is_handle();
    }
  }
  m.top = params_at + total;
  // Above the parameters: what the keyword names and the callee held, the top one first.
  for (uint32_t j = npairs; j > 0; --j) {
    if ((to_dict >> (j - 1) & 1) != 0 && pair_owned[j - 1])
      value_decref(heap, Value::from_bits(pair_word[j - 1]));
    if (name_owned[j - 1]) value_decref(heap, Value::from_bits(name_word[j - 1]));
  }
  if (callee_owned) value_decref(heap, Value::from_bits(callee_word));
  if (rec.shortcut != nullptr && !t->init && !layout.star && !layout.kwstar) [[unlikely]] {
    // A method with a native shortcut (the decimal module's): its answer for the bound
    // parameters replaces the call, unless they need the method.
    const Value answer = shortcut_answer(m, rec, W + params_at, total);
    if (!answer.is_unbound()) {
      truncate_stack(m, params_at);
      value_decref(heap, t->function);
      out->done = push_owned(m, answer);
      return true;
    }
  }
  out->function = t->function;
  out->code = &fn;
  out->rec = &rec;
  out->params_at = params_at;
  out->init = t->init;
  return true;
}

// A call of a plain script function (no star parameters, object parameters, found code) with
// `n` positional arguments and no keywords: they move down over the callee's slot and the
// trailing defaults follow them. False, with nothing changed, when the general binding must
// decide (too many or too few arguments, the limits).
bool bind_positional(Machine& m, uint64_t callee_at, uint32_t n, KeywordEntry* out) {
  Heap& heap = m.heap;
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = m.stack_owned;
  const Value callee = Value::from_bits(W[callee_at]);
  const FunctionObject* fo = heap_get<FunctionObject>(heap, callee);
  if (!fo || !fo->record || fo->record->has_star) return false;
  const FunctionRecord& rec = *fo->record;
  const FunctionCode* fn = rec.plain_code;
  if (!fn) {
    if (rec.module_index >= m.code_objects.size()) return false;
    const CodeObject& code = *m.code_objects[rec.module_index];
    if (rec.function_index >= code.functions.size()) return false;
    const FunctionCode& found = code.functions[rec.function_index];
    if (!found.object_params || rec.cells.size() > found.local_types.size() - found.param_count)
      return false;
    rec.plain_code = fn = &found;
  }
  const size_t params = fn->param_count;
  if (n > params || params - n > rec.defaults.size() || m.frames.size() >= kMaxFrames ||
      callee_at + fn->local_types.size() + fn->max_stack > kStackSlots)
    return false;
  // The callee's reference becomes the binding's own.
  if (!OWN[callee_at]) incref(heap, callee);
  for (uint64_t i = 0; i < n; ++i) {
    W[callee_at + i] = W[callee_at + 1 + i];
    OWN[callee_at + i] = OWN[callee_at + 1 + i];
  }
  OWN[callee_at + n] = 0;
  const size_t first_default = rec.defaults.size() - (params - n);
  for (size_t i = n; i < params; ++i) {
    const Value d = rec.defaults[first_default + (i - n)];
    incref(heap, d);
    W[callee_at + i] = d.bits;
    OWN[callee_at + i] = d.is_handle();
  }
  m.top = callee_at + params;
  out->function = callee;
  out->code = fn;
  out->rec = &rec;
  out->params_at = callee_at;
  out->init = false;
  return true;
}

// A method call of a script module's function: a call of the attribute's value, which takes the
// module's slot while it is bound; the module is back in its slot when the general path must
// decide.
[[gnu::noinline]] bool bind_module_function_call(Machine& m, uint64_t callee_at, uint32_t n,
                                                 uint32_t npairs, uint16_t name_index,
                                                 InlineCache* ic, KeywordPlan* plan,
                                                 KeywordEntry* out) {
  const Value module = Value::from_bits(m.stack_words[callee_at]);
  const std::optional<Value> callee = script_module_callee(m, ic, module, name_index);
  if (!callee || heap_kind(m.heap, *callee) != HeapKind::Function) return false;
  const uint8_t module_owned = m.stack_owned[callee_at];
  incref(m.heap, *callee);
  m.stack_words[callee_at] = callee->bits;
  m.stack_owned[callee_at] = 1;
  if ((npairs == 0 && bind_positional(m, callee_at, n, out)) ||
      bind_in_place(m, callee_at, n, npairs, false, 0, nullptr, plan, out)) {
    if (module_owned) value_decref(m.heap, module);
    return true;
  }
  value_decref(m.heap, *callee);
  m.stack_words[callee_at] = module.bits;
  m.stack_owned[callee_at] = module_owned;
  return false;
}

}  // namespace

std::optional<Value> script_module_callee(Machine& m, InlineCache* ic, Value module,
                                          uint16_t name_index) {
  const ScriptModuleObject* so = heap_get<ScriptModuleObject>(m.heap, module);
  if (!so || !so->record) return std::nullopt;
  const uint16_t index = so->record->module_index;
  if (index >= m.code_objects.size() || !m.code_objects[index]) return std::nullopt;
  const CodeObject& code = *m.code_objects[index];
  if (!code.late_defaults.empty()) return std::nullopt;
  uint32_t g = kNoModuleSpot, named = kNoModuleSpot;
  if (ic && ic->epoch == kModuleGlobalEpoch && ic->key == module.slot() && ic->owner == index) {
    ++m.inline_cache_hits;
    g = ic->index;
    named = ic->aux;
  } else {
    const std::optional<std::pair<uint32_t, uint32_t>> spot =
        script_module_attr_spot(m, index, code_name(m, m.frames.back().module, name_index));
    if (!spot) return std::nullopt;
    g = spot->first;
    named = spot->second;
    if (ic) {
      ++m.inline_cache_misses;
      ic->epoch = kModuleGlobalEpoch;
      ic->key = module.slot();
      ic->owner = index;
      ic->index = g;
      ic->aux = named;
      ic->checked = 0;
      ic->target = nullptr;
    }
  }
  // The global while it is bound, else the module's function of that name (a def the module
  // never rebinds has no global of its own).
  if (g < code.globals.size() && !code.globals[g].is_unbound()) return code.globals[g];
  if (named < code.functions_by_name.size()) return code.functions_by_name[named].second;
  return std::nullopt;
}

bool native_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index, uint8_t c,
                         VmResult<void>* out) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (npairs == 0 || m.top < m.frames.back().locals_end + needed) return false;
  const uint64_t callee_at = m.top - needed;
  const Value callee = Value::from_bits(m.stack_words[callee_at]);
  const HeapKind kind = heap_kind(m.heap, callee);
  // Exactly the callees that CALL_METHOD and CALL_OBJ hand to call_method and call_object
  // with the dict's pairs unchanged.
  if (method) {
    if (callee.is_handle() &&
        (kind == HeapKind::Instance || kind == HeapKind::Exception || kind == HeapKind::Super ||
         kind == HeapKind::Module || kind == HeapKind::ScriptModule || kind == HeapKind::Class ||
         kind == HeapKind::Generator))
      return false;
  } else if (kind == HeapKind::BoundMethod) {
    if (heap_kind(m.heap, heap_get<BoundMethodObject>(m.heap, callee)->function) == HeapKind::Function)
      return false;
  } else if (kind != HeapKind::Builtin) {
    return false;
  }
  const uint64_t pairs_at = callee_at + 1 + n;
  // The positional arguments as Values, in place for the usual few.
  Value small[8];
  std::vector<Value> large(n > 8 ? n : 0);
  Value* const values = n > 8 ? large.data() : small;
  for (uint32_t i = 0; i < n; ++i) values[i] = Value::from_bits(m.stack_words[callee_at + 1 + i]);
  const std::span<const Value> args(values, n);
  // The keywords, each a str given once (else the dict the general path builds decides). A
  // builtin value takes them in the form its binding reads, made once, in place for the
  // usual few.
  const auto gather = [&](auto* kwargs) {
    for (uint32_t j = 0; j < npairs; ++j) {
      const StrObject* key = heap_get<StrObject>(m.heap, Value::from_bits(m.stack_words[pairs_at + 2 * j]));
      if (!key) return false;
      for (uint32_t e = 0; e < j; ++e)
        if (kwargs[e].name == key->text) return false;  // the dict would keep one of them
      kwargs[j].name = key->text;
      kwargs[j].value = Value::from_bits(m.stack_words[pairs_at + 2 * j + 1]);
    }
    return true;
  };
  std::optional<VmResult<Value>> r;
  if (kind == HeapKind::Builtin && !method) {
    ValueKeyword few[4];
    std::vector<ValueKeyword> many(npairs > 4 ? npairs : 0);
    ValueKeyword* const kwargs = npairs > 4 ? many.data() : few;
    if (!gather(kwargs)) return false;
    const BuiltinId id = heap_get<BuiltinObject>(m.heap, callee)->id;
    // sorted(items, key=f) goes straight to the sort.
    if (id.variant == Builtin::Sorted && n == 1)
      r = sorted_with_keywords(m, args[0], std::span<const ValueKeyword>(kwargs, npairs));
    if (!r) r = call_builtin_keywords(m, id, args, std::span<const ValueKeyword>(kwargs, npairs));
  } else {
    std::vector<KeywordArg> kwargs(npairs);
    if (!gather(kwargs.data())) return false;
    r = method ? call_method(m, callee, code_name(m, m.frames.back().module, name_index), args, kwargs)
               : call_object(m, callee, args, kwargs);
  }
  truncate_stack(m, callee_at);
  *out = *r ? push_owned(m, **r) : VmResult<void>(vesk_pal::fail(std::move(r->error())));
  return true;
}

namespace {

// A class call whose __init__ is a data class's generated one (marked with its field plan):
// the instance is made with its fields filled from the positional arguments and the keyword
// pairs, without the __init__'s *args, **kwargs frame. False, with nothing changed, when that
// __init__ must run (a keyword it must reject, a field without a value, a factory of script
// code, a debugger attached).
bool construct_data_instance(Machine& m, uint64_t callee_at, uint32_t n, uint32_t npairs,
                             KeywordEntry* out) {
  const Value cls = Value::from_bits(m.stack_words[callee_at]);
  const std::optional<Value> init = plain_init(m, cls);
  if (!init) return false;
  const FunctionObject* fo = heap_get<FunctionObject>(m.heap, *init);
  const FunctionRecord* rec = fo ? fo->record.get() : nullptr;
  if (!rec || !rec->field_plan.is_handle()) return false;
  const size_t words = n + 2 * size_t{npairs};
  constexpr size_t kFew = 24;
  Value few[kFew];
  std::vector<Value> many(words > kFew ? words : 0);
  Value* const values = words > kFew ? many.data() : few;
  for (size_t i = 0; i < words; ++i) values[i] = Value::from_bits(m.stack_words[callee_at + 1 + i]);
  VmResult<Value> made = construct_with_fields(m, cls, *rec, std::span<const Value>(values, n),
                                               std::span<const Value>(values + n, 2 * size_t{npairs}));
  if (made && made->bits == 0) return false;
  truncate_stack(m, callee_at);
  out->done = made ? push_owned(m, *made) : VmResult<void>(vesk_pal::fail(std::move(made.error())));
  return true;
}

}  // namespace

bool bind_keyword_call(Machine& m, uint32_t npairs, bool method, uint16_t name_index, uint8_t c,
                       InlineCache* ic, KeywordPlan* plan, KeywordEntry* out) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (m.top < m.frames.back().locals_end + needed) return false;
  const uint64_t callee_at = m.top - needed;
  if (!method && heap_kind(m.heap, Value::from_bits(m.stack_words[callee_at])) == HeapKind::Class &&
      construct_data_instance(m, callee_at, n, npairs, out))
    return true;
  if (method && ic &&
      heap_kind(m.heap, Value::from_bits(m.stack_words[callee_at])) == HeapKind::ScriptModule)
    [[unlikely]]
    return bind_module_function_call(m, callee_at, n, npairs, name_index, ic, plan, out);
  return bind_in_place(m, callee_at, n, npairs, method, name_index, ic, plan, out);
}

bool spread_apply_call(Machine& m, uint64_t base, uint32_t* npairs, uint8_t* c) {
  Heap& heap = m.heap;
  uint64_t* const W = m.stack_words;
  uint8_t* const OWN = m.stack_owned;
  if (m.top != base + 4 || base < m.frames.back().locals_end) return false;
  const Value seq = Value::from_bits(W[base + 2]);
  const Value table = Value::from_bits(W[base + 3]);
  SeqItems items = nullptr;
  if (const ListObject* l = heap_get<ListObject>(heap, seq)) items = &l->items;
  else if (const TupleObject* t = heap_get<TupleObject>(heap, seq)) items = &t->items;
  const DictObject* d = heap_get<DictObject>(heap, table);
  if (!items || !d || items->size() > 64 || d->table.size() > kMaxBound) return false;
  const std::vector<DictTable::Entry>& entries = d->table.entries();
  for (const DictTable::Entry& e : entries)
    if (!heap_get<StrObject>(heap, e.key)) return false;
  const uint64_t words = items->size() + 2 * entries.size();
  if (base + 1 + words > kStackSlots) return false;
  // The callable moves down over __apply__'s slot; the items and the (name, value) pairs take
  // references of their own, and the sequence and the dict are released after them.
  const uint64_t apply_word = W[base], seq_word = W[base + 2], table_word = W[base + 3];
  const uint8_t apply_owned = OWN[base], seq_owned = OWN[base + 2], table_owned = OWN[base + 3];
  W[base] = W[base + 1];
  OWN[base] = OWN[base + 1];
  uint64_t at = base + 1;
  for (Value v : *items) {
    incref(heap, v);
    W[at] = v.bits;
    OWN[at++] = v.is_handle();
  }
  for (const DictTable::Entry& e : entries) {
    incref(heap, e.key);
    incref(heap, e.value);
    W[at] = e.key.bits;
    OWN[at++] = 1;
    W[at] = e.value.bits;
    OWN[at++] = e.value.is_handle();
  }
  for (uint64_t i = at; i < base + 4; ++i) OWN[i] = 0;
  m.top = at;
  *npairs = static_cast<uint32_t>(entries.size());
  *c = static_cast<uint8_t>(items->size() | (entries.empty() ? 0 : 0x80));
  if (table_owned) value_decref(heap, Value::from_bits(table_word));
  if (seq_owned) value_decref(heap, Value::from_bits(seq_word));
  if (apply_owned) value_decref(heap, Value::from_bits(apply_word));
  return true;
}

VmResult<void> exec_keyword_call_general(Machine& m, uint32_t npairs, bool method,
                                         uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  const uint64_t needed = uint64_t{n} + 1 + 2 * uint64_t{npairs};
  if (m.top < m.frames.back().locals_end + needed)
    return vesk_pal::fail(pyerr_new("SystemError", "调用的实参不在值栈上（VBC 有错）"));
  if (VmResult<void> done; native_keyword_call(m, npairs, method, name_index, c, &done)) return done;
  if (npairs > 0)
    if (auto built = exec_build_table(m, static_cast<uint16_t>(npairs), true); !built) return built;
  return method ? exec_call_method(m, name_index, c) : exec_call_obj(m, c);
}

}  // namespace vorara_max
