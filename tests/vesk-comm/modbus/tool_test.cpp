// tolva-comm runs of the Modbus components end to end: pymodbus's Modbus TCP slave, and RTU
// on a socat pty pair (libmodbus's slave) and through TCP (pymodbus's RTU framer).
#include <gtest/gtest.h>

#include <sstream>

#include "modbus_peers.h"
#include "run_program.h"
#include "vesk-pal/text.h"

namespace {

using namespace modbus_test;
using tolva_test::run_program;
using vesk_pal::cat;

// A call without a result still has its "value" key, holding null. Lines are compared as whole
// objects, so a missing or extra key fails the test too.
Json call_line(const char* method, Json value) {
  return Json{{"call", method}, {"ok", true}, {"value", std::move(value)}};
}

Json error_line(const char* method, const char* error) {
  return Json{{"call", method}, {"ok", false}, {"error", error}};
}

TEST(ModbusTool, TcpAgainstPymodbus) {
  // The tag list counts registers from 1: "hr 1" is address 0, where 1234 × 0.1 gives 123.4. "hr 2
  // float" takes addresses 1 and 2, high word first: 0x41ADC28F is 21.72.
  PymodbusServer server({"--hr", "0=1234,1=0x41AD,2=0xC28F"});
  ASSERT_TRUE(server.ready());
  const std::string settings =
      cat(R"({"host":"127.0.0.1","port":)", server.port(),
          R"(,"tags":"t = hr 1 int16 scale 0.1; f = hr 2 float","poll_interval":100,)"
          // pymodbus answers slowly on a loaded machine: a late answer is no timeout here.
          R"("timeout":20000})");
  auto r = run_program("tolva-comm",
                       {"run", "ModbusTcp", settings,
                        // Both tags change on the first poll: the calls go after both events, whose order
                        // is the tags' own.
                        R"([{"wait_event":"Changed","timeout_ms":30000},)"
                        R"({"wait_event":"Changed","timeout_ms":30000},{"call":"tag_get","args":["t"]},)"
                        R"({"call":"tag_get","args":["f"]},{"call":"read_holding","args":[9000,1]},)"
                        R"({"call":"read_holding","args":[0,126]}])"});
  // Failed calls do not change the exit code: the last two steps both end in error lines and the
  // run still exits with 0. The slave answers the first of them, the quantity limit refuses the
  // other.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Json> expected = {
      Json{{"event", "Connected"}},
      Json{{"event", "Changed"}, {"name", "t"}},
      Json{{"event", "Changed"}, {"name", "f"}},
      call_line("tag_get", 123.4),
      call_line("tag_get", 21.72),
      error_line("read_holding", "Modbus 设备回答：illegal data address（没有这个地址）"),
      error_line("read_holding", "Modbus：数量要在 1 到 125 之间"),
  };
  EXPECT_EQ(lines_of(r.out), expected) << r.out;
}

// Both RTU tests run these steps against the same starting registers, so the serial line and the
// TCP tunnel must give identical output. The last read shows that the write reached the slave.
const char* kRtuSteps =
    R"([{"call":"read_holding","args":[0,2]},{"call":"write_register","args":[1,77]},)"
    R"({"call":"read_holding","args":[1,1]}])";

const std::vector<Json> kRtuLines = {
    Json{{"event", "Connected"}},
    call_line("read_holding", Json::array({1234, 5})),
    call_line("write_register", Json()),
    call_line("read_holding", Json::array({77})),
};

TEST(ModbusTool, RtuOnAPtyAgainstLibmodbus) {
  // The tool opens its end by the name COM5, while the slave gets the path of the other end.
  PtyPair pty("COM5", "COM6");
  ASSERT_TRUE(pty.ready());
  LibmodbusServer server(pty.path_b(), {"--baud", "9600", "--hr", "0=1234,1=5"});
  auto r = run_program("tolva-comm", {"run", "ModbusRtu",
                                      R"({"port":"COM5","baud_rate":9600,"unit_id":1})", kRtuSteps});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_of(r.out), kRtuLines) << r.out;
  // For function 06 the third field is the value written, 77, not a quantity. The exact list also
  // rules out repeated or additional requests.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"03 0 2", "06 1 77", "03 1 1"}));
}

TEST(ModbusTool, RtuFramesThroughTcpAgainstPymodbus) {
  PymodbusServer server({"--framer", "rtu", "--hr", "0=1234,1=5"});
  ASSERT_TRUE(server.ready());
  auto r = run_program("tolva-comm",
                       {"run", "ModbusRtu",
                        cat(R"({"port":"tcp://127.0.0.1:)", server.port(), R"(","unit_id":1,"timeout":20000})"),
                        kRtuSteps});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_of(r.out), kRtuLines) << r.out;
}

}  // namespace
