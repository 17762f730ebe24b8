// The broker against tests/peers/device_service.py: the request lines the service sees, the
// attachment kept and renewed, configuration changes sent only when they differ, the events
// thread's read requests and errors, the closed component and the preview stub.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "device_service_peer.h"
#include "events.h"
#include "vesk-runtime/vorara_broker.h"

namespace {

using nlohmann::ordered_json;
using vesk_comm::CommEvent;
using vorara_io_test::Events;

const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/boards";

struct Service : tolva_test::DeviceServicePeer {
  Service(const std::string& name, std::vector<std::string> extra)
      : DeviceServicePeer("broker_" + name, with_token(std::move(extra))) {}
  static std::vector<std::string> with_token(std::vector<std::string> extra) {
    extra.insert(extra.begin(), {"--token", "tok"});
    return extra;
  }
  // The request objects logged so far, except the events polls.
  std::vector<ordered_json> requests() const {
    std::vector<ordered_json> out;
    for (const std::string& l : lines()) {
      ordered_json j = ordered_json::parse(l);
      if (j["request"]["action"] != "events") out.push_back(j["request"]);
    }
    return out;
  }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const ordered_json& r : requests()) out.push_back(r["action"].get<std::string>() +
                                                           (r.contains("op") ? " " + r["op"].get<std::string>() : ""));
    return out;
  }
  vesk_runtime::BrokerOptions options() const {
    vesk_runtime::BrokerOptions o;
    o.endpoint = endpoint("tok");
    o.target = "Form1.VoraRa1";
    o.files = vesk_runtime::make_project_files("", kFixtures + "/blink", "");
    return o;
  }
};

// Whether a thread of this process carries the name (as Linux keeps it: the first 15 bytes).
bool has_thread_named(const std::string& name) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "comm");
    std::string comm;
    if (std::getline(in, comm) && comm == name) return true;
  }
  return false;
}

vesk_pal::Result<ordered_json> call(vesk_comm::CommComponent& c, std::string_view m, ordered_json args = ordered_json::array()) {
  std::vector<ordered_json> a(args.begin(), args.end());
  return c.call_method(m, a);
}

TEST(Broker, AttachmentCallsAndConfiguration) {
  Service s("calls", {"--value", "ticks=3"});
  ASSERT_TRUE(s.started());
  Events ev;
  const ordered_json props = {{"debug_mode", "simulate"}};
  auto broker = vesk_runtime::make_board_broker(s.options(), props, ev.sink());

  auto r = call(*broker, "program_get", {"ticks"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"kind":"variable","value":3})");
  auto reqs = s.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0]["action"], "attach");
  EXPECT_EQ(reqs[0]["target"], "Form1.VoraRa1");
  EXPECT_EQ(reqs[0]["files"]["main"], kFixtures + "/blink/main.vpy");
  EXPECT_EQ(reqs[0]["files"]["mcu_bind"], kFixtures + "/blink/mcu.bind");
  EXPECT_EQ(reqs[0]["props"], props);
  const std::string pid = std::to_string(getpid()) + ":";
  EXPECT_TRUE(reqs[0].items().begin() != reqs[0].items().end());
  EXPECT_EQ(std::prev(reqs[0].end()).key(), "runtime_attachment");
  EXPECT_TRUE(reqs[0]["runtime_attachment"].get<std::string>().starts_with(pid)) << reqs[0].dump();
  EXPECT_EQ(reqs[1].dump(), ordered_json({{"action", "call"}, {"target", "Form1.VoraRa1"}, {"op", "program_get"},
                                          {"args", {"ticks"}}, {"runtime_attachment", reqs[0]["runtime_attachment"]}})
                                .dump());

  // An unchanged configuration sends nothing; a changed one goes before the next call.
  // A single JSON argument is spelled as an array: GCC and Clang read a braced single value
  // differently (a one-item array, a copy of the value).
  EXPECT_TRUE(call(*broker, "_configure", ordered_json::array({props})));
  EXPECT_TRUE(call(*broker, "io_write", {"pb2", true}));
  EXPECT_TRUE(call(*broker, "_configure",
                   ordered_json::array({ordered_json{{"debug_mode", "simulate"}, {"profile", "tiny"}}})));
  EXPECT_TRUE(call(*broker, "post", {"tick"}));
  EXPECT_EQ(s.actions(), (std::vector<std::string>{"attach", "call program_get", "call io_write", "configure", "call post"}));
  EXPECT_EQ(s.requests()[3]["props"]["profile"], "tiny");

  // The service's errors, and an unknown method, are returned and posted as Error events.
  r = call(*broker, "program_get", {"nope"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "没有公开符号 nope");
  r = call(*broker, "reset");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "VoraRa 控制器没有方法 reset");
  ASSERT_TRUE(ev.wait_for(2));
  EXPECT_EQ(ev.lines, (std::vector<std::string>{"Error: 没有公开符号 nope", "Error: VoraRa 控制器没有方法 reset"}));

  // After disconnect the next call attaches again.
  EXPECT_TRUE(call(*broker, "disconnect"));
  EXPECT_TRUE(call(*broker, "program_get", {"ticks"}));
  auto acts = s.actions();
  EXPECT_EQ(std::vector<std::string>(acts.end() - 4, acts.end()),
            (std::vector<std::string>{"call program_get", "detach", "attach", "call program_get"}));

  broker->shutdown();
  EXPECT_EQ(s.actions().back(), "detach");
  EXPECT_TRUE(call(*broker, "_configure", ordered_json::array({props})));
  EXPECT_EQ(call(*broker, "program_get", {"ticks"}).error(), "VoraRa 控制器已经关闭");
}

TEST(Broker, EventsAndStart) {
  Service s("events", {"--event", R"({"kind":"output","text":"read io.led","error":false})",
                       "--event", R"({"kind":"output","text":"hello","error":false})",
                       "--event", R"({"kind":"debug_event","event":"fault","text":"VoraRa 程序故障：x"})",
                       "--event", R"({"kind":"error"})"});
  ASSERT_TRUE(s.started());
  Events ev;
  // A simulated control whose program exists attaches at start.
  auto broker = vesk_runtime::make_board_broker(s.options(), {{"debug_mode", "simulate"}}, ev.sink());
  broker->start();
  ASSERT_TRUE(ev.wait_for(3)) << ::testing::PrintToString(ev.lines);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no event comes twice
  EXPECT_TRUE(has_thread_named("vorara-broker-e"));  // "vorara-broker-events", cut to 15 bytes
  broker->shutdown();
  EXPECT_EQ(ev.lines, (std::vector<std::string>{"Port io.led []", "Error: VoraRa 程序故障：x", "Error: VoraRa 服务错误"}));
  EXPECT_EQ(s.actions(), (std::vector<std::string>{"attach", "detach"}));
}

TEST(Broker, UnreachableServiceAndPreviewStub) {
  Events ev;
  vesk_runtime::BrokerOptions o;
  o.endpoint = "10.1.2.3:4000#tok";
  o.files = vesk_runtime::make_project_files("", kFixtures + "/blink", "");
  auto broker = vesk_runtime::make_board_broker(o, ordered_json::object(), ev.sink());
  EXPECT_EQ(call(*broker, "program_get", {"ticks"}).error(), "device endpoint must be loopback");
  broker->shutdown();
  ASSERT_TRUE(ev.wait_for(1));
  EXPECT_EQ(ev.lines[0], "Error: device endpoint must be loopback");

  auto stub = vesk_runtime::make_preview_stub();
  stub->start();
  EXPECT_TRUE(call(*stub, "disconnect")->is_null());
  EXPECT_EQ(call(*stub, "connect").error(), "普通预览已禁用外部设备和服务");
  stub->shutdown();
}

}  // namespace
