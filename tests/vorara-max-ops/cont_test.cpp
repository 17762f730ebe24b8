// Indices, slices, byte values, key hashes, lookup and removal.
#include <algorithm>
#include <random>

#include "fixture.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/cont/keys.h"
#include "vorara-max/dict_key.h"

namespace vorara_max::testing {
namespace {

// Checks the helpers that turn script values into indices, slice positions, bytes and dictionary
// keys, then dictionary lookup and removal. The conversion tests compare results, error kinds and
// exact messages, so the wording of those messages is pinned too. The dictionary tests take the
// DictTable out of a heap dict and call dict_store, dict_lookup and dict_remove on it directly;
// the longer ones compare its entries with an order worked out separately. Values come from the
// OpsTest makers, which keep them alive for the whole test.
class ContTest : public OpsTest {
 protected:
  // Renders success and failure into one string, so a single expected column covers both:
  // positions joined by commas, "" for an empty selection, or "Kind: message" for an error.
  std::string positions(Value start, Value stop, Value step, int64_t n) {
    auto r = slice_index_list(heap(), slice(start, stop, step), n);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    std::string out;
    for (int64_t p : *r) {
      if (!out.empty()) out += ',';
      out += std::to_string(p);
    }
    return out;
  }
};

TEST_F(ContTest, IndexToI64) {
  EXPECT_EQ(index_to_i64(heap(), b(true)).value, 1);
  EXPECT_EQ(index_to_i64(heap(), i(-5)).value, -5);
  // 2^63 - 1 is the last integer that fits. One more is OutOfRange, and so is -2^63 - 1 on the
  // other side, where `negative` tells which end was passed.
  auto max = index_to_i64(heap(), pow2(63, -1));
  EXPECT_EQ(max.kind, IndexValue::Kind::Index);
  EXPECT_EQ(max.value, INT64_MAX);
  EXPECT_EQ(index_to_i64(heap(), pow2(63)).kind, IndexValue::Kind::OutOfRange);
  auto low = index_to_i64(heap(), big("-9223372036854775809"));
  EXPECT_EQ(low.kind, IndexValue::Kind::OutOfRange);
  EXPECT_TRUE(low.negative);
  EXPECT_EQ(index_to_i64(heap(), f(1.0)).kind, IndexValue::Kind::NotIndex);
  EXPECT_EQ(list_index_arg(heap(), s("x")).error().message, "list indices must be integers or slices, not str");
}

TEST_F(ContTest, SlicePositions) {
  Value N = none();
  struct Case {
    Value start, stop, step;
    int64_t n;
    const char* expected;
  };
  // Negative bounds count from the end, then clamp: start -2 on length 5 becomes 3, giving 3,4.
  // Start -100 with step -1 is still below zero after adding 5, so nothing is selected, while 2^70
  // clamps to the last position. Steps near the int64 limits must yield one position: adding 2^63
  // - 1 to a position above zero would overflow, and -2^63 has no positive int64 counterpart.
  const Case cases[] = {
      {N, N, i(2), 5, "0,2,4"},
      {N, N, i(-1), 5, "4,3,2,1,0"},
      {i(-2), N, N, 5, "3,4"},
      {i(10), N, N, 5, ""},
      {N, i(-10), N, 5, ""},
      {i(3), i(0), i(-1), 5, "3,2,1"},
      {i(-100), N, i(-1), 5, ""},
      {N, N, i(-1), 0, ""},
      {N, N, i(INT64_MAX >> 16), 5, "0"},
      {N, N, pow2(63, -1), 5, "0"},
      {N, N, big("-9223372036854775808"), 5, "4"},
      {pow2(70), N, i(-1), 3, "2,1,0"},
      {big("-1" + std::string(30, '0')), N, N, 3, "0,1,2"},
      {N, N, i(0), 5, "ValueError: slice step cannot be zero"},
      {s("a"), N, N, 5, "TypeError: slice indices must be integers or None or have an __index__ method"},
      {N, N, f(1.0), 5, "TypeError: slice indices must be integers or None or have an __index__ method"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(positions(c.start, c.stop, c.step, c.n), c.expected)
        << repr(c.start) << ":" << repr(c.stop) << ":" << repr(c.step) << " on " << c.n;
  EXPECT_EQ(slice_index_list(heap(), i(1), 3).error().message, "不是切片");
  EXPECT_EQ(*slice_start_position(heap(), slice(i(-2), N, N), 5), 3);
  EXPECT_EQ(*slice_start_position(heap(), slice(N, N, N), 5), 0);
}

TEST_F(ContTest, ByteValues) {
  EXPECT_EQ(*byte_value_arg(heap(), i(255), "byte"), 255);
  EXPECT_EQ(byte_value_arg(heap(), i(256), "byte").error().message, "byte must be in range(0, 256)");
  EXPECT_EQ(byte_value_arg(heap(), i(-1), "byte").error().message, "byte must be in range(0, 256)");
  // Too big even for int64, yet the kind is ValueError, as for a value just past 255.
  EXPECT_EQ(byte_value_arg(heap(), pow2(64), "byte").error().kind, "ValueError");
  EXPECT_EQ(byte_value_arg(heap(), f(1.5), "byte").error().message,
            "'float' object cannot be interpreted as an integer");
  EXPECT_EQ(bytes_from_value(heap(), list({i(1), i(300)}), "byte").error().message,
            "byte must be in range(0, 256)");
  // Two layers of result: the outer one holds an error, the inner one is empty when the value is
  // not a source of bytes, as with a str. Hence the double dereference below.
  EXPECT_FALSE(bytes_from_value(heap(), s("ab"), "byte")->has_value());
  // The length is given because the data starts with a zero byte, which would end a C string at
  // once.
  EXPECT_EQ(**bytes_from_value(heap(), range(0, 3), "byte"), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(**bytes_from_value(heap(), bytes("xy", true), "byte"), "xy");
}

TEST_F(ContTest, KeyHashesAreTheScriptVisibleOnes) {
  // Exact hashes are pinned, so a changed hash function fails here even if lookups still work. 1,
  // 1.0 and True must share one hash because they are the same dictionary key.
  EXPECT_EQ(dict_key_hash(DictKey{KeyInt{1}}), 0x5ec22ba798e42b28ull);
  EXPECT_EQ(dict_key_hash(DictKey{KeyStr{"abc"}}), 0x14d15f11c29ca0deull);
  EXPECT_EQ(dict_key_hash(DictKey{KeyNone{}}), 0u);
  EXPECT_EQ(dict_key_hash(*to_dict_key(heap(), f(1.0))), 0x5ec22ba798e42b28ull);
  EXPECT_EQ(dict_key_hash(*to_dict_key(heap(), b(true))), 0x5ec22ba798e42b28ull);
}

TEST_F(ContTest, LookupFindsEqualNumbers) {
  Value d = dict({{i(1), s("one")}});
  const DictTable& t = heap_get<DictObject>(heap(), d)->table;
  for (Value k : {i(1), b(true), f(1.0)}) EXPECT_EQ(dict_lookup(heap(), t, k).position, 0u) << repr(k);
  EXPECT_FALSE(dict_lookup(heap(), t, i(2)).position.has_value());
  // An unhashable key has its own flag, which keeps it distinct from a key that is merely absent.
  EXPECT_FALSE(dict_lookup(heap(), t, list({})).hashable);
}

TEST_F(ContTest, RemovalKeepsOrder) {
  Value d = dict({{s("a"), i(1)}, {s("b"), i(2)}, {s("c"), i(3)}});
  DictTable& t = heap_get<DictObject>(heap(), d)->table;
  auto removed = dict_remove(t, DictKey{KeyStr{"b"}});
  ASSERT_TRUE(removed.has_value());
  // dict_remove hands the removed pair's references to the caller. The string key needs a release;
  // the value 2 is a small int and needs none.
  value_decref(heap(), removed->first);
  EXPECT_EQ(removed->second, Value::small_int(2));
  EXPECT_FALSE(dict_remove(t, DictKey{KeyStr{"b"}}).has_value());
  EXPECT_EQ(repr(d), "{'a': 1, 'c': 3}");
  EXPECT_TRUE(dict_lookup(heap(), t, s("c")).position.has_value());
  EXPECT_EQ(t.size(), 2u);
}

TEST_F(ContTest, RemovingEveryKeyInTurnKeepsTheRestInOrder) {
  // Many removals, with lookups and insertions in between: the survivors keep their order
  // and stay findable (the removal path that deletes lazily and compacts).
  Value d = dict({});
  DictTable& t = heap_get<DictObject>(heap(), d)->table;
  constexpr int kKeys = 20000;
  for (int k = 0; k < kKeys; ++k) ASSERT_TRUE(dict_store(heap(), t, i(k), i(k * 10)));
  for (int k = 0; k < kKeys; k += 2) {
    // Keys and values here are small ints, so the removed pair can be dropped without a release.
    auto r = dict_remove(t, DictKey{KeyInt{k}});
    ASSERT_TRUE(r.has_value()) << k;
    EXPECT_EQ(r->second, Value::small_int(k * 10));
  }
  // A store after 10000 removals must append behind key 19999, not reuse the place of a removed
  // entry.
  ASSERT_TRUE(dict_store(heap(), t, i(-1), i(0)));
  EXPECT_EQ(t.size(), kKeys / 2 + 1u);
  // Runs through 1, 3, ... 19999. It then stands at 20001, so the one entry left over has to be
  // the -1 stored last.
  int expected = 1;
  for (const auto& e : t.entries()) {
    if (expected < kKeys) {
      EXPECT_EQ(e.key, Value::small_int(expected));
      expected += 2;
    } else {
      EXPECT_EQ(e.key, Value::small_int(-1));
    }
  }
  for (int k = 1; k < kKeys; k += 2) EXPECT_TRUE(dict_lookup(heap(), t, i(k)).position.has_value()) << k;
  for (int k = 0; k < kKeys; k += 2) EXPECT_FALSE(dict_lookup(heap(), t, i(k)).position.has_value()) << k;
}

TEST_F(ContTest, RemovalsReadsAndInsertionsMatchAnOrderedModel) {
  // Removals leave dead entries; reading the entry vector, lookups by position and growth
  // each see exactly the live entries in order.
  Value d = dict({});
  DictTable& t = heap_get<DictObject>(heap(), d)->table;
  // Live keys in insertion order. Storing a present key leaves its place alone, while removing and
  // storing it again moves it to the end: from 5,9 that gives 9,5.
  std::vector<int> model;
  // The fixed seed repeats the same sequence, so a printed step number can be reached again.
  std::mt19937 rng(99);
  for (int step = 0; step < 30000; ++step) {
    // With 400 possible keys, stores and removals often meet both present and absent ones.
    int k = static_cast<int>(rng() % 400);
    auto it = std::find(model.begin(), model.end(), k);
    switch (rng() % 4) {
      case 0:
      case 1:
        if (it == model.end()) model.push_back(k);
        ASSERT_TRUE(dict_store(heap(), t, i(k), i(k)));
        break;
      case 2: {
        auto r = dict_remove(t, DictKey{KeyInt{k}});
        ASSERT_EQ(r.has_value(), it != model.end()) << step;
        if (it != model.end()) model.erase(it);
        break;
      }
      case 3:
        if (!model.empty()) {
          // p counts live entries only, so the table must skip dead ones in both directions: from
          // position to key, and from key to position.
          size_t p = rng() % model.size();
          ASSERT_EQ(t.entry(p).key, Value::small_int(model[p])) << step;
          ASSERT_EQ(dict_lookup(heap(), t, i(model[p])).position, p) << step;
        }
        // The whole vector is read only on multiples of 50 that draw this case, leaving long
        // stretches where removals, stores and single reads follow each other without it.
        if (step % 50 == 0) {
          const auto& es = t.entries();
          ASSERT_EQ(es.size(), model.size());
          for (size_t p = 0; p < es.size(); ++p) ASSERT_EQ(es[p].key, Value::small_int(model[p]));
        }
        break;
    }
    ASSERT_EQ(t.size(), model.size());
  }
}

}  // namespace
}  // namespace vorara_max::testing
