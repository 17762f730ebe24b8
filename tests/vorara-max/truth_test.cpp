// Truth values and builtin lengths.
#include "vorara-max/truth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

namespace {

using namespace vorara_max;
using namespace vm_test;

// Numbers are false at zero and containers when empty. An instance holding __vp_value__ takes the
// truth of what it wraps, through more than one level.
TEST(VmTruth, BuiltinRule) {
  Heap h;
  Value cls = make_class(h, "Wrap");
  Value self_wrap = make_instance(h, cls);
  instance(h, self_wrap).attrs.push_back({intern_attr_name(h, "__vp_value__"), self_wrap});
  Value inner = make_instance(h, cls, {{"__vp_value__", str(h, "")}});
  incref(h, inner);
  struct Case {
    const char* what;
    Value v;
    bool truth;
  };
  // NaN is true because it does not equal zero. 1 << 50 lies beyond the 48-bit small integer, so
  // that row uses a heap-allocated BigIntObject. bytearray(1) holds a single zero byte and is true
  // by its length, not its content. range(5, 0, -1) counts down through 5 elements, so testing
  // start < stop alone would get it wrong.
  const Case cases[] = {
      {"nan", Value::from_double(NAN), true},
      {"-0.0", Value::from_double(-0.0), false},
      {"0.0", Value::from_double(0.0), false},
      {"1e-300", Value::from_double(1e-300), true},
      {"None", Value::none(), false},
      {"False", Value::from_bool(false), false},
      {"True", Value::from_bool(true), true},
      {"0", i(0), false},
      {"-1", i(-1), true},
      {"big int", heap_alloc_object(h, BigIntObject{BigInt(int64_t{1} << 50)}), true},
      {"\"\"", str(h, ""), false},
      {"\"x\"", str(h, "x"), true},
      {"b\"\"", heap_alloc_object(h, BytesObject{}), false},
      {"bytearray(1)", heap_alloc_object(h, ByteArrayObject{{0}}), true},
      {"[]", list(h), false},
      {"()", tuple(h, {}), false},
      {"{}", heap_alloc_object(h, DictObject{}), false},
      {"set()", heap_alloc_object(h, SetObject{}), false},
      {"range(5, 5)", heap_alloc_object(h, RangeObject{5, 5, 1}), false},
      {"range(0, 10, 3)", heap_alloc_object(h, RangeObject{0, 10, 3}), true},
      {"range(5, 0, -1)", heap_alloc_object(h, RangeObject{5, 0, -1}), true},
      {"instance wrapping 0", make_instance(h, cls, {{"__vp_value__", i(0)}}), false},
      {"instance wrapping itself", self_wrap, true},
      {"instance wrapping an instance wrapping \"\"",
       make_instance(h, cls, {{"__vp_value__", inner}}), false},
      {"plain instance", make_instance(h, cls), true},
      {"class", cls, true},
      {"function", heap_alloc_object(h, FunctionObject{std::make_unique<FunctionRecord>()}), true},
      {"host object", heap_alloc_object(h, HostObjectData{{"tv"}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(value_truth_builtin(h, c.v), c.truth) << c.what;
  // Two instances wrapping each other stop unwrapping instead of looping.
  Value x = make_instance(h, cls), y = make_instance(h, cls);
  // Both instances are held by a local and by the other's attribute, so the two stores below need
  // a reference of their own.
  incref(h, x);
  incref(h, y);
  instance(h, x).attrs.push_back({intern_attr_name(h, "__vp_value__"), y});
  instance(h, y).attrs.push_back({intern_attr_name(h, "__vp_value__"), x});
  // A chain without an end leaves the instance to count as a plain one: true, and without a
  // length.
  EXPECT_TRUE(value_truth_builtin(h, x));
  EXPECT_EQ(builtin_len(h, x), std::nullopt);
}

TEST(VmTruth, Lengths) {
  Heap h;
  Value cls = make_class(h, "S");
  // The length counts characters; these three take nine bytes in UTF-8.
  EXPECT_EQ(builtin_len(h, str(h, "温度计")), 3u);
  // The elements are 0, 3, 6 and 9, so 10 / 3 has to round up.
  EXPECT_EQ(builtin_len(h, heap_alloc_object(h, RangeObject{0, 10, 3})), 4u);
  EXPECT_EQ(builtin_len(h, heap_alloc_object(h, RangeObject{10, 0, -3})), 4u);
  // The distance is 2^64 - 1, which fits uint64_t but would overflow a signed subtraction.
  EXPECT_EQ(builtin_len(h, heap_alloc_object(h, RangeObject{INT64_MIN, INT64_MAX, 1})), UINT64_MAX);
  // The same distance in steps of 2 rounds up to 2^63. Adding 1 before halving would wrap to 0 in
  // 64 bits.
  EXPECT_EQ(builtin_len(h, heap_alloc_object(h, RangeObject{INT64_MAX, INT64_MIN, -2})),
            uint64_t{1} << 63);
  EXPECT_EQ(builtin_len(h, make_instance(h, cls, {{"__vp_value__", list(h, {i(1), i(2)})}})), 2u);
  // nullopt says that the value has no length, which differs from a length of 0.
  EXPECT_EQ(builtin_len(h, i(3)), std::nullopt);
  EXPECT_EQ(builtin_len(h, make_instance(h, cls)), std::nullopt);
}

TEST(VmTruth, WhoOffersSpecialMethods) {
  Heap h;
  Value cls = make_class(h, "C");
  Value meta_cls = make_class(h, "M");
  incref(h, cls);
  // With a metaclass set, this class offers special methods below, while cls, which was given
  // none, does not.
  heap_get<ClassObject>(h, meta_cls)->record->metaclass = cls;
  auto exc = std::make_unique<ExceptionRecord>();
  EXPECT_TRUE(offers_special_methods(h, make_instance(h, cls)));
  // Being an instance is not enough: here the class slot holds Value{0} and not a class from
  // make_class.
  EXPECT_FALSE(offers_special_methods(
      h, heap_alloc_object(h, InstanceObject{Value{0}, {}, std::make_unique<InstanceRecord>()})));
  EXPECT_FALSE(offers_special_methods(h, heap_alloc_object(h, ExceptionObject{std::move(exc)})));
  EXPECT_TRUE(offers_special_methods(h, meta_cls));
  EXPECT_FALSE(offers_special_methods(h, cls));
  EXPECT_FALSE(offers_special_methods(h, list(h)));
  EXPECT_FALSE(offers_special_methods(h, i(1)));
}

}  // namespace
