// The cycle collector: what it frees, what survives, the counts it leaves and its trigger.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "vorara-max/gc.h"

namespace {

using namespace vorara_max;
using namespace vm_test;

TEST(VmCollector, SelfContainingListIsGarbage) {
  Heap h;
  Value l = list(h);
  incref(h, l);
  items(h, l).push_back(l);
  value_decref(h, l);  // only the list itself holds it now
  ASSERT_TRUE(live(h, l));
  EXPECT_EQ(collect_cycles(h), 1u);
  EXPECT_FALSE(live(h, l));
  EXPECT_EQ(h.collections, 1u);
  EXPECT_EQ(h.collected_total, 1u);
  EXPECT_EQ(collect_cycles(h), 0u);
}

TEST(VmCollector, InstanceCycleFreedUnlessHeldFromOutside) {
  Heap h;
  Value cls = make_class(h, "Node");
  auto pair = [&] {
    Value a = make_instance(h, cls), b = make_instance(h, cls);
    incref(h, b);
    instance(h, a).attrs.push_back({intern_attr_name(h, "peer"), b});
    incref(h, a);
    instance(h, b).attrs.push_back({intern_attr_name(h, "peer"), a});
    return std::pair{a, b};
  };
  auto [a, b] = pair();
  value_decref(h, a);
  value_decref(h, b);
  auto [c, d] = pair();
  Value payload = str(h, "payload");
  instance(h, d).attrs.push_back({intern_attr_name(h, "data"), payload});
  value_decref(h, d);  // c stays held, as by a global
  EXPECT_EQ(collect_cycles(h), 2u);
  EXPECT_FALSE(live(h, a));
  EXPECT_FALSE(live(h, b));
  EXPECT_TRUE(live(h, c));
  EXPECT_TRUE(live(h, d));
  EXPECT_TRUE(live(h, payload));
  EXPECT_EQ(refcount(h, cls), 3u);  // the test's, c's and d's
}

TEST(VmCollector, SharedValueKeepsTheSurvivorsReference) {
  Heap h;
  Value shared = list(h);
  Value survivor = list(h, {shared});
  incref(h, shared);
  Value garbage = list(h, {shared});
  incref(h, garbage);
  items(h, garbage).push_back(garbage);
  value_decref(h, garbage);
  EXPECT_EQ(refcount(h, shared), 2u);
  EXPECT_EQ(collect_cycles(h), 1u);
  EXPECT_EQ(refcount(h, shared), 1u);
  value_decref(h, survivor);
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmCollector, ReleasingGarbageCascadesIntoSurvivorsItOwnedLast) {
  Heap h;
  // The cycle's list is referenced from a tuple the cycle alone holds: the tuple is garbage
  // too. A survivor reached only from outside and from the garbage is released once.
  Value outside = str(h, "kept");
  Value l = list(h);
  incref(h, l);
  incref(h, outside);
  Value t = tuple(h, {l, outside});
  items(h, l).push_back(t);
  value_decref(h, l);
  EXPECT_EQ(collect_cycles(h), 2u);
  EXPECT_EQ(refcount(h, outside), 1u);
  EXPECT_EQ(h.live_count(), 1u);
}

struct Box final : NativeObject {
  static constexpr NativeTypeId kTypeId{0x626f78, 2};
  std::vector<Value> held;
  bool report;
  explicit Box(bool r) : report(r) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Box"; }
  std::string repr() const override { return "<Box>"; }
  void references(std::vector<Value>& out) const override {
    if (report) out.insert(out.end(), held.begin(), held.end());
  }
};

TEST(VmCollector, NativeObjectsJoinCyclesOnlyByReporting) {
  for (bool report : {true, false}) {
    Heap h;
    auto box = std::make_unique<Box>(report);
    Box* raw = box.get();
    Value n = heap_alloc_object(h, NativeHeapObject{std::move(box)});
    Value l = list(h, {n});  // l holds n, n holds l
    incref(h, l);
    raw->held.push_back(l);
    value_decref(h, l);
    EXPECT_EQ(collect_cycles(h), report ? 2u : 0u) << report;
    EXPECT_EQ(live(h, l), !report);
    if (!report) {  // break the cycle by hand so that nothing leaks
      raw->held.clear();
      value_decref(h, l);
    }
  }
}

TEST(VmCollector, ThresholdFollowsTheLivePopulation) {
  Heap h;
  EXPECT_EQ(h.threshold, 10000u);
  std::vector<Value> keep;
  for (int k = 0; k < 25000; ++k) keep.push_back(list(h));
  collect_cycles(h);
  EXPECT_EQ(h.threshold, 25000u);
  EXPECT_EQ(h.alloc_counter, 0u);
  // Containers freed by their counts take back what their allocation counted: made and
  // dropped in a loop, they never trigger a run.
  for (int k = 0; k < 60000; ++k) {
    maybe_collect_cycles(h);
    Value v = list(h);
    value_decref(h, v);
  }
  EXPECT_EQ(h.collections, 1u);
  EXPECT_EQ(h.alloc_counter, 0u);
  // Lists holding themselves stay: they trigger the next run once as many as the live
  // population, as the interpreter checks it between instructions, and it frees them.
  int allocated = 0;
  while (h.collections == 1) {
    maybe_collect_cycles(h);
    if (h.collections > 1) break;
    Value v = list(h);
    incref(h, v);
    items(h, v).push_back(v);
    value_decref(h, v);
    ++allocated;
  }
  EXPECT_EQ(allocated, 25000);
  EXPECT_EQ(h.collected_total, 25000u);

  // Uncounted allocations never trigger it.
  uint64_t before = h.alloc_counter;
  for (int k = 0; k < 30000; ++k) value_decref(h, str(h, "x"));
  EXPECT_EQ(h.alloc_counter, before);

  // A small population falls back to the floor of 10000.
  for (Value v : keep) value_decref(h, v);
  collect_cycles(h);
  EXPECT_EQ(h.threshold, 10000u);
}

TEST(VmCollector, DisableAndEnable) {
  Heap h;
  gc_disable(h);
  EXPECT_FALSE(gc_isenabled(h));
  for (int k = 0; k < 20000; ++k) value_decref(h, list(h));
  EXPECT_FALSE(collection_due(h));
  Value l = list(h);
  incref(h, l);
  items(h, l).push_back(l);
  value_decref(h, l);
  EXPECT_EQ(collect_cycles(h), 1u);  // an explicit run still works
  EXPECT_EQ(h.threshold, kCollectionDisabled);
  gc_enable(h);
  EXPECT_TRUE(gc_isenabled(h));
  EXPECT_EQ(h.threshold, 10000u);
}

// Marking goes up the slot vector: references to slots above and below the one it stands
// on, chains that turn back down and a cycle reached only from a higher slot all survive.
TEST(VmCollector, MarkingReachesUpAndDownTheSlots) {
  Heap h;
  std::vector<Value> node;
  for (int k = 0; k < 8; ++k) node.push_back(list(h));
  ASSERT_EQ(node[7].slot(), 7u);
  auto edge = [&](int from, int to) {
    incref(h, node[to]);
    items(h, node[from]).push_back(node[to]);
  };
  // Held from outside: 7 and 4. 7 -> 2 -> 6 -> 0 only down from the top; 4 -> 5 up, then
  // 5 <-> 1 a cycle below it; 3 holds itself and nothing holds 3.
  edge(7, 2), edge(2, 6), edge(6, 0), edge(4, 5), edge(5, 1), edge(1, 5), edge(3, 3);
  for (int k : {0, 1, 2, 3, 5, 6}) value_decref(h, node[k]);
  EXPECT_EQ(collect_cycles(h), 1u);
  const uint32_t counts[8] = {1, 1, 1, 0, 1, 2, 1, 1};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(live(h, node[k]), k != 3) << k;
    EXPECT_EQ(refcount(h, node[k]), counts[k]) << k;
  }
  value_decref(h, node[7]);
  value_decref(h, node[4]);
  EXPECT_EQ(collect_cycles(h), 2u);  // the cycle 5 <-> 1
  EXPECT_EQ(h.live_count(), 0u);
}

// Random graphs of lists with random outside holders: afterwards exactly the objects that
// outside holders reach are live, each with a count equal to the references it has left.
TEST(VmCollector, RandomGraphsKeepExactlyWhatOutsideReaches) {
  std::mt19937 rng(777);
  for (int round = 0; round < 20; ++round) {
    Heap h;
    const int n = 300;
    std::vector<Value> nodes;
    for (int k = 0; k < n; ++k) nodes.push_back(list(h));
    std::vector<int> outside(n, 1);  // every node starts held by its creator
    for (int e = 0; e < n * 2; ++e) {
      int from = static_cast<int>(rng() % n), to = static_cast<int>(rng() % n);
      incref(h, nodes[to]);
      items(h, nodes[from]).push_back(nodes[to]);
    }
    // Drop most outside holds; the lists themselves stay alive through the edges or die now.
    std::vector<std::vector<int>> edges(n);
    for (int k = 0; k < n; ++k)
      for (Value v : items(h, nodes[k]))
        edges[k].push_back(
            static_cast<int>(std::find(nodes.begin(), nodes.end(), v) - nodes.begin()));
    for (int k = 0; k < n; ++k) {
      if (rng() % 10 != 0) {
        outside[k] = 0;
        value_decref(h, nodes[k]);
      }
    }
    // What the model says survives: everything reachable from a node still held outside.
    std::vector<char> reach(n, 0);
    std::vector<int> stack;
    for (int k = 0; k < n; ++k)
      if (outside[k]) reach[k] = 1, stack.push_back(k);
    while (!stack.empty()) {
      int k = stack.back();
      stack.pop_back();
      for (int j : edges[k])
        if (!reach[j]) reach[j] = 1, stack.push_back(j);
    }
    collect_cycles(h);
    std::vector<int> expected(n, 0);
    for (int k = 0; k < n; ++k) {
      if (!reach[k]) continue;
      expected[k] += outside[k];
      for (int j : edges[k]) ++expected[j];
    }
    for (int k = 0; k < n; ++k) {
      ASSERT_EQ(live(h, nodes[k]), reach[k] != 0) << round << " " << k;
      if (reach[k]) {
        ASSERT_EQ(refcount(h, nodes[k]), uint32_t(expected[k])) << round << " " << k;
      }
    }
    for (int k = 0; k < n; ++k)
      if (outside[k]) value_decref(h, nodes[k]);
    collect_cycles(h);
    ASSERT_EQ(h.live_count(), 0u) << round;
  }
}

TEST(VmCollector, DeepGarbageNeedsNoRecursion) {
  Heap h;
  Value head = list(h);
  Value tail = head;
  for (int k = 0; k < 100000; ++k) {
    Value next = list(h);
    items(h, tail).push_back(next);
    tail = next;
  }
  incref(h, head);
  items(h, tail).push_back(head);  // close the ring
  value_decref(h, head);
  uint64_t freed = 0;
  struct Arg {
    Heap* h;
    uint64_t* freed;
  } arg{&h, &freed};
  ASSERT_TRUE(on_small_stack(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        *a->freed = collect_cycles(*a->h);
      },
      &arg));
  EXPECT_EQ(freed, 100001u);
  EXPECT_EQ(h.live_count(), 0u);
}

// A suspended generator's saved slots are references only where they own one: an owned slot
// closes a cycle the collector frees, a word that owns nothing keeps no one alive and counts
// for no one. The slots outgrow their first block, so the flags must have moved with it.
TEST(VmCollector, GeneratorSavedSlotsCountOnlyWhereOwned) {
  Heap h;
  Value inner = list(h);
  Value loose = list(h);
  auto state = std::make_unique<GeneratorState>();
  state->state = 1;
  state->slots.push_back(inner, true);  // the test's reference passes to the generator
  for (int k = 0; k < 6; ++k) state->slots.push_back(Value::small_int(k), false);
  state->slots.push_back(loose, false);
  const Value g = heap_alloc(h, GeneratorObject{std::move(state)});
  items(h, inner).push_back(g);  // the generator's reference passes to the list
  EXPECT_EQ(collect_cycles(h), 2u);
  EXPECT_FALSE(live(h, g));
  EXPECT_FALSE(live(h, inner));
  ASSERT_TRUE(live(h, loose));
  EXPECT_EQ(refcount(h, loose), 1u);
}

}  // namespace
