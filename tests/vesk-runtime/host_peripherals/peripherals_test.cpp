// The host calls and messages that reach past the forms, through the real dispatcher: point
// reads and writes on the worker pool, equipment descriptions, comm component methods in
// order and configured, AI tool declarations, video frames and overlays, the Scene3D picture.
#include <atomic>
#include <filesystem>
#include <thread>

#include "services_fixture.h"
#include "vesk-comm/comm.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-pal/base64.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/veskweb.h"
#include "vesk-ui/form.h"
#include "vesk-ui/media.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using body_services_test::Rig;

// Only "level" is declared writable, so a write to "temp" is the case the gate refuses. Pump1
// refers to Tank1.level and gives the describe call an equipment object to answer for.
constexpr const char* kObjects = R"(Objects:
    Simulator Tank1:
        points:
            "level":
                type = float
                initial = 1.5
                writable = true
            "temp":
                type = float
                initial = 20
    Equipment Pump1:
        running_point = "Tank1.level"
)";

// Each control serves a rule tested below: lbl1 is a target that is not a Video, inner sits in a
// Panel and so is not a top-level Browser, and the baud of port1 must turn up in the configuration
// its component receives.
constexpr const char* kForm = R"(Form Main:
    Video cam1:
        width = 40
    Browser web1:
        left = 10
        top = 20
        width = 200
        height = 100
    Panel panel1:
        Browser inner:
            width = 50
    Label lbl1:
        text = "?"
    Scene3D scene1:
        width = 40
    SerialPort port1:
        baud = 19200
)";

// A comm component that records its calls, slowly enough that a pool could reorder them.
class SlowComponent final : public vesk_comm::CommComponent {
 public:
  void start() override {}
  // The result is the number of calls recorded so far, so a reply shows its call's place in the
  // sequence. The sleep comes before the lock, so calls running at the same time could overtake
  // one another. A refused _configure is recorded too, because the push comes before the refusal.
  vesk_pal::Result<Json> call_method(std::string_view method, std::span<const Json> args) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(args.empty() ? 0 : 1));
    std::lock_guard lock(mutex);
    calls.push_back({std::string(method), Json(std::vector<Json>(args.begin(), args.end()))});
    if (method == "_configure" && refuse_config) return vesk_pal::fail(std::string("串口 COM9 不存在"));
    return Json(calls.size());
  }
  void shutdown() override { ++shutdowns; }
  std::mutex mutex;
  std::vector<std::pair<std::string, Json>> calls;
  std::atomic<int> shutdowns{0};
  bool refuse_config = false;
};

// A body with one form, its object model and a run folder, on top of the fixture that collects
// messages in scripts and studio. The form is at index 0, and that index is the key for its
// devices and its AI tool declarations.
struct Plant : Rig {
  fs::path folder;
  std::shared_ptr<SlowComponent> port = std::make_shared<SlowComponent>();

  Plant() {
    folder = fs::path(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") / "plant";
    // Each test builds its Plant in the same folder, so what an earlier test left there has to go
    // first; the tests that check for files depend on it. For the same reason two Plants must not
    // be alive at once under one temporary folder.
    fs::remove_all(folder);
    fs::create_directories(folder / ".runtime");
    auto doc = vesk_fm::fm_parse_document(kObjects);
    EXPECT_TRUE(doc) << doc.error();
    body->objects = std::make_shared<SharedObjectModel>();
    body->objects->model = vesk_core::load_object_model(&*doc, false, project_audit_sink(folder / ".runtime/audit.jsonl"));
    auto form_doc = vesk_fm::fm_parse_document(kForm);
    EXPECT_TRUE(form_doc) << form_doc.error();
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *form_doc);
    EXPECT_TRUE(form) << form.error();
    OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    open.window_slot = FormWindowSlot{};
    body->forms.push_back(std::move(open));
    // The recording component is put straight into the device map, so calls to port1 reach it and
    // no serial port is opened.
    body->devices[{0, "port1"}] = DeviceComponent{"SerialPort", port};
    auto run = std::make_shared<BodyRun>();
    run->project_folder = folder;
    run->options.live = true;
    body->run = run;
    const auto later = BodyClock::now() + 1h;
    // The map key is what a request passes as "ai_call". Call 7 has no user name and its writes
    // count as suggestions; call 8 carries a name and the true flag, and is used for the
    // screenshots.
    body->ai_calls[7] = AiCallContext{"Main.ai@2026-01-01T00:00:00Z", "", later, false, 0, "tool", {}};
    body->ai_calls[8] = AiCallContext{"Main.ai@2026-01-01T00:00:00Z", "张 三", later, true, 0, "tool", {}};
  }

  // Returns the reply if the dispatcher has one at once, or null if a job will send it later
  // through scripts. The form is overwritten with "Main", so a request for another form has to
  // call handle_call_request itself.
  Json call(Json request) {
    request["kind"] = "call";
    request["form"] = "Main";
    return handle_call_request(*body, nullptr, request);
  }
  // The reply with this id, sent at once or, after pumping, by a job.
  Json reply(const Json& immediate, const Json& id) {
    // An immediate reply is returned as it is, without comparing its id.
    if (!immediate.is_null()) return immediate;
    const Json* found = nullptr;
    // The predicate keeps a pointer to the matching message and returns true through the comma
    // operator. The kind is tested before the id because events carry no "id". If the wait runs
    // out, the expectation fails and the caller gets a null value.
    EXPECT_TRUE(pump_until([&] {
      for (const Json& m : scripts)
        if (m.value("kind", "") == "reply" && m["id"] == id) return found = &m, true;
      return false;
    }));
    return found ? *found : Json();
  }
  vesk_ui::FormState& form() { return *body->forms[0].state; }
};

TEST(Points, ReadIsAnsweredFromAWorkerAfterTheMainThreadMovedOn) {
  Plant p;
  Json immediate;
  {
    // The model stays locked while the call is made: only a worker can read it.
    std::lock_guard lock(p.body->objects->mutex);
    immediate = p.call({{"op", "read_point"}, {"id", 1}, {"object", "Tank1"}, {"point", "level"}});
  }
  EXPECT_TRUE(immediate.is_null());
  // Object 2's answer comes straight back while read 1 is still outstanding, so describe does not
  // queue behind it. Nothing has been pumped yet, which is why scripts is still empty on the next
  // check.
  EXPECT_EQ(p.call({{"op", "describe"}, {"id", 2}, {"object", "Nope"}}),
            (Json{{"kind", "reply"}, {"id", 2}, {"ok", false}, {"error", "没有设备对象 Nope"}}));
  EXPECT_TRUE(p.scripts.empty());
  EXPECT_EQ(p.reply(immediate, 1), (Json{{"kind", "reply"}, {"id", 1}, {"ok", true}, {"value", 1.5}}));

  // An unknown object is reported through the same reply path, with its name in the error text.
  Json unknown = p.reply(p.call({{"op", "read_point"}, {"id", 3}, {"object", "Tank9"}, {"point", "x"}}), 3);
  EXPECT_EQ(unknown["ok"], false);
  EXPECT_NE(unknown["error"].get<std::string>().find("Tank9"), std::string::npos) << unknown;

  Json described = p.call({{"op", "describe"}, {"id", 4}, {"object", "Pump1"}});
  EXPECT_EQ(described["ok"], true) << described;
  EXPECT_FALSE(described["value"].is_null());
}

TEST(Points, WriteRefusedByTheGateCarriesItsTextAndInsideAnAiCallIsDenied) {
  Plant p;
  // A point that is not writable: the gate's own text comes back, and the audit record says it.
  Json script = p.reply(p.call({{"op", "write_point"}, {"id", 1}, {"object", "Tank1"}, {"point", "temp"},
                                {"value", 30}, {"reason", "r"}}),
                        1);
  ASSERT_EQ(script["ok"], false) << script;
  EXPECT_EQ(script["denied"], true);
  // The two outputs are separate: the reply goes to scripts, the audit record to studio.
  ASSERT_FALSE(p.studio.empty());
  EXPECT_EQ(p.studio.back()["kind"], "audit");
  // A refused write passes the gate's reason on unchanged.
  EXPECT_EQ(script["error"], p.studio.back()["record"]["result"]) << p.studio.back();
  EXPECT_EQ(script["error"], "拒绝：点位 temp 只读");

  // A suggestion-level AI call reaches the gate as a suggestion and is refused there.
  Json ai = p.reply(p.call({{"op", "write_point"}, {"id", 2}, {"object", "Tank1"}, {"point", "level"},
                            {"value", 9}, {"reason", "r"}, {"ai_call", 7}}),
                    2);
  EXPECT_EQ(ai["ok"], false) << ai;
  EXPECT_EQ(ai["denied"], true);
  EXPECT_FALSE(ai["error"].get<std::string>().empty());
  // The level is still its initial 1.5, so the refused write of 9 changed nothing.
  EXPECT_EQ(p.reply(p.call({{"op", "read_point"}, {"id", 3}, {"object", "Tank1"}, {"point", "level"}}), 3)["value"],
            1.5);

  // The same write from the scripts goes through.
  EXPECT_EQ(p.reply(p.call({{"op", "write_point"}, {"id", 4}, {"object", "Tank1"}, {"point", "level"},
                            {"value", 9}, {"reason", "r"}}),
                    4),
            (Json{{"kind", "reply"}, {"id", 4}, {"ok", true}, {"value", nullptr}}));
}

TEST(Devices, ComponentCallsKeepTheirOrderOnThePool) {
  Plant p;
  // Each send sleeps 1 ms in the component, and a null result means it went to the pool. With 24
  // of them queued, unordered workers would have ample chance to swap some.
  for (int i = 0; i < 24; ++i)
    EXPECT_TRUE(p.call({{"op", "method"}, {"id", i}, {"object", "port1"}, {"method", "send"}, {"args", {i}}})
                    .is_null());
  ASSERT_TRUE(p.pump_until([&] { return p.scripts.size() == 24; }));
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(p.scripts[i]["id"], i);
    // The component returns its running count, so send 0 must get 1 and send 23 must get 24.
    // Together with the recorded argument this checks the order of execution as well as the order
    // of replies.
    EXPECT_EQ(p.scripts[i]["value"], i + 1);
    EXPECT_EQ(p.port->calls[i].second, Json::array({i}));
  }
  EXPECT_LE(p.body->workers->thread_count(), 8u);
}

TEST(Devices, ConnectConfiguresFirstAndAConfigurationErrorIsTheReply) {
  Plant p;
  p.port->refuse_config = true;
  // The refusal is already in the immediate result, with no pumping, and carries the component's
  // own text. Only _configure was recorded, so connect is not attempted after a failed
  // configuration.
  EXPECT_EQ(p.call({{"op", "method"}, {"id", 1}, {"object", "port1"}, {"method", "connect"}, {"args", Json::array()}}),
            (Json{{"kind", "reply"}, {"id", 1}, {"ok", false}, {"error", "串口 COM9 不存在"}}));
  ASSERT_EQ(p.port->calls.size(), 1u);
  EXPECT_EQ(p.port->calls[0].first, "_configure");
  // The first argument of _configure is an object with the control's properties, here the baud of
  // 19200 from the form text.
  EXPECT_EQ(p.port->calls[0].second[0]["baud"], 19200) << p.port->calls[0].second;

  p.port->refuse_config = false;
  Json ok = p.reply(
      p.call({{"op", "method"}, {"id", 2}, {"object", "port1"}, {"method", "connect"}, {"args", Json::array()}}), 2);
  EXPECT_EQ(ok["ok"], true) << ok;
  // The three calls are the refused _configure, a second _configure and then connect: a new
  // connect configures again.
  ASSERT_EQ(p.port->calls.size(), 3u);
  EXPECT_EQ(p.port->calls[2].first, "connect");

  // A read-level AI tool may not send; the refusal is recorded under the form's label.
  Json refused = p.call({{"op", "method"}, {"id", 3}, {"object", "port1"}, {"method", "send"}, {"args", {"x"}},
                         {"ai_call", 7}});
  // The reply adds the reason in brackets, while the audit record keeps the short sentence behind
  // a refusal prefix.
  EXPECT_EQ(refused["error"], "AI 只能提出建议，执行需要用户确认（读级的 AI 工具不能操作窗体上的通讯组件 port1）");
  ASSERT_FALSE(p.studio.empty());
  EXPECT_EQ(p.studio.back()["record"]["object"], "port1");
  EXPECT_EQ(p.studio.back()["record"]["result"], "拒绝：AI 只能提出建议，执行需要用户确认");
}

// A closed form's ports let go of their devices at once; until the form is shown again its
// port answers as one that has not started.
TEST(Devices, ClosingTheFormShutsItsComponentsDown) {
  Plant p;
  auto other = std::make_shared<SlowComponent>();
  // Devices are keyed by form index and name together, so closing form 0 must leave this entry
  // alone although its name is the same.
  p.body->devices[{1, "port1"}] = DeviceComponent{"SerialPort", other};  // the same name on another form
  EXPECT_EQ(p.call({{"op", "close_form"}, {"id", 1}})["ok"], true);
  // The count is read right after the call, with no pumping: the shutdown has happened by the time
  // close_form is answered.
  EXPECT_EQ(p.port->shutdowns.load(), 1);
  EXPECT_EQ(other->shutdowns.load(), 0);
  EXPECT_EQ(p.body->devices.count({0, "port1"}), 0u);
  EXPECT_EQ(p.body->devices.count({1, "port1"}), 1u);
  EXPECT_EQ(p.call({{"op", "method"}, {"id", 2}, {"object", "port1"}, {"method", "send"}, {"args", {"x"}}})["error"],
            "port1 在窗体显示后才启动");
  EXPECT_TRUE(p.port->calls.empty());
  // The body has a single form, so the entry for index 1 has no form behind it; it is dropped
  // before the Plant is torn down.
  p.body->devices.clear();
}

TEST(AiTools, OneBadToolIsAnErrorAndTheGoodOnesAreRegistered) {
  Plant p;
  // Two of the seven declarations are good. The risk " HIGH " is trimmed and put in lower case,
  // but the level "Suggest" is refused, since level must match exactly. Of the two that want the
  // name check_level, the first keeps it.
  Json tools = Json::array({
      Json{{"function", "check_level"}, {"level", "read"}, {"risk", " HIGH "}, {"line", 3}},
      Json{{"function", "bad"}, {"name", "a b"}, {"line", 7}},
      Json{{"function", "启动泵"}, {"level", "suggest"}, {"description", "起泵"}},
      Json{{"function", "x"}, {"name", "read_point"}},
      Json{{"function", "y"}, {"name", "check_level"}},
      Json{{"function", "z"}, {"level", "Suggest"}},
      Json{{"function", "w"}, {"level", "suggest"}, {"parameters", {{"properties", {{"reason", {}}}}}}},
  });
  Json reply = p.call({{"op", "ai_tools"}, {"id", 1}, {"tools", tools}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const Json& v = reply["value"];
  ASSERT_EQ(v["registered"].size(), 2u) << v;
  EXPECT_EQ(v["registered"][0], (Json{{"function", "check_level"}, {"name", "check_level"}}));
  // A function name outside the allowed characters cannot be a tool name, so one is made from it:
  // "t_" and 8 more characters, 10 in total.
  const std::string hashed = v["registered"][1]["name"];
  EXPECT_EQ(hashed.size(), 10u);
  EXPECT_EQ(hashed.substr(0, 2), "t_");
  // Errors keep the order of the declarations, and "line" is null where the declaration gave none.
  const Json expected_errors = Json::array({
      Json{{"function", "bad"}, {"line", 7}, {"error", "name “a b”只能用字母、数字、_ 和 -，最多 64 个"}},
      Json{{"function", "x"}, {"line", nullptr}, {"error", "read_point 是内置工具的名字，换一个"}},
      Json{{"function", "y"}, {"line", nullptr}, {"error", "和这个窗体里的另一个工具重名（check_level）"}},
      Json{{"function", "z"}, {"line", nullptr}, {"error", "level 只能是 read 或 suggest，不是 Suggest"}},
      Json{{"function", "w"},
           {"line", nullptr},
           {"error", "建议级的工具会自动加一个 reason 参数（给确认的人看的原因），函数自己不能再有 reason 参数"}},
  });
  EXPECT_EQ(v["errors"], expected_errors);

  const auto& stored = p.body->ai->tool_declarations.at(0);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].risk, "high");
  // A tool declared without parameters still gets a complete object schema with empty properties
  // and an empty required list.
  EXPECT_EQ(stored[0].parameters, (Json{{"type", "object"}, {"properties", Json::object()}, {"required", Json::array()}}));
  // The generated name says nothing to a reader, so the description is prefixed with the
  // function's own name.
  EXPECT_EQ(stored[1].description, "【启动泵】起泵");
  EXPECT_TRUE(stored[1].suggest);
  // Every suggest tool gains a required reason parameter, which is why function w, having one of
  // its own, is refused above. Comparing the dumped text fixes the key order too.
  EXPECT_EQ(stored[1].parameters.dump(),
            R"({"type":"object","properties":{"reason":{"type":"string","description":"为什么要这样做，给确认的人看"}},"required":["reason"]})");

  // A new list replaces the form's tools, also with none.
  EXPECT_EQ(p.call({{"op", "ai_tools"}, {"id", 2}, {"tools", Json::array()}})["value"],
            (Json{{"registered", Json::array()}, {"errors", Json::array()}}));
  EXPECT_TRUE(p.body->ai->tool_declarations.at(0).empty());
  // This goes round Plant::call, which would replace the form name with "Main".
  EXPECT_EQ(handle_call_request(*p.body, nullptr, {{"op", "ai_tools"}, {"id", 3}, {"form", "Nope"}})["error"],
            "没有窗体 Nope");
}

// The byte count is separate from w and h so that a test can send a frame whose data does not fit
// its size. The bytes run 0, 10, 20 and so on, wrapping at 256, so neighbouring channels can be
// told apart.
Json video(std::string object, uint32_t w, uint32_t h, size_t bytes, std::string format = "bgr") {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 10);
  return Json{{"kind", "video"}, {"form", "Main"}, {"object", std::move(object)}, {"w", w}, {"h", h},
              {"format", std::move(format)}, {"data", vesk_pal::base64_encode(data)}};
}

TEST(Video, FramesAreTakenOrDroppedWithTheirErrorLine) {
  Plant p;
  std::vector<std::string> errors;
  p.body->output_sink = [&](std::string_view stream, std::string_view text) {
    if (stream == "stderr") errors.emplace_back(text);
  };
  HostMessageDispatcher dispatch;
  // 4 * 2 pixels at 3 bytes each need exactly these 24 bytes.
  dispatch(*p.body, nullptr, video("cam1", 4, 2, 24));
  ASSERT_EQ(vesk_ui::video_frame_size(p.form(), "cam1"), (std::pair<uint32_t, uint32_t>{4, 2}));
  // bgr: the first pixel's blue byte is 0, red 20.
  const vesk_ui::VideoViewState& state = p.form().video_views.at("cam1");
  // Stored pixels have red first: the incoming bytes 0, 10, 20 are blue, green, red, so 20 lands
  // in slot 0 and 0 in slot 2.
  EXPECT_EQ(state.pixels[0], 20);
  EXPECT_EQ(state.pixels[2], 0);
  EXPECT_TRUE(errors.empty());

  // 4 * 1 pixels need 12 bytes, so 11 is one short.
  dispatch(*p.body, nullptr, video("cam1", 4, 1, 11));
  Json tab = video("cam1", 4, 1, 12);
  tab["data"] = "AAAA\tAAAA";
  dispatch(*p.body, nullptr, tab);
  // The 3 bytes are right for one pixel; this frame is refused because lbl1 is a Label.
  dispatch(*p.body, nullptr, video("lbl1", 1, 1, 3));
  EXPECT_EQ(errors, (std::vector<std::string>{"cam1.show: 画面的大小或格式不对\n", "cam1.show: 画面的大小或格式不对\n",
                                              "lbl1.show: 画面的大小或格式不对\n"}));
  // Refused frames leave the last good one in place, still 4 by 2.
  EXPECT_EQ(vesk_ui::video_frame_size(p.form(), "cam1"), (std::pair<uint32_t, uint32_t>{4, 2}));
  // Line breaks, spaces and padding inside the text are passed over.
  Json wrapped = video("cam1", 2, 1, 6, "RGB");
  std::string text = wrapped["data"];
  wrapped["data"] = text.substr(0, 4) + "\r\n " + text.substr(4);
  dispatch(*p.body, nullptr, wrapped);
  EXPECT_EQ(vesk_ui::video_frame_size(p.form(), "cam1"), (std::pair<uint32_t, uint32_t>{2, 1}));
  EXPECT_EQ(errors.size(), 3u);
}

TEST(Video, OverlayCommandsArePublishedOnce) {
  Plant p;
  HostMessageDispatcher dispatch;
  auto overlay = [&](std::string object, std::string commands) {
    dispatch(*p.body, nullptr,
             Json{{"kind", "video_overlay"}, {"form", "Main"}, {"object", object}, {"commands", commands}});
  };
  // Shapes collect in the pending list, publish makes them the visible overlays, and the clear
  // after it empties only the pending list. norm applies to the shapes that follow it, so the line
  // is normalized and the circle is not. The unknown command and the blank line are skipped,
  // leaving line, circle, poly and two texts.
  overlay("cam1", "norm 1\r\nline 1 2 3 4 #ff0000\nnorm 0\ncircle 5 6 7 red 3 true\n"
                  "poly blue 2 1 0 0 10 0 10\ntext 1 2 0 white hello  world again\ntext 3 4\nbogus 1\n\n"
                  "publish\nclear\n");
  const vesk_ui::VideoViewState& v = p.form().video_views.at("cam1");
  EXPECT_TRUE(v.pending.empty());
  ASSERT_EQ(v.overlays.size(), 5u);
  namespace os = vesk_ui::overlay_shape;
  const auto& line = std::get<os::Line>(v.overlays[0].shape);
  EXPECT_EQ(line.x2, 3);
  // The command gave no width, and 0.5 is what such a line gets.
  EXPECT_EQ(v.overlays[0].width, 0.5f);
  EXPECT_TRUE(v.overlays[0].normalized);
  // Colours are stored with alpha in the top byte, so #ff0000 becomes opaque red.
  EXPECT_EQ(v.overlays[0].color, 0xFFFF0000u);
  // The flag was written as the word "true", which does not count as filled.
  EXPECT_FALSE(std::get<os::Circle>(v.overlays[1].shape).filled);
  EXPECT_FALSE(v.overlays[1].normalized);
  const auto& poly = std::get<os::Polyline>(v.overlays[2].shape);
  EXPECT_TRUE(poly.closed);
  // The poly command has five coordinates, 0 0 10 0 10: two pairs, and a last 10 without a partner
  // that is dropped.
  EXPECT_EQ(poly.points, (std::vector<std::pair<float, float>>{{0, 0}, {10, 0}}));
  const auto& text = std::get<os::Text>(v.overlays[3].shape);
  // The text is the rest of the line as written, so its double space survives.
  EXPECT_EQ(text.text, "hello  world again");
  // The command asked for size 0 and the stored size is 6.
  EXPECT_EQ(text.font_size, 6);
  const auto& empty = std::get<os::Text>(v.overlays[4].shape);
  EXPECT_EQ(empty.text, "");
  // "text 3 4" stops after the position, so it gets an empty string and the default colour, opaque
  // green.
  EXPECT_EQ(v.overlays[4].color, 0xFF00FF00u);

  // Without "publish" only the pending list changes.
  overlay("cam1", "rect 0 0 1 1 red 1 1");
  EXPECT_EQ(p.form().video_views.at("cam1").pending.size(), 1u);
  EXPECT_EQ(p.form().video_views.at("cam1").overlays.size(), 5u);
  overlay("lbl1", "line 1 1 2 2\npublish");
  // Commands for a control that is not a Video do not even create a view entry for it.
  EXPECT_EQ(p.form().video_views.count("lbl1"), 0u);
}

TEST(Scene3D, ScreenshotChecksItsArgumentsAndKeepsAiPicturesInTheRunFolder) {
  Plant p;
  // Gives the error text, or "ok " and the whole reply, so a success is recognised by its first
  // three characters. The arguments go by position: file, view, projection, width, height. The
  // picture is answered at once, so there is no pumping.
  auto shot = [&](Json args, std::optional<Json> ai_call = std::nullopt) {
    Json r = {{"op", "method"}, {"id", 1}, {"object", "scene1"}, {"method", "screenshot"}, {"args", std::move(args)}};
    if (ai_call) r["ai_call"] = *ai_call;
    const Json reply = p.call(r);
    return reply.contains("error") ? reply["error"].get<std::string>() : "ok " + reply.dump();
  };
  const std::string kAiOnly = "AI 工具的截图只能写在工程的 .runtime 文件夹里";
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(shot(Json::array({"../x.png"}), 8), kAiOnly);
  EXPECT_EQ(shot(Json::array({"a/../../x.png"}), 8), kAiOnly);
  EXPECT_EQ(shot(Json::array({(p.folder / "outside.png").string()}), 8), kAiOnly);
  EXPECT_EQ(shot(Json::array({"", "iso"}), 8),
            "screenshot 要一个文件名，比如 screenshot(\"shot.png\", view=\"iso\")");
  // A width of 800 without a height is refused, while the empty view and projection before it are
  // accepted as not given.
  EXPECT_EQ(shot(Json::array({"s.png", "", "", 800})), "width 和 height 要一起给，或者都不给");
  EXPECT_EQ(shot(Json::array({"s.png", "bottom"})), "视角要写成 front、back、side、left、top 或 iso，得到 bottom");
  // The complaint is about the projection alone, so "right" has passed as a view.
  EXPECT_EQ(shot(Json::array({"s.png", "right", "fisheye"})),
            "projection 要写成 perspective 或 orthographic，得到 fisheye");
  // Refused pictures left nothing behind.
  for (const fs::path& where : {p.folder / "x.png", p.folder.parent_path() / "x.png", cwd / "x.png",
                                p.folder / "outside.png", p.folder / ".runtime/shots"})
    EXPECT_FALSE(fs::exists(where)) << where;
  // A form without a window draws its picture on a device of its own: an AI picture inside the
  // run folder is written.
  EXPECT_EQ(shot(Json::array({(p.folder / ".runtime/shots/a.png").string(), "iso", "", 0, 0}), 8).substr(0, 3), "ok ");
  // The shots folder was checked to be absent just above, so the call also created it.
  EXPECT_TRUE(fs::exists(p.folder / ".runtime/shots/a.png"));
  // The project folder is read-only for scripts: a script's relative picture goes to its data
  // mount, and no path, "..", link or scheme writes into the project.
  const fs::path data = p.folder / ".tolva_data";
  // This folder lies beside the project folder, where the clearing in Plant's constructor does not
  // reach, so the test empties it before use and removes it at the end.
  const fs::path outside = p.folder.parent_path() / "plant-outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  // A path through this link looks as if it were outside the project but ends up inside it, so the
  // refusal has to follow links and not just compare path text.
  fs::create_symlink(p.folder, outside / "link");
  for (const std::string& refused :
       {(p.folder / "x.png").string(), (outside / "link" / "x.png").string(),
        (p.folder / ".runtime" / "s.png").string()}) {
    const std::string error = shot(Json::array({refused, "right"}));
    EXPECT_EQ(error.rfind("写不了 ", 0), 0u) << refused << ": " << error;
    EXPECT_NE(error.find("：工程文件夹对脚本是只读的，截图请写到 data:/ 里"), std::string::npos) << error;
  }
  // A path in the data mount has no ".." (it once reached two folders above the project), and
  // no link out of the mount, as the scripts' own file system has them.
  fs::create_directories(data);
  // The opposite case: a path that starts in the data mount and leaves it through a link.
  fs::create_symlink(outside, data / "away");
  // A plain relative name is taken as relative to data:/, which is why "../x.png" is reported as
  // data:/../x.png. A ".." is refused wherever it stands, also after a folder name as in "a/..".
  const std::vector<std::pair<std::string, std::string>> data_refusals = {
      {"../x.png", "path traversal segment '..' is forbidden: data:/../x.png"},
      {"data:/../x.png", "path traversal segment '..' is forbidden: data:/../x.png"},
      {"data:/../../shot.png", "path traversal segment '..' is forbidden: data:/../../shot.png"},
      {"a/../../../shot.png", "path traversal segment '..' is forbidden: data:/a/../../../shot.png"},
      {"data:/away/x.png", "写不了 data:/away/x.png：它经由链接指到 data:/ 外面"},
  };
  for (const auto& [refused, message] : data_refusals)
    EXPECT_EQ(shot(Json::array({refused, "right"})), message) << refused;
  // These are the places the refused paths would have reached: from .tolva_data, "../.." leads to
  // the project folder and then to its parent, and the away link leads to outside.
  for (const fs::path& where : {p.folder.parent_path() / "shot.png", p.folder.parent_path().parent_path() / "shot.png",
                                outside / "x.png"})
    EXPECT_FALSE(fs::exists(where)) << where;
  // This removes the link itself, not the folder it points to.
  fs::remove(data / "away");
  EXPECT_EQ(shot(Json::array({"project:/x.png"})), "截图只能写到 data:/ 或文件夹路径，不能写到 project:/x.png");
  EXPECT_FALSE(fs::exists(p.folder / "x.png"));
  EXPECT_FALSE(fs::exists(p.folder / ".runtime" / "s.png"));
  const std::string written = shot(Json::array({"shot.png", "right"}));
  EXPECT_EQ(written.substr(0, 3), "ok ") << written;
  // The reply names the full path, so the script learns where its relative name ended up.
  EXPECT_NE(written.find((data / "shot.png").string()), std::string::npos) << written;
  EXPECT_FALSE(fs::exists(p.folder / "shot.png"));
  EXPECT_EQ(shot(Json::array({"data:/shots/b.png"})).substr(0, 3), "ok ");
  EXPECT_TRUE(fs::exists(data / "shots" / "b.png"));
  // An absolute path that is really outside the project is allowed for scripts; only AI calls are
  // confined to .runtime.
  EXPECT_EQ(shot(Json::array({(outside / "c.png").string()})).substr(0, 3), "ok ");
  EXPECT_TRUE(fs::exists(outside / "c.png"));
  fs::remove_all(outside);
}

TEST(Browser, AddressRules) {
  WebContext with{"veskweb-0123456789abcdef.invalid", "/tmp/d", fs::path("/p/web")};
  WebContext without{"veskweb-0123456789abcdef.invalid", "/tmp/d", std::nullopt};
  const std::string kRule = "Browser 支持 HTTPS、HTTP 和 veskweb://project/ 地址";
  struct Case {
    const WebContext& context;
    std::string in, out;
  } cases[] = {
      {with, "veskweb://project/a/b.html?x=1", "https://veskweb-0123456789abcdef.invalid/a/b.html?x=1"},
      {without, "veskweb://project/index.html", "找不到项目的 web 目录"},
      {with, "", "about:blank"},
      {with, "about:blank", "about:blank"},
      {with, "http://example.com/", "http://example.com/"},
      {with, "https://example.com", "https://example.com"},
      {with, "file:///etc/passwd", kRule},
      {with, "ftp://x/", kRule},
      {with, "HTTPS://example.com/", kRule},
      {with, "javascript:alert(1)", kRule},
  };
  for (const Case& c : cases) {
    auto r = browser_resolve_address(c.context, c.in);
    EXPECT_EQ(r ? *r : r.error(), c.out) << c.in;
  }
  EXPECT_TRUE(is_project_address(with, "https://veskweb-0123456789abcdef.invalid/x"));
  // The slash after the host name is part of the match. Without a web folder, or with http in
  // place of https, the same host is not a project address either.
  EXPECT_FALSE(is_project_address(with, "https://veskweb-0123456789abcdef.invalid"));
  EXPECT_FALSE(is_project_address(without, "https://veskweb-0123456789abcdef.invalid/x"));
  EXPECT_FALSE(is_project_address(with, "http://veskweb-0123456789abcdef.invalid/x"));
  EXPECT_EQ(browser_display_address(with, "https://veskweb-0123456789abcdef.invalid/"), "veskweb://project/");
  EXPECT_EQ(browser_display_address(with, "https://veskweb-0123456789abcdef.invalid/a.html"),
            "veskweb://project/a.html");
  EXPECT_EQ(browser_display_address(with, "https://example.com/a"), "https://example.com/a");

  // The hash is 16 lower-case hex digits, which fit in a host name. It is stable for one path,
  // differs between these two, and does not need the folder to exist.
  const std::string h = project_hash_text("/no/such/root");
  EXPECT_EQ(h.size(), 16u);
  EXPECT_EQ(h, project_hash_text("/no/such/root"));
  EXPECT_NE(h, project_hash_text("/no/such/other"));
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The project's web folder is served only to a run that reads the project's own files.
TEST(Browser, WebFolderOnlyForARunOfTheProjectsOwnFiles) {
  Plant p;
  EXPECT_FALSE(body_web_context(*p.body)->web_folder) << "no web folder yet";
  fs::create_directories(p.folder / "web");
  // The folder is looked up again on this call: the same body had none a moment ago, before the
  // directory was made.
  auto context = body_web_context(*p.body);
  EXPECT_EQ(context->web_folder, p.folder / "web");
  EXPECT_EQ(context->host_name, "veskweb-" + project_hash_text(p.folder) + ".invalid");
  p.body->run->options.file_source = vesk_project::make_project_overlay(p.folder, p.folder / "overlay");
  EXPECT_FALSE(body_web_context(*p.body)->web_folder);
}

TEST(Browser, OnlyTopLevelBrowsersAreLaidOutInWindowPixels) {
  Plant p;
  // At scale 1.5, web1 starts at 10 * 1.5 = 15 and 20 * 1.5 = 30. Its right edge would be 210 *
  // 1.5 = 315 and its bottom 120 * 1.5 = 180, which are cut to the window's 280 and 160. The inner
  // Browser is left out because it sits in a Panel.
  auto layouts = browser_layouts(p.form(), *p.body->catalogue, 1.5, 280, 160, true);
  ASSERT_EQ(layouts.size(), 1u);
  EXPECT_EQ(layouts[0].first, "web1");
  const BrowserLayout& l = layouts[0].second;
  EXPECT_EQ(std::tie(l.left, l.top, l.right, l.bottom), std::make_tuple(15, 30, 280, 160));  // clamped
  EXPECT_TRUE(l.visible);
  EXPECT_FALSE(l.bridge);
  vesk_ui::form_set_object_prop(p.form(), *p.body->catalogue, "web1", "enabled", false);
  // A disabled Browser keeps its layout entry but is marked as not visible.
  EXPECT_FALSE(browser_layouts(p.form(), *p.body->catalogue, 1, 800, 600, true)[0].second.visible);
}

TEST(Browser, MethodsWithoutAWebView) {
  Plant p;
  std::vector<std::string> errors;
  p.body->output_sink = [&](std::string_view stream, std::string_view text) {
    if (stream == "stderr") errors.emplace_back(text);
  };
  // Any successful reply is reduced to "null", so the checks below compare either that or the
  // error text.
  auto method = [&](std::string object, std::string name, Json args = Json::array()) {
    Json r = p.call({{"op", "method"}, {"id", 1}, {"object", object}, {"method", name}, {"args", args}});
    return r["ok"] == true ? std::string("null") : r["error"].get<std::string>();
  };
  const std::string kPlaced = "Browser 需要位于独立运行窗体的顶层，并且 WebView2 Runtime 可用";
  // No state has been created for web1 yet, so it gets the same placement error as the nested
  // Browser.
  EXPECT_EQ(method("web1", "navigate", {"https://example.com/"}), kPlaced);
  EXPECT_EQ(method("inner", "reload"), kPlaced);

  // A start that fails leaves a state without a view: said once, never tried again.
  const auto layout = browser_layouts(p.form(), *p.body->catalogue, 1, 800, 600, true)[0].second;
  auto state = browser_start(*p.body, 0, "web1", layout, std::nullopt);
  EXPECT_FALSE(state->view);
  // The failure is told twice: as an on_error event for the scripts, which arrives after pumping,
  // and as one stderr line naming the control.
  ASSERT_TRUE(p.pump_until([&] { return !p.scripts.empty(); }));
  EXPECT_EQ(p.scripts[0]["event"], "on_error");
  EXPECT_EQ(p.scripts[0]["args"][0].get<std::string>().rfind("无法启动 WebView2 Runtime：", 0), 0u) << p.scripts[0];
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Browser web1：无法启动 WebView2 Runtime：", 0), 0u);

  auto url = [&] { return vesk_ui::form_get_object_prop(p.form(), *p.body->catalogue, "web1", "url").value_or(Json()); };
  // The address is checked before anything is stored, so a bad one gets its own error and leaves
  // the url property alone.
  EXPECT_EQ(method("web1", "navigate", {"ftp://x/"}), "Browser 支持 HTTPS、HTTP 和 veskweb://project/ 地址");
  EXPECT_EQ(method("web1", "navigate"), "缺少导航地址");
  EXPECT_EQ(method("web1", "navigate", {"veskweb://project/index.html"}), "找不到项目的 web 目录");
  EXPECT_NE(url(), "ftp://x/");
  // navigate succeeds without a view: it records the address in the url property and in the
  // state's requested field. The methods in the loop below need a live view and report that it is
  // not ready.
  EXPECT_EQ(method("web1", "navigate", {"https://example.com/"}), "null");
  EXPECT_EQ(url(), "https://example.com/");
  EXPECT_EQ(state->requested, "https://example.com/");
  for (const char* m : {"back", "forward", "reload", "stop", "load_html", "eval_js", "post_message"})
    EXPECT_EQ(method("web1", m, {"x"}), "Browser 尚未就绪") << m;
  EXPECT_EQ(method("web1", "print"), "Browser 没有方法 print");

  // An event of an entry made again under the same name is dropped.
  const size_t before = p.scripts.size();
  // Lowering the generation by one makes this copy look like the sink of an earlier entry. It
  // fires first, yet only the current sink's event arrives, so the count grows by exactly one.
  BrowserEventSink old = state->sink;
  old.generation -= 1;
  old("on_title_changed", Json::array({"旧的"}));
  state->sink("on_title_changed", Json::array({"新的"}));
  ASSERT_TRUE(p.pump_until([&] { return p.scripts.size() > before; }));
  EXPECT_EQ(p.scripts.back(), (Json{{"kind", "event"}, {"type", "ui"}, {"form", "Main"}, {"object", "web1"},
                                    {"event", "on_title_changed"}, {"args", {"新的"}}}));
  EXPECT_EQ(p.scripts.size(), before + 1);

  // The same navigate that succeeded above is now refused, so this switch is checked even for a
  // Browser that already has its state.
  p.body->external_services = false;
  EXPECT_EQ(method("web1", "navigate", {"https://example.com/"}), "普通预览已禁用外部设备和服务");
}

}  // namespace
}  // namespace vesk_runtime
