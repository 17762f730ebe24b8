/*
 * Checks that a Result holds either a value or an error text, that VESK_TRY hands a failure on
 * through functions returning Result or Status, and that move-only values can be taken out.
 */
#include "vesk-pal/result.h"

#include <gtest/gtest.h>

#include <memory>

using vesk_pal::fail;
using vesk_pal::Result;
using vesk_pal::Status;

namespace {

Result<int> parse_positive(int v) {
  if (v <= 0) return fail("not positive");
  return v;
}

Result<int> doubled(int v) {
  // On failure this line returns from doubled with the error text unchanged, so doubled(-1) ends
  // here and doubled(4) goes on to 8.
  int x = VESK_TRY(parse_positive(v));
  return x * 2;
}

Status check(int v) {
  VESK_TRY(parse_positive(v));
  return {};
}

}  // namespace

TEST(Result, ValueAndErrorPaths) {
  EXPECT_EQ(*doubled(4), 8);
  auto bad = doubled(-1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not positive");
  EXPECT_TRUE(check(1));
  EXPECT_EQ(check(0).error(), "not positive");
}

TEST(Result, TextValueIsNotMistakenForError) {
  Result<std::string> ok = std::string("fine");
  // Value and error are both strings here, so it is fail() that marks this one as an error.
  Result<std::string> bad = fail(std::string("broken"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "fine");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "broken");
}

TEST(Result, MoveOnlyValues) {
  auto make = []() -> Result<std::unique_ptr<int>> { return std::make_unique<int>(7); };
  auto r = make();
  ASSERT_TRUE(r);
  std::unique_ptr<int> p = std::move(r).value();
  EXPECT_EQ(*p, 7);
}
