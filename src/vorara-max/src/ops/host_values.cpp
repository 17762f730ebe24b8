// to_host_value, host_object_attr, find_qualified_function and code_name_at.
#include "vorara-max/ops/host_values.h"

#include <unordered_map>
#include <vector>

#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace {

// One step of the walk: convert `value` into `*target`, or (exit) leave container `value`.
struct Step {
  Value value;
  // Points into the result tree being built; null on exit steps, which write nothing.
  HostValue* target = nullptr;
  bool exit = false;
};

}  // namespace

// Walks the value with an explicit work list instead of recursion, so deep nesting does not use up
// the C++ stack. Each step fills a slot that its parent container has already allocated.
HostValue to_host_value(const Machine& m, Value root) {
  const Heap& heap = m.heap;
  HostValue result;
  std::vector<Step> work{{root, &result, false}};
  std::unordered_map<uint32_t, uint32_t> on_path;  // containers being converted, by slot
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    const Value v = step.value;
    if (step.exit) {
      // The exit step was pushed below the container's children, so it is popped once they are all
      // done. In [x, x] the first x has therefore left the path before the second is reached, and
      // both are converted in full; only real cycles are cut.
      if (--on_path[v.slot()] == 0) on_path.erase(v.slot());
      continue;
    }
    HostValue& out = *step.target;
    if (v.is_float()) {
      out.v = v.as_double();
      continue;
    }
    // None writes nothing: the target keeps its default-constructed state.
    if (v.is_none()) continue;
    if (v.is_bool()) {
      out.v = v.as_bool();
      continue;
    }
    if (v.is_small_int()) {
      out.v = BigInt(v.as_small_int());
      continue;
    }
    const HeapSlot* slot = heap_slot(heap, v);
    // A value that is neither an immediate handled above nor backed by a heap slot is passed on as
    // its text.
    if (!slot) {
      out.v = value_str(heap, v);
      continue;
    }
    const HeapObject& o = slot->object;
    SeqItems items = nullptr;
    if (const auto* s = std::get_if<StrObject>(&o)) {
      out.v = s->text;
    } else if (const auto* b = std::get_if<BigIntObject>(&o)) {
      out.v = b->value;
    } else if (const auto* by = std::get_if<BytesObject>(&o)) {
      out.v = HostValue::Bytes{by->data};
    } else if (const auto* ba = std::get_if<ByteArrayObject>(&o)) {
      out.v = HostValue::Bytes{ba->data};
    } else if (const auto* h = std::get_if<HostObjectData>(&o)) {
      out.v = HostValue::Host{h->path};
    } else if (const auto* inst = std::get_if<InstanceObject>(&o);
               inst && inst->info().form_marker != 0 &&
               !heap_slot(heap, inst->cls)) {
      // An instance with a form marker whose class has no heap slot becomes a host path with its
      // type name as the single element. Other instances match no later branch and end up as their
      // str text.
      out.v = HostValue::Host{{inst->info().name}};
    } else if (const auto* l = std::get_if<ListObject>(&o)) {
      items = &l->items;
    } else if (const auto* t = std::get_if<TupleObject>(&o)) {
      items = &t->items;
    } else if (const auto* d = std::get_if<DictObject>(&o)) {
      // The dict is already being converted further up the path, so a marker text replaces it and
      // ends the cycle.
      if (on_path.count(v.slot())) {
        out.v = std::string("[...]");
        continue;
      }
      ++on_path[v.slot()];
      work.push_back({v, nullptr, true});
      // The container gets its full size before any pointer into it is pushed. Growing it later
      // could move the elements and leave the queued targets dangling.
      HostDict& entries = out.v.emplace<HostDict>(d->table.entries().size());
      // Pushed last to first, so the walk visits them in order.
      for (size_t i = entries.size(); i > 0; --i) {
        const DictTable::Entry& e = d->table.entries()[i - 1];
        // The value is pushed before the key, so the key is popped and converted first.
        work.push_back({e.value, &entries[i - 1].value, false});
        work.push_back({e.key, &entries[i - 1].key, false});
      }
    } else {
      out.v = value_str(heap, v);
    }
    // Lists and tuples share this part: the same cycle check, exit step and presized storage as
    // dicts. An empty one pushes only its exit step.
    if (items) {
      if (on_path.count(v.slot())) {
        out.v = std::string("[...]");
        continue;
      }
      ++on_path[v.slot()];
      work.push_back({v, nullptr, true});
      HostList& list = out.v.emplace<HostList>(items->size());
      for (size_t i = list.size(); i > 0; --i) work.push_back({(*items)[i - 1], &list[i - 1], false});
    }
  }
  return result;
}

HostResult<HostValue> host_object_attr(Machine& m, const HostPath& path, std::string_view name) {
  if (!m.host) return vesk_pal::fail(std::string("RuntimeError: 没有宿主"));
  return m.host->get_attribute(m, path, std::string(name));
}

// Linear search for "prefix.name"; the first match wins. The result points into `functions`, so it
// is usable only as long as that storage stays put. Null when nothing matches.
const std::pair<std::string, Value>* find_qualified_function(
    std::span<const std::pair<std::string, Value>> functions, std::string_view prefix,
    std::string_view name) {
  for (const auto& entry : functions) {
    const std::string& q = entry.first;
    // The length test comes first, which keeps the index of the dot in range, and no joined string
    // has to be built. For "Box" and "get" only entries of 3 + 1 + 3 = 7 characters are compared
    // further.
    if (q.size() == prefix.size() + 1 + name.size() && q.compare(0, prefix.size(), prefix) == 0 &&
        q[prefix.size()] == '.' && q.compare(prefix.size() + 1, name.size(), name) == 0)
      return &entry;
  }
  return nullptr;
}

// Looks the index up in the names of the module that the innermost frame runs. With no frame, no
// code object or an index past the end it returns the static empty name, which stays valid after
// the call.
SharedName code_name_at(const Machine& m, size_t index) {
  static const InternedName kEmpty{"", 0};
  if (m.frames.empty()) return &kEmpty;
  const uint16_t module = m.frames.back().module;
  if (module >= m.code_objects.size() || !m.code_objects[module]) return &kEmpty;
  const CodeObject& code = *m.code_objects[module];
  return index < code.names.size() ? code.names[index] : &kEmpty;
}

}  // namespace vorara_max
