// Point references, condition values, conditions and action write texts.
#include <gtest/gtest.h>

#include "vesk-core/equipment/model.h"

namespace {

using vesk_core::ConditionOp;
using vesk_core::Json;

// Checks how rule texts become object.point references, typed values and operators, and how a
// parsed condition is then decided against a current value. Conditions and action writes contain a
// reference and a value, so the reference errors and value forms of the first two tests turn up
// again in the later ones. A reference is split at its first dot and trimmed, which makes "  a .
// b.c " object a and point b.c. No object model is needed, as evaluation is handed the current
// value directly.
TEST(Conditions, PointReferences) {
  auto r = vesk_core::parse_point_ref("  a . b.c ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->object, "a");
  EXPECT_EQ(r->point, "b.c");
  const std::pair<const char*, const char*> bad[] = {
      {" plc ", "“plc”要写成 对象.点位"},
      {" .x", "“.x”要写成 对象.点位"},
      {"x. ", "“x.”要写成 对象.点位"},
      {"", "“”要写成 对象.点位"},
  };
  for (auto [text, error] : bad) EXPECT_EQ(vesk_core::parse_point_ref(text).error(), error) << text;
}

TEST(Conditions, ValueForms) {
  // Quotes force a text: a quoted 5 stays a string where a bare 5 is an integer. Twenty nines do
  // not fit 64 bits and become the double 1e20, while inf and nan stay texts.
  const std::pair<const char*, Json> cases[] = {
      {"5", Json(5)},          {"+5", Json(5)},         {"-7", Json(-7)},
      {"5.0", Json(5.0)},      {"1e3", Json(1000.0)},   {"true", Json(true)},
      {"True", Json(true)},    {"false", Json(false)},  {"TRUE", Json("TRUE")},
      {"\"5\"", Json("5")},    {" \"auto\" ", Json("auto")}, {"auto", Json("auto")},
      {"", Json("")},          {"inf", Json("inf")},    {"nan", Json("nan")},
      {"99999999999999999999", Json(1e20)},
      {"真", Json(true)},      {" 假 ", Json(false)},   {"\"真\"", Json("真")},
  };
  for (const auto& [text, expected] : cases) {
    const Json got = vesk_core::parse_condition_value(text);
    // Json treats 5 and 5.0 as equal, so comparing the values alone would miss a change of kind;
    // the dump and the type show it.
    EXPECT_EQ(got.dump(), expected.dump()) << text;
    EXPECT_EQ(got.type(), expected.type()) << text;
  }
}

TEST(Conditions, OperatorsAndActionWrites) {
  const std::tuple<const char*, ConditionOp, const char*, Json> cases[] = {
      {"plc.level >= 5", ConditionOp::GreaterEqual, "level", Json(5)},
      {"plc.level<=5", ConditionOp::LessEqual, "level", Json(5)},
      {"plc.mode == auto", ConditionOp::Equal, "mode", Json("auto")},
      {"plc.mode != \"auto\"", ConditionOp::NotEqual, "mode", Json("auto")},
      {"plc.level > 2.5", ConditionOp::Greater, "level", Json(2.5)},
      {"plc.level < -1", ConditionOp::Less, "level", Json(-1)},
      {" plc.ready ", ConditionOp::Truthy, "ready", Json(true)},
  };
  for (const auto& [text, op, point, value] : cases) {
    auto c = vesk_core::parse_rule_condition(text);
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->op, op) << text;
    EXPECT_EQ(c->point.point, point) << text;
    EXPECT_EQ(c->value.dump(), value.dump()) << text;
  }
  EXPECT_EQ(vesk_core::parse_rule_condition(" plc.level ").value().text, "plc.level");
  // The left side is parsed as a reference by itself, so the message quotes level and not the
  // whole condition.
  EXPECT_EQ(vesk_core::parse_rule_condition("level > 3").error(), "“level”要写成 对象.点位");

  auto ok = vesk_core::parse_action_write(" plc.run = true ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->first.text(), "plc.run");
  EXPECT_EQ(ok->second, Json(true));
  auto chinese = vesk_core::parse_action_write("Tank1.valve = 真");
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->first.text(), "Tank1.valve");
  EXPECT_EQ(chinese->second, Json(true));
  // Four of these contain an = sign, so finding one is not enough to accept a write: a comparison
  // has to be refused.
  for (const char* bad : {"plc.run == true", "plc.run >= 1", "plc.run <= 1", "plc.run != 1", "plc.run"})
    EXPECT_EQ(vesk_core::parse_action_write(bad).error(), std::string("“") + bad + "”要写成 对象.点位 = 值");
  EXPECT_EQ(vesk_core::parse_action_write("run = 1").error(), "“run”要写成 对象.点位");
}

TEST(Conditions, Evaluation) {
  // The parse result is dereferenced unchecked, so a condition passed here has to be valid.
  auto holds = [](const char* condition, Json current) {
    return vesk_core::evaluate_condition(*vesk_core::parse_rule_condition(condition), current);
  };
  EXPECT_TRUE(holds("plc.ready", Json(1)));
  EXPECT_FALSE(holds("plc.ready", Json("")));
  EXPECT_FALSE(holds("plc.ready", Json()));
  // An empty array counts as true, unlike an empty text or null.
  EXPECT_TRUE(holds("plc.ready", Json::array()));
  EXPECT_TRUE(holds("plc.mode == auto", Json("auto")));
  EXPECT_TRUE(holds("plc.run == 1", Json(true)));
  EXPECT_FALSE(holds("plc.level > 9", Json("10")));  // texts: "10" sorts before "9"
  EXPECT_TRUE(holds("plc.level > 9", Json(10)));
  EXPECT_FALSE(holds("plc.level == 5", Json("5.0")));
  EXPECT_FALSE(holds("plc.level != 5", Json("5")));  // the text 5 equals the number's text
  EXPECT_TRUE(holds("plc.level >= 2.5", Json(2.5)));
  EXPECT_FALSE(holds("plc.level < 1", Json()));  // "null" sorts after "1"
}

}  // namespace
