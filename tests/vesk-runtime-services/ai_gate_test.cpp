// Device calls from the scripts and from AI tool calls: what the gate refuses before any device
// is touched, what it lets through and records, the reply shapes of point writes and equipment
// actions, and the audit file those records end in.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "services_fixture.h"
#include "vesk-comm/comm.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;
using body_services_test::Rig;

constexpr const char* kObjects = R"(Objects:
    Simulator Tank1:
        points:
            "level":
                type = float
                initial = 1.5
                writable = true
            "run":
                type = bool
                writable = true
    Equipment Pump1:
        running_point = "Tank1.run"
        actions:
            "start":
                write = "Tank1.run = true"
        rules:
            "拒绝":
                action = start
                require = "Tank1.level >= 5"
                message = "x"
)";

const std::string kSuggestOnly = "AI 只能提出建议，执行需要用户确认（读级的 AI 工具不能操作窗体上的通讯组件 Plc1）";
const std::string kCallOver = "AI 工具的调用已经结束或超时";
// The audit record keeps the reason itself; which control it was is in the record's object.
const std::string kSuggestOnlyAudited = "AI 只能提出建议，执行需要用户确认";

class RecordingComponent final : public vesk_comm::CommComponent {
 public:
  void start() override {}
  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    std::lock_guard lock(mutex);
    calls.push_back(std::string(method) + " " + Json(std::vector<Json>(args.begin(), args.end())).dump());
    if (method == "write_register" && !args.empty() && args[0] == 0) return vesk_pal::fail(std::string("地址 0 无效"));
    return Json(42);
  }
  void shutdown() override {}
  std::vector<std::string> called() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::mutex mutex;
  std::vector<std::string> calls;
};

std::vector<Json> audit_lines(const std::filesystem::path& file) {
  std::vector<Json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
  return out;
}

// A plant body: the model with its audit file under `folder`, a form with a label bound to
// Tank1.level, the comm component Plc1, and three AI tool calls: 7 suggestion-level, 8 confirmed
// by the user, 9 past its deadline.
struct Plant : Rig {
  std::filesystem::path audit;
  std::shared_ptr<RecordingComponent> plc = std::make_shared<RecordingComponent>();

  explicit Plant(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / ".runtime");
    audit = folder / ".runtime" / "audit.jsonl";
    std::filesystem::remove(audit);
    auto doc = vesk_fm::fm_parse_document(kObjects);
    EXPECT_TRUE(doc) << doc.error();
    body->objects = std::make_shared<SharedObjectModel>();
    body->objects->model = vesk_core::load_object_model(&*doc, false, project_audit_sink(audit));
    auto form_doc = vesk_fm::fm_parse_document("Form Main:\n    Label lblLevel:\n        text = \"?\"\n");
    EXPECT_TRUE(form_doc) << form_doc.error();
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *form_doc);
    EXPECT_TRUE(form) << form.error();
    OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    open.window_slot = FormWindowSlot{};
    body->forms.push_back(std::move(open));
    body->bindings.push_back(PointBinding{"lblLevel", "text", "Tank1", "level", 0});
    body->devices[{0, "Plc1"}] = DeviceComponent{"ModbusTcp", plc};
    const auto later = BodyClock::now() + 1h;
    body->ai_calls[7] = AiCallContext{"Main.ai@2026-01-01T00:00:00Z", "", later, false, 0, "tool", {}};
    body->ai_calls[8] = AiCallContext{"Main.ai@2026-01-01T00:00:00Z", "张 三", later, true, 0, "tool", {}};
    body->ai_calls[9] = AiCallContext{"Main.ai@old", "", BodyClock::now() - 1s, false, 0, "tool", {}};
  }

  std::string label() {
    auto v = vesk_ui::form_get_object_prop(*body->forms[0].state, *body->catalogue, "lblLevel", "text");
    return v && v->is_string() ? v->get<std::string>() : "";
  }
  // Runs the call; its reply, sent at once or by the job on the main thread.
  Json call(const std::function<std::optional<Json>()>& start, const Json& id) {
    if (auto now = start()) return *now;
    const size_t before = scripts.size();
    Json reply;
    EXPECT_TRUE(pump_until([&] {
      for (size_t i = before; i < scripts.size(); ++i)
        if (scripts[i].value("kind", "") == "reply" && scripts[i]["id"] == id) return reply = scripts[i], true;
      return false;
    }));
    return reply;
  }
  Json method(const Json& request, const std::string& name, Json args) {
    return call([&] { return body_start_device_method(*body, request, {0, "Plc1"}, name, args); }, request["id"]);
  }
};

Json request(int id, std::optional<Json> ai_call = std::nullopt) {
  Json r = Json{{"kind", "call"}, {"id", id}};
  if (ai_call) r["ai_call"] = *ai_call;
  return r;
}

TEST(AiGate, MethodDecisionsByOriginAndMethod) {
  Rig rig;
  const auto later = BodyClock::now() + 1h;
  rig.body->ai_calls[7] = AiCallContext{"s", "", later, false, 0, "t", {}};
  rig.body->ai_calls[8] = AiCallContext{"s", "u", later, true, 0, "t", {}};
  struct Case {
    std::optional<Json> ai_call;
    const char* type;
    const char* method;
    bool run, recorded;
    std::string refusal;
  };
  const Case cases[] = {
      {std::nullopt, "ModbusTcp", "write_register", true, false, ""},
      {std::nullopt, "ModbusTcp", "reset_counters", true, false, ""},
      {Json(7), "ModbusTcp", "write_register", false, false, kSuggestOnly},
      {Json(7), "ModbusTcp", "read_holding", true, false, ""},
      {Json(7), "ModbusTcp", "is_connected", true, false, ""},
      {Json(7), "TcpClient", "read_holding", false, false, kSuggestOnly},  // not a TcpClient's reading
      // A writing method the list of writes would miss still needs the user's confirmation.
      {Json(7), "ModbusTcp", "reset_counters", false, false, kSuggestOnly},
      {Json(7), "MqttClient", "write_tag", false, false, kSuggestOnly},
      {Json("7"), "ModbusTcp", "write_register", false, false, kSuggestOnly},
      {Json(-1), "ModbusTcp", "send", false, false, kSuggestOnly},
      {Json(9), "ModbusTcp", "write_register", false, false, kCallOver},
      {Json(8), "ModbusTcp", "write_register", true, true, ""},
      {Json(8), "ModbusTcp", "reset_counters", true, true, ""},
      {Json(8), "ModbusTcp", "read_holding", true, false, ""},
      // The bus components' reads and status queries run; their writes, binds and trace switch wait.
      {Json(7), "VeskBusPlc", "read", true, false, ""},
      {Json(7), "VeskBusS7", "test_connection", true, false, ""},
      {Json(7), "VeskBusMc", "trace_dump", true, false, ""},
      {Json(7), "VeskBusFins", "read", true, false, ""},
      {Json(7), "VeskBusModbus", "test_connection", true, false, ""},
      {Json(7), "VeskBusPlc", "write", false, false, kSuggestOnly},
      {Json(7), "VeskBusS7", "bind", false, false, kSuggestOnly},
      {Json(7), "VeskBusFins", "trace_enable", false, false, kSuggestOnly},
  };
  for (const Case& c : cases) {
    const Json r = request(1, c.ai_call);
    DeviceMethodGate gate = device_method_gate(*rig.body, r, "Plc1", c.type, c.method);
    const std::string what = r.dump() + " " + c.type + "." + c.method;
    EXPECT_EQ(gate.run, c.run) << what;
    EXPECT_EQ(gate.context.has_value(), c.recorded) << what;
    EXPECT_EQ(gate.refusal, c.refusal) << what;
    if (gate.context) {
      EXPECT_EQ(gate.context->user, "u");
    }
  }
}

TEST(AiGate, ReplyShapes) {
  EXPECT_EQ(reply_value(Json("a1"), nullptr).dump(), R"({"kind":"reply","id":"a1","ok":true,"value":null})");
  EXPECT_EQ(reply_value(Json(3), Json::array({1, 2})).dump(), R"({"kind":"reply","id":3,"ok":true,"value":[1,2]})");
  EXPECT_EQ(reply_error(Json(3), "坏了").dump(), R"({"kind":"reply","id":3,"ok":false,"error":"坏了"})");
  EXPECT_EQ(reply_denied(Json(nullptr), "拒绝：x").dump(),
            R"({"kind":"reply","id":null,"ok":false,"denied":true,"error":"拒绝：x"})");
}

// The project this suite leaves behind in the build tree: its audit file is the one a person
// (or a check) reads afterwards.
TEST(AiGate, DeviceCallsOfAProjectAndItsAuditFile) {
  ::unsetenv("USERNAME");
  Plant plant(std::filesystem::path(TOLVA_BUILD_DIR) / "test-output" / "ai_gate");

  // Refused before the component is touched; one refusal line each.
  Json refused = plant.method(request(1, Json(7)), "write_register", Json::array({40001, 5}));
  EXPECT_EQ(refused.dump(), Json({{"kind", "reply"}, {"id", 1}, {"ok", false}, {"error", kSuggestOnly}}).dump());
  Json over = plant.method(request(2, Json(9)), "write_register", Json::array({40001, 5}));
  EXPECT_EQ(over["error"], kCallOver);
  EXPECT_TRUE(plant.plc->called().empty());

  // Reading runs unchecked and unrecorded; a confirmed write runs and is recorded, also when it fails.
  EXPECT_EQ(plant.method(request(3, Json(7)), "read_holding", Json::array({0, 2}))["value"], 42);
  EXPECT_EQ(plant.method(request(4, Json(8)), "write_register", Json::array({40001, 5}))["value"], 42);
  EXPECT_EQ(plant.method(request(5, Json(8)), "write_register", Json::array({0, 5}))["error"], "地址 0 无效");
  EXPECT_EQ(plant.method(request(6), "write_register", Json::array({1, 1}))["ok"], true);  // no AI: no record
  EXPECT_EQ(plant.plc->called(), (std::vector<std::string>{"read_holding [0,2]", "write_register [40001,5]",
                                                           "write_register [0,5]", "write_register [1,1]"}));

  // Point writes and actions: the gate itself refuses the suggestion origin.
  Json suggested = plant.call(
      [&] { return body_start_write_point(*plant.body, request(7, Json(7)), "Tank1", "level", Json(3), "试试"); },
      Json(7));
  EXPECT_EQ(suggested.dump(), R"({"kind":"reply","id":7,"ok":false,"denied":true,"error":"拒绝：AI 只能提出建议，执行需要用户确认"})");
  Json late = plant.call(
      [&] { return body_start_write_point(*plant.body, request(8, Json(9)), "Tank1", "level", Json(3), ""); }, Json(8));
  EXPECT_EQ(late["error"], kCallOver);
  EXPECT_EQ(late["denied"], true);
  Json act = plant.call([&] { return body_start_act(*plant.body, request(9), "Pump1", "start", "开泵"); }, Json(9));
  EXPECT_EQ(act.dump(), R"({"kind":"reply","id":9,"ok":false,"denied":true,"error":"x"})");

  // A written point shows in its bound label before the scripts hear the reply.
  std::string label_at_reply;
  plant.on_script = [&](const Json& m) {
    if (m.value("kind", "") == "reply" && m["id"] == 10) label_at_reply = plant.label();
  };
  Json written = plant.call(
      [&] { return body_start_write_point(*plant.body, request(10), "Tank1", "level", Json(7.25), "补液"); }, Json(10));
  EXPECT_EQ(written.dump(), R"({"kind":"reply","id":10,"ok":true,"value":null})");
  EXPECT_EQ(label_at_reply, "7.25");
  Json read = plant.call([&] { return body_start_read_point(*plant.body, request(11), "Tank1", "level"); }, Json(11));
  EXPECT_EQ(read["value"], 7.25);

  // Every record reached the Studio too.
  std::vector<Json> lines = audit_lines(plant.audit);
  size_t audit_messages = 0;
  for (const Json& m : plant.studio) audit_messages += m.value("kind", "") == "audit";
  EXPECT_EQ(audit_messages, lines.size());
  ASSERT_EQ(lines.size(), 8u);
  const std::vector<std::string> keys = {"time", "user", "permission", "ai_session", "object", "reason",
                                         "action", "before", "after", "result", "source"};
  for (const Json& line : lines) {
    std::vector<std::string> got;
    for (const auto& [k, v] : line.items()) got.push_back(k);
    EXPECT_EQ(got, keys) << line.dump();
  }
  EXPECT_EQ(lines[0]["user"], "operator");
  EXPECT_EQ(lines[0]["permission"], "Suggest");
  EXPECT_EQ(lines[0]["source"], "ai");
  EXPECT_EQ(lines[0]["ai_session"], "Main.ai@2026-01-01T00:00:00Z");
  EXPECT_EQ(lines[0]["object"], "Plc1");  // the component, as the form names it
  EXPECT_EQ(lines[2]["object"], "Plc1");
  EXPECT_EQ(lines[0]["reason"], "AI 工具");
  EXPECT_EQ(lines[0]["action"], "write_register [40001,5]");
  EXPECT_EQ(lines[0]["result"], "拒绝：" + kSuggestOnlyAudited);
  EXPECT_EQ(lines[1]["result"], "拒绝：" + kCallOver);
  EXPECT_EQ(lines[1]["ai_session"], "Main.ai@old");
  EXPECT_EQ(lines[2]["permission"], "Execute（用户确认）");
  EXPECT_EQ(lines[2]["user"], "张 三");
  EXPECT_EQ(lines[2]["result"], "成功");
  EXPECT_EQ(lines[3]["result"], "出错：地址 0 无效");
  EXPECT_EQ(lines[4]["object"], "Tank1.level");
  EXPECT_EQ(lines[4]["result"], "拒绝：AI 只能提出建议，执行需要用户确认");
  EXPECT_EQ(lines[5]["result"], "拒绝：" + kCallOver);
  EXPECT_EQ(lines[5]["reason"], "AI 工具");
  EXPECT_EQ(lines[6]["result"], "拒绝：拒绝：x");
  EXPECT_EQ(lines[6]["before"]["state"], "stopped");
  EXPECT_EQ(lines[7]["result"], "成功");
  EXPECT_EQ(lines[7]["source"], "script");
  EXPECT_EQ(lines[7]["after"], 7.25);
}

TEST(AiGate, AFailedAppendIsSaidOnceAndTheCallStillAnswered) {
  const std::filesystem::path folder = std::filesystem::path(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") / "ro_audit";
  Plant plant(folder);
  // The audit path is a folder: every append fails.
  std::filesystem::create_directories(plant.audit);
  testing::internal::CaptureStderr();
  for (int id : {1, 2}) {
    Json refused = plant.method(request(id, Json(7)), "write_register", Json::array({1, 1}));
    EXPECT_EQ(refused["error"], kSuggestOnly);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("审计记录写不进 " + plant.audit.string() + "："), std::string::npos) << err;
  size_t audit_messages = 0;
  for (const Json& m : plant.studio) audit_messages += m.value("kind", "") == "audit";
  EXPECT_EQ(audit_messages, 2u);
  std::filesystem::remove_all(folder);
}

// The operator named in every record is read afresh; a value that is no name (unset, empty, or
// bytes that are not UTF-8 text) gives "operator", any other is used unchanged.
TEST(AiGate, TheOperatorNameComesFromTheEnvironment) {
  const struct {
    const char* value;  // nullptr: unset
    std::string user;
  } cases[] = {{nullptr, "operator"}, {"", "operator"}, {"ab\xff", "operator"}, {"\xe5\xbc", "operator"},
               {"张 三 ", "张 三 "}, {"ops", "ops"}};
  for (const auto& c : cases) {
    if (c.value) ::setenv("USERNAME", c.value, 1);
    else ::unsetenv("USERNAME");
    EXPECT_EQ(audit_user_name(), c.user) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("USERNAME");
}

}  // namespace
}  // namespace vesk_runtime
