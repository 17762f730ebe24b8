// The value word, integer normal form and the conversion of values that arrive from the host.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "fixtures.h"
#include "vorara-max/errors.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

namespace {

using namespace vorara_max;
using namespace vm_test;

// The top 16 bits are a tag, here 0xFFF9 to 0xFFFD, and the low 48 bits its payload; a double is
// stored as its own bits. So small_int(-1) is tag 0xFFFB over 48 one bits, and handle(7) is 0xFFFC
// over 7.
TEST(VmValue, WordEncoding) {
  EXPECT_EQ(Value::none().bits, 0xFFF9000000000000ull);
  EXPECT_EQ(Value::from_bool(false).bits, 0xFFFA000000000000ull);
  EXPECT_EQ(Value::from_bool(true).bits, 0xFFFA000000000001ull);
  EXPECT_EQ(Value::small_int(-1).bits, 0xFFFBFFFFFFFFFFFFull);
  EXPECT_EQ(Value::handle(7).bits, 0xFFFC000000000007ull);
  EXPECT_EQ(Value::unbound().bits, 0xFFFD000000000000ull);
  EXPECT_EQ(Value::from_double(1.5).bits, std::bit_cast<uint64_t>(1.5));
  EXPECT_EQ(Value::from_double(-0.0).bits, 0x8000000000000000ull);

  // kSmallIntMin is -2^47, whose payload has bit 47 set; as_small_int has to extend that sign bit
  // to get the negative number back.
  for (int64_t v :
       {int64_t{0}, int64_t{1}, int64_t{-1}, Value::kSmallIntMax, Value::kSmallIntMin}) {
    Value w = Value::small_int(v);
    EXPECT_TRUE(w.is_small_int());
    EXPECT_FALSE(w.is_float());
    EXPECT_EQ(w.as_small_int(), v);
  }
  // Negative floats (and even a negative quiet NaN word, tag 0xFFF8) read as floats.
  EXPECT_TRUE(Value::from_double(-1e300).is_float());
  EXPECT_TRUE(Value::from_bits(0xFFF8000000000001ull).is_float());
  EXPECT_FALSE(Value::none().is_float());
  // Negative infinity is 0xFFF0000000000000, still below the first tag.
  EXPECT_TRUE(Value::from_double(-std::numeric_limits<double>::infinity()).is_float());
}

TEST(VmValue, EveryNanIsCanonical) {
  // Some of these patterns reach into the tag range: 0xFFFFFFFFFFFFFFFF is a NaN as a double, but
  // its top 16 bits lie above the tags of the value word. Folding NaNs into one word keeps their
  // bits from being taken for a tag.
  for (uint64_t bits : {0x7FF8000000000000ull, 0x7FF0000000000001ull, 0xFFF8000000000000ull,
                        0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull, 0xFFF0000000000001ull}) {
    double nan = std::bit_cast<double>(bits);
    ASSERT_TRUE(std::isnan(nan));
    EXPECT_EQ(Value::from_double(nan).bits, Value::kCanonicalNan);
    Machine m;
    // Doubles from the host come in by another way, so the rule is checked there too.
    EXPECT_EQ(from_host_value(m, HostValue{nan}).bits, Value::kCanonicalNan) << std::hex << bits;
  }
}

TEST(VmValue, HostIntegersTakeNormalForm) {
  struct Case {
    const char* decimal;
    bool small;
  };
  // The small range is -2^47 to 2^47 - 1; the first four rows sit on both limits and one step
  // outside them.
  const Case cases[] = {
      {"140737488355327", true},
      {"-140737488355328", true},
      {"140737488355328", false},
      {"-140737488355329", false},
      {"0", true},
      {"123456789012345678901234567890", false},
  };
  for (const Case& c : cases) {
    Machine m;
    BigInt b;
    mpz_set_str(b.raw(), c.decimal, 10);
    Value v = from_host_value(m, HostValue{std::move(b)});
    EXPECT_EQ(v.is_small_int(), c.small) << c.decimal;
    if (c.small) {
      EXPECT_EQ(std::to_string(v.as_small_int()), c.decimal);
      // A small integer lives in the word itself. The count can be compared with 0 because each
      // row has a fresh machine.
      EXPECT_EQ(m.heap.allocations_total, 0u);
    } else {
      ASSERT_EQ(heap_kind(m.heap, v), HeapKind::BigInt) << c.decimal;
      EXPECT_EQ(heap_get<BigIntObject>(m.heap, v)->value.to_decimal(), c.decimal);
      EXPECT_EQ(type_name(m.heap, v), "int");
    }
  }
}

TEST(VmValue, BigIntDigitsAreLimbs) {
  // Limbs run from least to most significant, 5 + 1 * 2^64, with the sign kept apart.
  BigInt b(BigIntSign::Minus, std::vector<uint64_t>{5, 1});  // -(2^64 + 5)
  EXPECT_EQ(b.to_decimal(), "-18446744073709551621");
  EXPECT_EQ(b.sign(), BigIntSign::Minus);
  ASSERT_EQ(b.digits().size(), 2u);
  EXPECT_EQ(b.digits()[0], 5u);
  EXPECT_FALSE(b.fits_int64());
  // -2^63 fits int64_t although its magnitude does not, so a check on the limb alone would reject
  // it. +2^63 below has the same magnitude and has to be rejected.
  EXPECT_TRUE(BigInt(std::numeric_limits<int64_t>::min()).fits_int64());
  EXPECT_EQ(BigInt(std::numeric_limits<int64_t>::min()).to_int64(),
            std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(BigInt::from_uint64(uint64_t{1} << 63).fits_int64());
  EXPECT_EQ(BigInt().sign(), BigIntSign::Zero);
  EXPECT_TRUE(BigInt().digits().empty());
}

TEST(VmValue, HostContainersAndObjects) {
  Machine m;
  HostList list;
  list.push_back(HostValue{std::string("温度")});
  list.push_back(HostValue{true});
  list.push_back(HostValue{HostValue::Bytes{{1, 2}}});
  Value v = from_host_value(m, HostValue{std::move(list)});
  auto& it = items(m.heap, v);
  ASSERT_EQ(it.size(), 3u);
  EXPECT_EQ(heap_get<StrObject>(m.heap, it[0])->text, "温度");
  EXPECT_EQ(it[1], Value::from_bool(true));
  EXPECT_EQ(heap_get<BytesObject>(m.heap, it[2])->data, (std::vector<uint8_t>{1, 2}));

  // The same host path gives the identical object each time.
  Value a = from_host_value(m, HostValue{HostValue::Host{{"form1", "label1"}}});
  Value b = intern_host_object(m, {"form1", "label1"});
  Value c = intern_host_object(m, {"form1", "label2"});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(refcount(m.heap, a), 3u);  // two callers and the cache
  EXPECT_EQ(type_name(m.heap, a), "object");

  // A dict keeps its key order; an unhashable key makes the whole dict None.
  HostDict d;
  d.push_back({HostValue{std::string("b")}, HostValue{1.0}});
  d.push_back({HostValue{std::string("a")}, HostValue{2.0}});
  Value dict = from_host_value(m, HostValue{std::move(d)});
  const auto& entries = heap_get<DictObject>(m.heap, dict)->table.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(heap_get<StrObject>(m.heap, entries[0].key)->text, "b");
  // The table holds the sole reference; a second one would mean that the conversion kept its own.
  EXPECT_EQ(refcount(m.heap, entries[0].key), 1u);

  size_t live_before = m.heap.live_count();
  // The good pair comes before the one with a list as key, so a converted string may already be on
  // the heap when the conversion gives up, and has to be released.
  HostDict bad;
  bad.push_back({HostValue{std::string("k")}, HostValue{1.0}});
  bad.push_back({HostValue{HostList{}}, HostValue{2.0}});
  EXPECT_EQ(from_host_value(m, HostValue{std::move(bad)}), Value::none());
  EXPECT_EQ(m.heap.live_count(), live_before);  // nothing of it survives
}

TEST(VmValue, DeeplyNestedHostValuesConvertWithoutRecursion) {
  Machine m;
  // The tree is wrapped from the inside out, moving v into a new outer container on each round, so
  // building it needs no recursion either.
  HostValue v{HostList{}};
  for (int k = 0; k < 200000; ++k) {
    HostValue outer{k % 2 ? HostValue{HostList{}} : HostValue{HostDict{}}};
    if (auto* l = std::get_if<HostList>(&outer.v)) {
      l->push_back(std::move(v));
    } else {
      // The key is the double 0.5, which fits in the word and adds nothing to the allocation count
      // below.
      std::get<HostDict>(outer.v).push_back({HostValue{int64_t{0} + 0.5}, std::move(v)});
    }
    v = std::move(outer);
  }
  // on_small_stack hands its function one void*, so the lambda captures nothing and finds its
  // inputs and the slot for the result in this struct.
  struct Arg {
    Machine* m;
    HostValue* v;
    Value out;
  } arg{&m, &v, Value::none()};
  // A call frame per level would exhaust a small stack at 200000 levels. The release runs here
  // too, as dropping the outermost value frees the whole chain.
  ASSERT_TRUE(on_small_stack(
      [](void* p) {
        auto* a = static_cast<Arg*>(p);
        a->out = from_host_value(*a->m, std::move(*a->v));
        *a->v = HostValue{};  // the consumed tree is flat now
        value_decref(a->m->heap, a->out);
      },
      &arg));
  EXPECT_EQ(m.heap.live_count(), 0u);
  // The 200000 wrappers and the innermost list.
  EXPECT_EQ(m.heap.allocations_total, 200001u);
}

TEST(VmValue, NativeModuleIds) {
  EXPECT_EQ(find_native_module("_collections"), uint16_t{0});
  EXPECT_EQ(find_native_module("urllib.request"), uint16_t{13});
  EXPECT_EQ(find_native_module("vesk3d"), uint16_t{16});
  // The whole name has to match, case included: one letter more than "urllib.request" finds
  // nothing, nor does a capital T.
  EXPECT_EQ(find_native_module("urllib.requests"), std::nullopt);
  EXPECT_EQ(find_native_module("Time"), std::nullopt);
  EXPECT_EQ(find_native_module(""), std::nullopt);
}

TEST(VmExceptions, TableAndAncestry) {
  EXPECT_EQ(builtin_exception_index("BaseException"), uint8_t{0});
  EXPECT_EQ(builtin_exception_index("TypeError"), uint8_t{12});
  EXPECT_EQ(builtin_exception_index("urllib.error.HTTPError"), uint8_t{53});
  EXPECT_EQ(builtin_exception_index("UnicodeTranslateError"), uint8_t{71});
  EXPECT_EQ(builtin_exception_index("IOError"), std::nullopt);
  // Dereferences the optional unchecked, so the name has to be in the table.
  auto idx = [](const char* n) { return *builtin_exception_index(n); };
  EXPECT_TRUE(exc_is_subclass(idx("urllib.error.HTTPError"), idx("OSError")));
  EXPECT_TRUE(exc_is_subclass(idx("TabError"), idx("SyntaxError")));
  EXPECT_TRUE(exc_is_subclass(idx("KeyError"), idx("KeyError")));
  EXPECT_TRUE(exc_is_subclass(idx("SystemExit"), idx("BaseException")));
  EXPECT_FALSE(exc_is_subclass(idx("SystemExit"), idx("Exception")));
  EXPECT_FALSE(exc_is_subclass(idx("KeyError"), idx("ArithmeticError")));
  // An index one past the 71 above has no ancestors, not even BaseException at 0.
  EXPECT_FALSE(exc_is_subclass(72, 0));
}

TEST(VmExceptions, InternedKindsAreRunLong) {
  std::string a = "ValueError", b = "ValueError";
  PyErr e1 = pyerr_new(a, "x"), e2 = pyerr_new(b, "y");
  // Equal text from two separate strings gives the same pointer, so kinds can be compared by
  // address.
  EXPECT_EQ(e1.kind.data(), e2.kind.data());
  EXPECT_NE(intern_str("A").data(), intern_str("B").data());
  // Overwriting the source string shows that the kind does not refer to the caller's buffer.
  a.assign("changed");
  EXPECT_EQ(e1.kind, "ValueError");
}

}  // namespace
