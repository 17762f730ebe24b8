// deque: the maximum-length rule and the release of dropped items, the ends, rotation,
// snapshot searches, item access, walks that see changes, identity keys and the messages.
#include "data_run.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/object_services.h"

namespace data_test {
namespace {

using namespace vorara_max;

// Tests deque at two levels. This test calls the native function and methods directly on a
// Machine, because reference counts cannot be read from a script's output; the remaining tests run
// scripts and compare printed text or the final error. The direct test follows one list, item,
// through several deques and expects its count to return to 1, the test's own reference, whenever
// no deque holds it. The script tests cover results, searches whose comparisons change the deque,
// and the exact error messages.
TEST(Deque, MaxlenZeroReleasesAppendedValuesAtOnce) {
  Machine m;
  // The item is a heap list so that it has a slot with a reference count to read.
  const Value item = heap_new_list(m.heap, {});
  const KeywordArg maxlen{"maxlen", Value::small_int(0)};
  // The call result has two layers, an optional around a VmResult; the assertion tests both before
  // **d reaches the deque value itself.
  std::optional<VmResult<Value>> d = call_native_function(m, 0, 0, {}, {&maxlen, 1});
  ASSERT_TRUE(d && *d);
  // Both ends are tried, since with a maximum length of 0 neither append nor appendleft may keep
  // the value.
  for (const char* method : {"append", "appendleft"}) {
    std::optional<VmResult<Value>> r = call_native_method(m, **d, method, {&item, 1}, {});
    ASSERT_TRUE(r && *r) << method;
    // A count of 2 here would mean that the reference taken for the rejected value was never given
    // back.
    EXPECT_EQ(heap_slot(m.heap, item)->refcount, 1u) << method;
  }
  // A bounded deque drops from the other end and releases what it drops.
  const KeywordArg one{"maxlen", Value::small_int(1)};
  std::optional<VmResult<Value>> b = call_native_function(m, 0, 0, {}, {&one, 1});
  ASSERT_TRUE(b && *b);
  ASSERT_TRUE(*call_native_method(m, **b, "append", {&item, 1}, {}));
  // One reference belongs to the test and one to the deque.
  EXPECT_EQ(heap_slot(m.heap, item)->refcount, 2u);
  const Value other = Value::small_int(5);
  // The deque is full with one item, so inserting 5 on the left pushes the list off the right end
  // and its count falls from 2 to 1.
  ASSERT_TRUE(*call_native_method(m, **b, "appendleft", {&other, 1}, {}));
  EXPECT_EQ(heap_slot(m.heap, item)->refcount, 1u);
  // Freeing a deque releases its items.
  ASSERT_TRUE(*call_native_method(m, **b, "append", {&item, 1}, {}));
  // The list was appended again just above, so its count is 2 until freeing the deque gives that
  // reference back.
  value_decref(m.heap, **b);
  EXPECT_EQ(heap_slot(m.heap, item)->refcount, 1u);
  // This deque holds nothing, so the order of the last two releases does not matter; the second
  // gives up the test's own reference to the list.
  value_decref(m.heap, **d);
  value_decref(m.heap, item);
}

// Rotation works modulo the length: with five items, 7 acts as 2, -6 as -1, and 2**62 leaves
// remainder 4, which is again the same as -1. Extending a deque with itself reads the items as
// they stood at the start, so [1, 2] grows to [1, 2, 1, 2] and stops, although an ordinary walk
// does visit items appended during it.
TEST(Deque, Operations) {
  const struct {
    const char* code;
    // print() formats its arguments after evaluating all of them. In the reverse() case the first
    // deque shown therefore already lacks the 0 and 5 that pop() and popleft() remove further
    // along the same call; the maxlen case takes repr(d) early to keep the older state.
    const char* out;
  } cases[] = {
      {"d = deque([1, 2, 3], maxlen=2); d.append(4); a = repr(d); d.appendleft(1); print(a, d, d.maxlen)",
       "deque([3, 4], maxlen=2) deque([1, 3], maxlen=2) 2\n"},
      {"e = deque(); e.extendleft([1, 2, 3]); d = deque([1, 2]); d.extend(d); f = deque([1, 2]); f.extendleft(f)\n"
       "print(e, d, f, deque('abc'))",
       "deque([3, 2, 1]) deque([1, 2, 1, 2]) deque([2, 1, 1, 2]) deque(['a', 'b', 'c'])\n"},
      {"out = []\nfor n in (2, -1, 7, 0, 5, -6, 2**62):\n    d = deque([1, 2, 3, 4, 5]); d.rotate(n); out.append(list(d))\n"
       "e = deque(); e.rotate(3); print(out, e)",
       "[[4, 5, 1, 2, 3], [2, 3, 4, 5, 1], [4, 5, 1, 2, 3], [1, 2, 3, 4, 5], [1, 2, 3, 4, 5], [2, 3, 4, 5, 1], "
       "[2, 3, 4, 5, 1]] deque([])\n"},
      {"d = deque([10, 20, 30]); print(d[0], d[-1], d[True], d[-3]); d[-1] = 'z'; d[0] = None; print(d)",
       "10 30 20 10\ndeque([None, 20, 'z'])\n"},
      {"d = deque([1, 1.0, True, 2]); print(d.count(1), d.index(2), d.index(True)); d.remove(1); print(d)",
       "3 3 0\ndeque([1.0, True, 2])\n"},
      {"d = deque(range(6)); d.reverse(); c = d.copy(); c.pop(); c.popleft(); print(d, c, d.pop(), d.popleft())",
       "deque([4, 3, 2, 1]) deque([4, 3, 2, 1]) 0 5\n"},
      {"b = deque([1, 2], maxlen=3).copy(); b.extend([3, 4]); print(b, b.maxlen, deque(maxlen=None).maxlen)",
       "deque([2, 3, 4], maxlen=3) 3 None\n"},
      {"d = deque([1, [2]]); d.clear(); print(d, len(d), bool(d), bool(deque([0])))", "deque([]) 0 False True\n"},
      {"print(deque([1, 2]) == deque([1, 2], maxlen=5), deque([1, 2]) == [1, 2], deque([1]) != deque([2]), "
       "deque([[1]]) == deque([[1]]))",
       "True False True True\n"},
      {"print(repr(deque()), repr(deque([1, 'a'])), str(deque([1], maxlen=3)))",
       "deque([]) deque([1, 'a']) deque([1], maxlen=3)\n"},
      // Items appended during a walk are visited by it.
      {"d = deque([1])\nfor x in d:\n    if x < 3:\n        d.append(x + 1)\nprint(d, 2 in d, list(d), sorted(deque([3, 1, 2])))",
       "deque([1, 2, 3]) True [1, 2, 3] [1, 2, 3]\n"},
      // Keys stand for the object, not its items.
      {"d = deque([1]); t = {d: 1}; print(t[d], deque([1]) in {d}, len({d, deque([1])}))", "1 False 2\n"},
      {"d = deque([1]); d.append(d); print(d, d[1] is d)", "deque([1, [...]]) True\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(output(std::string("from collections import deque\n") + c.code), c.out) << c.code;
}

// remove() must check again after its scan, because the position it found can be stale: 7 is
// matched at position 1 while the live deque has length 0. Deleting by that position without the
// check would reach outside the deque.
TEST(Deque, RemoveWhoseEqShortenedTheDequeLeavesItConsistent) {
  // The __eq__ of the first item empties the deque; the scan matches the second item, which
  // no longer stands there.
  EXPECT_EQ(failure("from collections import deque\n"
                    "class Shrink:\n"
                    "    def __eq__(self, other):\n"
                    "        d.clear()\n"
                    "        return False\n"
                    "d = deque([Shrink(), 7])\n"
                    "try:\n"
                    "    d.remove(7)\n"
                    "finally:\n"
                    "    print(len(d))"),
            "IndexError: deque mutated during iteration");
  // Searches work on the items as they were at the start. count() sees [Grow, 7] and returns 1,
  // leaving three items; index() then sees [0, Grow, 7] and returns 2, though its own comparison
  // has meanwhile pushed 7 to position 3 of four.
  EXPECT_EQ(output("from collections import deque\n"
                   "class Grow:\n"
                   "    def __eq__(self, other):\n"
                   "        d.appendleft(0)\n"
                   "        return False\n"
                   "d = deque([Grow(), 7])\n"
                   "print(d.count(7), d.index(7), len(d))"),
            "1 2 4\n");
}

// With three items the valid subscripts run from -3 to 2. The Chinese part of a message names the
// offending argument, such as the deque's subscript or rotate()'s n, and 太大 means "too large";
// these words are compared exactly too.
TEST(Deque, BadArguments) {
  // A subscript is converted to a machine integer before its range is tested, so 2**70 gives
  // OverflowError where 5 gives IndexError.
  expect_failures("from collections import deque\nd = deque([1, 2, 3])\n",
                  {
                      {"d[3]", "IndexError: deque index out of range"},
                      {"d[-4]", "IndexError: deque index out of range"},
                      {"d['0']", "TypeError: 'str' object cannot be interpreted as an integer（deque 的下标）"},
                      {"d[1:2]", "TypeError: 'slice' object cannot be interpreted as an integer（deque 的下标）"},
                      {"d[2**70]", "OverflowError: deque 的下标 太大"},
                      {"d[5] = 1", "IndexError: deque index out of range"},
                      {"deque().pop()", "IndexError: pop from an empty deque"},
                      {"deque().popleft()", "IndexError: pop from an empty deque"},
                      {"d.index(7)", "ValueError: 7 is not in deque"},
                      {"d.index('a')", "ValueError: 'a' is not in deque"},
                      {"d.remove(7)", "ValueError: deque.remove(x): x not in deque"},
                      {"deque(maxlen=-1)", "ValueError: maxlen must be non-negative"},
                      {"deque(maxlen=1.5)", "TypeError: 'float' object cannot be interpreted as an integer（deque() 的 maxlen）"},
                      {"deque(maxlen=2**64)", "OverflowError: deque() 的 maxlen 太大"},
                      // maxlen is checked before the iterable is touched.
                      {"deque(5, maxlen=-1)", "ValueError: maxlen must be non-negative"},
                      {"deque(5)", "TypeError: 'int' object is not iterable"},
                      {"d.extend(3)", "TypeError: 'int' object is not iterable"},
                      {"d.rotate('x')", "TypeError: 'str' object cannot be interpreted as an integer（rotate() 的参数 n）"},
                      {"d.rotate(2**64)", "OverflowError: rotate() 的参数 n 太大"},
                  });
  // A failed extend leaves the deque as it was.
  EXPECT_EQ(output("from collections import deque\nd = deque([1])\ntry:\n    d.extend(5)\nexcept TypeError:\n    pass\nprint(d)"),
            "deque([1])\n");
}

}  // namespace
}  // namespace data_test
