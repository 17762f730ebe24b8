// frame_analysis: the static frame and slot needs of an image, from its call graph.
//
// The depth-first pass keeps its own work stack: a call chain may be as long as the function
// count (65,535), which must not depend on the native stack.
#include <algorithm>

#include "vorara/vbc.h"

namespace vorara {

namespace {

constexpr uint8_t kCall = static_cast<uint8_t>(Op::CALL);
constexpr uint8_t kDelay = static_cast<uint8_t>(Op::DELAY);
constexpr uint32_t kCap = 0xFFFE;

// Walks whole instructions from offset 0 and stops at the first one that does not decode.
template <class Visit>
void walk(const std::vector<uint8_t>& code, Visit&& visit) {
  size_t pos = 0;
  while (true) {
    const InstructionLength il = instruction_length(code, pos);
    if (!il.decodable) return;
    visit(pos);
    pos += il.length;
  }
}

struct Cost {
  uint32_t frames = 0;
  uint32_t slots = 0;
};

enum class State : uint8_t { NotVisited, InProgress, Done };

class Analysis {
 public:
  explicit Analysis(const VbcImage& image) : image_(image) {
    const size_t n = image.functions.size();
    calls_.resize(n);
    state_.assign(n, State::NotVisited);
    cost_.resize(n);
    for (size_t f = 0; f < n; ++f) {
      const auto& code = image.functions[f].code;
      auto& callees = calls_[f];
      walk(code, [&](size_t pos) {
        if (code[pos] == kCall) callees.push_back(static_cast<uint16_t>(code[pos + 1] | (code[pos + 2] << 8)));
        has_delay_ = has_delay_ || code[pos] == kDelay;
      });
      std::sort(callees.begin(), callees.end());
      callees.erase(std::unique(callees.begin(), callees.end()), callees.end());
    }
  }

  // Whether any function holds a DELAY at an instruction start.
  bool has_delay() const { return has_delay_; }

  // The cost of `root`, or none when a cycle or a missing callee is reachable from it.
  std::optional<Cost> cost_of(size_t root) {
    if (state_[root] == State::Done) return cost_[root];
    struct Entry {
      size_t function;
      size_t next = 0;
      Cost deepest;
    };
    std::vector<Entry> stack;
    stack.push_back({root, 0, {}});
    state_[root] = State::InProgress;
    while (!stack.empty()) {
      Entry& top = stack.back();
      const auto& callees = calls_[top.function];
      if (top.next < callees.size()) {
        const size_t callee = callees[top.next++];
        if (callee >= state_.size() || state_[callee] == State::InProgress) return std::nullopt;
        if (state_[callee] == State::Done) {
          absorb(top.deepest, cost_[callee]);
        } else {
          state_[callee] = State::InProgress;
          stack.push_back({callee, 0, {}});
        }
        continue;
      }
      const VbcFunction& f = image_.functions[top.function];
      const Cost own{1 + top.deepest.frames,
                     f.max_stack + static_cast<uint32_t>(f.local_types.size()) + top.deepest.slots};
      cost_[top.function] = own;
      state_[top.function] = State::Done;
      stack.pop_back();
      if (!stack.empty()) absorb(stack.back().deepest, own);
    }
    return cost_[root];
  }

 private:
  static void absorb(Cost& into, const Cost& c) {
    into.frames = std::max(into.frames, c.frames);
    into.slots = std::max(into.slots, c.slots);
  }

  const VbcImage& image_;
  std::vector<std::vector<uint16_t>> calls_;
  std::vector<State> state_;
  std::vector<Cost> cost_;
  bool has_delay_ = false;
};

}  // namespace

FrameFigures frame_analysis(const VbcImage& image) {
  const size_t n = image.functions.size();
  if (n == 0) return {0, 0};
  std::vector<size_t> roots{0};
  for (const auto& e : image.events) roots.push_back(e.handler);
  for (const auto& e : image.exports) roots.push_back(e.function);
  for (const auto& s : image.symbols)
    if (s.is_function) roots.push_back(s.index);

  Analysis analysis(image);
  Cost all, handlers, init;
  for (size_t root : roots) {
    if (root >= n) continue;
    const auto cost = analysis.cost_of(root);
    if (!cost) return {kUnboundedFrames, kUnboundedFrames};
    all.frames = std::max(all.frames, cost->frames);
    all.slots = std::max(all.slots, cost->slots);
    if (root == 0) {
      init = *cost;
    } else {
      handlers.frames = std::max(handlers.frames, cost->frames);
      handlers.slots = std::max(handlers.slots, cost->slots);
    }
  }
  // A module initialisation suspended in DELAY leaves its frames in place while a handler runs.
  Cost result = all;
  if (analysis.has_delay()) result = {init.frames + handlers.frames, init.slots + handlers.slots};
  return {static_cast<uint16_t>(std::min(result.frames, kCap)),
          static_cast<uint16_t>(std::min(result.slots, kCap))};
}

}  // namespace vorara
