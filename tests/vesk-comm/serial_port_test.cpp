// The SerialPort component on socat pty pairs: settings checks, sending through the writer,
// received data as acknowledged batches, and closing on failures.
#include <gtest/gtest.h>
#include <termios.h>

#include "peers.h"
#include "vesk-comm/convert.h"

namespace {

using namespace comm_test;
namespace ev = vesk_comm::event;

// Tests the SerialPort component end to end: JSON settings go in, bytes pass over a pty pair, and
// events come back through a sink that the component calls. Received data is handed out in
// numbered batches, one at a time; the next is held back until the token in the event's sender
// field is acknowledged, and what arrives meanwhile is collected. A failure while connected gives
// an Error, then one Disconnected, after which sends are refused. `events` stands before `c`
// because the sink points to it and it must outlive the component.
struct Port {
  Events events;
  std::shared_ptr<vesk_comm::CommComponent> c;
  explicit Port(Json settings)
      : c(vesk_comm::make_comm_component("SerialPort", settings, events.sink())) {}
};

Json settings(Json extra = Json::object()) {
  // The short time-out of 20 ms makes reads return quickly; the pauses in the batch test are
  // chosen well above it.
  Json s = {{"port", "COM7"}, {"baud", 115200}, {"timeout", 20}};
  s.update(extra);
  return s;
}

TEST(SerialPort, SettingsAreCheckedInOrder) {
  // Two cases have two faults each and fix the order: a blank port is reported before a bad baud,
  // and a bad parity before bad data bits. A baud of 4294967296 is 2^32, which would become 0 if
  // it were cut to 32 bits; it is refused instead.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"port", " "}}, "SerialPort：port 是空的"},
      {{{"port", ""}, {"baud", 0}}, "SerialPort：port 是空的"},
      {{{"baud", 0}}, "SerialPort：baud 必须为正整数"},
      {{{"baud", 4294967296}}, "SerialPort：baud 必须为正整数"},
      {{{"parity", "mark"}}, "SerialPort：parity 必须为 none/even/odd"},
      {{{"data_bits", 4}}, "SerialPort：data_bits 必须在 5..8"},
      {{{"data_bits", 9}, {"parity", "x"}}, "SerialPort：parity 必须为 none/even/odd"},
      {{{"stop_bits", 3}}, "SerialPort：stop_bits 必须为 1 或 2"},
      {{{"timeout", 0}}, "SerialPort：timeout 必须在 1..1000 ms"},
      {{{"timeout", 1001}}, "SerialPort：timeout 必须在 1..1000 ms"},
      {{{"port", "COM99"}}, "SerialPort：打不开 COM99（No such file or directory (os error 2)）"},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  for (const auto& [extra, text] : cases) {
    Port p(settings(extra));
    auto r = call(*p.c, "connect");
    ASSERT_FALSE(r) << extra.dump();
    EXPECT_EQ(r.error(), text);
    // The same failure is both returned and reported, and the event is there by the time connect
    // returns, hence the 0 ms limit.
    auto e = p.events.wait("Error", 1, 0ms);
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(*e), text);
    EXPECT_EQ(p.events.names(), std::vector<std::string>{"Error"});
  }
  // Accepted forms: parity in any case with blanks around it, a number given as text, and a whole
  // number given as a float.
  Port fine(settings({{"parity", " EVEN "}, {"stop_bits", "2"}, {"data_bits", 7.0}}));
  EXPECT_TRUE(call(*fine.c, "connect"));
}

TEST(SerialPort, MethodsOutsideAConnection) {
  // An empty folder stands behind the COM names, because list_ports needs one that exists and no
  // pty pair is used here.
  TempDir com_dir;
  setenv("TOLVA_COM_DIR", com_dir.path().c_str(), 1);
  Port p(settings());
  EXPECT_EQ(call(*p.c, "send", {"x"}).error(), "SerialPort 没有连接");
  EXPECT_EQ(call(*p.c, "send").error(), "缺少数据参数");
  EXPECT_EQ(call(*p.c, "send", {Json{{"$bytes", "a\tb"}}}).error(), "bytes 数据不是合法的 base64");
  // One byte over the limit. The argument checks, like those for missing data and bad base64
  // above, come before the one for a connection.
  EXPECT_EQ(call(*p.c, "send", {std::string((1 << 20) + 1, 'x')}).error(),
            "SerialPort：单次发送不能超过 1 MiB");
  EXPECT_EQ(call(*p.c, "Connect").error(), "SerialPort 没有操作 Connect");
  EXPECT_EQ(call(*p.c, "_configure").error(), "SerialPort：配置无效");
  EXPECT_EQ(call(*p.c, "_configure", {"COM7"}).error(), "SerialPort：配置无效");
  EXPECT_EQ(*call(*p.c, "disconnect"), Json());
  EXPECT_EQ(*call(*p.c, "last_bytes"), (Json{{"$bytes", ""}}));
  EXPECT_EQ(*call(*p.c, "last_chunks"), Json::array());
  EXPECT_EQ(*call(*p.c, "_ack_receive", {"nonsense"}), Json());
  EXPECT_TRUE(call(*p.c, "list_ports")->is_array());
  p.c->start();  // auto_connect is off by default
  p.c->shutdown();
  // Refused calls answer their caller only; unlike a failed connect they leave no Error event.
  EXPECT_TRUE(p.events.names().empty());
}

TEST(SerialPort, SendsGoThroughTheWriter) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  // The longest time-out allowed, so that the large writes below are not cut off while the far end
  // is being drained.
  Port p(settings({{"timeout", 1000}}));
  ASSERT_TRUE(call(*p.c, "connect"));
  const int far = pty.open_far();
  std::string big(10000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  Bytes got;
  // Reading has to run alongside the send, since the pty pair cannot hold everything. The 5 extra
  // bytes are for "tail!", and `got` belongs to the thread until the join.
  std::thread reader([&] { got = read_bytes(far, big.size() + 5, 5s); });
  EXPECT_EQ(*call(*p.c, "send", {vesk_comm::bytes_to_json(bytes_of(big))}), 10000);
  // An empty send succeeds with 0 and puts nothing on the line, as the comparison of the whole
  // stream shows.
  EXPECT_EQ(*call(*p.c, "send", {Json{{"$bytes", ""}}}), 0);
  EXPECT_EQ(*call(*p.c, "send", {"tail!"}), 5);
  reader.join();
  EXPECT_EQ(text_of(got), big + "tail!");

  // Exactly 1 MiB is one send.
  std::thread drain([&] { got = read_bytes(far, 1 << 20, 10s); });
  EXPECT_EQ(*call(*p.c, "send", {vesk_comm::bytes_to_json(Bytes(1 << 20, 0xA5))}), 1 << 20);
  drain.join();
  EXPECT_EQ(got.size(), size_t{1} << 20);
  close(far);
}

TEST(SerialPort, BatchesWaitForTheirAcknowledgement) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  Port p(settings());
  ASSERT_TRUE(call(*p.c, "connect"));
  const int far = pty.open_far();
  write_bytes(far, "0123456789");
  auto first = p.events.wait("Received");
  ASSERT_TRUE(first);
  EXPECT_EQ(text_of(std::get<ev::Received>(*first).data), "0123456789");
  // The sender field carries the batch's token as text, counting from 1.
  EXPECT_EQ(std::get<ev::Received>(*first).sender, "1");

  // Three reads while the batch is out become one batch with three chunk marks.
  for (const char* piece : {"abcdefghij", "klmno", "pqrstuv"}) {
    write_bytes(far, piece);
    // Longer than several read time-outs, so that each piece is taken by a read of its own and
    // gets its own mark.
    std::this_thread::sleep_for(150ms);
  }
  // Batch 1 is the one waiting, so token 2 does not match, as a number or as text. The call still
  // succeeds.
  EXPECT_EQ(*call(*p.c, "_ack_receive", {2}), Json());
  EXPECT_EQ(*call(*p.c, "_ack_receive", {"2"}), Json());
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(p.events.count("Received"), 1u) << "a wrong token changes nothing";
  EXPECT_EQ(*call(*p.c, "_ack_receive", {" 1 "}), Json());
  auto second = p.events.wait("Received", 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(text_of(std::get<ev::Received>(*second).data), "abcdefghijklmnopqrstuv");
  EXPECT_EQ(std::get<ev::Received>(*second).sender, "2");
  const Json chunks = *call(*p.c, "receive_chunks");
  ASSERT_EQ(chunks.size(), 3u);
  // Each mark holds the end position within the batch, counted from its start: 10, then 10 + 5 =
  // 15, then 15 + 7 = 22.
  EXPECT_EQ(chunks[0]["end"], 10);
  EXPECT_EQ(chunks[1]["end"], 15);
  EXPECT_EQ(chunks[2]["end"], 22);
  EXPECT_LE(chunks[0]["time"].get<double>(), chunks[2]["time"].get<double>());
  EXPECT_EQ(chunks[0].begin().key(), "end");
  EXPECT_EQ(*call(*p.c, "last_bytes"),
            vesk_comm::bytes_to_json(bytes_of("abcdefghijklmnopqrstuv")));

  // Acknowledging twice changes nothing: batch 3 waits for token 2.
  EXPECT_EQ(*call(*p.c, "_ack_receive", {1}), Json());
  // Batch 2 is out at this point, so the repeated token 1 must not release this byte.
  write_bytes(far, "x");
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(p.events.count("Received"), 2u);
  call(*p.c, "_ack_receive", {2.0}).value();
  ASSERT_TRUE(p.events.wait("Received", 3));

  // Reconnecting: the old threads report, the token keeps counting, the state starts empty.
  ASSERT_TRUE(call(*p.c, "connect"));
  // The old connection's end is reported before the new "Connected", and all of it is recorded
  // when connect returns.
  EXPECT_EQ(p.events.names(), (std::vector<std::string>{"Connected", "Received", "Received",
                                                        "Received", "Disconnected", "Connected"}));
  EXPECT_EQ(*call(*p.c, "last_chunks"), Json::array());
  write_bytes(far, "y");
  // Batch 3 was never acknowledged. Reconnecting drops that wait, so "y" comes through at once,
  // and as token 4 because the count is not reset.
  auto fourth = p.events.wait("Received", 4);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(std::get<ev::Received>(*fourth).sender, "4");
  call(*p.c, "disconnect").value();
  EXPECT_EQ(p.events.count("Disconnected"), 2u);
  EXPECT_EQ(*call(*p.c, "last_bytes"), (Json{{"$bytes", ""}}));
  close(far);
}

// After a thread failed, a send is refused at the queue or answered by the closing writer.
void expect_send_refused(vesk_comm::CommComponent& c) {
  auto r = call(c, "send", {"x"});
  // ASSERT_FALSE returns from this helper alone, which must therefore return void; the calling
  // test goes on.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error() == "SerialPort：发送队列已满或连接已关闭" ||
              r.error() == "SerialPort：连接已关闭")
      << r.error();
}

TEST(SerialPort, FailuresCloseTheConnection) {
  {
    // More than 1 MiB waiting behind an unacknowledged batch.
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    Port p(settings());
    ASSERT_TRUE(call(*p.c, "connect"));
    const int far = pty.open_far();
    write_bytes(far, "first");
    // This batch is left unacknowledged on purpose, so that everything after it has to be
    // buffered.
    ASSERT_TRUE(p.events.wait("Received"));
    // write_bytes returns only when every byte has been taken, so the flood needs its own thread
    // while the test waits for the error. It goes 64 bytes over the 1 MiB limit.
    std::thread flood([&] { write_bytes(far, std::string((1 << 20) + 64, 'f')); });
    auto e = p.events.wait("Error", 1, 10s);
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(*e), "SerialPort：接收缓冲区溢出（1 MiB），连接已关闭");
    ASSERT_TRUE(p.events.wait("Disconnected"));
    expect_send_refused(*p.c);
    call(*p.c, "disconnect").value();
    // Disconnecting after a failure must not report the end a second time.
    EXPECT_EQ(p.events.count("Disconnected"), 1u);
    tcflush(far, TCIOFLUSH);
    close(far);
    pty.stop();
    flood.join();
  }
  {
    // The far side goes away.
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    Port p(settings());
    ASSERT_TRUE(call(*p.c, "connect"));
    // Ending socat takes away the other side of the pty, and the pending or next read fails. Only
    // the start of the message is compared, not the system's reason.
    pty.stop();
    auto e = p.events.wait("Error");
    ASSERT_TRUE(e);
    EXPECT_TRUE(error_of(*e).starts_with("SerialPort：读串口失败（")) << error_of(*e);
    ASSERT_TRUE(p.events.wait("Disconnected"));
    expect_send_refused(*p.c);
  }
  {
    // Nobody reads: the write times out and closes the connection.
    PtyPair pty;
    ASSERT_TRUE(pty.ready());
    Port p(settings({{"timeout", 50}}));
    ASSERT_TRUE(call(*p.c, "connect"));
    // The sender gets the time-out as its result, and the same text follows as an event because
    // the connection closes too.
    EXPECT_EQ(call(*p.c, "send", {vesk_comm::bytes_to_json(Bytes(1 << 20, 1))}).error(),
              "SerialPort：发送超时");
    auto e = p.events.wait("Error");
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(*e), "SerialPort：发送超时");
    ASSERT_TRUE(p.events.wait("Disconnected"));
    p.c->shutdown();
    EXPECT_EQ(p.events.count("Disconnected"), 1u);
  }
}

TEST(SerialPort, ConfigureAndAutoConnect) {
  PtyPair pty;
  ASSERT_TRUE(pty.ready());
  // The text "1" counts as true for auto_connect, so start() tries the missing port itself and its
  // error is recorded before it returns.
  Port p(Json{{"port", "COM99"}, {"auto_connect", "1"}});
  p.c->start();
  auto e = p.events.wait("Error", 1, 0ms);
  ASSERT_TRUE(e);
  EXPECT_TRUE(error_of(*e).starts_with("SerialPort：打不开 COM99"));
  // New settings take effect at the next connect, which now opens COM8.
  EXPECT_EQ(*call(*p.c, "_configure", {Json{{"port", "COM8"}}}), Json());
  ASSERT_TRUE(call(*p.c, "connect"));
  ASSERT_TRUE(p.events.wait("Connected", 1, 0ms));
  // VeskBusSerial controls get the same component.
  Events events;
  // `p` still holds COM8, so this one takes the other end of the pair.
  auto bus = vesk_comm::make_comm_component(
      "VeskBusSerial", Json{{"port", "COM7"}, {"auto_connect", true}}, events.sink());
  bus->start();
  EXPECT_TRUE(events.wait("Connected", 1, 0ms));
  bus->shutdown();
  // shutdown() has reported the end of the connection by the time it returns, as names() does not
  // wait.
  EXPECT_EQ(events.names(), (std::vector<std::string>{"Connected", "Disconnected"}));
}

}  // namespace
