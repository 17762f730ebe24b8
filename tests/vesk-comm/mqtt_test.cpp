// MqttClient against mosquitto on a free loopback port, and against a scripted broker of the
// test where the bytes on the wire matter.
#include <gtest/gtest.h>

#include <fstream>

#include "peers.h"
#include "veskbus/veskbus_peers.h"
#include "platform-net/net.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace {

using namespace comm_test;
namespace ev = vesk_comm::event;
namespace net = platform_net;
using Clock = std::chrono::steady_clock;
using vesk_pal::cat;

// The order of the members matters: `c` is built with a sink taken from `events`, and as members
// are destroyed in reverse, `events` outlives the component that reports into it.
struct Client {
  Events events;
  std::shared_ptr<vesk_comm::CommComponent> c;
  explicit Client(Json settings)
      : c(vesk_comm::make_comm_component("MqttClient", settings, events.sink())) {}
  std::string state() { return call(*c, "state")->get<std::string>(); }
};

// Keys in `extra` replace the defaults, which is how a case can set an empty host.
Json mqtt_settings(uint16_t port, Json extra = Json::object()) {
  Json s = {{"host", "127.0.0.1"}, {"port", port}};
  s.update(extra);
  return s;
}

// Blocks until the program has exited and ignores its exit status, so callers must check the
// effect instead.
void run(const std::vector<std::string>& argv) {
  Process p(argv);
  int status = 0;
  waitpid(p.pid(), &status, 0);
}

// The test's side of one MQTT connection at a time: it reads the client's packets and writes
// whatever bytes a case needs.
class ScriptedBroker {
 public:
  ScriptedBroker() {
    // Port 0 lets the system choose, so the number can be read only after the bind. From listen
    // on, the backlog holds a client that connects before the test calls accept().
    listener_ = *net::open_socket(net::kAfInet, net::kSockStream);
    (void)net::bind_to(listener_, *net::parse_literal("127.0.0.1", 0));
    (void)net::listen_on(listener_, 4);
    port_ = net::local_address(listener_)->port;
  }
  ~ScriptedBroker() {
    drop();
    net::close_socket(listener_);
  }
  uint16_t port() const { return port_; }

  // Accepts the next connection and reads its CONNECT (the body is kept).
  bool accept(std::chrono::milliseconds limit = 5s) {
    drop();
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    client_ = net::accept_from(listener_)->first;
    auto connect = read_packet();
    // 0x10 is CONNECT with its flag bits at zero; any other first packet counts as a failed
    // accept.
    if (!connect || connect->first != 0x10) return false;
    connect_body = connect->second;
    return true;
  }
  // Remaining length 2: the acknowledge flags, with no session present, then the return code.
  void connack(uint8_t code) { send(Bytes{0x20, 0x02, 0x00, code}); }
  void send(const Bytes& b) { (void)net::send_some(client_, b); }
  // The handle goes back to -1, so a second call, from accept() or the destructor, does not close
  // it again.
  void drop() {
    if (client_ >= 0) net::close_socket(client_);
    client_ = -1;
  }

  // The next packet: its first byte and body; none when nothing complete came in time.
  std::optional<std::pair<uint8_t, Bytes>> read_packet(std::chrono::milliseconds limit = 3s) {
    // One deadline covers all the reads, so bytes that trickle in do not extend the limit.
    const auto until = Clock::now() + limit;
    for (;;) {
      // Buffered bytes are tried before the socket is polled: one read may have brought several
      // packets, and the later ones would otherwise wait for new input.
      if (input_.size() >= 2) {
        size_t len = 0, i = 1;
        // The remaining length has 7 bits a byte, lowest group first, and the top bit says that
        // another byte follows. For example C1 02 is 65 + 2 × 128 = 321. The loop leaves `i` on
        // the last length byte, so the body starts at i + 1.
        for (int shift = 0; i < input_.size() && i <= 4; shift += 7, ++i) {
          len |= static_cast<size_t>(input_[i] & 0x7F) << shift;
          if (!(input_[i] & 0x80)) break;
        }
        // If the length itself is still incomplete, the loop ran off the buffer and `i` equals its
        // size; the packet then waits for more input, just as one with a short body does.
        if (i < input_.size() && input_.size() >= i + 1 + len) {
          std::pair<uint8_t, Bytes> p{input_[0],
                                      Bytes(input_.begin() + static_cast<ptrdiff_t>(i + 1),
                                            input_.begin() + static_cast<ptrdiff_t>(i + 1 + len))};
          // Only this packet is removed; the start of the next one stays for the following call.
          input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(i + 1 + len));
          return p;
        }
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{client_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) != 1) return std::nullopt;
      uint8_t buf[4096];
      auto n = net::recv_some(client_, buf);
      // A closed connection or a read error gives the same empty result as a timeout.
      if (!n || *n == 0) return std::nullopt;
      input_.insert(input_.end(), buf, buf + *n);
    }
  }

  Bytes connect_body;

 private:
  net::Handle listener_ = -1, client_ = -1;
  uint16_t port_ = 0;
  Bytes input_;
};

// Builds a PUBLISH packet. `first` carries the type and the QoS and retain flags, and `id` must be
// given exactly when the QoS is above 0. The remaining length is written as one byte, so the body
// must stay below 128 bytes. publish(0x32, "q1", 0x0102, "one") has a body of 2 + 2 + 2 + 3 = 9
// and gives 32 09 00 02 71 31 01 02 6F 6E 65.
Bytes publish(uint8_t first, std::string_view topic, std::optional<uint16_t> id,
              std::string_view payload) {
  Bytes body;
  body.push_back(static_cast<uint8_t>(topic.size() >> 8));
  body.push_back(static_cast<uint8_t>(topic.size()));
  for (char ch : topic) body.push_back(static_cast<uint8_t>(ch));
  if (id) {
    body.push_back(static_cast<uint8_t>(*id >> 8));
    body.push_back(static_cast<uint8_t>(*id));
  }
  for (char ch : payload) body.push_back(static_cast<uint8_t>(ch));
  body.insert(body.begin(), {first, static_cast<uint8_t>(body.size())});
  return body;
}

// Takes only a message event; std::get throws for any other kind.
std::string message_text(const CommEvent& e) {
  const auto& m = std::get<ev::Message>(e);
  return m.topic + "=" + text_of(m.payload);
}

// The client's SUBSCRIBE may still be on its way when "Connected" arrives: publish again until
// the message gets through (a busy machine can take longer than any fixed pause), and return
// the first one that arrived after `seen` earlier messages.
std::optional<CommEvent> publish_until_received(Client& m, const std::vector<std::string>& pub) {
  // The count is taken before the first publish, so a message from an earlier step cannot pass for
  // the new one. Repeated publishing may leave duplicates behind, so callers cannot rely on the
  // total afterwards.
  const size_t seen = m.events.count("Message");
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    run(pub);
    if (auto msg = m.events.wait("Message", seen + 1, 500ms)) return msg;
  }
  return std::nullopt;
}

TEST(MqttClient, MosquittoSubscriptionsPublishAndReconnect) {
  Mosquitto broker;
  const std::string port = std::to_string(broker.port());
  Client m(mqtt_settings(broker.port(), {{"topics", "plant/a 1;plant/b 2"}}));
  m.c->start();
  ASSERT_TRUE(m.events.wait("Connected"));
  EXPECT_EQ(m.state(), "connected");
  auto msg = publish_until_received(
      m, {"mosquitto_pub", "-p", port, "-q", "2", "-t", "plant/b", "-m", "hi"});
  ASSERT_TRUE(msg);
  EXPECT_EQ(message_text(*msg), "plant/b=hi");
  EXPECT_EQ(*call(*m.c, "last_bytes"), vesk_comm::bytes_to_json(bytes_of("hi")));

  // A QoS 1 publish returns once the broker has it, and a subscriber gets it.
  const std::string out = broker.dir() + "/sub.txt";
  // With -C 1 the subscriber exits after one message. Its exit is the signal that the publish got
  // through, and its output file is complete by then.
  Process sub({"mosquitto_sub", "-p", port, "-C", "1", "-q", "1", "-t", "plant/x"}, out);
  // mosquitto_sub may not have subscribed yet: publish until it has its one message.
  EXPECT_TRUE(wait_until(
      [&] {
        EXPECT_EQ(*call(*m.c, "publish", {"plant/x", "温度 21.5", 1}), Json());
        // waitpid with WNOHANG returns 0 while the child runs and its pid just once, when it is
        // reaped. The outer wait therefore has to stop at the first success, which it does by
        // returning this result.
        return wait_until([&] { return waitpid(sub.pid(), nullptr, WNOHANG) == sub.pid(); },
                          500ms);
      },
      10s));
  std::ifstream got(out);
  std::string line;
  std::getline(got, line);
  EXPECT_EQ(line, "温度 21.5");

  // The broker dies and comes back: the client reconnects and subscribes again.
  broker.kill_now();
  ASSERT_TRUE(m.events.wait("Disconnected"));
  auto e = m.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器关闭了连接");
  EXPECT_EQ(m.state(), "error");
  const auto lost = Clock::now();
  ASSERT_TRUE(broker.start());
  // Asks for the second "Connected", since the first is still in the record and would match at
  // once.
  ASSERT_TRUE(m.events.wait("Connected", 2, 5s));
  EXPECT_LT(Clock::now() - lost, 5s);
  msg = publish_until_received(
      m, {"mosquitto_pub", "-p", port, "-q", "1", "-t", "plant/a", "-m", "again"});
  ASSERT_TRUE(msg);
  EXPECT_EQ(message_text(*msg), "plant/a=again");

  EXPECT_EQ(*call(*m.c, "disconnect"), Json());
  EXPECT_EQ(m.state(), "disconnected");
  // One from the broker's death and one from the "disconnect" call.
  EXPECT_EQ(m.events.count("Disconnected"), 2u);
  EXPECT_EQ(call(*m.c, "publish", {"plant/x", "late"}).error(), "MqttClient 没有连接");
}

TEST(MqttClient, MosquittoWithAPasswordFile) {
  TempDir dir;
  const std::string pw = dir.path() + "/passwords";
  run({"mosquitto_passwd", "-b", "-c", pw, "operator", "s3cret"});
  Mosquitto broker({"allow_anonymous false", "password_file " + pw});
  Client wrong(mqtt_settings(
      broker.port(), {{"username", "operator"}, {"password", "nope"}, {"auto_reconnect", false}}));
  wrong.c->start();
  auto e = wrong.events.wait("Error");
  ASSERT_TRUE(e);
  // mosquitto answers a wrong password on MQTT 3.1.1 with return code 5.
  EXPECT_EQ(error_of(*e), "MqttClient：没有授权");
  EXPECT_EQ(wrong.state(), "error");
  // A refused login was never a connection, so there is neither "Connected" nor "Disconnected".
  // Without auto_reconnect no later attempt can add to the list.
  EXPECT_EQ(wrong.events.names(), std::vector<std::string>{"Error"});

  // The password file holds the word without spaces, so this login succeeds only if the blanks
  // around the setting are stripped before it is sent.
  Client right(mqtt_settings(broker.port(), {{"username", "operator"}, {"password", " s3cret "}}));
  right.c->start();
  EXPECT_TRUE(right.events.wait("Connected"));
}

TEST(MqttClient, ConnectPacketAndRefusals) {
  ScriptedBroker b;
  const std::vector<std::pair<uint8_t, std::string>> codes = {
      {1, "MqttClient：服务器不接受这个协议版本"},
      {2, "MqttClient：服务器拒绝了客户端标识"},
      {3, "MqttClient：服务器不可用"},
      {4, "MqttClient：用户名或密码不对"},
      {5, "MqttClient：没有授权"},
      {77, "MqttClient：服务器发来的报文格式不对（CONNACK 的返回码 77 不对）"}};
  // Each round uses a new client on the same listener, and accept() closes the previous connection
  // first. Code 77 is outside the range MQTT 3.1.1 defines, so it is reported as a malformed
  // packet and not as a refusal.
  for (const auto& [code, text] : codes) {
    Client m(mqtt_settings(b.port(), {{"auto_reconnect", false}, {"keep_alive", 45}}));
    m.c->start();
    ASSERT_TRUE(b.accept());
    b.connack(code);
    auto e = m.events.wait("Error");
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(*e), text);
    EXPECT_EQ(m.state(), "error");
  }
  // Clean session, keep-alive 45, and a generated identifier.
  const Bytes& c = b.connect_body;
  // `c` refers to the broker's buffer, which the next accept() overwrites, so these checks must
  // come before the second client connects. The sizes are the 10-byte variable header, a 2-byte
  // length and the 14 characters of the identifier: "tolva-" and 8 hex digits.
  ASSERT_EQ(c.size(), 10u + 2 + 14);
  // Protocol name with its length, level 4, the flags with clean session alone, then the
  // keep-alive as two bytes.
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 10), (Bytes{0, 4, 'M', 'Q', 'T', 'T', 4, 0x02, 0, 45}));
  const std::string id(c.begin() + 12, c.end());
  EXPECT_TRUE(id.starts_with("tolva-")) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 6), std::string::npos) << id;

  Client will(mqtt_settings(b.port(), {{"client_id", "hmi-1"},
                                       {"username", "u"},
                                       {"password", "p"},
                                       {"will_topic", "plant/status"},
                                       {"will_payload", "offline"},
                                       {"will_retain", true},
                                       {"auto_reconnect", false}}));
  will.c->start();
  ASSERT_TRUE(b.accept());
  // Clean session, will, will retain, user name and password add up to 0xE6; the two will QoS bits
  // stay 0.
  EXPECT_EQ(b.connect_body[7], 0x02 | 0x04 | 0x20 | 0x80 | 0x40);
  const std::string rest(b.connect_body.begin() + 10, b.connect_body.end());
  // The fields follow in the order the protocol fixes: identifier, will topic, will payload, user
  // name, password. The explicit size is needed because the literal contains zero bytes: 7 + 14 +
  // 9 + 3 + 3 = 36.
  EXPECT_EQ(rest, std::string("\0\x05hmi-1\0\x0cplant/status\0\x07offline\0\x01u\0\x01p", 36));

  // 0x30 is a PUBLISH, which may not come before the CONNACK.
  b.send(Bytes{0x30, 0x00, 0x00, 0x00});
  auto e = will.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器的回答不是 CONNACK");
}

TEST(MqttClient, SettingsAndArgumentsRefused) {
  const std::string long_text(70000, 'x');
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"host", ""}}, "MqttClient：host 是空的"},
      {{{"password", "p"}}, "MqttClient：设置了密码就要设置用户名"},
      {{{"client_id", long_text}}, "MqttClient：client_id 太长（最多 65535 字节）"},
      {{{"username", "u"}, {"password", long_text}},
       "MqttClient：password 太长（最多 65535 字节）"},
      {{{"topics", long_text + " 1"}}, "MqttClient：主题太长（最多 65535 字节）"},
  };
  for (const auto& [extra, text] : cases) {
    Client m(mqtt_settings(1, extra));
    // An explicit "connect" reports the bad setting as the result of the call. start() has no
    // result to return, so the same text has to come as an event.
    EXPECT_EQ(call(*m.c, "connect").error(), text);
    m.c->start();
    // With a limit of 0 ms the event must already be there when start() returns: settings are
    // checked before any network work.
    auto e = m.events.wait("Error", 1, 0ms);
    if (extra.value("host", "x").empty()) {
      EXPECT_FALSE(e) << "start does nothing without a host";
    } else {
      ASSERT_TRUE(e);
      EXPECT_EQ(error_of(*e), text);
    }
    // A refused setting leaves the state at "disconnected"; "error" is seen where a connection
    // attempt or a live connection failed.
    EXPECT_EQ(m.state(), "disconnected");
  }
  Client m(mqtt_settings(1, {{"auto_connect", false}}));
  // Nothing is connected here, yet the faults in the arguments are the ones reported. "没有连接" comes
  // only once topic and data have passed their checks.
  EXPECT_EQ(call(*m.c, "publish", {"", "x"}).error(), "MqttClient：主题是空的");
  EXPECT_EQ(call(*m.c, "publish", {"t"}).error(), "缺少数据参数");
  EXPECT_EQ(call(*m.c, "publish", {long_text, "x"}).error(),
            "MqttClient：主题太长（最多 65535 字节）");
  EXPECT_EQ(call(*m.c, "publish", {"t", "x"}).error(), "MqttClient 没有连接");
  EXPECT_EQ(call(*m.c, "subscribe", {nullptr}).error(), "MqttClient：主题是空的");
  // Subscribing without a connection succeeds, and so does removing a topic that was never
  // subscribed.
  EXPECT_EQ(*call(*m.c, "subscribe", {"kept/for/later", 1}), Json());
  EXPECT_EQ(*call(*m.c, "unsubscribe", {"nothing"}), Json());
  EXPECT_EQ(call(*m.c, "Publish").error(), "MqttClient 没有操作 Publish");
  // Before the first message the last payload is an empty byte value, not null.
  EXPECT_EQ(*call(*m.c, "last_bytes"), (Json{{"$bytes", ""}}));
}

TEST(MqttClient, IncomingPacketsInPiecesAndTheirAnswers) {
  ScriptedBroker b;
  // Keep-alive 0 turns pings off, so read_packet() below sees nothing but the answers under test.
  Client m(mqtt_settings(b.port(), {{"keep_alive", 0}}));
  m.c->start();
  ASSERT_TRUE(b.accept());
  // Publishing while the CONNACK is still out is refused.
  EXPECT_EQ(m.state(), "connecting");
  EXPECT_EQ(call(*m.c, "publish", {"t", "x"}).error(), "MqttClient 没有连接");
  b.connack(0);
  ASSERT_TRUE(m.events.wait("Connected"));

  const Bytes split = publish(0x30, "plant/t", std::nullopt, "split");
  // Five bytes cut the packet inside the topic: the two header bytes, the topic length and the
  // "p". The pause makes the client handle this piece before the rest arrives.
  b.send(Bytes(split.begin(), split.begin() + 5));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(m.events.count("Message"), 0u);
  b.send(Bytes(split.begin() + 5, split.end()));
  Bytes two = publish(0x32, "q1", 0x0102, "one");
  const Bytes q2 = publish(0x34, "q2", 0x0304, "");
  two.insert(two.end(), q2.begin(), q2.end());
  // The reverse case: two packets in one write, which the client has to separate. The second has
  // an empty payload, which is still a message.
  b.send(two);
  // The QoS 2 message is already delivered here, before the broker sends its PUBREL. The count of
  // 3 checked further down shows that the PUBREL does not deliver it a second time.
  ASSERT_TRUE(m.events.wait("Message", 3));
  auto first = m.events.wait("Message", 1), second = m.events.wait("Message", 2),
       third = m.events.wait("Message", 3);
  EXPECT_EQ(message_text(*first), "plant/t=split");
  EXPECT_EQ(message_text(*second), "q1=one");
  EXPECT_EQ(message_text(*third), "q2=");
  EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0x40, {1, 2}}));  // PUBACK
  EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0x50, {3, 4}}));  // PUBREC
  b.send(Bytes{0x62, 0x02, 3, 4});                                        // PUBREL
  EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0x70, {3, 4}}));  // PUBCOMP
  b.send(Bytes{0x90, 0x03, 0, 1, 0, 0xD0, 0x00});  // SUBACK and PINGRESP are ignored
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m.events.count("Message"), 3u);
  EXPECT_FALSE(b.read_packet(300ms)) << "keep_alive 0 never pings";
  EXPECT_EQ(m.events.count("Error"), 0u);
}

TEST(MqttClient, PublishWaitsForTheBrokersAcknowledgement) {
  ScriptedBroker b;
  Client m(mqtt_settings(b.port(), {{"keep_alive", 0}}));
  m.c->start();
  ASSERT_TRUE(b.accept());
  b.connack(0);
  ASSERT_TRUE(m.events.wait("Connected"));

  // The base64 text stands for the bytes 00 01. Without a QoS argument the publish goes out as QoS
  // 0, so the packet has no identifier and the call needs no answer.
  EXPECT_EQ(*call(*m.c, "publish", {"t", Json{{"$bytes", "AAE="}}}), Json());
  EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0x30, {0, 1, 't', 0, 1}}));

  // QoS 1: done on PUBACK. The broker's answer may come before "publish" even waits.
  std::thread broker_side([&] {
    auto p = b.read_packet();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, 0x32);
    // The body is 00 01 't' and then the identifier, so it sits at offsets 3 and 4 only because
    // the topic is one byte long.
    b.send(Bytes{0x40, 0x02, p->second[3], p->second[4]});
    // QoS 5 is QoS 2, here retained: PUBREC, PUBREL, PUBCOMP.
    p = b.read_packet();
    ASSERT_TRUE(p);
    // 0x35 is PUBLISH (0x30) with QoS 2 (0x04) and retain (0x01); the string "true" is accepted as
    // the retain argument.
    EXPECT_EQ(p->first, 0x35);
    const uint8_t hi = p->second[3], lo = p->second[4];
    b.send(Bytes{0x50, 0x02, hi, lo});
    EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0x62, {hi, lo}}));
    b.send(Bytes{0x70, 0x02, hi, lo});
  });
  EXPECT_EQ(*call(*m.c, "publish", {"t", "x", 1}), Json());
  EXPECT_EQ(*call(*m.c, "publish", {"t", "y", 5, "true"}), Json());
  broker_side.join();

  // A connection lost while waiting fails the publish at once.
  std::thread closer([&] {
    // Reading the PUBLISH first makes sure that the connection drops while the call is waiting for
    // its PUBREC, not before it was sent.
    EXPECT_TRUE(b.read_packet());
    b.drop();
  });
  const auto t0 = Clock::now();
  EXPECT_EQ(call(*m.c, "publish", {"t", "z", 2}).error(),
            "MqttClient：发布没有得到服务器确认（QoS 2）");
  EXPECT_LT(Clock::now() - t0, 2s);
  closer.join();
}

TEST(MqttClient, SubscriptionsAreSentAgainAfterAReconnect) {
  ScriptedBroker b;
  Client m(mqtt_settings(b.port(), {{"topics", "a"}, {"keep_alive", 0}}));
  m.c->start();
  ASSERT_TRUE(b.accept());
  b.connack(0);
  ASSERT_TRUE(m.events.wait("Connected"));
  auto sub = b.read_packet();
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->first, 0x82);
  // The first two bytes are the packet identifier and are compared separately. A topic given
  // without a QoS is requested with 0.
  EXPECT_EQ(Bytes(sub->second.begin() + 2, sub->second.end()), (Bytes{0, 1, 'a', 0}));
  const uint16_t first_id = static_cast<uint16_t>(sub->second[0] << 8 | sub->second[1]);
  EXPECT_EQ(*call(*m.c, "subscribe", {"b", 1}), Json());
  // QoS 9 is sent as 2, as the expected packets below show.
  EXPECT_EQ(*call(*m.c, "subscribe", {"a", 9}), Json());  // replaced and moved to the end
  EXPECT_EQ(*call(*m.c, "subscribe", {"c"}), Json());
  EXPECT_EQ(*call(*m.c, "unsubscribe", {"c"}), Json());
  // While connected, each call sends a SUBSCRIBE of its own, in the order of the calls.
  for (const Bytes& expected : {Bytes{0, 1, 'b', 1}, Bytes{0, 1, 'a', 2}, Bytes{0, 1, 'c', 0}}) {
    sub = b.read_packet();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->first, 0x82);
    EXPECT_EQ(Bytes(sub->second.begin() + 2, sub->second.end()), expected);
  }
  auto unsub = b.read_packet();
  ASSERT_TRUE(unsub);
  EXPECT_EQ(unsub->first, 0xA2);
  // The initial SUBSCRIBE used first_id, the three calls the next three numbers, so the
  // UNSUBSCRIBE has first_id + 4. Only the low byte is compared.
  EXPECT_EQ(unsub->second[1], static_cast<uint8_t>(first_id + 4)) << "one identifier counter";

  b.drop();
  ASSERT_TRUE(m.events.wait("Disconnected"));
  EXPECT_EQ(error_of(*m.events.wait("Error")), "MqttClient：服务器关闭了连接");
  ASSERT_TRUE(b.accept(4s));  // after the pause of 2 s
  b.connack(0);
  sub = b.read_packet();
  ASSERT_TRUE(sub);
  // After the reconnect a single SUBSCRIBE carries the whole list. "a" comes after "b" with its
  // new QoS because it was replaced, and "c" is gone.
  EXPECT_EQ(Bytes(sub->second.begin() + 2, sub->second.end()), (Bytes{0, 1, 'b', 1, 0, 1, 'a', 2}));

  // "disconnect" says goodbye to the broker, then reports.
  ASSERT_TRUE(m.events.wait("Connected", 2));
  EXPECT_EQ(*call(*m.c, "disconnect"), Json());
  // 0xE0 with an empty body is DISCONNECT.
  EXPECT_EQ(b.read_packet(), (std::pair<uint8_t, Bytes>{0xE0, {}}));
  EXPECT_EQ(m.events.names().back(), "Disconnected");
  // A deliberate disconnect is not final: a later "connect" opens a new connection.
  EXPECT_EQ(*call(*m.c, "connect"), Json());
  EXPECT_TRUE(b.accept());
}

TEST(MqttClient, MalformedInputAndSilenceEndTheConnection) {
  ScriptedBroker b;
  Client m(mqtt_settings(b.port(), {{"keep_alive", 1}}));
  m.c->start();
  ASSERT_TRUE(b.accept());
  b.connack(0);
  ASSERT_TRUE(m.events.wait("Connected"));
  // A remaining length may take four bytes at most. Here the fourth still announces another, so
  // the packet is rejected whatever follows.
  b.send(Bytes{0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  auto e = m.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器发来的报文格式不对");
  EXPECT_EQ(m.events.count("Disconnected"), 1u);
  EXPECT_EQ(m.state(), "error");

  // Reconnected: pings every half keep-alive, and a broker silent for 1.5 × keep-alive is lost.
  ASSERT_TRUE(b.accept(4s));
  b.connack(0);
  ASSERT_TRUE(m.events.wait("Connected", 2));
  const auto t0 = Clock::now();
  // With keep-alive 1 the ping is due after about 500 ms. It is read but deliberately left
  // unanswered, so the client meets the silence limit at about 1.5 s.
  EXPECT_EQ(b.read_packet(1500ms), (std::pair<uint8_t, Bytes>{0xC0, {}}));
  EXPECT_GE(Clock::now() - t0, 400ms);
  e = m.events.wait("Error", 2, 3s);
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器没有回应（心跳超时）");
  const auto t1 = Clock::now();
  // The lost connection has just started the pause before a reconnect; shutdown() must cut it
  // short and not sit it out.
  m.c->shutdown();
  EXPECT_LT(Clock::now() - t1, 500ms);
}

// A hostile broker (tests/peers/mqtt_hostile.py): every packet that breaks MQTT 3.1.1 ends the
// connection with an error naming the fault, and none of them reaches scripts as a message.
TEST(MqttClient, HostileBrokerPacketsEndTheConnectionNamed) {
  // Ends with an opening bracket: each case adds its fault and the closing one.
  const std::string malformed = "MqttClient：服务器发来的报文格式不对（";
  struct Case {
    std::vector<std::string> args;
    std::string fault;
  };
  // Each string is a whole packet in hex. In the first, 36 is a PUBLISH with both QoS bits set,
  // which is QoS 3; 05 is the length, 00 01 74 the topic "t" and 00 01 the identifier. The
  // --connack cases fail during the handshake, the others after it.
  const Case cases[] = {
      {{"--send", "36 05 00 01 74 00 01"}, "PUBLISH 的 QoS 是 3"},
      {{"--send", "30 04 00 02 C3 28"}, "PUBLISH 的主题不是合法的 UTF-8"},
      {{"--send", "30 05 00 03 61 00 62"}, "PUBLISH 的主题含有 U+0000"},
      {{"--send", "30 03 00 05 61"}, "PUBLISH 的主题长度超出报文"},
      {{"--send", "30 04 00 00 78 78"}, "PUBLISH 的主题是空的"},
      {{"--send", "30 04 00 02 61 23"}, "PUBLISH 的主题含有通配符"},
      {{"--send", "32 03 00 01 74"}, "PUBLISH 缺少报文标识"},
      {{"--send", "32 05 00 01 74 00 00"}, "PUBLISH 的报文标识是 0"},
      {{"--send", "40 03 00 01 00"}, "PUBACK 的长度不对（3 字节）"},
      {{"--send", "60 02 00 01"}, "PUBREL 的固定头部标志不对"},
      {{"--send", "D0 01 00"}, "PINGRESP 的长度不对（1 字节）"},
      {{"--send", "82 06 00 01 00 01 74 00"}, "服务器不应发送 SUBSCRIBE"},
      {{"--send", "20 02 00 00"}, "连接后又收到 CONNACK"},
      {{"--send", "90 03 00 09 05"}, "SUBACK 的返回码 5 不对"},
      {{"--connack", "20 02 00 FF"}, "CONNACK 的返回码 255 不对"},
      {{"--connack", "20 02 02 00"}, "CONNACK 的保留标志不是 0"},
      {{"--connack", "20 03 00 00 00"}, "CONNACK 的长度不对（3）"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--send-now");
    veskbus_test::FakePlc broker("mqtt_hostile.py", args);
    ASSERT_TRUE(broker.ready()) << c.fault;
    // Without auto_reconnect the first error stays the last event, so the state checked below
    // cannot move on to a new attempt.
    Client m(mqtt_settings(broker.port(), {{"auto_reconnect", false}, {"keep_alive", 0}}));
    m.c->start();
    auto e = m.events.wait("Error");
    ASSERT_TRUE(e) << c.fault;
    EXPECT_EQ(error_of(*e), malformed + c.fault + "）");
    EXPECT_EQ(m.state(), "error") << c.fault;
    EXPECT_EQ(m.events.count("Message"), 0u) << c.fault;
    m.c->shutdown();
  }
}

// A subscription the broker refuses (SUBACK 0x80) is told as the component's error, naming the
// topic; the accepted ones and the connection stay.
TEST(MqttClient, ARefusedSubscriptionRaisesTheErrorEvent) {
  // The SUBACK has one code for each topic, in the order requested: 0 accepts "a", 0x80 refuses
  // "plant/#". The packet is a QoS 0 PUBLISH on "a" with the payload "ok!", which shows that the
  // accepted subscription still delivers.
  veskbus_test::FakePlc broker("mqtt_hostile.py", {"--suback", "0,0x80", "--send", "30 06 00 01 61 6F 6B 21"});
  ASSERT_TRUE(broker.ready());
  Client m(mqtt_settings(broker.port(), {{"topics", "a 1; plant/# 0"}, {"keep_alive", 0}}));
  m.c->start();
  auto e = m.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器拒绝了订阅 plant/#");
  ASSERT_TRUE(m.events.wait("Message"));
  EXPECT_EQ(message_text(*m.events.wait("Message")), "a=ok!");
  EXPECT_EQ(m.state(), "connected");
  EXPECT_EQ(m.events.count("Error"), 1u);
  // One more refused topic, subscribed while connected.
  ASSERT_TRUE(call(*m.c, "subscribe", {"b/c"}));
  e = m.events.wait("Error", 2);
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), "MqttClient：服务器拒绝了订阅 b/c");
  m.c->shutdown();
}

}  // namespace
