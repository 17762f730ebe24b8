// Bounded, deterministic truncation and mutation sweeps over a valid image: the reader and the
// verifier must refuse or accept each variant without reading outside the buffer (run under
// ASan, every buffer here is exactly as long as its bytes).
#include <gtest/gtest.h>

#include "vbc_test_util.h"
#include "vorara/verify.h"

namespace {

using namespace vbc_test;

struct Tally {
  size_t read_ok = 0;
  size_t verified = 0;
};

// Reads a copy of exactly `b.size()` bytes; when it reads, verifies it and checks that the
// writer's form of it reads again.
void exercise(const Bytes& b, Tally& tally) {
  const Bytes exact(b);
  auto image = vorara::read_vbc(exact);
  if (!image) {
    EXPECT_FALSE(image.error().display().empty());
    return;
  }
  ++tally.read_ok;
  if (vorara::verify_vbc(*image)) ++tally.verified;
  const Bytes again = vorara::write_vbc(*image);
  auto reread = vorara::read_vbc(again);
  ASSERT_TRUE(reread) << reread.error().display();
  EXPECT_EQ(vorara::write_vbc(*reread), again);
}

TEST(vbc_robustness, EveryTruncation) {
  const Bytes good = write(kFullImage);
  ASSERT_EQ(read_error(good), "ok");
  Tally tally;
  for (size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_NE(read_error(cut), "ok") << n;
    // The same cut with body_len and CRC made to agree reaches the section parser.
    if (n >= 32) exercise(reseal(Bytes(cut), false), tally);
  }
  EXPECT_LT(tally.read_ok, 10u);
}

TEST(vbc_robustness, EverySingleByteMutation) {
  const Bytes good = write(kFullImage);
  Tally tally;
  size_t variants = 0;
  for (size_t at = 0; at + 4 < good.size(); ++at) {
    for (int change : {0x01, 0x80, 0xFF, -1, -2}) {
      Bytes b = good;
      if (change == -1) b[at] = 0;
      else if (change == -2) b[at] = static_cast<uint8_t>(b[at] + 1);
      else b[at] ^= static_cast<uint8_t>(change);
      if (b == good) continue;
      fix_crc(b);
      exercise(b, tally);
      ++variants;
    }
  }
  EXPECT_GT(variants, 1000u);
  // Some mutations (operands, hashes of signatures, debug id) still read; most do not.
  EXPECT_GT(tally.read_ok, 0u);
  EXPECT_LT(tally.read_ok, variants);
}

TEST(vbc_robustness, RandomMultiByteMutations) {
  const Bytes good = write(kFullImage);
  Tally tally;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  for (int round = 0; round < 20000; ++round) {
    Bytes b = good;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = 32 + next() % (b.size() - 36);
      b[at] = static_cast<uint8_t>(next());
    }
    if (next() % 8 == 0) b.resize(32 + next() % (b.size() - 32));  // and a cut
    b = reseal(b, b.size() >= 36 && b.size() == good.size());
    exercise(b, tally);
  }
  EXPECT_GT(tally.read_ok, 0u);
}

// Code mutations straight on the decoded image: the verifier alone must hold.
TEST(vbc_robustness, CodeMutationsReachTheVerifier) {
  const auto base = assemble(kFullImage);
  size_t refused = 0, total = 0;
  for (size_t f = 0; f < base.functions.size(); ++f) {
    for (size_t at = 0; at < base.functions[f].code.size(); ++at) {
      for (int v = 0; v < 256; v += 7) {
        auto image = base;
        image.functions[f].code[at] = static_cast<uint8_t>(v);
        ++total;
        if (!vorara::verify_vbc(image)) ++refused;
      }
    }
  }
  EXPECT_GT(refused, total / 2);
}

}  // namespace
