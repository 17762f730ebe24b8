// The board controller end to end: a simulated board (the virtual MCU behind the link, and the
// in-process public program), a "serial" board that is a virtual MCU watched frame by frame
// (refused and failed commands, configuration changes, faults and their RESET, a lost link),
// and a fake board behind a socat pty that is unplugged.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "events.h"
#include "peer_process.h"
#include "vesk-runtime/board_controller.h"
#include "veskvm-sys/transport.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/debug/board.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vorara_io_test::Events;
namespace dbg = vorara::debug;

const std::string kBoards = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/boards";

// Folds both outcomes into one string, so a step can be compared with a single literal: a result
// becomes its compact JSON ("null" when there is none), a failure becomes "error: " and the
// message.
std::string call(vesk_comm::CommComponent& c, std::string_view method, ordered_json args = ordered_json::array()) {
  std::vector<ordered_json> a(args.begin(), args.end());
  auto r = c.call_method(method, a);
  return r ? r->dump() : "error: " + r.error();
}

// A control folder of its own under the test's temp folder.
std::string control_dir(const std::string& name, const std::string& program, const std::string& ports) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("controller_" + name);
  fs::create_directories(dir);
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before a controller reads them. The folder is reused between runs and the files are
  // overwritten, so each test needs its own name.
  std::ofstream(dir / "main.vpy", std::ios::binary) << program;
  std::ofstream(dir / "ports.fm", std::ios::binary) << ports;
  return dir.string();
}

vesk_runtime::BoardControllerOptions options_for(const std::string& dir) {
  vesk_runtime::BoardControllerOptions o;
  o.files = vesk_runtime::make_project_files(dir, dir, "");
  return o;
}

// Polls a method until it gives `want` (the board runs its handlers on its own time).
bool eventually(vesk_comm::CommComponent& c, std::string_view method, ordered_json args, const std::string& want) {
  // Gives up after 200 tries with 10 ms between them, about two seconds plus the time of the
  // calls. An error counts as "not yet" too, so the method polled must be one that can be repeated
  // without effect, such as program_get.
  for (int i = 0; i < 200; ++i) {
    if (call(c, method, args) == want) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(BoardController, SimulatedBoardPinsEventsAndPoints) {
  Events ev;
  auto c = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}}, options_for(kBoards + "/blink"), ev.sink());
  c->start();
  // The steps share one board and run in order. ticks has to read 0 early on because the only
  // accepted post of "tick" comes near the end; the posts with a surplus value or an unknown name
  // before it must not reach the handler.
  const std::vector<std::tuple<const char*, ordered_json, std::string>> steps = {
      {"io_write", {"pb2", true}, R"({"simulated":true})"},
      {"io_write", {"PB2", 0}, R"({"simulated":true})"},
      {"io_write", {"pb2", 2}, "error: 引脚只能写 0/1 或 True/False，不能写 2"},
      {"io_write", {"PD1", 1}, "error: 没有引脚 PD1：写 PA0–PA10、PB0–PB2、PB5–PB15、PC13 这样的名字（docs/vorara/README.md）"},
      {"io_read", {"pc13"}, "0"},
      // A pin the board keeps for itself is refused by the board; the link stays.
      {"io_write", {"pa11", 1}, "error: " + dbg::device_error_text(40)},
      {"program_get", {"ticks"}, R"({"kind":"variable","value":0})"},
      {"program_set", {"ticks", 1}, "error: ticks 是只读变量"},
      {"program_get", {"nope"}, "error: 没有公开符号 nope"},
      {"program_get", ordered_json::array(), "error: 缺少公开名字"},
      {"program_call", {"ticks", 1}, "error: 调用参数必须是列表"},
      {"program_call", {"ticks", ordered_json::array()}, "error: 函数或参数数量不符"},
      {"program_get", {"ticks", 1, 2}, "error: program 请求或参数不符"},
      {"post", {"tick", 1}, "error: 事件 tick 只有没有参数，给了 1 个值"},
      {"post", {"tick", ordered_json::array(), {{"x", 1}}}, "error: 事件 tick 没有参数 x（没有参数）"},
      {"post", {"tock"}, "error: 没有事件 tock（有：tick）"},
      {"post", {"tick"}, "null"},
      {"reset", ordered_json::array(), "error: VoraRa 控制器没有方法 reset"},
  };
  for (const auto& [method, args, want] : steps) EXPECT_EQ(call(*c, method, args), want) << method << args.dump();
  // post returns before the handler has run, so the new count has to be polled for.
  EXPECT_TRUE(eventually(*c, "program_get", {"ticks"}, R"({"kind":"variable","value":1})"));
  // The handler wrote io.led: a write is no read request, so nothing was posted.
  EXPECT_EQ(ev.copy(), std::vector<std::string>{});

  EXPECT_EQ(call(*c, "disconnect"), "null");
  // No connect is needed after a disconnect: this call opens the board again, and ticks is back at
  // 0 rather than 1.
  EXPECT_EQ(call(*c, "program_get", {"ticks"}), R"({"kind":"variable","value":0})");  // downloaded afresh
  c->shutdown();
  // A repeated shutdown has to be harmless.
  c->shutdown();
  EXPECT_EQ(call(*c, "connect"), "error: VoraRa 控制器已经关闭");
  // Unlike connect, a configuration change on a closed controller is not an error.
  EXPECT_EQ(call(*c, "_configure", ordered_json::array({ordered_json{{"debug_mode", "device"}}})), "null");
}

TEST(BoardController, EventArgumentsBySlot) {
  // The handler copies its arguments into globals that pub exposes for reading, which is how the
  // test sees the values that reached the board.
  const std::string dir = control_dir("events",
                                      "from vorara import event, f32\n"
                                      "seen_level = 0\n"
                                      "seen_gain = f32(0.0)\n"
                                      "@event(\"set\")\n"
                                      "def on_set(level: int, gain: f32):\n"
                                      "    global seen_level, seen_gain\n"
                                      "    seen_level = level\n"
                                      "    seen_gain = gain\n"
                                      "pub = {\"seen_level\": \"r\", \"seen_gain\": \"r\"}\n",
                                      "Ports:\n    version = 0\n    Event set:\n        id = 7\n        params:\n"
                                      "            \"level\":\n                type = int\n"
                                      "            \"gain\":\n                type = f32\n");
  Events ev;
  auto c = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}}, options_for(dir), ev.sink());
  // Values follow the event name directly, or come as a list by position and then an object by
  // name. The rows that give level twice or an unknown speed also lack gain, so they show that
  // those mistakes are reported before a missing parameter.
  const std::vector<std::pair<ordered_json, std::string>> refused = {
      {{"set", 1, 2.0, 3}, "事件 set 只有参数 level、gain，给了 3 个值"},
      {{"set", {1}, {{"level", 2}}}, "事件 set 的参数 level 给了两次"},
      {{"set", 1}, "事件 set 缺少参数 gain（参数 level、gain）"},
      {{"set", 1.5, 2}, "事件 set 的参数 level 要是 int，给的是 1.5"},
      {{"set", {1}, {{"speed", 2}}}, "事件 set 没有参数 speed（参数 level、gain）"},
  };
  for (const auto& [args, want] : refused) EXPECT_EQ(call(*c, "post", args), "error: " + want) << args.dump();
  // level is filled by position and gain by name: -3 goes to the first slot, 2.5 to the second.
  // 2.5 is exact as f32, so it reads back unchanged.
  EXPECT_EQ(call(*c, "post", {"set", {-3}, {{"gain", 2.5}}}), "null");
  EXPECT_TRUE(eventually(*c, "program_get", {"seen_level"}, R"({"kind":"variable","value":-3})"));
  EXPECT_EQ(call(*c, "program_get", {"seen_gain"}), R"({"kind":"variable","value":2.5})");
  c->shutdown();
}

TEST(BoardController, FaultPlacedByTheHostsLinesAndReadRequests) {
  Events ev;
  auto c = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}}, options_for(kBoards + "/fault"), ev.sink());
  c->start();  // the program file exists: the start thread opens the board
  ASSERT_TRUE(ev.wait_for(1));
  EXPECT_EQ(ev.copy()[0], "Error: VoraRa 程序故障：ZeroDivisionError（ZERO_DIV）在 <module> 第 2 行");
  c->shutdown();

  // The endless loop reads io.led again after each delay, so the test can wait for more than one
  // event from a single program.
  const std::string dir = control_dir("reads", "from vorara import delay\nwhile True:\n    if io.led:\n        pass\n    delay(50)\n",
                                      "Ports:\n    version = 0\n    State io.led:\n        id = 1\n        type = bool\n"
                                      "        access = readwrite\n");
  Events reads;
  auto r = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}}, options_for(dir), reads.sink());
  // This controller is never started; connect alone opens the board and runs the program.
  EXPECT_EQ(call(*r, "connect"), "null");
  ASSERT_TRUE(reads.wait_for(2));
  EXPECT_EQ(reads.copy()[0], "Port io.led []");
  r->shutdown();
}

TEST(BoardController, ContractBeyondThePortCap) {
  std::string ports = "Ports:\n    version = 0\n";
  // 38 events with distinct ids, one more than the board takes. The controller is still created,
  // and the contract is refused when the board is opened.
  for (int i = 1; i <= 38; ++i) ports += "    Event e" + std::to_string(i) + ":\n        id = " + std::to_string(i) + "\n";
  Events ev;
  auto c = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}},
                                                 options_for(control_dir("cap", "x = 0\n", ports)), ev.sink());
  EXPECT_EQ(call(*c, "connect"), "error: 端口契约有 38 个端口，VeskVM 板子最多 37 个");
  c->shutdown();
}

// A "serial" board: a virtual MCU whose frames from the host are recorded by kind; it can
// stop answering or break.
struct Probe {
  // Guards kinds, which the controller's threads fill through write while the test thread counts.
  std::mutex mu;
  std::vector<uint8_t> kinds;
  // Both are flipped by the test while the board is in use. mute lets writes succeed but leaves
  // them unanswered; broken makes reads fail and does not touch writes.
  std::atomic<bool> mute{false}, broken{false};
  std::atomic<int> openings{0};
  std::vector<uint8_t> preload;  // an image the board runs before the host comes
  size_t count(uint8_t kind) {
    std::lock_guard lock(mu);
    return static_cast<size_t>(std::count(kinds.begin(), kinds.end(), kind));
  }
};

// Stands between the controller and a virtual MCU. It owns the MCU but only refers to the Probe,
// which therefore has to outlive the controller; the test declares the Probe first for that
// reason.
class ProbedBoard final : public dbg::BoardTransport {
 public:
  ProbedBoard(std::unique_ptr<dbg::BoardTransport> mcu, Probe& probe) : mcu_(std::move(mcu)), probe_(probe) {}
  vesk_pal::Status write(std::span<const uint8_t> bytes) override {
    {
      std::lock_guard lock(probe_.mu);
      // A frame starts with 'V', 'P' and its kind. Only the start of each write is looked at, so a
      // frame is counted when it begins a write. Recording comes before the mute check, so frames
      // sent to a silent board count too.
      if (bytes.size() >= 3 && bytes[0] == 'V' && bytes[1] == 'P') probe_.kinds.push_back(bytes[2]);
    }
    if (probe_.mute) return {};
    return mcu_->write(bytes);
  }
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) override {
    if (probe_.broken) return vesk_pal::fail("设备被拔掉了");
    if (probe_.mute) {
      // Waiting out the timeout keeps the caller's polling at its normal pace; returning at once
      // would make it spin. Zero bytes means that nothing arrived, which is not an error.
      std::this_thread::sleep_for(timeout);
      return size_t{0};
    }
    return mcu_->read(buffer, timeout);
  }

 private:
  std::unique_ptr<dbg::BoardTransport> mcu_;
  Probe& probe_;
};

vesk_runtime::BoardControllerOptions probed_options(const std::string& dir, Probe& probe) {
  auto o = options_for(dir);
  const std::string contract = o.files.contract;
  // The closure outlives this function, so it keeps its own copy of the contract path and refers
  // to the probe. Each opening builds a new virtual MCU, so pin levels start again from 0, which
  // the test uses to tell a reopened link from a kept one.
  o.open_serial = [&probe, contract](std::string_view port, uint32_t) -> vesk_pal::Result<std::unique_ptr<dbg::BoardTransport>> {
    // The match is exact, while the test configures " COM7 ", so the controller has to trim the
    // port name.
    if (port != "COM7") return vesk_pal::fail("串口：打不开 " + std::string(port));
    ++probe.openings;
    auto c = vorara::load_port_contract(contract);
    auto mcu = veskvm_sys::create_virtual_mcu(*c);
    if (!mcu) return vesk_pal::fail(mcu.error());
    // The preload is downloaded and started over a temporary link, and the transport is then moved
    // into the ProbedBoard. These frames go past the probe, so its counts hold only what the
    // controller sent.
    dbg::BoardLink link;
    link.transport = std::move(*mcu);
    if (!probe.preload.empty()) {
      EXPECT_TRUE(dbg::board_download(link, probe.preload));
      EXPECT_TRUE(dbg::link_transact(link, dbg::board_command::RUN, {}));
    }
    return std::unique_ptr<dbg::BoardTransport>(std::make_unique<ProbedBoard>(std::move(link.transport), probe));
  };
  return o;
}

TEST(BoardController, DeviceBoardCommandsConfigurationAndFaults) {
  const std::string ports = "Ports:\n    version = 0\n    Event boom:\n        id = 3\n";
  const std::string dir = control_dir("device", "x = 1\npub = {\"x\": \"r\"}\n", ports);
  // The board runs another program than main.vpy, one that divides by zero on "boom".
  auto contract = vorara::parse_port_contract_fm(ports);
  ASSERT_TRUE(contract);
  // z is 0 when "boom" arrives, so the handler's floor division faults. The contract is the one
  // the host uses, so both sides agree on the event although the programs differ.
  auto board_program = vorara::compile_program(
      "from vorara import event\nz = 0\n@event(\"boom\")\ndef on_boom():\n    global z\n    z = 1 // z\n", "board.vpy",
      *contract, vorara::mini_profile());
  ASSERT_TRUE(board_program);
  Probe probe;
  probe.preload = board_program->image;
  Events ev;
  const ordered_json props = {{"debug_mode", "device"}, {"debug_port", " COM7 "}};
  auto c = vesk_runtime::create_board_controller(props, probed_options(dir, probe), ev.sink());
  c->start();  // device mode without download_on_run: not opened at start
  // A device board answers a write with null, where a simulated one says {"simulated":true}.
  EXPECT_EQ(call(*c, "io_write", {"pb2", 1}), "null");
  EXPECT_EQ(probe.openings, 1);
  EXPECT_EQ(probe.count(dbg::board_command::DOWNLOAD_BEGIN), 0u);
  EXPECT_EQ(call(*c, "io_write", {"pa11", 1}), "error: " + dbg::device_error_text(40));
  // x is public in the host's main.vpy, but the board runs another image. Pins and events work
  // without a matching program; access by public name does not.
  EXPECT_EQ(call(*c, "program_get", {"x"}),
            "error: 板上程序与当前 main.vpy 不一致：public program SHA256 mismatch。请启用“运行时下载程序”后重新连接");

  // Without a program of its own the host places a fault by function and offset, then resets
  // the board.
  EXPECT_EQ(call(*c, "post", {"boom"}), "null");
  ASSERT_TRUE(ev.wait_for(1));
  // Function index and offset depend on the compiled code, so only their form is checked.
  EXPECT_TRUE(std::regex_match(ev.copy()[0], std::regex("Error: VoraRa 程序故障：ZeroDivisionError（ZERO_DIV）在函数 \\d+ 偏移 \\d+")))
      << ev.copy()[0];
  // The RESET may be sent after the event is posted, so it gets up to about a second. The check
  // that follows wants exactly one.
  for (int i = 0; i < 100 && probe.count(dbg::board_command::RESET) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(probe.count(dbg::board_command::RESET), 1u);

  // The same configuration keeps the link; another baud rate reopens it at the next call.
  EXPECT_EQ(call(*c, "_configure", ordered_json::array({props})), "null");
  // The 1 written before the fault is still there: this is the same virtual MCU, and its pin
  // outlived the RESET. A reopened link would read 0, as it does after the baud rate changes.
  EXPECT_EQ(call(*c, "io_read", {"pb2"}), "1");
  EXPECT_EQ(probe.openings, 1);
  ordered_json slower = props;
  slower["baud_rate"] = 9600;
  EXPECT_EQ(call(*c, "_configure", ordered_json::array({slower})), "null");
  EXPECT_EQ(call(*c, "io_read", {"pb2"}), "0");
  EXPECT_EQ(probe.openings, 2);
  // The old link was closed with a BYE before the new one was opened.
  EXPECT_EQ(probe.count(dbg::board_command::BYE), 1u);
  EXPECT_EQ(probe.count(dbg::board_command::STOP), 0u);  // this host started nothing

  // A board that stops answering is dropped, and the message names it.
  probe.mute = true;
  EXPECT_EQ(call(*c, "io_write", {"pb2", 1}), "error: VoraRa 板子（COM7）：设备没有应答（检查串口、波特率与固件）");
  probe.mute = false;
  // After a silent board the next call opens a new link by itself, with no disconnect, and the
  // timeout posted no event.
  EXPECT_EQ(call(*c, "io_write", {"pb2", 1}), "null");
  EXPECT_EQ(probe.openings, 3);

  // A link that breaks under the pump: one event, then every program access says so.
  probe.broken = true;
  // wait_for counts from the start of the test: the first event was the fault, the second is the
  // break.
  ASSERT_TRUE(ev.wait_for(2));
  EXPECT_EQ(ev.copy()[1], "Error: VoraRa 板子（COM7）断开了：设备被拔掉了");
  const std::string broken = "error: 链路中断，之前的操作结果可能未知：设备被拔掉了。请先断开，再重新连接";
  // Unlike after the silent board, program access does not reopen a broken link. The outcome of
  // earlier operations may be unknown, so the error repeats until a disconnect.
  EXPECT_EQ(call(*c, "program_get", {"x"}), broken);
  EXPECT_EQ(call(*c, "program_call", {"x", ordered_json::array()}), broken);
  // The flag is shared by every board opened through this probe, so it has to be cleared before
  // the link is opened again.
  probe.broken = false;
  EXPECT_EQ(call(*c, "disconnect"), "null");
  EXPECT_EQ(call(*c, "io_read", {"pb2"}), "0");
  c->shutdown();
  // The refused calls, the timeout and the shutdown added no events.
  EXPECT_EQ(ev.copy().size(), 2u);
}

TEST(BoardController, DownloadToAFakeBoardOnAPtyThenUnplugged) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/vorara-pty-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("TOLVA_COM_DIR", dir.c_str(), 1);
  const std::string blink = kBoards + "/blink";
  // socat creates the pty under the name COM9 and joins it to the standard input and output of the
  // fake board, so the controller opens it like a serial port.
  tolva_test::ChildProcess socat({"socat", "pty,raw,echo=0,link=" + dir + "/COM9",
                                  "EXEC:" + std::string(TOLVA_BIN_DIR) + "/tolva-mcu device --ports " + blink +
                                      "/ports.fm --stdio"});
  // The link appears only once socat is running; opening the port earlier would fail. The wait
  // ends after about five seconds either way, and the calls below then report the missing port.
  for (int i = 0; i < 500 && !fs::exists(dir + "/COM9"); ++i) std::this_thread::sleep_for(10ms);
  Events ev;
  auto c = vesk_runtime::create_board_controller(
      {{"debug_mode", "device"}, {"debug_port", "COM9"}, {"download_on_run", "true"}}, options_for(blink), ev.sink());
  c->start();
  EXPECT_EQ(call(*c, "program_get", {"ticks"}), R"({"kind":"variable","value":0})");
  EXPECT_EQ(call(*c, "post", {"tick"}), "null");
  EXPECT_TRUE(eventually(*c, "program_get", {"ticks"}, R"({"kind":"variable","value":1})"));
  // Ending socat takes the pty away under the open link, which the controller sees as an unplugged
  // board.
  socat.stop();
  ASSERT_TRUE(ev.wait_for(1));
  // rfind with position 0 tests for a prefix; the reason after it comes from the system and is not
  // fixed.
  EXPECT_EQ(ev.copy()[0].rfind("Error: VoraRa 板子（COM9）断开了：", 0), 0u) << ev.copy()[0];
  EXPECT_EQ(call(*c, "program_get", {"ticks"}).rfind("error: 链路中断，之前的操作结果可能未知：", 0), 0u);
  c->shutdown();
  EXPECT_EQ(ev.copy().size(), 1u);
  fs::remove_all(dir);
}

TEST(BoardController, MadeAsTheBodyMakesIt) {
  vesk_runtime::BoardComponentSetup setup;
  setup.files = [](const ordered_json&) { return vesk_runtime::make_project_files("", kBoards + "/counter", ""); };
  // Overrides the "device" mode in the properties below, which name no port to open.
  setup.force_simulate = true;
  vesk_runtime::register_board_component(setup);
  Events ev;
  auto c = vesk_comm::make_comm_component("VoraRa", {{"debug_mode", "device"}, {"profile", "mini"}}, ev.sink());
  ASSERT_TRUE(c);
  c->start();
  // Forced to simulate, the small program is served in process.
  EXPECT_EQ(call(*c, "program_call", {"add", {2, 3}}), "5");
  // Profile names are case sensitive. _configure accepts the wrong one, and the error appears at
  // the next call that needs the program.
  EXPECT_EQ(call(*c, "_configure", ordered_json::array({ordered_json{{"profile", "Mini"}}})), "null");
  EXPECT_EQ(call(*c, "program_get", {"counter"}), "error: 没有档位 Mini");
  c->shutdown();
  // The registration is process-wide, so it is taken back for the tests that follow; a null
  // factory removes the name, and making the component then gives null.
  vesk_comm::register_comm_component("VoraRa", nullptr);
  EXPECT_FALSE(vesk_comm::make_comm_component("VoraRa", ordered_json::object(), {}));
}

}  // namespace
