// Stops and stepping through the protocol: what a stop reports, the step commands taken from
// the stop record, pause, breakpoint changes, events held during a stop, the replies' frame,
// and "terminate", which ends the debugging but not the session.
#include "debug_fixture.h"
#include "vorara-max/machine.h"

namespace {

using host_debug_test::DebugFixture;
using vorara_max::Json;

const char* const kSteps =
    "def helper(n):\n"        // 1
    "    m = n * 2\n"         // 2
    "    return m\n"          // 3
    "\n"                      // 4
    "def handler():\n"        // 5
    "    a = 1\n"             // 6
    "    b = helper(a)\n"     // 7
    "    c = b + 1\n"         // 8
    "    print(c)\n"          // 9
    "\n"                      // 10
    "def looped():\n"         // 11
    "    t = 0\n"             // 12
    "    while t < 2: t = t + 1\n"  // 13
    "    return t\n";         // 14

// Reduces each "stopped" event to its reason and line, so that a whole run can be compared as one
// list.
std::vector<std::pair<std::string, int>> stop_lines(DebugFixture& f) {
  std::vector<std::pair<std::string, int>> out;
  for (const Json& s : f.stops()) out.emplace_back(s["reason"].get<std::string>(), s["line"].get<int>());
  return out;
}

TEST(DebugStop, ReportsTheFrameStackAndVariablesThenContinues) {
  DebugFixture f;
  f.session->startup_path = "p/startup.py";
  f.session->run_line = 4;
  ASSERT_TRUE(f.load("steps", kSteps, {2}));
  const int seq = f.request("continue");
  EXPECT_EQ(f.call("handler"), "");
  const auto messages = f.debug_messages();
  // One stop with one command gives exactly three messages, in this order: the "stopped" event,
  // the reply to "continue", then the "continued" event.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(vorara_max::compact_json(messages[0]),
            R"({"kind":"debug_event","event":"stopped","reason":"breakpoint","file":"p/steps.py","line":2,)"
            R"("name":"helper","stack":[{"id":0,"file":"p/steps.py","line":2,"name":"helper"},)"
            R"({"id":1,"file":"p/steps.py","line":7,"name":"handler"},{"id":2,"file":"p/startup.py","line":4,"name":"<module>"}],)"
            R"("variables":{"locals":[{"name":"n","type":"int","value":"1"}],"globals":[]}})");
  EXPECT_EQ(vorara_max::compact_json(messages[1]),
            R"({"ok":true,"kind":"debug_reply","seq":)" + std::to_string(seq) + R"(,"command":"continue"})");
  EXPECT_EQ(vorara_max::compact_json(messages[2]), R"({"kind":"debug_event","event":"continued"})");
  EXPECT_EQ(f.output("stdout"), std::vector<std::string>{"3\n"});
}

TEST(DebugStop, StepCommandsFollowTheStopRecord) {
  using Stops = std::vector<std::pair<std::string, int>>;
  struct Case {
    uint32_t line;
    std::vector<const char*> commands;  // one per stop; "continue" is sent after them
    Stops stops;
  };
  const Case cases[] = {
      {6, {"next", "next", "next"}, {{"breakpoint", 6}, {"step", 7}, {"step", 8}, {"step", 9}}},
      {7, {"stepIn", "stepOut"}, {{"breakpoint", 7}, {"step", 2}, {"step", 8}}},
      {7, {"stepIn", "next", "next"}, {{"breakpoint", 7}, {"step", 2}, {"step", 3}, {"step", 8}}},
      // "next" on a function's last line goes on in its caller, not in a callee.
      {3, {"next"}, {{"breakpoint", 3}, {"step", 8}}},
      // "stepOut" of the outermost script frame stops nowhere.
      {8, {"stepOut"}, {{"breakpoint", 8}}},
  };
  for (const Case& c : cases) {
    DebugFixture f;
    ASSERT_TRUE(f.load("steps", kSteps, {c.line}));
    for (const char* command : c.commands) f.request(command);
    f.request("continue");
    EXPECT_EQ(f.call("handler"), "");
    EXPECT_EQ(stop_lines(f), c.stops) << c.line << " " << c.commands[0];
    EXPECT_EQ(f.stops().back()["stack"][0]["name"], c.stops.back().second <= 3 ? "helper" : "handler");
    // A stop that finds no request left closes the link, so an open link shows that no stop ran
    // out of commands.
    EXPECT_FALSE(f.session->link->closed);
  }
}

TEST(DebugStop, StepInOnALoopLineStopsAtEachPassAndContinueRunsFree) {
  DebugFixture f;
  ASSERT_TRUE(f.load("steps", kSteps, {12}));
  for (int i = 0; i < 3; ++i) f.request("stepIn");
  f.request("continue");
  EXPECT_EQ(f.call("looped"), "");
  // The loop jumps back to the start of line 13: that start counts again for each pass.
  EXPECT_EQ(stop_lines(f),
            (std::vector<std::pair<std::string, int>>{{"breakpoint", 12}, {"step", 13}, {"step", 13}, {"step", 13}}));
}

TEST(DebugStop, EventsWaitUntilAfterTheStopAndOtherMessagesAreDropped) {
  DebugFixture f;
  ASSERT_TRUE(f.load("steps", kSteps, {6}));
  // These messages reach the host ahead of and between the debug requests, so the stop has to read
  // past them to find its commands. The two events are kept in order of arrival; the reply, which
  // no call is waiting for, is thrown away.
  f.peer.send(R"({"kind":"event","type":"ui","form":"main","event":"first"})");
  f.peer.send(R"({"kind":"reply","id":9,"ok":true})");
  const int seq = f.request("stackTrace");
  f.peer.send(R"({"kind":"event","type":"ui","form":"main","event":"second"})");
  f.request("continue");
  EXPECT_EQ(f.call("handler"), "");
  // No startup_path is set in this test, so handler is the only frame and no <module> frame
  // follows it.
  EXPECT_EQ(f.reply(seq)["stack"].size(), 1u);
  ASSERT_EQ(f.session->link->event_queue.size(), 2u);
  EXPECT_EQ(f.session->link->event_queue[0]["event"], "first");
  EXPECT_EQ(f.session->link->event_queue[1]["event"], "second");
}

TEST(DebugStop, AClosedChannelEndsTheSessionWithoutContinued) {
  DebugFixture f;
  ASSERT_TRUE(f.load("steps", kSteps, {6}));
  f.request("next");
  EXPECT_EQ(f.call("handler"), "");
  // The step went on to line 7, where no request was left and the runtime had gone.
  EXPECT_EQ(stop_lines(f), (std::vector<std::pair<std::string, int>>{{"breakpoint", 6}, {"step", 7}}));
  EXPECT_EQ(f.debug_messages().back().value("event", ""), "stopped");
  EXPECT_TRUE(f.session->link->closed);
  // Ending the session also clears the machine's breakpoints and step mode, so the remaining lines
  // of handler run without stopping again.
  EXPECT_TRUE(f.m.breakpoints.empty());
  EXPECT_EQ(f.m.step_mode, vorara_max::StepMode::None);
}

TEST(DebugStop, TerminateForgetsTheStopsAndRunsOnWithTheSessionOpen) {
  DebugFixture f;
  ASSERT_TRUE(f.load("steps", "def handler():\n    print('before')\n    x = 1\n    print('after')\n    y = 2\n",
                     {3, 5}));
  f.peer.send(R"({"kind":"event","type":"ui","form":"main","event":"queued"})");
  f.request("next");
  const int seq = f.request("terminate");
  EXPECT_EQ(f.call("handler"), "");
  // The step request and the breakpoint on line 5 are gone: the handler runs to its end.
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"before\n", "after\n"}));
  EXPECT_EQ(stop_lines(f), (std::vector<std::pair<std::string, int>>{{"breakpoint", 3}, {"step", 4}}));
  const auto messages = f.debug_messages();
  // Each of the two stops yields three messages: stopped, reply, continued. That puts the reply to
  // "terminate" at index 4 and its "continued" at index 5.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(vorara_max::compact_json(messages[4]),
            R"({"ok":true,"kind":"debug_reply","seq":)" + std::to_string(seq) + R"(,"command":"terminate"})");
  EXPECT_EQ(messages[5]["event"], "continued");
  EXPECT_FALSE(f.session->link->closed);
  EXPECT_TRUE(f.m.breakpoints.empty());
  EXPECT_EQ(f.m.step_mode, vorara_max::StepMode::None);
  // The session's table stays for modules loaded later; the event that came during the stop
  // waits for its delivery.
  EXPECT_TRUE(f.session->breakpoints.contains(vorara_max::normalize_path_key("p/steps.py")));
  ASSERT_EQ(f.session->link->event_queue.size(), 1u);
  EXPECT_EQ(f.session->link->event_queue[0]["event"], "queued");
}

// Requests served between events, while no script is stopped.
struct RunningFixture : DebugFixture {
  // Puts a request straight into the link's debug queue, past the peer, so the JSON can leave out
  // or distort fields. Nothing is answered until drain() runs.
  void queue(const char* json_text) { session->link->debug_queue.push_back(Json::parse(json_text)); }
  void drain() { vorara_max::drain_debug_queue(*session, m); }
};

TEST(DebugRunning, OnlyPauseAndSetBreakpointsActAndTheReplyFrameIsKept) {
  RunningFixture f;
  ASSERT_TRUE(f.load("steps", kSteps));
  // The replies show how odd requests are echoed: a missing seq becomes 0, a text seq comes back
  // unchanged, a missing command becomes null, and arguments that are not an object do no harm.
  f.queue(R"({"kind":"debug","seq":3,"command":"variables","arguments":{"frameId":0}})");
  f.queue(R"({"kind":"debug","command":"next"})");
  f.queue(R"({"kind":"debug","seq":"s","arguments":7})");
  f.queue(R"({"kind":"debug","seq":5,"command":"continue"})");
  f.drain();
  std::vector<std::string> replies;
  for (const Json& r : f.debug_messages()) replies.push_back(vorara_max::compact_json(r));
  EXPECT_EQ(replies, (std::vector<std::string>{
                         R"({"ok":false,"error":"当前没有暂停","kind":"debug_reply","seq":3,"command":"variables"})",
                         R"({"ok":false,"error":"当前没有暂停","kind":"debug_reply","seq":0,"command":"next"})",
                         R"({"ok":false,"error":"当前没有暂停","kind":"debug_reply","seq":"s","command":null})",
                         R"({"ok":false,"error":"当前没有暂停","kind":"debug_reply","seq":5,"command":"continue"})",
                     }));
  // The refused "next" must leave no step mode behind, or the next script to run would stop for
  // it.
  EXPECT_EQ(f.m.step_mode, vorara_max::StepMode::None);
}

TEST(DebugRunning, PauseStopsAtTheNextLineStartOnce) {
  RunningFixture f;
  ASSERT_TRUE(f.load("steps", kSteps));
  f.queue(R"({"kind":"debug","seq":1,"command":"pause"})");
  f.drain();
  EXPECT_EQ(vorara_max::compact_json(f.debug_messages().at(0)),
            R"({"ok":true,"kind":"debug_reply","seq":1,"command":"pause"})");
  // While stopped, "pause" changes nothing; an unknown or missing command is named.
  const int pause = f.request("pause");
  const int unknown = f.request("jump");
  Json nameless = Json::parse(R"({"kind":"debug","seq":77})");
  // Sent by hand to fix the seq at 77 and leave the command out. The error text then ends right
  // after its space, with no name, and command is null.
  f.peer.to_host.send(nameless);
  f.request("continue");
  EXPECT_EQ(f.call("handler"), "");
  EXPECT_EQ(stop_lines(f), (std::vector<std::pair<std::string, int>>{{"step", 6}}));
  EXPECT_EQ(f.reply(pause)["ok"], true);
  EXPECT_EQ(f.reply(unknown)["error"], "未知命令 jump");
  EXPECT_EQ(vorara_max::compact_json(f.reply(77)),
            R"({"ok":false,"error":"未知命令 ","kind":"debug_reply","seq":77,"command":null})");
}

TEST(DebugRunning, SetBreakpointsMatchesPathsAndKeepsTheTable) {
  RunningFixture f;
  ASSERT_TRUE(f.load("steps", kSteps));
  // The JSON escape decodes to a single backslash, so the path reads P\Steps.PY and must still
  // match p/steps.py: separators and letter case are levelled by the path key. Of the lines, "x"
  // and -1 are dropped without an error, and 8 and 2 remain.
  f.queue(R"({"kind":"debug","seq":1,"command":"setBreakpoints","arguments":{"path":"P\\Steps.PY","lines":[8,"x",-1,2]}})");
  f.drain();
  EXPECT_EQ(vorara_max::compact_json(f.debug_messages().at(0)),
            R"({"ok":true,"errors":[],"kind":"debug_reply","seq":1,"command":"setBreakpoints"})");
  const auto key = vorara_max::normalize_path_key("p/steps.py");
  EXPECT_EQ(f.session->breakpoints.at(key), (std::set<uint32_t>{2, 8}));
  f.request("continue");
  f.request("continue");
  EXPECT_EQ(f.call("handler"), "");
  EXPECT_EQ(stop_lines(f), (std::vector<std::pair<std::string, int>>{{"breakpoint", 2}, {"breakpoint", 8}}));

  // An empty list replaces the earlier lines and removes the file's entry altogether, not leaving
  // an empty set. With no breakpoint left the machine also drops debugger_involved.
  f.queue(R"({"kind":"debug","seq":9,"command":"setBreakpoints","arguments":{"path":"p/steps.py","lines":[]}})");
  f.drain();
  EXPECT_FALSE(f.session->breakpoints.contains(key));
  EXPECT_TRUE(f.m.breakpoints.empty());
  EXPECT_FALSE(f.m.debugger_involved);
}

}  // namespace
