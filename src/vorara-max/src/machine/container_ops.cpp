// GETITEM, SETITEM, DELITEM and CALL_METHOD on builtin values.
#include "machine/container_ops.h"

#include "machine/internal.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

// The slot is an absolute index into the stack, not a distance from the top. No reference is
// taken, so the value is borrowed from the stack.
Value at(const Machine& m, uint64_t slot) { return Value::from_bits(m.stack_words[slot]); }

// Whether any of the top `n` values may run script code (special methods, a hashed key).
bool any_special(const Machine& m, uint64_t n) {
  // Needs n <= m.top, because the subtraction is unsigned and would wrap.
  for (uint64_t i = m.top - n; i < m.top; ++i)
    if (offers_special_methods(m.heap, at(m, i))) return true;
  return false;
}

// A null dict gives an empty list, and a key that is not a str gives an empty name. Values are
// copied without taking references, so the dict must outlive the result.
std::vector<ValueKeyword> keywords_of(const Heap& heap, const DictObject* keywords) {
  std::vector<ValueKeyword> out;
  if (!keywords) return out;
  for (const DictTable::Entry& e : keywords->table.entries()) {
    const StrObject* key = heap_get<StrObject>(heap, e.key);
    out.push_back({key ? key->text : std::string(), e.value});
  }
  return out;
}

}  // namespace

VmResult<void> exec_getitem(Machine& m, uint16_t code) {
  // This fails before anything is popped, so the operands are still on the stack when
  // unknown_extended is reported.
  if (any_special(m, 2)) return vesk_pal::fail(unknown_extended(code));
  const uint64_t base = m.top - 2;
  VmResult<Value> r = get_item(m.heap, at(m, base), at(m, base + 1));
  // The operands are borrowed from the stack, so they are dropped only after get_item has used
  // them. Doing it before the error test clears them on failure too. The result carries its own
  // reference, which push_owned hands to the stack.
  truncate_stack(m, base);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return push_owned(m, *r);
}

VmResult<void> exec_setitem(Machine& m, uint16_t code) {
  // The operands lie as container, key, value from top - 3 upwards; the two tests together cover
  // all three.
  if (any_special(m, 2) || offers_special_methods(m.heap, at(m, m.top - 3)))
    return vesk_pal::fail(unknown_extended(code));
  const uint64_t base = m.top - 3;
  VmResult<void> r = set_item(m.heap, at(m, base), at(m, base + 1), at(m, base + 2));
  truncate_stack(m, base);
  if (!r) return r;
  // None is pushed so that a successful store leaves one value, as GETITEM does; on failure
  // nothing is pushed.
  return push_value(m, Value::none().bits, false);
}

VmResult<void> exec_delitem(Machine& m, uint16_t code) {
  if (any_special(m, 2)) return vesk_pal::fail(unknown_extended(code));
  const uint64_t base = m.top - 2;
  VmResult<void> r = del_item(m.heap, at(m, base), at(m, base + 1));
  truncate_stack(m, base);
  if (!r) return r;
  return push_value(m, Value::none().bits, false);
}

VmResult<void> exec_call_method(Machine& m, uint16_t code, std::string_view name, uint8_t count) {
  // The low seven bits count positional arguments, and the high bit says a keyword dict lies on
  // top of them. With count 0x82 and top 10, n is 2, extra is 1 and base is 6: receiver in slot 6,
  // arguments in 7 and 8, dict in 9.
  const uint64_t n = count & 0x7F;
  const uint64_t extra = (count & 0x80) ? 1 : 0;
  const uint64_t base = m.top - n - extra - 1;
  const Value receiver = at(m, base);
  const DictObject* kw = extra ? heap_get<DictObject>(m.heap, at(m, m.top - 1)) : nullptr;
  if ((extra && !kw) || offers_special_methods(m.heap, receiver)) return vesk_pal::fail(unknown_extended(code));
  std::vector<Value> args(n);
  for (uint64_t i = 0; i < n; ++i) args[i] = at(m, base + 1 + i);
  const std::vector<ValueKeyword> kwargs = keywords_of(m.heap, kw);
  const ScriptCalls calls;
  std::optional<VmResult<Value>> r = call_builtin_method(m, calls, receiver, name, args, kwargs);
  // An empty optional differs from a failed call: it leaves before truncate_stack with the
  // operands in place, while an error inside the result is passed on after they are dropped.
  if (!r) return vesk_pal::fail(unknown_extended(code));
  truncate_stack(m, base);
  if (!*r) return vesk_pal::fail(std::move(r->error()));
  return push_owned(m, **r);
}

}  // namespace vorara_max
