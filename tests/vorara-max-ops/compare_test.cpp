// compare_op and value_eq: numbers across kinds, texts, sequences, dicts, sets, identity,
// cycles and very deep nesting.
#include <cmath>

#include "fixture.h"
#include "vorara-max/ops/compare.h"

namespace vorara_max::testing {
namespace {

class CompareTest : public OpsTest {
 protected:
  // Shows True, False or the error text, so comparisons that raise are checked like those that
  // answer.
  std::string cmp(int code, Value l, Value r) { return show(compare_op(heap(), code, l, r)); }
  // Identity and membership tests go through compare_op as well. The order of the names gives the
  // codes and must stay as it is.
  enum { EQ = 0, NE, LT, LE, GT, GE, IS, ISNOT, IN, NOTIN };
};

// An int and a float are compared by exact value, not by converting the int. As a double, 2^53 + 1
// would round to 2^53 and wrongly equal 9007199254740992.0. The double written 1e30 is slightly
// more than 10^30, so the int is less. 2^1100 is too large for a double, yet it is greater than
// 1e308 and less than infinity. With a NaN, each comparison but != is False.
TEST_F(CompareTest, NumbersAcrossKinds) {
  Value nan = f(NAN);
  struct Case {
    int code;
    Value l, r;
    const char* expected;
  };
  const Case cases[] = {
      {LT, i(1), f(2.5), "True"},
      {GT, f(2.5), i(1), "True"},
      {LT, b(true), i(2), "True"},
      {LT, nan, i(1), "False"},
      {GE, nan, i(1), "False"},
      {EQ, nan, nan, "False"},
      {NE, nan, nan, "True"},
      {EQ, f(0.0), f(-0.0), "True"},
      {EQ, pow2(53, 1), f(9007199254740992.0), "False"},
      {EQ, pow2(53), f(9007199254740992.0), "True"},
      {GT, pow2(1100), f(1e308), "True"},
      {LT, pow2(1100), f(INFINITY), "True"},
      {LT, big("1000000000000000000000000000000"), f(1e30), "True"},
      {EQ, i(1), f(1.0), "True"},
      {EQ, b(true), f(1.0), "True"},
      {LE, pow2(60), pow2(60), "True"},
      {LT, big("-1000000000000000000000"), i(-5), "True"},
      {LT, i(5), pow2(60), "True"},
      {GT, i(5), big("-1000000000000000000000"), "True"},
      {LT, f(1e308), pow2(1100), "True"},
      {GT, f(INFINITY), pow2(1100), "True"},
      {EQ, f(1152921504606846976.0), pow2(60), "True"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmp(c.code, c.l, c.r), c.expected) << c.code << " " << repr(c.l) << " " << repr(c.r);
}

// Sequences are decided by the first pair of items that differ; if there is none, the shorter one
// is less. So ('b',) >= ('a', 9) holds whatever the lengths. A NaN differs from 1 and thus decides
// the pair, and both < and > answer False.
TEST_F(CompareTest, TextsBytesAndSequences) {
  EXPECT_EQ(cmp(LT, s("abc"), s("abd")), "True");
  EXPECT_EQ(cmp(LT, s("ab"), s("abc")), "True");
  EXPECT_EQ(cmp(LT, s("Z"), s("a")), "True");
  EXPECT_EQ(cmp(LT, s("z"), s("é")), "True");  // code point order
  EXPECT_EQ(cmp(LT, bytes("a"), bytes("b", true)), "True");
  EXPECT_EQ(cmp(LT, list({i(1), i(2)}), list({i(1), i(3)})), "True");
  EXPECT_EQ(cmp(LT, list({i(1)}), list({i(1), i(0)})), "True");
  EXPECT_EQ(cmp(GE, tuple({s("b")}), tuple({s("a"), i(9)})), "True");
  EXPECT_EQ(cmp(LT, list({list({i(1), s("x")})}), list({list({i(1), s("y")})})), "True");
  EXPECT_EQ(cmp(LT, list({f(NAN)}), list({i(1)})), "False");
  EXPECT_EQ(cmp(GT, list({f(NAN)}), list({i(1)})), "False");
}

TEST_F(CompareTest, OrderingErrors) {
  EXPECT_EQ(cmp(LT, tuple({i(1), i(2)}), list({i(1), i(3)})),
            "TypeError: '<' not supported between instances of 'tuple' and 'list'");
  // None equals None, but at the top level ordering them is still an error; no shortcut through
  // equality is taken.
  EXPECT_EQ(cmp(LT, none(), none()),
            "TypeError: '<' not supported between instances of 'NoneType' and 'NoneType'");
  EXPECT_EQ(cmp(GE, i(1), s("a")), "TypeError: '>=' not supported between instances of 'int' and 'str'");
  // Inside sequences the first differing pair decides, and its error passes through.
  EXPECT_EQ(cmp(LT, list({i(1), none()}), list({i(1), s("a")})),
            "TypeError: '<' not supported between instances of 'NoneType' and 'str'");
  // The error names the operator that was asked for, also for nested sequences.
  EXPECT_EQ(cmp(GT, tuple({i(1), i(2)}), tuple({i(1), s("a")})),
            "TypeError: '>' not supported between instances of 'int' and 'str'");
  EXPECT_EQ(cmp(LE, list({list({s("a")})}), list({list({i(1)})})),
            "TypeError: '<=' not supported between instances of 'str' and 'int'");
  EXPECT_EQ(cmp(GE, tuple({i(0), tuple({none()})}), tuple({i(0), tuple({i(1)})})),
            "TypeError: '>=' not supported between instances of 'NoneType' and 'int'");
}

// Dicts and sets compare without regard to insertion order, and keys match by value, so 1 finds
// 1.0. A list never equals a tuple here, but bytes equal a bytearray with the same content.
TEST_F(CompareTest, ContainerEquality) {
  EXPECT_EQ(cmp(EQ, list({i(1), i(2)}), tuple({i(1), i(2)})), "False");
  EXPECT_EQ(cmp(EQ, dict({{i(1), s("a")}, {i(2), s("b")}}), dict({{i(2), s("b")}, {i(1), s("a")}})), "True");
  EXPECT_EQ(cmp(EQ, dict({{i(1), s("a")}}), dict({{i(1), s("b")}})), "False");
  EXPECT_EQ(cmp(EQ, dict({{i(1), list({f(1.0)})}}), dict({{f(1.0), list({i(1)})}})), "True");
  EXPECT_EQ(cmp(EQ, set({i(1), i(2)}), set({i(2), i(1)})), "True");
  EXPECT_EQ(cmp(EQ, set({i(1), i(2)}), set({i(2), i(3)})), "False");
  EXPECT_EQ(cmp(EQ, range(0, 0), range(1, 1)), "False");
  EXPECT_EQ(cmp(EQ, range(0, 3), range(0, 3)), "True");
  EXPECT_EQ(cmp(EQ, bytes("ab"), bytes("ab", true)), "True");
  EXPECT_EQ(cmp(EQ, s("ab"), bytes("ab")), "False");
  EXPECT_EQ(cmp(EQ, none(), none()), "True");
  EXPECT_EQ(cmp(EQ, i(1), s("a")), "False");
  // Two NaNs count as identical for 'is', yet lists that hold them are unequal: items are compared
  // by value, with no shortcut for identity.
  EXPECT_EQ(cmp(EQ, list({f(NAN)}), list({f(NAN)})), "False");
}

// Floats are identical when their stored bits agree, so 0.0 and -0.0 differ by the sign, and NaNs
// count as one. Large ints are heap objects: x is itself, but a second 2^70 is equal without being
// identical.
TEST_F(CompareTest, Identity) {
  Value x = pow2(70);
  EXPECT_EQ(cmp(IS, f(1.5), f(1.5)), "True");
  EXPECT_EQ(cmp(IS, f(0.0), f(-0.0)), "False");
  EXPECT_EQ(cmp(IS, f(NAN), f(-NAN)), "True");
  EXPECT_EQ(cmp(IS, x, x), "True");
  EXPECT_EQ(cmp(IS, x, pow2(70)), "False");
  EXPECT_EQ(cmp(ISNOT, x, pow2(70)), "True");
  EXPECT_EQ(cmp(EQ, x, pow2(70)), "True");
}

TEST_F(CompareTest, CyclesCompareEqualWithoutEnding) {
  Value a = list({}), b2 = list({});
  for (Value l : {a, b2}) {
    // The list now refers to itself, and push_back on the raw items does not count that reference.
    incref(heap(), l);
    heap_get<ListObject>(heap(), l)->items.push_back(l);
  }
  EXPECT_TRUE(value_eq(heap(), a, a));
  // The comparison returns to a pair that is still being compared and takes it as equal; without
  // that it would never end.
  EXPECT_TRUE(value_eq(heap(), a, b2));
  // [a, 1] against [b, 2]: the cycle is equal, the second items are not.
  Value c = list({a, i(1)}), d = list({b2, i(2)});
  EXPECT_FALSE(value_eq(heap(), c, d));
  // The first items are equal despite their cycles, so 1 < 2 decides.
  EXPECT_EQ(cmp(LT, c, d), "True");
  // x = [x, 1] against y = [y, 2]: the first items differ forever; ordering them is a
  // recursion without end.
  Value x = list({}), y = list({});
  for (auto [l, n] : {std::pair{x, 1}, std::pair{y, 2}}) {
    incref(heap(), l);
    heap_get<ListObject>(heap(), l)->items = {l, Value::small_int(n)};
  }
  EXPECT_FALSE(value_eq(heap(), x, y));
  EXPECT_EQ(cmp(LT, x, y), "RecursionError: maximum recursion depth exceeded in comparison");
  // clear() drops the raw items without touching any count, so the reference taken for the
  // self-link has to be given back by hand. Left alone, the cycle would keep its list alive.
  for (Value l : {x, y}) {
    heap_get<ListObject>(heap(), l)->items.clear();
    value_decref(heap(), l);
  }
  for (Value l : {a, b2}) {
    heap_get<ListObject>(heap(), l)->items.clear();
    value_decref(heap(), l);
  }
}

// One native call per level would overflow the stack at this depth.
TEST_F(CompareTest, MillionDeepListsCompareWithoutNativeRecursion) {
  Value x = heap_new_list(heap(), {});
  Value y = heap_new_list(heap(), {});
  for (int n = 0; n < 1'000'000; ++n) {
    // The new list takes over the reference to the old one, which is why the outermost list alone
    // is passed to keep. The loop for z differs: each z is already kept, so refs adds a reference
    // for the new list.
    x = heap_new_list(heap(), {x});
    y = heap_new_list(heap(), {y});
  }
  keep(x);
  keep(y);
  EXPECT_TRUE(value_eq(heap(), x, y));
  // False for < and True for <= together mean that the ordering found the two equal all the way
  // down.
  EXPECT_EQ(cmp(LT, x, y), "False");
  EXPECT_EQ(cmp(LE, x, y), "True");
  Value z = keep(heap_new_list(heap(), {i(1)}));
  for (int n = 0; n < 1'000; ++n) z = keep(heap_new_list(heap(), refs({z})));
  // The walk goes down 1,001 levels before it meets the int 1 on one side and a list on the other.
  EXPECT_FALSE(value_eq(heap(), x, z));
}

TEST_F(CompareTest, BuiltinSubclassComparesByItsValue) {
  auto cls_rec = std::make_unique<ClassRecord>();
  cls_rec->name = "S";
  Value cls = keep(heap_alloc(heap(), ClassObject{std::move(cls_rec)}));
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  rec.cls = cls;
  incref(heap(), cls);
  Value text = s("a");
  // One reference for the attribute, separate from the one that s() accounts for.
  incref(heap(), text);
  rec.attrs.push_back({intern_attr_name(heap(), "__vp_value__"), text});
  Value inst = keep(heap_alloc(heap(), std::move(rec)));
  EXPECT_EQ(cmp(EQ, inst, s("a")), "True");
  EXPECT_EQ(cmp(LT, inst, s("b")), "True");
  // Membership uses the same rule: the plain text finds the instance through its stored value.
  EXPECT_EQ(cmp(IN, s("a"), list({inst})), "True");
}

// These instances have no __vp_value__, so there is nothing to compare but the objects themselves.
// Each call of make also creates a class of its own, so p and q share neither object nor class.
TEST_F(CompareTest, InstancesInsideContainersCompareByIdentity) {
  auto make = [&] {
    auto cls_rec = std::make_unique<ClassRecord>();
    cls_rec->name = "P";
    Value cls = keep(heap_alloc(heap(), ClassObject{std::move(cls_rec)}));
    InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
    rec.cls = cls;
    incref(heap(), cls);
    return keep(heap_alloc(heap(), std::move(rec)));
  };
  Value p = make(), q = make();
  EXPECT_EQ(cmp(EQ, list({p}), list({q})), "False");
  EXPECT_EQ(cmp(EQ, list({p}), list({p})), "True");
}

}  // namespace
}  // namespace vorara_max::testing
