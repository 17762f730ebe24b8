// The write gate: origins, types, rules, the write itself and one audit record per attempt.
#include "equipment_fixture.h"

namespace {

using namespace equipment_test;
using vesk_core::PointType;
using vesk_core::WriteOrigin;

// The points without a type line, speed and level, hold floats: the initial 3 of level is read
// back as 3.0 below. Level is also the one point that is not marked writable. It starts at 3 while
// start needs 5, so the first start in the action test is refused until the level is raised. The
// first rule names no action and so holds for start and stop alike.
const char* kPlant = R"(Objects:
    Simulator plc:
        points:
            "run":
                type = bool
                writable = true
            "ready":
                type = bool
                initial = true
                writable = true
            "count":
                type = int
                writable = true
            "speed":
                writable = true
            "mode":
                type = text
                initial = auto
                writable = true
            "level":
                initial = 3
    Equipment pump:
        running_point = "plc.run"
        actions:
            "start":
                write = "plc.run = true"
            "stop":
                write = "plc.run = false"
        rules:
            "就绪":
                require = "plc.ready"
                message = "没有就绪"
            "液位":
                action = start
                require = "plc.level >= 5"
            "手动":
                action = stop
                require = "plc.mode == manual"
)";

// Fixes the user, the reason and the session, so a case varies just the target, the value and the
// origin. Origin 0, the default, is recorded as script. The session "s-1" goes in with each
// origin, which lets the audit checks show where it is left out.
vesk_core::WriteOutcome write(Plant& p, const char* object, const char* point, Json value,
                              uint32_t origin = 0) {
  return vesk_core::write_point(p.model, {WriteOrigin{origin, "s-1"}, "张工", object, point, "测试", value});
}

TEST(WriteGate, ValuesAreCoercedToThePointType) {
  struct Case {
    PointType type;
    Json value;
    Json result;  // a string beginning "值" is the refusal
  };
  // Bool takes the integers 0 and 1 but not 1.0. Int takes booleans and whole floats, refuses 3.5,
  // and clamps 1e300 to INT64_MAX instead of overflowing. Float takes integers but no booleans,
  // and Text converts nothing.
  const Case cases[] = {
      {PointType::Bool, Json(1), Json(true)},         {PointType::Bool, Json(0), Json(false)},
      {PointType::Bool, Json(2), Json("值 2 不是布尔值")}, {PointType::Bool, Json(1.0), Json("值 1.0 不是布尔值")},
      {PointType::Int, Json(3.0), Json(3)},           {PointType::Int, Json(true), Json(1)},
      {PointType::Int, Json(3.5), Json("值 3.5 不是整数")}, {PointType::Int, Json(1e300), Json(INT64_MAX)},
      {PointType::Float, Json(2), Json(2.0)},         {PointType::Float, Json(true), Json("值 true 不是数值")},
      {PointType::Text, Json("a"), Json("a")},        {PointType::Text, Json(5), Json("值 5 不是文字")},
  };
  for (const Case& c : cases) {
    auto r = vesk_core::coerce_point_value(c.type, c.value);
    // The value and the refusal text go into the same Json, so one comparison covers both
    // outcomes.
    const Json got = r ? *r : Json(r.error());
    // The dumps are compared because Json counts 3 and 3.0 as equal numbers, while their text
    // shows whether the type was really changed.
    EXPECT_EQ(got.dump(), c.result.dump()) << c.value;
  }
}

TEST(WriteGate, PointWritesAndTheirRefusals) {
  Plant p(kPlant);
  struct Case {
    const char* object;
    const char* point;
    Json value;
    uint32_t origin;
    const char* result;
    Json before, after;
  };
  // The rows share one plant and run in order, so each starts from what the earlier ones left: row
  // 0 sets run to true, which is the before value of row 1, and the 3 written to count by row 2 is
  // still there in rows 3 and 4. Reordering them breaks the expected values.
  const Case cases[] = {
      {"plc", "run", Json(1), 0, "成功", Json(false), Json(true)},
      {"plc", "run", Json(2), 1, "拒绝：值 2 不是布尔值", Json(true), Json(true)},
      {"plc", "count", Json(3.0), 4, "成功", Json(0), Json(3)},
      {"plc", "count", Json(9), 5, "拒绝：调试求值是只读的，不能写设备", Json(3), Json(3)},
      {"plc", "count", Json(9), 2, "拒绝：AI 只能提出建议，执行需要用户确认", Json(3), Json(3)},
      {"plc", "level", Json(1.0), 0, "拒绝：点位 level 只读", Json(3.0), Json(3.0)},
      {"plc", "nope", Json(1), 0, "拒绝：plc 没有点位 nope", Json(), Json()},
      {"tank", "level", Json(1), 0, "拒绝：没有对象 tank", Json(), Json()},
  };
  for (const Case& c : cases) {
    auto out = write(p, c.object, c.point, c.value, c.origin);
    EXPECT_EQ(out.failed, std::string(c.result) != "成功") << c.result;
    EXPECT_EQ(out.record.result, c.result);
    // A refused write has the same value before and after. An unknown object or point has no value
    // to read, so both are null.
    EXPECT_EQ(out.record.before.dump(), c.before.dump()) << c.result;
    EXPECT_EQ(out.record.after.dump(), c.after.dump()) << c.result;
  }
  EXPECT_EQ(p.read("plc", "count"), Json(3));
  // The write re-derived the equipment at once.
  EXPECT_EQ(p.read("pump", "state"), Json("running"));

  const std::vector<Json> audit = p.audit();
  // Refused attempts are recorded too, one record per row. The check is fatal because the lines
  // below index into the list.
  ASSERT_EQ(audit.size(), std::size(cases));
  // The keys are collected in iteration order and compared as a list, so their order in the record
  // is fixed as well as their names.
  const std::vector<std::string> keys = {"time", "user", "permission", "ai_session", "object", "reason",
                                         "action", "before", "after", "result", "source"};
  for (const Json& r : audit) {
    std::vector<std::string> got;
    for (auto it = r.begin(); it != r.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, keys);
  }
  EXPECT_EQ(audit[0]["object"], "plc.run");
  // The action keeps the value as the caller gave it: 1, not the true that was stored.
  EXPECT_EQ(audit[0]["action"], "写入 1");
  EXPECT_EQ(audit[0]["user"], "张工");
  EXPECT_EQ(audit[0]["reason"], "测试");
  // The first number is the row in the audit list, not the origin: row 3 was written with origin 5
  // and row 4 with origin 2. The session is recorded for the AI row and left empty for the others,
  // although all of them passed one.
  const std::tuple<size_t, const char*, const char*, const char*> origins[] = {
      {0, "script", "Execute", ""}, {1, "ui", "Execute", ""}, {2, "api", "Execute", ""},
      {3, "debug_eval", "Read", ""}, {4, "ai", "Suggest", "s-1"}};
  for (auto [i, source, permission, session] : origins) {
    EXPECT_EQ(audit[i]["source"], source);
    EXPECT_EQ(audit[i]["permission"], permission);
    EXPECT_EQ(audit[i]["ai_session"], session);
  }
}

TEST(WriteGate, ActionsRunTheirRulesFirst) {
  Plant p(kPlant);
  auto act = [&](const char* action, uint32_t origin = 0) {
    return vesk_core::equipment_write(p.model, "pump", action, WriteOrigin{origin, "s-2"}, "u", "r");
  };
  auto out = act("start");
  EXPECT_TRUE(out.failed);
  // Ready is true, so the first rule passes and the level rule fails at 3 against 5. It has no
  // message of its own, so the refusal spells out its condition.
  EXPECT_EQ(out.record.result, "拒绝：液位：要满足 plc.level >= 5");
  EXPECT_EQ(out.record.action, "start：plc.run = true");
  EXPECT_EQ(out.record.before, (Json{{"state", "stopped"}, {"plc.run", false}}));
  p.set("plc", "level", 6.0);
  // With the level now at 6, a false ready makes the first rule the one that fails, and its own
  // message is used.
  p.set("plc", "ready", false);
  EXPECT_EQ(act("start").record.result, "拒绝：就绪：没有就绪");
  p.set("plc", "ready", true);
  // An AI suggestion passes the rules and is refused by the gate.
  EXPECT_EQ(act("start", 2).record.result, "拒绝：AI 只能提出建议，执行需要用户确认");
  // Origin 3 is an AI write that the user has confirmed. It passes the gate that has just refused
  // origin 2, and the permission text records the confirmation.
  out = act("start", 3);
  EXPECT_FALSE(out.failed) << out.record.result;
  EXPECT_EQ(out.record.permission, "Execute（用户确认）");
  // Still stopped and false after three refused starts, so none of them reached the point.
  EXPECT_EQ(out.record.before, (Json{{"state", "stopped"}, {"plc.run", false}}));
  EXPECT_EQ(out.record.after, (Json{{"state", "running"}, {"plc.run", true}}));
  EXPECT_EQ(p.take_events(), (std::vector<std::string>{"pump:on_state_change", "pump:on_start"}));
  // Controls bound to the written point hear of it first, then those bound to the equipment;
  // the refused attempts queued nothing.
  EXPECT_EQ(p.take_updates(), (std::vector<std::string>{"plc.run=true", "pump.state=\"running\"", "pump.running=true",
                                                        "pump.fault=false", "pump.previous_state=\"stopped\""}));
  // The rule on "手动" guards only stop; the rule on every action still holds.
  EXPECT_EQ(act("stop").record.result, "拒绝：手动：要满足 plc.mode == manual");
  EXPECT_EQ(act("jump").record.result, "拒绝：pump 没有操作 jump（有：start、stop）");
  // An unknown action has no write to show, so the record holds the bare name and not the
  // "start：plc.run = true" form.
  EXPECT_EQ(act("jump").record.action, "jump");
  EXPECT_EQ(vesk_core::equipment_write(p.model, "nope", "start", {}, "", "").record.result,
            "拒绝：没有设备对象 nope");
  // Four starts, one stop, two jumps and the unknown equipment make eight attempts, each with its
  // record.
  EXPECT_EQ(p.audit().size(), 8u);
}

// Here the refusal is already decided, so these calls add a record with the given reason and leave
// the plant alone.
TEST(WriteGate, RefusalsDecidedByTheCaller) {
  Plant p(kPlant);
  vesk_core::equipment_log_rejected_write(p.model, {WriteOrigin{3, "s-9"}, "u", "plc", "run", "ai", Json(true)},
                                          "用户拒绝");
  vesk_core::equipment_log_rejected_write(p.model, {WriteOrigin{0, ""}, "u", "plc", "nope", "", Json(1)}, "不行");
  vesk_core::equipment_log_refused_action(p.model, "pump", "start", WriteOrigin{2, "s-9"}, "u", "why", "用户拒绝");
  vesk_core::equipment_log_refused_action(p.model, "ghost", "start", WriteOrigin{}, "u", "", "x");
  const std::vector<Json> a = p.audit();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0]["result"], "拒绝：用户拒绝");
  EXPECT_EQ(a[0]["action"], "写入 true");
  EXPECT_EQ(a[0]["before"], Json(false));
  EXPECT_EQ(a[0]["ai_session"], "s-9");
  EXPECT_EQ(a[1]["before"], Json());
  EXPECT_EQ(a[2]["action"], "start");
  // A refused action records the equipment state alone, without the written point that
  // equipment_write adds.
  EXPECT_EQ(a[2]["before"], (Json{{"state", "stopped"}}));
  // Unknown equipment still gives an object with a null state, unlike the plain null of an unknown
  // point.
  EXPECT_EQ(a[3]["after"], (Json{{"state", nullptr}}));
  EXPECT_EQ(p.read("plc", "run"), Json(false));  // nothing was written
}

TEST(WriteGate, AuditTimes) {
  EXPECT_EQ(vesk_core::utc_iso8601(0), "1970-01-01T00:00:00Z");
  // The last second of a leap day. The next case is the leap day of 2000, a century year that does
  // have one.
  EXPECT_EQ(vesk_core::utc_iso8601(1709251199), "2024-02-29T23:59:59Z");
  EXPECT_EQ(vesk_core::utc_iso8601(951782400), "2000-02-29T00:00:00Z");
  // Times before the epoch are clamped to it.
  EXPECT_EQ(vesk_core::utc_iso8601(-5), "1970-01-01T00:00:00Z");
  // Ten characters of date, the T, eight of time and the Z make 20.
  EXPECT_EQ(vesk_core::utc_now_iso8601().size(), 20u);
}

}  // namespace
