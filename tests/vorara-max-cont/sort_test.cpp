// The sort engine: plain and keyed sorts against a reference stable sort at the sizes around
// its block and merge boundaries, stability in both directions, and the states errors leave.
#include <algorithm>
#include <cmath>
#include <random>

#include "cont_fixture.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/sort.h"

namespace vorara_max::testing {
namespace {

class SortTest : public ContainerTest {
 protected:
  // Numbers that compare equal but are told apart by their word: k, float(k) and (for 0 and
  // 1) bools, so that stability shows.
  std::vector<Value> numbers(size_t n, int pattern, std::mt19937& rng) {
    std::vector<Value> out;
    for (size_t k = 0; k < n; ++k) {
      int64_t x = pattern == 0 ? static_cast<int64_t>(rng() % (n / 3 + 2))
                  : pattern == 1 ? static_cast<int64_t>(k / 2)
                  : pattern == 2 ? static_cast<int64_t>(n - k / 2)
                                 : static_cast<int64_t>(k % 37);
      switch (rng() % 3) {
        case 0: out.push_back(Value::small_int(x)); break;
        case 1: out.push_back(Value::from_double(static_cast<double>(x))); break;
        default: out.push_back(x <= 1 ? Value::from_bool(x == 1) : Value::small_int(x)); break;
      }
    }
    return out;
  }
  static double num(Value v) {
    return v.is_float() ? v.as_double() : v.is_bool() ? v.as_bool() : static_cast<double>(v.as_small_int());
  }
  std::string payloads(const std::vector<Value>& items) {
    std::string out;
    for (Value p : items) out += std::to_string(payload(p).as_small_int()) + " ";
    return out;
  }
  // Instances of class P whose __lt__ compares payload / 10 and counts its calls.
  std::vector<Value> ps(std::vector<int> xs) {
    class_named("P", {"__lt__"});
    method("P", "__lt__", [&](Value self, std::span<const Value> a) -> VmResult<Value> {
      ++lt_calls_;
      if (fail_at_ && lt_calls_ == fail_at_) return vesk_pal::fail(PyErr{"lt", "ValueError"});
      return Value::from_bool(payload(self).as_small_int() / 10 < payload(a[0]).as_small_int() / 10);
    });
    std::vector<Value> out;
    for (int x : xs) out.push_back(instance("P", i(x)));
    return out;
  }
  int lt_calls_ = 0;
  int fail_at_ = 0;
};

TEST_F(SortTest, PlainSortsMatchAStableReference) {
  std::mt19937 rng(7);
  for (size_t n : {0, 1, 2, 31, 32, 33, 63, 64, 65, 100, 1000, 5000})
    for (int pattern = 0; pattern < 4; ++pattern)
      for (bool reverse : {false, true}) {
        std::vector<Value> items = numbers(n, pattern, rng);
        std::vector<Value> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [&](Value a, Value b) {
          return reverse ? num(b) < num(a) : num(a) < num(b);
        });
        ASSERT_TRUE(list_sort(m_, calls(), items, none(), reverse));
        EXPECT_TRUE(items == expected) << "n=" << n << " pattern=" << pattern << " reverse=" << reverse;
      }
}

TEST_F(SortTest, PlainOrderOfMixedValues) {
  auto sorted = [&](std::vector<Value> items) {
    auto r = list_sort(m_, calls(), items, none(), false);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    return list_repr(items);
  };
  EXPECT_EQ(sorted({f(NAN), i(1), i(0)}), "[nan, 0, 1]");
  EXPECT_EQ(sorted({tuple({i(1), i(2), i(0)}), tuple({i(1), i(2)}), tuple({i(0), s("z")})}),
            "[(0, 'z'), (1, 2), (1, 2, 0)]");
  EXPECT_EQ(sorted({s("b"), s("é"), s("a"), s("ab")}), "['a', 'ab', 'b', 'é']");
  EXPECT_EQ(sorted({pow2(80), i(-3), f(1e30), big("-1" + std::string(30, '0'))}),
            "[-1000000000000000000000000000000, -3, 1208925819614629174706176, 1e+30]");
  EXPECT_EQ(sorted({i(1), s("a")}), "TypeError: '<' not supported between instances of 'str' and 'int'");
  // The plain path leaves every item in place, in some order, after an error.
  std::vector<Value> items;
  for (int k = 0; k < 100; ++k) items.push_back(k == 70 ? s("x") : Value::small_int(99 - k));
  std::vector<Value> before = items;
  EXPECT_FALSE(list_sort(m_, calls(), items, none(), false));
  std::sort(items.begin(), items.end(), [](Value a, Value b) { return a.bits < b.bits; });
  std::sort(before.begin(), before.end(), [](Value a, Value b) { return a.bits < b.bits; });
  EXPECT_TRUE(items == before);
}

TEST_F(SortTest, KeysAreComputedOnceInOrderAndKeepStability) {
  std::vector<Value> pairs = {tuple({s("b"), i(1)}), tuple({s("a"), i(1)}), tuple({s("c"), i(0)})};
  Value second = fn([&](std::span<const Value> a) -> VmResult<Value> {
    Value x = heap_get<TupleObject>(heap(), a[0])->items[1];
    incref(heap(), x);
    return x;
  });
  std::vector<Value> items = pairs;
  ASSERT_TRUE(list_sort(m_, calls(), items, second, false));
  EXPECT_EQ(repr(keep(heap_new_list(heap(), refs({items[0], items[1], items[2]})))), "[('c', 0), ('b', 1), ('a', 1)]");
  items = pairs;
  ASSERT_TRUE(list_sort(m_, calls(), items, second, true));
  EXPECT_EQ(repr(keep(heap_new_list(heap(), refs({items[0], items[1], items[2]})))), "[('b', 1), ('a', 1), ('c', 0)]");
  EXPECT_EQ(function_calls_, 6);

  // A key that raises on the third item: three calls, the items unchanged.
  function_calls_ = 0;
  Value raising = fn([&](std::span<const Value> a) -> VmResult<Value> {
    if (function_calls_ == 3) return vesk_pal::fail(PyErr{"third", "ValueError"});
    incref(heap(), a[0]);
    return a[0];
  });
  items = {i(3), i(1), i(2), i(0)};
  std::vector<Value> before = items;
  auto r = list_sort(m_, calls(), items, raising, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "third");
  EXPECT_EQ(function_calls_, 3);
  EXPECT_TRUE(items == before);
  // One item: the key still runs once.
  function_calls_ = 0;
  items = {i(1)};
  Value same = fn([&](std::span<const Value> a) -> VmResult<Value> {
    incref(heap(), a[0]);
    return a[0];
  });
  ASSERT_TRUE(list_sort(m_, calls(), items, same, false));
  EXPECT_EQ(function_calls_, 1);
}

TEST_F(SortTest, LessThanInstancesSortStablyAtEverySize) {
  for (size_t n : {1, 33, 64, 65, 100}) {
    std::vector<int> xs;
    for (size_t k = 0; k < n; ++k) xs.push_back(static_cast<int>((k * 37) % 50) * 10 + static_cast<int>(k % 10));
    std::vector<Value> items = ps(xs);
    std::vector<Value> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [&](Value a, Value b) {
      return payload(a).as_small_int() / 10 < payload(b).as_small_int() / 10;
    });
    lt_calls_ = 0;
    ASSERT_TRUE(list_sort(m_, calls(), items, none(), false));
    EXPECT_EQ(payloads(items), payloads(expected)) << n;
    if (n == 1) {
      EXPECT_EQ(lt_calls_, 0);
    }
    std::vector<Value> special = ps(xs);
    ASSERT_TRUE(sort_special(m_, calls(), special, false));
    EXPECT_EQ(payloads(special), payloads(expected)) << n;
  }
}

// 10^4 shuffled instances cost O(n log n) comparisons, not the n^2 / 4 of an insertion sort.
TEST_F(SortTest, LessThanComparisonsStayNearNLogN) {
  std::vector<int> xs;
  for (int k = 0; k < 10000; ++k) xs.push_back(k * 10);
  std::shuffle(xs.begin(), xs.end(), std::mt19937(11));
  std::vector<Value> items = ps(xs);
  lt_calls_ = 0;
  ASSERT_TRUE(list_sort(m_, calls(), items, none(), false));
  EXPECT_LT(lt_calls_, 150000) << lt_calls_;
  for (size_t k = 1; k < items.size(); ++k) ASSERT_LT(payload(items[k - 1]).as_small_int(), payload(items[k]).as_small_int());
}

TEST_F(SortTest, ComparisonErrorsLeaveTheInitialOrder) {
  std::vector<int> xs;
  for (int k = 0; k < 200; ++k) xs.push_back(k * 10);
  std::shuffle(xs.begin(), xs.end(), std::mt19937(3));
  std::vector<Value> items = ps(xs);
  std::vector<Value> before = items;
  // In a block, in the first merge pass, and in the last one.
  for (int at : {1, 40, 300, 900}) {
    lt_calls_ = 0;
    fail_at_ = at;
    auto r = list_sort(m_, calls(), items, none(), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "lt");
    EXPECT_TRUE(items == before);
  }
}

// list.sort empties the list while it runs; what a comparison adds is dropped, and the sort
// then reports the change with the list sorted.
TEST_F(SortTest, ListSortHidesTheItemsAndRefusesChanges) {
  Value list_value = list({});
  class_named("Q", {"__lt__"});
  std::vector<size_t> seen_lengths;
  method("Q", "__lt__", [&](Value self, std::span<const Value> a) -> VmResult<Value> {
    auto& items = heap_get<ListObject>(heap(), list_value)->items;
    seen_lengths.push_back(items.size());
    items.push_back(Value::small_int(99));
    return Value::from_bool(payload(self).as_small_int() < payload(a[0]).as_small_int());
  });
  for (int x : {3, 1, 2}) {
    Value q = instance("Q", i(x));
    incref(heap(), q);
    heap_get<ListObject>(heap(), list_value)->items.push_back(q);
  }
  auto r = call_builtin_method(m_, calls(), list_value, "sort", {}, {});
  ASSERT_TRUE(r && !r->has_value());
  EXPECT_EQ(r->error().kind, "ValueError");
  EXPECT_EQ(r->error().message, "list modified during sort");
  EXPECT_EQ(seen_lengths.front(), 0u);
  EXPECT_EQ(payloads(heap_get<ListObject>(heap(), list_value)->items), "1 2 3 ");
}

}  // namespace
}  // namespace vorara_max::testing

namespace vorara_max::testing {
namespace {

// Without the calls that run __lt__, items with special methods are refused, never ordered
// as if they had none.
TEST_F(SortTest, SpecialMethodsNeedTheCallMachinery) {
  std::vector<Value> items = ps({20, 10});
  std::vector<Value> before = items;
  auto r = list_sort(m_, ScriptCalls{}, items, none(), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(std::string(r.error().kind) + ": " + r.error().message, "RuntimeError: 这里不能调用脚本函数");
  EXPECT_TRUE(items == before);
  EXPECT_EQ(lt_calls_, 0);
}

}  // namespace
}  // namespace vorara_max::testing
