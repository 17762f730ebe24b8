// The simulator's points and how they move, the settings of comm blocks, and simulated
// Modbus objects in a preview run.
#include <cmath>

#include "equipment_fixture.h"
#include "vesk-comm/modbus/tags.h"

namespace {

using namespace equipment_test;
using namespace std::chrono_literals;
using vesk_core::PointType;

vesk_fm::FmDocument parse(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  return *doc;
}

// Builds the source straight from the block's properties, without loader or model, so a test sees
// the raw point list and what each poll returns. The text passed in must carry the indentation of
// entries under "points:", as it is appended unchanged.
vesk_core::SimulatorSource simulator(const std::string& points) {
  const vesk_fm::FmDocument doc = parse("Objects:\n    Simulator s:\n        points:\n" + points);
  return vesk_core::SimulatorSource(vesk_core::parse_simulator_points(doc.body.children[0].body.properties));
}

// A poll returns changed points only, so a missing name means no change. The text "unchanged"
// cannot be mistaken for the numbers these tests expect.
Json value_of(const std::vector<std::pair<std::string, Json>>& changed, const std::string& name) {
  for (const auto& [n, v] : changed)
    if (n == name) return v;
  return Json("unchanged");
}

TEST(Simulator, PointTypesAndInitialValues) {
  auto s = simulator(R"(            "a":
                type = INT
            "b":
                type = " int"
            "c":
                min = 4
            "d":
                type = int
                min = 4
            "e":
                type = Boolean
                initial = TRUE
                writable = True
            "f":
                type = str
                unit = "℃"
            "g":
                initial = 1e999
            "a":
                type = int
                initial = 7
)");
  const auto points = s.points();
  ASSERT_EQ(points.size(), 8u);  // both "a" specs are listed
  // Type names ignore case, but " int" with its leading space is not recognized and falls back to
  // Float. A Float without an initial starts at its min, 4.0 for "c", while the Int "d" with the
  // same min starts at 0. The 1e999 of "g" is too large for a double and shows as null.
  const std::tuple<PointType, Json, bool> expected[] = {
      {PointType::Int, Json(0), false},   {PointType::Float, Json(0.0), false},
      {PointType::Float, Json(4.0), false}, {PointType::Int, Json(0), false},
      {PointType::Bool, Json(true), true}, {PointType::Text, Json(""), false},
      {PointType::Float, Json(), false},  {PointType::Int, Json(7), false},
  };
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].type, std::get<0>(expected[i])) << points[i].name;
    // The dumped texts are compared because Json(0) equals Json(0.0); only "0" against "0.0" tells
    // an Int's start from a Float's.
    EXPECT_EQ(points[i].initial.dump(), std::get<1>(expected[i]).dump()) << points[i].name;
    EXPECT_EQ(points[i].writable, std::get<2>(expected[i])) << points[i].name;
  }
  EXPECT_EQ(points[5].unit, "℃");
  // The later spec's initial is the stored value.
  EXPECT_TRUE(s.set("a", Json(1)));
  // An unknown name is refused, but set does not look at the writable flag: "a" was just written
  // although it is listed as read-only.
  EXPECT_EQ(s.set("zz", Json(1)).error(), "仿真对象没有点位 zz");
}

TEST(Simulator, SineWaves) {
  auto s = simulator(R"(            "w":
                sim = sine
                min = 0
                max = 10
                period = 8
            "fast":
                sim = sine
                period = 0
)");
  // The wave swings by 5 around 5 with a period of 8 s. Polls of 2 s reach the top at 2 s, the
  // middle at 4 s, the bottom at 6 s and the middle again at 8 s.
  const double expected[] = {10, 5, 0, 5};
  for (double v : expected) {
    const auto changed = s.poll(2s);
    EXPECT_EQ(value_of(changed, "w"), Json(v)) << s.time();
    // A period of 0 counts as 0.1 s: after whole periods the wave is at its middle.
    if (s.time() == 2) {
      // Without min and max the range is 0 to 100, hence 50. Later polls land on the middle again,
      // and a value that stays the same is not reported, so only the first is checked.
      EXPECT_EQ(value_of(changed, "fast"), Json(50.0));
    }
  }
  // No time passes, so the wave gives the same 5 and nothing is reported. The next 2 s lead to 10
  // s, a quarter into the second period, and so to the top.
  EXPECT_EQ(value_of(s.poll(0ms), "w"), Json("unchanged"));
  EXPECT_TRUE(s.set("w", Json(99)));
  EXPECT_EQ(value_of(s.poll(2s), "w"), Json(10.0));  // a written sine value is replaced
}

// The tank gains 0.1 per second with the pump off and loses 0.2 with it on. For 200 ms that is
// +0.02 or -0.04, so 50.04 falls to 50.0 and then 49.96.
TEST(Simulator, TanksFillAndDrainWithTheirPump) {
  auto s = simulator(R"(            "level":
                sim = tank
                initial = 50
                pump = pump
            "pump":
                type = bool
                writable = true
)");
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(50.02));
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(50.04));
  ASSERT_TRUE(s.set("pump", Json(true)));
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(50.0));
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(49.96));
  ASSERT_TRUE(s.set("pump", Json(1)));  // a number is not the boolean true
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(49.98));
  // The tank goes on from its stored value, so a written level lasts, unlike a written sine value.
  ASSERT_TRUE(s.set("level", Json(40)));
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json(40.02));
  ASSERT_TRUE(s.set("pump", Json(true)));
  // 1000 s of draining would take away 200 from 40.02, so the level is held at the lower bound of
  // 0.
  EXPECT_EQ(value_of(s.poll(std::chrono::seconds(1000)), "level"), Json(0.0));
  EXPECT_EQ(value_of(s.poll(200ms), "level"), Json("unchanged"));  // stays empty
}

TEST(Simulator, TankBoundsAreOrdered) {
  auto s = simulator(R"(            "swapped":
                sim = tank
                min = 100
                max = 20
                initial = 50
            "nan":
                sim = tank
                min = nan
                max = nan
                initial = 150
)");
  auto changed = s.poll(1s);
  // 50 lies between the swapped bounds once they are put in order, so it rises by 0.1 and is not
  // pushed to either end. The bounds given as nan fall back to defaults, and 150 is brought down
  // to 100.
  EXPECT_EQ(value_of(changed, "swapped"), Json(50.1));
  EXPECT_EQ(value_of(changed, "nan"), Json(100.0));
  changed = s.poll(std::chrono::seconds(10000));
  // 10000 s would add 1000; the larger bound holds the level at 100 although it was given as min.
  EXPECT_EQ(value_of(changed, "swapped"), Json(100.0));
}

TEST(CommBlocks, PropertiesAsSettings) {
  const vesk_fm::FmDocument doc = parse(R"(Objects:
    ModbusTcp plc:
        host = "127.0.0.1"
        port = 502
        color = $FF0000
        mask = 0x1F
        ratio = 2.5
        on = TRUE
        off = null
        mode = fast
        port = 503
        tags:
            "temp":
                area = hr
                address = 40001
                type = float
                name = t
            "run"
)");
  const Json s = vesk_core::fm_props_to_json(doc.body.children[0].body.properties);
  // The dumped text also checks the order of keys. The second port replaces the value but keeps
  // the first one's place. The color and the hex number stay texts, and a bare word becomes a
  // string. In tags, an entry with properties becomes an object whose inner name "t" replaces its
  // key "temp", while a bare "run" stays a plain string.
  EXPECT_EQ(s.dump(),
            R"({"host":"127.0.0.1","port":503,"color":"$FF0000","mask":"0x1F","ratio":2.5,"on":true,)"
            R"("off":null,"mode":"fast","tags":[{"name":"t","area":"hr","address":40001,"type":"float"},"run"]})");
}

// GCC 12 at -O3 takes the empty strings of a braced write request's origin for uninitialized
// (a false positive of its middle end, placed at the test's closing brace); they are built empty.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(CommBlocks, PreviewSimulatesModbusObjects) {
  Plant p(R"(Objects:
    ModbusTcp plc:
        host = "192.0.2.1"
        tags = "temp = hr 40001 float32; speed = hr 3 scale 0.1; count = hr 4 uint32; run = coil 1; level = ir 30001"
    ModbusRtu bad:
        tags = "x = coil 1 float"
    Equipment boiler:
        value_point = "plc.temp"
        actions:
            "off":
                write = "plc.run = false"
)");
  EXPECT_EQ(p.lines.all(), std::vector<std::string>{"对象 bad：Modbus 点位 x：线圈和离散输入只能是 bool"});
  const auto& points = p.model.comm_objects.at("plc").points;
  // The scale of 0.1 makes speed a Float although its register is read as an integer. Holding
  // registers and coils can be written, the input register "level" cannot. Boiler's "off" action
  // loads because plc.run is a coil.
  const std::tuple<const char*, PointType, bool> expected[] = {
      {"temp", PointType::Float, true}, {"speed", PointType::Float, true}, {"count", PointType::Int, true},
      {"run", PointType::Bool, true},   {"level", PointType::Int, false}};
  for (auto [name, type, writable] : expected) {
    const auto& point = points.at(name);
    EXPECT_EQ(point.info.type, type) << name;
    EXPECT_EQ(point.info.writable, writable) << name;
    // Simulated Modbus points are null until something is written, unlike Simulator points with
    // their initial values.
    EXPECT_TRUE(point.value.is_null()) << name;
  }
  // A comm block with a bad tag stays in the model without points, whereas broken equipment is
  // left out altogether.
  EXPECT_TRUE(p.model.comm_objects.at("bad").points.empty());
  EXPECT_FALSE(vesk_core::write_point(p.model, {{}, "", "plc", "temp", "", Json(21.5)}).failed);
  // The equipment shows the written value at once, without a poll in between.
  EXPECT_EQ(p.read("boiler", "value"), Json(21.5));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace
