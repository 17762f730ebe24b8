// The four drivers against peers that speak their protocols: pymodbus and libmodbus for VPLC,
// the Python FINS, MC and S7 fakes, and a scripted peer for hostile frames; the S7 capture
// decoded by tshark.
#include <gtest/gtest.h>

#include "modbus_peers.h"
#include "run_program.h"
#include "veskbus_peers.h"
#include "vesk-pal/text.h"

namespace {

using namespace veskbus_test;
using tolva_test::run_program;
using vesk_comm::BusDriver;
using vesk_comm::WriteRequest;
using vesk_pal::cat;

// One second for each connect, read or write that is expected to be answered; the tests that wait
// for silence pass a shorter limit of their own.
constexpr auto kLimit = std::chrono::milliseconds(1000);

// Builds a bare driver, with no component around it, so a test makes each exchange itself and no
// polling round comes in between.
std::unique_ptr<BusDriver> driver(const char* type, Json settings) {
  return vesk_comm::make_bus_driver(type, settings);
}

// Each tag's value, or its error's display text as {"error": …}.
Json results_json(const vesk_comm::BusResult<std::vector<vesk_comm::TagReadResult>>& r) {
  // A read that fails as a whole becomes an object, one that ran becomes an array. A single
  // comparison therefore tells a broken exchange from a tag that was refused on its own.
  if (!r) return Json{{"failed", r.error().display()}};
  Json out = Json::array();
  for (const auto& t : *r) out.push_back(t.value ? *t.value : Json{{"error", t.value.error().display()}});
  return out;
}

// Takes the tags by value so that a test can pass a temporary list, and sends them in one read
// call, which is what makes the order of the results worth comparing.
Json read_json(BusDriver& d, std::vector<vesk_comm::BusTagRead> tags) {
  return results_json(d.read(tags, kLimit));
}

// Each outcome as [state, error or null].
Json write_json(BusDriver& d, std::vector<WriteRequest> requests,
                vesk_comm::BusDuration limit = kLimit) {
  // As with reads, only a call that fails as a whole gives an object. A refused or unanswered item
  // stays inside the array next to the ones that went through, in request order.
  auto r = d.write(requests, limit);
  if (!r) return Json{{"failed", r.error().display()}};
  Json out = Json::array();
  for (const auto& o : *r)
    out.push_back(Json::array({vesk_comm::write_state_name(o.state),
                               o.result ? Json() : Json(o.result.error().display())}));
  return out;
}

// The address fills both of the first two fields. An empty type is allowed and leaves the address
// alone to say what is written, as with X1 or M1.7.
WriteRequest write_of(const char* address, const char* type, Json value) {
  return WriteRequest{address, address, type, std::move(value), 1};
}

// What write_json gives for an item the PLC confirmed: the state with a null error.
Json acked() {
  return Json::array({"Acknowledged", nullptr});
}

// Runs the component first and then a bare driver against the same server, so the polled values,
// the operation results and the raw driver errors are checked on one set of registers.
TEST(VplcDriver, TcpAgainstPymodbus) {
  modbus_test::PymodbusServer server({"--hr", "0=42", "--coil", "3=1", "--di", "2=1", "--ir", "1=9"});
  ASSERT_TRUE(server.ready());
  Events events;
  vesk_comm::VeskBusComponent c(
      "VeskBusPlc",
      Json{{"port", server.port()}, {"read_only", false}, {"poll_interval_ms", 20},
           {"tags", Json::array({Json{{"name", "d0"}, {"address", "D0"}, {"writable", true}},
                                 Json{{"name", "y3"}, {"address", "y3"}, {"writable", true}}})}},
      events.sink());
  ASSERT_TRUE(call(c, "connect"));
  // Two events, one for each tag, must have arrived before the reads below, which expect the
  // preset 42 and true.
  ASSERT_TRUE(events.wait("Changed", 2));
  EXPECT_EQ(*call(c, "read", {"d0"}), 42);
  EXPECT_EQ(*call(c, "read", {"y3"}), true);
  // A register holds 16 bits, so 70000 is above the largest value, 65535, and is refused. The call
  // itself still succeeds and carries the refusal in its state and error.
  const Json refused = *call(c, "write", {"d0", 70000});
  EXPECT_EQ(refused["state"], "Failed");
  EXPECT_TRUE(refused["error"].get<std::string>().starts_with("配置错误：VPLC 寄存器只能写")) << refused;
  // A float with no fraction is accepted for a register. The operation id is 2 because the refused
  // 70000 had already used up the first one.
  EXPECT_EQ(*call(c, "write", {"d0", 7.0}), (Json{{"op_id", 2}, {"state", "Acknowledged"}, {"error", nullptr}}));
  EXPECT_EQ((*call(c, "write", {"y3", 0}))["state"], "Acknowledged");
  // An acknowledged write does not promise that read already shows the new value, so the check
  // repeats for up to 3 s. The 0 written to the coil comes back as false.
  EXPECT_TRUE(wait_until([&] { return *call(c, "read", {"d0"}) == 7 && *call(c, "read", {"y3"}) == false; }, 3s));
  // A bad address is turned away at bind, as an error of the call itself, before any poll could
  // use it.
  EXPECT_EQ(call(c, "bind", {"x", "Q5"}).error(), "地址错误：不支持的 VPLC 地址：Q5（支持 X/Y/AI/D/SYS.*）");
  c.shutdown();

  auto d = driver("VeskBusPlc", Json{{"port", server.port()}});
  ASSERT_TRUE(d->connect(kLimit));
  // The X tags stand on both sides of AI1, so this also shows that results keep the request order
  // across areas: discrete input 2 is set, input register 1 holds 9, and input 1 was not preset.
  EXPECT_EQ(read_json(*d, tags_of({{"X2", ""}, {"AI1", ""}, {"X1", ""}})), Json::array({true, 9, false}));
  // X is an input area, so the write fails for this item alone and the call as a whole still
  // returns its array.
  EXPECT_EQ(write_json(*d, {write_of("X1", "", true)}),
            Json::array({Json::array({"Failed", "权限拒绝：VPLC 地址 X1 为只读区域"})}));
  // An address the device does not have: its exception ends the read.
  EXPECT_EQ(read_json(*d, tags_of({{"D5000", ""}})), (Json{{"failed", "协议错误：VPLC Modbus 异常码 0x02"}}));
}

// The tags of a real device are polled and told in the order they were given, a repeated name
// keeping both definitions.
TEST(VplcDriver, TagsInTheirOrderAgainstPymodbus) {
  // Three different values, so that a mix-up of addresses shows: D2 is 7, D1 is 6 and D0 is 5.
  modbus_test::PymodbusServer server({"--hr", "0=5,1=6,2=7"});
  ASSERT_TRUE(server.ready());
  Events events;
  vesk_comm::VeskBusComponent c(
      "VeskBusPlc",
      Json{{"port", server.port()}, {"poll_interval_ms", 20},
           {"tags", Json::array({Json{{"name", "z"}, {"address", "D2"}}, Json{{"name", "m"}, {"address", "D1"}},
                                 Json{{"name", "z"}, {"address", "D2"}}})}},
      events.sink());
  // A tag bound after construction joins the list behind the configured ones, here in fourth
  // place.
  ASSERT_TRUE(call(c, "bind", {"a", "D0"}));
  // The repeated z counts as a definition of its own: z, m, z and a make 4.
  EXPECT_EQ((*call(c, "get_status"))["tag_count"], 4);
  ASSERT_TRUE(call(c, "connect"));
  // Four definitions, yet the first three events are z, m and a. The second z is polled between m
  // and a, but it reads the same 7 and raises no event of its own.
  ASSERT_TRUE(events.wait("Changed", 3));
  std::vector<std::string> changed;
  for (size_t n = 1; n <= 3; ++n)
    changed.push_back(std::get<vesk_comm::event::Changed>(*events.wait("Changed", n)).name);
  EXPECT_EQ(changed, (std::vector<std::string>{"z", "m", "a"}));
  EXPECT_EQ(*call(c, "read", {"z"}), 7);
  c.shutdown();
}

// The driver opens one end of a pseudo-terminal pair as COM5 and the libmodbus server the other,
// so the framing and CRC are judged by an independent implementation.
TEST(VplcDriver, RtuOnAPtyAgainstLibmodbus) {
  PtyPair pty("COM5", "COM6");
  ASSERT_TRUE(pty.ready());
  modbus_test::LibmodbusServer server(pty.path_b(), {"--baud", "9600", "--hr", "0=1234"});
  // The blanks around COM5 must be trimmed for the port to open, and the transport name is taken
  // in either case: "RTU" here, "rtu" in the next check.
  auto d = driver("VeskBusPlc", Json{{"transport", "RTU"}, {"serial_port", " COM5 "}, {"baud_rate", 9600}});
  // The absent port name is reported by connect, not when the driver is made.
  EXPECT_EQ(driver("VeskBusPlc", Json{{"transport", "rtu"}})->connect(kLimit).error().display(),
            "配置错误：VPLC RTU 未配置串口名");
  ASSERT_TRUE(d->connect(kLimit));
  EXPECT_EQ(read_json(*d, tags_of({{"D0", ""}})), Json::array({1234}));
  EXPECT_EQ(write_json(*d, {write_of("D1", "", 77)}), Json::array({acked()}));
  EXPECT_EQ(read_json(*d, tags_of({{"D1", ""}})), Json::array({77}));
  // The server logs function, address, then count or value. Exactly three entries show that each
  // call cost one request, with no probe at connect and no repeat.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"03 0 1", "06 1 77", "03 1 1"}));
}

// Each reply is an MBAP header (transaction, protocol, length, unit) followed by the PDU. The
// length counts the unit byte as well, so a correct answer for one register has length 5: unit,
// function, byte count and two data bytes.
TEST(VplcDriver, HostileTcpReplies) {
  struct Case {
    const char* reply;
    Json expected;
  };
  // The first request on a connection carries transaction 2, hence the 00 02 at the start of most
  // rows. Length 1 leaves no room for a function code, and 01 05 is 261, more than a Modbus frame
  // can hold. The last row announces 5 bytes and sends only the unit, so the driver has to run
  // into its time limit.
  const Case cases[] = {
      {"00 02 00 00 00 01 01", Json{{"failed", "协议错误：VPLC Modbus 事务号/长度异常 tx=2 len=1"}}},
      {"00 02 00 00 01 05 01", Json{{"failed", "协议错误：VPLC Modbus 事务号/长度异常 tx=2 len=261"}}},
      {"00 09 00 00 00 05 01 03 02 00 01", Json{{"failed", "协议错误：VPLC Modbus 事务号/长度异常 tx=9 len=5"}}},
      {"00 02 00 00 00 02 01 03", Json{{"failed", "协议错误：VPLC Modbus 响应字节数不符（期望 2）"}}},
      {"00 02 00 00 00 06 01 03 03 00 01 02", Json{{"failed", "协议错误：VPLC Modbus 响应字节数不符（期望 2）"}}},
      {"00 02 00 00 00 04 01 04 02 00 01", Json{{"failed", "协议错误：VPLC Modbus 功能码不符（期望 0x03，收到 0x04）"}}},
      {"00 02 00 00 00 05 02 03 02 00 01", Json{{"failed", "协议错误：VPLC Modbus 协议号/站号不符 protocol=0 unit=2"}}},
      {"00 02 00 07 00 05 01 03 02 00 01", Json{{"failed", "协议错误：VPLC Modbus 协议号/站号不符 protocol=7 unit=1"}}},
      {"00 02 00 00 00 03 01 83 04", Json{{"failed", "协议错误：VPLC Modbus 异常码 0x04"}}},
      {"00 02 00 00 00 05 01", Json{{"failed", "通信超时：Connection timed out (os error 110)"}}},
  };
  for (const Case& c : cases) {
    // A new peer and a new driver for each row: the transaction count starts afresh, so the fixed
    // 00 02 matches, and no bytes left from one reply can reach the next.
    ScriptedPeer peer({hex_bytes(c.reply)});
    auto d = driver("VeskBusPlc", Json{{"port", peer.port()}});
    ASSERT_TRUE(d->connect(kLimit));
    // 200 ms keeps the truncated row short; the other rows are decided as soon as their bytes
    // arrive.
    EXPECT_EQ(results_json(d->read(tags_of({{"D0", ""}}), 200ms)), c.expected) << c.reply;
  }
}

// The first row is a correct answer, its CRC sent low byte first; the second differs only in the
// last CRC byte. The row 01 41 has just two bytes, so an unknown function code must be refused
// without waiting for a length or a CRC.
TEST(VplcDriver, HostileRtuReplies) {
  PtyPair pty("COM5", "COM6");
  ASSERT_TRUE(pty.ready());
  // The test holds the far end itself, because a real server could not be made to send broken
  // frames.
  const int far = pty.open_far();
  ASSERT_GE(far, 0);
  // Unit 1, read D0: the far end reads the 8-byte request and answers with `reply`.
  const std::pair<const char*, Json> cases[] = {
      {"01 03 02 00 2A 39 9B", Json::array({42})},
      {"01 03 02 00 2A 39 9C", Json{{"failed", "协议错误：VPLC RTU CRC 校验失败"}}},
      {"02 03 02 00 2A 7D 9B", Json{{"failed", "协议错误：VPLC RTU 站号不匹配（期望 1，收到 2）"}}},
      {"01 83 02 C0 F1", Json{{"failed", "协议错误：VPLC RTU 异常码 0x02"}}},
      {"01 41", Json{{"failed", "协议错误：VPLC RTU 未知功能码 0x41"}}},
      {"01 03 02 00", Json{{"failed", "通信超时：VPLC RTU 响应超时"}}},
  };
  auto d = driver("VeskBusPlc", Json{{"transport", "serial"}, {"serial_port", "COM5"}, {"baud_rate", 9600}});
  ASSERT_TRUE(d->connect(std::chrono::milliseconds(10)));  // still waits 50 ms for replies
  // One driver serves all the rows, so an error on one frame must leave the port usable for the
  // next request.
  for (const auto& [reply, expected] : cases) {
    // The init-capture gives the thread a plain copy of the pointer, which also works where a
    // lambda may not capture a structured binding.
    std::thread plc([&, reply = reply] {
      // A read request is 8 bytes: unit, function, two for the address, two for the count and two
      // for the CRC. If fewer arrive nothing is sent back, and the read ends in a timeout.
      if (read_bytes(far, 8, 2s).size() == 8) {
        const Bytes b = hex_bytes(reply);
        write_bytes(far, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      }
    });
    // A whole second for the answer: on a busy machine the far end may be slow to be scheduled,
    // and only the truncated reply waits the time out.
    EXPECT_EQ(results_json(d->read(tags_of({{"D0", ""}}), 1s)), expected) << reply;
    // The join has to come before the next round, or two threads would read the same far end.
    // Destroying a thread that was not joined would also end the program, which is why the check
    // above is an EXPECT that does not return.
    plc.join();
    // A quiet gap between frames. RTU separates frames by 3.5 character times, about 4 ms at 9600
    // baud, so 20 ms is well beyond it.
    std::this_thread::sleep_for(20ms);
  }
  close(far);
}

TEST(BusDrivers, NotConnectedAndBadHosts) {
  const std::tuple<const char*, const char*, const char*> unconnected[] = {
      {"VeskBusPlc", "D1", "未连接：VPLC 尚未连接"},
      {"VeskBusFins", "D1", "未连接：FINS 尚未连接"},
      {"VeskBusMc", "D1", "未连接：MC 尚未连接"},
      {"VeskBusS7", "MW1", "未连接：S7 尚未连接"},
  };
  // Without a connection the whole call fails, rather than each tag failing with its own copy of
  // the error.
  for (const auto& [type, address, error] : unconnected)
    EXPECT_EQ(read_json(*driver(type, Json::object()), tags_of({{address, "u16"}})), (Json{{"failed", error}})) << type;
  // Writes fail the same way, as a whole: the item gets no state, because nothing was attempted.
  EXPECT_EQ(write_json(*driver("VeskBusMc", Json::object()), {write_of("D1", "u16", 1)}),
            (Json{{"failed", "未连接：MC 尚未连接"}}));
  // No port is given in the settings, so the message also pins down the default, 502 here, 9600
  // for FINS and 5000 for MC below.
  EXPECT_EQ(driver("VeskBusPlc", Json{{"host", "plc.local"}})->connect(kLimit).error().display(),
            "配置错误：VPLC 地址无效：plc.local:502");
  EXPECT_EQ(driver("VeskBusFins", Json{{"host", "::1"}})->connect(kLimit).error().display(),
            "配置错误：FINS 地址无效：::1:9600");
  // This resolver succeeds with an empty list. A name without addresses must end as a
  // configuration error, and the test does not depend on the machine's own name lookup.
  platform_net::set_resolver([](const std::string&, uint16_t) -> platform_net::NetResult<std::vector<platform_net::SockAddr>> {
    return std::vector<platform_net::SockAddr>{};
  });
  EXPECT_EQ(driver("VeskBusMc", Json{{"host", "plc.local"}})->connect(kLimit).error().display(),
            "配置错误：MC 地址无效：plc.local:5000");
  EXPECT_EQ(driver("VeskBusS7", Json{{"host", "plc.local"}, {"port", 1102}})->connect(kLimit).error().display(),
            "配置错误：S7 地址无效：plc.local:1102");
  // The resolver is shared by the whole process, so the override is taken back before other code
  // resolves a name.
  platform_net::set_resolver({});
  // Nobody listens: the refusal is an I/O error with the system's text.
  const HeldPort closed;  // bound, never listening
  // Holding the bound socket keeps another process from taking the port in the meantime, and a TCP
  // connect to a port without a listener is refused at once.
  EXPECT_TRUE(driver("VeskBusS7", Json{{"port", closed.port()}})->connect(kLimit).error().display().starts_with("IO 错误："));
}

// The presets serve several readings of the same words: D100 and D101 together form a float, D5 is
// read both as a word and as a bit, and D200 answers with an error code.
TEST(FinsDriver, UdpAgainstTheFake) {
  FakePlc plc("fins_fake.py", {"--dm", "100=0x41AC,101=0xCCCD,5=1", "--end-code", "D200=0x0101"});
  ASSERT_TRUE(plc.ready());
  auto d = driver("VeskBusFins", Json{{"port", plc.port()}});
  ASSERT_TRUE(d->connect(kLimit));
  // The high word comes first: 0x41AC and 0xCCCD give 0x41ACCCCD, the float nearest 21.6, and the
  // result equals 21.6 itself, not the widened 21.6000003. An unknown type such as "blob" falls
  // back to the raw word, and D5.0 is a bit whatever type is given. D200 and E1 fail alone without
  // ending the read.
  EXPECT_EQ(read_json(*d, tags_of({{"D100", "f32"}, {"D200", "u16"}, {"D101", "u16"}, {"E1", "u16"},
                                   {"D100", "blob"}, {"D5", "bool"}, {"D5.0", "i32"}})),
            Json::array({21.6, Json{{"error", "协议错误：FINS 结束码 0x0101"}}, 0xCCCD,
                         Json{{"error", "地址错误：不支持的 FINS 区域：E1"}}, 0x41AC, true, true}));
  // The first request carried service id 2.
  ASSERT_FALSE(plc.requests().empty());
  EXPECT_EQ(plc.requests().front()[9], 2);
  // The addresses leave room for the widths: a 64-bit value takes four words, so D300 is followed
  // by D304 and D308. "int" means 32 bits here, as -70000 would not fit in 16. 40000 is above the
  // I16 maximum of 32767 and is refused, not wrapped.
  EXPECT_EQ(write_json(*d, {write_of("D300", "i64", -3), write_of("D304", "u64", 18446744073709551615ull),
                            write_of("D308", "f64", 2.5), write_of("D312", "int", -70000),
                            write_of("W3.4", "", true), write_of("D1", "i16", 40000)}),
            Json::array({acked(), acked(), acked(), acked(), acked(),
                         Json::array({"Failed", "配置错误：I16 越界"})}));
  // Reading back under other type names, uint64 and double, shows that they are aliases. W3 reads
  // 16 because only bit 4 was set: 1 << 4.
  EXPECT_EQ(read_json(*d, tags_of({{"D300", "i64"}, {"D304", "uint64"}, {"D308", "double"}, {"D312", "i32"},
                                   {"W3", "u16"}})),
            Json::array({-3, 18446744073709551615ull, 2.5, -70000, 16}));
}

TEST(FinsDriver, StrayAnswersAndSilence) {
  FakePlc late("fins_fake.py", {"--late-sid", "--dm", "1=5"});
  ASSERT_TRUE(late.ready());
  auto d = driver("VeskBusFins", Json{{"port", late.port()}});
  ASSERT_TRUE(d->connect(kLimit));
  // A datagram that answers something else must not end the read; the driver has to go on waiting
  // for the answer to its own request.
  EXPECT_EQ(read_json(*d, tags_of({{"D1", "u16"}})), Json::array({5}));

  FakePlc silent("fins_fake.py", {"--silent"});
  ASSERT_TRUE(silent.ready());
  auto quiet = driver("VeskBusFins", Json{{"port", silent.port()}});
  ASSERT_TRUE(quiet->connect(kLimit));
  // An unanswered write may or may not have reached the PLC's memory, so its state is Unknown.
  // Failed would tell the caller that nothing was written.
  const Json unknown = Json::array({"Unknown", "通信超时：FINS/UDP 等待响应超时"});
  EXPECT_EQ(write_json(*quiet, {write_of("D1", "u16", 1), write_of("D2", "u16", 2)}, 150ms),
            Json::array({unknown, unknown}));
  // Two writes, two requests: the second is still sent after the first has timed out, neither is
  // repeated, and connecting over UDP sends nothing to the PLC.
  EXPECT_EQ(silent.requests().size(), 2u);

  // A silent PLC through the component: every round binds, waits, and reports the loss.
  Events events;
  vesk_comm::VeskBusComponent c(
      "VeskBusFins",
      Json{{"port", silent.port()}, {"timeout_ms", 100}, {"poll_interval_ms", 20}, {"auto_connect", true},
           {"tags", Json::array({Json{{"name", "t"}, {"address", "D1"}}})}},
      events.sink());
  c.start();
  // Opening a UDP socket needs no answer, so even a silent PLC counts as connected until a poll
  // times out. The second Connected marks the end of one full round of loss.
  ASSERT_TRUE(events.wait("Connected", 2, 3s));
  c.shutdown();
  const auto names = events.names();
  // Only the first four names are compared, since further rounds may run before the shutdown takes
  // effect.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"Connected", "Disconnected", "Error", "Connected"}));
  EXPECT_EQ(error_of(*events.wait("Error")), "通信超时：FINS/UDP 等待响应超时");
}

// Over TCP the two sides first agree on node numbers, and the requests that follow must carry
// them. The second half breaks the frames that come after a good handshake, the last check the
// handshake itself.
TEST(FinsDriver, TcpNodeExchange) {
  FakePlc plc("fins_fake.py", {"--tcp", "--client-node", "0x23", "--dm", "7=99"});
  ASSERT_TRUE(plc.ready());
  // The configured dest_node 9 must lose against the node the PLC reports in the handshake, as the
  // DA1 check below shows.
  auto d = driver("VeskBusFins", Json{{"transport", "tcp"}, {"port", plc.port()}, {"dest_node", 9}});
  ASSERT_TRUE(d->connect(kLimit));
  EXPECT_EQ(read_json(*d, tags_of({{"D7", "u16"}, {"D7", "i16"}})), Json::array({99, 99}));
  EXPECT_EQ(write_json(*d, {write_of("D8", "u16", 1)}), Json::array({acked()}));
  const auto requests = plc.requests();
  // Two reads and one write; the handshake is not among the recorded requests.
  ASSERT_EQ(requests.size(), 3u);
  for (const Bytes& r : requests) {
    EXPECT_EQ(r[7], 0x23);  // SA1: the node the PLC assigned
    EXPECT_EQ(r[4], 0x01);  // DA1: the PLC's own node
  }

  struct Case {
    std::vector<const char*> replies;
    const char* error;
  };
  // The first reply in each row is a good handshake: length 16, command 1, no error, client node
  // 0x23, server node 1. The second spoils one thing: the last letter of the magic, a length of
  // 0x1388 (5000), an error code, or a body of 4 bytes. A FINS answer needs at least 14: ten of
  // header, two of command and two of end code.
  const Case hostile[] = {
      {{"46 49 4E 53 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 23 00 00 00 01",
        "46 49 4E 58 00 00 00 08 00 00 00 02 00 00 00 00"},
       "协议错误：非法 FINS/TCP 帧头"},
      {{"46 49 4E 53 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 23 00 00 00 01",
        "46 49 4E 53 00 00 13 88 00 00 00 02 00 00 00 00"},
       "协议错误：非法 FINS/TCP 长度：5000"},
      {{"46 49 4E 53 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 23 00 00 00 01",
        "46 49 4E 53 00 00 00 0C 00 00 00 02 00 00 00 21 C0 00 02 00"},
       "协议错误：FINS/TCP 帧错误码 0x00000021"},
      {{"46 49 4E 53 00 00 00 10 00 00 00 01 00 00 00 00 00 00 00 23 00 00 00 01",
        "46 49 4E 53 00 00 00 0C 00 00 00 02 00 00 00 00 C0 00 02 00"},
       "协议错误：FINS 响应长度不足 14 字节"},
  };
  for (const Case& c : hostile) {
    std::vector<Bytes> replies;
    for (const char* r : c.replies) replies.push_back(hex_bytes(r));
    ScriptedPeer peer(replies);
    auto t = driver("VeskBusFins", Json{{"transport", "tcp"}, {"port", peer.port()}});
    // The connect has to succeed, so that the error checked next comes from the read and not from
    // the handshake.
    ASSERT_TRUE(t->connect(kLimit)) << c.error;
    EXPECT_EQ(read_json(*t, tags_of({{"D0", "u16"}})), (Json{{"failed", c.error}}));
  }
  // The command is right but the error field is 3, so the connect itself must fail and report
  // both.
  ScriptedPeer refusing({hex_bytes("46 49 4E 53 00 00 00 10 00 00 00 01 00 00 00 03 00 00 00 23 00 00 00 01")});
  EXPECT_EQ(driver("VeskBusFins", Json{{"transport", "tcp"}, {"port", refusing.port()}})->connect(kLimit).error().display(),
            "协议错误：FINS/TCP 节点协商失败 cmd=1 err=3");
}

TEST(McDriver, AgainstTheFake) {
  FakePlc plc("mc_fake.py", {"--d", "10=7,11=0xFFFF", "--end-code", "D20=0xC059"});
  ASSERT_TRUE(plc.ready());
  auto d = driver("VeskBusMc", Json{{"port", plc.port()}});
  ASSERT_TRUE(d->connect(kLimit));
  // The same word 0xFFFF is -1 as int16 and 65535 as word. D20 has its own end code and Q1 an
  // unsupported area, and both leave the other tags their values.
  EXPECT_EQ(read_json(*d, tags_of({{"D10", "i16"}, {"D20", "i16"}, {"D11", "int16"}, {"D11", "word"}, {"Q1", "u16"}})),
            Json::array({7, Json{{"error", "协议错误：MC 3E 结束码 0xC059"}}, -1, 65535,
                         Json{{"error", "地址错误：不支持的 MC 设备区：Q1"}}}));
  EXPECT_EQ(write_json(*d, {write_of("D10", "i64", 5)}), Json::array({acked()}));
  const Bytes sent = plc.requests().back();
  // A write is 21 bytes up to and including the point count, then the data: an i64 is four words,
  // 8 bytes. The count is little-endian, 04 00.
  EXPECT_EQ(sent.size(), 21u + 8u);
  EXPECT_EQ(Bytes(sent.begin() + 19, sent.begin() + 21), (Bytes{0x04, 0x00}));  // 4 points
  // D7 is a word device written as a bool, M3 a real bit. 1.5 is refused for an int16 instead of
  // being rounded.
  EXPECT_EQ(write_json(*d, {write_of("D30", "u64", 18446744073709551615ull), write_of("M3", "bool", true),
                            write_of("D7", "bool", true), write_of("D40", "float", 21.6),
                            write_of("D50", "int16", 1.5)}),
            Json::array({acked(), acked(), acked(), acked(), Json::array({"Failed", "配置错误：期望 I16"})}));
  // The bool written to D7 is stored as the word 1 and reads back as 1 or true depending on the
  // type asked for. M4 gives false although i16 was asked: a bit device ignores a numeric type.
  EXPECT_EQ(read_json(*d, tags_of({{"D10", "i64"}, {"D30", "u64"}, {"M3", ""}, {"M4", "i16"}, {"D7", "u16"},
                                   {"D7", "bool"}, {"D40", "real"}})),
            Json::array({5, 18446744073709551615ull, true, false, 1, true, 21.6}));
}

TEST(McDriver, HostileReplies) {
  FakePlc plc("mc_fake.py", {"--subheader", "D400"});
  ASSERT_TRUE(plc.ready());
  auto d = driver("VeskBusMc", Json{{"port", plc.port()}});
  ASSERT_TRUE(d->connect(kLimit));
  EXPECT_EQ(read_json(*d, tags_of({{"D1", "i16"}})), (Json{{"failed", "协议错误：非法 MC 3E 响应头：D4 00"}}));
  // After the 7 bytes of header and routing comes a little-endian length, which counts the 2-byte
  // end code and the data. A length of 1 cannot hold the end code and 01 10 is 4097, so the whole
  // read fails. A sound frame with too little data fails only its tag. The last row announces 9
  // bytes and sends one, and so times out.
  const std::tuple<const char*, const char*, Json> cases[] = {
      {"D0 00 00 FF FF 03 00 01 00", "f32", Json{{"failed", "协议错误：非法 MC 3E 响应长度：1"}}},
      {"D0 00 00 FF FF 03 00 01 10", "f32", Json{{"failed", "协议错误：非法 MC 3E 响应长度：4097"}}},
      {"D0 00 00 FF FF 03 00 02 00 00 00", "f32", Json::array({Json{{"error", "协议错误：MC 响应长度不足"}}})},
      {"D0 00 00 FF FF 03 00 03 00 00 00 01", "i16", Json::array({Json{{"error", "协议错误：MC I16 长度不足"}}})},
      {"D0 00 00 FF FF 03 00 02 00 00 00", "bool", Json::array({Json{{"error", "协议错误：MC 位响应为空"}}})},
      {"D0 00 00 FF FF 03 00 09 00 00", "i16", Json{{"failed", "通信超时：Connection timed out (os error 110)"}}},
  };
  for (const auto& [reply, type, expected] : cases) {
    ScriptedPeer peer({hex_bytes(reply)});
    auto t = driver("VeskBusMc", Json{{"port", peer.port()}});
    ASSERT_TRUE(t->connect(kLimit));
    // The peer answers the one read and no more, so the short limit matters only for the truncated
    // row.
    EXPECT_EQ(results_json(t->read(tags_of({{"D1", type}}), 200ms)), expected) << reply;
  }
}

// A PLC that accepts every connection and drops it at the first request: the component backs
// off between the attempts as it does for refused connections (0.5 s, 1 s, 2 s …), instead of
// reconnecting at once and sending scripts three events each time.
TEST(McComponent, APeerThatDropsEveryConnectionIsBackedOff) {
  FakePlc plc("mc_fake.py", {"--close-each"});
  ASSERT_TRUE(plc.ready());
  Events events;
  vesk_comm::VeskBusComponent c(
      "VeskBusMc",
      Json{{"port", plc.port()}, {"timeout_ms", 200}, {"poll_interval_ms", 20}, {"auto_connect", true},
           {"tags", Json::array({Json{{"name", "t"}, {"address", "D1"}}})}},
      events.sink());
  c.start();
  ASSERT_TRUE(events.wait("Error", 2, 3s));
  // The second error falls at about 0.5 s, so this sleep ends near 3 s, before the attempt due at
  // 3.5 s. Three connections are the usual count, and the bounds of 2 and 4 leave room for a slow
  // machine.
  std::this_thread::sleep_for(2500ms);
  c.shutdown();
  // Attempts at about 0, 0.5, 1.5 and 3.5 s: at most four in that time, where reconnecting at
  // once made dozens.
  const size_t connections = events.count("Connected");
  EXPECT_GE(connections, 2u);
  EXPECT_LE(connections, 4u);
  // Each lost connection tells one Disconnected and one Error, so neither may be dropped or
  // doubled while backing off.
  EXPECT_EQ(events.count("Error"), events.count("Disconnected"));
}

// A COTP connection confirm, recognised by its code 0xD0, in a TPKT frame of 11 bytes. It is the
// first of the two answers a connect needs.
const char* kCc = "03 00 00 0B 06 D0 00 01 00 01 00";
// The answer to Setup Communication, the second step of a connect. It carries job reference 2, so
// the first read after it uses 3, and it grants a PDU size of 0x01E0, 480 bytes.
const char* kSetupAck = "03 00 00 1B 02 F0 80 32 03 00 00 00 02 00 08 00 00 00 00 F0 00 00 01 00 01 01 E0";

TEST(S7Driver, AgainstTheFake) {
  FakePlc plc("s7_fake.py", {"--db1", "2=0x08,10=0x12,11=0x34"});
  ASSERT_TRUE(plc.ready());
  auto d = driver("VeskBusS7", Json{{"port", plc.port()}, {"rack", 0}, {"slot", 2}});
  ASSERT_TRUE(d->connect(kLimit));
  // Byte 2 holds 0x08, so bit 3 is set and bit 2 is not. The address wins over the type for bits
  // and bytes: DBX2.2 stays a bool under i16, and DBB10 gives the byte 0x12 under f32. Words are
  // big-endian, 0x12 and 0x34 making 0x1234. The block DB2 fails alone.
  EXPECT_EQ(read_json(*d, tags_of({{"DB1.DBX2.3", "bool"}, {"DB1.DBX2.2", "i16"}, {"DB1.DBW10", "u16"},
                                   {"DB2.DBW0", "u16"}, {"DB1.DBB10", "f32"}})),
            Json::array({true, false, 0x1234, Json{{"error", "协议错误：S7 读取项失败 return_code=0x0A"}}, 0x12}));
  // An i64 or double at a DBD address takes 8 bytes, not 4, so the addresses are spaced for that.
  // The text is partly non-ASCII, and the rejected DB2 item does not disturb the five before it.
  EXPECT_EQ(write_json(*d, {write_of("DB1.DBD20", "i64", -5), write_of("DB1.DBD30", "double", 1.25),
                            write_of("DB1.DBS40.10", "string", "泵1"), write_of("M1.7", "", true),
                            write_of("DB1.DBD50", "int", 70000), write_of("DB2.DBW0", "u16", 1)}),
            Json::array({acked(), acked(), acked(), acked(), acked(),
                         Json::array({"Failed", "协议错误：S7 写入被拒绝 return_code=0x0A"})}));
  // M1.7 was written as a single bit, so the byte MB1 reads 0x80.
  EXPECT_EQ(read_json(*d, tags_of({{"DB1.DBD20", "i64"}, {"DB1.DBD30", "f64"}, {"DB1.DBS40.10", "string"},
                                   {"MB1", ""}, {"DB1.DBD50", "i32"}})),
            Json::array({-5, 1.25, "泵1", 0x80, 70000}));
  // The called TSAP carried rack 0, slot 2.
  EXPECT_EQ(plc.requests().front().back(), 0x02);

  FakePlc old_tpkt("s7_fake.py", {"--tpkt-version", "4"});
  ASSERT_TRUE(old_tpkt.ready());
  auto t = driver("VeskBusS7", Json{{"port", old_tpkt.port()}});
  EXPECT_EQ(t->connect(kLimit).error().display(), "协议错误：非法 TPKT 版本：0x04");
  // The TCP connection did come up, but a failed handshake must not leave the driver looking
  // connected.
  EXPECT_FALSE(t->is_connected());
}

TEST(S7Driver, HostileReplies) {
  struct Case {
    std::vector<const char*> replies;
    const char* tag_type;
    Json expected;
  };
  // A correct u16 answer has reference 3, data length 6 (a 4-byte item header and 2 bytes) and an
  // item length of 0x10, counted in bits. Each row departs from that. Frame lengths of 5000 and 6,
  // which is less than the 7 bytes of TPKT and COTP header, and a foreign reference fail the whole
  // read; the other faults fail the tag only.
  const Case cases[] = {
      {{kCc, kSetupAck, "03 00 13 88"}, "u16", Json{{"failed", "协议错误：非法 TPKT 帧长：5000"}}},
      {{kCc, kSetupAck, "03 00 00 06"}, "u16", Json{{"failed", "协议错误：非法 TPKT 帧长：6"}}},
      {{kCc, kSetupAck, "03 00 00 0A 02 F0 80 32 03 00"}, "u16",
       Json::array({Json{{"error", "协议错误：S7 Read 响应帧头异常"}}})},
      {{kCc, kSetupAck, "03 00 00 19 02 F0 80 32 03 00 00 00 03 00 02 00 04 81 04 04 01 FF 04 00 08"}, "u16",
       Json::array({Json{{"error", "协议错误：S7 协议错误 class=0x81 code=0x04"}}})},
      {{kCc, kSetupAck, "03 00 00 1B 02 F0 80 32 03 00 00 00 03 00 02 00 06 00 00 04 01 FF 04 00 10 00 01"}, "f64",
       Json::array({Json{{"error", "协议错误：F64 响应长度不足"}}})},
      {{kCc, kSetupAck, "03 00 00 1A 02 F0 80 32 03 00 00 00 03 00 02 00 05 00 00 04 01 FF 04 00 08 01"}, "u16",
       Json::array({Json{{"error", "协议错误：S7 Read 响应的数据长度不符（请求 2 字节，响应 1 字节）"}}})},
      // The item says 2 bytes, the header's data length only 1 of them.
      {{kCc, kSetupAck, "03 00 00 1B 02 F0 80 32 03 00 00 00 03 00 02 00 05 00 00 04 01 FF 04 00 10 00 01"}, "u16",
       Json::array({Json{{"error", "协议错误：S7 Read 响应的数据长度不符（请求 2 字节，响应 2 字节）"}}})},
      {{kCc, kSetupAck, "03 00 00 1B 02 F0 80 32 03 00 00 00 03 00 02 00 06 00 00 05 01 FF 04 00 10 00 01"}, "u16",
       Json::array({Json{{"error", "协议错误：S7 Read 响应的功能或项数不符 function=0x05 items=1"}}})},
      {{kCc, kSetupAck, "03 00 00 1B 02 F0 80 32 03 00 00 00 07 00 02 00 06 00 00 04 01 FF 04 00 10 00 01"}, "u16",
       Json{{"failed", "协议错误：S7 响应的 PDU 引用不符（请求 3，响应 7）"}}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> replies;
    for (const char* r : c.replies) replies.push_back(hex_bytes(r));
    ScriptedPeer peer(replies);
    auto d = driver("VeskBusS7", Json{{"port", peer.port()}});
    // The connect uses up the first two replies, leaving the spoiled third one for the read.
    ASSERT_TRUE(d->connect(kLimit));
    EXPECT_EQ(results_json(d->read(tags_of({{"DB1.DBW0", c.tag_type}}), 200ms)), c.expected) << c.replies.back();
  }
  // 0xF0 is a data frame, well formed but not the connection confirm that must come first.
  ScriptedPeer no_cc({hex_bytes("03 00 00 07 02 F0 80")});
  EXPECT_EQ(driver("VeskBusS7", Json{{"port", no_cc.port()}})->connect(kLimit).error().display(),
            "协议错误：S7 COTP 握手失败（未收到 CC 0xD0）");
  // Here the first step succeeds and the second answer stops after a few bytes of S7 header.
  ScriptedPeer bad_setup({hex_bytes(kCc), hex_bytes("03 00 00 0B 02 F0 80 32 02 00 00")});
  EXPECT_EQ(driver("VeskBusS7", Json{{"port", bad_setup.port()}})->connect(kLimit).error().display(),
            "协议错误：S7 Setup Communication 响应异常");
}

// Hostile PLCs (the Python fakes spoiling every answer): a reply that belongs to another job,
// or carries another count or length than asked, gives the tag no value: its quality is Bad,
// never Good.
TEST(BusComponents, RepliesThatDoNotMatchTheirRequestAreNeverGood) {
  struct Case {
    const char* type;
    const char* script;
    std::vector<std::string> args;
    const char* address;
    const char* error;
  };
  // The requested numbers follow from the start of a connection: S7 setup uses reference 2, so the
  // read is 3, while the first FINS request is 2. The row with a PDU size of 0 already fails in
  // the connect, so its error appears in the status and not in the tag.
  const Case cases[] = {
      {"VeskBusS7", "s7_fake.py", {"--hostile", "other-ref"}, "DB1.DBW0",
       "协议错误：S7 响应的 PDU 引用不符（请求 3，响应 4）"},
      {"VeskBusS7", "s7_fake.py", {"--hostile", "items"}, "DB1.DBW0",
       "协议错误：S7 Read 响应的功能或项数不符 function=0x04 items=2"},
      {"VeskBusS7", "s7_fake.py", {"--hostile", "long"}, "DB1.DBW0",
       "协议错误：S7 Read 响应的数据长度不符（请求 2 字节，响应 250 字节）"},
      {"VeskBusS7", "s7_fake.py", {"--pdu", "0"}, "DB1.DBW0", "协议错误：S7 Setup Communication 协商的 PDU 大小为 0"},
      {"VeskBusFins", "fins_fake.py", {"--tcp", "--hostile", "other-sid"}, "D0",
       "协议错误：FINS 响应的服务号不符（请求 2，响应 3）"},
      {"VeskBusFins", "fins_fake.py", {"--tcp", "--hostile", "tcp-command"}, "D0", "协议错误：FINS/TCP 未知命令 7"},
      {"VeskBusFins", "fins_fake.py", {"--tcp", "--hostile", "other-command"}, "D0",
       "协议错误：FINS 响应的命令码不符：0x0104"},
      {"VeskBusFins", "fins_fake.py", {"--hostile", "other-command"}, "D0", "协议错误：FINS 响应的命令码不符：0x0104"},
      {"VeskBusFins", "fins_fake.py", {"--hostile", "long"}, "D0",
       "协议错误：FINS 读取响应的数据长度不符（请求 2 字节，响应 250 字节）"},
  };
  for (const Case& c : cases) {
    FakePlc plc(c.script, c.args);
    ASSERT_TRUE(plc.ready()) << c.error;
    Json settings{{"port", plc.port()}, {"auto_connect", true}, {"poll_interval_ms", 50}, {"timeout_ms", 500},
                  {"tags", Json::array({Json{{"name", "t"}, {"address", c.address}, {"data_type", "u16"}}})}};
    // Only the first argument is looked at, so a row for TCP must put --tcp in front, and no row
    // may have an empty list.
    if (c.args.front() == "--tcp") settings["transport"] = "tcp";
    Events events;
    // Locals are destroyed in reverse order, so the component goes before the events its sink
    // reports to, also when an ASSERT leaves the loop early.
    auto comp = vesk_comm::make_comm_component(c.type, settings, events.sink());
    comp->start();
    // The first round that reaches the tag (or the connection that fails) tells its error.
    ASSERT_TRUE(wait_until(
        [&] {
          const Json snap = *call(*comp, "snapshot", {"t"});
          const Json status = *call(*comp, "get_status");
          // Either place will do: an error in a tag's answer is kept with the tag, one that ends
          // the connection shows in the status.
          return snap["last_error"] == c.error || status["last_error"] == c.error;
        },
        5s))
        << c.error << ": " << *call(*comp, "snapshot", {"t"}) << " " << *call(*comp, "get_status");
    const Json snap = *call(*comp, "snapshot", {"t"});
    EXPECT_NE(snap["quality"], "Good") << c.error;
    EXPECT_TRUE(snap["value"].is_null()) << c.error;
    // The error alone is not enough: a script must not have been told of a value even for one
    // round.
    EXPECT_EQ(events.count("Changed"), 0u) << c.error;
    comp->shutdown();
  }
}

// First the command-line tool drives the component through a script, then the test runs the same
// settings in its own process, where it can kill the PLC at a chosen moment.
TEST(S7Component, ToolRunThenLossOfThePlc) {
  FakePlc plc("s7_fake.py", {"--db1", "2=0x08"});
  ASSERT_TRUE(plc.ready());
  const std::string settings = cat(R"({"port":)", plc.port(),
                                   R"(,"tags":[{"name":"b","address":"DB1.DBX2.3","data_type":"bool"}],)"
                                   R"("auto_connect":true,"poll_interval_ms":50})");
  auto r = run_program("tolva-comm", {"run", "VeskBusS7", settings,
                                      R"([{"wait_event":"Changed","timeout_ms":3000},)"
                                      R"({"call":"snapshot","args":["b"]},{"call":"get_status"}])"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Json> lines = lines_of(r.out);
  // Three steps give four lines of output, of which the last two are the answers to snapshot and
  // get_status.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[2]["value"], (Json{{"name", "b"}, {"value", true}, {"quality", "Good"}, {"last_error", nullptr}}));
  EXPECT_EQ(lines[3]["value"]["state"], "Online");

  Events events;
  auto c = vesk_comm::make_comm_component("VeskBusS7", Json::parse(settings), events.sink());
  c->start();
  ASSERT_TRUE(events.wait("Changed"));
  // The kill waits for the first Changed, so there is a good value whose later fate can be
  // checked.
  plc.kill_now();
  ASSERT_TRUE(events.wait("Disconnected"));
  ASSERT_TRUE(wait_until(
      [&] {
        const std::string state = (*call(*c, "get_status"))["state"];
        // While the PLC is gone the component moves between waiting and trying, so a sample may
        // catch either state.
        return state == "Reconnecting" || state == "Connecting";
      },
      3s));
  // A value read before the loss is kept and marked Stale, unlike a tag that never had a good
  // reading, which stays null.
  EXPECT_EQ((*call(*c, "snapshot", {"b"}))["quality"], "Stale");
  EXPECT_EQ((*call(*c, "snapshot", {"b"}))["value"], true);
  EXPECT_TRUE((*call(*c, "get_status"))["last_error"].is_string());
  c->shutdown();
}

// A trace dump as tshark decodes it. text2pcap gives every packet of one dump the same ports,
// so the sent frames go out from port 50000 to the PLC's port and the received ones come back
// the other way, each direction as a pcap of its own ("-T" for TCP, "-u" for UDP).
std::string decode_capture(const Json& dump, const char* transport, int plc_port) {
  TempDir dir;
  std::string out;
  for (const bool rx : {false, true}) {
    // One text file and one pcap for each direction, in a temporary directory of their own.
    const std::string text = dir.path() + (rx ? "/rx.txt" : "/tx.txt"), pcap = text + ".pcap";
    std::ofstream hex(text);
    for (const Json& line : dump) {
      const std::string l = line.get<std::string>();
      // Each dump line is taken as one packet: the hex starts after "): ", and the offset 000000
      // in front makes text2pcap begin a new packet. A change to the dump's line format has to be
      // followed here.
      if ((l.find(" RX ") != std::string::npos) == rx) hex << "000000 " << l.substr(l.find("): ") + 3) << "\n";
    }
    // The file must be closed, and so flushed, before text2pcap reads it.
    hex.close();
    const std::string ports = rx ? cat(plc_port, ",50000") : cat("50000,", plc_port);
    // A failed tool is returned as text, so the caller's search for the protocol name fails and
    // prints the reason.
    if (run_program("/usr/bin/text2pcap", {"-q", transport, ports, text, pcap}).exit_code != 0)
      return "text2pcap failed";
    auto decoded = run_program("/usr/bin/tshark", {"-r", pcap, "-V"});
    if (decoded.exit_code != 0) return "tshark failed: " + decoded.err;
    out += decoded.out;
  }
  return out;
}

TEST(S7Component, CaptureDecodesAsS7Communication) {
  FakePlc plc("s7_fake.py", {"--db1", "2=0x08"});
  ASSERT_TRUE(plc.ready());
  const std::string settings = cat(R"({"port":)", plc.port(),
                                   R"(,"tags":[{"name":"b","address":"DB1.DBX2.3","data_type":"bool"}],"poll_interval_ms":50})");
  // Tracing is switched on before the connect, so that the handshake is in the dump too.
  auto r = run_program("tolva-comm", {"run", "VeskBusS7", settings,
                                      R"([{"call":"trace_enable"},{"call":"connect"},)"
                                      R"({"wait_event":"Changed","timeout_ms":3000},{"call":"trace_dump"}])"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json dump = lines_of(r.out).back()["value"];
  // At least six frames: connection request and confirm, setup and its answer, one read and its
  // answer.
  ASSERT_GE(dump.size(), 6u) << r.out;
  // tshark picks the decoder by port, so the frames are given the standard port 102 instead of the
  // one the fake listened on. The FINS and Modbus captures do the same with 9600 and 502.
  const std::string decoded = decode_capture(dump, "-T", 102);
  EXPECT_NE(decoded.find("S7 Communication"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Function: Setup communication (0xf0)"), std::string::npos);
  EXPECT_NE(decoded.find("Function: Read Var (0x04)"), std::string::npos);
  EXPECT_EQ(decoded.find("Malformed"), std::string::npos);
}

// The FINS and VPLC frames of a polling round and a write, as the protocol analyser reads them.
TEST(BusCaptures, FinsAndVplcDecode) {
  // Runs one component through connect, a poll and a write, and returns its trace. The checks
  // inside are EXPECTs because an ASSERT returns without a value, which a lambda with a result
  // does not allow.
  auto capture = [](const char* type, Json settings, const char* tag_type) {
    Events events;
    settings["read_only"] = false;
    settings["poll_interval_ms"] = 20;
    settings["tags"] = Json::array({Json{{"name", "t"}, {"address", "D1"}, {"data_type", tag_type}, {"writable", true}}});
    vesk_comm::VeskBusComponent c(type, settings, events.sink());
    EXPECT_TRUE(call(c, "trace_enable"));
    EXPECT_TRUE(call(c, "connect"));
    // The wait puts at least one complete read in the trace before the write is sent.
    EXPECT_TRUE(events.wait("Changed"));
    EXPECT_EQ((*call(c, "write", {"t", 3}))["state"], "Acknowledged");
    c.shutdown();
    // The trace is still there after shutdown, and by then no poll can add to it.
    return *call(c, "trace_dump");
  };

  FakePlc fins("fins_fake.py", {"--dm", "1=5"});
  ASSERT_TRUE(fins.ready());
  const std::string f = decode_capture(capture("VeskBusFins", Json{{"port", fins.port()}}, "u16"), "-u", 9600);
  EXPECT_NE(f.find("OMRON FINS"), std::string::npos) << f;
  EXPECT_NE(f.find("Command CODE: Memory Area Read (0x0101)"), std::string::npos);
  EXPECT_NE(f.find("Command CODE: Memory Area Write (0x0102)"), std::string::npos);
  EXPECT_NE(f.find("Memory Area Code: DM : Word contents (0x82)"), std::string::npos);
  EXPECT_EQ(f.find("Malformed"), std::string::npos);

  modbus_test::PymodbusServer modbus({"--hr", "1=5"});
  ASSERT_TRUE(modbus.ready());
  const std::string m = decode_capture(capture("VeskBusPlc", Json{{"port", modbus.port()}}, "u16"), "-T", 502);
  EXPECT_NE(m.find("Modbus/TCP"), std::string::npos) << m;
  EXPECT_NE(m.find("Function Code: Read Holding Registers (3)"), std::string::npos);
  EXPECT_NE(m.find("Function Code: Write Single Register (6)"), std::string::npos);
  // The 5 is the preset of register 1 in the answer to the read; the write sends 3, so the two
  // cannot be confused.
  EXPECT_NE(m.find("Register Value (UINT16): 5"), std::string::npos);
  EXPECT_EQ(m.find("Malformed"), std::string::npos);
}

}  // namespace
