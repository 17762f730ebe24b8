// List and map literals: the tree, and the position messages of bad input.
#include <gtest/gtest.h>

#include "vesk-fm/literal.h"

using namespace vesk_fm;

namespace {

FmValue S(const char* t) { return FmValue::scalar(t); }

TEST(FmCollection, ParsesNestedValues) {
  auto v = fm_parse_collection("[a, [b, c], {k: v}]");
  ASSERT_TRUE(v) << v.error();
  FmValue expected = FmValue::list(
      {S("a"), FmValue::list({S("b"), S("c")}), FmValue::map({{"k", S("v")}})});
  EXPECT_EQ(*v, expected);

  v = fm_parse_collection(" { \"x y\" : [ ] ,n:{}} ");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v, FmValue::map({{"x y", FmValue::list({})}, {"n", FmValue::map({})}}));

  // Quoted scalars decode only \" ; a backslash and n stay two characters.
  v = fm_parse_collection(R"(["a\"b", "c\nd"])");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v, FmValue::list({S("a\"b"), S("c\\nd")}));

  // Unicode white space separates; a bare scalar is a value too.
  v = fm_parse_collection("[温度,\u3000压力]");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v, FmValue::list({S("温度"), S("压力")}));
  EXPECT_EQ(*fm_parse_collection("abc"), S("abc"));
}

TEST(FmCollection, ReportsCharacterPositions) {
  const std::pair<const char*, const char*> cases[] = {
      {"{a: 1, a: 2}", "键 a 写了两次"},
      {"[a b]", "第 4 个字符处应该是 , 或 ]"},
      {"[a, b", "第 6 个字符处应该是 , 或 ]"},
      {"[,]", "第 2 个字符处缺一个值"},
      {"[a] x", "第 5 个字符起多了内容：x"},
      {"{a 1}", "第 4 个字符处应该是 :"},
      {"{a: 1 b}", "第 7 个字符处应该是 , 或 }"},
      {"[\"abc", "第 2 个字符起的引号没有结束"},
      {"[温度 压力]", "第 5 个字符处应该是 , 或 ]"},  // characters, not bytes
      {"", "第 1 个字符处缺一个值"},
      {"{", "第 2 个字符处缺一个值"},
  };
  for (const auto& [input, message] : cases) {
    auto v = fm_parse_collection(input);
    ASSERT_FALSE(v) << input;
    EXPECT_EQ(v.error(), message) << input;
  }
}

TEST(FmCollection, CapsNestingDepth) {
  std::string ok(kFmMaxCollectionDepth, '[');
  ok += std::string(kFmMaxCollectionDepth, ']');
  EXPECT_TRUE(fm_parse_collection(ok));

  std::string deep(kFmMaxCollectionDepth + 1, '[');
  auto v = fm_parse_collection(deep);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "第 129 个字符处嵌套太深：列表和映射最多嵌套 128 层");

  // A megabyte of brackets and braces is refused, not a stack overflow.
  std::string huge;
  for (int i = 0; i < 500000; ++i) huge += "[{a:";
  EXPECT_FALSE(fm_parse_collection(huge));
}

}  // namespace

namespace {

TEST(FmCollection, LargeMapsFindRepeatedKeys) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) {
    text += 'k';
    text += std::to_string(i);
    text += ": 1, ";
  }
  auto ok = fm_parse_collection(text + "last: 1}");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->entries.size(), 5001u);
  EXPECT_EQ(ok->entries[4999].key, "k4999");
  auto repeated = fm_parse_collection(text + "k3: 1}");
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.error(), "键 k3 写了两次");
}

}  // namespace

namespace {

// Collections and literals are public operations: any bytes, even cut UTF-8, give a value or
// an error, never a read past the end (the sanitizer build checks).
TEST(FmCollection, AnyBytesAreSafe) {
  const char pieces[] = {'[', ']', '{', '}', ',', ':', '"', '\\', ' ', 'a', '#', '\xe4', '\xb8',
                         '\xff', '\xe3', '\x80', '\x80', '\t', '1'};
  uint64_t state = 88172645463325252ull;
  for (int round = 0; round < 20000; ++round) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    std::string text;
    for (uint64_t n = state % 24, s = state; n > 0; --n, s /= 19) text += pieces[s % 19];
    auto value = fm_parse_collection(text);
    if (!value) {
      EXPECT_FALSE(value.error().empty());
    }
    (void)fm_classify_literal(text, round % 2 == 0);
    (void)fm_unquote(text);
  }
}

}  // namespace
