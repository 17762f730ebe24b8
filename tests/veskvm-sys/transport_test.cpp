// The board transports against the host's BoardLink: the virtual MCU in process, and a fake
// board (tolva-mcu device) behind a socat pty through the serial transport; then the
// tolva-mcu tool end to end.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "peer_process.h"
#include "run_program.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "vm_fixture.h"
#include "vorara/debug/board.h"
#include "vorara/debug/link.h"

namespace {

using namespace vvm_test;
using namespace std::chrono_literals;
namespace bc = vorara::debug::board_command;
namespace dbg = vorara::debug;

const std::string kPortsFile = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/mcu/ports.fm";

// EXPECT is used because ASSERT cannot return from a function with a value. A failed load gives an
// empty contract, so the caller goes on with no ports.
vorara::PortContract fixture_contract() {
  auto c = vorara::load_port_contract(kPortsFile);
  EXPECT_TRUE(c) << (c ? "" : c.error());
  return c ? std::move(*c) : vorara::PortContract{};
}

// Takes all pending events off the link, so events of other kinds are dropped here and cannot be
// looked at later.
std::vector<std::string> prints(dbg::BoardLink& link) {
  std::vector<std::string> out;
  for (auto& e : dbg::pop_events(link))
    if (e.kind == dbg::LinkEvent::Kind::Print) out.push_back(e.text);
  return out;
}

// Polls until `count` texts arrived or a second passed.
std::vector<std::string> wait_prints(dbg::BoardLink& link, size_t count) {
  // The batch that reaches the count is kept whole, so the result can be longer than asked, and
  // after a timeout it is shorter. Callers compare the full list, which catches both.
  std::vector<std::string> all;
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (all.size() < count && std::chrono::steady_clock::now() < until) {
    EXPECT_TRUE(dbg::poll_link(link, 10ms));
    for (auto& p : prints(link)) all.push_back(p);
  }
  return all;
}

TEST(transport, VirtualMcuRunsADownloadedProgram) {
  const auto contract = fixture_contract();
  auto mcu = create_virtual_mcu(contract);
  ASSERT_TRUE(mcu) << mcu.error();
  // Taken before the transport moves into the link. The move hands over ownership but leaves the
  // object where it is, so the pointer holds as long as the link keeps its transport.
  VirtualMcu* board = mcu->get();
  dbg::BoardLink link;
  link.transport = std::move(*mcu);
  auto hello = dbg::link_transact(link, bc::HELLO, {});
  ASSERT_TRUE(hello) << hello.error();
  auto info = dbg::parse_hello_info(*hello);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ports.size(), contract.ports.size());

  // Reads of a port never written give the default of its type; a call port with a result
  // answers its own table entry, which only writes of data ports fill.
  const Bytes image = compile(R"(from vorara import delay
t = io.temp
r = pump.start(3)
io.led = True
delay(5)
io.led = not io.led
)",
                              contract);
  ASSERT_TRUE(dbg::board_download(link, image));
  ASSERT_TRUE(dbg::link_transact(link, bc::RUN, {}));
  EXPECT_EQ(wait_prints(link, 5), (std::vector<std::string>{"read io.temp -> 0x00000000", "call pump.start 3 -> 0",
                                                            "write io.led 1", "read io.led -> 1", "write io.led 0"}));
  // The port table keeps the last value written, here the 0 that came from negating the 1 read
  // back.
  EXPECT_EQ(board->ports().value("io.led"), (PortValue{vvm_type::kBool, 0}));
  // Reading io.temp gave a default but stored nothing, so the port still has no value.
  EXPECT_FALSE(board->ports().value("io.temp"));

  // Failures of the link: a device status becomes its text.
  const uint8_t pa13[2] = {13, 1};
  auto refused = dbg::link_transact(link, bc::IO_WRITE, pa13);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "板子不让主机用这个引脚（USB、SWD、JTAG 等保留引脚，或者没有这个引脚）");

  // A zero timeout still runs one slice and returns what it produced.
  uint8_t buf[64];
  // No output is waiting here, which counts as a successful read of 0 bytes and not as an error.
  auto n = board->read(std::span<uint8_t>(buf, sizeof buf), 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u);
}

TEST(transport, VirtualMcuLimitsAndTexts) {
  // 38 ports are one above the limit; dropping the last one below tests the limit itself, 37.
  vorara::PortContract many;
  for (uint16_t id = 1; id <= 38; ++id) {
    vorara::PortEntry p;
    p.id = id;
    p.name = vesk_pal::cat("p", id, ".v");
    p.kind = vorara::PortKind::State;
    p.value_type = vorara::StaticType::Int;
    p.access = vorara::PortAccess::Read;
    ASSERT_TRUE(vorara::add_port(many, p));
  }
  auto refused = create_virtual_mcu(many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "端口契约有 38 个端口，VeskVM 板子最多 37 个");
  many.ports.pop_back();
  EXPECT_TRUE(create_virtual_mcu(many));

  const float one = 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &one, 4);
  // Floats are shown as their raw bits, so texts compare exactly without rounding: 1.0f is
  // 0x3f800000. NaN is the exception and is shown by name.
  EXPECT_EQ(port_value_text({vvm_type::kF32, bits}), "0x3f800000");
  EXPECT_EQ(port_value_text({vvm_type::kF64, f64_word(1.0)}), "0x3ff0000000000000");
  EXPECT_EQ(port_value_text({vvm_type::kF64, f64_word(NAN)}), "nan");
  EXPECT_EQ(port_value_text({vvm_type::kI32, i32_word(-7)}), "-7");
  EXPECT_EQ(port_value_text({vvm_type::kBool, 1}), "1");
}

TEST(transport, HostHelpersOverACore) {
  const Bytes image = compile("n = 0\ndef twice(x: int) -> int:\n    return 2 * x\npub = {\"n\": \"rw\", \"twice\": \"call\"}\n");
  auto sym = find_public_symbol(image, "twice");
  ASSERT_TRUE(sym) << sym.error();
  EXPECT_TRUE(sym->is_function);
  auto missing = find_public_symbol(image, "thrice");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "没有公开符号 thrice");
  EXPECT_EQ(find_public_symbol(Bytes(10, 0), "n").error(), "BAD_MAGIC：不是 VBC 文件");

  Vm vm;
  // Function 1 is given as raw bytes: two five-byte constants of 0 at offsets 0 and 5, then the
  // division at 10, which is the pc the fault reports below.
  ASSERT_EQ(vm.load("func\n  RET\nend\nfunc result=int\n  .bytes 08 00 00 00 00 08 00 00 00 00 33\n  RET\nend\n"), 0);
  vvm_start(&vm.core);
  EXPECT_EQ(run_status(&vm.core, 1000), 0);
  EXPECT_FALSE(fault_info(&vm.core));
  uint64_t out;
  // The fault inside the called function comes back as -2, and the details stay in the core for
  // fault_info.
  EXPECT_EQ(vvm_call(&vm.core, 1, nullptr, 0, 100, &out), -2);  // 0 // 0
  const auto f = fault_info(&vm.core);
  ASSERT_TRUE(f);
  EXPECT_EQ(dbg::debug_text(f), "Some(FaultInfo { fault: ZeroDiv, func: 1, pc: 10, import: None, host_code: 0 })");
  // The fault outlasts the call: running the core again reports 3 instead of going on.
  EXPECT_EQ(run_status(&vm.core, 10), 3);

  // A board's verdict on an image it lacks a port for, in the host's words.
  const auto contract = fixture_contract();
  const Bytes led = compile("io.led = True\n", contract);
  std::vector<BoardPort> none;
  // A value here is a refusal and an empty result means the board would accept the image, hence
  // the opposite checks for no ports and for the matching port.
  const auto verdict = board_load_check(led, none, kMini);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->display(), "UNBOUND_PORT：端口 1 没有绑定");
  // Relies on the port with id 1, io.led, being the first entry of the fixture file.
  const std::vector<BoardPort> ports = {{1, vorara::port_signature_hash(contract.ports[0])}};
  EXPECT_FALSE(board_load_check(led, ports, kMini));
}

using Child = tolva_test::ChildProcess;

// A fake board on a pty: socat runs `tolva-mcu device --stdio` behind the link COM9.
struct FakeBoard {
  std::string dir;
  std::unique_ptr<Child> socat;
  FakeBoard() {
    char tmpl[] = "/tmp/vvm-pty-XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    dir = mkdtemp(tmpl);
    // Set before any port is opened, so that the name COM9 leads to the link socat makes in this
    // directory. It applies to the whole process.
    setenv("TOLVA_COM_DIR", dir.c_str(), 1);
    socat = std::make_unique<Child>(std::vector<std::string>{
        "socat", "pty,raw,echo=0,link=" + dir + "/COM9",
        "EXEC:" + std::string(TOLVA_BIN_DIR) + "/tolva-mcu device --ports " + kPortsFile + " --stdio"});
    // socat makes the link some time after it starts. The wait ends after about 5 s at the latest,
    // and the test then checks that the link exists.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir + "/COM9"); ++i) std::this_thread::sleep_for(10ms);
  }
  ~FakeBoard() {
    // The child is stopped before its directory goes, since its link lives there.
    socat.reset();
    std::filesystem::remove_all(dir);
  }
  std::string port() const { return dir + "/COM9"; }
};

TEST(transport, SerialTransportToAFakeBoardOnAPty) {
  FakeBoard fake;
  ASSERT_TRUE(std::filesystem::exists(fake.port()));
  auto serial = open_serial_transport("COM9", 115200);
  ASSERT_TRUE(serial) << serial.error();
  dbg::BoardLink link;
  link.transport = std::move(*serial);
  // Garbage on the line first: the board drops it and answers the frame that follows.
  const Bytes garbage = {'V', 'V', 0x00, 'P', 0xFF, 'V', 'P', 9, 0xFF, 0xFF, 1, 2, 3};
  // Part of the garbage looks like a frame head: 'V', 'P', kind 9, length 0xFFFF. A board that
  // waited for those 65535 bytes would swallow the HELLO behind it.
  ASSERT_TRUE(link.transport->write(garbage));
  auto hello = dbg::link_transact(link, bc::HELLO, {});
  ASSERT_TRUE(hello) << hello.error();
  auto info = dbg::parse_hello_info(*hello);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->version, 1);
  EXPECT_EQ(info->download_capacity, 16384u);

  const Bytes image = compile("from vorara import delay\nio.led = True\ndelay(1)\nio.led = False\n", fixture_contract());
  ASSERT_TRUE(dbg::board_download(link, image));
  ASSERT_TRUE(dbg::link_transact(link, bc::RUN, {}));
  EXPECT_EQ(wait_prints(link, 2), (std::vector<std::string>{"write io.led 1", "write io.led 0"}));
  auto status = dbg::link_transact(link, bc::STATUS, {});
  ASSERT_TRUE(status);
  // The first byte of the reply is the state, 2 once the program has run to its end; the tool
  // prints the same number as "state" in the test below.
  EXPECT_EQ((*status)[0], 2);

  // No link of this name exists in the directory. Just the prefix is compared, so the rest of the
  // text may vary.
  auto missing = open_serial_transport("COM77", 115200);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("串口：")) << missing.error();
}

TEST(transport, ToolEndToEnd) {
  char tmpl[] = "/tmp/vvm-tool-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string loop = dir + "/l.vbc";
  auto c = tolva_test::run_program("vorarac", {"--profile", "mini", "-o", loop, "tests/fixtures/mcu/loop.py"});
  ASSERT_EQ(c.exit_code, 0) << c.err;
  auto r = tolva_test::run_program("tolva-mcu", {"run", loop});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // CPython runs the same source and prints s, so the expected value is computed and not written
  // down here.
  const auto py = python_lines("exec(open('" + std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/mcu/loop.py').read()); print(s)", "");
  ASSERT_EQ(py.size(), 1u);
  EXPECT_TRUE(r.out.starts_with("{\"status\":0,\"fault\":null,")) << r.out;
  // s has to be the first global. The comma after it stops a longer number with the same leading
  // digits from matching.
  EXPECT_NE(r.out.find("\"globals\":[" + py[0] + ","), std::string::npos) << r.out;

  // The frame of kind 1 with no payload: 56 50 is "VP", 01 the kind, 00 00 the length, and two
  // check bytes close it.
  EXPECT_EQ(tolva_test::run_program("tolva-mcu", {"frame", "1", ""}).out, "5650010000acfb\n");
  // Number text follows Python's float(): blanks around it and single underscores between digits
  // are accepted, a double underscore is not, and a value too small for a double becomes zero but
  // keeps its sign.
  EXPECT_EQ(tolva_test::run_program("tolva-mcu", {"float", " 1_000.000_5 "}).out, "1000.0005\n");
  EXPECT_EQ(tolva_test::run_program("tolva-mcu", {"float", "1__0"}).out, "fail\n");
  EXPECT_EQ(tolva_test::run_program("tolva-mcu", {"float", "-1e-400"}).out, "-0.0\n");

  const std::string blink = dir + "/b.vbc";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // compiler reads it.
  std::ofstream(dir + "/b.py") << "from vorara import delay\nio.led = True\ndelay(2)\nio.led = False\n";
  c = tolva_test::run_program("vorarac", {"--profile", "mini", "--ports", kPortsFile, "-o", blink, dir + "/b.py"});
  ASSERT_EQ(c.exit_code, 0) << c.err;
  // The commands share one process and so one virtual board; a separate call for each would lose
  // the downloaded program. They are given in the order the board needs: download before run, and
  // status last.
  r = tolva_test::run_program("tolva-mcu", {"board", "--port", "虚拟MCU", "--ports", kPortsFile, "hello", "download", blink,
                                            "run", "status"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("{\"version\":1,\"capabilities\":131,\"download_capacity\":16384,")) << r.out;
  // Searched for anywhere in the output, because prints arrive between the replies to the
  // commands.
  EXPECT_NE(r.out.find("{\"print\":\"write io.led 1\"}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"print\":\"write io.led 0\"}"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"state\":2,\"fault\":null,"), std::string::npos) << r.out;

  // An image the board refuses: the device's load result, in the loader's own words.
  const Bytes bad = vbc_test::write("func max_stack=2\n  CONST_I32 1\n  CONST_I32 2\n  POP\nend\n");
  std::ofstream(dir + "/bad.vbc", std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), long(bad.size()));
  // The two constants take five bytes each, so the closing POP sits at offset 000a. No port file
  // is needed, as the program uses no ports.
  r = tolva_test::run_program("tolva-mcu", {"board", "--port", "虚拟MCU", "download", dir + "/bad.vbc"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "{\"error\":\"BAD_CODE：函数 0 偏移 000a：最后一条指令不是 JUMP 或 RET\"}\n");
  // Running the image without a board has to give the same text as the download did.
  r = tolva_test::run_program("tolva-mcu", {"run", dir + "/bad.vbc"});
  EXPECT_EQ(r.out, "{\"error\":\"BAD_CODE：函数 0 偏移 000a：最后一条指令不是 JUMP 或 RET\"}\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
