// check_debug_stop: the breakpoint and step decisions, the line lookup and the stop record.
#include "vorara-max/machine/debug_hook.h"

#include <algorithm>

namespace vorara_max {

namespace {

using LinePairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Null when the module has no table or the function index is past its end. Each pair is a starting
// pc and its line, and the binary searches below need them sorted by pc.
const LinePairs* line_pairs(const Machine& m, uint16_t module, uint16_t function) {
  auto it = m.line_tables.find(module);
  if (it == m.line_tables.end() || function >= it->second.size()) return nullptr;
  return &it->second[function];
}

void stop(Machine& m, CodeLocation key, const char* reason) {
  // Cleared before the host is called, so a step the hook starts survives. The closing
  // debugger_changed then works from whatever mode and breakpoints the hook left.
  m.step_mode = StepMode::None;
  m.last_stop = DebugPoint{m.frames.size(), key, debug_line_of(m, key)};
  if (m.host) {
    // While this is set, check_debug_stop returns at once, so code run from inside the hook cannot
    // stop again.
    m.in_debug_hook = true;
    m.host->debug_line_hook(m, reason);
    m.in_debug_hook = false;
  }
  debugger_changed(m);
}

}  // namespace

// Must run after every change to the breakpoints or step mode, since it rebuilds what is derived
// from them. Breakpoints at pc 8 in two functions share one pc entry, so a match there does not
// prove a hit.
void debugger_changed(Machine& m) {
  m.breakpoint_functions.clear();
  m.breakpoint_pcs.clear();
  for (const CodeLocation& b : m.breakpoints) {
    if (std::find(m.breakpoint_pcs.begin(), m.breakpoint_pcs.end(), b.pc) == m.breakpoint_pcs.end())
      m.breakpoint_pcs.push_back(b.pc);
    // Module 2, function 5 gives 131077.
    const uint32_t key = uint32_t{b.module} << 16 | b.function;
    if (std::find(m.breakpoint_functions.begin(), m.breakpoint_functions.end(), key) ==
        m.breakpoint_functions.end())
      m.breakpoint_functions.push_back(key);
  }
  m.debugger_involved = m.step_mode != StepMode::None || !m.breakpoints.empty();
}

void add_breakpoint(Machine& m, CodeLocation at) {
  m.breakpoints.insert(at);
  debugger_changed(m);
}

void clear_breakpoints(Machine& m) {
  m.breakpoints.clear();
  debugger_changed(m);
}

void start_step(Machine& m, StepMode mode) {
  m.step_mode = mode;
  if (!m.frames.empty()) {
    const CallFrame& f = m.frames.back();
    const CodeLocation at{f.module, f.function, f.pc};
    m.step_origin = DebugPoint{m.frames.size(), at, debug_line_of(m, at)};
  }
  debugger_changed(m);
}

uint32_t debug_line_of(const Machine& m, CodeLocation at) {
  const LinePairs* pairs = line_pairs(m, at.module, at.function);
  if (!pairs) return 0;
  auto it = std::upper_bound(pairs->begin(), pairs->end(), at.pc,
                             [](uint64_t pc, const std::pair<uint32_t, uint32_t>& e) { return pc < e.first; });
  return it == pairs->begin() ? 0 : std::prev(it)->second;
}

void check_debug_stop(Machine& m) {
  if (m.frames.empty() || m.in_debug_hook) return;
  const CallFrame& f = m.frames.back();
  const CodeLocation key{f.module, f.function, f.pc};
  if (!m.breakpoints.empty() && m.breakpoints.count(key)) return stop(m, key, "breakpoint");
  if (m.step_mode == StepMode::None || m.line_tables.empty()) return;
  const LinePairs* pairs = line_pairs(m, key.module, key.function);
  if (!pairs) return;
  auto it = std::lower_bound(pairs->begin(), pairs->end(), key.pc,
                             [](const std::pair<uint32_t, uint32_t>& e, uint64_t pc) { return e.first < pc; });
  // Steps stop just where a line entry begins, not in the middle of one.
  if (it == pairs->end() || it->first != key.pc) return;
  const uint32_t line = it->second;
  const uint64_t depth = m.frames.size();
  const DebugPoint& o = m.step_origin;
  // A later entry for the starting line in the same frame is no new stop, but a jump back to a
  // lower pc is, so a one-line loop stops on each pass.
  if (depth == o.depth && key.module == o.location.module && key.function == o.location.function &&
      o.location.pc < key.pc && line == o.line)
    return;
  // From depth 3, Over runs through depth 4 and deeper, while Out waits for depth 2 or less.
  if (m.step_mode == StepMode::Over && depth > o.depth) return;
  if (m.step_mode == StepMode::Out && depth >= o.depth) return;
  stop(m, key, "step");
}

}  // namespace vorara_max
