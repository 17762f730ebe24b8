// generator_finish, set_pending_exception, code_read_u16, attr_list_get, class_with_mro and
// code_line_at.
#include "vorara-max/ops/support.h"

#include "vorara-max/machine.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// Ends generators, turns values into pending exceptions, and answers lookups in bytecode,
// attribute lists, classes and line tables. The functions do not call each other, and the ones
// that return an optional report a miss as nullopt instead of raising. Ending a generator is the
// delicate part: its saved values are moved into locals before the first release, because a
// release can free the generator itself. A second call on the same generator finds its lists empty
// and releases nothing.
void generator_finish(Machine& m, Value v) {
  GeneratorObject* g = heap_get<GeneratorObject>(m.heap, v);
  if (!g || !g->state) return;
  g->state->state = 3;
  g->state->handlers.clear();
  SavedSlots saved = std::move(g->state->slots);
  g->state->slots.clear();
  std::vector<SuspendedHandler> handling = std::move(g->state->handling);
  g->state->handling.clear();
  // `g` may be freed by a release below; nothing of it is touched again.
  saved.for_each_owned([&](Value v) { value_decref(m.heap, v); });
  for (SuspendedHandler& h : handling)
    if (h.exception) value_decref(m.heap, *h.exception);
}

// Kind and message are taken from the value as str() would show it, so an exception made with the
// single argument 'x' gets the message x.
PyErr set_pending_exception(Machine& m, Value v) {
  const std::string kind(type_name(m.heap, v));
  std::string message = value_str(m.heap, v);
  return raise_prepared(m, v, kind, std::move(message));
}

// Reads low byte first: 0x34 0x12 gives 0x1234. The position is compared with the size before the
// subtraction, which would otherwise wrap around.
std::optional<uint16_t> code_read_u16(std::span<const uint8_t> code, size_t position) {
  if (position >= code.size() || code.size() - position < 2) return std::nullopt;
  return static_cast<uint16_t>(code[position] | code[position + 1] << 8);
}

// The first match wins when a name occurs twice, and entries without a name are skipped.
std::optional<Value> attr_list_get(std::span<const AttrEntry> attrs, std::string_view name) {
  for (const AttrEntry& a : attrs)
    if (a.name && (a.name->data() == name.data() || *a.name == name)) return a.value;
  return std::nullopt;
}

// A value that is not a class yields a list holding just itself.
std::vector<Value> class_with_mro(const Heap& heap, Value v) {
  std::vector<Value> out{v};
  if (const ClassObject* c = heap_get<ClassObject>(heap, v); c && c->record)
    out.insert(out.end(), c->record->mro.begin(), c->record->mro.end());
  return out;
}

std::optional<uint32_t> code_line_at(const LineTables& tables, uint16_t module,
                                     uint16_t function, uint64_t offset) {
  auto it = tables.find(module);
  if (it == tables.end() || function >= it->second.size()) return std::nullopt;
  std::optional<uint32_t> line;
  for (const LineRow& row : it->second[function]) {
    if (row.offset > offset) break;
    line = row.line;
  }
  return line;
}

}  // namespace vorara_max
