// The runtime's objects as scripts reach them: path kinds, method calls and attribute reads
// and writes of forms, controls, boards, 3D devices and equipment, and the Video overlay and
// frames.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "../../src/vorara-max/src/host/host_objects.h"
#include "session_fixture.h"
#include "vorara-max/heap.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/objects.h"

namespace {

using host_session_test::Json;
using host_session_test::SessionFixture;
using namespace vorara_max;

HostValue int_value(int64_t n) { return HostValue{BigInt(n)}; }
HostValue text_value(const char* s) { return HostValue{std::string(s)}; }
// A script's reference to an object is a value holding its path; show_in takes its panel in this
// form.
HostValue ref(HostPath path) { return HostValue{HostValue::Host{std::move(path)}}; }

// Form "main" with a control of every kind the host treats apart, a second form "other",
// the equipment object Pump1 and the plain named object Tank.
struct ObjectsFixture : SessionFixture {
  ObjectsFixture() {
    auto record = std::make_shared<FormRecord>();
    record->instance = "main";
    record->class_name = "Main";
    // "ghost" and "nobody" are absent from this list, so the tests can use them as controls that
    // do not exist. The type names matter: the host picks its handling of a control by them.
    record->controls = {{"dev1", "Thing"},    {"board", "VoraRaController"}, {"cube", "Device3D"},
                        {"arm", "Device3D"},  {"mb", "ModbusTcp"},           {"cam", "Video"},
                        {"lbl", "Label"},     {"q", "Query"},                {"pnl", "Panel"},
                        {"gauge", "CustomControl"}, {"plain", "CustomControl"}};
    vorara::MemberInfo dev;
    dev.methods["go"] = vorara::MethodInfo{"go", {"a", "x"}};
    // Both keys carry the method name "go", so a call written with the Chinese name goes out as
    // "go".
    dev.methods["走"] = vorara::MethodInfo{"go", {"a", "x"}};
    dev.properties["text"] = vorara::PropertyInfo{"text", "String", 6, true};
    dev.properties["文本"] = vorara::PropertyInfo{"text", "String", 6, true};
    // The last field is false, which makes count read-only. Errors show the resolved name: writing
    // 数量 is refused as main.dev1.count.
    dev.properties["数量"] = vorara::PropertyInfo{"count", "Integer", 2, false};
    auto host = std::make_shared<vorara::HostInfo>();
    host->members["dev1"] = dev;
    vorara::MemberInfo form;
    form.properties["title"] = vorara::PropertyInfo{"title", "String", 6, true};
    // The form's own properties sit in the same member table as its controls, under the form's
    // instance name.
    host->members["main"] = form;
    record->host_info = host;
    session->open_forms["main"] = record;

    // This form has no host_info. It serves as a place for show_in, with one Panel and one control
    // that is not a Panel.
    auto other = std::make_shared<FormRecord>();
    other->instance = "other";
    other->class_name = "Other";
    other->controls = {{"lbl", "Label"}, {"pnl", "Panel"}};
    session->open_forms["other"] = other;

    // The project tells the host which names a board or a device knows. cube gets parameters and
    // states of its own, while arm has none and is bound to Pump1, so its members are looked up on
    // that equipment.
    session->project = Json::parse(R"({
      "vorara": {"main": {"board": {"events": ["alarm.high", "reset"]}}},
      "vesk3d": {"main": {"cube": {"params": {"speed": 1, "Alpha": 2}, "states": {"angle": 0}},
                          "arm": {"object": "Pump1"}}}})");
    session->object_descriptors["Pump1"] =
        Json::parse(R"({"name":"Pump1","type_name":"Equipment","actions":["start"],"points":["temp"]})");
    // Tank declares neither actions nor points. Its point reads and writes are therefore passed to
    // the runtime, where Pump1's unknown names are refused on the spot.
    session->object_descriptors["Tank"] = Json::parse(R"({"name":"Tank","type_name":"Tank"})");
    // Only gauge is bound to an instance. plain has the same control type but no binding, and so
    // behaves as an ordinary control.
    CustomControlBinding gauge;
    gauge.host_form = "main";
    gauge.control_name = "gauge";
    gauge.instance_id = "g1";
    session->custom_by_placement[{"main", "gauge"}] = gauge;
    // Methods and attributes have separate alias tables: 启动 resolves as an action, 温度 as a point.
    session->method_aliases["启动"] = "start";
    session->aliases["温度"] = "temp";
  }

  HostResult<HostValue> call(const HostPath& path, const std::string& method, std::vector<HostValue> args = {},
                             std::vector<HostKeyword> kwargs = {}) {
    // Calls without keywords take this same entry with an empty keyword list.
    return m.host->call_object_method_kw(m, path, method, std::move(args), std::move(kwargs));
  }
  HostResult<HostValue> get(const HostPath& path, const std::string& name) { return m.host->get_attribute(m, path, name); }
  HostResult<void> set(const HostPath& path, const std::string& name, HostValue value) {
    return m.host->set_attribute(m, path, name, std::move(value));
  }
  // Every message sent, as compact JSON.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // Messages keep the order of sending, and both their number and their key order count in the
    // comparisons.
    for (const Json& message : peer.messages()) out.push_back(compact_json(message));
    return out;
  }
};

// Puts a result into one comparable string: a failure becomes "error " and its text, a value
// becomes JSON. A reference appears as its quoted dotted path, such as "main.lbl", and a value
// without a JSON form as "?".
std::string shown(const HostResult<HostValue>& r) {
  if (!r) return "error " + r.error();
  auto json = host_value_to_json(*r);
  return json ? compact_json(*json) : "?";
}

// Classifying looks at the shape of the path and at the form name, not at whether the control
// exists: main.nobody is still a Control, and its absence is reported later by the call or read.
// Paths that fit no special shape become Named with empty form and control, even when they start
// with an open form, as main.board.x does.
TEST(HostObjectPaths, KindsByShapeAndForm) {
  ObjectsFixture f;
  struct Case {
    HostPath path;
    HostObjectKind kind;
    const char* form;
    const char* control;
    const char* name;
  } cases[] = {
      {{"tv"}, HostObjectKind::TvModule, "", "", "tv"},
      {{"tv", "objects"}, HostObjectKind::TvObjects, "", "", "tv.objects"},
      {{"tv", "other"}, HostObjectKind::Named, "", "", "tv.other"},
      {{"main"}, HostObjectKind::Form, "main", "", "main"},
      {{"main", "nobody"}, HostObjectKind::Control, "main", "nobody", "main.nobody"},
      {{"main", "board", "io"}, HostObjectKind::ControlIo, "main", "board", "main.board.io"},
      {{"main", "board", "pub"}, HostObjectKind::ControlPub, "main", "board", "main.board.pub"},
      {{"main", "board", "x"}, HostObjectKind::Named, "", "", "main.board.x"},
      {{"main", "a", "b", "c"}, HostObjectKind::Named, "", "", "main.a.b.c"},
      {{"Pump1"}, HostObjectKind::Named, "", "", "Pump1"},
      {{"nowhere", "c"}, HostObjectKind::Named, "", "", "nowhere.c"},
  };
  for (const Case& c : cases) {
    HostObjectPlace place = classify_host_path(*f.session, c.path);
    EXPECT_EQ(place.kind, c.kind) << place.name;
    EXPECT_EQ(place.form, c.form) << place.name;
    EXPECT_EQ(place.control, c.control) << place.name;
    EXPECT_EQ(place.name, c.name);
  }
  // A form declared by the project but not yet open is a form too.
  f.session->form_declarations["later"] = {"later", "Later"};
  // The path's first part is matched against the key of the declaration, with no FormRecord
  // needed.
  EXPECT_EQ(classify_host_path(*f.session, {"later", "x"}).kind, HostObjectKind::Control);
}

// One call per case on a fresh session: what it sends and what the script gets.
struct CallCase {
  HostPath path;
  const char* method;
  std::vector<HostValue> args;
  const char* reply;  // queued before the call, or null
  std::vector<std::string> sent;
  std::string result;
};

// A new fixture for each case restarts the request ids, which is why every queued reply and every
// expected request has id 1.
void run_calls(const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) {
    ObjectsFixture f;
    // Queue the reply first: the call waits for it. A case with a null reply must be settled
    // without the runtime, and its expected list of messages is empty.
    if (c.reply) f.peer.send(c.reply);
    auto r = f.call(c.path, c.method, c.args);
    EXPECT_EQ(shown(r), c.result) << vesk_pal::join(c.path, ".") << "." << c.method;
    EXPECT_EQ(f.sent(), c.sent) << vesk_pal::join(c.path, ".") << "." << c.method;
  }
}

// A reply with no value gives the script null.
const char* kOk = R"({"kind":"reply","id":1,"ok":true})";

// show, close and show_in have operations of their own, while toggle_fullscreen goes out as a
// plain method call with the form as its object. show_in splits the reference other.pnl into
// parent form and panel, and checks the control's type before sending. For a control that does not
// exist the type is empty, so that message ends after "是 ".
TEST(HostObjectMethods, FormsAndTv) {
  run_calls({
      {{"main"}, "show", {}, kOk, {R"({"form":"main","kind":"call","op":"show_form","id":1})"}, "null"},
      {{"main"}, "show", {int_value(1)}, nullptr, {}, "error 窗体 main 没有方法 show（或参数个数不对）"},
      {{"main"}, "close", {}, kOk, {R"({"form":"main","result":null,"kind":"call","op":"close_form","id":1})"}, "null"},
      {{"main"},
       "close",
       {HostValue{HostDict{{text_value("ok"), HostValue{true}}}}},
       kOk,
       {R"({"form":"main","result":{"ok":true},"kind":"call","op":"close_form","id":1})"},
       "null"},
      {{"main"},
       "toggle_fullscreen",
       {},
       R"({"kind":"reply","id":1,"ok":true,"value":3})",
       {R"({"form":"main","object":"main","method":"toggle_fullscreen","args":[],"kind":"call","op":"method","id":1})"},
       "3"},
      {{"main"},
       "show_in",
       {ref({"other", "pnl"})},
       kOk,
       {R"({"form":"main","parent_form":"other","panel":"pnl","kind":"call","op":"show_in_form","id":1})"},
       "null"},
      {{"main"}, "show_in", {ref({"other", "lbl"})}, nullptr, {},
       "error TypeError: main.show_in(panel) 需要 Panel 控件，other.lbl 是 Label"},
      {{"main"}, "show_in", {ref({"other", "ghost"})}, nullptr, {},
       "error TypeError: main.show_in(panel) 需要 Panel 控件，other.ghost 是 "},
      {{"main"}, "show_in", {text_value("pnl")}, nullptr, {}, "error TypeError: main.show_in(panel) 需要 Panel 控件"},
      {{"tv"}, "go", {}, nullptr, {}, "error tv.go() 还不支持（VoraRa Dez 现在有 tv.objects）"},
      {{"tv", "objects"}, "go", {}, nullptr, {}, "error tv.go() 还不支持（VoraRa Dez 现在有 tv.objects）"},
  });
}

// A name unknown to the board is refused with the contract's events, plus a suggestion when one is
// close: alarn.high suggests alarm.high, zzz suggests nothing. "alarm" is posted although the
// contract lists only alarm.high and reset. Calls through pub become program_call and carry no
// keyword object. The strings holding "start()" need the j delimiter, because the characters )"
// inside them would end a plain raw string.
TEST(HostObjectMethods, ControlsBoardsAndDevices) {
  run_calls({
      {{"main", "dev1"},
       "走",
       {int_value(1)},
       R"({"kind":"reply","id":1,"ok":true,"value":"ok"})",
       {R"({"form":"main","object":"dev1","method":"go","args":[1],"kind":"call","op":"method","id":1})"},
       R"("ok")"},
      {{"main", "dev1"}, "fly", {}, nullptr, {}, "error Thing main.dev1 没有方法 fly"},
      {{"main", "ghost"}, "fly", {}, nullptr, {}, "error 窗体 main 没有控件 ghost"},
      {{"main", "board"},
       "alarm",
       {int_value(5)},
       kOk,
       {R"({"form":"main","object":"board","method":"post","args":["alarm",[5],{}],"kind":"call","op":"method","id":1})"},
       "null"},
      {{"main", "board"}, "alarn.high", {}, nullptr, {},
       "error AttributeError: board 没有属性或事件 alarn.high；是不是想写 alarm.high？（端口契约里的事件：alarm.high、reset）"},
      {{"main", "board"}, "zzz", {}, nullptr, {},
       "error AttributeError: board 没有属性或事件 zzz（端口契约里的事件：alarm.high、reset）"},
      {{"main", "board", "io"}, "read", {}, nullptr, {}, "error board.io 没有方法 read（引脚用 board.io.PB2 读写）"},
      {{"main", "board", "pub"},
       "calc",
       {int_value(2)},
       kOk,
       {R"({"form":"main","object":"board","method":"program_call","args":["calc",[2]],"kind":"call","op":"method","id":1})"},
       "null"},
      {{"main", "cube"}, "spin", {}, nullptr, {},
       "error Device3D cube 没有属性 spin（参数和状态：Alpha、angle、speed）"},
      // An unknown member of a device bound to equipment is that object's action.
      {{"main", "arm"},
       "start",
       {},
       kOk,
       {R"j({"object":"Pump1","action":"start","reason":"Pump1.start()","kind":"call","op":"act","id":1})j"},
       "null"},
  });
}

// An action takes at most one argument, the reason. Without one the reason is the call itself
// under its resolved name, so 启动() sends "Pump1.start()"; a list such as [1] is turned into the
// text "[1]". describe is accepted although it is not among Pump1's actions, and it takes no
// argument.
TEST(HostObjectMethods, EquipmentAndNamedObjects) {
  run_calls({
      {{"Pump1"},
       "启动",
       {},
       kOk,
       {R"j({"object":"Pump1","action":"start","reason":"Pump1.start()","kind":"call","op":"act","id":1})j"},
       "null"},
      {{"Pump1"},
       "start",
       {HostValue{HostList{int_value(1)}}},
       kOk,
       {R"({"object":"Pump1","action":"start","reason":"[1]","kind":"call","op":"act","id":1})"},
       "null"},
      {{"Pump1"}, "start", {int_value(1), int_value(2)}, nullptr, {}, "error Pump1.start() 最多一个实参（原因）"},
      {{"Pump1"}, "stop", {}, nullptr, {}, "error AttributeError: Pump1 没有 stop（操作有：start）"},
      {{"Pump1"}, "describe", {int_value(1)}, nullptr, {}, "error Pump1.describe() 不要实参"},
      {{"Pump1"},
       "describe",
       {},
       R"({"kind":"reply","id":1,"ok":true,"value":{"a":1}})",
       {R"({"object":"Pump1","kind":"call","op":"describe","id":1})"},
       R"({"a":1})"},
      {{"Tank"}, "fill", {}, nullptr, {}, "error Tank 没有方法 fill"},
  });
}

TEST(HostObjectMethods, RefusalsAndLostLinks) {
  ObjectsFixture f;
  // The ids follow the calls on this one session, so the second queued reply must carry 2.
  f.peer.send(R"({"kind":"reply","id":1,"ok":false,"denied":true})");
  // A denied reply becomes PermissionError with a fixed text; a failed one becomes RuntimeError
  // with the runtime's own text.
  EXPECT_EQ(f.call({"main"}, "show").error(), "PermissionError: 运行时拒绝了请求");
  f.peer.send(R"({"kind":"reply","id":2,"ok":false,"error":"坏了"})");
  EXPECT_EQ(f.call({"Pump1"}, "start").error(), "RuntimeError: 坏了");
  { auto gone = std::move(f.peer.to_host); }
  // With the peer's sending end destroyed no reply can come. The call returns an error that names
  // the call instead of waiting, and without an exception type in front.
  EXPECT_EQ(f.call({"main"}, "show").error(), "main.show() 失败：运行时已断开连接");
}

// Calls, reads and writes all check the instance before they look up the member, so the names used
// here need not exist.
TEST(HostObjectMethods, CustomControlsAnswerOnlyWhileTheirInstanceRuns) {
  ObjectsFixture f;
  EXPECT_EQ(f.call({"main", "gauge"}, "reset").error(), "扩展控件 main.gauge 尚未初始化");
  EXPECT_EQ(f.get({"main", "gauge"}, "level").error(), "扩展控件 main.gauge 尚未初始化");
  EXPECT_EQ(f.set({"main", "gauge"}, "level", int_value(1)).error(), "扩展控件 main.gauge 尚未初始化");
  // The failure is recorded by instance id, not by control name, and takes precedence over the
  // "not initialised" answer.
  f.session->failed_instances.insert("g1");
  EXPECT_EQ(f.call({"main", "gauge"}, "reset").error(), "扩展控件 main.gauge 已处于运行异常状态");
  EXPECT_EQ(f.get({"main", "gauge"}, "level").error(), "扩展控件 main.gauge 已处于运行异常状态");
  // Without an instance the control is an ordinary one.
  EXPECT_EQ(f.call({"main", "plain"}, "reset").error(), "CustomControl main.plain 没有方法 reset");
  // None of these refusals reaches the runtime, including those for the control without an
  // instance.
  EXPECT_TRUE(f.sent().empty());
}

// Keywords are put into the places of the declared parameters (a, x), since the message has only a
// positional list. go(1, x=2) sends [1,2]; go(x=2) leaves a open, and the gap is filled with null
// to keep x in second place.
TEST(HostObjectMethods, KeywordsFillTheDeclaredParameters) {
  struct Case {
    std::vector<HostValue> args;
    const char* expected_args;
  } cases[] = {{{int_value(1)}, "[1,2]"}, {{}, "[null,2]"}};
  for (const Case& c : cases) {
    ObjectsFixture f;
    f.peer.send(kOk);
    std::vector<HostKeyword> kwargs;
    kwargs.push_back(HostKeyword{"x", int_value(2)});
    ASSERT_TRUE(f.call({"main", "dev1"}, "go", c.args, std::move(kwargs)));
    EXPECT_EQ(f.sent(), (std::vector<std::string>{vesk_pal::cat(R"({"form":"main","object":"dev1","method":"go","args":)",
                                                                c.expected_args, R"(,"kind":"call","op":"method","id":1})")}));
  }
}

// The fields have the same meaning as in CallCase; name is the attribute as the script writes it,
// before aliases are resolved.
struct GetCase {
  HostPath path;
  const char* name;
  const char* reply;
  std::vector<std::string> sent;
  std::string result;
};

// A read is answered locally where the session knows enough, as for references to controls and
// methods. Otherwise the request depends on the object: a property get, a method call for the
// Query's rows, io_read for a pin, tag_get for a Modbus tag, read_point for equipment. A Modbus
// reply saying the tag is missing becomes a missing attribute, while other failures such as a
// timeout stay RuntimeErrors. program_get must answer with an object that has a kind: "variable"
// yields its value, "function" a reference to call later, and a bare 5 is an error.
TEST(HostObjectAttributes, Reads) {
  // The value alone does not matter; 5 shows that the runtime's answer reaches the script
  // unchanged.
  const char* kFive = R"({"kind":"reply","id":1,"ok":true,"value":5})";
  std::vector<GetCase> cases = {
      {{"tv"}, "objects", nullptr, {}, R"("tv.objects")"},
      {{"tv"}, "running", nullptr, {}, "true"},
      {{"tv"}, "ui", nullptr, {}, "error tv.ui 要直接调用：tv.ui(函数, 参数…)"},
      {{"tv"}, "nope", nullptr, {}, "error tv 没有 nope（VoraRa Dez 现在有 tv.objects）"},
      {{"tv", "objects"}, "Pump1", nullptr, {}, R"("Pump1")"},
      {{"main"}, "lbl", nullptr, {}, R"("main.lbl")"},
      {{"main"}, "title", kFive, {R"({"form":"main","object":"main","prop":"title","kind":"call","op":"get","id":1})"}, "5"},
      {{"main"}, "zzz", nullptr, {}, "error 'main' object has no attribute 'zzz'"},
      {{"main", "ghost"}, "_tv_name", nullptr, {}, R"("ghost")"},
      {{"main", "ghost"}, "_tv_form", nullptr, {}, R"("main")"},
      {{"main", "ghost"}, "text", nullptr, {}, "error 窗体 main 没有控件 ghost"},
      {{"main", "dev1"}, "文本", kFive, {R"({"form":"main","object":"dev1","prop":"text","kind":"call","op":"get","id":1})"}, "5"},
      {{"main", "dev1"}, "go", nullptr, {}, R"("main.dev1.go")"},
      {{"main", "dev1"}, "zzz", nullptr, {}, "error Thing main.dev1 没有属性 zzz"},
      {{"main", "q"}, "rows", kFive,
       {R"({"form":"main","object":"q","method":"rows","args":[],"kind":"call","op":"method","id":1})"}, "5"},
      {{"main", "board"}, "io", nullptr, {}, R"("main.board.io")"},
      {{"main", "board", "io"}, "PB2", kFive,
       {R"({"form":"main","object":"board","method":"io_read","args":["PB2"],"kind":"call","op":"method","id":1})"}, "5"},
      {{"main", "board", "pub"}, "v", R"({"kind":"reply","id":1,"ok":true,"value":{"kind":"variable","value":7}})",
       {R"({"form":"main","object":"board","method":"program_get","args":["v"],"kind":"call","op":"method","id":1})"}, "7"},
      {{"main", "board", "pub"}, "f", R"({"kind":"reply","id":1,"ok":true,"value":{"kind":"function"}})",
       {R"({"form":"main","object":"board","method":"program_get","args":["f"],"kind":"call","op":"method","id":1})"},
       R"("main.board.pub.f")"},
      {{"main", "board", "pub"}, "g", kFive,
       {R"({"form":"main","object":"board","method":"program_get","args":["g"],"kind":"call","op":"method","id":1})"},
       "error main.board.pub.g: invalid program_get response"},
      {{"main", "cube"}, "speed", kFive, {R"({"form":"main","object":"cube","prop":"speed","kind":"call","op":"get","id":1})"}, "5"},
      {{"main", "cube"}, "visible", kFive, {R"({"form":"main","object":"cube","prop":"visible","kind":"call","op":"get","id":1})"}, "5"},
      {{"main", "cube"}, "zzz", nullptr, {}, "error Device3D cube 没有属性 zzz（参数和状态：Alpha、angle、speed）"},
      {{"main", "arm"}, "温度", kFive, {R"({"object":"Pump1","point":"temp","kind":"call","op":"read_point","id":1})"}, "5"},
      {{"main", "mb"}, "hr1", R"({"kind":"reply","id":1,"ok":false,"error":"没有点位 hr1"})",
       {R"({"form":"main","object":"mb","method":"tag_get","args":["hr1"],"kind":"call","op":"method","id":1})"},
       "error main.mb 没有属性或点位 hr1"},
      {{"main", "mb"}, "hr2", R"({"kind":"reply","id":1,"ok":false,"error":"超时"})",
       {R"({"form":"main","object":"mb","method":"tag_get","args":["hr2"],"kind":"call","op":"method","id":1})"},
       "error RuntimeError: 超时"},
      {{"Pump1"}, "启动", nullptr, {}, R"("Pump1.启动")"},
      {{"Pump1"}, "temp", kFive, {R"({"object":"Pump1","point":"temp","kind":"call","op":"read_point","id":1})"}, "5"},
      {{"Pump1"}, "zzz", nullptr, {}, "error Pump1 没有 zzz（操作有：start）"},
      {{"Tank"}, "level", kFive, {R"({"object":"Tank","point":"level","kind":"call","op":"read_point","id":1})"}, "5"},
  };
  for (const GetCase& c : cases) {
    ObjectsFixture f;
    if (c.reply) f.peer.send(c.reply);
    auto r = f.get(c.path, c.name);
    EXPECT_EQ(shown(r), c.result) << vesk_pal::join(c.path, ".") << "." << c.name;
    // An empty list here proves that the answer came without a round trip.
    EXPECT_EQ(f.sent(), c.sent) << vesk_pal::join(c.path, ".") << "." << c.name;
  }
}

TEST(HostObjectAttributes, UnknownObjectListsTheProjectsObjects) {
  ObjectsFixture f;
  // With Tank gone the message has one name to list; after the clear below it shows a placeholder
  // for none.
  f.session->object_descriptors.erase("Tank");
  EXPECT_EQ(f.get({"tv", "objects"}, "Pump2").error(), "工程里没有对象 Pump2；有：Pump1");
  f.session->object_descriptors.clear();
  EXPECT_EQ(f.get({"tv", "objects"}, "Pump2").error(), "工程里没有对象 Pump2；有：（无）");
}

TEST(HostObjectAttributes, EventStateAnswersUntilTheHandlerWrites) {
  ObjectsFixture f;
  // The overlay holds the state that came with an event, keyed by form and control, and reads are
  // answered from it with no request.
  f.session->state_overlay[{"main", "dev1"}] = Json::parse(R"({"text":"a"})");
  EXPECT_EQ(shown(f.get({"main", "dev1"}, "text")), R"("a")");
  EXPECT_TRUE(f.sent().empty());
  // After the write the stored "a" would be stale, so the next read goes to the runtime.
  ASSERT_TRUE(f.set({"main", "dev1"}, "text", text_value("b")));
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":"b"})");
  EXPECT_EQ(shown(f.get({"main", "dev1"}, "text")), R"("b")");
  // The set message has no id and waits for no reply; that is why the get after it still has id 1.
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          R"({"kind":"set","form":"main","object":"dev1","prop":"text","value":"b"})",
                          R"({"form":"main","object":"dev1","prop":"text","kind":"call","op":"get","id":1})"}));
}

// Property writes are sent as "set" and return at once, so those cases need no reply. Tags,
// program variables and object points are written by calls, and the runtime's refusal comes back
// as the script's error. Pump1 declares its points and is read-only, with its actions named as the
// way to change it.
TEST(HostObjectAttributes, Writes) {
  struct Case {
    HostPath path;
    const char* name;
    HostValue value;
    const char* reply;
    std::vector<std::string> sent;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases;
  cases.push_back({{"main", "dev1"}, "文本", text_value("x"), nullptr,
                   {R"({"kind":"set","form":"main","object":"dev1","prop":"text","value":"x"})"}, ""});
  cases.push_back({{"main", "dev1"}, "数量", int_value(1), nullptr, {}, "main.dev1.count 是只读的"});
  cases.push_back({{"main", "dev1"}, "zzz", int_value(1), nullptr, {}, "Thing main.dev1 没有属性 zzz"});
  cases.push_back({{"main"}, "title", text_value("t"), nullptr,
                   {R"({"kind":"set","form":"main","object":"main","prop":"title","value":"t"})"}, ""});
  cases.push_back({{"main"}, "lbl", int_value(1), nullptr, {}, "lbl 是窗体 main 的控件，不能给它赋值"});
  cases.push_back({{"main"}, "zzz", int_value(1), nullptr, {}, "窗体 main 不能设属性 zzz"});
  cases.push_back({{"tv"}, "x", int_value(1), nullptr, {}, "tv.x 不能赋值"});
  cases.push_back({{"main", "cube"}, "angle", int_value(3), nullptr,
                   {R"({"kind":"set","form":"main","object":"cube","prop":"angle","value":3})"}, ""});
  cases.push_back({{"main", "mb"}, "hr1", int_value(3), R"({"kind":"reply","id":1,"ok":false,"error":"没有点位"})",
                   {R"({"form":"main","object":"mb","method":"tag_set","args":["hr1",3],"kind":"call","op":"method","id":1})"},
                   "main.mb 没有属性或点位 hr1"});
  cases.push_back({{"main", "board", "pub"}, "v", int_value(3), kOk,
                   {R"({"form":"main","object":"board","method":"program_set","args":["v",3],"kind":"call","op":"method","id":1})"},
                   ""});
  cases.push_back({{"Pump1"}, "temp", int_value(1), nullptr, {},
                   "Pump1.temp：设备对象的属性是只读的，要改变它就调用它的操作（start）"});
  cases.push_back({{"Tank"}, "level", int_value(4), kOk,
                   {R"({"object":"Tank","point":"level","value":4,"reason":"脚本写入","kind":"call","op":"write_point","id":1})"},
                   ""});
  // The loop variable is not const because the value is moved out of the case.
  for (Case& c : cases) {
    ObjectsFixture f;
    if (c.reply) f.peer.send(c.reply);
    auto r = f.set(c.path, c.name, std::move(c.value));
    // Success is mapped to an empty string, so one comparison covers accepted and refused writes.
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << vesk_pal::join(c.path, ".") << "." << c.name;
    EXPECT_EQ(f.sent(), c.sent) << vesk_pal::join(c.path, ".") << "." << c.name;
  }
}

TEST(HostObjectAttributes, PinsTakeBitsAndWarnOncePerBoardWhenSimulated) {
  ObjectsFixture f;
  const HostPath io{"main", "board", "io"};
  // The type is checked as well as the value: the text "1" and the float 1.0 are refused although
  // they look like a valid bit.
  for (HostValue bad : {int_value(2), text_value("1"), HostValue{1.0}})
    EXPECT_EQ(f.set(io, "PB2", std::move(bad)).error().find("：引脚只能写 0/1 或 True/False") != std::string::npos, true);
  // The message shows the board, the pin and the refused value, without the form's name.
  EXPECT_EQ(f.set(io, "PB2", int_value(2)).error(), "board.io.PB2 = 2：引脚只能写 0/1 或 True/False");
  EXPECT_TRUE(f.sent().empty());

  // Both replies report a simulated pin, so the single warning expected below shows that the
  // second one is suppressed for the same board.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"simulated":true}})");
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"simulated":true}})");
  // True is sent as 1, but the warning prints it as the script wrote it.
  ASSERT_TRUE(f.set(io, "PB2", HostValue{true}));
  ASSERT_TRUE(f.set(io, "PB3", int_value(0)));
  const std::vector<std::string> calls = f.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find(R"("args":["PB2",1])"), std::string::npos);
  EXPECT_NE(calls[1].find(R"("args":["PB3",0])"), std::string::npos);
  // The one line names PB2, the first pin written; PB3 adds nothing.
  EXPECT_EQ(f.output("stderr"),
            (std::vector<std::string>{"board.io.PB2 = True：调试方式是 simulate，没有连接 VoraRa 板子，引脚的值只记在程序里"
                                      "（调试方式改成 device 就写到板子上）\n"}));
}

// --- Video overlay ---------------------------------------------------------------------

TEST(VideoOverlay, CommandsOfEachDrawingCall) {
  struct Case {
    const char* method;
    std::vector<HostValue> args;
    // Plain pairs keep the table short; the loop turns them into HostKeyword values.
    std::vector<std::pair<const char*, HostValue>> kwargs;
    std::string commands;  // the update() message's text, or "error …"
  };
  auto list = [](std::vector<HostValue> items) { return HostValue{HostList(std::move(items))}; };
  auto point = [&](int64_t x, int64_t y) { return list({int_value(x), int_value(y)}); };
  // Fields in a command are separated by blanks and commands by newlines, so a newline in a text
  // becomes a blank and "light blue" loses its blank. Colour lists are written alpha first, with
  // alpha FF if only three parts are given. Each part is cut to an integer and reduced to its low
  // byte: (256, 300, -1.5, 16) gives alpha 10, then 00, 2C (300 - 256 = 44) and FF, so #10002CFF.
  // In skeleton the pair (1, 5) is skipped, as there are three points, and so is the bare 3, but a
  // list of one number is an error.
  std::vector<Case> cases = {
      {"line", {int_value(10), int_value(20), HostValue{30.5}, int_value(40)}, {}, "line 10 20 30.5 40 #00FF00 2"},
      {"circle", {HostValue{0.1}, HostValue{1e6}, int_value(5)}, {{"color", list({int_value(255), int_value(0), int_value(0)})}},
       "circle 0.1 1e+06 5 #FFFF0000 2 0"},
      {"rect", {int_value(1), int_value(2), int_value(3), int_value(4)},
       {{"color", list({int_value(256), int_value(300), HostValue{-1.5}, int_value(16)})}, {"fill", text_value("y")}},
       "rect 1 2 3 4 #10002CFF 2 1"},
      {"text", {int_value(5), int_value(5), text_value("a\nb")}, {{"color", text_value("light blue")}},
       "text 5 5 16 lightblue a b"},
      {"polyline", {list({point(0, 0), point(10, 0)})}, {{"closed", HostValue{true}}}, "poly #00FF00 2 1 0 0 10 0"},
      {"skeleton", {list({point(0, 0), point(1, 1), point(2, 2)}), list({point(0, 1), point(1, 5), int_value(3)})}, {},
       "line 0 0 1 1 #00DCFF 2\ncircle 0 0 4 #28FF46 1 1\ncircle 1 1 4 #28FF46 1 1\ncircle 2 2 4 #28FF46 1 1"},
      {"clear", {}, {}, "clear"},
      {"line", {text_value(" 1e3 "), text_value("-inf"), text_value("NaN"), HostValue{true}}, {}, "line 1000 -inf nan 1 #00FF00 2"},
      {"line", {int_value(1), int_value(2), int_value(3)}, {}, "error line() missing required argument: 'y2'"},
      {"line", {int_value(1), int_value(2), int_value(3), int_value(4)}, {{"width", int_value(1)}, {"size", int_value(2)}},
       "error line() got an unexpected keyword argument 'size'"},
      {"clear", {int_value(1)}, {}, "error clear() takes 0 positional arguments but 1 were given"},
      {"line", {text_value("0x10"), int_value(2), int_value(3), int_value(4)}, {}, "error could not convert string to float: '0x10'"},
      {"line", {HostValue{}, int_value(2), int_value(3), int_value(4)}, {},
       "error float() argument must be a string or a real number, not 'null'"},
      {"polyline", {int_value(1)}, {}, "error points 要是点的列表"},
      {"polyline", {list({list({int_value(1)})})}, {}, "error 每个点要是 (x, y)"},
      {"skeleton", {list({point(0, 0)}), list({list({int_value(0)})})}, {}, "error connections 要是 (a, b) 的列表"},
      {"blink", {}, {}, "error '_VideoOverlay' object has no attribute 'blink'"},
  };
  for (Case& c : cases) {
    ObjectsFixture f;
    std::vector<HostKeyword> kwargs;
    for (auto& [name, value] : c.kwargs) kwargs.push_back(HostKeyword{name, std::move(value)});
    auto drawn = f.call({"main", "cam", "overlay"}, c.method, std::move(c.args), std::move(kwargs));
    // A drawing call only queues its command; nothing may go out before update, whether the call
    // succeeded or failed.
    ASSERT_TRUE(f.sent().empty()) << c.method;
    if (!drawn) {
      EXPECT_EQ("error " + drawn.error(), c.commands);
      continue;
    }
    ASSERT_TRUE(f.call({"main", "cam", "overlay"}, "update"));
    // update sends the queued commands in one message and ends them with a publish line.
    const std::string expected = c.commands.empty() ? "publish" : c.commands + "\npublish";
    EXPECT_EQ(f.sent(), (std::vector<std::string>{compact_json(Json{{"kind", "video_overlay"},
                                                                    {"form", "main"},
                                                                    {"object", "cam"},
                                                                    {"commands", expected}})}))
        << c.method;
  }
}

TEST(VideoOverlay, NormalizedFlagAndAttributes) {
  ObjectsFixture f;
  const HostPath overlay{"main", "cam", "overlay"};
  // Reading overlay gives a reference to a path of three parts, and the calls below use that path
  // directly.
  EXPECT_EQ(shown(f.get({"main", "cam"}, "overlay")), R"("main.cam.overlay")");
  EXPECT_EQ(shown(f.get(overlay, "normalized")), "false");
  // The value is taken by truth, so 1 reads back as true.
  ASSERT_TRUE(f.set(overlay, "normalized", int_value(1)));
  EXPECT_EQ(shown(f.get(overlay, "normalized")), "true");
  EXPECT_EQ(f.get(overlay, "opacity").error(), "'_VideoOverlay' object has no attribute 'opacity'");
  EXPECT_EQ(f.set(overlay, "opacity", int_value(1)).error(), "'_VideoOverlay' object has no attribute 'opacity'");
  // Setting the flag also queued a "norm true" command, which update now sends like a drawing.
  ASSERT_TRUE(f.call(overlay, "update"));
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          R"({"kind":"video_overlay","form":"main","object":"cam","commands":"norm true\npublish"})"}));
  // A control that is no Video has no overlay: the path is an ordinary named object.
  EXPECT_EQ(f.call({"main", "lbl", "overlay"}, "update").error(), "main.lbl.overlay 没有方法 update");
}

TEST(VideoOverlay, NumbersMatchTheGeneralFormat) {
  // The macro must be a string literal, because it is joined to the path at compile time.
  std::ifstream in(TOLVA_SOURCE_DIR "/tests/fixtures/host_objects/overlay_numbers.txt");
  ASSERT_TRUE(in);
  std::string line;
  size_t checked = 0;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with # carry no case and are not counted.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string bits_text, expected;
    fields >> bits_text >> expected;
    // The first field is the double's bit pattern in hexadecimal, which names each input exactly,
    // with no decimal rounding on the way.
    const uint64_t bits = std::stoull(bits_text, nullptr, 16);
    double x = 0;
    // Copying the bytes keeps the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&x, &bits, sizeof x);
    ASSERT_EQ(overlay_number_text(x), expected) << bits_text;
    ++checked;
  }
  // An empty or shortened fixture file would pass the loop without proving anything, so a minimum
  // number of cases is required.
  EXPECT_GE(checked, 10000u);
}

// --- Video frames ----------------------------------------------------------------------

struct FrameFixture : ObjectsFixture {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // The base fixture has set up the machine by now; the fake clock then takes the place of its
  // clock, so pacing is measured without real waiting.
  FrameFixture() { m.clock = clock; }

  // The caller owns the new heap object's reference. In these tests show takes it over and
  // releases it.
  Value bytes(size_t n) { return heap_alloc(m.heap, BytesObject{std::vector<uint8_t>(n, 0)}); }
  HostResult<std::optional<Value>> show(const HostPath& path, std::vector<Value> args, std::vector<ValueKeyword> kwargs) {
    auto r = m.host->call_native_method(m, path, "show", args, kwargs);
    // The native call does not consume its arguments, so they are released here after it returns,
    // on failure too. The keyword values are small integers and need no release.
    for (Value v : args) value_decref(m.heap, v);
    return r;
  }
};

TEST(VideoFrames, BytesFramesArePacedAndCarryTheQueuedOverlay) {
  FrameFixture f;
  // 4 by 2 pixels in 24 bytes makes 3 bytes per pixel, which is how the frame comes to be sent as
  // bgr. In base64, 24 zero bytes become the 32 letters A expected below.
  const std::vector<ValueKeyword> size{{"width", Value::small_int(4)}, {"height", Value::small_int(2)}};
  auto first = f.show({"main", "cam"}, {f.bytes(24)}, size);
  ASSERT_TRUE(first) << first.error();
  // The inner optional must hold a value: it tells that the host took the call as a frame.
  ASSERT_TRUE(*first);
  // No update follows, so the line is still queued when the second frame is shown.
  ASSERT_TRUE(f.call({"main", "cam", "overlay"}, "line", {int_value(1), int_value(2), int_value(3), int_value(4)}));
  ASSERT_TRUE(f.show({"main", "cam"}, {f.bytes(24)}, size));
  // The fake clock stands still between the two frames, so the second one waits a whole interval:
  // a sixtieth of a second, rounded up to whole nanoseconds.
  EXPECT_EQ(f.clock->slept_ns(), 16'666'667u);
  // The queued overlay goes out just before the second frame and without a publish line, unlike
  // the message that update sends.
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          R"({"kind":"video","form":"main","object":"cam","w":4,"h":2,"format":"bgr","data":")" +
                              std::string(32, 'A') + R"("})",
                          R"({"kind":"video_overlay","form":"main","object":"cam","commands":"line 1 2 3 4 #00FF00 2"})",
                          R"({"kind":"video","form":"main","object":"cam","w":4,"h":2,"format":"bgr","data":")" +
                              std::string(32, 'A') + R"("})"}));
}

// show accepts up to four positional arguments, the frame first. The keyword and count errors are
// worded as Python's own, the others name the call or the argument. A height of 0 is treated like
// a missing one.
TEST(VideoFrames, ArgumentsAreCheckedBeforeAnythingIsSent) {
  FrameFixture f;
  struct Case {
    std::vector<ValueKeyword> kwargs;
    size_t positional;
    std::string error;
  };
  const Value w = Value::small_int(4);
  std::vector<Case> cases = {
      {{}, 1, "main.cam.show(bytes) 要给 width 和 height"},
      {{{"width", w}, {"height", Value::small_int(0)}}, 1, "main.cam.show(bytes) 要给 width 和 height"},
      {{{"speed", w}}, 1, "show() got an unexpected keyword argument 'speed'"},
      {{}, 5, "show() takes 4 positional arguments but 5 were given"},
      {{{"width", w}}, 0, "show() missing required argument: 'frame'"},
      {{{"width", w}, {"height", w}, {"format", w}}, 1, "format 要是文字"},
  };
  for (const Case& c : cases) {
    std::vector<Value> args;
    // Each case needs new frames, since show releases them after the call.
    for (size_t i = 0; i < c.positional; ++i) args.push_back(f.bytes(3));
    auto r = f.show({"main", "cam"}, std::move(args), c.kwargs);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  // The same fixture serves all the cases, so one check at the end covers every refusal.
  EXPECT_TRUE(f.sent().empty());
  // Sizes whose product overflows 64 bits still make a frame (of no channel).
  const Value huge = Value::small_int(int64_t{1} << 32);
  ASSERT_TRUE(f.show({"main", "cam"}, {f.bytes(3)}, {{"width", huge}, {"height", huge}}));
  // The refused calls above sent nothing, so the single message is this frame.
  EXPECT_EQ(f.sent().size(), 1u);
  // show on another control, or another method, is not the frame call.
  auto other = f.show({"main", "lbl"}, {f.bytes(3)}, {});
  // Not being a frame call is no error: the result succeeds with an empty optional, which tells
  // the caller that the host did not handle the call here.
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
}

}  // namespace
