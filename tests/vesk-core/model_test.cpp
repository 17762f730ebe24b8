// Equipment states, the updates and events of changes, reading and describing.
#include "equipment_fixture.h"

namespace {

using namespace equipment_test;

// pump gets its state from running_point and fault_point, valve from state_point although it has a
// running_point too. "hot" and "wet" are not writable; the tests change them through Plant::set,
// which stores the value directly and does not pass the write gate.
const char* kPlant = R"(Objects:
    Simulator plc:
        points:
            "run":
                type = bool
                writable = true
            "fault":
                type = bool
                writable = true
            "state":
                type = text
                writable = true
            "level":
                initial = 10
                writable = true
            "hot":
                type = bool
            "wet":
                type = bool
    Equipment pump:
        running_point = "plc.run"
        fault_point = "plc.fault"
        value_point = "plc.level"
        deadband = 2
        alarms:
            "过热":
                when = "plc.hot"
                text = "电机过热"
            "进水":
                when = "plc.wet"
    Equipment valve:
        state_point = "plc.state"
        running_point = "plc.run"
)";

TEST(EquipmentModel, ReadingNamesAndFields) {
  Plant empty("Objects:\n");
  EXPECT_EQ(empty.read("pump1", "state"), Json("error: 没有对象 pump1"));

  Plant p(kPlant);
  EXPECT_EQ(vesk_core::equipment_names(p.model), (std::vector<std::string>{"pump", "valve"}));
  EXPECT_EQ(p.read("pump", "state"), Json("stopped"));
  EXPECT_EQ(p.read("pump", "value"), Json(10.0));
  EXPECT_EQ(p.read("valve", "state"), Json(""));  // a text point starts empty, not null
  EXPECT_EQ(p.read("plc", "level"), Json(10.0));
  EXPECT_EQ(p.read("plc", "nope"), Json("error: plc 没有点位 nope"));
  // The error for an unknown field lists the fields that can be read, so a field added to
  // equipment changes this text.
  EXPECT_EQ(p.read("pump", "speed"),
            Json("error: 设备对象 pump 没有 speed（有：state、value、running、fault、alarm、previous_state、"
                 "name、description、kind、unit、process、upstream、downstream、actions）"));
  // Equipment without actions reads as an empty array, not as null or an error.
  EXPECT_EQ(p.read("pump", "actions"), Json::array());
  EXPECT_TRUE(p.lines.all().empty());
}

TEST(EquipmentModel, DerivedStates) {
  Plant p(kPlant);
  struct Case {
    Json run, fault, state;
    const char* pump, *valve;
  };
  // Row 1 shows fault outranking running for pump, and a null state point giving valve "unknown".
  // In row 2 the number 3 becomes the text "3". In row 3 valve says "running" while plc.run is
  // false, and in row 4 an empty text stays empty rather than turning into "unknown".
  const Case cases[] = {
      {true, true, Json(), "fault", "unknown"},
      {true, false, Json(3), "running", "3"},
      {false, false, Json("running"), "stopped", "running"},
      {false, false, Json(""), "stopped", ""},
  };
  for (const Case& c : cases) {
    p.set("plc", "run", c.run);
    p.set("plc", "fault", c.fault);
    p.set("plc", "state", c.state);
    vesk_core::equipment_events(p.model);
    EXPECT_EQ(p.read("pump", "state"), Json(c.pump)) << c.run << c.fault;
    EXPECT_EQ(p.read("valve", "state"), Json(c.valve)) << c.state;
  }
  // A state point decides alone, and its "running" counts as running.
  p.set("plc", "state", "running");
  // plc.run is false here, so the true read below can come only from the state text.
  p.set("plc", "run", false);
  p.take_events();
  vesk_core::equipment_events(p.model);
  EXPECT_EQ(p.read("valve", "running"), Json(true));
}

TEST(EquipmentModel, StateEventsAndTheirUpdates) {
  Plant p(kPlant);
  // valve is moved to "x" and the resulting queues are emptied first. Its state then stays "x", so
  // the changes of plc.run below raise events for pump alone, although valve names the same
  // running point.
  p.set("plc", "state", "x");
  vesk_core::equipment_events(p.model);
  p.take_events();
  p.take_updates();
  p.set("plc", "run", true);
  vesk_core::equipment_events(p.model);
  // The general on_state_change comes before the specific event. A state change also sends state,
  // running, fault and previous_state as a group: fault=false is in the updates although it was
  // false before.
  EXPECT_EQ(p.take_events(), (std::vector<std::string>{"pump:on_state_change", "pump:on_start"}));
  EXPECT_EQ(p.take_updates(),
            (std::vector<std::string>{"pump.state=\"running\"", "pump.running=true", "pump.fault=false",
                                      "pump.previous_state=\"stopped\""}));
  p.set("plc", "run", false);
  vesk_core::equipment_events(p.model);
  EXPECT_EQ(p.take_events(), (std::vector<std::string>{"pump:on_state_change", "pump:on_stop"}));
  EXPECT_EQ(p.read("pump", "previous_state"), Json("running"));
  p.set("plc", "fault", true);
  vesk_core::equipment_events(p.model);
  // The step is from stopped to fault, so on_fault comes without on_stop.
  EXPECT_EQ(p.take_events(), (std::vector<std::string>{"pump:on_state_change", "pump:on_fault"}));
  p.set("plc", "fault", false);
  vesk_core::equipment_events(p.model);
  // Going from fault back to stopped raises no on_stop, unlike the step from running to stopped
  // above.
  EXPECT_EQ(p.take_events(), (std::vector<std::string>{"pump:on_state_change"}));
  p.take_updates();
  // Nothing changed: nothing queued.
  vesk_core::equipment_events(p.model);
  EXPECT_TRUE(p.take_events().empty());
  EXPECT_TRUE(p.take_updates().empty());
}

TEST(EquipmentModel, ValueEventsKeepToTheDeadband) {
  Plant p(kPlant);
  const std::pair<Json, bool> steps[] = {
      {Json(11), false}, {Json(12), false}, {Json(12.5), true}, {Json(13), false}, {Json("x"), true}};
  for (const auto& [value, raised] : steps) {
    p.set("plc", "level", value);
    vesk_core::equipment_events(p.model);
    // The deadband holds back events, not updates: each changed value is sent on, so a display can
    // follow steps too small to announce.
    EXPECT_EQ(p.take_updates(), std::vector<std::string>{"pump.value=" + value.dump()});
    EXPECT_EQ(p.take_events(), raised ? std::vector<std::string>{"pump:on_value_changed"}
                                      : std::vector<std::string>{})
        << value;
  }
}

TEST(EquipmentModel, AlarmsRaiseOnceAndClearQuietly) {
  Plant p(kPlant);
  p.set("plc", "hot", true);
  p.set("plc", "wet", true);
  vesk_core::equipment_events(p.model);
  // Two alarms that come up in the same pass raise a single on_alarm, and their texts are joined
  // into one alarm field.
  EXPECT_EQ(p.take_events(), std::vector<std::string>{"pump:on_alarm"});
  EXPECT_EQ(p.take_updates(), std::vector<std::string>{"pump.alarm=\"电机过热；进水\""});
  EXPECT_EQ(p.read("pump", "alarm"), Json("电机过热；进水"));  // no text: the alarm's name
  p.set("plc", "hot", false);
  vesk_core::equipment_events(p.model);
  // With "hot" gone and "wet" still up, the alarm text gets shorter. That is sent as an update but
  // raises no event.
  EXPECT_TRUE(p.take_events().empty());
  EXPECT_EQ(p.take_updates(), std::vector<std::string>{"pump.alarm=\"进水\""});
  p.set("plc", "fault", true);
  vesk_core::equipment_events(p.model);
  // The event carries the state, previous state and alarm text with it, so whoever handles it need
  // not read the model again. The queue was emptied above, which makes the state change entry 0.
  const auto& e = p.model.pending_events.at(0);
  EXPECT_EQ(e.event, "on_state_change");
  EXPECT_EQ(e.state, "fault");
  EXPECT_EQ(e.previous_state, "stopped");
  EXPECT_EQ(e.alarm, "进水");
  auto d = vesk_core::equipment_describe(p.model, "pump");
  EXPECT_EQ((*d)["状态"], "故障");
  EXPECT_EQ((*d)["故障"], "进水");
  // Here the missing text shows as an empty 说明, while the joined alarm text above falls back to
  // the name.
  EXPECT_EQ((*d)["报警说明"][1], (Json{{"名称", "进水"}, {"条件", "plc.wet"}, {"说明", ""}, {"当前", true}}));
  // plc can be read point by point, but it is a comm object and not equipment, so it has no
  // description.
  EXPECT_FALSE(vesk_core::equipment_describe(p.model, "plc"));
}

TEST(EquipmentModel, PollCycleStoresChangesAndTakesTheQueues) {
  Plant p(R"(Objects:
    Simulator sim:
        points:
            "level":
                sim = tank
                initial = 50
    Equipment tank:
        value_point = "sim.level"
)");
  // The simulator moves first and the equipment is worked out from its new values, so tank follows
  // within the same cycle. The level rises by 0.1 per second: 50 + 0.1 * 0.2 = 50.02.
  auto r = vesk_core::poll_object_model(p.model, std::chrono::milliseconds(200));
  ASSERT_EQ(r.updates.size(), 2u);
  EXPECT_EQ(r.updates[0].object, "sim");
  EXPECT_EQ(r.updates[0].value, Json(50.02));
  EXPECT_EQ(r.updates[1].object, "tank");
  EXPECT_EQ(r.updates[1].point, "value");
  ASSERT_EQ(r.events.size(), 1u);  // a deadband of 0 announces every change
  EXPECT_EQ(r.events[0].event, "on_value_changed");
  // The poll hands the queued entries over in its result and leaves the queue empty, so the next
  // cycle does not send them again.
  EXPECT_TRUE(p.model.pending_updates.empty());
}

}  // namespace
