// The iteration protocol: iterators of values, one step of any iterator, StopIteration with a
// generator's return value, and script iterables collected into lists for the builtins.
#include "vorara-max/machine/iter.h"

#include "vesk-pal/text.h"

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/iter_fast.h"
#include "machine/neighbours.h"
#include "modules/collections.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A new StopIteration carrying `value` (its reference passes in) when it is not None, raised
// as the pending exception. Without `with_text` the error's message stays empty (for errors
// whose reader takes the text from the pending exception).
PyErr raise_stop_with(Machine& m, std::optional<Value> value, bool with_text = true) {
  static const uint8_t index = *builtin_exception_index("StopIteration");
  static const std::string_view kind = intern_str("StopIteration");
  std::vector<Value> args;
  std::string message;
  if (value && !value->is_none()) {
    if (with_text) message = object_str(m, *value);
    args.push_back(*value);
  }
  const Value exc = new_builtin_exception(m, index, std::move(args));
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, exc)->record;
  rec.raised = true;
  rec.raised_at = m.location;
  return raise_prepared(m, exc, kind, std::move(message));
}

bool is_pending(const Machine& m, const PyErr& err) {
  return m.has_pending_exception && !m.pending_marker.empty() &&
         err.kind.data() == m.pending_marker.data();
}

// Forgets the pending exception an error stands for, when it stands for one.
void drop_pending(Machine& m, const PyErr& err) {
  if (!is_pending(m, err)) return;
  m.has_pending_exception = false;
  value_decref(m.heap, m.pending_exception);
  m.pending_exception = Value::none();
}

// Everything iterating `v` produces, as a new list.
VmResult<Value> collect_into_list(Machine& m, Value v) {
  std::vector<Value> items;
  if (heap_kind(m.heap, v) == HeapKind::Generator) {
    // One run of the generator's frame gives every item, where a resume per item would start
    // a nested loop for each.
    VmResult<bool> collected = collect_generator(m, v, items);
    if (!collected) {
      for (Value x : items) value_decref(m.heap, x);
      return vesk_pal::fail(std::move(collected.error()));
    }
    if (*collected) {
      if (m.stop_value) {
        value_decref(m.heap, *m.stop_value);
        m.stop_value.reset();
      }
      return heap_new_list(m.heap, std::move(items));
    }
  }
  VmResult<Value> it = get_iter(m, v);
  if (!it) return it;
  for (;;) {
    VmResult<IterStep> step = iter_next(m, *it);
    if (!step) {
      for (Value x : items) value_decref(m.heap, x);
      value_decref(m.heap, *it);
      return vesk_pal::fail(std::move(step.error()));
    }
    if (!step->produced) break;
    items.push_back(step->value);
  }
  value_decref(m.heap, *it);
  // A generator that ran to its end leaves its return value; nobody asks for it here.
  if (m.stop_value) {
    value_decref(m.heap, *m.stop_value);
    m.stop_value.reset();
  }
  return heap_new_list(m.heap, std::move(items));
}

}  // namespace

const InlineCache& special_method_miss(Machine& m, InlineCache& ic, Value cls,
                                       std::string_view name) {
  ++m.inline_cache_misses;
  ic.key = cls.slot();
  ic.epoch = m.heap.class_epoch;
  ic.checked = kClassLooked;
  ic.target = nullptr;
  ic.aux = 0;
  ic.index = 0;
  if (heap_kind(m.heap, cls) != HeapKind::Class) return ic;
  const std::optional<Value> found = class_lookup(m, cls, name);
  if (!found) return ic;
  if (const FunctionObject* fo = heap_get<FunctionObject>(m.heap, *found)) {
    ic.target = fo->record.get();
    ic.aux = kSpecialFunction;
  } else if (const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, *found);
             b && binds_to_instances(m, *found)) {
    ic.target = b;
    ic.aux = kSpecialBuiltin;
    // A typed array's own item access has a path without argument binding.
    const std::span<const NativeModuleRow> table = native_module_table();
    if (b->id.variant == Builtin::Native && b->id.first < table.size() &&
        b->id.second < table[b->id.first].entries.size()) {
      const NativeFunction fn = table[b->id.first].entries[b->id.second].function;
      ic.index = fn == &collections_module::array_item    ? kArrayItem
                 : fn == &collections_module::array_store ? kArrayStore
                                                          : 0;
    }
  }
  return ic;
}

void end_next_loop(Machine& m) {
  // The frame's pc is past its FOR_ITER: the record that ends there is that instruction, and
  // its jump (checked to stay inside the code when the frame was entered) leads out of the loop.
  CallFrame& frame = m.frames.back();
  const std::vector<DecodedInstruction>& at = frame.code->at;
  const uint64_t pc = frame.pc;
  if (pc == 0 || pc >= at.size()) return;
  uint64_t start = pc - 1;
  while (start > 0 && at[start].length == 0) --start;
  const DecodedInstruction& loop = at[start];
  if (start + loop.length != pc) return;
  const auto jump = static_cast<int16_t>(loop.operand[3] | (loop.operand[4] << 8));
  frame.pc = pc + static_cast<int64_t>(jump);
}

VmResult<Value> get_iter(Machine& m, Value v) {
  if (std::optional<VmResult<Value>> r = call_special(m, v, "__iter__", {})) return std::move(*r);
  if (heap_kind(m.heap, v) == HeapKind::Class) {
    if (std::optional<VmResult<Value>> r = call_class_hook(m, v, "_vp_iter_")) {
      if (!*r) return std::move(*r);
      VmResult<Value> again = get_iter(m, **r);
      value_decref(m.heap, **r);
      return again;
    }
  }
  // A file iterates by its remaining lines wherever an iterator is asked of it (zip, unpacking,
  // the builtins), not only in a for loop.
  if (heap_kind(m.heap, v) == HeapKind::File) return iter_file(m, v);
  return make_builtin_iterator(m, v);
}

VmResult<Value> iter_file(Machine& m, Value file) {
  if (heap_kind(m.heap, file) != HeapKind::File)
    return vesk_pal::fail(pyerr_new("TypeError", "不是文件"));
  VmResult<Value> lines = file_lines(m, file);
  if (!lines) return lines;
  VmResult<Value> it = make_builtin_iterator(m, *lines);
  value_decref(m.heap, *lines);
  return it;
}

std::optional<VmResult<IterStep>> next_via_dunder(Machine& m, Value v) {
  if (!has_script_class(m.heap, v)) return std::nullopt;
  std::optional<VmResult<Value>> r = call_special(m, v, "__next__", {});
  if (!r) return std::nullopt;
  if (*r) return VmResult<IterStep>(IterStep{true, false, **r});
  if (r->error().kind == "StopIteration") {
    drop_pending(m, r->error());
    return VmResult<IterStep>(IterStep{});
  }
  return VmResult<IterStep>(vesk_pal::fail(std::move(r->error())));
}

FastStep native_object_step(Heap& heap, Value iterator, const HeapSlot& source, Value* out) {
  // The object steps by the iterator's position; its step reads only its own data and runs
  // no script code.
  const NativeObject* n = std::get<NativeHeapObject>(source.object).object.get();
  IteratorObject* it = heap_get<IteratorObject>(heap, iterator);
  if (!n || !it) return FastStep::Other;
  const NativeIterStep step = n->iterate(it->position);
  if (step.kind == NativeIterStep::Kind::End) return FastStep::End;
  if (step.kind != NativeIterStep::Kind::Item) return FastStep::Other;
  // The step may have allocated its item: the iterator's slot is found again.
  if (IteratorObject* again = heap_get<IteratorObject>(heap, iterator)) ++again->position;
  *out = step.item;
  return FastStep::Item;
}

Value ascii_char(Machine& m, unsigned char c);

FastStep text_or_table_step(Machine& m, IteratorObject& it, const HeapSlot& source, Value* out) {
  if (source.kind() == HeapKind::Str) {
    // The iterator keeps the byte offset of the next character: an ASCII one is the shared
    // one-character str, as indexing gives it, so a step allocates nothing.
    const std::string& text = std::get<StrObject>(source.object).text;
    const size_t at = static_cast<size_t>(it.extra);
    if (at >= text.size()) return FastStep::End;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) return FastStep::Other;
    ++it.position;
    it.extra = static_cast<int64_t>(at + 1);
    const Value ch = ascii_char(m, c);
    incref(m.heap, ch);
    *out = ch;
    return FastStep::Item;
  }
  // The keys by position; `extra` is the size the iteration began with.
  const DictTable& t = source.kind() == HeapKind::Dict ? std::get<DictObject>(source.object).table
                                                       : std::get<SetObject>(source.object).table;
  if (t.size() != static_cast<uint64_t>(it.extra) && it.position != kIteratorEnded)
    return FastStep::Other;
  if (it.position >= t.size()) {
    it.position = kIteratorEnded;
    return FastStep::End;
  }
  const Value key = t.entry(it.position++).key;
  incref(m.heap, key);
  *out = key;
  return FastStep::Item;
}

IterStep native_iter_step(Machine& m, Value iterator) {
  Heap& heap = m.heap;
  Value item;
  switch (fast_iter_step(m, iterator, &item)) {
    case FastStep::Item:
      return IterStep{true, false, item};
    case FastStep::End:
      return {};
    case FastStep::Other:
      break;
  }
  IteratorObject* it = heap_get<IteratorObject>(heap, iterator);
  if (!it) return {};
  const uint64_t p = it->position;
  HeapSlot* source = heap_slot(heap, it->source);
  if (!source) return {};
  IterStep out;
  switch (source->kind()) {
    case HeapKind::Str: {
      // Beside the character position the iterator keeps the byte offset of the next
      // character, so a step never scans the text.
      const std::string& text = std::get<StrObject>(source->object).text;
      const size_t at = static_cast<size_t>(it->extra);
      if (at >= text.size()) return {};
      const size_t n =
          std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
      std::string ch = text.substr(at, n);
      ++it->position;
      it->extra = static_cast<int64_t>(at + n);
      // Allocating may add a slot chunk, never move one: `it` stays valid, but is not used.
      return IterStep{true, false, heap_new_str(heap, std::move(ch))};
    }
    case HeapKind::Bytes:
    case HeapKind::ByteArray: {
      const auto& d = source->kind() == HeapKind::Bytes
                          ? std::get<BytesObject>(source->object).data
                          : std::get<ByteArrayObject>(source->object).data;
      if (p >= d.size()) {
        it->position = kIteratorEnded;
        return {};
      }
      out = IterStep{true, false, Value::small_int(d[p])};
      break;
    }
    case HeapKind::List:
    case HeapKind::Tuple: {
      const SeqItems items = source->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(source->object).items)
                                 : SeqItems(&std::get<TupleObject>(source->object).items);
      if (p >= items.size()) {
        it->position = kIteratorEnded;
        return {};
      }
      incref(heap, items[p]);
      out = IterStep{true, false, items[p]};
      break;
    }
    case HeapKind::Dict:
    case HeapKind::Set: {
      const DictTable& t = source->kind() == HeapKind::Dict
                               ? std::get<DictObject>(source->object).table
                               : std::get<SetObject>(source->object).table;
      if (t.size() != static_cast<uint64_t>(it->extra) && p != kIteratorEnded)
        return IterStep{false, true, Value::none()};
      if (p >= t.size()) {
        it->position = kIteratorEnded;
        return {};
      }
      // By position, with no compaction: a walk of a set with removed elements in it neither
      // rebuilds its index nor changes it.
      const Value key = t.entry(p).key;
      incref(heap, key);
      out = IterStep{true, false, key};
      break;
    }
    case HeapKind::Range: {
      const RangeObject r = std::get<RangeObject>(source->object);
      if (p >= range_length_of(r)) return {};
      const __int128 x = static_cast<__int128>(r.start) + static_cast<__int128>(p) * r.step;
      const int64_t v = static_cast<int64_t>(x);
      ++it->position;
      return IterStep{
          true, false, Value::fits_small_int(v) ? Value::small_int(v) : bigint_to_value(heap, BigInt(v))};
    }
    case HeapKind::Native: {
      const NativeObject* n = std::get<NativeHeapObject>(source->object).object.get();
      if (!n) return {};
      NativeIterStep step = n->iterate(p);
      if (step.kind != NativeIterStep::Kind::Item) return {};
      if (IteratorObject* again = heap_get<IteratorObject>(heap, iterator)) ++again->position;
      return IterStep{true, false, step.item};
    }
    default:
      return {};
  }
  ++it->position;
  return out;
}

PyErr changed_size_error(const Machine& m, Value iterator) {
  const IteratorObject* it = heap_get<IteratorObject>(m.heap, iterator);
  const HeapSlot* source = it ? heap_slot(m.heap, it->source) : nullptr;
  std::optional<PyErr> e = source ? changed_during_iteration(*source, *it) : std::nullopt;
  return e ? std::move(*e) : PyErr{"dictionary changed size during iteration", "RuntimeError"};
}

VmResult<IterStep> iter_next(Machine& m, Value iterator) {
  if (heap_kind(m.heap, iterator) == HeapKind::Generator) {
    VmResult<ResumeResult> r = resume_generator(m, iterator, Value::none(), ResumeMode::Send);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    return IterStep{r->yielded, false, r->value};
  }
  if (std::optional<VmResult<IterStep>> r = next_via_dunder(m, iterator)) return std::move(*r);
  const IterStep step = native_iter_step(m, iterator);
  if (step.changed) return vesk_pal::fail(changed_size_error(m, iterator));
  return step;
}

VmResult<std::vector<Value>> iterate_all(Machine& m, Value v) {
  Value it = VESK_TRY(get_iter(m, v));
  std::vector<Value> items;
  for (;;) {
    VmResult<IterStep> step = iter_next(m, it);
    if (!step) {
      value_decref(m.heap, it);
      for (Value x : items) value_decref(m.heap, x);
      return vesk_pal::fail(std::move(step.error()));
    }
    if (!step->produced) break;
    items.push_back(step->value);
  }
  value_decref(m.heap, it);
  return items;
}

PyErr raise_stop_iteration(Machine& m) {
  std::optional<Value> value = m.stop_value;
  m.stop_value.reset();
  return raise_stop_with(m, value);
}

PyErr raise_stop_iteration_for_loop(Machine& m) {
  std::optional<Value> value = m.stop_value;
  m.stop_value.reset();
  return raise_stop_with(m, value, false);
}

VmResult<std::optional<Materialized>> materialize_iterables(Machine& m,
                                                            std::span<const Value> values,
                                                            bool script_iterables) {
  auto needs_work = [&](Value v) {
    const HeapKind kind = heap_kind(m.heap, v);
    if (kind == HeapKind::Generator) return true;
    if (!script_iterables) return false;
    // A file iterates by its lines, as a for loop over it does (enumerate(f), a, b = f).
    if (kind == HeapKind::File) return true;
    if (kind == HeapKind::Class && !offers_special_methods(m.heap, v))
      return class_defines(m, v, "_vp_iter_");
    return has_special(m, v, "__iter__");
  };
  bool any = false;
  for (Value v : values) any = any || needs_work(v);
  if (!any) return std::optional<Materialized>();
  Materialized made;
  for (Value v : values) {
    if (!needs_work(v)) {
      made.values.push_back(v);
      continue;
    }
    // The library frozenset is walked as the set it holds (borrowed, as the instance is),
    // without running its __iter__ and collecting a list.
    if (const Value set = frozenset_whole_items(m, v); set.bits != 0) {
      made.values.push_back(set);
      continue;
    }
    VmResult<Value> list =
        heap_kind(m.heap, v) == HeapKind::File ? file_lines(m, v) : collect_into_list(m, v);
    if (!list) {
      release_materialized(m, made);
      return vesk_pal::fail(std::move(list.error()));
    }
    made.values.push_back(*list);
    made.lists.push_back(*list);
  }
  return std::optional<Materialized>(std::move(made));
}

void release_materialized(Machine& m, Materialized& made) {
  for (Value v : made.lists) value_decref(m.heap, v);
  made.lists.clear();
  made.values.clear();
}

VmResult<std::optional<std::vector<Value>>> materialise_iterable_args(Machine& m,
                                                                      std::span<const Value> args,
                                                                      bool ordinary) {
  VmResult<std::optional<Materialized>> made = materialize_iterables(m, args, ordinary);
  if (!made) return vesk_pal::fail(std::move(made.error()));
  if (!*made) return std::optional<std::vector<Value>>();
  std::vector<Value> out = std::move((*made)->values);
  // The lists already hold the reference the caller gets; the other values take one.
  for (size_t i = 0, l = 0; i < out.size(); ++i) {
    if (l < (*made)->lists.size() && out[i] == (*made)->lists[l])
      ++l;
    else
      incref(m.heap, out[i]);
  }
  return std::optional<std::vector<Value>>(std::move(out));
}

VmResult<std::optional<std::vector<Value>>> materialize_iterables(Machine& m,
                                                                  std::span<const Value> args) {
  return materialise_iterable_args(m, args, false);
}

VmResult<Value> builtin_iter(Machine& m, std::span<const Value> args) {
  if (args.size() != 1)
    return vesk_pal::fail(
        pyerr_new("TypeError", "iter expected 1 argument, got " + std::to_string(args.size())));
  return get_iter(m, args[0]);
}

VmResult<Value> builtin_next(Machine& m, std::span<const Value> args) {
  if (args.size() < 1 || args.size() > 2)
    return vesk_pal::fail(pyerr_new(
        "TypeError", "next expected 1 or 2 arguments, got " + std::to_string(args.size())));
  const Value it = args[0];
  const HeapKind kind = heap_kind(m.heap, it);
  const auto not_an_iterator = [&] {
    return vesk_pal::fail(
        pyerr_new("TypeError", vesk_pal::cat("'", type_name(m.heap, it), "' object is not an iterator")));
  };
  // A file is its own iterator of lines: each next() reads one, as readline() does.
  if (kind == HeapKind::File) {
    std::optional<Value> line = VESK_TRY(file_next(m, it));
    if (line) return *line;
    if (args.size() == 1) return vesk_pal::fail(raise_stop_with(m, std::nullopt));
    incref(m.heap, args[1]);
    return args[1];
  }
  if (kind != HeapKind::Generator && kind != HeapKind::Iterator && !has_script_class(m.heap, it))
    return not_an_iterator();
  if (kind != HeapKind::Generator && kind != HeapKind::Iterator) {
    std::optional<VmResult<Value>> r = call_special(m, it, "__next__", {});
    // An instance whose class has no __next__ is no iterator: it must not read as exhausted.
    if (!r) return not_an_iterator();
    // The method's own StopIteration (with its value) is the call's, unless a default
    // stands in for it.
    if (*r || args.size() == 1 || r->error().kind != "StopIteration") return std::move(*r);
    drop_pending(m, r->error());
    incref(m.heap, args[1]);
    return args[1];
  }
  VmResult<IterStep> step = iter_next(m, it);
  if (!step) return vesk_pal::fail(std::move(step.error()));
  if (step->produced) return step->value;
  if (args.size() == 2) {
    if (kind == HeapKind::Generator && m.stop_value) {
      value_decref(m.heap, *m.stop_value);
      m.stop_value.reset();
    }
    incref(m.heap, args[1]);
    return args[1];
  }
  if (kind == HeapKind::Generator) return vesk_pal::fail(raise_stop_iteration(m));
  return vesk_pal::fail(raise_stop_with(m, std::nullopt));
}

}  // namespace vorara_max
