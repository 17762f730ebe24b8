// The safe repr pprint measures and writes, done without script code for a tree of plain
// values: dicts, lists and tuples of exactly those types holding None, bools, small ints,
// floats, strs and bytes. Such a tree's safe repr is its repr with each dict's keys sorted
// (when asked), always readable and never recursive. Anything else (a subclass, an object
// whose repr is script code, a cycle, keys that do not sort as one kind) answers False and
// the script takes its own path, which stays the reference for every result.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/collections.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/text.h"

namespace vorara_max::collections_module {

namespace {

// Deeper trees are rare in printed data; the script's own path takes them.
constexpr size_t kMaxDepth = 200;

class SafeRepr {
 public:
  SafeRepr(const Heap& heap, bool sort_dicts) : heap_(heap), sort_dicts_(sort_dicts) {}

  // Nothing here runs script code, so no container changes while it is walked.
  bool write(Value v) {
    if (v.is_none()) {
      out_ += "None";
      return true;
    }
    if (v.is_bool()) {
      out_ += v.as_bool() ? "True" : "False";
      return true;
    }
    if (v.is_small_int()) {
      char digits[24];
      const auto r = std::to_chars(digits, digits + sizeof digits, v.as_small_int());
      out_.append(digits, r.ptr);
      return true;
    }
    if (v.is_float()) {
      out_ += value_repr(heap_, v);
      return true;
    }
    if (const auto* s = heap_get<StrObject>(heap_, v)) {
      out_ += str_repr(s->text);
      return true;
    }
    if (heap_get<BytesObject>(heap_, v) || heap_get<ByteArrayObject>(heap_, v)) {
      out_ += value_repr(heap_, v);
      return true;
    }
    if (const auto* list = heap_get<ListObject>(heap_, v))
      return sequence(v, list->items.data(), list->items.size(), "[", "]");
    if (const auto* tuple = heap_get<TupleObject>(heap_, v)) {
      const size_t n = tuple->items.size();
      return sequence(v, tuple->items.data(), n, "(", n == 1 ? ",)" : ")");
    }
    if (const auto* dict = heap_get<DictObject>(heap_, v)) return mapping(v, dict->table);
    return false;
  }

  std::string take() { return std::move(out_); }

 private:
  bool enter(Value v) {
    if (path_.size() >= kMaxDepth) return false;
    for (Value open : path_)
      if (open.bits == v.bits) return false;  // a cycle: the script writes its marker
    path_.push_back(v);
    return true;
  }

  bool sequence(Value v, const Value* items, size_t n, std::string_view open,
                std::string_view close) {
    out_ += open;
    if (n == 0) {
      out_ += close;
      return true;
    }
    if (!enter(v)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (i) out_ += ", ";
      if (!write(items[i])) return false;
    }
    out_ += close;
    path_.pop_back();
    return true;
  }

  bool mapping(Value v, const DictTable& table) {
    const auto& entries = table.entries();
    if (entries.empty()) {
      out_ += "{}";
      return true;
    }
    if (!enter(v)) return false;
    std::vector<std::pair<Value, Value>> items;
    items.reserve(entries.size());
    for (const auto& e : entries) items.emplace_back(e.key, e.value);
    if (sort_dicts_ && items.size() > 1 && !sort_keys(items)) return false;
    out_ += "{";
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ", ";
      if (!write(items[i].first)) return false;
      out_ += ": ";
      if (!write(items[i].second)) return false;
    }
    out_ += "}";
    path_.pop_back();
    return true;
  }

  // Keys that are all strs (in code point order, which UTF-8's byte order keeps) or all
  // small ints (bools aside) sort here; other mixes are left to the script's comparisons.
  bool sort_keys(std::vector<std::pair<Value, Value>>& items) const {
    if (items.front().first.is_small_int()) {
      for (const auto& kv : items)
        if (!kv.first.is_small_int()) return false;
      std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.first.as_small_int() < b.first.as_small_int();
      });
      return true;
    }
    std::vector<std::pair<std::string_view, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      const auto* s = heap_get<StrObject>(heap_, items[i].first);
      if (!s) return false;
      keys.emplace_back(s->text, i);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<Value, Value>> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keys) sorted.push_back(items[k.second]);
    items = std::move(sorted);
    return true;
  }

  const Heap& heap_;
  const bool sort_dicts_;
  std::string out_;
  std::vector<Value> path_;
};

}  // namespace

VmResult<Value> pprint_safe_repr(Machine& m, const BoundArgs& a) {
  const Value sort = *a.slots[1];
  if (!sort.is_bool()) return Value::from_bool(false);
  SafeRepr writer(m.heap, sort.as_bool());
  if (!writer.write(*a.slots[0])) return Value::from_bool(false);
  return heap_new_str(m.heap, writer.take());
}

}  // namespace vorara_max::collections_module
