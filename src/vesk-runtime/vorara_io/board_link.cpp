// Opening a control's board link (the virtual MCU, a named serial port or the one board found on
// USB), the HELLO checks, the download and start of the program, and the reset that leaves a
// real board running its program without the host.
#include <pthread.h>

#include "board_state.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "vorara/debug/board.h"

namespace vesk_runtime {
namespace {

using namespace vorara::debug;
using vesk_pal::fail;

// Takes a BoardState from closed to connected and back. open_board keeps the link in a local
// variable until HELLO and any download have succeeded, and only then stores it and starts a
// notification thread. Each completed open and each reset raises st.generation, and the thread is
// given the number it was started under. Threads stay in workers until one of the two join methods
// collects them.
constexpr const char* kVirtualLabel = "虚拟MCU";
constexpr std::chrono::nanoseconds kAnswerTimeout = std::chrono::milliseconds(1500);

bool automatic_port(std::string_view port) {
  return port.empty() || port == "自动" || vesk_pal::ascii_iequals(port, "auto");
}

vesk_pal::Status download_and_start(BoardLink& link, const BoardProgram& program) {
  VESK_TRY(board_download(link, program.compiled.image));
  // Breakpoints are cleared between download and RUN, so the program does not start with an old
  // set.
  const uint8_t no_breakpoints[] = {0};
  VESK_TRY(link_transact(link, board_command::SET_BREAKPOINTS, no_breakpoints));
  VESK_TRY(link_transact(link, board_command::RUN, {}));
  return {};
}

}  // namespace

void BoardShared::join_finished_workers() {
  std::vector<Worker> ended;
  {
    std::lock_guard lock(workers_mu);
    for (auto it = workers.begin(); it != workers.end();) {
      // The thread sets done as its last act, so the join after the lock is released is short.
      if (it->done->load()) {
        ended.push_back(std::move(*it));
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Worker& w : ended) w.thread.join();
}

// Waits for threads that are still running too, so they must have a reason to end.
void BoardShared::join_all_workers() {
  std::vector<Worker> all;
  {
    std::lock_guard lock(workers_mu);
    all.swap(workers);
  }
  for (Worker& w : all) w.thread.join();
}

vesk_pal::Status open_board(const std::shared_ptr<BoardShared>& shared) {
  BoardState& st = shared->state;
  // An open board is left as it is, and no second thread is started.
  if (st.link) return {};
  const BoardConfig& config = st.config;
  // The contract says which ports the virtual MCU offers; one that cannot be read is empty.
  auto loaded = vorara::load_port_contract(st.project.contract);
  vorara::PortContract contract = loaded ? std::move(*loaded) : vorara::PortContract{};

  BoardLink link;
  std::string label;
  const std::string_view port = vesk_pal::trim_unicode(config.debug_port);
  // With device off the virtual MCU is used whatever port is named.
  if (!config.device || port == kVirtualLabel) {
    auto mcu = veskvm_sys::create_virtual_mcu(contract);
    if (!mcu) return fail(mcu.error());
    link.transport = std::move(*mcu);
    label = kVirtualLabel;
  } else {
    if (automatic_port(port))
      label = VESK_TRY(find_board_port());
    else
      label = std::string(port);
    link.transport = VESK_TRY(shared->open_serial(label, config.baud));
  }
  link.answer_timeout = kAnswerTimeout;

  // The lambda keeps an error in hello, so that the label and a hint can be added to it.
  auto hello = [&]() -> vesk_pal::Result<HelloInfo> {
    auto data = VESK_TRY(link_transact(link, board_command::HELLO, {}));
    return parse_hello_info(data);
  }();
  if (!hello) {
    std::string hint;
    if (label != kVirtualLabel && hello.error().find("没有应答") != std::string::npos)
      hint = "。板子没有按 VoraRa 调试协议应答：如果板上还是 V2 的 VoraRa 固件，用 Keil 工程 "
             "native/veskvm/port/stm32f103/keil 编译 VeskVM 固件烧进去；接 USART1 时检查波特率";
    return fail(vesk_pal::cat("连接 VoraRa 板子（", label, "）失败：", hello.error(), hint));
  }

  // Leftovers of an earlier program must not survive if the download below is skipped or fails.
  st.features = hello->features;
  st.contract = std::move(contract);
  st.program.reset();
  st.program_error.reset();
  st.started = false;

  if (!config.device || config.download_on_run) {
    auto program = build_board_program(st.project, config);
    if (!program) {
      // A simulated board still opens: its pins work, and program access and post report why.
      if (config.device) return fail(program.error());
      st.program_error = program.error();
    } else {
      // Simulated boards are checked too: a program that does not suit the HELLO answer fails the
      // open before anything is downloaded.
      if (auto ok = check_board_program(*hello, *program); !ok) return fail(vesk_pal::cat(label, "：", ok.error()));
      VESK_TRY(download_and_start(link, *program));
      // Only a real board is marked, so reset_board restarts the program on no other.
      st.started = config.device;
      // Must come before program is moved from on the next line.
      st.contract = program->contract;
      st.program = std::move(*program);
    }
  }

  st.link = std::move(link);
  st.label = std::move(label);
  const uint64_t generation = ++st.generation;
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Capturing shared by value keeps the BoardShared alive while the thread runs.
  std::thread pump([shared, generation, done] {
    pthread_setname_np(pthread_self(), "vorara-notify");
    run_notification_pump(shared, generation);
    done->store(true);
  });
  std::lock_guard lock(shared->workers_mu);
  shared->workers.push_back({std::move(pump), std::move(done)});
  return {};
}

// Closing is best effort: errors from the board are ignored, so the state is cleared even if it no
// longer answers.
void reset_board(BoardState& st) {
  st.mini.reset();
  st.link_error.reset();
  if (st.link) {
    BoardLink& link = *st.link;
    // The session is closed first, while the link is still there to carry the request.
    if (st.session) (void)close_public_session(link, *st.session);
    if (st.started) {
      (void)link_transact(link, board_command::STOP, {});
      // RUN is sent only if RELOAD succeeded. A board whose program was not started here gets none
      // of these commands, only BYE.
      if (link_transact(link, board_command::RELOAD, {})) (void)link_transact(link, board_command::RUN, {});
    }
    (void)link_transact(link, board_command::BYE, {});
    st.link.reset();
  }
  st.session.reset();
  st.started = false;
  st.program.reset();
  ++st.generation;
}

}  // namespace vesk_runtime
