// tolva-comm end to end: the runs the acceptance of the comm components asks for, each
// against its real peer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "peers.h"
#include "run_program.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace {

using namespace comm_test;
using tolva_test::run_program;
using vesk_pal::cat;

std::string fixture(const char* name) {
  return cat(TOLVA_SOURCE_DIR, "/tests/fixtures/comm/", name);
}

// The first line a peer prints, once it is there.
std::string first_line(const std::string& file) {
  std::string line;
  wait_until(
      [&] {
        std::ifstream in(file);
        return std::getline(in, line) && !line.empty();
      },
      30s);
  return line;
}

TEST(Tool, TraceLineAndUsage) {
  auto r = run_program("tolva-comm", {"trace", "010203", "--rx", "--ms", "5"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[      5ms] RX (  3B): 01 02 03\n");
  r = run_program("tolva-comm", {"trace", "0A0B", "--tx"});
  EXPECT_EQ(r.out, "[      0ms] TX (  2B): 0A 0B\n");
  EXPECT_EQ(run_program("tolva-comm", {"trace", "0x", "--tx"}).exit_code, 2);
  EXPECT_EQ(run_program("tolva-comm", {"run", "SerialPort", "{"}).exit_code, 2);
  EXPECT_EQ(run_program("tolva-comm", {"run", "SerialPort", "[]", "[]"}).exit_code, 2);
  r = run_program("tolva-comm", {"run", "serialport", "{}", "[]"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
}

// One run of the acknowledged batches against pty_peer.py: the tool's lines and what the
// peer received.
struct SerialRun {
  std::vector<Json> lines;
  Bytes received;
};

SerialRun run_acknowledged_batches(const Bytes& data) {
  PtyPair pty;
  EXPECT_TRUE(pty.ready());
  const std::string got_file = pty.dir() + "/got.bin", peer_log = pty.dir() + "/peer.log",
                    sent_file = pty.dir() + "/second.sent";
  Process peer({"python3", fixture("pty_peer.py"), pty.path_b(), "10000", got_file, sent_file},
               peer_log);
  EXPECT_EQ(first_line(peer_log), "open");
  const Json steps = Json::array({
      Json{{"call", "connect"}},
      Json{{"call", "send"}, {"args", {vesk_comm::bytes_to_json(data)}}},
      Json{{"wait_event", "Received"}, {"timeout_ms", 30000}},
      // The peer writes "second" only now, so it cannot join "first" in one read, and tells
      // when the line took it; the batch is then held until the acknowledgement.
      Json{{"call", "send"}, {"args", {"go"}}},
      Json{{"wait_file", sent_file}, {"timeout_ms", 30000}},
      Json{{"call", "last_bytes"}},
      Json{{"call", "_ack_receive"}, {"args", {1}}},
      Json{{"wait_event", "Received"}, {"timeout_ms", 30000}},
  });
  const std::string steps_file = pty.dir() + "/steps.json";
  std::ofstream(steps_file) << steps.dump();
  auto r = run_program("tolva-comm",
                       {"run", "SerialPort", R"({"port":"COM7","baud":115200})", steps_file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  SerialRun run{lines_of(r.out), {}};
  // The peer answers "first" as soon as it has the data, so that event may be printed before
  // the send's own result: both orders are right.
  const Json sent_data{{"call", "send"}, {"ok", true}, {"value", data.size()}};
  if (run.lines.size() > 3 && run.lines[3] == sent_data &&
      run.lines[2].value("event", "") == "Received")
    std::swap(run.lines[2], run.lines[3]);
  std::ifstream got(got_file, std::ios::binary);
  run.received.assign(std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>());
  return run;
}

TEST(Tool, SerialPortSendsAndReceivesAcknowledgedBatches) {
  Bytes data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
  const Json first{{"event", "Received"},
                   {"data", vesk_comm::bytes_to_json(bytes_of("first"))},
                   {"sender", "1"}};
  const Json second{{"event", "Received"},
                    {"data", vesk_comm::bytes_to_json(bytes_of("second"))},
                    {"sender", "2"}};
  const Json ack{{"call", "_ack_receive"}, {"ok", true}, {"value", nullptr}};
  std::vector<Json> expected = {
      Json{{"event", "Connected"}},
      Json{{"call", "connect"}, {"ok", true}, {"value", nullptr}},
      Json{{"call", "send"}, {"ok", true}, {"value", 10000}},
      first,
      Json{{"call", "send"}, {"ok", true}, {"value", 2}},
      // "second" came after "first" and waited for the acknowledgement, which sends it.
      Json{{"call", "last_bytes"},
           {"ok", true},
           {"value", vesk_comm::bytes_to_json(bytes_of("first"))}},
      second,
      ack,
      Json{{"event", "Disconnected"}},
  };
  // The peer knows when its pty took "second", not when the tool's reader did: on a loaded
  // machine the bytes may still be in the kernel or in socat when the acknowledgement goes,
  // and then come after it. Such a run shows nothing about holding and is made again; a
  // component that never held a batch fails every run.
  std::vector<Json> late = expected;
  std::swap(late[6], late[7]);
  SerialRun run;
  for (int attempt = 0; attempt < 5; ++attempt) {
    run = run_acknowledged_batches(data);
    if (run.lines != late) break;
  }
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.received, data);
}

TEST(Tool, SerialPortRefusals) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  auto r = run_program("tolva-comm", {"run", "SerialPort", R"({"port":"COM7","parity":"mark"})",
                                      R"([{"call":"connect"}])"});
  EXPECT_EQ(r.out,
            "{\"event\":\"Error\",\"message\":\"SerialPort：parity 必须为 none/even/odd\"}\n"
            "{\"call\":\"connect\",\"ok\":false,\"error\":\"SerialPort：parity 必须为 "
            "none/even/odd\"}\n");
  r = run_program("tolva-comm",
                  {"run", "SerialPort", R"({"port":"COM99"})", R"([{"call":"connect"}])"});
  const std::vector<Json> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_TRUE(lines[1]["error"].get<std::string>().starts_with("SerialPort：打不开 COM99"))
      << r.out;
  r = run_program("tolva-comm", {"run", "SerialPort", R"({"port":"COM7"})",
                                 R"([{"wait_event":"Connected","timeout_ms":200}])"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tolva-comm: no Connected event within 200 ms\n");
}

TEST(Tool, TcpClientAgainstSocatEcho) {
  // socat listens on a port the system picks and names it in its log ("-d -d": "listening on
  // AF=2 127.0.0.1:PORT"); it accepts one connection, so that socket is never probed. The peer
  // echoes the 7 bytes and then hangs up by itself, so the end follows the echo however slow
  // the machine is.
  TempDir dir;
  const std::string log = dir.path() + "/socat.log";
  Process socat({"socat", "-d", "-d", "TCP-LISTEN:0,bind=127.0.0.1", "EXEC:head -c 7"}, log);
  uint16_t port = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
          if (const size_t at = line.find(" listening on AF=2 127.0.0.1:"); at != std::string::npos)
            port = static_cast<uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
        return port != 0;
      },
      30s));
  auto r = run_program(
      "tolva-comm",
      {"run", "TcpClient", cat(R"({"host":"127.0.0.1","port":)", port, "}"),
       R"([{"wait_event":"Connected","timeout_ms":30000},{"call":"send","args":["echo me"]},)"
       R"({"wait_event":"Received","timeout_ms":30000},{"wait_event":"Disconnected","timeout_ms":30000}])"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(lines_of(r.out),
            (std::vector<Json>{Json{{"event", "Connected"}},
                               Json{{"call", "send"}, {"ok", true}, {"value", 7}},
                               Json{{"event", "Received"},
                                    {"data", vesk_comm::bytes_to_json(bytes_of("echo me"))},
                                    {"sender", ""}},
                               Json{{"event", "Disconnected"}}}))
      << r.out;
  r = run_program("tolva-comm", {"run", "Udp", R"({"local_port":0})",
                                 R"([{"call":"send","args":["x","127.0.0.1",70000]}])"});
  EXPECT_EQ(r.out, "{\"call\":\"send\",\"ok\":false,\"error\":\"Udp：远程端口 70000 不对\"}\n");
}

TEST(Tool, MqttPublishWithoutAcknowledgementFails) {
  TempDir dir;
  const std::string log = dir.path() + "/broker.log";
  Process broker({"python3", fixture("silent_broker.py")}, log);
  const std::string port = first_line(log);
  ASSERT_FALSE(port.empty());
  const auto t0 = std::chrono::steady_clock::now();
  auto r = run_program(
      "tolva-comm",
      {"run", "MqttClient", cat(R"({"host":"127.0.0.1","port":)", port, R"(,"keep_alive":0})"),
       R"([{"wait_event":"Connected"},{"call":"publish","args":["plant/x","v",1]}])"});
  const auto took = std::chrono::steady_clock::now() - t0;
  const std::vector<Json> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[1], (Json{{"call", "publish"},
                            {"ok", false},
                            {"error", "MqttClient：发布没有得到服务器确认（QoS 1）"}}));
  EXPECT_GE(took, 9500ms);
  EXPECT_LT(took, 13s);
}

}  // namespace
