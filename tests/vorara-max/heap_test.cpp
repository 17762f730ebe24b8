// Allocation, slot reuse, the collector's counting rule, reference counting and the freeing
// cascade, interning, native objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

namespace {

using namespace vorara_max;
using namespace vm_test;

TEST(VmHeap, FreedSlotsAreReusedMostRecentFirst) {
  Heap h;
  std::vector<Value> v;
  for (int k = 0; k < 10; ++k) v.push_back(str(h, "s"));
  value_decref(h, v[3]);
  value_decref(h, v[7]);
  EXPECT_FALSE(live(h, v[3]));
  Value a = list(h);
  Value b = list(h);
  Value c = list(h);
  EXPECT_EQ(a.slot(), 7u);
  EXPECT_EQ(b.slot(), 3u);
  EXPECT_EQ(c.slot(), 10u);
  EXPECT_EQ(h.slots.size(), 11u);
  EXPECT_EQ(refcount(h, a), 1u);
}

TEST(VmHeap, DeepNestingFreesWithoutRecursion) {
  Heap h;
  Value outer = list(h);
  for (int k = 0; k < 1'000'000; ++k) outer = list(h, {outer});
  EXPECT_EQ(h.live_count(), 1'000'001u);
  struct Arg {
    Heap* h;
    Value v;
  } arg{&h, outer};
  ASSERT_TRUE(on_small_stack(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        value_decref(*a->h, a->v);
      },
      &arg));
  EXPECT_EQ(h.live_count(), 0u);
  EXPECT_EQ(h.free_list.size(), 1'000'001u);
}

TEST(VmHeap, AllocationCounterRule) {
  Heap h;
  Value s1 = str(h, "a"), s2 = str(h, "b");
  Value ba = heap_alloc_object(h, ByteArrayObject{{1}});
  Value big = heap_alloc_object(h, BigIntObject{BigInt(int64_t{1} << 60)});
  Value bytes = heap_alloc_object(h, BytesObject{{2}});
  heap_alloc_object(h, RangeObject{0, 5, 1});
  heap_alloc_object(h, BuiltinObject{BuiltinId::of(Builtin::Len)});
  heap_alloc_object(h, HostObjectData{{"tv"}});
  heap_alloc_object(h, ModuleObject{"math"});
  EXPECT_EQ(h.alloc_counter, 0u);
  EXPECT_EQ(h.allocations_total, 9u);

  struct Case {
    const char* what;
    std::vector<Value> elements;
    uint64_t counted;
  };
  incref(h, s1);
  incref(h, s2);
  incref(h, big);
  incref(h, bytes);
  incref(h, ba);
  Value l = list(h);  // a list always counts
  EXPECT_EQ(h.alloc_counter, 1u);
  incref(h, l);
  const Value plain = tuple(h, {s1, i(1)});   // counts nothing
  const Value holding = tuple(h, {l});        // counts: it holds a list
  incref(h, s1);
  incref(h, l);
  const Value nested = tuple(h, {plain, s2});  // of a tuple that did not count: neither does it
  incref(h, s2);
  for (Value t : {plain, holding, nested}) incref(h, t);
  const Case cases[] = {
      {"two str", {s1, s2}, 0},
      {"str, bytes, big int, small int", {s1, bytes, big, i(3)}, 0},
      {"small ints", {i(1), i(2)}, 0},
      {"bytearray", {s1, ba}, 1},
      {"list", {l}, 1},
      {"free handle", {Value::handle(999999)}, 1},
      {"tuples that did not count", {plain, nested, i(2)}, 0},
      {"a tuple that counted", {plain, holding}, 1},
  };
  for (const Case& c : cases) {
    uint64_t before = h.alloc_counter;
    tuple(h, c.elements);
    EXPECT_EQ(h.alloc_counter - before, c.counted) << c.what;
  }
}

// Short tuples keep their items in their slot, longer ones in a buffer of their own; either
// way a tuple made in a freed tuple's slot has its own items, counts and counting rule.
TEST(VmHeap, TupleItemsLiveInTheSlotUpToThreeAndOutsideBeyond) {
  Heap h;
  Value a = str(h, "a");
  incref(h, a);
  Value l = list(h);
  Value first = heap_new_tuple(h, {a, i(1)});
  const auto inside = [&](Value t) {
    const auto* slot = reinterpret_cast<const char*>(&h.slots[t.slot()]);
    const auto* at = reinterpret_cast<const char*>(tuple_items(h, t).data());
    return at >= slot && at < slot + sizeof(HeapSlot);
  };
  EXPECT_TRUE(inside(first));
  value_decref(h, first);
  EXPECT_EQ(refcount(h, a), 1u);

  const uint64_t before = h.alloc_counter;
  Value second = heap_new_tuple(h, {l, a});  // the references of l and a move in
  EXPECT_EQ(second, first);                  // the freed slot is taken again
  EXPECT_EQ(tuple_items(h, second).to_vector(), (std::vector<Value>{l, a}));
  EXPECT_EQ(h.alloc_counter - before, 1u);  // it holds a list: it counts
  value_decref(h, second);
  EXPECT_FALSE(live(h, l));
  EXPECT_FALSE(live(h, a));

  for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{9}}) {
    std::vector<Value> values;
    for (size_t k = 0; k < n; ++k) values.push_back(i(static_cast<int64_t>(k)));
    Value t = tuple(h, values);
    EXPECT_EQ(tuple_items(h, t).size(), n);
    EXPECT_EQ(tuple_items(h, t).to_vector(), values) << n;
    if (n != 0) {
      EXPECT_EQ(inside(t), n <= TupleItems::kInline) << n;
    }
    // A copy has the same items and storage of its own.
    TupleItems copy = tuple_items(h, t);
    EXPECT_EQ(copy, tuple_items(h, t));
    if (n > TupleItems::kInline) {
      EXPECT_NE(copy.data(), tuple_items(h, t).data());
    }
    value_decref(h, t);
  }

  // A chain of a million one-tuples frees in constant stack.
  Value outer = heap_new_tuple(h, {i(0)});
  for (int k = 0; k < 1'000'000; ++k) outer = heap_new_tuple(h, {outer});
  struct Arg {
    Heap* h;
    Value v;
  } arg{&h, outer};
  ASSERT_TRUE(on_small_stack(
      [](void* p) {
        auto* x = static_cast<Arg*>(p);
        value_decref(*x->h, x->v);
      },
      &arg));
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmHeap, CascadeFreesOnlyWhatItHeldLast) {
  Heap h;
  // a -> b -> c, and c has a second holder.
  Value c = str(h, "c");
  Value b = list(h, {c});
  Value a = list(h, {b});
  incref(h, c);
  Value holder = list(h, {c});
  EXPECT_EQ(refcount(h, c), 2u);
  value_decref(h, a);
  EXPECT_FALSE(live(h, a));
  EXPECT_FALSE(live(h, b));
  ASSERT_TRUE(live(h, c));
  EXPECT_EQ(refcount(h, c), 1u);
  value_decref(h, holder);
  EXPECT_FALSE(live(h, c));
  EXPECT_EQ(h.live_count(), 0u);

  // Immediate values, stale handles and out-of-range handles are ignored.
  for (Value v : {Value::from_double(2.5), Value::none(), Value::from_bool(true), i(-4), c,
                  Value::handle(12345)}) {
    incref(h, v);
    value_decref(h, v);
  }
  EXPECT_EQ(h.live_count(), 0u);
  EXPECT_EQ(h.free_list.size(), 4u);
}

// A dying tuple or instance counts its surviving children down in place and frees the ones
// whose last references it held, a child it holds twice once.
TEST(VmHeap, ADyingContainerReleasesSharedAndRepeatedChildren) {
  for (const bool as_instance : {false, true}) {
    SCOPED_TRACE(as_instance ? "instance" : "tuple");
    Heap h;
    const Value cls = make_class(h, "K");
    const Value twice = str(h, "twice");
    incref(h, twice);
    const Value shared = str(h, "shared");
    incref(h, shared);
    const Value inner = list(h, {str(h, "inner")});
    const Value dying = as_instance ? make_instance(h, cls, {{"a", twice}, {"b", twice},
                                                            {"c", shared}, {"d", inner}})
                                    : tuple(h, {twice, twice, shared, inner});
    value_decref(h, dying);
    EXPECT_FALSE(live(h, dying));
    EXPECT_FALSE(live(h, twice));
    EXPECT_FALSE(live(h, inner));
    ASSERT_TRUE(live(h, shared));
    EXPECT_EQ(refcount(h, shared), 1u);
    ASSERT_TRUE(live(h, cls));
    EXPECT_EQ(refcount(h, cls), 1u);
    value_decref(h, shared);
    value_decref(h, cls);
    EXPECT_EQ(h.live_count(), 0u);
    // Every freed slot is on the free list once.
    std::vector<uint32_t> freed = h.free_list;
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(std::adjacent_find(freed.begin(), freed.end()), freed.end());
    EXPECT_EQ(freed.size(), h.slots.size());
  }
}

TEST(VmHeap, EveryKindReleasesWhatItReferences) {
  Heap h;
  auto leaf = [&] { return str(h, "x"); };
  Value cls = make_class(h, "K", {{"m", leaf()}});
  auto fn = std::make_unique<FunctionRecord>();
  fn->defaults = {leaf()};
  fn->kw_defaults = {{"k", leaf()}};
  fn->cells = {heap_alloc_object(h, CellObject{true, leaf()})};
  auto gen = std::make_unique<GeneratorState>();
  gen->slots.push_back(leaf(), true);
  gen->slots.push_back(Value::from_bits(0), false);
  auto exc = std::make_unique<ExceptionRecord>();
  exc->args = {leaf()};
  exc->attrs = {{"note", leaf()}};
  std::vector<Value> all = {
      heap_alloc_object(h, SliceObject{leaf(), leaf(), Value::none()}),
      heap_alloc_object(h, IteratorObject{leaf()}),
      heap_alloc_object(h, GeneratorObject{std::move(gen)}),
      make_instance(h, cls, {{"a", leaf()}}),
      heap_alloc_object(h, ExceptionObject{std::move(exc)}),
      heap_alloc_object(h, FunctionObject{std::move(fn)}),
      heap_alloc_object(h, BoundMethodObject{leaf(), leaf()}),
      heap_alloc_object(h, DescriptorObject{leaf(), Value::none(), DescriptorSort::Property}),
      heap_alloc_object(h, SuperObject{leaf(), leaf()}),
  };
  value_decref(h, cls);  // the instance holds the class now
  for (Value v : all) value_decref(h, v);
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmHeap, PayloadsStayPutWhileTheHeapGrows) {
  Heap h;
  Value l = list(h);
  ListObject* p = heap_get<ListObject>(h, l);
  for (int k = 0; k < 20000; ++k) p->items.push_back(str(h, "item"));
  EXPECT_EQ(heap_get<ListObject>(h, l), p);
  EXPECT_EQ(p->items.size(), 20000u);
  value_decref(h, l);
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmHeap, AStoreOfManyHugePagesKeepsEverySlot) {
  // Past its first huge page the store commits in larger steps: slots on either side of each
  // step stay put and keep their payloads, and freed ones are reused.
  Heap h;
  std::vector<Value> v;
  const StrObject* first = nullptr;
  for (int k = 0; k < 200000; ++k) {
    v.push_back(str(h, std::to_string(k)));
    if (k == 0) first = heap_get<StrObject>(h, v[0]);
  }
  EXPECT_EQ(heap_get<StrObject>(h, v[0]), first);
  for (int k : {0, 43689, 43690, 43691, 87381, 130000, 199999})
    EXPECT_EQ(heap_get<StrObject>(h, v[k])->text, std::to_string(k)) << k;
  value_decref(h, v[130000]);
  EXPECT_EQ(list(h).slot(), v[130000].slot());
}

struct Witness final : NativeObject {
  static constexpr NativeTypeId kTypeId{0x77697473, 1};
  bool* destroyed = nullptr;
  ~Witness() override { *destroyed = true; }
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Witness"; }
  std::string repr() const override { return "<Witness>"; }
};

TEST(VmHeap, AnAbandonedStoreStillDestroysWhatTheOutsideSees) {
  bool destroyed = false;
  {
    Heap h;
    for (int k = 0; k < 1000; ++k) str(h, "left");
    auto w = std::make_unique<Witness>();
    w->destroyed = &destroyed;
    heap_alloc_object(h, NativeHeapObject{std::move(w)});
    list(h);
    h.slots.abandon_at_exit();
  }
  EXPECT_TRUE(destroyed);
}

TEST(VmHeap, HandlesOutsideTheStoreAndMovedHeaps) {
  Heap h;
  EXPECT_EQ(heap_slot(h, Value::handle(0)), nullptr);  // nothing reserved yet
  const Value s = str(h, "kept");
  EXPECT_EQ(heap_slot(h, Value::handle(1u << 20)), nullptr);
  EXPECT_EQ(heap_slot(h, Value::handle(~0u)), nullptr);
  Heap moved = std::move(h);
  ASSERT_NE(heap_get<StrObject>(moved, s), nullptr);
  EXPECT_EQ(heap_get<StrObject>(moved, s)->text, "kept");
  value_decref(moved, s);
  EXPECT_EQ(moved.live_count(), 0u);
}

// Only a handle's own word reaches a slot: words of other kinds whose low bits name a live
// slot, and handle-tagged words with bits between the tag and the index, reach none; a freed
// slot and a payload of another kind answer no payload.
TEST(VmHeap, OnlyHandleWordsReachSlotsAndOnlyLivePayloadsAnswer) {
  Heap h;
  const Value s = str(h, "kept");
  ASSERT_EQ(s.slot(), 0u);
  const Value others[] = {Value::none(),          Value::from_bool(false), Value::small_int(0),
                          Value::from_bits(0),    Value::unbound(),        Value{0xFFFB000000000000ull},
                          Value{Value::kTagHandle | (uint64_t{1} << 32)},  Value{Value::kTagHandle - 1}};
  for (const Value v : others) {
    SCOPED_TRACE(v.bits);
    EXPECT_EQ(heap_slot(h, v), nullptr);
    EXPECT_EQ(heap_kind(h, v), HeapKind::Free);
    EXPECT_EQ(heap_get<StrObject>(h, v), nullptr);
    incref(h, v);
    value_decref(h, v);
  }
  EXPECT_EQ(refcount(h, s), 1u);
  EXPECT_EQ(heap_get<ListObject>(h, s), nullptr);
  EXPECT_EQ(heap_kind(h, s), HeapKind::Str);
  value_decref(h, s);
  EXPECT_EQ(heap_get<StrObject>(h, s), nullptr);
  EXPECT_EQ(heap_kind(h, s), HeapKind::Free);
  EXPECT_EQ(heap_slot(h, s), nullptr);
}

TEST(VmHeap, BuiltinInterning) {
  Machine m;
  Value a = intern_builtin_object(m, BuiltinId::native(6, 1));
  Value b = intern_builtin_object(m, BuiltinId::native(6, 1));
  Value c = intern_builtin_object(m, BuiltinId::native(6, 2));
  Value len1 = intern_builtin_object(m, BuiltinId::of(Builtin::Len));
  Value len2 = intern_builtin_object(m, BuiltinId{Builtin::Len, 0, 9, 9});  // unused payload
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(len1, len2);
  EXPECT_EQ(refcount(m.heap, a), 3u);
  EXPECT_NE(intern_builtin_object(m, BuiltinId::exc(3)),
            intern_builtin_object(m, BuiltinId::exc(4)));
  EXPECT_EQ(type_name(m.heap, len1), "builtin_function_or_method");
  EXPECT_EQ(type_name(m.heap, intern_builtin_object(m, BuiltinId::of(Builtin::Int))), "type");
  EXPECT_EQ(type_name(m.heap, intern_builtin_object(m, BuiltinId::exc(12))), "type");
  EXPECT_EQ(type_name(m.heap, intern_builtin_object(m, BuiltinId::of(Builtin::Ellipsis))),
            "ellipsis");
  // The cache's reference keeps them alive when every caller has let go.
  value_decref(m.heap, a);
  value_decref(m.heap, b);
  EXPECT_EQ(refcount(m.heap, a), 1u);
  EXPECT_TRUE(live(m.heap, a));
}

struct Holder final : NativeObject {
  static constexpr NativeTypeId kTypeId{0x686f6c646572, 1};
  Heap* heap;
  std::vector<Value> held;
  bool report = true;
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Holder"; }
  std::string repr() const override { return "<Holder>"; }
  void references(std::vector<Value>& out) const override {
    if (report) out.insert(out.end(), held.begin(), held.end());
  }
};

TEST(VmHeap, NativeObjectsReleaseWhatTheyReport) {
  Heap h;
  auto obj = std::make_unique<Holder>();
  obj->held = {str(h, "a"), list(h)};
  Value n = heap_alloc_object(h, NativeHeapObject{std::move(obj)});
  EXPECT_EQ(type_name(h, n), "Holder");
  EXPECT_NE(native_cast<Holder>(heap_get<NativeHeapObject>(h, n)->object.get()), nullptr);
  value_decref(h, n);
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmHeap, TypeNames) {
  Heap h;
  Value cls = make_class(h, "Pump");
  struct Case {
    Value v;
    std::string_view name;
  };
  auto file = std::make_unique<FileRecord>();
  file->binary = true;
  file->mode = "rb";
  InstanceObject form{Value{0}, {}, std::make_unique<InstanceRecord>()};
  form.record->form_marker = 1;
  auto exc = std::make_unique<ExceptionRecord>();
  exc->exc_index = 7;
  const Case cases[] = {
      {Value::from_double(1), "float"},
      {Value::none(), "NoneType"},
      {Value::from_bool(false), "bool"},
      {i(1), "int"},
      {Value::unbound(), "object"},
      {make_instance(h, cls), "Pump"},
      {heap_alloc_object(h, InstanceObject{Value{0}, {}, std::make_unique<InstanceRecord>()}), "object"},
      {heap_alloc_object(h, std::move(form)), "Form"},
      {heap_alloc_object(h, ExceptionObject{std::move(exc)}), "KeyError"},
      {heap_alloc_object(h, FileObject{std::move(file)}), "BufferedReader"},
      {heap_alloc_object(h, FileObject{std::make_unique<FileRecord>()}), "TextIOWrapper"},
      {heap_alloc_object(
           h, DescriptorObject{Value::none(), Value::none(), DescriptorSort::ClassMethod}),
       "classmethod"},
      {cls, "type"},
      {heap_alloc_object(h, SetObject{}), "set"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_name(h, c.v), c.name);
}

#ifndef NDEBUG
TEST(VmHeapDeathTest, FreeingASlotTwiceAssertsInDebugBuilds) {
  Heap h;
  Value v = str(h, "x");
  value_decref(h, v);
  EXPECT_DEATH(heap_free_object(h, v.slot()), "freed twice");
}
#endif

}  // namespace
