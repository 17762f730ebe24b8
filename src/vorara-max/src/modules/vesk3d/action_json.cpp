// Script values as the JSON of an action request: None, truth values, numbers, texts, lists,
// tuples, str-keyed dicts and object ids have a JSON form; everything else is refused.
#include <cmath>

#include <nlohmann/json.hpp>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict_table.h"

namespace vorara_max::vesk3d_module {

namespace {

// Deeper nesting is refused rather than followed: a list that holds itself would never end.
constexpr int kMaxDepth = 512;

PyErr unsupported() { return pyerr_new("TypeError", "unsupported value for JSON action payload"); }

VmResult<nlohmann::json> integer_json(const BigInt& n) {
  if (n.fits_int64()) {
    const int64_t v = n.to_int64();
    if (v < 0) return nlohmann::json(v);
    return nlohmann::json(static_cast<uint64_t>(v));
  }
  // Beyond the signed range only the unsigned numbers up to 2^64 - 1 remain.
  if (n.sign() == BigIntSign::Plus && n.digits().size() == 1) return nlohmann::json(n.digits()[0]);
  return vesk_pal::fail(unsupported());
}

VmResult<nlohmann::json> convert(const Heap& heap, Value v, int depth) {
  if (v.is_none()) return nlohmann::json(nullptr);
  if (v.is_bool()) return nlohmann::json(v.as_bool());
  if (v.is_float()) {
    const double d = v.as_double();
    return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(nullptr);
  }
  if (v.is_small_int()) {
    const int64_t n = v.as_small_int();
    return n < 0 ? nlohmann::json(n) : nlohmann::json(static_cast<uint64_t>(n));
  }
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) return integer_json(b->value);
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return nlohmann::json(s->text);
  if (depth >= kMaxDepth)
    return vesk_pal::fail(pyerr_new(
        "ValueError", vesk_pal::cat("JSON action payload nested too deeply (more than ", kMaxDepth, " levels)")));
  SeqItems items = nullptr;
  if (const ListObject* l = heap_get<ListObject>(heap, v)) items = &l->items;
  if (const TupleObject* t = heap_get<TupleObject>(heap, v)) items = &t->items;
  if (items) {
    nlohmann::json array = nlohmann::json::array();
    for (Value element : *items) {
      nlohmann::json item = VESK_TRY(convert(heap, element, depth + 1));
      array.push_back(std::move(item));
    }
    return array;
  }
  if (const DictObject* d = heap_get<DictObject>(heap, v)) {
    nlohmann::json object = nlohmann::json::object();
    for (const DictTable::Entry& e : d->table.entries()) {
      const StrObject* key = heap_get<StrObject>(heap, e.key);
      if (!key) return vesk_pal::fail(pyerr_new("TypeError", "JSON dict keys must be str"));
      nlohmann::json value = VESK_TRY(convert(heap, e.value, depth + 1));
      object[key->text] = std::move(value);
    }
    return object;
  }
  if (const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v)) {
    if (const auto* id = native_cast<ObjectIdObject>(n->object.get())) return nlohmann::json(id->id.packed());
    return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("cannot convert ", n->object->type_name(), " to JSON")));
  }
  return vesk_pal::fail(unsupported());
}

}  // namespace

VmResult<nlohmann::json> json_from_value(const Heap& heap, Value v) { return convert(heap, v, 0); }

}  // namespace vorara_max::vesk3d_module
