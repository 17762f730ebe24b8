// The interpreter support routines: source lines of offsets, attribute lists, method orders,
// operand reads and finishing a generator.
#include <gtest/gtest.h>

#include "../vorara-max-ops/fixture.h"
#include "vesk-pal/text.h"
#include "vorara-max/ops/support.h"

namespace vorara_max::testing {
namespace {

TEST(Support, LineOfAnOffset) {
  LineTables tables;
  tables[3] = {{{0, 10}, {8, 11}, {20, 13}}, {{4, 10}}, {}};
  const struct {
    uint16_t module, function;
    uint64_t offset;
    std::optional<uint32_t> line;
  } cases[] = {
      {3, 0, 0, 10}, {3, 0, 19, 11}, {3, 0, 500, 13}, {3, 0, 8, 11},
      {3, 1, 2, std::nullopt}, {3, 1, 4, 10}, {3, 2, 0, std::nullopt},
      {3, 3, 0, std::nullopt}, {4, 0, 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_line_at(tables, c.module, c.function, c.offset), c.line)
        << c.module << "/" << c.function << "@" << c.offset;
}

TEST(Support, OperandReads) {
  const uint8_t code[] = {0x34, 0x12, 0xFF};
  EXPECT_EQ(code_read_u16(code, 0), 0x1234);
  EXPECT_EQ(code_read_u16(code, 1), 0xFF12);
  EXPECT_EQ(code_read_u16(code, 2), std::nullopt);
  EXPECT_EQ(code_read_u16(code, 9), std::nullopt);
}

TEST_F(OpsTest, AttributeListsAndMethodOrder) {
  const SharedName x = intern_attr_name(heap(), "x");
  const std::string separate = "x";
  const AttrList attrs{{intern_attr_name(heap(), "y"), i(1)}, {x, i(2)}, {x, i(3)}};
  EXPECT_EQ(attr_list_get(attrs, *x), i(2));
  EXPECT_EQ(attr_list_get(attrs, separate), i(2));
  EXPECT_EQ(attr_list_get(attrs, "z"), std::nullopt);
  EXPECT_EQ(attr_list_get({}, "x"), std::nullopt);

  auto base = std::make_unique<ClassRecord>();
  base->name = "B";
  const Value b_cls = keep(heap_alloc(heap(), ClassObject{std::move(base)}));
  auto derived = std::make_unique<ClassRecord>();
  derived->name = "C";
  derived->mro = {b_cls};
  const Value c_cls = keep(heap_alloc(heap(), ClassObject{std::move(derived)}));
  EXPECT_EQ(class_with_mro(heap(), c_cls), (std::vector<Value>{c_cls, b_cls}));
  EXPECT_EQ(class_with_mro(heap(), i(5)), (std::vector<Value>{i(5)}));
}

// The summary of names an attribute list keeps must never deny a name it holds, whether the
// entry came by push_back, by a copy or a move of the list, or through a regrowth; a list
// that never held a name is mostly denied it.
TEST_F(OpsTest, AttributeListSummaryNeverDeniesAHeldName) {
  std::vector<SharedName> names;
  for (int k = 0; k < 200; ++k) names.push_back(intern_attr_name(heap(), vesk_pal::cat("n", k)));
  AttrList grown;
  EXPECT_FALSE(grown.may_hold(names[0]));
  for (int k = 0; k < 100; ++k) {
    grown.push_back({names[k], i(k)});
    for (int j = 0; j <= k; ++j) ASSERT_TRUE(grown.may_hold(names[j])) << k << " " << j;
  }
  const AttrList copied = grown;
  AttrList assigned{{names[150], i(0)}};
  assigned = grown;
  AttrList moved = AttrList(grown);
  for (int k = 0; k < 100; ++k) {
    EXPECT_TRUE(copied.may_hold(names[k])) << k;
    EXPECT_TRUE(assigned.may_hold(names[k])) << k;
    EXPECT_TRUE(moved.may_hold(names[k])) << k;
  }
  // An entry removed may still be reported; the others stay.
  moved.erase(moved.begin());
  for (int k = 1; k < 100; ++k) EXPECT_TRUE(moved.may_hold(names[k])) << k;
  // A short list rules out most other names.
  const AttrList few{{names[0], i(1)}, {names[1], i(2)}, {names[2], i(3)}};
  int denied = 0;
  for (int k = 3; k < 200; ++k) denied += few.may_hold(names[k]) ? 0 : 1;
  EXPECT_GT(denied, 150);
}

// A name's summary bit is given when it is interned, by the order names are first met: the
// same names interned in the same order get the same bits in any heap, wherever their texts
// land in memory, and 64 names met one after another never share a bit.
TEST(Support, NameSummaryBitsFollowTheOrderNamesAreMet) {
  auto shifts_of = [](Heap& heap, size_t filler) {
    // Memory taken between the names moves their texts to other addresses.
    std::vector<std::unique_ptr<char[]>> spacers;
    std::vector<uint32_t> shifts;
    for (int k = 0; k < 70; ++k) {
      spacers.push_back(std::make_unique<char[]>(filler + 24 * k));
      shifts.push_back(AttrList::name_shift(intern_attr_name(heap, "name" + std::to_string(k))));
    }
    return shifts;
  };
  Heap first;
  Heap second;
  const std::vector<uint32_t> a = shifts_of(first, 40);
  const std::vector<uint32_t> b = shifts_of(second, 3000);
  EXPECT_EQ(a, b);
  for (size_t k = 0; k + 64 <= a.size(); ++k) {
    uint64_t seen = 0;
    for (size_t j = k; j < k + 64; ++j) seen |= uint64_t{1} << a[j];
    EXPECT_EQ(seen, ~uint64_t{0}) << "names " << k << " to " << k + 63;
  }
  // Interning a name again gives the same name and bit.
  const SharedName again = intern_attr_name(first, "name5");
  EXPECT_EQ(again, intern_attr_name(first, "name5"));
  EXPECT_EQ(AttrList::name_shift(again), a[5]);
}

// Releasing a handle whose slot is already free leaves the slot alone: it is not freed again
// nor put on the free list twice, so two later objects never share it.
TEST_F(OpsTest, ReleasingAFreedSlotIsIgnored) {
  const Value gone = heap_new_str(heap(), "short-lived");
  value_decref(heap(), gone);
  ASSERT_EQ(heap_slot(heap(), gone), nullptr);
  const size_t free_slots = heap().free_list.size();
  value_decref(heap(), gone);
  decref(heap(), gone.slot());
  EXPECT_EQ(heap().free_list.size(), free_slots);
  const Value first = keep(heap_new_str(heap(), "first"));
  const Value second = keep(heap_new_str(heap(), "second"));
  EXPECT_NE(first.slot(), second.slot());
  EXPECT_EQ(heap_get<StrObject>(heap(), first)->text, "first");
}

TEST_F(OpsTest, FinishingAGeneratorReleasesItsSavedValuesOnce) {
  const Value held = s("temporary");
  incref(heap(), held);  // the generator's saved slot owns this one
  auto state = std::make_unique<GeneratorState>();
  state->slots.push_back(held, true);
  state->slots.push_back(i(4), false);
  state->handlers = {{1, 2}};
  const Value gen = keep(heap_alloc(heap(), GeneratorObject{std::move(state)}));
  const uint32_t before = heap_slot(heap(), held)->refcount;
  generator_finish(m_, gen);
  EXPECT_EQ(heap_slot(heap(), held)->refcount, before - 1);
  const GeneratorState& g = *heap_get<GeneratorObject>(heap(), gen)->state;
  EXPECT_EQ(g.state, 3);
  EXPECT_TRUE(g.slots.empty());
  EXPECT_TRUE(g.handlers.empty());
  generator_finish(m_, gen);
  EXPECT_EQ(heap_slot(heap(), held)->refcount, before - 1);
  generator_finish(m_, i(1));  // not a generator: nothing happens
}

}  // namespace
}  // namespace vorara_max::testing
