// View: the native class of dict views (keys(), values(), items()), a snapshot of the dict's
// keys, values or (key, value) pairs taken when the method was called.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/native.h"

namespace vorara_max {

enum class ViewKind : uint8_t { Keys, Values, Items };

class View final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f526152615669ull, 0x6577000000000001ull};

  // Takes over one reference of each item. The view lives in `heap`, which outlives it.
  View(Heap& heap, ViewKind kind, std::vector<Value> items)
      : heap_(&heap), kind_(kind), items_(std::move(items)) {}

  ViewKind kind() const { return kind_; }
  const std::vector<Value>& items() const { return items_; }

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override;
  std::string repr() const override;
  void references(std::vector<Value>& out) const override {
    out.insert(out.end(), items_.begin(), items_.end());
  }
  std::optional<uint64_t> length() const override { return items_.size(); }
  NativeIterStep iterate(uint64_t position) const override;
  std::span<const NativeMethod> methods() const override;

 private:
  Heap* heap_;
  ViewKind kind_;
  std::vector<Value> items_;
};

// A new view object over `items` (one reference each passes in).
Value make_view(Heap& heap, ViewKind kind, std::vector<Value> items);
// d.keys(), d.values() or d.items() of the exact dict `dict`: the view of its entries as
// they stand.
Value dict_view(Heap& heap, Value dict, ViewKind kind);
// The view behind a value, or null.
const View* view_of(const Heap& heap, Value v);
// "dict_keys(['a'])", "dict_items([('a', 1)])", "dict_values([])".
std::string view_repr(const Heap& heap, const View& view);
// The methods of key and item views (__and__ … __rxor__, __eq__, isdisjoint) with their one
// argument; none for another name or a values view.
std::optional<VmResult<Value>> view_method(Heap& heap, Value view, std::string_view name, Value other);

}  // namespace vorara_max
