// random: the MT19937 stream and its seeding, the draws built on it, the moved-out generator
// around script code, Random objects and the messages of bad arguments.
#include <cmath>

#include "data_run.h"
#include "vorara-max/random_mt.h"

namespace data_test {
namespace {

// Pins the random streams at two levels. The first tests drive the generator Mt directly from C++;
// the others run scripts against the random module. Seed 42 gives 0.6394267984578837 at both
// levels, so when only the script tests fail, the cause is likely above the raw generator. Many
// script checks measure how much of the stream a call consumed: they seed, make the call, read the
// next random(), then seed again, skip a known number of draws and compare. Changing the number or
// order of draws breaks them even if each result stays in range.
TEST(RandomStream, ReferenceOutputsAfterSeeding) {
  vorara_max::Mt mt;
  const uint32_t key[] = {42};
  vorara_max::mt_seed_key(mt, key);
  // Reseeding must also reset the index, or the next draw would continue partway through the state
  // words.
  EXPECT_EQ(mt.index, vorara_max::Mt::kWords);  // the first draw regenerates
  // The first output divided by 2**32 is about 0.639427, which agrees with the leading digits of
  // the first float below: the float takes its high bits from the first of the two outputs it
  // uses.
  EXPECT_EQ(vorara_max::mt_next_u32(mt), 2746317213u);
  // Seeding again returns to the start, so the floats are read from the first output and not from
  // the second.
  vorara_max::mt_seed_key(mt, key);
  EXPECT_EQ(vorara_max::mt_next_f64(mt), 0.6394267984578837);
  EXPECT_EQ(vorara_max::mt_next_f64(mt), 0.025010755222666936);
  // Seeding forgets the kept normal deviate.
  mt.gauss_next = 1.5;
  // Without this reset, the first gauss() after a reseed would return a value computed from the
  // earlier stream.
  vorara_max::mt_seed_key(mt, key);
  EXPECT_FALSE(mt.gauss_next.has_value());
}

// The draws are made for their side effect, filling the state, and their values are ignored. Since
// the address takes part in the key, the two generators differ even when the clock reads the same
// for both; they must be alive together for their addresses to be distinct.
TEST(RandomStream, AnUnseededGeneratorSeedsItselfFromTheClock) {
  vorara_max::Mt a, b;
  vorara_max::mt_next_u32(a);
  vorara_max::mt_next_u32(b);
  EXPECT_EQ(a.state.size(), vorara_max::Mt::kWords);
  EXPECT_NE(a.state, b.state);  // the generator's own address is part of the key
}

// A draw takes as many bits as n has and is repeated while the result is n or more. For n = 3 that
// is two bits with 3 rejected; for n = 1000 it is ten bits with 1000 to 1023 rejected.
TEST(RandomStream, BelowRejectsWholeBitLengthDraws) {
  vorara_max::Mt mt;
  const uint32_t key[] = {7};
  // The bounds include exact powers of two, where half of the possible draws are rejected, and
  // values needing all 64 bits, up to the largest, where a single value is rejected.
  for (uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{1000}, uint64_t{1} << 40,
                     (uint64_t{1} << 63) + 5, ~uint64_t{0}}) {
    // Reseeding for each bound makes a failure reproducible from that n alone, whatever the
    // earlier bounds consumed.
    vorara_max::mt_seed_key(mt, key);
    for (int i = 0; i < 200; ++i) ASSERT_LT(vorara_max::mt_random_below_u64(mt, n), n) << n;
  }
  vorara_max::mt_seed_key(mt, key);
  EXPECT_EQ(vorara_max::mt_random_bits_u64(mt, 0), 0u);
  // Seeding left the index at kWords, and a draw would have regenerated the words and moved it, so
  // an unchanged index proves that nothing was consumed.
  EXPECT_EQ(mt.index, vorara_max::Mt::kWords);  // k = 0 draws nothing
}

// Seed 42 yields the outputs 2746317213, 478163327 and 107420369. randrange(10) keeps the top four
// bits of each: 10 is rejected, then 1 and 0 are accepted, the start of the expected list.
// getrandbits(40) puts the first output lowest and the top eight bits of the second above it: 28 *
// 2**32 + 2746317213 = 123005401501.
TEST(RandomModule, SeededValuesOfTheSharedGenerator) {
  // Integer seeds count by magnitude, so -42 and 42 give one stream. A float below the 64-bit
  // range saturates at -2**63, which therefore matches the seed 2**63, while one above it matches
  // 2**63 - 1. getrandbits() limits the width: 2,000,000 bits are requested, yet the result stays
  // below 2**1048576.
  const struct {
    const char* code;
    const char* out;
  } cases[] = {
      {"random.seed(42); print(random.random(), random.random(), random.random())",
       "0.6394267984578837 0.025010755222666936 0.27502931836911926\n"},
      {"r = []\nfor s in (-42, 42.0, True * 42):\n    random.seed(s, version=1); r.append(random.random())\n"
       "print(r, random.Random(42).random())",
       "[0.6394267984578837, 0.6394267984578837, 0.6394267984578837] 0.6394267984578837\n"},
      {"random.seed(0); a = random.random(); random.seed(1); b = random.random(); random.seed(2**100 + 5); "
       "print(a, b, random.random())",
       "0.8444218515250481 0.13436424411240122 0.7033503239395905\n"},
      {"random.seed(42); print(random.getrandbits(32), random.getrandbits(64)); random.seed(42); "
       "print(random.getrandbits(40))",
       "2746317213 461366972257415551\n123005401501\n"},
      {"r = []\nfor f in ((10,), (1, 7), (0, 100, 7), (10, 0, -3)):\n"
       "    random.seed(42); r.append([random.randrange(*f) for i in range(5)])\nprint(r)",
       "[[1, 0, 4, 3, 3], [6, 1, 1, 6, 3], [70, 7, 0, 77, 28], [10, 10, 4, 7, 7]]\n"},
      {"random.seed(42); print([random.randint(1, 6) for i in range(5)])", "[6, 1, 1, 6, 3]\n"},
      {"random.seed(42); l = list(range(10)); random.shuffle(l); print(l)", "[7, 3, 2, 8, 5, 6, 9, 4, 0, 1]\n"},
      {"random.seed(42); random.getrandbits(0); print(random.random())", "0.6394267984578837\n"},
      // Floats of magnitude 2^63 or more seed as the saturated 64-bit integer.
      {"random.seed(2.0**70); a = random.random(); random.seed(2**63 - 1); print(a == random.random())", "True\n"},
      {"random.seed(-2.0**70); a = random.random(); random.seed(2**63); print(a == random.random())", "True\n"},
      {"print(random.randint(True, True), random.randrange(10, None, 1) < 10, random.uniform(3, 1) <= 3)",
       "1 True True\n"},
      {"x = random.getrandbits(2000000); print(x < 2**1048576, x.bit_length() > 1048000)", "True True\n"},
      {"r = random.Random(); print(repr(r), r == random.Random(), r == r, len({r: 1}))",
       "<random.Random object> False True 1\n"},
      {"print(random.choice('abc') in 'abc', random.choice(x for x in range(3)) in (0, 1, 2))", "True True\n"},
      {"print(random.shuffle([]), random.seed(None), random.seed())", "None None None\n"},
  };
  // Each program starts with an unseeded generator, so the cases that print drawn numbers seed it
  // first, and the unseeded ones print facts that hold for every stream.
  for (const auto& c : cases) EXPECT_EQ(output(std::string("import random\n") + c.code), c.out) << c.code;
}

// The four outputs are two floats of two outputs each, from which gauss() makes a pair of
// deviates, returning one and keeping the other.
TEST(RandomModule, GaussDrawsFourOutputsThenNone) {
  // A fresh pair costs four 32-bit outputs; the kept second value costs none; seed() drops it.
  EXPECT_EQ(output("import random\nrandom.seed(42); random.gauss(); a = random.random()\n"
                   "random.seed(42); [random.getrandbits(32) for i in range(4)]; print(a == random.random())"),
            "True\n");
  // The second gauss() returns the kept value, so the stream stands after four outputs just as it
  // did following one call.
  EXPECT_EQ(output("import random\nrandom.seed(42); random.gauss(); random.gauss(); a = random.random()\n"
                   "random.seed(42); [random.getrandbits(32) for i in range(4)]; print(a == random.random())"),
            "True\n");
  // Both halves of the pair are reproducible, which also fixes the order in which they are handed
  // out.
  EXPECT_EQ(output("import random\nrandom.seed(42); g = random.gauss(); h = random.gauss(); random.seed(42)\n"
                   "print(random.gauss() == g, random.gauss() == h)"),
            "True True\n");
  // The discarded first call leaves a value behind. If seed() kept it, a would be the second half
  // of the old pair and would differ from the fresh first half on the last line.
  EXPECT_EQ(output("import random\nrandom.seed(42); random.gauss(); random.seed(42); a = random.gauss()\n"
                   "random.seed(42); print(a == random.gauss())"),
            "True\n");
  // normalvariate neither reads nor keeps the second value.
  EXPECT_EQ(output("import random\nrandom.seed(3); random.gauss(); random.normalvariate(); k = random.gauss()\n"
                   "random.seed(3); random.gauss(); print(k == random.gauss())"),
            "True\n");
}

// Collecting the items runs script code that may call back into the very generator choice() is
// using, which is why that generator is moved out meanwhile. After three items the stream must
// stand where a lone randrange(3) leaves it. Had the three random() calls used the seeded stream,
// six more outputs would be gone.
TEST(RandomModule, ChoiceOverAGeneratorDrawingFromTheSameGeneratorLeavesItUndisturbed) {
  // The generator's draws come from a stand-in while choice() collects; the outer stream goes
  // on exactly as if only choice's own draw had happened.
  EXPECT_EQ(output("import random\n"
                   "def g():\n"
                   "    for i in range(3):\n"
                   "        yield random.random()\n"
                   "random.seed(42); c = random.choice(g()); after = random.random()\n"
                   "random.seed(42); random.randrange(3); print(after == random.random(), 0 <= c < 1)"),
            "True True\n");
  // The same for a Random object's own generator.
  EXPECT_EQ(output("import random\n"
                   "r = random.Random(9)\n"
                   "def g():\n"
                   "    yield r.random()\n"
                   "    yield r.random()\n"
                   "r.choice(g()); after = r.random()\n"
                   "s = random.Random(9); s.randrange(2); print(after == s.random())"),
            "True\n");
}

// A Random object and the module-level functions must not share state in either direction, whether
// by drawing, seeding or construction.
TEST(RandomModule, RandomObjectsKeepTheirOwnStream) {
  // Creating r, drawing from it and reseeding it all happen between random.seed(1) and the draw of
  // b, which must still be the first value of seed 1.
  EXPECT_EQ(output("import random\nrandom.seed(1); r = random.Random(42); a = r.random(); r.seed(7); b = random.random()\n"
                   "random.seed(1); print(a, b == random.random())"),
            "0.6394267984578837 True\n");
  // The shuffled list equals the one the module-level shuffle gives for seed 42, so both routes
  // use the same draws. The range 10, 7, 4, 1 has four members, and the result 1 is the one at
  // offset 3.
  EXPECT_EQ(output("import random\nr = random.Random(42); l = list(range(10)); r.shuffle(l); print(l, r.randrange(10, 0, -3))"),
            "[7, 3, 2, 8, 5, 6, 9, 4, 0, 1] 1\n");
}

// Validation comes before drawing, so a rejected call costs nothing from the stream; the script
// after the table shows this by still getting seed 42's first float.
TEST(RandomModule, BadArgumentsFailBeforeAnyDraw) {
  // randint(a, b) is carried out as randrange(a, b + 1), hence randint(5, 3) reports randrange(5,
  // 4). A missing stop is reported ahead of a zero step. The Chinese seed message says that only
  // integer seeds are accepted and then names the rejected type; 42.0 passes elsewhere as a whole
  // number, but 1.5 and infinity do not.
  expect_failures("import random\n",
                  {
                      {"random.randrange(0)", "ValueError: empty range for randrange()"},
                      {"random.randrange(-3)", "ValueError: empty range for randrange()"},
                      {"random.randrange(5, 5)", "ValueError: empty range in randrange(5, 5)"},
                      {"random.randrange(0, 10, 0)", "ValueError: zero step for randrange()"},
                      {"random.randrange(10, step=2)", "TypeError: Missing a non-None stop argument"},
                      {"random.randrange(10, step=0)", "TypeError: Missing a non-None stop argument"},
                      {"random.randrange(0, 10, -1)", "ValueError: empty range in randrange(0, 10, -1)"},
                      {"random.randrange(2**70, 2**70)",
                       "ValueError: empty range in randrange(1180591620717411303424, 1180591620717411303424)"},
                      {"random.randrange(0, 10, None)",
                       "TypeError: 'NoneType' object cannot be interpreted as an integer（randrange）"},
                      {"random.randrange(2.0)", "TypeError: 'float' object cannot be interpreted as an integer（randrange）"},
                      {"random.randint(5, 3)", "ValueError: empty range in randrange(5, 4)"},
                      {"random.randint('1', 3)", "TypeError: 'str' object cannot be interpreted as an integer（randint）"},
                      {"random.getrandbits(-1)", "ValueError: number of bits must be non-negative"},
                      {"random.getrandbits(1.0)",
                       "TypeError: 'float' object cannot be interpreted as an integer（getrandbits）"},
                      {"random.seed('abc')", "TypeError: VoraRa Dez 的 random.seed 目前只认整数种子，不认 str"},
                      {"random.seed(b'abc')", "TypeError: VoraRa Dez 的 random.seed 目前只认整数种子，不认 bytes"},
                      {"random.seed(1.5)", "TypeError: VoraRa Dez 的 random.seed 目前只认整数种子，不认 float"},
                      {"random.Random(float('inf'))", "TypeError: VoraRa Dez 的 random.seed 目前只认整数种子，不认 float"},
                      {"random.choice([])", "IndexError: Cannot choose from an empty sequence"},
                      {"random.choice('')", "IndexError: Cannot choose from an empty sequence"},
                      {"random.choice(5)", "TypeError: 'int' object is not iterable"},
                      {"random.shuffle((1, 2))", "TypeError: shuffle() 的参数要是 list，不是 tuple"},
                      {"random.uniform('a', 1)", "TypeError: must be real number, not str（uniform() 的 a）"},
                      {"random.uniform(1, None)", "TypeError: must be real number, not NoneType（uniform() 的 b）"},
                      {"random.uniform(2**1100, 1)", "OverflowError: int too large to convert to float"},
                      {"random.gauss('x')", "TypeError: must be real number, not str（gauss() 的参数 mu）"},
                      {"random.Random(1).normalvariate(0, 'x')",
                       "TypeError: must be real number, not str（normalvariate() 的参数 sigma）"},
                  });
  // A failed call leaves the generator where it was.
  EXPECT_EQ(output("import random\nrandom.seed(42)\n"
                   "for bad in ('x', 2.5):\n"
                   "    try:\n"
                   "        random.seed(bad)\n"
                   "    except TypeError:\n"
                   "        pass\n"
                   "try:\n"
                   "    random.randint(5, 3)\n"
                   "except ValueError:\n"
                   "    pass\n"
                   "print(random.random())"),
            "0.6394267984578837\n");
}

// getstate() draws 64 bits and returns them as the state: 478163327 * 2**32 + 2746317213 =
// 2053695854357871005, the first two outputs of seed 42. Calling it therefore advances the stream,
// and two successive calls return different states.
TEST(RandomCompanion, SamplingAndStateFunctions) {
  // randbytes(3) equals three separate 8-bit draws, each taking an output of its own, and not one
  // 24-bit draw. The weights [0, 1] leave 'b' as the one possible choice, so that result does not
  // depend on the stream.
  const struct {
    const char* code;
    const char* out;
  } cases[] = {
      {"random.seed(42); print(random.getstate())", "('vorara', 2053695854357871005)\n"},
      // setstate re-seeds with the drawn 64 bits.
      {"random.seed(42); s = random.getstate(); random.setstate(s); a = random.random()\n"
       "random.seed(2053695854357871005); print(a == random.random())",
       "True\n"},
      {"print(hasattr(random.Random(1), 'choices'), random.binomialvariate(0), random.binomialvariate(5, 1.0))",
       "False 0 5\n"},
      {"random.seed(5); b = random.randbytes(3); random.seed(5); print(b == bytes([random.getrandbits(8) for i in range(3)]))",
       "True\n"},
      {"random.seed(1); print(random.sample(range(10), 3), random.choices('ab', [0, 1], k=3))", "[2, 1, 4] ['b', 'b', 'b']\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(output(std::string("import random\n") + c.code), c.out) << c.code;
  // With cumulative weights the last entry is the total, so [0, 0, 0] is refused as a total of
  // zero. The last case fixes that choices() belongs to the module and not to Random objects.
  expect_failures("import random\n",
                  {
                      {"random.choices([1, 2, 3], cum_weights=[0, 0, 0])",
                       "ValueError: Total of weights must be greater than zero"},
                      {"random.choices('ab', [1], k=2)", "ValueError: The number of weights does not match the population"},
                      {"random.choices('ab', [1, 1], cum_weights=[1, 2])",
                       "TypeError: Cannot specify both weights and cumulative weights"},
                      {"random.sample(range(3), 4)", "ValueError: Sample larger than population or is negative"},
                      {"random.Random(1).choices([1])", "AttributeError: 'Random' object has no attribute 'choices'"},
                  });
}

}  // namespace
}  // namespace data_test
