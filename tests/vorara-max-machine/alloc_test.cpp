// Counted loops over small ints allocate nothing per iteration: neither heap objects nor C++
// memory. Every operator new of this binary is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "machine_fixture.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace vm_machine_test {
namespace {

// s = (s + i * i) % 1000003 over for i in range(n)
constexpr std::string_view kRangeSum =
    "caps OBJ\nconst int 0\nconst int 1000003\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=3 locals=obj,int,int,int,obj,obj\n"
    " LOAD_LOCAL 0\n UNBOX_INT\n STORE_LOCAL 2\n CONST_I32 0\n STORE_LOCAL 1\n CONST_I32 1\n "
    "STORE_LOCAL 3\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 4\n FOR_PREP 1\n"
    "loop:\n FOR_NEXT 1, done\n BOX_INT\n STORE_LOCAL 5\n"
    " LOAD_LOCAL 4\n LOAD_LOCAL 5\n LOAD_LOCAL 5\n BINARY 2\n BINARY 0\n LOAD_CONST_OBJ 1\n BINARY "
    "5\n STORE_LOCAL 4\n"
    " JUMP loop\n"
    "done:\n LOAD_LOCAL 4\n RET\nend\n";

// i = 0; while i < n: i += 1
constexpr std::string_view kWhile =
    "caps OBJ\nconst int 0\nconst int 1\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=2 locals=obj,obj\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 1\n"
    "loop:\n LOAD_LOCAL 1\n LOAD_LOCAL 0\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE done\n"
    " LOAD_LOCAL 1\n LOAD_CONST_OBJ 1\n BINARY 128\n STORE_LOCAL 1\n JUMP loop\n"
    "done:\n LOAD_LOCAL 1\n RET\nend\n";

struct Counts {
  uint64_t heap = 0;
  uint64_t cpp = 0;
  int64_t result = 0;
  bool operator==(const Counts&) const = default;
};

Counts run(std::string_view text, int64_t n) {
  Machine m;
  const uint16_t mod = load(m, text);
  const uint64_t heap_before = m.heap.allocations_total;
  const uint64_t cpp_before = g_allocations.load();
  auto r = run_module_body(m, mod, 1, {Value::small_int(n)});
  Counts c{m.heap.allocations_total - heap_before, g_allocations.load() - cpp_before, 0};
  EXPECT_TRUE(r);
  if (r && *r) c.result = (*r)->as_small_int();
  return c;
}

TEST(VmAlloc, RangeLoopOverSmallIntsAllocatesNothingPerIteration) {
  const Counts small = run(kRangeSum, 10000);
  const Counts large = run(kRangeSum, 100000);
  int64_t expected = 0;
  for (int64_t i = 0; i < 100000; ++i) expected = (expected + i * i) % 1000003;
  EXPECT_EQ(large.result, expected);
  EXPECT_EQ(small.heap, large.heap);
  EXPECT_EQ(small.cpp, large.cpp);
}

TEST(VmAlloc, WhileLoopOverSmallIntsAllocatesNothingPerIteration) {
  const Counts small = run(kWhile, 10000);
  const Counts large = run(kWhile, 100000);
  EXPECT_EQ(small.result, 10000);
  EXPECT_EQ(large.result, 100000);
  EXPECT_EQ(small.heap, large.heap);
  EXPECT_EQ(small.cpp, large.cpp);
}

// i = 0; while i < n: (for x in items: pass); i += 1 -- the inner loop's local keeps its
// last iterator, which the next GET_ITER starts over on the list.
constexpr std::string_view kNestedLoops =
    "caps OBJ CONT\nconst int 0\nconst int 1\n"
    "func max_stack=0\n RET\nend\n"
    "func params=2 result=obj max_stack=2 locals=obj,obj,obj,obj\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 3\n"
    "outer:\n LOAD_LOCAL 3\n LOAD_LOCAL 1\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE end\n"
    " LOAD_LOCAL 0\n GET_ITER\n STORE_LOCAL 2\n"
    "inner:\n FOR_ITER 2, inner_done\n POP\n JUMP inner\n"
    "inner_done:\n LOAD_LOCAL 3\n LOAD_CONST_OBJ 1\n BINARY 128\n STORE_LOCAL 3\n JUMP outer\n"
    "end:\n LOAD_LOCAL 3\n RET\nend\n";

TEST(VmAlloc, IteratorStartedOverLeavesTheCollectorCounterAlone) {
  // The iterator a loop starts over is the one container live throughout: the collector's
  // counter, which follows the containers live, stays where it was, so no collection comes.
  Machine m;
  const uint16_t mod = load(m, kNestedLoops);
  const Value items = heap_new_list(m.heap, {Value::small_int(1), Value::small_int(2)});
  const uint64_t counter_before = m.heap.alloc_counter;
  const uint64_t collections_before = m.heap.collections;
  const int64_t n = static_cast<int64_t>(kInitialCollectionThreshold) * 3;
  auto r = run_module_body(m, mod, 1, {items, Value::small_int(n)});
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->as_small_int(), n);
  EXPECT_EQ(m.heap.collections, collections_before);
  EXPECT_LE(m.heap.alloc_counter, counter_before + 2);
}

}  // namespace
}  // namespace vm_machine_test
