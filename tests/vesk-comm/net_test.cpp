// TcpClient and Udp against sockets of the test itself on 127.0.0.1.
#include "platform-net/net.h"

#include <gtest/gtest.h>

#include "peers.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace {

using namespace comm_test;
namespace ev = vesk_comm::event;
namespace net = platform_net;
using Clock = std::chrono::steady_clock;

// Runs the TcpClient and Udp components against plain sockets opened by the test on 127.0.0.1. A
// component is built from JSON settings and driven by method calls; what it does shows up both in
// the bytes the peer socket sees and in an Events sink that component threads fill and the test
// waits on. Ports are picked by the kernel first, so the peer socket or port must exist before the
// settings naming it are built. Results returned by a call are kept apart from failures that
// arrive later as Error events, and many checks are about which of the two happens.
net::SockAddr loopback(uint16_t port) {
  return *net::parse_literal("127.0.0.1", port);
}

// A listening socket of the test; accept() waits for the component's connection.
class Listener {
 public:
  // Binding to port 0 lets the kernel pick a free port, which is why the port is read back
  // afterwards. The backlog of 8 lets connections complete before accept() is called, so two
  // connects can be started before the first accept.
  Listener() {
    fd_ = *net::open_socket(net::kAfInet, net::kSockStream);
    EXPECT_TRUE(net::bind_to(fd_, loopback(0)));
    EXPECT_TRUE(net::listen_on(fd_, 8));
    port_ = net::local_address(fd_)->port;
  }
  ~Listener() { net::close_socket(fd_); }
  // The caller owns the returned handle and closes it; the listener closes its own socket alone.
  net::Handle accept() { return net::accept_from(fd_)->first; }
  uint16_t port() const { return port_; }

 private:
  net::Handle fd_;
  uint16_t port_;
};

// Gathers at most `n` bytes and stops early at the end of the stream, on an error, or when 3 s
// pass without data. A short or empty result covers all three cases, so callers compare the text.
std::string recv_text(net::Handle h, size_t n) {
  std::string out;
  uint8_t buf[4096];
  net::set_receive_timeout(h, 3000);
  while (out.size() < n) {
    // Capping the read at what is still wanted leaves later bytes in the socket for the next call.
    auto got = net::recv_some(h, std::span(buf, std::min(sizeof buf, n - out.size())));
    if (!got || *got == 0) break;
    out.append(buf, buf + *got);
  }
  return out;
}

// `events` is declared before `c` so that it is destroyed after it: the sink given to the
// component holds the address of `events`.
struct Client {
  Events events;
  std::shared_ptr<vesk_comm::CommComponent> c;
  Client(const char* type, Json settings)
      : c(vesk_comm::make_comm_component(type, settings, events.sink())) {}
};

// Keys in `extra` replace the defaults of the same name.
Json tcp_settings(int64_t port, Json extra = Json::object()) {
  Json s = {{"host", "127.0.0.1"}, {"port", port}};
  s.update(extra);
  return s;
}

TEST(TcpClient, ExchangesDataUntilThePeerCloses) {
  Listener l;
  Client t("TcpClient", tcp_settings(l.port()));
  t.c->start();
  const net::Handle peer = l.accept();
  ASSERT_TRUE(t.events.wait("Connected"));
  ASSERT_TRUE(net::send_some(peer, bytes_of("abc")));
  auto r = t.events.wait("Received");
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(std::get<ev::Received>(*r).data), "abc");
  EXPECT_EQ(std::get<ev::Received>(*r).sender, "");
  EXPECT_EQ(*call(*t.c, "last_bytes"), vesk_comm::bytes_to_json(bytes_of("abc")));
  // The count is of decoded bytes, not of base64 characters: 8 characters here, 4 bytes on the
  // wire.
  EXPECT_EQ(*call(*t.c, "send", {Json{{"$bytes", "cGluZw=="}}}), 4);
  EXPECT_EQ(recv_text(peer, 4), "ping");
  net::close_socket(peer);
  ASSERT_TRUE(t.events.wait("Disconnected"));
  EXPECT_EQ(t.events.names(), (std::vector<std::string>{"Connected", "Received", "Disconnected"}));
  EXPECT_EQ(call(*t.c, "send", {"x"}).error(), "TcpClient 没有连接");
  // The missing argument is reported although there is no connection either, so arguments are
  // checked before the connection state.
  EXPECT_EQ(call(*t.c, "send").error(), "缺少数据参数");
  EXPECT_EQ(call(*t.c, "Send", {"x"}).error(), "TcpClient 没有操作 Send");
}

TEST(TcpClient, ConnectAndDisconnectMoveTheGeneration) {
  Listener l;
  Client t("TcpClient", tcp_settings(l.port(), {{"auto_connect", false}}));
  t.c->start();
  // Without a connection, disconnect succeeds and reports nothing; the full event list compared
  // below would show a stray "Disconnected".
  EXPECT_EQ(*call(*t.c, "disconnect"), Json());
  // Two connects in a row: the second one supersedes the first. The first thread reports
  // only if it got connected before the second call moved the generation on; then that call
  // has already reported its end, so the event list is settled but for the last "Connected".
  ASSERT_TRUE(call(*t.c, "connect"));
  ASSERT_TRUE(call(*t.c, "connect"));
  const net::Handle a = l.accept();
  const net::Handle b = l.accept();
  // Either 0 or 1. With 1, the first connection was reported and ended, so the live one is the
  // second "Connected" to wait for.
  const size_t superseded = t.events.count("Disconnected");
  ASSERT_TRUE(t.events.wait("Connected", superseded + 1));
  // Leaves time for a late event from the superseded thread to arrive, so that the exact
  // comparison below can catch it.
  std::this_thread::sleep_for(100ms);
  std::vector<std::string> expected{"Connected"};
  if (superseded == 1) expected = {"Connected", "Disconnected", "Connected"};
  ASSERT_LE(superseded, 1u);
  EXPECT_EQ(t.events.names(), expected);
  EXPECT_EQ(*call(*t.c, "send", {"one"}), 3);
  // The threads race to connect: the live connection is whichever one the bytes reach.
  const std::string on_a = recv_text(a, 3), on_b = recv_text(b, 3);
  EXPECT_EQ(on_a + on_b, "one");
  const net::Handle live = on_a.empty() ? b : a;

  EXPECT_EQ(*call(*t.c, "disconnect"), Json());
  expected.push_back("Disconnected");
  // names() does not wait, so the event has to be recorded by the time disconnect returns.
  EXPECT_EQ(t.events.names(), expected);
  EXPECT_EQ(recv_text(live, 1), "") << "the peer sees the end of the stream";
  EXPECT_EQ(*call(*t.c, "disconnect"), Json());
  const auto t0 = Clock::now();
  t.c->shutdown();
  EXPECT_LT(Clock::now() - t0, 500ms);
  EXPECT_EQ(t.events.count("Disconnected"), superseded + 1);
  net::close_socket(a);
  net::close_socket(b);
}

TEST(TcpClient, FailedConnectsAreErrorsOnly) {
  const HeldPort held;  // bound, never listening: connections are refused
  const uint16_t closed = held.port();
  Client refused("TcpClient", tcp_settings(closed));
  refused.c->start();
  auto e = refused.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), vesk_pal::cat("TcpClient：连接 127.0.0.1:", closed,
                                        " 失败（Connection refused (os error 111)）"));
  refused.c->shutdown();
  EXPECT_EQ(refused.events.names(), std::vector<std::string>{"Error"});

  // With a closed port of 40000 the setting is 105536, and the error text names 40000 again.
  Client wrapped("TcpClient", tcp_settings(closed + 65536));  // the low 16 bits
  // The call itself succeeds because connecting goes on in the background; the refusal comes as an
  // event.
  ASSERT_TRUE(call(*wrapped.c, "connect"));
  e = wrapped.events.wait("Error");
  ASSERT_TRUE(e);
  EXPECT_TRUE(error_of(*e).starts_with(vesk_pal::cat("TcpClient：连接 127.0.0.1:", closed, " 失败（"))) << error_of(*e);

  Client empty("TcpClient", Json{{"port", 1}});
  empty.c->start();
  // An empty host is refused in the call itself, so neither this connect nor the start() before it
  // leaves an event.
  EXPECT_EQ(call(*empty.c, "connect").error(), "TcpClient：host 是空的");
  EXPECT_TRUE(empty.events.names().empty());

  // The two ways a lookup can fail give different texts: an error adds the resolver's message
  // after the host, while an empty address list has no message to add.
  net::set_resolver(
      [](const std::string& host, uint16_t) -> net::NetResult<std::vector<net::SockAddr>> {
        if (host == "nowhere")
          return vesk_pal::fail(
              net::NetError{net::NetError::Kind::Resolver, -2, "Name or service not known"});
        return std::vector<net::SockAddr>{};
      });
  for (const auto& [host, text] : std::vector<std::pair<std::string, std::string>>{
           {"nowhere",
            "TcpClient：连接 nowhere:1 失败（找不到主机 nowhere：Name or service not known）"},
           {"empty.example", "TcpClient：连接 empty.example:1 失败（找不到主机 empty.example）"}}) {
    Client c("TcpClient", Json{{"host", host}, {"port", 1}});
    c.c->start();
    e = c.events.wait("Error");
    ASSERT_TRUE(e);
    EXPECT_EQ(error_of(*e), text);
  }
  net::set_resolver({});
}

// A peer that never reads: the send gives up after its 10 s write time-out and the connection
// stays open.
TEST(TcpClient, StalledSendFailsAndKeepsTheConnection) {
  Listener l;
  Client t("TcpClient", tcp_settings(l.port()));
  t.c->start();
  const net::Handle peer = l.accept();
  ASSERT_TRUE(t.events.wait("Connected"));
  const Json chunk = Json::array({vesk_comm::bytes_to_json(Bytes(1 << 20, 7))});
  vesk_pal::Result<Json> r = Json();
  auto t0 = Clock::now();
  // The first sends succeed because the kernel buffers on both sides take them in. `t0` is set
  // anew before each send, so `took` covers the failing one alone.
  for (int i = 0; i < 256 && r; ++i) {
    t0 = Clock::now();
    r = t.c->call_method("send", chunk.get_ref<const Json::array_t&>());
  }
  const auto took = Clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "TcpClient：发送失败（Connection timed out (os error 110)）");
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 12s) << "the time-out holds for the whole send";
  // Data from the peer still arrives after the failed send, which shows that the connection was
  // kept.
  ASSERT_TRUE(net::send_some(peer, bytes_of("still here")));
  ASSERT_TRUE(t.events.wait("Received"));
  EXPECT_EQ(t.events.count("Disconnected"), 0u);
  net::close_socket(peer);
}

// A UDP port that is free now.
uint16_t free_udp_port() {
  // The socket is closed before returning because the component has to bind this port itself.
  const net::Handle h = *net::open_socket(net::kAfInet, net::kSockDgram);
  (void)net::bind_to(h, loopback(0));
  const uint16_t port = net::local_address(h)->port;
  net::close_socket(h);
  return port;
}

TEST(Udp, ReceivesAndSendsDatagrams) {
  const net::Handle peer = *net::open_socket(net::kAfInet, net::kSockDgram);
  ASSERT_TRUE(net::bind_to(peer, loopback(0)));
  const uint16_t peer_port = net::local_address(peer)->port;
  const uint16_t port = free_udp_port();
  Client u("Udp",
           Json{{"local_port", port}, {"remote_host", "127.0.0.1"}, {"remote_port", peer_port}});
  u.c->start();
  ASSERT_TRUE(net::send_to(peer, bytes_of("hi"), loopback(port)));
  // An empty datagram is valid in UDP and has to produce an event of its own, not be taken for a
  // closed peer.
  ASSERT_TRUE(net::send_to(peer, {}, loopback(port)));
  auto r = u.events.wait("Received");
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(std::get<ev::Received>(*r).data), "hi");
  EXPECT_EQ(std::get<ev::Received>(*r).sender, vesk_pal::cat("127.0.0.1:", peer_port));
  r = u.events.wait("Received", 2);
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::get<ev::Received>(*r).data.empty());
  // The empty datagram replaced "hi" as the last data.
  EXPECT_EQ(*call(*u.c, "last_bytes"), (Json{{"$bytes", ""}}));

  EXPECT_EQ(*call(*u.c, "send", {"to default"}), 10);
  // Host and port given in the call take the place of the configured remote, and the port may be
  // text.
  EXPECT_EQ(*call(*u.c, "send", {Json{{"$bytes", "eA=="}}, "127.0.0.1", std::to_string(peer_port)}),
            1);
  uint8_t buf[64];
  net::set_receive_timeout(peer, 2000);
  auto got = net::recv_from(peer, buf);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, buf + got->first), "to default");
  // The datagram leaves from the local port, so a peer can answer to the address it came from.
  EXPECT_EQ(got->second.port, port);
  got = net::recv_from(peer, buf);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, buf + got->first), "x");

  // Ports in a call are range-checked, not cut to 16 bits as in the settings: 70000 would
  // otherwise become 4464. An empty host given explicitly does not fall back to the configured
  // one.
  const std::vector<std::pair<Json, std::string>> refused = {
      {Json::array({"x", "127.0.0.1", 70000}), "Udp：远程端口 70000 不对"},
      {Json::array({"x", "127.0.0.1", 0}), "Udp：远程端口 0 不对"},
      {Json::array({"x", "127.0.0.1", -5}), "Udp：远程端口 -5 不对"},
      {Json::array({"x", ""}), "Udp：没有远程主机"},
      {Json::array(), "缺少数据参数"},
  };
  for (const auto& [args, text] : refused)
    EXPECT_EQ(u.c->call_method("send", args.get_ref<const Json::array_t&>()).error(), text)
        << args.dump();
  EXPECT_EQ(call(*u.c, "Send").error(), "Udp 没有操作 Send");

  const auto t0 = Clock::now();
  u.c->shutdown();
  EXPECT_LT(Clock::now() - t0, 190ms) << "a waiting receive is woken, not left to its 200 ms time-out";
  EXPECT_EQ(call(*u.c, "send", {"x"}).error(), "Udp 没有启动");
  EXPECT_EQ(u.events.count("Error"), 0u);
  net::close_socket(peer);
}

TEST(Udp, ABindFailureLeavesNoSocket) {
  const net::Handle taken = *net::open_socket(net::kAfInet, net::kSockDgram);
  // A socket on the wildcard address claims the port for every local IPv4 address, so the
  // component's bind collides with it.
  ASSERT_TRUE(net::bind_to(taken, net::wildcard(false)));
  const uint16_t port = net::local_address(taken)->port;
  Client u("Udp", Json{{"local_port", int64_t{port} + 65536}});  // the low 16 bits
  u.c->start();
  // A limit of 0 ms means the error must already be recorded when start() returns: binding is done
  // inside start().
  auto e = u.events.wait("Error", 1, 0ms);
  ASSERT_TRUE(e);
  EXPECT_EQ(error_of(*e), vesk_pal::cat("Udp：不能在端口 ", port,
                                        " 上收数据（Address already in use (os error 98)）"));
  // The destination is complete here, so the refusal can only be about the socket that was never
  // set up.
  EXPECT_EQ(call(*u.c, "send", {"x", "127.0.0.1", 9}).error(), "Udp 没有启动");
  Client nohost("Udp", Json::object());
  nohost.c->start();
  EXPECT_EQ(call(*nohost.c, "send", {"x"}).error(), "Udp：没有远程主机");
  net::close_socket(taken);
}

}  // namespace
