// Modbus objects with device access against libmodbus's test slave: values arrive through
// the component's poll thread, writes go through the gate to the device.
#include "equipment_fixture.h"
#include "modbus_peers.h"
#include "vesk-comm/modbus/component.h"
#include "vesk-pal/text.h"

#include <signal.h>

#include <algorithm>
#include <optional>

namespace {

using namespace equipment_test;
using namespace modbus_test;

std::string plant_text(uint16_t port) {
  return vesk_pal::cat(R"(Objects:
    ModbusTcp plc:
        host = "127.0.0.1"
        port = )", port, R"(
        poll_interval = 50
        timeout = 300
        tags = "temp = hr 1 scale 0.1; run = coil 1; level = ir 1"
    Equipment pump:
        running_point = "plc.run"
        value_point = "plc.temp"
        actions:
            "start":
                write = "plc.run = true"
)");
}

// GCC 12 at -O3 takes the empty strings of a braced write request's origin for uninitialized
// (a false positive of its middle end, placed at the test's closing brace); they are built empty.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TEST(ModbusObjects, ValuesArriveAndWritesReachTheDevice) {
  LibmodbusServer server({"--hr", "0=215", "--ir", "0=7"});
  ASSERT_TRUE(server.ready());
  Plant p(plant_text(server.port()), true);
  ASSERT_TRUE(wait_until(
      [&] {
        vesk_core::poll_object_model(p.model, std::chrono::milliseconds(20));
        return p.read("pump", "value") == Json(21.5) && p.read("plc", "level") == Json(7);
      },
      5s));
  EXPECT_EQ(p.lines.all(), std::vector<std::string>{"对象 plc：设备在线"});
  auto out = vesk_core::equipment_write(p.model, "pump", "start", {}, "u", "");
  EXPECT_FALSE(out.failed) << out.record.result;
  EXPECT_EQ(out.record.after, (Json{{"state", "running"}, {"plc.run", true}}));
  EXPECT_TRUE(wait_until(
      [&] {
        const auto r = server.requests();
        return std::find(r.begin(), r.end(), "05 0 65280") != r.end();
      },
      2s));
  EXPECT_EQ(vesk_core::write_point(p.model, {{}, "", "plc", "level", "", Json(1)}).record.result,
            "拒绝：点位 level 只读");
}

TEST(ModbusObjects, ADeviceErrorRefusesTheWrite) {
  const HeldPort held;  // bound, never listening: the connect is refused
  const uint16_t nobody = held.port();
  Plant p(plant_text(nobody), true);
  auto out = vesk_core::write_point(p.model, {{}, "", "plc", "run", "", Json(true)});
  EXPECT_TRUE(out.failed);
  EXPECT_TRUE(out.record.result.starts_with(vesk_pal::cat("拒绝：ModbusTcp：连接 127.0.0.1:", nobody, " 失败（")))
      << out.record.result;
  EXPECT_EQ(p.read("plc", "run"), Json());  // the point keeps its value
}
// The device has the last word: when it does not keep what was written (a PLC program that
// resets a command coil, a setpoint it clamps), the point shows what the device holds again
// at the next poll, even though that is the value it had before the write.
TEST(ModbusObjects, ADeviceThatUndoesAWriteIsShownAsItIs) {
  LibmodbusServer server({"--hr", "0=215"});
  ASSERT_TRUE(server.ready());
  Plant p(plant_text(server.port()), true);
  auto settle = [&](const char* point, const Json& want) {
    return wait_until(
        [&] {
          vesk_core::poll_object_model(p.model, std::chrono::milliseconds(20));
          return p.read("plc", point) == want;
        },
        5s);
  };
  ASSERT_TRUE(settle("run", Json(false)));
  ASSERT_TRUE(settle("temp", Json(21.5)));
  // The PLC's own logic, another client of the same device.
  auto plc_program = vesk_comm::modbus_config_from_json(
      "ModbusTcp", Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"poll_interval", 0}}, {});
  const struct {
    const char* point;
    Json written, undo_method, undo_args, device_value;
  } cases[] = {
      {"run", Json(true), "write_coil", Json::array({0, false}), Json(false)},
      {"temp", Json(30.0), "write_register", Json::array({0, 215}), Json(21.5)},
  };
  for (const auto& c : cases) {
    const auto out = vesk_core::write_point(p.model, {{}, "u", "plc", c.point, "", c.written});
    ASSERT_FALSE(out.failed) << out.record.result;
    EXPECT_EQ(p.read("plc", c.point), c.written);
    ASSERT_TRUE(plc_program->call_method(c.undo_method.get<std::string>(),
                                         c.undo_args.get_ref<const Json::array_t&>()));
    // The component has read the undone value before the model looks: a cycle that began
    // after the undo ended when the next one began.
    server.clear_requests();
    ASSERT_TRUE(wait_until(
        [&] {
          const auto r = server.requests();
          return std::count(r.begin(), r.end(), "01 0 1") >= 2;
        },
        5s));
    EXPECT_TRUE(settle(c.point, c.device_value)) << c.point << " still shows " << p.read("plc", c.point);
  }
  EXPECT_EQ(p.read("pump", "state"), Json("stopped"));
  plc_program->shutdown();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

vesk_core::TagQuality quality_of(const Plant& p, const std::string& object, const std::string& point) {
  return vesk_core::equipment_point_quality(p.model, object, point).value_or(vesk_core::TagQuality::Good);
}

// A device that stops answering keeps its points' last values, but their quality (and that of
// the equipment made of them) turns Stale and is announced; the next good read makes it Good.
TEST(ModbusObjects, ALostDeviceMakesItsValuesStaleUntilItAnswersAgain) {
  using vesk_core::TagQuality;
  std::optional<LibmodbusServer> server(std::in_place, std::vector<std::string>{"--hr", "0=215"});
  ASSERT_TRUE(server->ready());
  const uint16_t port = server->port();
  Plant p(plant_text(port), true);
  EXPECT_EQ(quality_of(p, "plc", "temp"), TagQuality::Unknown);  // never read yet
  EXPECT_EQ(quality_of(p, "pump", "value"), TagQuality::Unknown);
  std::vector<vesk_core::PointUpdate> seen;
  auto poll_until = [&](auto done) {
    return wait_until(
        [&] {
          auto out = vesk_core::poll_object_model(p.model, std::chrono::milliseconds(20));
          seen.insert(seen.end(), out.updates.begin(), out.updates.end());
          return done();
        },
        10s);
  };
  ASSERT_TRUE(poll_until([&] { return quality_of(p, "plc", "temp") == TagQuality::Good; }));
  EXPECT_EQ(p.read("plc", "temp"), Json(21.5));
  EXPECT_EQ(quality_of(p, "pump", "state"), TagQuality::Good);

  server.reset();  // the device dies
  seen.clear();
  ASSERT_TRUE(poll_until([&] { return quality_of(p, "plc", "temp") == TagQuality::Stale; }));
  EXPECT_EQ(p.read("plc", "temp"), Json(21.5));  // the last value is kept
  EXPECT_EQ(quality_of(p, "pump", "value"), TagQuality::Stale);
  auto announced = [&](const std::string& object, const std::string& point, TagQuality q) {
    return std::any_of(seen.begin(), seen.end(), [&](const vesk_core::PointUpdate& u) {
      return u.object == object && u.point == point && u.quality == q;
    });
  };
  EXPECT_TRUE(announced("plc", "temp", TagQuality::Stale));
  EXPECT_TRUE(announced("pump", "value", TagQuality::Stale));
  EXPECT_TRUE(announced("pump", "state", TagQuality::Stale));

}

// A device that hangs (its process stopped) times out: the points lose their current reading
// (Bad, the model keeping the last value) and are Good again once it answers.
TEST(ModbusObjects, AHungDeviceIsBadUntilItAnswersAgain) {
  using vesk_core::TagQuality;
  LibmodbusServer server({"--hr", "0=215"});
  ASSERT_TRUE(server.ready());
  Plant p(plant_text(server.port()), true);
  auto poll_until = [&](auto done) {
    return wait_until(
        [&] {
          vesk_core::poll_object_model(p.model, std::chrono::milliseconds(20));
          return done();
        },
        10s);
  };
  ASSERT_TRUE(poll_until([&] { return quality_of(p, "plc", "temp") == TagQuality::Good; }));
  ASSERT_EQ(::kill(server.pid(), SIGSTOP), 0);
  const bool lost = poll_until([&] { return quality_of(p, "plc", "temp") != TagQuality::Good; });
  ::kill(server.pid(), SIGCONT);
  ASSERT_TRUE(lost);
  EXPECT_EQ(p.read("plc", "temp"), Json(21.5));
  EXPECT_NE(quality_of(p, "pump", "value"), TagQuality::Good);
  ASSERT_TRUE(poll_until([&] { return quality_of(p, "plc", "temp") == TagQuality::Good; }));
  EXPECT_EQ(quality_of(p, "pump", "value"), TagQuality::Good);
}

// A device that never answers leaves no value, and its points are Bad, not a measured 0.
TEST(ModbusObjects, ADeviceNeverReachedGivesBadPoints) {
  using vesk_core::TagQuality;
  const HeldPort held;
  Plant p(plant_text(held.port()), true);
  ASSERT_TRUE(wait_until(
      [&] {
        vesk_core::poll_object_model(p.model, std::chrono::milliseconds(20));
        return quality_of(p, "plc", "temp") == TagQuality::Bad;
      },
      10s));
  EXPECT_EQ(p.read("plc", "temp"), Json());
  EXPECT_EQ(quality_of(p, "pump", "state"), TagQuality::Bad);
}

}  // namespace
