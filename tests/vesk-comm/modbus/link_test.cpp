// The Modbus link, transports and components against real slaves on loopback: libmodbus's
// test server (with its request log, to see how reads are grouped), scripted TCP and pty
// peers for malformed answers, and the component's methods and poll thread.
#include <gtest/gtest.h>

#include <csignal>

#include "modbus_peers.h"
#include "veskbus/veskbus_peers.h"
#include "platform-net/net.h"
#include "vesk-comm/modbus/component.h"
#include "vesk-pal/text.h"

namespace {

using namespace modbus_test;
namespace net = platform_net;
using vesk_pal::cat;

// Builds a component for a slave on loopback. With poll_interval 0 and no start(), a test runs its
// polls itself through modbus_poll_cycle, so the order of requests is fixed.
std::shared_ptr<vesk_comm::ModbusComponent> tcp_component(uint16_t port, Json extra,
                                                          vesk_comm::CommEventSink sink = {}) {
  Json s = {{"host", "127.0.0.1"}, {"port", port}, {"poll_interval", 0}, {"timeout", 500}};
  // Applied last so that a test can replace a default, such as the time-out.
  s.update(extra);
  return vesk_comm::modbus_config_from_json("ModbusTcp", s, std::move(sink));
}

TEST(ModbusPoll, GroupsEachAreaIntoOneRequestWhenTheSpanFits) {
  LibmodbusServer server({"--size", "2000", "--hr", "0=7,1=9,124=3,200=4"});
  ASSERT_TRUE(server.ready());
  struct Case {
    const char* tags;
    // Log lines as function, zero-based address and count: "03 0 2" reads two holding registers
    // from address 0.
    std::vector<std::string> requests;
  };
  // One read carries at most 125 registers or 2000 bits. hr 1 to hr 125 just fits, but a uint32 at
  // hr 125 also needs the next register, making the span 126, so the points are read one by one.
  // Areas are asked in the order coil, di, ir, hr, whatever the order in the table.
  const Case cases[] = {
      {"a = hr 1; b = hr 40002 uint16", {"03 0 2"}},
      {"a = hr 1; b = hr 125", {"03 0 125"}},
      {"a = hr 1; b = hr 201", {"03 0 1", "03 200 1"}},
      {"a = hr 1; b = hr 125 uint32", {"03 0 1", "03 124 2"}},
      {"c = coil 1; d = di 10001; e = ir 30003; f = hr 2; g = coil 2000",
       {"01 0 2000", "02 0 1", "04 2 1", "03 1 1"}},
  };
  for (const Case& c : cases) {
    // The server is shared by all cases, so its log is emptied before the next poll.
    server.clear_requests();
    auto m = tcp_component(server.port(), {{"tags", c.tags}});
    vesk_comm::modbus_poll_cycle(*m);
    EXPECT_EQ(server.requests(), c.requests) << c.tags;
    EXPECT_EQ(m->last_error(), "") << c.tags;
  }
  auto m = tcp_component(server.port(), {{"tags", "a = hr 1; b = hr 40002 uint16"}});
  vesk_comm::modbus_poll_cycle(*m);
  EXPECT_EQ(m->last_value("a")->dump(), "7");
  EXPECT_EQ(m->last_value("b")->dump(), "9");
  EXPECT_FALSE(m->last_value("A"));  // the store is looked up by exact name
}

TEST(ModbusPoll, AnExceptionOverTheSpanFallsBackToSinglePoints) {
  // With 50 registers the server has no address 99, yet the span of 100 is within the limit and is
  // first tried as one request.
  LibmodbusServer server({"--size", "50", "--hr", "0=5"});
  ASSERT_TRUE(server.ready());
  Events events;
  auto m = tcp_component(server.port(), {{"tags", "a = hr 1; b = hr 100"}}, events.sink());
  vesk_comm::modbus_poll_cycle(*m);
  // The refused span, then a and b alone. That way one bad address does not cost the good point
  // its value.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"03 0 100", "03 0 1", "03 99 1"}));
  EXPECT_EQ(m->last_value("a")->dump(), "5");
  EXPECT_FALSE(m->last_value("b"));
  const std::string expected = "b：Modbus 设备回答：illegal data address（没有这个地址）";
  EXPECT_EQ(m->last_error(), expected);
  ASSERT_TRUE(events.wait("Error"));
  EXPECT_EQ(error_of(*events.wait("Error")), expected);
  EXPECT_EQ(events.count("Changed"), 1u);  // a only: b had no value and still has none
  // The same error again is no new event.
  vesk_comm::modbus_poll_cycle(*m);
  EXPECT_EQ(events.count("Error"), 1u);
}

TEST(ModbusLink, ThreeTimeOutsGoOfflineOnceAndAnAnswerComesBackOnline) {
  LibmodbusServer server({"--hr", "0=1"});
  ASSERT_TRUE(server.ready());
  Events events;
  auto m = tcp_component(server.port(), {{"timeout", 100}}, events.sink());
  const Json args = Json::array({0, 1});
  // call_method takes the array itself, so args must stay alive as long as this reference is used.
  const auto& a = args.get_ref<const Json::array_t&>();
  ASSERT_TRUE(m->call_method("read_holding", a));
  ASSERT_TRUE(events.wait("Connected"));
  // A stopped slave still completes connections in the kernel but never answers.
  kill(server.pid(), SIGSTOP);
  // The counts are read straight after the call, so the third failure must raise the event before
  // call_method returns. The first two failures leave the link online.
  for (int i = 1; i <= 3; ++i) {
    auto r = m->call_method("read_holding", a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ModbusTcp：100 ms 内没有回答");
    EXPECT_EQ(events.count("Disconnected"), i == 3 ? 1u : 0u) << i;
  }
  // A fourth failure while already offline raises nothing further.
  EXPECT_FALSE(m->call_method("read_holding", a));
  EXPECT_EQ(events.count("Disconnected"), 1u);
  kill(server.pid(), SIGCONT);
  // No explicit connect is needed: the next call that gets an answer brings the link back.
  ASSERT_TRUE(m->call_method("read_holding", a));
  EXPECT_EQ(events.count("Connected"), 2u);
  EXPECT_EQ(events.names(), (std::vector<std::string>{"Connected", "Disconnected", "Connected"}));
}

// A TCP slave that answers each request with the next of `replies`, built from the request's
// MBAP header; it records the transaction identifiers it saw.
class ScriptedTcpSlave {
 public:
  using Reply = std::function<Bytes(const Bytes& request)>;
  // Port 0 lets the kernel choose a free port, which is read back after binding. The thread starts
  // last because run() uses the listener straight away.
  explicit ScriptedTcpSlave(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listener_ = *net::open_socket(net::kAfInet, net::kSockStream);
    (void)net::bind_to(listener_, *net::parse_literal("127.0.0.1", 0));
    (void)net::listen_on(listener_, 4);
    port_ = net::local_address(listener_)->port;
    thread_ = std::thread([this] { run(); });
  }
  // The thread may be waiting in accept or in a receive. Shutting the listener down ends the
  // accept; a receive ends when the client closes its connection. Tests therefore declare the
  // component after the slave, so that it is destroyed first and the join can finish.
  ~ScriptedTcpSlave() {
    (void)net::shut_down(listener_, 2);
    net::close_socket(listener_);
    thread_.join();
  }
  uint16_t port() const { return port_; }
  // Returns a copy under the lock, as the slave's thread may still be appending.
  std::vector<uint16_t> ids() {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  // The outer loop takes connections and the inner one answers requests on the current one. The
  // position in the script is kept across connections, because the client reconnects after a
  // failed answer and must then get the next reply.
  void run() {
    size_t next = 0;
    while (next < replies_.size()) {
      auto a = net::accept_from(listener_);
      // Accept fails once the destructor has shut the listener down, which is how an unfinished
      // script ends.
      if (!a) return;
      const net::Handle h = a->first;
      for (;;) {
        uint8_t buf[260];
        auto n = net::recv_some(h, buf);
        // Seven header bytes and a function code are the least a request can have. A closed
        // connection gives 0 bytes and leaves here too. One receive is taken as one whole request,
        // which holds because the client sends a short frame and then waits.
        if (!n || *n < 8 || next >= replies_.size()) break;
        const Bytes request(buf, buf + *n);
        {
          // Recorded before the reply goes out, so a test sees the identifier as soon as its call
          // has returned.
          std::lock_guard lock(mutex_);
          ids_.push_back(static_cast<uint16_t>(request[0] << 8 | request[1]));
        }
        // An empty reply uses up its place in the script but sends no bytes, which the client sees
        // as silence.
        const Bytes reply = replies_[next++](request);
        (void)net::send_some(h, reply);
      }
      net::close_socket(h);
    }
  }
  std::vector<Reply> replies_;
  net::Handle listener_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<uint16_t> ids_;
};

// An MBAP frame answering `request` with `pdu`; the length field may be forced.
Bytes mbap(const Bytes& request, Bytes pdu, int id_delta = 0, int length = -1, uint8_t unit = 1) {
  const uint16_t id = static_cast<uint16_t>((request[0] << 8 | request[1]) + id_delta);
  // The length field counts the unit byte and the PDU, so a PDU of 4 bytes gives 5. Forcing it
  // changes the field alone; the bytes sent stay the same.
  const size_t n = length < 0 ? pdu.size() + 1 : static_cast<size_t>(length);
  // Bytes 2 and 3 stay zero, which is the protocol identifier of Modbus.
  Bytes f(7 + pdu.size());
  f[0] = static_cast<uint8_t>(id >> 8);
  f[1] = static_cast<uint8_t>(id);
  f[4] = static_cast<uint8_t>(n >> 8);
  f[5] = static_cast<uint8_t>(n);
  f[6] = unit;
  for (size_t i = 0; i < pdu.size(); ++i) f[7 + i] = pdu[i];
  return f;
}

TEST(ModbusTcpTransport, RejectsBadHeadersAndForeignAnswersAndKeepsCounting) {
  // Function 3 with two data bytes, 0x002A = 42. The replies refer to it from the slave's thread,
  // so it is declared before the slave and outlives it.
  const Bytes good = {0x03, 2, 0, 42};
  // In order: a length of 1, which leaves no room for a function code; a length of 261, above the
  // 254 a frame may have; the identifier of another request; another unit; and a proper answer.
  ScriptedTcpSlave slave({
      [&](const Bytes& r) { return mbap(r, good, 0, 1); },
      [&](const Bytes& r) { return mbap(r, good, 0, 261); },
      [&](const Bytes& r) { return mbap(r, good, 1); },
      [&](const Bytes& r) { return mbap(r, good, 0, -1, 9); },
      [&](const Bytes& r) { return mbap(r, good); },
  });
  auto m = tcp_component(slave.port(), Json::object());
  const Json args = Json::array({0, 1});
  const auto& a = args.get_ref<const Json::array_t&>();
  EXPECT_EQ(m->call_method("read_holding", a).error(), "ModbusTcp：回答格式不对");
  EXPECT_EQ(m->call_method("read_holding", a).error(), "ModbusTcp：回答格式不对");
  EXPECT_EQ(m->call_method("read_holding", a).error(), "ModbusTcp：回答属于另一个请求");
  EXPECT_EQ(m->call_method("read_holding", a).error(), "ModbusTcp：回答来自另一个单元号（9）");
  auto ok = m->call_method("read_holding", a);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->dump(), "[42]");
  // Every failure reconnects; the identifier goes on counting from 1.
  EXPECT_EQ(slave.ids(), (std::vector<uint16_t>{1, 2, 3, 4, 5}));
}

// Answers that belong to another request, or carry more or other data than asked, are errors
// of the call that asked: never values. The peer is a Python slave spoiling every answer.
TEST(ModbusTcpTransport, HostileSlaveAnswersAreNeverValues) {
  // The arguments fix the length an answer must have: four registers are 8 bytes, and nine coils
  // need 2 bytes because the ninth bit starts a new one.
  const Json read4 = Json::array({0, 4});
  const Json coils9 = Json::array({0, 9});
  const Json coils1 = Json::array({0, 1});
  const Json write = Json::array({7, 1});
  const Json write_many = Json::array({7, Json::array({1, 2})});
  struct Case {
    const char* way;
    const char* method;
    // Points at one of the arrays above, which outlive the table.
    const Json* args;
    // Null where the call must succeed.
    const char* error;
  };
  // The expected byte count comes from the request, not from what the answer says about itself.
  // Thus "long" is refused although it may be consistent in itself, and writes are checked against
  // the echo of what was sent.
  const Case cases[] = {
      {"good", "read_holding", &read4, nullptr},
      {"good", "read_coils", &coils9, nullptr},
      {"good", "write_registers", &write_many, nullptr},
      {"other-id", "read_holding", &read4, "ModbusTcp：回答属于另一个请求"},
      {"other-unit", "read_holding", &read4, "ModbusTcp：回答来自另一个单元号（2）"},
      {"other-protocol", "read_holding", &read4, "ModbusTcp：回答的协议标识不是 0"},
      {"long", "read_holding", &read4, "Modbus：回答的字节数不对（要 8，收到 250）"},
      {"long", "read_coils", &coils9, "Modbus：回答的字节数不对（要 2，收到 250）"},
      {"count", "read_holding", &read4, "Modbus：回答的字节数不对（要 8，收到 7）"},
      {"declared", "read_coils", &coils1, "Modbus：回答的字节数不对（要 1，收到 250）"},
      {"trailing", "read_input", &read4, "Modbus：回答的字节数不对（要 8，收到 10）"},
      {"trailing", "write_register", &write, "Modbus：写入的回答与请求不符"},
      {"write-echo", "write_coil", &write, "Modbus：写入的回答与请求不符"},
      {"write-echo", "write_registers", &write_many, "Modbus：写入的回答与请求不符"},
  };
  for (const Case& c : cases) {
    // A new slave for each case, so no connection or failure count carries over.
    veskbus_test::FakePlc slave("modbus_hostile.py", {"--answer", c.way});
    ASSERT_TRUE(slave.ready()) << c.way;
    Events events;
    auto m = tcp_component(slave.port(), Json::object(), events.sink());
    auto r = m->call_method(c.method, c.args->get_ref<const Json::array_t&>());
    if (!c.error) {
      ASSERT_TRUE(r) << c.way << " " << c.method << ": " << r.error();
      const std::string method = c.method;
      if (method == "read_holding") {
        EXPECT_EQ(r->dump(), "[100,101,102,103]");
      } else if (method == "read_coils") {
        // Two bytes hold 16 bits, but the list has the nine values that were asked for; the
        // padding bits are dropped.
        EXPECT_EQ(r->dump(), "[true,true,true,true,true,true,true,true,true]");
      }
      continue;
    }
    ASSERT_FALSE(r) << c.way << " " << c.method << ": " << r->dump();
    EXPECT_EQ(r.error(), c.error) << c.way << " " << c.method;
  }
}

// The time-out bounds the whole answer, not each read: a slave that trickles a proper answer a
// byte every 90 ms never answers within 300 ms, while one trickling it within the time is read.
TEST(ModbusTcpTransport, TheTimeOutBoundsTheWholeAnswer) {
  const Json read4 = Json::array({0, 4});
  // The answer has 7 header bytes, function, count and 8 data bytes, 17 in all. At 90 ms a byte it
  // takes about 1.5 s, while every single gap stays well under the 300 ms.
  veskbus_test::FakePlc slow("modbus_hostile.py", {"--answer", "good", "--trickle", "90"});
  ASSERT_TRUE(slow.ready());
  auto m = tcp_component(slow.port(), {{"timeout", 300}});
  const auto start = std::chrono::steady_clock::now();
  auto r = m->call_method("read_holding", read4.get_ref<const Json::array_t&>());
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r) << r->dump();
  EXPECT_EQ(r.error(), "ModbusTcp：300 ms 内没有回答");
  // Loose enough for a busy machine, yet below the time the whole trickled answer would need, so
  // waiting for the last byte fails here.
  EXPECT_LT(took, std::chrono::milliseconds(1000));

  // 17 bytes at 5 ms take about 85 ms, well inside the second allowed.
  veskbus_test::FakePlc brisk("modbus_hostile.py", {"--answer", "good", "--trickle", "5"});
  ASSERT_TRUE(brisk.ready());
  auto b = tcp_component(brisk.port(), {{"timeout", 1000}});
  auto ok = b->call_method("read_holding", read4.get_ref<const Json::array_t&>());
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->dump(), "[100,101,102,103]");
}

// Polled tags fed by a slave whose answers are too long keep no value, and the error is told.
TEST(ModbusPoll, AnswersOfAnotherLengthGiveNoValue) {
  veskbus_test::FakePlc slave("modbus_hostile.py", {"--answer", "long"});
  ASSERT_TRUE(slave.ready());
  Events events;
  auto m = tcp_component(slave.port(), {{"tags", "a = hr 1; b = hr 2"}}, events.sink());
  vesk_comm::modbus_poll_cycle(*m);
  EXPECT_FALSE(m->last_value("a"));
  EXPECT_FALSE(m->last_value("b"));
  ASSERT_TRUE(events.wait("Error"));
  // Searched for rather than compared, so the lengths and any prefix are left open.
  EXPECT_NE(error_of(*events.wait("Error")).find("Modbus：回答的字节数不对"), std::string::npos);
  // Going from no value to no value is not a change.
  EXPECT_EQ(events.count("Changed"), 0u);
}

// What each kind of failure does to a poll cycle, against a slave that fails on purpose:
// a silent area or point costs its own values only (a silent point also skips the rest of its
// area), a broken answer abandons the cycle with every value kept, and the error clears quietly.
TEST(ModbusPoll, TimeOutsCostTheirValuesABrokenAnswerKeepsThem) {
  // The PDU is captured by value because the returned function is called long after this one has
  // ended.
  auto answer = [](Bytes pdu) { return [pdu](const Bytes& r) { return mbap(r, pdu); }; };
  auto silent = [](const Bytes&) { return Bytes{}; };
  const auto coil_on = answer({0x01, 1, 1});
  // Three registers in one answer, 7, 8 and d, for the points a, b and d. Varying the last one
  // shows whether a cycle really took new values.
  const auto span = [&](uint8_t d) { return answer({0x03, 6, 0, 7, 0, 8, 0, d}); };
  // One row for each poll cycle. In the third, the exception on the span leads to single reads: a
  // answers, b stays silent and d is skipped.
  ScriptedTcpSlave slave({
      coil_on, span(9),                                               // 1: all good
      silent, span(10),                                               // 2: coils silent
      coil_on, answer({0x83, 2}), answer({0x03, 2, 0, 7}), silent,    // 3: b silent, d not asked
      [&](const Bytes& r) { return mbap(r, {0x01, 1, 1}, 0, 1); },    // 4: broken header
      coil_on, span(10),                                              // 5: all good again
  });
  std::vector<std::string> changed, errors;
  // The lists have no lock: start() is not called, so the events are expected on this thread,
  // during modbus_poll_cycle.
  auto m = tcp_component(slave.port(), {{"timeout", 100}, {"tags", "c = coil 1; a = hr 1; b = hr 2; d = hr 3"}},
                         [&](vesk_comm::CommEvent e) {
                           if (auto* c = std::get_if<vesk_comm::event::Changed>(&e)) changed.push_back(c->name);
                           if (auto* x = std::get_if<vesk_comm::event::Error>(&e)) errors.push_back(x->message);
                         });
  // A dash stands for a point without a value, which keeps a lost value apart from an old one that
  // was kept.
  auto values = [&] {
    std::string out;
    for (const char* n : {"c", "a", "b", "d"}) out += cat(n, "=", m->last_value(n) ? m->last_value(n)->dump() : "-", " ");
    return out;
  };
  struct Cycle {
    std::string values, last_error;
    std::vector<std::string> changed;
  };
  const std::string silence = "ModbusTcp：100 ms 内没有回答";
  // Losing a value counts as a change, so c is listed in cycle 2 when it goes and in cycle 3 when
  // it returns. The error starts with the area when a whole area was silent, with the point when a
  // single read was, and with neither when the cycle was abandoned.
  const Cycle cycles[] = {
      {"c=true a=7 b=8 d=9 ", "", {"c", "a", "b", "d"}},
      {"c=- a=7 b=8 d=10 ", "coil：" + silence, {"c", "d"}},
      {"c=true a=7 b=- d=- ", "b：" + silence, {"c", "b", "d"}},
      {"c=true a=7 b=- d=- ", "ModbusTcp：回答格式不对", {}},
      {"c=true a=7 b=8 d=10 ", "", {"b", "d"}},
  };
  for (size_t i = 0; i < std::size(cycles); ++i) {
    // Changes are compared cycle by cycle, whereas errors pile up over the whole run for the check
    // at the end.
    changed.clear();
    vesk_comm::modbus_poll_cycle(*m);
    EXPECT_EQ(values(), cycles[i].values) << "cycle " << i + 1;
    EXPECT_EQ(m->last_error(), cycles[i].last_error) << "cycle " << i + 1;
    EXPECT_EQ(changed, cycles[i].changed) << "cycle " << i + 1;
  }
  // Each new error was told once; clearing it was not.
  EXPECT_EQ(errors, (std::vector<std::string>{"coil：" + silence, "b：" + silence, "ModbusTcp：回答格式不对"}));
  // 2 + 2 + 4 + 1 + 2 requests. One more would mean that d was asked in cycle 3 or that cycle 4
  // went on after the broken header.
  EXPECT_EQ(slave.ids().size(), 11u);
}

// The CRC follows with its low byte first, unlike the other 16-bit fields of the frame, which have
// the high byte first.
Bytes rtu_frame(Bytes body) {
  const uint16_t crc = vesk_comm::modbus_crc16(body);
  body.push_back(static_cast<uint8_t>(crc));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  return body;
}

TEST(ModbusRtuTransport, ChecksCrcBeforeStationOnAPty) {
  PtyPair pty("COM5", "COM6");
  ASSERT_TRUE(pty.ready());
  // The test plays the slave on this end, while the component opens COM5.
  const int far = pty.open_far();
  auto m = vesk_comm::modbus_config_from_json(
      "ModbusRtu", Json{{"port", "COM5"}, {"baud_rate", 115200}, {"timeout", 300}, {"poll_interval", 0}},
      {});
  struct Case {
    Bytes answer;
    const char* error;  // null: accepted
  };
  // The first two answers come from station 2. With a good CRC the station is named as the error;
  // with a bad one the CRC is, since the station byte of a damaged frame means nothing.
  const Case cases[] = {
      {rtu_frame({2, 0x03, 2, 0, 9}), "ModbusRtu：回答来自另一个站号"},
      {{2, 0x03, 2, 0, 9, 0, 0}, "ModbusRtu：CRC 不对"},
      {rtu_frame({1, 0x83, 2}), "Modbus 设备回答：illegal data address（没有这个地址）"},
      {rtu_frame({1, 0x03, 2, 0, 9}), nullptr},
  };
  const Json args = Json::array({0, 1});
  for (const Case& c : cases) {
    // call_method blocks until the answer arrives, so the slave's side needs a thread of its own.
    std::thread peer([&] {
      // Station, function, two bytes of address, two of count and two of CRC make 8 bytes. The
      // station is 1 when the settings leave it out.
      const Bytes request = read_bytes(far, 8, 2s);
      EXPECT_EQ(request, rtu_frame({1, 0x03, 0, 0, 0, 1}));
      write_bytes(far, std::string(c.answer.begin(), c.answer.end()));
    });
    auto r = m->call_method("read_holding", args.get_ref<const Json::array_t&>());
    // Joined before the checks: a failing ASSERT leaves the function, and destroying a thread that
    // is still joinable ends the program.
    peer.join();
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->dump(), "[9]");
    }
  }
  // Nobody answers: the time-out names the setting.
  auto r = m->call_method("read_holding", args.get_ref<const Json::array_t&>());
  EXPECT_EQ(r.error(), "ModbusRtu：300 ms 内没有回答");
  close(far);
}

TEST(ModbusRtuTransport, PortTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"tcp://localhost", "ModbusRtu：tcp://localhost 要写成 tcp://主机:端口"},
      {" tcp://127.0.0.1:x1 ", "ModbusRtu：端口 x1 不对"},
      {"tcp://127.0.0.1:-5", "ModbusRtu：端口 -5 不对"},
      {"   ", "ModbusRtu：没有串口"},
  };
  // A bad port does not stop the component from being made; its text comes back from the first
  // call that needs the link.
  for (auto [port, error] : cases) {
    auto m = vesk_comm::modbus_config_from_json("ModbusRtu", Json{{"port", port}, {"poll_interval", 0}}, {});
    auto r = m->call_method("read_coils", std::vector<Json>{});
    ASSERT_FALSE(r) << port;
    EXPECT_EQ(r.error(), error) << port;
  }
  // "TCP://" in capitals is a serial port name.
  auto m = vesk_comm::modbus_config_from_json("ModbusRtu", Json{{"port", "TCP://x:1"}, {"poll_interval", 0}}, {});
  // The prefix is matched with its case, so this goes on to the opening of a serial port, which
  // fails. What follows the name in the message is left open.
  EXPECT_TRUE(m->call_method("read_coils", std::vector<Json>{}).error().starts_with("ModbusRtu：打不开 TCP://x:1"));
}

TEST(ModbusComponent, MethodsAndTheirErrors) {
  LibmodbusServer server({"--hr", "0=10,1=20", "--ir", "0=5", "--coil", "2=1"});
  ASSERT_TRUE(server.ready());
  Events events;
  auto m = tcp_component(server.port(), {{"tags", "t = ir 1; h = hr 1; w = hr 2 int32 cdab"}},
                         events.sink());
  auto call = [&](const char* method, std::vector<Json> args) { return m->call_method(method, args); };
  EXPECT_EQ(call("tag_names", {})->dump(), R"(["t","h","w"])");
  // Methods find a point without regard to case, while last_value wants the exact name.
  EXPECT_EQ(call("tag_get", {"T"})->dump(), "5");  // not polling: read from the device
  EXPECT_EQ(call("tag_set", {"t", 1}).error(), "Modbus 点位 t 是只读的（ir）");
  EXPECT_EQ(call("tag_set", {"h"}).error(), "Modbus：要给一个值");
  EXPECT_EQ(call("tag_set", {"nope", 1}).error(), "没有点位“nope”");
  // -3 is 0xFFFFFFFD, and cdab puts the low word first: 0xFFFD = 65533 at address 1 and 0xFFFF =
  // 65535 at address 2, as the raw read below shows.
  ASSERT_TRUE(call("tag_set", {"w", -3}));
  EXPECT_EQ(call("read_holding", {0, 3})->dump(), "[10,65533,65535]");
  EXPECT_EQ(call("read_tag", {"w"})->dump(), "-3");
  EXPECT_EQ(call("read_coils", {1, 3})->dump(), "[false,true,false]");
  // The read methods take zero-based addresses, and the count is 1 when left out.
  EXPECT_EQ(call("read_input", {0})->dump(), "[5]");
  EXPECT_EQ(call("read_coils", {0, 0}).error(), "Modbus：数量要在 1 到 2000 之间");
  EXPECT_EQ(call("read_holding", {0, 126}).error(), "Modbus：数量要在 1 到 125 之间");
  ASSERT_TRUE(call("write_coil", {7, "true"}));
  EXPECT_EQ(call("read_coils", {7, 1})->dump(), "[true]");
  // Values are converted one by one: "2" is read as a number, 3.5 is rounded to 4 and -1 becomes
  // 65535.
  ASSERT_TRUE(call("write_registers", {10, Json::array({1, "2", 3.5, -1})}));
  EXPECT_EQ(call("read_holding", {10, 4})->dump(), "[1,2,4,65535]");
  server.clear_requests();
  // The bad value comes second, so all of them must be converted before a request is built.
  EXPECT_EQ(call("write_registers", {10, Json::array({1, "x"})}).error(), "Modbus：“x”不是数");
  EXPECT_EQ(call("write_registers", {10, Json(Json::array_t(124, 0))}).error(),
            "Modbus：一次写 1 到 123 个寄存器");
  EXPECT_EQ(call("write_registers", {10}).error(), "Modbus：write_registers(地址, [值…])");
  EXPECT_TRUE(server.requests().empty());  // refused before anything was sent
  // Method names, unlike point names, are matched with their case.
  EXPECT_EQ(call("Connect", {}).error(), "ModbusTcp 没有操作 Connect");

  // "disconnect" while online reports once; the next transaction reconnects.
  ASSERT_TRUE(call("disconnect", {}));
  ASSERT_TRUE(call("disconnect", {}));
  EXPECT_EQ(events.count("Disconnected"), 1u);
  ASSERT_TRUE(call("read_holding", {0}));
  // The first Connected came from the earlier calls, the second from the read just above.
  EXPECT_EQ(events.count("Connected"), 2u);
  m->shutdown();
}

// A peer that never answers holds the poll thread in its transaction for the whole time-out;
// shutdown leaves it there, and the thread, outliving the released component, ends the
// connection itself without a further request or event.
TEST(ModbusComponent, ShutdownLeavesASilentTransactionToThePollThread) {
  veskbus_test::FakePlc peer("modbus_hostile.py", {"--answer", "silent"});
  ASSERT_TRUE(peer.ready());
  // Reads the log afresh at every call, since the peer is still writing to it, and matches whole
  // lines.
  auto peer_said = [&](std::string_view word) {
    std::ifstream in(peer.log());
    for (std::string line; std::getline(in, line);)
      if (line == word) return true;
    return false;
  };
  auto events = std::make_shared<Events>();
  // The long time-out leaves room to look at the connection after shutdown while the transaction
  // is still waiting.
  auto m = tcp_component(peer.port(), {{"tags", "x = hr 1"}, {"poll_interval", 50}, {"timeout", 2000}},
                         events->sink());
  m->start();
  // Once the request is in the log, the poll thread is known to be inside its transaction.
  ASSERT_TRUE(wait_until([&] { return peer.requests().size() == 1; }, 10s));
  m->shutdown();
  // If the poll thread held a shared pointer to the component, this weak one would not expire
  // while the thread is still waiting.
  std::weak_ptr<vesk_comm::ModbusComponent> gone = m;
  m.reset();
  EXPECT_TRUE(gone.expired());
  // Far less than the 2000 ms time-out, so the connection must still be open.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(peer_said("CLOSED")) << "shutdown waited for the transaction";
  ASSERT_TRUE(wait_until([&] { return peer_said("CLOSED"); }, 20s));
  // Ten poll intervals of 50 ms: a thread that went on polling would have sent a second request by
  // now.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(peer.requests().size(), 1u);
  EXPECT_TRUE(events->names().empty()) << events->names().size();
}

TEST(ModbusComponent, PollThreadStartsConnectsAtOnceAndReportsTableErrors) {
  LibmodbusServer server({"--hr", "0=10"});
  ASSERT_TRUE(server.ready());
  Events events;
  // With a minute between polls, a value within 2 s can come only from connect waking the thread.
  // auto_connect false keeps it idle until then.
  auto m = tcp_component(server.port(),
                         {{"tags", "x = hr 1"}, {"poll_interval", 60000}, {"auto_connect", false}},
                         events.sink());
  m->start();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(events.count("Changed"), 0u);  // idle: nothing polled
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(m->call_method("connect", std::vector<Json>{}));
  ASSERT_TRUE(events.wait("Changed", 1, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);  // the wait was cut short
  // Polling now: tag_get answers from the store without asking the device.
  server.clear_requests();
  EXPECT_EQ(m->call_method("tag_get", std::vector<Json>{"x"})->dump(), "10");
  EXPECT_TRUE(server.requests().empty());
  m->shutdown();

  Events bad_events;
  // A faulty table does not disable the component: start() reports the error, the table stays
  // empty, and direct reads still reach the device.
  auto bad = vesk_comm::make_comm_component(
      "ModbusTcp", Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"tags", "x = coil 1 float"}},
      bad_events.sink());
  bad->start();
  ASSERT_TRUE(bad_events.wait("Error"));
  EXPECT_EQ(error_of(*bad_events.wait("Error")), "Modbus 点位 x：线圈和离散输入只能是 bool");
  EXPECT_EQ(bad->call_method("tag_names", std::vector<Json>{})->dump(), "[]");
  EXPECT_EQ(bad->call_method("read_holding", std::vector<Json>{0})->dump(), "[10]");
  bad->shutdown();
  // Still one after the calls and the shutdown, so the table error is not raised again.
  EXPECT_EQ(bad_events.count("Error"), 1u);

  // A VeskBusModbus control on TCP is a ModbusTcp component.
  auto bus = vesk_comm::make_comm_component(
      "VeskBusModbus", Json{{"host", "127.0.0.1"}, {"port", server.port()}, {"poll_interval", 0}}, {});
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->call_method("read_holding", std::vector<Json>{0})->dump(), "[10]");
  // The error names the type the control was turned into, not the one it was made with.
  EXPECT_EQ(bus->call_method("nope", std::vector<Json>{}).error(), "ModbusTcp 没有操作 nope");
}

}  // namespace
