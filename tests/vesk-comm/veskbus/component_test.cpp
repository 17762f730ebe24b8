// The VeskBus component over a scripted driver: settings, the worker's states and events, the
// cache's qualities, back-off and prompt stops, and the script methods with their refusals.
#include <gtest/gtest.h>

#include <deque>

#include "veskbus_peers.h"

namespace {

using namespace veskbus_test;
using vesk_comm::BusError;
using vesk_comm::BusErrorKind;
using vesk_comm::BusResult;
using vesk_comm::TagReadResult;
using vesk_comm::WriteOutcome;
using vesk_comm::WriteState;

// What the scripted driver saw and what it answers; shared with the test, under `mutex`.
struct Script {
  std::mutex mutex;
  std::deque<BusResult<void>> connects;  // empty: connects succeed
  // One entry per read: the values of the tags by name, or a whole-read failure.
  std::deque<BusResult<std::map<std::string, BusResult<Json>>>> reads;
  std::optional<std::map<std::string, BusResult<Json>>> steady;  // after `reads` runs out
  WriteState write_state = WriteState::Acknowledged;
  std::vector<vesk_comm::BusDuration> limits;
  std::vector<vesk_comm::WriteRequest> writes;
  std::vector<std::string> read_names;  // the tags of the latest read, in the order asked
  int connect_calls = 0;
  bool connected = false;
};

class ScriptedDriver final : public vesk_comm::BusDriver {
 public:
  explicit ScriptedDriver(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  std::string_view name() const override { return "scripted"; }
  BusResult<void> parse_address(std::string_view address, std::string_view) override {
    if (address.starts_with("?")) return vesk_comm::bus_fail(BusErrorKind::Address, "坏地址");
    return {};
  }
  BusResult<void> connect(vesk_comm::BusDuration limit) override {
    std::lock_guard lock(s_->mutex);
    ++s_->connect_calls;
    s_->limits.push_back(limit);
    if (!s_->connects.empty()) {
      auto r = s_->connects.front();
      s_->connects.pop_front();
      if (!r) return r;
    }
    s_->connected = true;
    return {};
  }
  void disconnect() override {
    std::lock_guard lock(s_->mutex);
    s_->connected = false;
  }
  bool is_connected() const override {
    std::lock_guard lock(s_->mutex);
    return s_->connected;
  }
  BusResult<std::vector<TagReadResult>> read(std::span<const vesk_comm::BusTagRead> tags,
                                             vesk_comm::BusDuration) override {
    std::lock_guard lock(s_->mutex);
    s_->read_names.clear();
    for (const auto& t : tags) s_->read_names.push_back(t.name);
    std::map<std::string, BusResult<Json>> values;
    if (!s_->reads.empty()) {
      auto r = s_->reads.front();
      s_->reads.pop_front();
      if (!r) return vesk_pal::fail(r.error());
      values = *r;
    } else if (s_->steady) {
      values = *s_->steady;
    }
    std::vector<TagReadResult> out;
    for (const auto& t : tags) {
      auto it = values.find(t.name);
      out.push_back({t.name, it != values.end() ? it->second
                                                : vesk_comm::bus_fail(BusErrorKind::Protocol, "无值")});
    }
    return out;
  }
  BusResult<std::vector<WriteOutcome>> write(std::span<const vesk_comm::WriteRequest> requests,
                                             vesk_comm::BusDuration) override {
    std::lock_guard lock(s_->mutex);
    std::vector<WriteOutcome> out;
    for (const auto& r : requests) {
      s_->writes.push_back(r);
      BusResult<void> result;
      if (s_->write_state == WriteState::Unknown) result = vesk_comm::bus_fail(BusErrorKind::Timeout, "写超时");
      out.push_back({result, r.name, r.op_id, s_->write_state});
    }
    return out;
  }
  void set_trace(std::shared_ptr<vesk_comm::TraceRing>) override {}

 private:
  std::shared_ptr<Script> s_;
};

struct Rig {
  std::shared_ptr<Script> script = std::make_shared<Script>();
  Events events;
  std::unique_ptr<vesk_comm::VeskBusComponent> component;

  explicit Rig(Json settings) {
    component = std::make_unique<vesk_comm::VeskBusComponent>(
        "VeskBusPlc", settings, events.sink(), std::make_unique<ScriptedDriver>(script));
  }
  Json ok(std::string_view method, const std::vector<Json>& args = {}) {
    auto r = call(*component, method, args);
    EXPECT_TRUE(r) << method << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  std::string error(std::string_view method, const std::vector<Json>& args = {}) {
    auto r = call(*component, method, args);
    EXPECT_FALSE(r) << method;
    return r ? "" : r.error();
  }
  Json snapshot(const char* name) { return ok("snapshot", {name}); }
};

const Json kTwoTags = Json::array({Json{{"name", "a"}, {"address", "D0"}, {"data_type", "i16"}},
                                   Json{{"name", " b "}, {"address", " D1 "}, {"writable", true}}});

TEST(VeskBusComponent, SettingsAndTheirFloors) {
  Rig rig(Json{{"timeout_ms", 0}, {"poll_interval_ms", 5}, {"tags", kTwoTags}});
  EXPECT_EQ(rig.ok("get_status"), (Json{{"type", "VeskBusPlc"}, {"state", "Disconnected"}, {"read_only", true},
                                        {"last_error", nullptr}, {"tag_count", 2}}));
  rig.ok("test_connection");
  EXPECT_EQ(rig.script->limits.at(0), std::chrono::milliseconds(100));
  EXPECT_EQ(rig.snapshot("b"), (Json{{"name", "b"}, {"value", nullptr}, {"quality", "Unknown"}, {"last_error", nullptr}}));
  // Tag elements without a usable name or address are skipped; data_type wins over type.
  Rig other(Json{{"tags", Json::array({Json{{"name", ""}, {"address", "D0"}}, 5,
                                       Json{{"name", "x"}, {"address", "D0"}, {"data_type", 3}, {"type", "i16"}}})}});
  EXPECT_EQ(other.ok("get_status")["tag_count"], 1);
}

TEST(VeskBusComponent, TagsInSettingsOrderThenBindOrder) {
  Rig rig(Json{{"read_only", false},
               {"poll_interval_ms", 20},
               {"tags", Json::array({Json{{"name", "z"}, {"address", "D0"}}, Json{{"name", "t1"}, {"address", "D1"}},
                                     Json{{"name", "a"}, {"address", "D2"}},
                                     Json{{"name", "t1"}, {"address", "D3"}, {"writable", true}}})}});
  // Both definitions of t1 stay; a write goes by the first, which may not be written.
  EXPECT_EQ(rig.ok("get_status")["tag_count"], 4);
  EXPECT_EQ(rig.error("write", {"t1", 7}), "变量 t1 未授权写入");
  EXPECT_TRUE(rig.script->writes.empty());
  // A bound tag goes last; binding a name again moves it there with its new definition.
  rig.ok("bind", {"m", "D4"});
  rig.ok("bind", {"z", "D5", "i16", "rw"});
  EXPECT_EQ(rig.ok("get_status")["tag_count"], 5);
  EXPECT_EQ(rig.ok("write", {"z", 1})["state"], "Acknowledged");
  ASSERT_EQ(rig.script->writes.size(), 1u);
  EXPECT_EQ(rig.script->writes[0].address, "D5");
  {
    std::lock_guard lock(rig.script->mutex);
    rig.script->steady = std::map<std::string, BusResult<Json>>{
        {"z", Json(1)}, {"a", Json(2)}, {"m", Json(3)}, {"t1", Json(4)}};
  }
  rig.ok("connect");
  ASSERT_TRUE(rig.events.wait("Changed", 4));
  {
    std::lock_guard lock(rig.script->mutex);
    EXPECT_EQ(rig.script->read_names, (std::vector<std::string>{"t1", "a", "t1", "m", "z"}));
  }
  // The changes are told in the order of the table, not of the names; the second t1 read the
  // same value and told nothing.
  std::vector<std::string> changed;
  for (size_t n = 1; n <= 4; ++n)
    changed.push_back(std::get<vesk_comm::event::Changed>(*rig.events.wait("Changed", n)).name);
  EXPECT_EQ(changed, (std::vector<std::string>{"t1", "a", "m", "z"}));
  std::this_thread::sleep_for(100ms);  // a few more rounds: nothing changes
  EXPECT_EQ(rig.events.count("Changed"), 4u);
}

TEST(VeskBusComponent, QualitiesFollowTheReads) {
  Rig rig(Json{{"poll_interval_ms", 20}, {"tags", kTwoTags}});
  {
    std::lock_guard lock(rig.script->mutex);
    rig.script->reads.push_back(std::map<std::string, BusResult<Json>>{{"a", Json(5)}});
    rig.script->reads.push_back(std::map<std::string, BusResult<Json>>{{"a", Json(5)}});
    rig.script->steady = std::map<std::string, BusResult<Json>>{};  // every tag fails from then on
  }
  rig.ok("bind", {"late", "D9"});
  EXPECT_EQ(rig.snapshot("late")["quality"], "Unknown");
  rig.ok("connect");
  rig.ok("connect");  // one worker
  ASSERT_TRUE(rig.events.wait("Connected"));
  ASSERT_TRUE(rig.events.wait("Changed"));
  ASSERT_TRUE(wait_until([&] { return rig.snapshot("a")["quality"] == "Stale"; }, 2s));
  EXPECT_EQ(rig.snapshot("a"), (Json{{"name", "a"}, {"value", 5}, {"quality", "Stale"}, {"last_error", "协议错误：无值"}}));
  EXPECT_EQ(rig.snapshot("b"), (Json{{"name", "b"}, {"value", nullptr}, {"quality", "Bad"}, {"last_error", "协议错误：无值"}}));
  EXPECT_EQ(rig.ok("read", {"a"}), 5);
  EXPECT_EQ(rig.events.count("Changed"), 1u);  // the unchanged second value told nothing
  EXPECT_EQ(rig.script->connect_calls, 1);
  EXPECT_EQ(rig.ok("get_status")["state"], "Online");
  // Recovering from Stale with the same value is a change.
  {
    std::lock_guard lock(rig.script->mutex);
    rig.script->steady = std::map<std::string, BusResult<Json>>{{"a", Json(5)}};
  }
  ASSERT_TRUE(rig.events.wait("Changed", 2));
  EXPECT_EQ(rig.snapshot("a")["quality"], "Good");
  rig.ok("disconnect");
  EXPECT_EQ(rig.ok("get_status")["state"], "Disconnected");
  EXPECT_FALSE(rig.script->connected);
}

TEST(VeskBusComponent, LostConnectionMarksEveryTagAndReconnects) {
  Rig rig(Json{{"poll_interval_ms", 20}, {"tags", kTwoTags}});
  {
    std::lock_guard lock(rig.script->mutex);
    rig.script->reads.push_back(std::map<std::string, BusResult<Json>>{{"a", Json(1)}});
    rig.script->reads.push_back(vesk_pal::fail(BusError{BusErrorKind::Io, "断了"}));
    rig.script->connects = {BusResult<void>{}, vesk_comm::bus_fail(BusErrorKind::Timeout, "连不上")};
  }
  rig.ok("connect");
  ASSERT_TRUE(rig.events.wait("Disconnected"));
  ASSERT_TRUE(rig.events.wait("Error", 2));
  EXPECT_EQ(rig.snapshot("a")["quality"], "Stale");
  EXPECT_EQ(rig.snapshot("b")["quality"], "Bad");
  // The next round reconnects: a failed attempt, then the back-off, then success.
  ASSERT_TRUE(rig.events.wait("Connected", 2, 3s));
  const auto names = rig.events.names();
  const std::vector<std::string> head(names.begin(), names.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"Connected", "Changed", "Disconnected", "Error", "Error", "Connected"}));
  EXPECT_EQ(rig.ok("get_status")["last_error"], "通信超时：连不上");
}

TEST(VeskBusComponent, BackoffAndGivingUp) {
  Rig rig(Json{{"tags", kTwoTags}});
  {
    std::lock_guard lock(rig.script->mutex);
    for (int i = 0; i < 10; ++i) rig.script->connects.push_back(vesk_comm::bus_fail(BusErrorKind::Io, "拒绝"));
  }
  rig.ok("connect");
  ASSERT_TRUE(rig.events.wait("Error"));
  // The first back-off is 500 ms; a disconnect inside it returns within a slice or two.
  std::this_thread::sleep_for(100ms);
  const Json status = rig.ok("get_status");
  EXPECT_EQ(status["state"], "Reconnecting");
  EXPECT_EQ(status["last_error"], "IO 错误：拒绝");
  EXPECT_EQ(rig.snapshot("a")["quality"], "Unknown");  // a failed connect leaves the cache alone
  const auto t0 = std::chrono::steady_clock::now();
  rig.ok("disconnect");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 150ms);
  EXPECT_EQ(rig.script->connect_calls, 1);

  Rig once(Json{{"auto_reconnect", false}});
  {
    std::lock_guard lock(once.script->mutex);
    once.script->connects.push_back(vesk_comm::bus_fail(BusErrorKind::Io, "拒绝"));
  }
  once.ok("connect");
  ASSERT_TRUE(once.events.wait("Error"));
  EXPECT_EQ(once.ok("get_status")["state"], "Faulted");
  once.ok("connect");  // a new attempt, which now succeeds
  ASSERT_TRUE(once.events.wait("Connected"));
}

// A sink may answer an event on the worker's own thread: "connect" after giving up starts a
// new worker, "disconnect" ends the one it runs on.
TEST(VeskBusComponent, SinkCallsBackOnTheWorkerThread) {
  auto script = std::make_shared<Script>();
  script->connects.push_back(vesk_comm::bus_fail(BusErrorKind::Io, "拒绝"));
  std::atomic<vesk_comm::VeskBusComponent*> self{nullptr};
  std::atomic<int> connected{0};
  vesk_comm::VeskBusComponent c(
      "VeskBusPlc", Json{{"auto_reconnect", false}},
      [&](vesk_comm::CommEvent e) {
        if (std::holds_alternative<vesk_comm::event::Error>(e)) (void)self.load()->call_method("connect", {});
        if (std::holds_alternative<vesk_comm::event::Connected>(e)) {
          (void)self.load()->call_method("disconnect", {});
          ++connected;
        }
      },
      std::make_unique<ScriptedDriver>(script));
  self = &c;
  ASSERT_TRUE(c.call_method("connect", {}));
  ASSERT_TRUE(wait_until([&] { return connected == 1; }, 2s));
  ASSERT_TRUE(wait_until([&] { return (*c.call_method("get_status", {}))["state"] == "Disconnected"; }, 2s));
  std::lock_guard lock(script->mutex);
  EXPECT_FALSE(script->connected);
  EXPECT_EQ(script->connect_calls, 2);
}

TEST(VeskBusComponent, WritesUnderTheRights) {
  Rig locked(Json{{"tags", kTwoTags}});
  EXPECT_EQ(locked.error("write", {"b", 1}), "VeskBusPlc 处于只读模式，拒绝写入 b");

  Rig rig(Json{{"read_only", false}, {"tags", kTwoTags}});
  EXPECT_EQ(rig.error("write", {"a", 1}), "变量 a 未授权写入");
  EXPECT_EQ(rig.error("write", {"zz", 1}), "未配置变量 zz");
  EXPECT_EQ(rig.error("write", {"b"}), "缺少写入值");
  EXPECT_EQ(rig.error("write", {5, 1}), "缺少变量名");
  EXPECT_EQ(rig.ok("write", {"b", nullptr}), (Json{{"op_id", 1}, {"state", "Acknowledged"}, {"error", nullptr}}));
  EXPECT_EQ(rig.ok("write", {"b", 2})["op_id"], 2);
  EXPECT_EQ(rig.script->writes.at(1).address, "D1");
  EXPECT_EQ(rig.script->writes.at(1).value, 2);
  EXPECT_EQ(rig.snapshot("b")["quality"], "Unknown");  // a write never touches the cache

  // bind with rights; a bad address changes nothing and keeps the cached entry.
  EXPECT_EQ(rig.error("bind", {"c", "?"}), "地址错误：坏地址");
  EXPECT_EQ(rig.error("read", {"c"}), "未配置变量 c");
  EXPECT_EQ(rig.error("bind", {"c"}), "缺少地址");
  rig.ok("bind", {"c", "D5", "u16", "RW"});
  EXPECT_EQ(rig.ok("write", {"c", 3})["state"], "Acknowledged");
  rig.ok("bind", {"c", "D6"});
  EXPECT_EQ(rig.error("write", {"c", 3}), "变量 c 未授权写入");
  EXPECT_EQ(rig.ok("get_status")["tag_count"], 3);

  // A write that timed out is Unknown, and its late answer must not reach the next poll.
  {
    std::lock_guard lock(rig.script->mutex);
    rig.script->connected = true;
    rig.script->write_state = WriteState::Unknown;
  }
  EXPECT_EQ(rig.ok("write", {"b", 4}), (Json{{"op_id", 4}, {"state", "Unknown"}, {"error", "通信超时：写超时"}}));
  EXPECT_FALSE(rig.script->connected);
  EXPECT_EQ(rig.events.count("Disconnected"), 1u);
}

TEST(VeskBusComponent, TraceSwitchAndUnknownMethods) {
  Rig rig(Json::object());
  EXPECT_EQ(rig.ok("trace_enable", {0}), true);
  EXPECT_EQ(rig.ok("trace_enable", {false}), false);
  EXPECT_EQ(rig.ok("trace_enable"), true);
  EXPECT_EQ(rig.ok("trace_dump"), Json::array());
  EXPECT_EQ(rig.error("frobnicate"), "VeskBusPlc 不支持方法 frobnicate");
}

}  // namespace
