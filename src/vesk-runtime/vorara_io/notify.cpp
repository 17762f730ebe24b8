// The notification pump of an open board link ("vorara-notify"): it keeps the public session's
// lease, reads the link when no request does, turns the board's read requests and program
// faults into component events, and finds a broken link. It holds the state lock for one turn
// at a time and posts its events after letting go of it.
#include <chrono>
#include <thread>

#include "board_state.h"
#include "vorara/debug/board.h"

namespace vesk_runtime {

using nlohmann::ordered_json;
using namespace vorara::debug;

ordered_json trace_value_json(const vorara::TraceValue& v) {
  switch (v.type) {
    case vorara::StaticType::Bool: return v.boolean;
    case vorara::StaticType::Int:
    case vorara::StaticType::I32: return v.integer;
    case vorara::StaticType::F32: return static_cast<double>(v.f32);
    case vorara::StaticType::Float: return v.f64;
    default: return nullptr;
  }
}

namespace {

constexpr auto kPollTimeout = std::chrono::milliseconds(5);
constexpr auto kTurnPause = std::chrono::milliseconds(2);

// One turn under the lock; false when the pump is done. Events go to `out`.
bool pump_turn(BoardState& st, uint64_t generation, std::vector<vesk_comm::CommEvent>& out) {
  if (st.generation != generation || !st.link) return false;
  if (st.session) {
    if (auto beat = public_heartbeat(*st.link, *st.session); !beat)
      st.link_error = "公开访问会话失效：" + beat.error() + "。请先断开，再重新连接";
    if (!st.link) return false;
  }
  if (st.link->events.empty()) {
    if (auto polled = poll_link(*st.link, kPollTimeout); !polled) {
      out.push_back(vesk_comm::event::Error{"VoraRa 板子（" + st.label + "）断开了：" + polled.error()});
      st.link.reset();
      st.link_error = "链路中断，之前的操作结果可能未知：" + polled.error() + "。请先断开，再重新连接";
      ++st.generation;
      return true;
    }
  }
  for (LinkEvent& e : pop_events(*st.link)) {
    if (e.kind == LinkEvent::Kind::Print) {
      if (!st.contract) continue;
      auto request = vorara::parse_port_trace(*st.contract, e.text);
      if (!request || request->verb != "read") continue;
      ordered_json args = ordered_json::array();
      for (const vorara::TraceValue& v : request->args) args.push_back(trace_value_json(v));
      out.push_back(vesk_comm::event::Port{request->port, std::move(args)});
    } else if (e.kind == LinkEvent::Kind::Fault) {
      out.push_back(vesk_comm::event::Error{
          fault_message(e.fault, st.program ? &st.program->compiled.program.debug : nullptr)});
      if (st.link) (void)link_transact(*st.link, board_command::RESET, {});
    }
  }
  return true;
}

}  // namespace

void run_notification_pump(const std::shared_ptr<BoardShared>& shared, uint64_t generation) {
  for (;;) {
    std::vector<vesk_comm::CommEvent> out;
    bool more;
    {
      std::lock_guard lock(shared->state_mu);
      more = pump_turn(shared->state, generation, out);
    }
    for (vesk_comm::CommEvent& e : out) shared->events.post(std::move(e));
    if (!more) return;
    std::this_thread::sleep_for(kTurnPause);
  }
}

}  // namespace vesk_runtime
