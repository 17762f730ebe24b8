// Between and during events: the idle loop's order and its background reports, modal tokens,
// the host functions' messages and refusals, the state overlay, and custom controls.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "session_fixture.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/host_values.h"

namespace {

using host_session_test::Json;
using host_session_test::SessionFixture;
using namespace vorara_max;

// Builds the std::string explicitly, so the value is held as text, which the checks below read
// back with std::get<std::string>.
HostValue text_value(const char* s) { return HostValue{std::string(s)}; }

// An empty optional gives "none" and an event without a type gives "?", so a wait that ended
// without an event cannot be mistaken for an odd event.
std::string type_of(const std::optional<Json>& event) {
  return event ? event->value("type", std::string("?")) : std::string("none");
}

TEST(WaitForEvent, KeptEventsFirstDebuggerServedCallbacksReported) {
  SessionFixture f;
  // Events 1 and 2 already sit in the link's queue, while event 3 arrives through the peer below.
  // The order 1, 2, 3 therefore shows that the queue is emptied before new messages are returned.
  f.session->link->event_queue.push_back(Json::parse(R"({"kind":"event","type":"ui","n":1})"));
  f.session->link->event_queue.push_back(Json::parse(R"({"kind":"event","type":"ui","n":2})"));
  f.source("p/cb.py",
           "def boom():\n    raise ValueError('cb')\n"
           "def fine(x):\n    print('ran', x)\n"
           "tv.ui(boom)\ntv.ui(fine, 1)\n");
  // The module's top level hands both callbacks to tv.ui, so a failed load would leave nothing to
  // observe. The streamed text is evaluated just on failure, which is why back() does not touch an
  // empty list when the load succeeds.
  ASSERT_TRUE(load_module(*f.session, f.m, "cb", "p/cb.py")) << f.output("stderr").back();
  // The debugger command and the reply to no outstanding request stand in front of event 3. The
  // loop has to consume both without returning either, or the third wait would not yield n = 3.
  f.peer.send(R"({"kind":"debug","seq":4,"command":"threads"})");
  f.peer.send(R"({"kind":"reply","id":9})");
  f.peer.send(R"({"kind":"event","type":"ui","n":3})");

  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    auto event = wait_for_event(*f.session, f.m);
    ASSERT_TRUE(event);
    order.push_back(event->value("n", 0));
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Both callbacks ran once, the failing one reported once with its origin.
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"ran 1\n"}));
  EXPECT_EQ(f.output("stderr"),
            (std::vector<std::string>{"ValueError: cb（p/cb.py：第 2 行，boom），在执行 后台线程 tv.ui 时\n"}));
  bool answered = false;
  // The answer has to carry the command's own seq, 4, since that is how the debugger pairs the
  // two.
  for (const Json& message : f.peer.messages())
    if (message.value("kind", "") == "debug_reply") answered = message.value("seq", 0) == 4;
  EXPECT_TRUE(answered);

  // Dropping the sending end closes the channel, so the next wait must return an empty optional
  // instead of blocking.
  f.peer.to_host.reset();  // the runtime goes away
  EXPECT_EQ(type_of(wait_for_event(*f.session, f.m)), "none");
}

#if !defined(__SANITIZE_ADDRESS__)
// The child's side of the test below: 0 when both events were served, the runaway callback
// was reported as its MemoryError and the next one ran.
int serve_a_callback_that_runs_out_of_memory() {
  SessionFixture f;
  f.session->link->event_queue.push_back(Json::parse(R"({"kind":"event","type":"ui","n":1})"));
  f.source("p/cb.py",
           "def hog():\n    xs = []\n    while True:\n        xs.append(len(xs))\n"
           "def fine(x):\n    print('ran', x)\n"
           "tv.ui(hog)\ntv.ui(fine, 1)\n");
  // The exit codes keep a failed set-up apart from a wrong result: 3 when the module does not
  // load, 4 when memory cannot be measured or capped, 1 when a check at the end fails.
  if (!load_module(*f.session, f.m, "cb", "p/cb.py")) return 3;
  long pages = 0;
  // The first number in statm is the process's total virtual size in pages. If it cannot be read,
  // pages stays 0 and the function gives up below instead of setting a limit with no base.
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  // The limit is what is mapped after loading plus 512 MiB, counting 4096 bytes a page. With
  // 50,000 pages that is 204,800,000 + 536,870,912 = 741,670,912 bytes. Measuring after the load
  // leaves the whole allowance to the callbacks.
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{512} << 20);
  const struct rlimit r{limit, limit};
  // The cap covers the whole process and lowers the hard limit as well as the soft one, so this
  // has to run in a child that ends afterwards.
  if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) return 4;
  f.peer.send(R"({"kind":"event","type":"ui","n":2})");
  // One wait returns the queued event and the other the event sent by the peer. Output is examined
  // after both, so it does not matter during which wait each callback ran.
  const bool first = type_of(wait_for_event(*f.session, f.m)) == "ui";
  const bool second = type_of(wait_for_event(*f.session, f.m)) == "ui";
  const auto err = f.output("stderr");
  const bool reported = err.size() == 1 && err[0] == "MemoryError: （p/cb.py：第 4 行，hog），在执行 后台线程 tv.ui 时\n";
  const bool ran = f.output("stdout") == std::vector<std::string>{"ran 1\n"};
  // The captured errors go to the child's real stderr so that a failing run shows what was
  // reported. The flush matters because the caller leaves through _Exit, which need not flush
  // stdio buffers.
  for (const std::string& e : err) std::fprintf(stderr, "stderr: %s", e.c_str());
  std::fflush(stderr);
  return first && second && reported && ran ? 0 : 1;
}
#endif

// EXPECT_EXIT evaluates its statement in a child process, so the address space limit does not
// reach the other tests. _Exit ends that child without static destructors or atexit handlers, and
// the empty pattern accepts whatever it wrote to stderr.
TEST(WaitForEvent, ACallbackThatRunsOutOfMemoryIsReportedAndTheSessionGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  // The host runs inside the runtime's process: a callback that exhausts memory (here half a
  // gigabyte more address space than the session had) is that script's MemoryError, reported
  // as its error; the next callback and the next event are served as ever.
  EXPECT_EXIT(std::_Exit(serve_a_callback_that_runs_out_of_memory()), testing::ExitedWithCode(0), "");
#endif
}

TEST(WaitForEvent, GreenTasksRunWhileNoEventComes) {
  SessionFixture f;
  // The timer is due after 120 ms and the event is sent after 300 ms, so the task must run while
  // the wait has nothing to return. Bringing the two times close together would make the outcome
  // depend on scheduling.
  f.source("p/t.py",
           "import threading\n"
           "def work():\n    print('woke')\n"
           "threading.Timer(0.12, work).start()\n");
  ASSERT_TRUE(load_module(*f.session, f.m, "t", "p/t.py")) << f.output("stderr").back();
  // The sending end moves into the thread, which then is its one user, and the lambda is mutable
  // so that the moved object can be used for sending.
  std::thread late([to_host = std::move(f.peer.to_host)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    to_host.send(Json::parse(R"({"kind":"event","type":"ui"})"));
  });
  auto event = wait_for_event(*f.session, f.m);
  // The join stands before the checks because destroying a std::thread that is still joinable ends
  // the program.
  late.join();
  EXPECT_EQ(type_of(event), "ui");
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"woke\n"}));
}

// Tokens are compared by how they were written as well as by value: 7 and 7.0 differ, at the top
// level and inside an object, and so do true and 1. The order of an object's keys makes no
// difference.
TEST(ModalTokens, EqualityKeepsHowNumbersAreHeld) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"7", "7", true},          {"7", "7.0", false},          {"-1", "-1", true},
      {"-1", "-1.0", false},     {"1.5", "1.5", true},         {"\"7\"", "7", false},
      {"[1,[2]]", "[1,[2]]", true}, {"[1,2]", "[1]", false},   {"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", true},
      {"{\"a\":1}", "{\"a\":1.0}", false}, {"null", "null", true}, {"true", "1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(json_values_equal(Json::parse(c.a), Json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
  // A non-negative integer is the same token whichever way the reader held it.
  EXPECT_TRUE(json_values_equal(Json(static_cast<int64_t>(3)), Json(static_cast<uint64_t>(3))));
}

TEST(ModalTokens, ResultsForOtherTokensWaitInTheStash) {
  SessionFixture f;
  // Waiting for token 7 must pass over two results that belong to others, one for 7.0 and one
  // without a token. Each is kept under its token's JSON text, "7.0" for the first and the empty
  // string for the second.
  f.peer.send(R"({"kind":"event","type":"modal_closed","token":7.0,"result":"stale"})");
  f.peer.send(R"({"kind":"event","type":"modal_closed","result":"untokened"})");
  f.peer.send(R"({"kind":"event","type":"modal_closed","token":7,"result":"mine"})");
  auto r = wait_modal_result(*f.session, f.m, Json(7));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "mine");
  EXPECT_EQ(f.session->modal_stash.at("7.0"), "stale");
  EXPECT_EQ(f.session->modal_stash.at(""), "untokened");
  // Nothing further was sent, so this wait can be answered from the stash alone.
  auto kept = wait_modal_result(*f.session, f.m, Json(7.0));
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "stale");
  // A runtime that went away ends the wait with no answer; a result kept before still counts.
  f.session->modal_stash["\"kept\""] = "early";
  f.peer.to_host.reset();
  // Losing the runtime is a successful result holding JSON null, not an error, so callers have to
  // test for null.
  auto lost = wait_modal_result(*f.session, f.m, Json("x"));
  ASSERT_TRUE(lost) << lost.error();
  EXPECT_TRUE(lost->is_null());
  EXPECT_TRUE(f.session->link->closed);
  // A text token is stashed with its quotes, so Json("kept") finds the entry whose key is "kept"
  // including the quote marks. The stash is consulted even though the link is now closed.
  auto early = wait_modal_result(*f.session, f.m, Json("kept"));
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, "early");
  // The result for 7 was handed straight to the first wait and not stashed, so asking again finds
  // nothing.
  EXPECT_TRUE(wait_modal_result(*f.session, f.m, Json(7))->is_null());
}

TEST(HostFunctions, MessagesAndRequestsTheyMake) {
  SessionFixture f;
  auto call = [&](const std::string& name, std::vector<HostValue> args) {
    return call_host_function(*f.session, f.m, name, std::move(args));
  };
  // The arguments are value, form, object and property. The value 3 stays a number in the message,
  // while the form 7 is turned into the text "7". No reply is needed and no id is used, so the
  // next request is number 1.
  ASSERT_TRUE(call("set", {HostValue{BigInt(3)}, HostValue{BigInt(7)}, text_value("o"), text_value("p")}));
  // The reply is queued before the call because the call waits for it, and its id has to match the
  // number the request will get.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":"done"})");
  // The pairs repeat the key "a" and use a number as a key. The message keeps "a" in its first
  // place with the last value, "y", and writes the key 2 as "2".
  HostDict pairs;
  pairs.push_back({text_value("a"), text_value("x")});
  pairs.push_back({HostValue{BigInt(2)}, HostValue{true}});
  pairs.push_back({text_value("a"), text_value("y")});
  auto generic = call("_call", {text_value("refresh"), HostValue{std::move(pairs)}});
  ASSERT_TRUE(generic) << generic.error();
  EXPECT_EQ(std::get<std::string>(generic->v), "done");
  // A dialog needs two messages: a reply that hands out the token, then a modal_closed event with
  // the same token. Without the second, the call would go on waiting.
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"token":1}})");
  f.peer.send(R"({"kind":"event","type":"modal_closed","token":1})");
  EXPECT_TRUE(call("msg", {HostValue{BigInt(3)}}));

  const std::vector<Json> sent = f.peer.messages();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(compact_json(sent[0]), R"({"kind":"set","form":"7","object":"o","prop":"p","value":3})");
  EXPECT_EQ(compact_json(sent[1]), R"({"a":"y","2":true,"kind":"call","op":"refresh","id":1})");
  EXPECT_EQ(compact_json(sent[2]),
            R"({"dialog":"message","type":"information","text":"3","buttons":["ok"],"kind":"call","op":"dialog","id":2})");

  // Unknown names and counts; labels on errors that name no class.
  EXPECT_EQ(call("method:oo", {text_value("f"), text_value("o")}).error(), "宿主没有原生函数 method:oo");
  // The argument count is part of the lookup: get is known with form, object and property, but
  // with one argument it is refused as an unknown name.
  EXPECT_EQ(call("get", {text_value("f")}).error(), "宿主没有原生函数 get");
  f.peer.to_host.reset();
  EXPECT_EQ(call("get", {text_value("f"), text_value("btn"), text_value("text")}).error(),
            "读 btn.text 失败：运行时已断开连接");
  EXPECT_EQ(call("show_form", {text_value("f")}).error(), "show() 失败：运行时已断开连接");
  // The three earlier messages plus the requests of the two calls that met the closed link make
  // five. The two refused lookups sent nothing.
  EXPECT_EQ(f.peer.messages().size(), 5u);
}

TEST(HostFunctions, DialogChecksComeBeforeAnythingIsSent) {
  SessionFixture f;
  auto dialog = [&](HostValue type, HostValue buttons) {
    return call_host_function(*f.session, f.m, "dialog_message", {text_value("x"), std::move(type), std::move(buttons)});
  };
  auto list = [](std::vector<HostValue> items) { return HostValue{HostList(std::move(items))}; };
  // The type is checked before the buttons: the next case has both a bad type and an empty list,
  // and the type is what gets reported. The rejected text is quoted and escaped as in JSON.
  EXPECT_EQ(dialog(text_value("info"), list({text_value("ok")})).error(),
            "message_dialog 的类型只能是 information、warning、error、confirmation、custom，收到 \"info\"");
  EXPECT_EQ(dialog(text_value("a\"b"), list({})).error(),
            "message_dialog 的类型只能是 information、warning、error、confirmation、custom，收到 \"a\\\"b\"");
  const std::string not_a_list = dialog(text_value("error"), text_value("yes")).error();
  EXPECT_EQ(not_a_list, "message_dialog 的 buttons 要是按钮名的序列，例如 [\"yes\", \"no\"]");
  // The size is in UTF-8 bytes: 38 ASCII characters and 12 others of 3 bytes each give 38 + 36 =
  // 74.
  EXPECT_EQ(not_a_list.size(), 74u);
  EXPECT_EQ(dialog(text_value("error"), list({})).error(), "message_dialog 至少要一个按钮");
  // "Custom" and "OK" pass in spite of their capitals, so the complaint is about the second
  // button, the number 1, shown as the text "1".
  EXPECT_EQ(dialog(text_value("Custom"), list({text_value("OK"), HostValue{BigInt(1)}})).error(),
            "没有按钮 \"1\"；可用：yes、no、ok、cancel、abort、retry、ignore、all、no_to_all、yes_to_all、help、close");
  EXPECT_TRUE(f.peer.messages().empty());
}

TEST(StateOverlay, WritesForgetTheEventTimeValue) {
  SessionFixture f;
  // The overlay is keyed by form and object and holds property values. A property found here is
  // answered without a request.
  f.session->state_overlay[{"f", "btn"}] = Json::parse(R"({"text":"old","n":1})");
  auto get = [&](const char* prop) {
    return call_host_function(*f.session, f.m, "get", {text_value("f"), text_value("btn"), text_value(prop)});
  };
  EXPECT_EQ(std::get<std::string>(get("text")->v), "old");
  ASSERT_TRUE(call_host_function(*f.session, f.m, "set", {text_value("new"), text_value("f"), text_value("btn"), text_value("text")}));
  // The set dropped "text" from the overlay, so this get has to ask the runtime, as request 1. The
  // property n is still there and is answered locally, which is why a single call is expected at
  // the end.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":"new"})");
  EXPECT_EQ(std::get<std::string>(get("text")->v), "new");
  EXPECT_EQ(std::get<BigInt>(get("n")->v).to_int64(), 1);
  EXPECT_EQ(f.calls(), (std::vector<std::string>{R"({"form":"f","object":"btn","prop":"text","kind":"call","op":"get","id":1})"}));
}

TEST(FormStart, TickIntervalAndCreationCode) {
  struct Case {
    const char* tick;  // the project's form tick
    // Among these values just the whole number 250 is used as it stands. A fraction, a negative
    // number, null and a number written as text all fall back to 500.
    const char* interval;
  } cases[] = {{"250", "250"}, {"2.5", "500"}, {"-1", "500"}, {"null", "500"}, {"\"250\"", "500"}};
  for (const Case& c : cases) {
    SessionFixture f;
    Json behaviors = Json::parse(R"({"on_create":"创建"})");
    behaviors["tick"] = Json::parse(c.tick);
    f.session->project["types"]["Form"]["form_behaviors"] = behaviors;
    f.source("p/ticker.py",
             "class Ticker(Form):\n"
             "    def main_tick(self):\n        pass\n\n"
             "    def main_on_create(self):\n        raise ValueError('no')\n\n"
             "    def create(self):\n        print('create')\n");
    // Reply 1 answers create_form and names the instance "main", which is why the handlers are
    // called main_tick and main_on_create and not after the class. Reply 2 answers enable_tick.
    f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main","controls":[]}})");
    f.peer.send(R"({"kind":"reply","id":2,"ok":true})");
    auto opened = open_form(*f.session, f.m, "Ticker", "p/ticker.py", std::nullopt, nullptr);
    ASSERT_TRUE(opened) << opened.error();
    const std::vector<std::string> calls = f.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::string(R"({"form":"main","interval":)") + c.interval + R"(,"kind":"call","op":"enable_tick","id":2})");
    // The failing creation handler is reported once; the class's create still runs.
    const auto err = f.output("stderr");
    ASSERT_EQ(err.size(), 1u);
    EXPECT_TRUE(err[0].starts_with("ValueError: no（p/ticker.py：第 6 行，")) << err[0];
    EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"create\n"}));
  }

  // A refused tick fails the open; the form stays registered and its creation code does not run.
  SessionFixture f;
  f.session->project = Json::parse(R"({"types":{"Form":{"form_behaviors":{"tick":100}}}})");
  f.source("p/ticker.py", "class Ticker(Form):\n    def main_tick(self):\n        pass\n\n    def create(self):\n        print('create')\n");
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main","controls":[]}})");
  // The refusal carries no error text, so the expected message is the general one for a denied
  // request.
  f.peer.send(R"({"kind":"reply","id":2,"ok":false,"denied":true})");
  auto refused = open_form(*f.session, f.m, "Ticker", "p/ticker.py", std::nullopt, nullptr);
  EXPECT_EQ(refused.error(), "PermissionError: 运行时拒绝了请求");
  EXPECT_TRUE(f.session->open_forms.contains("main"));
  EXPECT_TRUE(f.output("stdout").empty());
}

// For a control named c, c_reset is a method of the form and c_alarm a function of the module. The
// bare c_ has no event name after the prefix and must not be wired.
constexpr const char* kHostForm =
    "class Panel(Form):\n"
    "    def main_on_create(self):\n"
    "        print('host created')\n"
    "\n"
    "    def c_reset(self):\n"
    "        print('reset')\n"
    "\n"
    "\n"
    "def c_alarm():\n"
    "    print('alarm')\n"
    "\n"
    "\n"
    "def c_():\n"
    "    pass\n";

constexpr const char* kCustom = "class Gauge(Form):\n    pass\n";

TEST(CustomControls, OpenedInNameOrderMountedAndWiredToTheHostForm) {
  SessionFixture f;
  f.session->project = Json::parse(R"({"types":{"Form":{"form_behaviors":{"on_create":"创建"}}}})");
  f.source("p/panel.py", kHostForm);
  f.source("p/gauge.py", kCustom);
  // The controls are registered as c and then b, and the runtime reports them in that order too,
  // so opening b first can come just from sorting by name.
  for (const char* control : {"c", "b"}) {
    // Both maps have to agree: one leads from the control's instance to its place on the host
    // form, the other from that place to the full binding.
    CustomControlBinding b{"main", control, std::string("g_") + control, "Gauge", "p/gauge.py", Json::object()};
    f.session->custom_by_instance[b.instance_id] = {b.host_form, b.control_name};
    f.session->custom_by_placement[{b.host_form, b.control_name}] = b;
  }
  // The replies follow the expected requests: create the panel, create g_b, show g_b (refused),
  // create g_c, show g_c. A different opening order would pair them with the wrong requests.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main","controls":[{"name":"c","type_name":"CustomControl"},{"name":"b","type_name":"CustomControl"}]}})");
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"instance":"g_b","controls":[]}})");
  f.peer.send(R"({"kind":"reply","id":3,"ok":false,"error":"没有面板"})");
  f.peer.send(R"({"kind":"reply","id":4,"ok":true,"value":{"instance":"g_c","controls":[]}})");
  f.peer.send(R"({"kind":"reply","id":5,"ok":true})");
  auto opened = open_form(*f.session, f.m, "Panel", "p/panel.py", std::nullopt, nullptr);
  ASSERT_TRUE(opened) << opened.error();

  const std::vector<std::string> calls = f.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[2], R"({"form":"g_b","parent_form":"main","panel":"b","kind":"call","op":"show_in_form","id":3})");
  EXPECT_EQ(calls[4], R"({"form":"g_c","parent_form":"main","panel":"c","kind":"call","op":"show_in_form","id":5})");
  EXPECT_EQ(f.output("stderr"), (std::vector<std::string>{"扩展控件 main.b 挂载显示失败：RuntimeError: 没有面板\n"}));
  // The refused mount marks g_b as failed and is written to stderr, but neither g_c nor the host
  // form is held back by it.
  EXPECT_TRUE(f.session->failed_instances.contains("g_b"));
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"host created\n"}));

  // The custom control c got the host form's c_alarm and a host reference to its c_reset.
  const FormRecord& gauge = *f.session->open_forms.at("g_c");
  // The form object is read straight from its global slot, which takes no reference, so it is not
  // released below.
  const Value object = f.m.code_objects[gauge.code_id]->globals[*gauge.form_global];
  // A missing attribute comes back as an error that has to be discarded before going on. A value
  // that is found belongs to the caller, who must release it.
  auto attribute = [&](const char* name) -> std::optional<Value> {
    auto v = get_attr(f.m, object, name);
    if (v) return *v;
    discard_pyerr(f.m, v.error());
    return std::nullopt;
  };
  auto alarm = attribute("on_alarm");
  ASSERT_TRUE(alarm);
  auto called = call_object(f.m, *alarm, {});
  ASSERT_TRUE(called);
  value_decref(f.m.heap, *called);
  value_decref(f.m.heap, *alarm);
  EXPECT_EQ(f.output("stdout").back(), "alarm\n");
  auto reset = attribute("on_reset");
  ASSERT_TRUE(reset);
  // The method arrives as a host reference whose path is the host form and the method name,
  // whereas c_alarm above could be called directly.
  HostValue path = to_host_value(f.m, *reset);
  value_decref(f.m.heap, *reset);
  ASSERT_TRUE(std::holds_alternative<HostValue::Host>(path.v));
  EXPECT_EQ(std::get<HostValue::Host>(path.v).path, (HostPath{"main", "c_reset"}));
  EXPECT_FALSE(attribute("on_"));
}

TEST(CustomControls, RunTheirCreateAndOnCreateBeforeTheHostFormsCreation) {
  SessionFixture f;
  f.session->project = Json::parse(R"({"types":{"Form":{"form_behaviors":{"on_create":"创建"}}}})");
  f.source("p/panel.py", kHostForm);
  f.source("p/gauge.py",
           "class Gauge(Form):\n"
           "    def create(self):\n        print('create')\n\n"
           "    def on_create(self):\n        raise ValueError('no')\n");
  // One control is enough here because the order between it and its host form is what counts:
  // "create" must be printed before "host created".
  CustomControlBinding b{"main", "c", "g_c", "Gauge", "p/gauge.py", Json::object()};
  f.session->custom_by_instance[b.instance_id] = {b.host_form, b.control_name};
  f.session->custom_by_placement[{b.host_form, b.control_name}] = b;
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main","controls":[{"name":"c","type_name":"CustomControl"}]}})");
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"instance":"g_c","controls":[]}})");
  f.peer.send(R"({"kind":"reply","id":3,"ok":true})");
  auto opened = open_form(*f.session, f.m, "Panel", "p/panel.py", std::nullopt, nullptr);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"create\n", "host created\n"}));
  // The failing on_create is reported once and marks the control as failed; the host goes on.
  const auto err = f.output("stderr");
  ASSERT_EQ(err.size(), 1u);
  EXPECT_TRUE(err[0].starts_with("ValueError: no（p/gauge.py：第 6 行，Gauge.on_create）")) << err[0];
  EXPECT_TRUE(f.session->failed_instances.contains("g_c"));
  // An ordinary form names its creation handler after itself: a bare on_create is no handler.
  SessionFixture plain;
  plain.source("p/plain.py", "class Plain(Form):\n    def on_create(self):\n        print('bare')\n");
  plain.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main","controls":[]}})");
  ASSERT_TRUE(open_form(*plain.session, plain.m, "Plain", "p/plain.py", std::nullopt, nullptr));
  EXPECT_TRUE(plain.output("stdout").empty());
}

}  // namespace
