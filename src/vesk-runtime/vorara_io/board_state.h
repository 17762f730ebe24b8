// The board controller's shared record: the state kept under its state lock, the gate its
// threads post events through, and the link work done under that lock (opening, reset, the
// notification pump).
//
// Every field of BoardState is touched only with `state_mu` held; `closed` and the event gate
// are safe from any thread. A link belongs to one generation: the pump started with it stops
// as soon as the generation moves on (a reset, a new opening, or a break it found itself).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vesk-comm/comm.h"
#include "vesk-runtime/public_program.h"
#include "vesk-runtime/vorara_io.h"
#include "vorara/debug/access.h"
#include "vorara/debug/link.h"
#include "vorara/port_trace.h"

namespace vesk_runtime {

// The sink behind a gate: once the component closes it, no thread posts again.
class EventGate {
 public:
  explicit EventGate(vesk_comm::CommEventSink sink) : sink_(std::move(sink)) {}
  void post(vesk_comm::CommEvent e) {
    std::lock_guard lock(mu_);
    if (open_ && sink_) sink_(std::move(e));
  }
  void error(std::string text) { post(vesk_comm::event::Error{std::move(text)}); }
  void close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }

 private:
  std::mutex mu_;
  bool open_ = true;
  vesk_comm::CommEventSink sink_;
};

// A board's trace value as the JSON a script sees.
nlohmann::ordered_json trace_value_json(const vorara::TraceValue& v);

// Opens the serial transport of a board; tests put a scripted board behind a port name.
using SerialOpener =
    std::function<vesk_pal::Result<std::unique_ptr<vorara::debug::BoardTransport>>(std::string_view port, uint32_t baud)>;

struct BoardState {
  std::unique_ptr<PublicProgram> mini;  // the in-process public program, while it runs
  BoardConfig config;
  ProjectFiles project;
  std::string label;  // the serial port name or "虚拟MCU"
  std::optional<vorara::debug::PublicSession> session;
  std::optional<std::string> link_error;  // sticky until a reset
  std::optional<vorara::debug::BoardLink> link;
  std::optional<vorara::PortContract> contract;
  std::optional<BoardProgram> program;
  std::optional<std::string> program_error;  // a simulated program that did not build
  uint64_t generation = 0;
  uint16_t features = 0;  // bit 0 pin access, bit 1 public access
  bool started = false;   // this host downloaded and started the program on a real board
};

struct BoardShared {
  BoardShared(BoardConfig config, ProjectFiles files, vesk_comm::CommEventSink sink, bool force, SerialOpener serial)
      : events(std::move(sink)), force_simulate(force), open_serial(std::move(serial)) {
    state.config = std::move(config);
    state.project = std::move(files);
  }

  std::mutex state_mu;
  BoardState state;
  std::atomic<bool> closed{false};
  EventGate events;
  const bool force_simulate;
  const SerialOpener open_serial;

  std::mutex pending_mu;
  std::optional<BoardConfig> pending;

  // Pump threads, joined once they have ended (or all of them at shutdown).
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex workers_mu;
  std::vector<Worker> workers;
  void join_finished_workers();
  void join_all_workers();
};

// Under the state lock. An open link is success at once.
vesk_pal::Status open_board(const std::shared_ptr<BoardShared>& shared);
// Under the state lock: the public program stopped, the session closed, a board this host
// started restarted on its own, BYE, the link dropped.
void reset_board(BoardState& state);
// The thread body of "vorara-notify" for the link of `generation`.
void run_notification_pump(const std::shared_ptr<BoardShared>& shared, uint64_t generation);

}  // namespace vesk_runtime
