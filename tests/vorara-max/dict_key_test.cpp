// Dict keys from values, their hash and equality, building dicts and sets, the SwissTable
// index under growth and removal, and the hash registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "fixtures.h"
#include "heap/siphash.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/gc.h"

namespace {

using namespace vorara_max;
using namespace vm_test;

std::string key_text(const Heap& h, Value v) {
  auto k = to_dict_key(h, v);
  if (!k) return "unhashable";
  switch (k->kind()) {
    case DictKeyKind::None:
      return "None";
    case DictKeyKind::Int:
      return "Int " + std::to_string(std::get<KeyInt>(k->v).value);
    case DictKeyKind::BigInt:
      return "BigInt " + std::get<KeyBigInt>(k->v).value.to_decimal();
    case DictKeyKind::Float:
      return "Float " + std::to_string(std::bit_cast<double>(std::get<KeyFloat>(k->v).bits));
    case DictKeyKind::Str:
      return "Str " + std::get<KeyStr>(k->v).bytes;
    case DictKeyKind::Bytes:
      return "Bytes " + std::get<KeyBytes>(k->v).bytes;
    case DictKeyKind::Tuple:
      return "Tuple " + std::to_string(std::get<KeyTuple>(k->v).items.size());
    case DictKeyKind::Identity:
      return "Identity";
    case DictKeyKind::Hashed:
      return "Hashed";
  }
  return "?";
}

TEST(VmDictKey, KeysOfValues) {
  Heap h;
  Value big = heap_alloc_object(h, BigIntObject{BigInt(int64_t{1} << 62)});
  Value huge = heap_alloc_object(h, BigIntObject{BigInt::from_uint64(uint64_t{1} << 63)});
  Value cls = make_class(h, "K");
  Value eq_cls = make_class(h, "E", {{"__eq__", Value::none()}});
  Value nohash_cls = make_class(h, "N", {{"__hash__", Value::none()}});
  Value both_cls =
      make_class(h, "B", {{"__eq__", Value::none()}, {"__hash__", Value::from_bool(true)}});
  Value sub_cls = make_class(h, "S");
  heap_get<ClassObject>(h, sub_cls)->record->mro = {eq_cls};  // inherits __eq__
  struct Case {
    const char* what;
    Value v;
    std::string key;
  };
  const Case cases[] = {
      {"None", Value::none(), "None"},
      {"True", Value::from_bool(true), "Int 1"},
      {"1.0", Value::from_double(1.0), "Int 1"},
      {"-0.0", Value::from_double(-0.0), "Int 0"},
      {"0.5", Value::from_double(0.5), "Float 0.500000"},
      {"inf", Value::from_double(INFINITY), "Float inf"},
      {"1e19", Value::from_double(1e19), "BigInt 10000000000000000000"},
      {"-2.0**63", Value::from_double(-9223372036854775808.0), "Int -9223372036854775808"},
      {"2**62 as a big int object", big, "Int 4611686018427387904"},
      {"2**63", huge, "BigInt 9223372036854775808"},
      {"2.0**63", Value::from_double(9223372036854775808.0), "BigInt 9223372036854775808"},
      {"str", str(h, "名"), "Str 名"},
      {"bytes", heap_alloc_object(h, BytesObject{{'a', 'b'}}), "Bytes ab"},
      {"bytearray", heap_alloc_object(h, ByteArrayObject{{'a'}}), "unhashable"},
      {"list", list(h), "unhashable"},
      {"dict", heap_alloc_object(h, DictObject{}), "unhashable"},
      {"tuple", tuple(h, {i(1), str(h, "a")}), "Tuple 2"},
      {"tuple with a list", tuple(h, {i(1), list(h)}), "unhashable"},
      {"stale handle", Value::handle(100000), "unhashable"},
      {"instance", make_instance(h, cls), "Identity"},
      {"class-less instance",
       heap_alloc_object(h, InstanceObject{Value{0}, {}, std::make_unique<InstanceRecord>()}), "Identity"},
      {"__eq__ without __hash__", make_instance(h, eq_cls), "unhashable"},
      {"inherited __eq__", make_instance(h, sub_cls), "unhashable"},
      {"__hash__ = None", make_instance(h, nohash_cls), "unhashable"},
      {"__eq__ and __hash__, unregistered", make_instance(h, both_cls), "Identity"},
      {"wraps 5", make_instance(h, cls, {{"__vp_value__", i(5)}}), "Int 5"},
      {"wraps a list", make_instance(h, cls, {{"__vp_value__", list(h)}}), "unhashable"},
      {"wraps 5 but has __eq__", make_instance(h, both_cls, {{"__vp_value__", i(5)}}), "Identity"},
      {"class", cls, "Identity"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_text(h, c.v), c.key) << c.what;

  // Equal numbers give equal keys; text and bytes differ.
  EXPECT_EQ(to_dict_key(h, tuple(h, {i(1), str(h, "a")})),
            to_dict_key(h, tuple(h, {Value::from_double(1.0), str(h, "a")})));
  EXPECT_NE(to_dict_key(h, str(h, "ab")),
            to_dict_key(h, heap_alloc_object(h, BytesObject{{'a', 'b'}})));
  EXPECT_EQ(to_dict_key(h, Value::from_double(NAN)), to_dict_key(h, Value::from_double(-NAN)));
  BigInt ten19;
  mpz_ui_pow_ui(ten19.raw(), 10, 19);
  EXPECT_EQ(to_dict_key(h, Value::from_double(1e19)),
            to_dict_key(h, bigint_to_value(h, std::move(ten19))));

  // A tuple nested too deep for a key is refused instead of exhausting the stack.
  Value t = tuple(h, {});
  for (int k = 0; k < 100000; ++k) t = tuple(h, {t});
  EXPECT_EQ(to_dict_key(h, t), std::nullopt);
}

TEST(VmDictKey, HashesAreTheVisibleFxHash) {
  EXPECT_EQ(dict_key_hash(DictKey{KeyInt{1}}), 0x5ec22ba798e42b28ull);
  EXPECT_EQ(dict_key_hash(DictKey{KeyStr{"abc"}}), 0x14d15f11c29ca0deull);
  EXPECT_EQ(dict_key_hash(DictKey{KeyNone{}}), 0u);
  uint64_t state = 0;
  dict_key_hash_into(state, DictKey{KeyInt{1}});
  EXPECT_EQ(state, 0x5ec22ba56ef5cb87ull);
  // The index hash of texts is keyed per process, the visible hash is not.
  EXPECT_NE(dict_index_hash(DictKey{KeyStr{"abc"}}), dict_key_hash(DictKey{KeyStr{"abc"}}));
  EXPECT_EQ(dict_index_hash(DictKey{KeyInt{1}}), dict_key_hash(DictKey{KeyInt{1}}));
  EXPECT_NE(dict_index_hash_str("ab"), dict_index_hash_bytes("ab"));
}

TEST(VmDictKey, SipHash13MatchesReference) {
  // CPython 3.11 under PYTHONHASHSEED=1 hashes bytes with SipHash-1-3 under this key.
  SipKey key{0xaed66ce184be2329ull, 0xebe9bbf1f1499052ull};
  EXPECT_EQ(siphash13(key, "a", 1), 15433848885072367219ull);
  EXPECT_EQ(siphash13(key, "abcdefgh", 8), 18244101878353225716ull);
  EXPECT_EQ(siphash13(key, "abcdefghijk", 11), 6541217904329669736ull);
  unsigned char seq[64];
  for (int k = 0; k < 64; ++k) seq[k] = static_cast<unsigned char>(k);
  EXPECT_EQ(siphash13(key, seq, 64), 9107487285963087304ull);
  SipHasher13 pieces(key);
  pieces.write("abc", 3);
  pieces.write("defghij", 7);
  pieces.write("k", 1);
  EXPECT_EQ(pieces.finish(), 6541217904329669736ull);
}

TEST(VmDictKey, DictFromPairs) {
  Heap h;
  Value a = str(h, "a"), b = str(h, "b"), c = str(h, "c");
  Value one_f = Value::from_double(1.0);
  std::vector<std::pair<Value, Value>> pairs = {{i(1), a}, {one_f, b}, {Value::from_bool(true), c}};
  auto d = dict_from_pairs(h, pairs);
  ASSERT_TRUE(d);
  const auto& e = heap_get<DictObject>(h, *d)->table.entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].key, i(1));  // the first key object stays
  EXPECT_EQ(e[0].value, c);   // the last value wins
  EXPECT_EQ(refcount(h, a), 1u);
  EXPECT_EQ(refcount(h, c), 2u);

  pairs = {{Value::from_double(NAN), i(1)},
           {Value::from_double(NAN), i(2)},
           {Value::from_double(0.5), i(3)}};
  d = dict_from_pairs(h, pairs);
  ASSERT_TRUE(d);
  const auto& e2 = heap_get<DictObject>(h, *d)->table.entries();
  ASSERT_EQ(e2.size(), 2u);
  EXPECT_EQ(e2[0].value, i(2));

  Value ok_key = tuple(h, {tuple(h, {i(1), i(2)}), str(h, "x")});
  Value bad_key = tuple(h, {tuple(h, {i(1), list(h, {i(2)})}), str(h, "x")});
  pairs = {{ok_key, a}, {bad_key, b}};
  size_t live = h.live_count();
  auto bad = dict_from_pairs(h, pairs);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, "TypeError");
  EXPECT_EQ(bad.error().message, "cannot use 'tuple' as a dict key (unhashable type: 'tuple')");
  EXPECT_EQ(h.live_count(), live);  // nothing of the partial dict survives
  EXPECT_EQ(refcount(h, ok_key), 1u);
  EXPECT_EQ(refcount(h, a), 1u);
}

TEST(VmDictKey, SetFromValues) {
  Heap h;
  Value three_a =
      heap_alloc_object(h, BigIntObject{BigInt(3)});  // not normal form: tells the 3s apart
  std::vector<Value> values = {three_a, i(1), i(3)};
  auto s = set_from_values(h, values);
  ASSERT_TRUE(s);
  const auto& e = heap_get<SetObject>(h, *s)->table.entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].key, three_a);
  EXPECT_EQ(e[1].key, i(1));
  EXPECT_EQ(e[0].value, Value::none());
  EXPECT_EQ(refcount(h, three_a), 2u);

  values = {i(1), heap_alloc_object(h, ByteArrayObject{})};
  auto bad = set_from_values(h, values);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "cannot use 'bytearray' as a set element (unhashable type: 'bytearray')");
}

TEST(VmDictKey, TableGrowsRemovesAndKeepsOrder) {
  Heap h;
  DictTable t;
  constexpr int kN = 5000;
  std::vector<Value> keys;
  for (int k = 0; k < kN; ++k) {
    keys.push_back(k % 2 ? str(h, "key" + std::to_string(k)) : i(k));
    ASSERT_TRUE(dict_store(h, t, keys.back(), i(k)));
  }
  ASSERT_EQ(t.size(), size_t{kN});
  for (int k = 0; k < kN; ++k) {
    DictLookup l = dict_lookup(h, t, keys[k]);
    ASSERT_TRUE(l.position) << k;
    EXPECT_EQ(*l.position, size_t(k));
  }
  // A fresh text with equal bytes finds the entry through the borrowed probe.
  Value probe = str(h, "key4999");
  EXPECT_EQ(dict_lookup(h, t, probe).position, size_t{4999});
  EXPECT_EQ(dict_lookup(h, t, Value::from_double(4998.0)).position, size_t{4998});
  EXPECT_FALSE(dict_lookup(h, t, str(h, "nope")).position);
  EXPECT_FALSE(dict_lookup(h, t, list(h)).hashable);

  // Replacing keeps the place and the first key object, and releases the old value.
  Value v = str(h, "v");
  ASSERT_TRUE(dict_store(h, t, probe, v));
  EXPECT_EQ(t.entry(4999).key, keys[4999]);
  EXPECT_EQ(refcount(h, probe), 1u);
  EXPECT_EQ(refcount(h, v), 2u);
  EXPECT_FALSE(dict_store(h, t, list(h), v));

  // Remove every third entry; the later entries move down and stay findable.
  std::vector<int> kept;
  for (int k = kN - 1; k >= 0; --k) {
    if (k % 3 != 0) continue;
    auto pos = dict_lookup(h, t, keys[k]).position;
    ASSERT_TRUE(pos);
    DictTable::Entry e = t.remove(*pos);
    value_decref(h, e.key);
    value_decref(h, e.value);
  }
  for (int k = 0; k < kN; ++k)
    if (k % 3 != 0) kept.push_back(k);
  ASSERT_EQ(t.size(), kept.size());
  for (size_t p = 0; p < kept.size(); ++p) {
    EXPECT_EQ(t.entry(p).key, keys[kept[p]]);
    EXPECT_EQ(dict_lookup(h, t, keys[kept[p]]).position, p);
  }
  for (int k = 0; k < kN; k += 3) EXPECT_FALSE(dict_lookup(h, t, keys[k]).position);
  // Re-inserting removed keys appends them at the end.
  ASSERT_TRUE(dict_store(h, t, keys[0], i(-1)));
  EXPECT_EQ(t.entry(t.size() - 1).key, keys[0]);

  for (auto& e : t.take_entries()) {
    value_decref(h, e.key);
    value_decref(h, e.value);
  }
  EXPECT_TRUE(t.empty());
  EXPECT_FALSE(dict_lookup(h, t, keys[1]).position);
}

// Random stores, replacements and removals against a plain ordered model: the index must find
// every entry at its current position after any mix of growth, tombstones and shifts.
TEST(VmDictKey, TableMatchesAnOrderedModel) {
  Heap h;
  DictTable t;
  std::vector<std::pair<int, int>> model;  // (key number, value) in insertion order
  std::mt19937 rng(12345);
  auto key_of = [&](int k) { return k % 3 == 0 ? str(h, vesk_pal::cat("k", k)) : i(k); };
  for (int step = 0; step < 40000; ++step) {
    int k = static_cast<int>(rng() % 600);
    auto it = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == k; });
    Value key = key_of(k);
    if (rng() % 11 == 0 && !model.empty()) {  // remove by position, with no probe before it
      const size_t p = rng() % model.size();
      DictTable::Entry e = t.remove(p);
      ASSERT_EQ(e.value, i(model[p].second)) << step;
      value_decref(h, e.key);
      value_decref(h, e.value);
      model.erase(model.begin() + static_cast<ptrdiff_t>(p));
    } else if (rng() % 3 == 0) {  // remove
      auto pos = dict_lookup(h, t, key).position;
      ASSERT_EQ(pos.has_value(), it != model.end()) << step;
      if (pos) {
        ASSERT_EQ(size_t(it - model.begin()), *pos) << step;
        DictTable::Entry e = t.remove(*pos);
        value_decref(h, e.key);
        value_decref(h, e.value);
        model.erase(it);
      }
    } else {
      ASSERT_TRUE(dict_store(h, t, key, i(step)));
      if (it != model.end()) {
        it->second = step;
      } else {
        model.emplace_back(k, step);
      }
    }
    value_decref(h, key);
    if (step % 997 == 0) {
      ASSERT_EQ(t.size(), model.size());
      for (size_t p = 0; p < model.size(); ++p) {
        Value probe = key_of(model[p].first);
        ASSERT_EQ(dict_lookup(h, t, probe).position, p) << step;
        ASSERT_EQ(t.entry(p).value, i(model[p].second));
        // Another position read right after a probe maps on its own.
        const size_t q = model.size() - 1 - p;
        ASSERT_EQ(t.entry(q).value, i(model[q].second)) << step;
        value_decref(h, probe);
      }
    }
  }
  for (auto& e : t.take_entries()) {
    value_decref(h, e.key);
    value_decref(h, e.value);
  }
  EXPECT_EQ(h.live_count(), 0u);
}

TEST(VmDictKey, RegisteredInstancesShareAKeyAcrossDeaths) {
  Heap h;
  Value cls = make_class(h, "P", {{"__eq__", Value::none()}, {"__hash__", Value::none()}});
  heap_get<ClassObject>(h, cls)->record->attrs[1].value = Value::from_bool(true);
  // What registration does after __hash__ returned 42 and __eq__ said a == b, c != a.
  Value a = make_instance(h, cls), b = make_instance(h, cls), c = make_instance(h, cls);
  EXPECT_EQ(h.registry.next_equality_id(42, cls), 0u);
  h.registry.add(a, 42, cls, 0);
  h.registry.add(b, 42, cls, 0);
  EXPECT_EQ(h.registry.next_equality_id(42, cls), 1u);
  h.registry.add(c, 42, cls, 1);
  EXPECT_EQ(to_dict_key(h, a), to_dict_key(h, b));
  EXPECT_NE(to_dict_key(h, a), to_dict_key(h, c));
  EXPECT_EQ(to_dict_key(h, a)->kind(), DictKeyKind::Hashed);

  DictTable t;
  ASSERT_TRUE(dict_store(h, t, a, i(1)));
  value_decref(h, a);  // the table still holds a
  EXPECT_TRUE(live(h, a));
  auto e = t.take_entries();
  value_decref(h, e[0].key);  // a dies now
  value_decref(h, e[0].value);
  EXPECT_FALSE(h.registry.find(a));
  ASSERT_TRUE(dict_store(h, t, b, i(2)));
  EXPECT_EQ(dict_lookup(h, t, b).position, size_t{0});

  // b took over as id 0's representative, so a newcomer is compared with b.
  auto reps = h.registry.representatives(42, cls);
  ASSERT_EQ(reps.size(), 2u);
  EXPECT_TRUE((reps[0].handle == b && reps[1].handle == c) ||
              (reps[0].handle == c && reps[1].handle == b));
  value_decref(h, c);
  EXPECT_EQ(h.registry.next_equality_id(42, cls), 1u);
  reps = h.registry.representatives(42, cls);
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_EQ(reps[0].handle, b);

  for (auto& x : t.take_entries()) {
    value_decref(h, x.key);
    value_decref(h, x.value);
  }
  value_decref(h, b);
  EXPECT_TRUE(h.registry.empty());
  EXPECT_TRUE(h.registry.representatives(42, cls).empty());
}

TEST(VmDictKey, LoneRepresentativeHandsOverItsId) {
  // a and b are equal (both id 0) and a is the only representative. When a dies, b must
  // represent id 0: otherwise a newcomer unequal to b would be handed id 0 unchecked and
  // become the same key as b.
  Heap h;
  Value cls = make_class(h, "Q");
  Value a = make_instance(h, cls), b = make_instance(h, cls);
  h.registry.add(a, 7, cls, 0);
  h.registry.add(b, 7, cls, 0);
  ASSERT_EQ(h.registry.representatives(7, cls).size(), 1u);
  value_decref(h, a);
  auto reps = h.registry.representatives(7, cls);
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_EQ(reps[0].handle, b);
  EXPECT_EQ(h.registry.next_equality_id(7, cls), 1u);
  value_decref(h, b);
  EXPECT_TRUE(h.registry.empty());
}

const KeyItems& tuple_items_of(const DictTable& t, size_t pos) {
  return std::get<KeyTuple>(t.entry(pos).dkey.v).items;
}

void release_all(Heap& h, DictTable& t) {
  for (auto& e : t.take_entries()) value_decref(h, e.key);
}

TEST(VmDictKey, TupleKeysAreKeptForTheTuplesLife) {
  Heap h;
  const Value t = tuple(h, {str(h, "F"), i(2), tuple(h, {i(0), i(1)})});
  DictTable a, b;
  ASSERT_TRUE(dict_store(h, a, t, Value::none()));
  ASSERT_TRUE(dict_store(h, b, t, Value::none()));
  EXPECT_EQ(h.tuple_keys.live(), 1u);
  // Both tables hold one block of key items, which a removal and a second store keep.
  EXPECT_EQ(tuple_items_of(a, 0).begin(), tuple_items_of(b, 0).begin());
  value_decref(h, a.remove(0).key);
  ASSERT_TRUE(dict_store(h, a, t, Value::none()));
  EXPECT_EQ(tuple_items_of(a, 0).begin(), tuple_items_of(b, 0).begin());

  // An equal tuple made apart is found by its items, and its entry ends with it.
  const Value u = tuple(h, {str(h, "F"), Value::from_double(2.0), tuple(h, {i(0), Value::from_bool(true)})});
  EXPECT_EQ(dict_lookup(h, a, u).position, size_t{0});
  EXPECT_EQ(h.tuple_keys.live(), 2u);
  value_decref(h, u);
  EXPECT_EQ(h.tuple_keys.live(), 1u);

  // The keys outlive the tuple in the tables; a tuple made in its slot has a key of its own.
  value_decref(h, t);
  EXPECT_EQ(h.tuple_keys.live(), 1u);
  release_all(h, a);
  release_all(h, b);
  EXPECT_EQ(h.tuple_keys.live(), 0u);
}

TEST(VmDictKey, IntTupleKeysShareTheirItemsAcrossStores) {
  // A coordinate stored, removed and stored again, in two tables, builds its items once.
  Heap h;
  const Value t = tuple(h, {i(-3), i(4)});
  DictTable a, b;
  ASSERT_TRUE(dict_store(h, a, t, Value::none()));
  ASSERT_TRUE(dict_store(h, b, t, i(1)));
  EXPECT_EQ(h.tuple_keys.live(), 1u);
  EXPECT_EQ(tuple_items_of(a, 0).begin(), tuple_items_of(b, 0).begin());
  ASSERT_TRUE(dict_delete_plain(h, a, t));
  EXPECT_TRUE(a.empty());
  ASSERT_TRUE(dict_store(h, a, t, Value::none()));
  EXPECT_EQ(tuple_items_of(a, 0).begin(), tuple_items_of(b, 0).begin());
  // An equal tuple of other number types made apart finds it; an absent one is not deleted.
  const Value u = tuple(h, {Value::from_double(-3.0), i(4)});
  EXPECT_EQ(dict_lookup(h, b, u).position, size_t{0});
  const Value v = tuple(h, {i(4), i(-3)});
  EXPECT_FALSE(dict_delete_plain(h, b, v));
  ASSERT_TRUE(dict_delete_plain(h, b, u));
  EXPECT_TRUE(b.empty());
  value_decref(h, u);
  value_decref(h, v);
  value_decref(h, t);
  EXPECT_EQ(h.tuple_keys.live(), 1u);  // the table still holds the tuple
  release_all(h, a);
  EXPECT_EQ(h.tuple_keys.live(), 0u);
}

TEST(VmDictKey, NestedTupleKeysHashAlikeBuiltOrWalked) {
  // Keys stored with the hash of their built key are found by equal values made apart, whose
  // hash is walked from the values (a record through the tuple it wraps), and a store of such
  // a value keeps the built key's hash.
  Heap h;
  const Value cls = make_class(h, "Rec");
  auto rec = [&](std::vector<Value> items) {
    return make_instance(h, cls, {{"__vp_value__", tuple(h, std::move(items))}});
  };
  const std::vector<Value> stored = {
      tuple(h, {tuple(h, {i(1), i(2)}), str(h, "x")}),
      tuple(h, {tuple(h, {}), tuple(h, {tuple(h, {})})}),
      tuple(h, {tuple(h, {Value::from_double(2.5), tuple(h, {Value::none(), tuple(h, {i(-7)})})}),
                str(h, "deep")}),
      tuple(h, {rec({i(1), i(2)}), i(3)}),
      tuple(h, {rec({str(h, "strike"), Value::from_double(0.9)}), tuple(h, {i(0), i(1)})}),
  };
  const std::vector<Value> apart = {
      tuple(h, {rec({Value::from_double(1.0), i(2)}), str(h, "x")}),
      tuple(h, {tuple(h, {}), tuple(h, {tuple(h, {})})}),
      tuple(h, {tuple(h, {Value::from_double(2.5), tuple(h, {Value::none(), tuple(h, {Value::from_double(-7.0)})})}),
                str(h, "deep")}),
      tuple(h, {tuple(h, {Value::from_bool(true), i(2)}), i(3)}),
      tuple(h, {tuple(h, {str(h, "strike"), Value::from_double(0.9)}), rec({i(0), Value::from_bool(true)})}),
  };
  DictTable built, walked;
  for (size_t k = 0; k < stored.size(); ++k) {
    auto key = to_dict_key(h, stored[k]);
    ASSERT_TRUE(key) << k;
    const uint64_t hash = dict_index_hash(*key);
    incref(h, stored[k]);
    dict_insert(built, std::move(*key), stored[k], i(static_cast<int64_t>(k)));
    for (int round = 0; round < 2; ++round)  // the second with the hashes the records kept
      EXPECT_EQ(dict_lookup(h, built, apart[k]).position, k) << k << " round " << round;
    ASSERT_TRUE(dict_store(h, walked, apart[k], Value::none()));
    EXPECT_EQ(walked.entry(k).hash, hash) << k;
  }
  EXPECT_EQ(built.size(), stored.size());
  EXPECT_EQ(walked.size(), stored.size());
  release_all(h, built);
  release_all(h, walked);
  for (Value v : stored) value_decref(h, v);
  for (Value v : apart) value_decref(h, v);
}

TEST(VmDictKey, ItemsFindTheirTupleInPlace) {
  // The items of a tuple not made (a call's arguments) find the entry of the tuple they would
  // make: from the very objects stored, from equal values made apart (a record and the plain
  // tuple it equals, 1, 1.0 and True), and not an entry differing in one item. Items whose key
  // must be built are left to the made tuple's look-up.
  Heap h;
  const Value cls = make_class(h, "Rec");
  auto rec = [&](std::vector<Value> items) {
    return make_instance(h, cls, {{"__vp_value__", tuple(h, std::move(items))}});
  };
  const Value state = rec({i(3), i(5), i(0)});
  const Value action = rec({str(h, "strike"), i(3), Value::from_double(0.9), i(0)});
  incref(h, state);  // the reference the tuple holding it below takes
  const std::vector<std::vector<Value>> stored = {
      {state, action},
      {i(1), str(h, "a"), Value::none()},
      {tuple(h, {state, i(2)}), Value::from_double(0.5)},
  };
  const std::vector<std::vector<Value>> apart = {
      {tuple(h, {i(3), Value::from_double(5.0), Value::from_bool(false)}),
       rec({str(h, "strike"), i(3), Value::from_double(0.9), i(0)})},
      {Value::from_bool(true), str(h, "a"), Value::none()},
      {tuple(h, {rec({i(3), i(5), i(0)}), Value::from_double(2.0)}), Value::from_double(0.5)},
  };
  DictTable table;
  for (size_t k = 0; k < stored.size(); ++k) {
    for (Value v : stored[k]) incref(h, v);
    const Value key = tuple(h, stored[k]);
    ASSERT_TRUE(dict_store(h, table, key, i(static_cast<int64_t>(k))));
    value_decref(h, key);
  }
  for (size_t k = 0; k < stored.size(); ++k) {
    EXPECT_EQ(dict_find_tuple_of(h, table, stored[k]), k) << k;
    EXPECT_EQ(dict_find_tuple_of(h, table, apart[k]), k) << k;
    std::vector<Value> other = stored[k];
    other.back() = i(99);
    EXPECT_EQ(dict_find_tuple_of(h, table, other), DictTable::npos) << k;
    EXPECT_EQ(dict_find_tuple_of(h, table, std::span<const Value>(stored[k]).first(1)),
              DictTable::npos)
        << k;
  }
  const Value big = heap_alloc_object(h, BigIntObject{BigInt::from_uint64(uint64_t{1} << 63)});
  EXPECT_EQ(dict_find_tuple_of(h, table, std::vector<Value>{big}), std::nullopt);
  EXPECT_EQ(dict_find_tuple_of(h, table, std::vector<Value>{Value::from_double(1e19)}), std::nullopt);
  EXPECT_EQ(dict_find_tuple_of(h, table, std::vector<Value>{}), std::nullopt);
  value_decref(h, big);
  release_all(h, table);
  for (const auto* values : {&stored, &apart})
    for (const auto& items : *values)
      for (Value v : items) value_decref(h, v);
  EXPECT_FALSE(live(h, state));
}

TEST(VmDictKey, NewTupleInAFreedSlotHasItsOwnKey) {
  Heap h;
  DictTable s;
  for (int round = 0; round < 3; ++round) {
    const Value t = tuple(h, {str(h, "k"), i(round)});
    EXPECT_FALSE(dict_lookup(h, s, t).position) << round;
    ASSERT_TRUE(dict_store(h, s, t, Value::none()));
    EXPECT_EQ(dict_lookup(h, s, t).position, size_t(round));
    value_decref(h, t);
  }
  EXPECT_EQ(s.size(), 3u);
  release_all(h, s);
  EXPECT_EQ(h.tuple_keys.live(), 0u);

  // A tuple hashed and then freed by the cycle collector gives its entry back as well.
  const Value ring = list(h);
  incref(h, ring);
  items(h, ring).push_back(ring);
  const Value held = tuple(h, {str(h, "c"), Value::none()});
  items(h, ring).push_back(held);
  EXPECT_FALSE(dict_lookup(h, s, held).position);
  EXPECT_EQ(h.tuple_keys.live(), 1u);
  value_decref(h, ring);
  EXPECT_EQ(collect_cycles(h), 3u);  // the list, the tuple and its text
  EXPECT_EQ(h.tuple_keys.live(), 0u);
}

}  // namespace
