// The debugger line hook with a recording host: breakpoints at exact offsets, steps at line
// starts only, step over and out by frame depth, and no stops while the host's hook runs.
#include "tasks_fixture.h"
#include "vorara-max/machine/calls.h"

namespace vm_tasks_test {
namespace {

const char* const kProgram =
    "def f(x):\n"        // 1
    "    y = x + 1\n"    // 2
    "    return y\n"     // 3
    "a = f(1)\n"         // 4
    "b = a + 1\n"        // 5
    "print(b)\n";        // 6

std::vector<std::pair<std::string, uint32_t>> stops_of(const RecordingHost& h) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (const Stop& s : h.stops) out.emplace_back(s.reason, s.line);
  return out;
}

TEST(VmDebugHook, BreakpointsAndSteps) {
  using Stops = std::vector<std::pair<std::string, uint32_t>>;
  struct Case {
    std::vector<uint32_t> breaks;
    std::vector<StepMode> steps;  // started at the first, second ... stop
    Stops stops;
  };
  const Case cases[] = {
      {{4}, {}, {{"breakpoint", 4}}},
      {{2}, {}, {{"breakpoint", 2}}},
      {{4}, {StepMode::Over}, {{"breakpoint", 4}, {"step", 5}}},
      {{4}, {StepMode::Over, StepMode::Over, StepMode::Over}, {{"breakpoint", 4}, {"step", 5}, {"step", 6}}},
      {{4}, {StepMode::Into}, {{"breakpoint", 4}, {"step", 2}}},
      {{4}, {StepMode::Into, StepMode::Into, StepMode::Into}, {{"breakpoint", 4}, {"step", 2}, {"step", 3}, {"step", 5}}},
      {{2}, {StepMode::Out}, {{"breakpoint", 2}, {"step", 5}}},
      {{2}, {StepMode::Over, StepMode::Over}, {{"breakpoint", 2}, {"step", 3}, {"step", 5}}},
      // A breakpoint stop clears the step in progress: nothing stops at line 5.
      {{4, 2}, {StepMode::Over}, {{"breakpoint", 4}, {"breakpoint", 2}}},
  };
  for (const Case& c : cases) {
    Script s;
    ASSERT_TRUE(s.load(kProgram, false));
    for (uint32_t line : c.breaks) ASSERT_GT(add_line_breakpoints(s.session, s.m, s.module, line), 0u);
    s.host->on_stop = [&](Machine& m, size_t n) {
      if (n <= c.steps.size()) start_step(m, c.steps[n - 1]);
    };
    EXPECT_EQ(s.run(), "3\n");
    EXPECT_EQ(stops_of(*s.host), c.stops) << c.breaks[0] << " " << c.steps.size();
    EXPECT_EQ(s.m.step_mode, StepMode::None);
  }
}

TEST(VmDebugHook, StopsRecordTheDepthAndStepOverSkipsTheCallee) {
  Script s;
  ASSERT_TRUE(s.load(kProgram, false));
  add_line_breakpoints(s.session, s.m, s.module, 2);
  add_line_breakpoints(s.session, s.m, s.module, 5);
  EXPECT_EQ(s.run(), "3\n");
  ASSERT_EQ(s.host->stops.size(), 2u);
  EXPECT_EQ(s.host->stops[0].depth, 2u);
  EXPECT_EQ(s.host->stops[1].depth, 1u);
}

TEST(VmDebugHook, ABreakpointInsideALineStopsThereButStepsDoNot) {
  Script s;
  ASSERT_TRUE(s.load(kProgram, false));
  // The second instruction of line 5.
  const auto& lines = s.m.line_tables.at(s.module)[0];
  auto start = std::find_if(lines.begin(), lines.end(), [](const auto& e) { return e.second == 5; });
  ASSERT_NE(start, lines.end());
  const DecodedCode& code = *s.m.code_objects[s.module]->functions[0].code;
  const uint32_t inside = start->first + code.at[start->first].length;
  ASSERT_LT(inside, std::next(start)->first);
  add_breakpoint(s.m, {s.module, 0, inside});
  EXPECT_EQ(s.run(), "3\n");
  ASSERT_EQ(s.host->stops.size(), 1u);
  EXPECT_EQ(s.host->stops[0].reason, "breakpoint");
  EXPECT_EQ(s.host->stops[0].line, 5u);
  EXPECT_EQ(s.m.last_stop.location.pc, inside);

  // Stepping in from line 4 stops at each line start, never at that offset.
  Script step;
  ASSERT_TRUE(step.load(kProgram, false));
  add_line_breakpoints(step.session, step.m, step.module, 4);
  step.host->on_stop = [](Machine& m, size_t) { start_step(m, StepMode::Into); };
  EXPECT_EQ(step.run(), "3\n");
  for (const Stop& st : step.host->stops) EXPECT_NE(st.pc, inside);
  EXPECT_EQ(stops_of(*step.host), (std::vector<std::pair<std::string, uint32_t>>{
                                      {"breakpoint", 4}, {"step", 2}, {"step", 3}, {"step", 5}, {"step", 6}}));
}

TEST(VmDebugHook, ALoopBackToTheSameLineStopsAgainForStepIn) {
  Script s;
  ASSERT_TRUE(s.load("n = 0\nwhile n < 3: n = n + 1\nprint(n)\n", false));
  add_line_breakpoints(s.session, s.m, s.module, 2);
  s.host->on_stop = [](Machine& m, size_t n) {
    if (n < 4) start_step(m, StepMode::Into);
  };
  EXPECT_EQ(s.run(), "3\n");
  // Every stop after the breakpoint is a step at line 2 while the loop runs.
  ASSERT_EQ(s.host->stops.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(s.host->stops[i].line, 2u) << i;
}

TEST(VmDebugHook, NoStopWhileTheHostsHookRunsAndBreakpointsAddedThereTakeEffect) {
  Script s;
  ASSERT_TRUE(s.load(kProgram, false));
  add_line_breakpoints(s.session, s.m, s.module, 4);
  std::string watched;
  s.host->on_stop = [&](Machine& m, size_t n) {
    if (n != 1) return;
    // A watch expression that runs f, which holds a breakpoint from now on.
    add_line_breakpoints(s.session, m, s.module, 3);
    const CodeObject& code = *m.code_objects[s.module];
    Value f = Value::none();
    for (const auto& [name, v] : code.functions_by_name)
      if (name == "f") f = v;
    const Value arg = Value::small_int(41);
    VmResult<Value> r = call_object(m, f, std::span<const Value>(&arg, 1));
    ASSERT_TRUE(r);
    watched = std::to_string(r->as_small_int());
  };
  EXPECT_EQ(s.run(), "3\n");
  EXPECT_EQ(watched, "42");
  // The watch did not stop; the breakpoint it added stopped the program's own call of f.
  EXPECT_EQ(stops_of(*s.host), (std::vector<std::pair<std::string, uint32_t>>{{"breakpoint", 4}, {"breakpoint", 3}}));
}

TEST(VmDebugHook, TheFlagFollowsTheBreakpointsAndSteps) {
  Machine m;
  EXPECT_FALSE(m.debugger_involved);
  add_breakpoint(m, {0, 2, 10});
  EXPECT_TRUE(m.debugger_involved);
  CallFrame frame;
  frame.function = 2;
  EXPECT_TRUE(debug_frame_involved(m, frame));
  frame.function = 1;
  EXPECT_FALSE(debug_frame_involved(m, frame));
  start_step(m, StepMode::Out);
  EXPECT_TRUE(debug_frame_involved(m, frame));
  clear_breakpoints(m);
  EXPECT_TRUE(m.debugger_involved);
  m.step_mode = StepMode::None;
  debugger_changed(m);
  EXPECT_FALSE(m.debugger_involved);
}

}  // namespace
}  // namespace vm_tasks_test
