// Calling objects: argument binding of script functions, call_object's dispatch by callee kind,
// and CALL_OBJ and CALL_METHOD, whose script callees are entered in place so that the running
// loop simply continues in them.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/binding/method_objects.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

#include <algorithm>

namespace vorara_max {

namespace {

using vorara::ExtOp;

Value new_ref(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

PyErr not_callable(const Heap& heap, Value v) {
  return pyerr_new("TypeError", vesk_pal::cat("'", type_name(heap, v), "' object is not callable"));
}

std::string positional_count_error(size_t p, size_t n) {
  return vesk_pal::cat("function takes ", std::to_string(p), " positional argument",
                       p == 1 ? "" : "s", " but ", std::to_string(n), " were given");
}

enum class BindKind : uint8_t {
  PositionalOnly,
  Positional,
  VarPositional,
  KeywordOnly,
  VarKeyword
};
struct Param {
  std::string_view name;
  BindKind kind;
};

std::vector<Param> parse_params(const std::vector<std::string>& names) {
  std::vector<Param> params;
  bool keyword_only = false;
  for (const std::string& n : names) {
    if (n == "/") {
      // Every parameter so far is positional-only: a keyword of its name goes to **kwargs.
      for (Param& p : params)
        if (p.kind == BindKind::Positional) p.kind = BindKind::PositionalOnly;
    } else if (n == "*") {
      keyword_only = true;
    } else if (n.size() >= 2 && n[0] == '*' && n[1] == '*') {
      params.push_back({std::string_view(n).substr(2), BindKind::VarKeyword});
    } else if (!n.empty() && n[0] == '*') {
      params.push_back({std::string_view(n).substr(1), BindKind::VarPositional});
      keyword_only = true;
    } else {
      params.push_back({n, keyword_only ? BindKind::KeywordOnly : BindKind::Positional});
    }
  }
  return params;
}

VmResult<BoundCall> bind_by_names(Machine& m, const FunctionRecord& rec, size_t param_count,
                                  std::span<const Value> args, std::span<const KeywordArg> kwargs) {
  const std::vector<Param> params = parse_params(rec.param_names);
  if (params.size() != param_count)
    return vesk_pal::fail(pyerr_new("SystemError", "函数对象的参数名与参数个数不符（VBC 有错）"));
  const auto is_positional = [](BindKind k) {
    return k == BindKind::PositionalOnly || k == BindKind::Positional;
  };
  size_t positional = 0;
  while (positional < params.size() && is_positional(params[positional].kind)) ++positional;
  std::optional<size_t> var_positional;
  std::optional<size_t> var_keyword;
  for (size_t i = 0; i < params.size(); ++i) {
    if (params[i].kind == BindKind::VarPositional && !var_positional) var_positional = i;
    if (params[i].kind == BindKind::VarKeyword && !var_keyword) var_keyword = i;
  }

  std::vector<std::optional<Value>> slots(params.size());  // borrowed
  std::vector<Value> extra_positional;                     // borrowed
  std::vector<const KeywordArg*> extra_keywords;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i < positional)
      slots[i] = args[i];
    else if (var_positional)
      extra_positional.push_back(args[i]);
    else
      return vesk_pal::fail(pyerr_new("TypeError", positional_count_error(positional, args.size())));
  }
  std::vector<std::string> posonly_given;  // positional-only names given as keywords
  for (const KeywordArg& k : kwargs) {
    std::optional<size_t> target;
    bool posonly_name = false;
    for (size_t i = 0; i < params.size() && !target; ++i) {
      if (params[i].name != k.name) continue;
      if (params[i].kind == BindKind::Positional || params[i].kind == BindKind::KeywordOnly)
        target = i;
      posonly_name = posonly_name || params[i].kind == BindKind::PositionalOnly;
    }
    if (target) {
      if (slots[*target])
        return vesk_pal::fail(
            pyerr_new("TypeError", "got multiple values for argument '" + k.name + "'"));
      slots[*target] = k.value;
    } else if (var_keyword) {
      extra_keywords.push_back(&k);
    } else if (posonly_name) {
      posonly_given.push_back(k.name);
    } else {
      return vesk_pal::fail(
          pyerr_new("TypeError", "got an unexpected keyword argument '" + k.name + "'"));
    }
  }
  if (!posonly_given.empty())
    return vesk_pal::fail(
        pyerr_new("TypeError", "got some positional-only arguments passed as keyword arguments: '" +
                                   vesk_pal::join(posonly_given, ", ") + "'"));
  // The defaults belong to the last parameters: a longer tuple (stored through __defaults__)
  // gives its last items.
  const size_t defaults = std::min(rec.defaults.size(), positional);
  const Value* first_default = rec.defaults.data() + (rec.defaults.size() - defaults);
  const size_t required = positional - defaults;
  for (size_t i = 0; i < params.size(); ++i) {
    if (slots[i] || i == var_positional || i == var_keyword) continue;
    if (is_positional(params[i].kind)) {
      if (i < required || i - required >= defaults)
        return vesk_pal::fail(pyerr_new(
            "TypeError", vesk_pal::cat("missing required argument: '", params[i].name, "'")));
      slots[i] = first_default[i - required];
    } else {
      for (const auto& [name, value] : rec.kw_defaults)
        if (name == params[i].name) {
          slots[i] = value;
          break;
        }
      if (!slots[i]) {
        const std::string_view name = function_qualname(m, rec);
        return vesk_pal::fail(pyerr_new(
            "TypeError", vesk_pal::cat(name, name.empty() ? "" : "() ",
                                       "missing 1 required keyword-only argument: '",
                                       params[i].name, "'")));
      }
    }
  }

  BoundCall bound;
  if (var_keyword) {
    std::vector<std::pair<Value, Value>> pairs;
    for (const KeywordArg* k : extra_keywords) pairs.emplace_back(heap_new_str(m.heap, k->name), k->value);
    VmResult<Value> dict = dict_from_pairs(m.heap, pairs);
    for (auto& p : pairs) value_decref(m.heap, p.first);
    if (!dict) return vesk_pal::fail(std::move(dict.error()));
    slots[*var_keyword] = *dict;  // this reference moves into the result below
  }
  bound.values.reserve(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    if (i == var_keyword) {
      bound.values.push_back(*slots[i]);
    } else if (i == var_positional) {
      std::vector<Value> items;
      for (Value v : extra_positional) items.push_back(new_ref(m, v));
      bound.values.push_back(heap_new_tuple(m.heap, std::move(items)));
    } else {
      bound.values.push_back(new_ref(m, *slots[i]));
    }
  }
  return bound;
}

// Positional arguments only for a function of the shape (a, b=1, *args, **kwargs), either star
// optional and no keyword-only parameters: the binding of bind_by_names without its tables,
// or false (nothing bound) for any other shape or for arguments that bind_by_names refuses,
// whose error it then gives.
bool bind_star_positional(Machine& m, const FunctionRecord& rec, size_t param_count,
                          std::span<const Value> args, BoundCall& bound) {
  const std::vector<std::string>& names = rec.param_names;
  size_t positional = 0;
  while (positional < names.size() && !names[positional].empty() && names[positional][0] != '*' &&
         names[positional] != "/")
    ++positional;
  size_t i = positional;
  const bool var_positional = i < names.size() && names[i].size() >= 2 && names[i][0] == '*' && names[i][1] != '*';
  if (var_positional) ++i;
  const bool var_keyword = i < names.size() && names[i].size() >= 3 && names[i][0] == '*' && names[i][1] == '*';
  if (var_keyword) ++i;
  if (i != names.size() || i != param_count) return false;
  const size_t n = args.size();
  const size_t defaults = std::min(rec.defaults.size(), positional);
  const Value* first_default = rec.defaults.data() + (rec.defaults.size() - defaults);
  const size_t required = positional - defaults;
  if ((n > positional && !var_positional) || n < required) return false;
  // The same order of allocations as bind_by_names: the dict of keywords, then the tuple.
  Value keywords = Value::none();
  if (var_keyword) keywords = heap_alloc(m.heap, DictObject{DictTable()});
  bound.values.reserve(param_count);
  for (size_t k = 0; k < positional; ++k)
    bound.values.push_back(new_ref(m, k < n ? args[k] : first_default[k - required]));
  if (var_positional) {
    // The tuple takes its items straight from the arguments (a wrapper's *args at each call).
    const size_t extra = n > positional ? n - positional : 0;
    for (size_t k = positional; k < n; ++k) incref(m.heap, args[k]);
    bound.values.push_back(heap_alloc(m.heap, TupleObject{TupleItems(extra ? args.data() + positional : args.data(), extra)}));
  }
  if (var_keyword) bound.values.push_back(keywords);
  return true;
}

// The arguments of a call as Values, without allocating for the usual few.
class StackArgs {
 public:
  [[gnu::always_inline]] StackArgs(const Machine& m, uint64_t from, size_t n) : n_(n) {
    if (n > kInline) large_.resize(n);
    Value* out = n > kInline ? large_.data() : small_;
    for (size_t i = 0; i < n; ++i) out[i] = Value::from_bits(m.stack_words[from + i]);
  }
  std::span<const Value> span() const { return {n_ > kInline ? large_.data() : small_, n_}; }
  operator std::span<const Value>() const { return span(); }
  const Value* begin() const { return span().data(); }
  const Value* end() const { return span().data() + n_; }

 private:
  static constexpr size_t kInline = 8;
  Value small_[kInline];
  std::vector<Value> large_;
  size_t n_;
};

std::vector<KeywordArg> keyword_dict_pairs(const Machine& m, bool flag) {
  std::vector<KeywordArg> out;
  if (!flag || m.top == 0) return out;
  const DictObject* d = heap_get<DictObject>(m.heap, Value::from_bits(m.stack_words[m.top - 1]));
  if (!d) return out;
  for (const DictTable::Entry& e : d->table.entries()) {
    const StrObject* key = heap_get<StrObject>(m.heap, e.key);
    out.push_back({key ? key->text : std::string(), e.value});
  }
  return out;
}

// Pushes a binding's values (their references pass to the stack) and enters its frame.
VmResult<void> push_and_enter(Machine& m, BoundCall& bound, uint64_t restore_top) {
  for (size_t i = 0; i < bound.values.size(); ++i) {
    if (auto pushed = push_owned(m, bound.values[i]); !pushed) {
      for (size_t j = i; j < bound.values.size(); ++j) value_decref(m.heap, bound.values[j]);
      truncate_stack(m, restore_top);
      return pushed;
    }
  }
  bound.values.clear();
  if (auto entered = enter_with_cells(m, bound.module, bound.function, bound.cells); !entered) {
    truncate_stack(m, restore_top);
    return entered;
  }
  return {};
}

// Replaces the callee slot and everything above it by the entered call of `function` with
// `self` (when given) before the arguments. The callee is held while its slots are released.
VmResult<void> enter_in_place(Machine& m, uint64_t callee_at, Value function,
                              std::optional<Value> self, std::span<const Value> args,
                              std::span<const KeywordArg> kwargs, Value keep) {
  const PrependedArgs all(self, args);
  VmResult<BoundCall> bound = bind_call_args(m, function, all, kwargs);
  if (!bound) return vesk_pal::fail(std::move(bound.error()));
  incref(m.heap, keep);  // keeps the function and its cells alive
  truncate_stack(m, callee_at);
  VmResult<void> r = push_and_enter(m, *bound, callee_at);
  value_decref(m.heap, keep);
  return r;
}

}  // namespace

Value new_plain_instance(Machine& m, Value cls) {
  return heap_new_instance(m.heap, new_ref(m, cls));
}

void release_bound_call(Machine& m, BoundCall& call) {
  for (Value v : call.values) value_decref(m.heap, v);
  call.values.clear();
}

VmResult<BoundCall> bind_call_args(Machine& m, Value callee, std::span<const Value> args,
                                   std::span<const KeywordArg> kwargs) {
  const FunctionObject* obj = heap_get<FunctionObject>(m.heap, callee);
  if (!obj || !obj->record) return vesk_pal::fail(not_callable(m.heap, callee));
  const FunctionRecord& rec = *obj->record;
  if (rec.module_index >= m.code_objects.size() ||
      rec.function_index >= m.code_objects[rec.module_index]->functions.size())
    return vesk_pal::fail(pyerr_new("SystemError", "函数对象指向不存在的函数（VBC 有错）"));
  const FunctionCode& fn = m.code_objects[rec.module_index]->functions[rec.function_index];
  const size_t p = fn.param_count;
  for (size_t i = 0; i < p; ++i)
    if (i >= fn.local_types.size() || fn.local_types[i] != kObjectType)
      return vesk_pal::fail(pyerr_new("TypeError", "写了 i32/f32 类型的函数不能当值调用"));

  VmResult<BoundCall> bound = BoundCall{};
  if (rec.param_names.empty() || (kwargs.empty() && !rec.has_star)) {
    if (!kwargs.empty())
      return vesk_pal::fail(
          pyerr_new("TypeError", "这个函数对象不知道参数名，不能用关键字实参调用"));
    const size_t n = args.size();
    const size_t d = rec.defaults.size();
    if (n > p || p > n + d) return vesk_pal::fail(pyerr_new("TypeError", positional_count_error(p, n)));
    bound->values.reserve(p);
    for (Value a : args) bound->values.push_back(new_ref(m, a));
    for (size_t i = d - (p - n); i < d; ++i) bound->values.push_back(new_ref(m, rec.defaults[i]));
  } else if (!kwargs.empty() || !bind_star_positional(m, rec, p, args, *bound)) {
    bound = bind_by_names(m, rec, p, args, kwargs);
    if (!bound) return bound;
  }
  bound->cells = rec.cells;
  bound->module = rec.module_index;
  bound->function = rec.function_index;
  return bound;
}

VmResult<Value> call_object(Machine& m, Value callee, std::span<const Value> args,
                            std::span<const KeywordArg> kwargs) {
  // A staticmethod wrapper is the function it wraps.
  for (int depth = 0; depth < 64; ++depth) {
    const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, callee);
    if (!d || d->sort != DescriptorSort::StaticMethod) break;
    callee = d->first;
  }
  switch (heap_kind(m.heap, callee)) {
    case HeapKind::Builtin:
      return call_builtin(m, heap_get<BuiltinObject>(m.heap, callee)->id, args, kwargs);
    case HeapKind::HostObject: {
      const HostPath path = heap_get<HostObjectData>(m.heap, callee)->path;
      if (path.size() < 2) break;
      if (!kwargs.empty())
        return vesk_pal::fail(pyerr_new(
            "TypeError", vesk_pal::join(path, ".") + "() 的关键字实参还不支持"));
      if (!m.host) return vesk_pal::fail(no_host_error());
      const HostPath object(path.begin(), path.end() - 1);
      HostResult<HostValue> r =
          m.host->call_object_method(m, object, path.back(), values_to_host(m, args));
      if (!r) return vesk_pal::fail(pyerr_from_host_error(m, r.error(), false));
      return from_host_value(m, std::move(*r));
    }
    case HeapKind::Native:
      // A builtin method read off a builtin value and called later (`append = out.append`)
      // is that method called on the value: no argument binding against its "__call__"
      // signature on the way. The method object is held meanwhile, so that the call may drop
      // the last other reference to it and its receiver.
      if (kwargs.empty())
        if (const NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, callee))
          if (const BoundNative* bn = native_cast<BoundNative>(n->object.get());
              bn && heap_kind(m.heap, bn->obj) != HeapKind::Native) {
            const Value receiver = bn->obj;
            // An exact list's method that is the method alone goes to it by number.
            if (list_call_is_direct(bn->list_code, args.size()) && heap_kind(m.heap, receiver) == HeapKind::List) {
              incref(m.heap, callee);
              std::optional<VmResult<Value>> r = call_list_method(m, receiver, bn->list_code, bn->name, args);
              value_decref(m.heap, callee);
              if (r) return std::move(*r);
            }
            const std::string name = bn->name;
            incref(m.heap, callee);
            VmResult<Value> r = call_method(m, receiver, name, args, {});
            value_decref(m.heap, callee);
            return r;
          }
      [[fallthrough]];
    case HeapKind::Instance:
      if (auto r = call_special_method(m, callee, "__call__", args, kwargs)) return std::move(*r);
      return vesk_pal::fail(not_callable(m.heap, callee));
    case HeapKind::Function:
      return run_nested_call(m, callee, args, kwargs);
    case HeapKind::Class: {
      const ClassRecord* rec = class_record_of(m.heap, callee);
      if (rec && heap_slot(m.heap, rec->metaclass))
        if (std::optional<Value> hook = class_lookup(m, rec->metaclass, "__call__")) {
          const Value h = new_ref(m, *hook);
          const PrependedArgs all(callee, args);
          VmResult<Value> r = call_object(m, h, all, kwargs);
          value_decref(m.heap, h);
          return r;
        }
      return call_class(m, callee, args, kwargs);
    }
    case HeapKind::BoundMethod: {
      const BoundMethodObject& b = *heap_get<BoundMethodObject>(m.heap, callee);
      const Value function = new_ref(m, b.function);
      const Value self = new_ref(m, b.self);
      const PrependedArgs all(self, args);
      VmResult<Value> r = call_object(m, function, all, kwargs);
      value_decref(m.heap, self);
      value_decref(m.heap, function);
      return r;
    }
    default:
      break;
  }
  return call_from_native(m, callee, args);
}

std::optional<TextMethod> instance_text_method(Machine& m, bool repr_mode, Value arg) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, arg);
  if (!inst || !class_record_of(m.heap, inst->cls)) return std::nullopt;
  const Value cls = inst->cls;
  std::optional<Value> fn;
  uint8_t mark = kFrameReprResult;
  if (!repr_mode) {
    fn = class_lookup(m, cls, "__str__");
    mark = kFrameStrResult;
  }
  if (!fn) {
    fn = class_lookup(m, cls, "__repr__");
    mark = kFrameReprResult;
  }
  if (!fn || heap_kind(m.heap, *fn) != HeapKind::Function) return std::nullopt;
  return TextMethod{*fn, mark};
}

namespace {

std::optional<TextMethod> plain_text_method(Machine& m, Value callee, Value arg) {
  const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, callee);
  if (!b || (b->id.variant != Builtin::Str && b->id.variant != Builtin::Repr)) return std::nullopt;
  return instance_text_method(m, b->id.variant == Builtin::Repr, arg);
}

}  // namespace

VmResult<void> exec_call_obj(Machine& m, uint8_t c) {
  const uint32_t n = c & 0x7F;
  const bool has_keywords = (c & 0x80) != 0;
  const uint64_t needed = uint64_t{n} + (has_keywords ? 1 : 0) + 1;
  if (m.top < m.frames.back().locals_end + needed)
    return vesk_pal::fail(pyerr_new("SystemError", "调用的实参不在值栈上（VBC 有错）"));
  const uint64_t callee_at = m.top - needed;
  Value callee = Value::from_bits(m.stack_words[callee_at]);
  // next() of a generator resumes its frame in the running loop, as its __next__() call does.
  if (!has_keywords && n == 1 && heap_kind(m.heap, callee) == HeapKind::Builtin &&
      heap_kind(m.heap, Value::from_bits(m.stack_words[callee_at + 1])) == HeapKind::Generator &&
      enter_next_call(m, callee_at))
    return {};
  // A class with nothing to run: its instance takes the callee's slot.
  if (n == 0 && !has_keywords && heap_kind(m.heap, callee) == HeapKind::Class &&
      class_call_is_plain(m, callee)) {
    const Value instance = new_plain_instance(m, callee);
    truncate_stack(m, callee_at);
    return push_owned(m, instance);
  }

  if (!has_keywords && heap_kind(m.heap, callee) == HeapKind::Instance && lru_cache_hit(m, callee_at, n))
    return {};

  if (!has_keywords && n <= 8) {
    if (std::optional<FastCallShape> shape = fast_call_shape(m, callee, n)) {
      const bool owned = m.stack_owned[callee_at] != 0;
      // The arguments move down over the callee's slot, so the result later takes its place.
      for (uint64_t i = callee_at; i + 1 < m.top; ++i) {
        m.stack_words[i] = m.stack_words[i + 1];
        m.stack_owned[i] = m.stack_owned[i + 1];
      }
      m.stack_owned[--m.top] = 0;
      VmResult<void> r = call_function_fast(m, callee, *shape);
      if (owned) value_decref(m.heap, callee);
      return r;
    }
    if (n == 1)
      if (std::optional<TextMethod> text = plain_text_method(m, callee, Value::from_bits(m.stack_words[callee_at + 1])))
        if (std::optional<FastCallShape> shape = fast_call_shape(m, text->function, 1)) {
          const Value function = new_ref(m, text->function);
          const bool owned = m.stack_owned[callee_at] != 0;
          // The instance moves down over the builtin's slot and becomes the method's self.
          m.stack_words[callee_at] = m.stack_words[callee_at + 1];
          m.stack_owned[callee_at] = m.stack_owned[callee_at + 1];
          m.stack_owned[--m.top] = 0;
          VmResult<void> r = call_function_fast(m, function, *shape);
          value_decref(m.heap, function);
          if (owned) value_decref(m.heap, callee);
          if (r) m.frames.back().is_init = text->mark;
          return r;
        }
    // An instance whose class's __call__ is a plain function: the instance in the callee's
    // slot already is that function's first argument, and the result takes the slot.
    if (heap_kind(m.heap, callee) == HeapKind::Instance)
      if (const InstanceObject* inst = heap_get<InstanceObject>(m.heap, callee);
          class_record_of(m.heap, inst->cls))
        if (std::optional<Value> call = class_lookup(m, inst->cls, "__call__");
            call && heap_kind(m.heap, *call) == HeapKind::Function)
          if (std::optional<FastCallShape> shape = fast_call_shape(m, *call, n + 1)) {
            const Value function = new_ref(m, *call);
            VmResult<void> r = call_function_fast(m, function, *shape);
            value_decref(m.heap, function);
            return r;
          }
    const std::optional<Value> plain = plain_init(m, callee);
    if (const std::optional<Value>& init = plain; init && m.top < kStackSlots) {
      if (std::optional<FastCallShape> shape = fast_call_shape(m, *init, n + 1)) {
        const Value function = new_ref(m, *init);
        const bool owned = m.stack_owned[callee_at] != 0;
        const Value instance = new_plain_instance(m, callee);
        for (uint64_t i = m.top; i > callee_at + 1; --i) {
          m.stack_words[i] = m.stack_words[i - 1];
          m.stack_owned[i] = m.stack_owned[i - 1];
        }
        incref(m.heap, instance);
        m.stack_words[callee_at] = instance.bits;
        m.stack_owned[callee_at] = 1;
        m.stack_words[callee_at + 1] = instance.bits;
        m.stack_owned[callee_at + 1] = 1;
        ++m.top;
        VmResult<void> r = call_function_fast(m, function, *shape);
        value_decref(m.heap, function);
        if (owned) value_decref(m.heap, callee);
        if (r) m.frames.back().is_init = 1;
        return r;
      }
    }
    // A class whose call is its script __new__'s call: the class in the callee's slot is
    // already that function's first argument, and its result takes the slot.
    // (A class with a plain __init__ has no __new__ along its order.)
    if (std::optional<Value> ctor = plain ? std::nullopt : plain_new(m, callee))
      if (std::optional<FastCallShape> shape = fast_call_shape(m, *ctor, n + 1)) {
        const Value function = new_ref(m, *ctor);
        VmResult<void> r = call_function_fast(m, function, *shape);
        value_decref(m.heap, function);
        return r;
      }
    // A class with a script __new__ and an __init__: the call stays where it is, a word
    // counting its arguments goes above it, and __new__ is entered over a copy of it.
    if (std::optional<Value> ctor = plain ? std::nullopt : plain_new_with_init(m, callee);
        ctor && m.top + n + 2 <= kStackSlots)
      if (std::optional<FastCallShape> shape = fast_call_shape(m, *ctor, n + 1)) {
        const Value function = new_ref(m, *ctor);
        uint64_t at = m.top;
        m.stack_words[at] = Value::small_int(static_cast<int32_t>(n)).bits;
        m.stack_owned[at++] = 0;
        for (uint64_t i = callee_at; i <= callee_at + n; ++i) {
          const Value v = Value::from_bits(m.stack_words[i]);
          incref(m.heap, v);
          m.stack_words[at] = v.bits;
          m.stack_owned[at++] = v.is_handle() ? 1 : 0;
        }
        m.top = at;
        VmResult<void> r = call_function_fast(m, function, *shape);
        value_decref(m.heap, function);
        if (r) m.frames.back().is_init = kFrameNewThenInit;
        return r;
      }
  }

  const StackArgs args(m, callee_at + 1, n);
  const std::vector<KeywordArg> kwargs = keyword_dict_pairs(m, has_keywords);
  // Script callees are entered in place, so the loop goes on in them without nesting.
  switch (heap_kind(m.heap, callee)) {
    case HeapKind::Function:
      return enter_in_place(m, callee_at, callee, std::nullopt, args, kwargs, callee);
    case HeapKind::BoundMethod: {
      const BoundMethodObject& b = *heap_get<BoundMethodObject>(m.heap, callee);
      if (heap_kind(m.heap, b.function) == HeapKind::Function)
        return enter_in_place(m, callee_at, b.function, b.self, args, kwargs, callee);
      break;
    }
    case HeapKind::Instance:
      // An instance whose class's __call__ is a plain function: that function with the
      // instance first, entered as a method call is (the instance keeps its class alive).
      if (const InstanceObject* inst = heap_get<InstanceObject>(m.heap, callee);
          inst && class_record_of(m.heap, inst->cls))
        if (std::optional<Value> call = class_lookup(m, inst->cls, "__call__");
            call && heap_kind(m.heap, *call) == HeapKind::Function)
          return enter_in_place(m, callee_at, *call, callee, args, kwargs, callee);
      break;
    case HeapKind::Class:
      if (std::optional<Value> init = plain_init(m, callee)) {
        // The instance waits in the callee's slot below the __init__ frame; RET of that frame
        // leaves it there as the call's value.
        const Value instance = new_plain_instance(m, callee);
        const PrependedArgs all(instance, args);
        VmResult<BoundCall> bound = bind_call_args(m, *init, all, kwargs);
        if (!bound) {
          value_decref(m.heap, instance);
          return vesk_pal::fail(std::move(bound.error()));
        }
        const Value function = new_ref(m, *init);
        truncate_stack(m, callee_at);
        VmResult<void> r = push_owned(m, instance);
        if (r) {
          r = push_and_enter(m, *bound, callee_at);  // a failure releases the instance's slot
        } else {
          value_decref(m.heap, instance);
          release_bound_call(m, *bound);
        }
        value_decref(m.heap, function);
        if (r) m.frames.back().is_init = 1;
        return r;
      }
      if (std::optional<Value> ctor = plain_new(m, callee))
        return enter_in_place(m, callee_at, *ctor, callee, args, kwargs, *ctor);
      break;
    default:
      break;
  }
  VmResult<Value> r = call_object(m, callee, args, kwargs);
  truncate_stack(m, callee_at);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return push_owned(m, *r);
}

VmResult<void> finish_new_then_init(Machine& m, uint64_t start, Value made) {
  const uint64_t n = static_cast<uint64_t>(Value::from_bits(m.stack_words[start - 1]).as_small_int());
  const uint64_t base = start - 2 - n;
  const Value cls = Value::from_bits(m.stack_words[base]);
  m.top = start - 1;  // the count owns nothing
  // __new__ may have made something else: only an instance of the class is initialised, by
  // the class's own __init__, as the class call does.
  std::optional<Value> init;
  if (class_mro_contains(m.heap, made, cls)) init = class_lookup(m, cls, "__init__");
  if (!init) {
    truncate_stack(m, base);
    return push_owned(m, made);
  }
  const Value function = new_ref(m, *init);
  // The instance replaces the class in the callee's slot and comes again as self before the
  // arguments, which move up one slot (into the count's).
  uint64_t* const words = m.stack_words;
  uint8_t* const owned = m.stack_owned;
  for (uint64_t i = base + n; i > base; --i) {
    words[i + 1] = words[i];
    owned[i + 1] = owned[i];
  }
  const bool class_owned = owned[base] != 0;
  words[base] = made.bits;
  owned[base] = made.is_handle() ? 1 : 0;
  incref(m.heap, made);
  words[base + 1] = made.bits;
  owned[base + 1] = made.is_handle() ? 1 : 0;
  m.top = base + n + 2;
  // The instance holds its class (or a subclass holding it) from here on.
  if (class_owned) value_decref(m.heap, cls);
  if (std::optional<FastCallShape> shape = fast_call_shape(m, function, static_cast<uint32_t>(n + 1))) {
    VmResult<void> r = call_function_fast(m, function, *shape);
    value_decref(m.heap, function);
    if (r) m.frames.back().is_init = 1;
    return r;
  }
  std::vector<Value> all;
  all.reserve(n + 1);
  for (uint64_t k = base + 1; k < base + n + 2; ++k) all.push_back(Value::from_bits(words[k]));
  VmResult<Value> r = call_object(m, function, all, {});
  value_decref(m.heap, function);
  truncate_stack(m, base + 1);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  if (!r->is_none()) {
    value_decref(m.heap, *r);
    return vesk_pal::fail(pyerr_new("TypeError", "__init__() should return None"));
  }
  return {};
}

namespace {
// truncate_stack for a call's few slots, in line.
inline void release_stack_above(Machine& m, uint64_t height) {
  for (uint64_t i = m.top; i > height; --i)
    if (m.stack_owned[i - 1]) {
      m.stack_owned[i - 1] = 0;
      value_decref(m.heap, Value::from_bits(m.stack_words[i - 1]));
    }
  if (height < m.top) m.top = height;
}
}  // namespace

VmResult<void> exec_module_call(Machine& m, InlineCache& ic, uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  if ((c & 0x80) != 0 || m.top < m.frames.back().locals_end + n + 1)
    return exec_call_method(m, name_index, c);
  const uint64_t receiver_at = m.top - n - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  const ModuleObject* mod = heap_get<ModuleObject>(m.heap, receiver);
  if (!mod) return exec_call_method(m, name_index, c);
  if (ic.epoch != kModuleCallEpoch || ic.key != receiver.slot()) {
    // What the name answers on this module: a row of the function modules, else the module's
    // own attribute when it is a native function; anything else takes the general path.
    ++m.inline_cache_misses;
    const std::string_view name = code_name(m, m.frames.back().module, name_index);
    ic.epoch = kModuleCallEpoch;
    ic.key = receiver.slot();
    ic.aux = kModuleCallGeneral;
    if (std::optional<BuiltinId> row = module_function_from_name(mod->name, name)) {
      ic.aux = kModuleCallRow;
      ic.index = row->first;
    } else if (std::optional<uint16_t> native = find_native_module(mod->name);
               native && name != "__name__") {
      // As the module's attribute read: a row whose function is not built yet is none.
      const std::vector<Signature>& sigs = native_signature_table()[*native];
      for (size_t i = 0; i < sigs.size(); ++i)
        if (sigs[i].name == name) {
          if (native_module_table()[*native].entries[i].function) {
            ic.aux = kModuleCallNative;
            ic.index = *native;
            ic.owner = static_cast<uint32_t>(i);
            ic.target = &sigs[i];
          }
          break;
        }
    }
  } else {
    ++m.inline_cache_hits;
  }
  if (ic.aux == kModuleCallGeneral) return exec_call_method(m, name_index, c);
  const StackArgs args(m, receiver_at + 1, n);
  // A generator argument may have to become a list first: the general path decides.
  for (Value a : args)
    if (heap_kind(m.heap, a) == HeapKind::Generator) return exec_call_method(m, name_index, c);
  if (ic.aux == kModuleCallNative) {
    // The row's entry and its signature never change once the table is built.
    VmResult<Value> r =
        call_native_entry(m, native_module_table()[ic.index].entries[ic.owner],
                          *static_cast<const Signature*>(ic.target), args, {});
    release_stack_above(m, receiver_at);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    // The module's slot is free again: the result takes it.
    m.stack_words[m.top] = r->bits;
    m.stack_owned[m.top++] = r->is_handle() ? 1 : 0;
    return {};
  }
  std::optional<VmResult<Value>> r = call_module_function(m, static_cast<uint16_t>(ic.index), args, {});
  if (!r) return exec_call_method(m, name_index, c);
  truncate_stack(m, receiver_at);
  if (!*r) return vesk_pal::fail(std::move(r->error()));
  return push_owned(m, **r);
}

VmResult<void> exec_str_method_call(Machine& m, uint8_t method, uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  if ((c & 0x80) != 0 || m.top < m.frames.back().locals_end + n + 1)
    return exec_call_method(m, name_index, c);
  const uint64_t receiver_at = m.top - n - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  if (heap_kind(m.heap, receiver) != HeapKind::Str) return exec_call_method(m, name_index, c);
  const StackArgs args(m, receiver_at + 1, n);
  // A generator argument becomes a list first, and join walks a script iterable through its
  // own protocol and a file by its lines: the general path decides those.
  for (Value a : args) {
    // A text, the usual argument, is neither; its kind is read once.
    const HeapKind kind = heap_kind(m.heap, a);
    if (kind == HeapKind::Str) continue;
    if (kind == HeapKind::Generator || kind == HeapKind::File || has_script_class(m.heap, a))
      return exec_call_method(m, name_index, c);
  }
  VmResult<Value> r = call_str_method(m, receiver, static_cast<StrMethod>(method), args, {});
  release_stack_above(m, receiver_at);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  // The receiver's slot is free again: the result takes it.
  m.stack_words[m.top] = r->bits;
  m.stack_owned[m.top++] = r->is_handle() ? 1 : 0;
  return {};
}

namespace {
// append(x), insert(i, x) and pop([i]) with a small int i (in range for pop), the usual shapes
// of a list's calls, worked on the items where they are: the call's result (pop's item keeps
// the list's reference), or nullopt, with nothing changed, for every other call, which the
// list's method answers, errors included.
std::optional<Value> list_call_in_place(Heap& heap, ListObject& list, ListMethodCode code,
                                        const Value* args, uint32_t n) {
  std::vector<Value>& items = list.items;
  const int64_t size = static_cast<int64_t>(items.size());
  if (code == ListMethodCode::Append && n == 1) {
    incref(heap, args[0]);
    items.push_back(args[0]);
    return Value::none();
  }
  if (code == ListMethodCode::Insert && n == 2 && args[0].is_small_int()) {
    const int64_t i = args[0].as_small_int();
    const int64_t at = i < 0 ? std::max<int64_t>(i + size, 0) : std::min(i, size);
    incref(heap, args[1]);
    items.insert(items.begin() + at, args[1]);
    return Value::none();
  }
  if (code == ListMethodCode::Pop && size > 0 && (n == 0 || args[0].is_small_int())) {
    int64_t at = n == 0 ? size - 1 : args[0].as_small_int();
    if (at < 0) at += size;
    if (at >= 0 && at < size) {
      const Value item = items[static_cast<size_t>(at)];
      items.erase(items.begin() + at);
      return item;
    }
  }
  return std::nullopt;
}
}  // namespace

VmResult<void> exec_list_method_call(Machine& m, ListMethodCode method, uint16_t name_index, uint8_t c) {
  constexpr uint32_t kDirectArgs = 4;
  const uint32_t n = c & 0x7F;
  if ((c & 0x80) != 0 || n > kDirectArgs || !list_call_is_direct(method, n) ||
      m.top < m.frames.back().locals_end + n + 1)
    return exec_call_method(m, name_index, c);
  const uint64_t receiver_at = m.top - n - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  if (heap_kind(m.heap, receiver) != HeapKind::List) return exec_call_method(m, name_index, c);
  Value args[kDirectArgs];
  for (uint32_t i = 0; i < n; ++i) args[i] = Value::from_bits(m.stack_words[receiver_at + 1 + i]);
  std::optional<VmResult<Value>> r = call_list_method(
      m, receiver, method, code_name(m, m.frames.back().module, name_index), {args, n});
  if (!r) return exec_call_method(m, name_index, c);
  release_stack_above(m, receiver_at);
  if (!*r) return vesk_pal::fail(std::move(r->error()));
  // The receiver's slot is free again: the result takes it.
  m.stack_words[m.top] = (*r)->bits;
  m.stack_owned[m.top++] = (*r)->is_handle() ? 1 : 0;
  return {};
}

BoundListCall exec_bound_list_method(Machine& m, uint64_t callee_at, uint32_t n, PyErr* err) {
  constexpr uint32_t kDirectArgs = 4;
  const NativeHeapObject* held = heap_get<NativeHeapObject>(m.heap, Value::from_bits(m.stack_words[callee_at]));
  const BoundNative* bn = held ? native_cast<BoundNative>(held->object.get()) : nullptr;
  if (!bn || n > kDirectArgs || callee_at + n + 1 != m.top || !list_call_is_direct(bn->list_code, n) ||
      heap_kind(m.heap, bn->obj) != HeapKind::List)
    return BoundListCall::Other;
  Value args[kDirectArgs];
  for (uint32_t i = 0; i < n; ++i) args[i] = Value::from_bits(m.stack_words[callee_at + 1 + i]);
  if (ListObject* list = heap_get<ListObject>(m.heap, bn->obj))
    if (const std::optional<Value> done = list_call_in_place(m.heap, *list, bn->list_code, args, n)) {
      release_stack_above(m, callee_at);
      m.stack_words[m.top] = done->bits;
      m.stack_owned[m.top++] = done->is_handle() ? 1 : 0;
      return BoundListCall::Done;
    }
  // The callee's slot holds the bound method, and so its list, until the call is done.
  std::optional<VmResult<Value>> r = call_list_method(m, bn->obj, bn->list_code, bn->name, {args, n});
  if (!r) return BoundListCall::Other;
  release_stack_above(m, callee_at);
  if (!*r) {
    *err = std::move(r->error());
    return BoundListCall::Failed;
  }
  m.stack_words[m.top] = (*r)->bits;
  m.stack_owned[m.top++] = (*r)->is_handle() ? 1 : 0;
  return BoundListCall::Done;
}

bool set_element_method(Heap& heap, DictTable& table, BuiltinMethodCode method, Value item) {
  if (!plain_key_value(heap, item)) return false;
  if (method == BuiltinMethodCode::Add) {
    // A new element may equal an instance key by that key's __eq__: the method asks it.
    if (!heap.registry.empty() && !has_no_equal_instance_key(heap, item) &&
        !dict_lookup(heap, table, item).position)
      return false;
    return dict_store(heap, table, item, Value::none());
  }
  const DictLookup found = dict_lookup(heap, table, item);
  if (!found.hashable) return false;
  if (!found.position) return method == BuiltinMethodCode::Discard;
  const DictTable::Entry e = table.remove(*found.position);
  value_decref(heap, e.key);
  value_decref(heap, e.value);
  return true;
}

namespace {
// A builtin method of the builtin value `wrapped` that an instance of a builtin's subclass
// wraps, run on that value with the `n` arguments above the receiver at `receiver_at`, the
// call's result replacing them: what reading the method (bound to the wrapped value) and
// calling it would do. Nullopt, with nothing changed, when the value has no such method.
std::optional<VmResult<void>> call_on_wrapped_value(Machine& m, Value wrapped, std::string_view name,
                                                    uint64_t receiver_at, uint32_t n) {
  const HeapKind wk = heap_kind(m.heap, wrapped);
  const bool builtin_value = wk == HeapKind::List || wk == HeapKind::Dict || wk == HeapKind::Set ||
                             wk == HeapKind::Str || wk == HeapKind::Tuple || wk == HeapKind::Bytes ||
                             wk == HeapKind::ByteArray;
  if (!builtin_value || !builtin_method_names(type_name(m.heap, wrapped), name)) return std::nullopt;
  // The wrapped value is held meanwhile, as the bound method would hold it.
  const Value w = new_ref(m, wrapped);
  const StackArgs args(m, receiver_at + 1, n);
  VmResult<Value> r = call_method(m, w, name, args, {});
  value_decref(m.heap, w);
  truncate_stack(m, receiver_at);
  if (!r) return VmResult<void>(vesk_pal::fail(std::move(r.error())));
  return push_owned(m, *r);
}
}  // namespace

VmResult<void> exec_wrapped_method_call(Machine& m, uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  if ((c & 0x80) != 0 || m.top < m.frames.back().locals_end + n + 1) return exec_call_method(m, name_index, c);
  const uint64_t receiver_at = m.top - n - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  const Value* wrapped = wrapped_vp_value(m.heap, receiver);
  const std::string_view name = code_name(m, m.frames.back().module, name_index);
  if (!wrapped || *wrapped == receiver || (name.starts_with("__") && name.ends_with("__")))
    return exec_call_method(m, name_index, c);
  // append, insert and pop, the commonest calls on a list subclass, in place on the list.
  constexpr uint32_t kDirectArgs = 2;
  if (ListObject* list = heap_get<ListObject>(m.heap, *wrapped); list && n <= kDirectArgs) {
    Value args[kDirectArgs];
    for (uint32_t i = 0; i < n; ++i) args[i] = Value::from_bits(m.stack_words[receiver_at + 1 + i]);
    if (const std::optional<Value> done = list_call_in_place(m.heap, *list, list_method_code(name), args, n)) {
      truncate_stack(m, receiver_at);
      return push_owned(m, *done);
    }
  }
  if (std::optional<VmResult<void>> r = call_on_wrapped_value(m, *wrapped, name, receiver_at, n))
    return std::move(*r);
  return exec_call_method(m, name_index, c);
}

VmResult<void> exec_call_method(Machine& m, uint16_t name_index, uint8_t c) {
  const uint32_t n = c & 0x7F;
  const bool has_keywords = (c & 0x80) != 0;
  const uint64_t needed = uint64_t{n} + (has_keywords ? 1 : 0) + 1;
  if (m.top < m.frames.back().locals_end + needed)
    return vesk_pal::fail(pyerr_new("SystemError", "调用的实参不在值栈上（VBC 有错）"));
  const uint64_t receiver_at = m.top - needed;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  const std::string_view name = code_name(m, m.frames.back().module, name_index);
  // set.add(x), set.discard(x) and set.remove(x) of an exact set with an element that hashes
  // without script code and needs no hash registered: done where the set stands, with no
  // method looked up and no arguments bound. A failing one (unhashable, or absent for
  // remove) takes the general path, which raises.
  if (n == 1 && !has_keywords)
    if (SetObject* set = heap_get<SetObject>(m.heap, receiver)) {
      const BuiltinMethodCode method = builtin_method_code(name);
      if ((method == BuiltinMethodCode::Add || method == BuiltinMethodCode::Discard ||
           method == BuiltinMethodCode::Remove) &&
          set_element_method(m.heap, set->table, method, Value::from_bits(m.stack_words[receiver_at + 1]))) {
        release_stack_above(m, receiver_at);
        m.stack_words[m.top] = Value::none().bits;
        m.stack_owned[m.top++] = 0;
        return {};
      }
    }
  // send() and __next__() of a generator resume its frame in the running loop.
  if (!has_keywords && heap_kind(m.heap, receiver) == HeapKind::Generator &&
      enter_generator_call(m, receiver_at, name, n))
    return {};

  // A script method found on the instance's class is entered directly: with plain positional
  // arguments the receiver and the arguments already form its parameters.
  std::optional<Value> method;
  // Whether the class lookup below ran (and found `method`, or nothing), so that the general
  // path does not search the class for the name again.
  bool class_looked = false;
  if (const InstanceObject* inst = heap_get<InstanceObject>(m.heap, receiver); inst)
    if (const ClassRecord* rec = class_record_of(m.heap, inst->cls);
        rec && !rec->has_getattribute && !find_attr_entry(inst->attrs, name)) {
      method = class_lookup(m, inst->cls, name);
      class_looked = true;
      // A builtin method of the value an instance of a builtin's subclass wraps (a list
      // subclass's append or pop), which no class of its order defines: the attribute read
      // would bind it to the wrapped value and the call run it there, so it runs there at
      // once.
      if (!method && !has_keywords && !(name.starts_with("__") && name.ends_with("__")))
        if (const Value* wrapped = wrapped_vp_value(m.heap, receiver); wrapped && *wrapped != receiver) {
          if (std::optional<VmResult<void>> r = call_on_wrapped_value(m, *wrapped, name, receiver_at, n))
            return std::move(*r);
        }
    }
  if (method && heap_kind(m.heap, *method) == HeapKind::Function) {
    const Value function = *method;
    if (!has_keywords && n <= 8)
      if (std::optional<FastCallShape> shape = fast_call_shape(m, function, n + 1)) {
        incref(m.heap, function);
        VmResult<void> r = call_function_fast(m, function, *shape);
        value_decref(m.heap, function);
        return r;
      }
    const StackArgs args(m, receiver_at + 1, n);
    const std::vector<KeywordArg> kwargs = keyword_dict_pairs(m, has_keywords);
    incref(m.heap, function);
    VmResult<void> r = enter_in_place(m, receiver_at, function, receiver, args, kwargs, function);
    value_decref(m.heap, function);
    return r;
  }

  // super().name(...) finding a script function: the instance takes the super object's slot
  // as the receiver, and the call goes on as a method call on it, with no bound method made.
  if (heap_kind(m.heap, receiver) == HeapKind::Super) {
    bool plain = true;
    for (uint32_t i = 0; i < n && plain; ++i)
      plain = heap_kind(m.heap, Value::from_bits(m.stack_words[receiver_at + 1 + i])) != HeapKind::Generator;
    if (std::optional<Value> found = plain ? super_plain_method(m, receiver, name) : std::nullopt) {
      const Value function = *found;
      const Value self = heap_get<SuperObject>(m.heap, receiver)->second;
      incref(m.heap, function);
      incref(m.heap, self);
      const bool owned = m.stack_owned[receiver_at] != 0;
      m.stack_words[receiver_at] = self.bits;
      m.stack_owned[receiver_at] = self.is_handle() ? 1 : 0;
      if (owned) value_decref(m.heap, receiver);
      VmResult<void> r;
      std::optional<FastCallShape> shape;
      if (!has_keywords && n <= 8) shape = fast_call_shape(m, function, n + 1);
      if (shape) {
        r = call_function_fast(m, function, *shape);
      } else {
        const StackArgs args(m, receiver_at + 1, n);
        const std::vector<KeywordArg> kwargs = keyword_dict_pairs(m, has_keywords);
        r = enter_in_place(m, receiver_at, function, self, args, kwargs, function);
      }
      value_decref(m.heap, function);
      return r;
    }
    // super().__init__(...) that no class after the defining one has: the base __init__
    // (object's, a builtin exception's, a builtin container's) runs on the instance at once,
    // without the bound method the general read makes for it to be called once.
    if (plain && !has_keywords && n < 8 && name == "__init__" && !super_has_entry(m, receiver, name)) {
      Value all[8];
      all[0] = heap_get<SuperObject>(m.heap, receiver)->second;  // the super object holds it
      for (uint32_t i = 0; i < n; ++i) all[i + 1] = Value::from_bits(m.stack_words[receiver_at + 1 + i]);
      VmResult<Value> r = base_init(m, machine_object_calls(m), std::span<const Value>(all, n + 1), {});
      truncate_stack(m, receiver_at);
      if (!r) return vesk_pal::fail(std::move(r.error()));
      return push_owned(m, *r);
    }
  }

  const StackArgs args(m, receiver_at + 1, n);
  const std::vector<KeywordArg> kwargs = keyword_dict_pairs(m, has_keywords);
  // Receivers whose method calls are an attribute read and a call (modules, classes, super
  // objects, instances whose class has the name): a script function found that way is entered
  // in place too.
  const HeapKind kind = heap_kind(m.heap, receiver);
  // A function module's function (math.sqrt(x) …) goes straight to the module dispatcher
  // unless a generator argument must become a list first.
  if (kind == HeapKind::Module) {
    bool plain = true;
    for (Value a : args) plain = plain && heap_kind(m.heap, a) != HeapKind::Generator;
    if (plain)
      if (std::optional<VmResult<Value>> r = call_module_function_named(
              m, heap_get<ModuleObject>(m.heap, receiver)->name, name, args, kwargs)) {
        truncate_stack(m, receiver_at);
        if (!*r) return vesk_pal::fail(std::move(r->error()));
        return push_owned(m, **r);
      }
  }
  bool read_then_call = kind == HeapKind::ScriptModule || kind == HeapKind::Class;
  if (kind == HeapKind::Super) {
    read_then_call = true;
    for (Value a : args) read_then_call = read_then_call && heap_kind(m.heap, a) != HeapKind::Generator;
  }
  if (kind == HeapKind::Instance || kind == HeapKind::Exception) {
    const Value cls = class_of(m.heap, receiver);
    read_then_call = class_looked ? method.has_value()
                                  : class_record_of(m.heap, cls) && class_lookup(m, cls, name);
  }
  if (read_then_call) {
    VmResult<Value> attr = get_attr(m, receiver, name);
    if (!attr) {
      truncate_stack(m, receiver_at);
      return vesk_pal::fail(std::move(attr.error()));
    }
    const Value a = *attr;
    std::optional<VmResult<void>> entered;
    if (heap_kind(m.heap, a) == HeapKind::Function) {
      entered = enter_in_place(m, receiver_at, a, std::nullopt, args, kwargs, a);
    } else if (const BoundMethodObject* b = heap_get<BoundMethodObject>(m.heap, a);
               b && heap_kind(m.heap, b->function) == HeapKind::Function) {
      entered = enter_in_place(m, receiver_at, b->function, b->self, args, kwargs, a);
    }
    if (entered) {
      value_decref(m.heap, a);
      return std::move(*entered);
    }
    VmResult<Value> r = call_object(m, a, args, kwargs);
    value_decref(m.heap, a);
    truncate_stack(m, receiver_at);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    return push_owned(m, *r);
  }
  VmResult<Value> r = call_method(m, receiver, name, args, kwargs);
  truncate_stack(m, receiver_at);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return push_owned(m, *r);
}

}  // namespace vorara_max
