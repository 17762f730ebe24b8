// Loading objects.fm: comm blocks first, equipment read and checked, broken blocks reported
// by one line each and left out.
#include "equipment_fixture.h"

namespace {

using namespace equipment_test;

// A null document is not an error: even with device access on, the model comes back empty and no
// line is logged.
TEST(Loader, NoDocumentGivesAnEmptyModel) {
  Lines lines;
  auto model = vesk_core::load_object_model(nullptr, true, {}, lines.log());
  EXPECT_TRUE(model.comm_objects.empty());
  EXPECT_TRUE(model.equipment.empty());
  EXPECT_TRUE(lines.all().empty());
}

// "early" names plc.b before any plc block appears in the text, so it can load only because comm
// blocks are read first. Repeats differ by kind: the second Simulator plc replaces the first
// whole, taking point "a" with it, while the second Equipment early is refused and the first one
// stays.
TEST(Loader, CommBlocksComeFirstAndLaterOnesReplace) {
  Plant p(R"(Objects:
    Equipment early:
        value_point = "plc.b"
        deadband = 0.5
    Simulator plc:
        points:
            "a":
                initial = 1
    Simulator plc:
        points:
            "b":
                initial = 2
    Equipment half:
        deadband = half
    Equipment early:
        kind = "again"
)");
  // Lines are counted from "Objects:" as 1, which puts the second early block at 15. Neither the
  // replaced simulator nor the deadband that is not a number logs a line.
  EXPECT_EQ(p.lines.all(), std::vector<std::string>{"设备对象 early（objects.fm 第 15 行）：early：已经有叫这个名字的对象"});
  const auto& plc = p.model.comm_objects.at("plc");
  EXPECT_EQ(plc.points.count("a"), 0u);
  EXPECT_EQ(plc.type, "Simulator");
  EXPECT_EQ(p.read("early", "value"), Json(2.0));
  EXPECT_EQ(p.model.equipment.at("early").deadband, 0.5);
  // The value at load is taken as already announced, so the deadband is measured from 2 and
  // loading itself queues no event.
  EXPECT_EQ(p.model.equipment.at("early").announced_value, Json(2.0));
  EXPECT_EQ(p.model.equipment.at("half").deadband, 0);
  EXPECT_TRUE(p.model.pending_events.empty());
  EXPECT_TRUE(p.model.pending_updates.empty());
}

TEST(Loader, EachBrokenBlockIsOneLine) {
  Plant p(R"(Objects:
    Simulator plc:
        points:
            "run":
                type = bool
                writable = true
            "di":
                type = bool
    Equipment a1:
        actions:
            "go":
                impact = "x"
    Equipment a2:
        rules:
            "r":
                message = "x"
    Equipment a3:
        alarms:
            "a":
                text = "x"
    Equipment a4:
        actions:
            "go":
                write = "plc.run == true"
    Equipment a5:
        value_point = "plc"
    Equipment a6:
        running_point = "plc.speed"
    Equipment a7:
        actions:
            "go":
                write = "plc.di = true"
    Equipment a8:
        rules:
            "r":
                action = go
                require = "plc.run"
    Equipment a9:
        alarms:
            "a":
                when = "pump.run"
    Equipment ok:
        running_point = "plc.run"
        rules:
            "r":
                require = "plc.run"
    Gadget g1:
        x = 1
)");
  // g1 is last in the text but first here, since comm blocks go before equipment. a1 to a5 fail on
  // how a setting is written, a6 to a9 on what it refers to. a8 declares no actions, so its list
  // of known ones is empty.
  const std::vector<std::string> expected = {
      "对象 g1 的类型 Gadget 在本阶段还没有驱动",
      "设备对象 a1（objects.fm 第 9 行）：a1 的操作 go：要写 write = \"对象.点位 = 值\"",
      "设备对象 a2（objects.fm 第 13 行）：a2 的规则 r：要写 require = \"对象.点位 >= 值\"",
      "设备对象 a3（objects.fm 第 17 行）：a3 的报警 a：要写 when = \"对象.点位\"",
      "设备对象 a4（objects.fm 第 21 行）：a4 的操作 go：“plc.run == true”要写成 对象.点位 = 值",
      "设备对象 a5（objects.fm 第 25 行）：a5.value_point：“plc”要写成 对象.点位",
      "设备对象 a6（objects.fm 第 27 行）：a6：running_point 写的 plc.speed，plc 没有点位 speed",
      "设备对象 a7（objects.fm 第 29 行）：a7：操作 go 要写的 plc.di 是只读的",
      "设备对象 a8（objects.fm 第 33 行）：a8：规则 r 管的操作 go 没有声明（有：）",
      "设备对象 a9（objects.fm 第 38 行）：a9：报警 a 写的 pump.run，没有对象 pump",
  };
  EXPECT_EQ(p.lines.all(), expected);
  // The rule in "ok" names no action and is accepted; one faulty setting drops its whole block.
  EXPECT_EQ(vesk_core::equipment_names(p.model), std::vector<std::string>{"ok"});
}

}  // namespace
