// The control-link transports: JSON lines on a pipe standing for standard input, and the TCP link
// with its authentication, one client at a time, over loopback sockets.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "events.h"
#include "platform-net/net.h"
#include "platform-stdio/line_writer.h"
#include "vesk-protocol/json_line.h"
#include "vesk-runtime/control_link.h"

using namespace vesk_runtime;

namespace {

Json control_message(const std::optional<BodyEvent>& e) {
  if (!e) return Json("no event");
  if (auto* m = std::get_if<body_event::ControlMessage>(&*e)) return m->message;
  if (std::holds_alternative<body_event::Quit>(*e)) return Json("quit");
  return Json("other event");
}

// A client socket connected to the listener's port.
int connect_client(uint16_t port) {
  auto addr = platform_net::parse_literal("127.0.0.1", port);
  auto fd = platform_net::connect_within(*addr, std::chrono::seconds(10));
  EXPECT_TRUE(fd);
  return fd ? *fd : -1;
}

void send_text(int fd, std::string_view text) { ASSERT_TRUE(platform_stdio::write_all(fd, text)); }

struct TcpFixture {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::shared_ptr<BodyLoopState> state = std::make_shared<BodyLoopState>();
  std::shared_ptr<StudioClientSlot> slot = std::make_shared<StudioClientSlot>();
  std::atomic<int> first_clients{0};
  uint16_t port = 0;
  std::thread thread;

  explicit TcpFixture(std::chrono::milliseconds auth_deadline) {
    auto listener = platform_net::open_socket(platform_net::kAfInet, platform_net::kSockStream);
    EXPECT_TRUE(listener);
    EXPECT_TRUE(platform_net::bind_to(*listener, *platform_net::parse_literal("127.0.0.1", 0)));
    EXPECT_TRUE(platform_net::listen_on(*listener, 4));
    port = platform_net::local_address(*listener)->port;
    StudioTcpLink link;
    link.listener = *listener;
    link.session_token = "s3cret-token";
    link.instance_id = "inst-1";
    link.slot = slot;
    link.first_client = [this] { ++first_clients; };
    link.proxy = BodyEventProxy(state, queue);
    link.auth_deadline = auth_deadline;
    thread = std::thread(studio_tcp_link, std::move(link));
  }
  ~TcpFixture() {
    // Closing the queue makes the link's next post fail; one more client wakes its accept.
    queue->close();
    int fd = connect_client(port);
    send_text(fd, R"({"kind":"auth","token":"s3cret-token"})" "\n" R"({"kind":"query","seq":9})" "\n");
    thread.join();
    ::close(fd);
  }
};

// The next line the peer sends, parsed; none when it closes first.
std::optional<Json> reply(int fd) {
  vesk_protocol::JsonLineLink link(fd);
  return link.read_message();
}

}  // namespace

TEST(ControlLink, StandardInputLines) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  std::thread reader(control_stdin_reader, BodyEventProxy(std::make_shared<BodyLoopState>(), queue), fds[0]);
  send_text(fds[1], "{\"kind\":\"query\",\"seq\":1,\"form\":\"Main\"}\r\nplain words\n\n[1,2]\n");
  send_text(fds[1], std::string(vesk_protocol::kMaxLineBytes + 10, 'x') + "\n{\"kind\":\"stop\"}\n");
  ::close(fds[1]);
  const char* expected[] = {
      R"({"kind":"query","seq":1,"form":"Main"})", R"({"kind":"raw","text":"plain words"})",
      R"({"kind":"raw","text":""})", "[1,2]",
      R"({"kind":"stop"})",  // the over-long line before it was dropped and reading went on
      R"("quit")",           // the end of input ends the run
  };
  for (const char* want : expected) EXPECT_EQ(control_message(project_run_test::next_event(*queue)).dump(), want);
  reader.join();
  ::close(fds[0]);
}

// Lines with long plain string values (base64 frames, files) read as the JSON reader reads
// them: values restored in place, keys, escaped texts, U+0001 and broken lines left to the
// reader.
TEST(ControlLink, LongStringValuesReadAsTheyAre) {
  const std::string big(5000, 'Q');
  auto with = [&](std::string shape) {
    for (size_t at; (at = shape.find('@')) != std::string::npos;) shape.replace(at, 1, big);
    return shape;
  };
  const char* shapes[] = {
      R"({"kind":"video","w":4,"data":"@"})",
      R"(["@", 1, {"@": "@"}, ["@"]])",         // a long key stays a key
      R"({"a" : "@" , "b":"@x\n"})",           // an escape keeps its string in the reader's hands
      R"({"a":"tolva-long-0","b":"@"})",  // a line holding U+0001 is read as it is
      R"({"a":"@é"})", R"("@")",
      R"({"a":"@")", R"({"a":"@",})", R"({"a":"@)",  // broken lines become raw text
  };
  for (const char* shape : shapes) {
    const std::string line = with(shape);
    const Json want = Json::parse(line, nullptr, false);
    const Json got = vesk_protocol::frame_json_line(line);
    if (want.is_discarded())
      EXPECT_EQ(got, (Json{{"kind", "raw"}, {"text", line}})) << shape;
    else
      EXPECT_EQ(got, want) << shape;
  }
}

TEST(ControlLink, TokenComparison) {
  EXPECT_TRUE(session_token_matches("abc", "abc"));
  EXPECT_FALSE(session_token_matches("abc", "abd"));
  EXPECT_FALSE(session_token_matches("abc", "abcd"));
  EXPECT_FALSE(session_token_matches("abc", ""));
  EXPECT_FALSE(session_token_matches("", ""));  // an empty token authenticates no one
  EXPECT_EQ(StudioTcpLink{}.auth_deadline, std::chrono::seconds(5));
}

TEST(ControlLink, TcpAuthenticationAndOneClientAtATime) {
  TcpFixture f(std::chrono::seconds(5));
  struct Refused {
    const char* what;
    std::string first_line;
  };
  const Refused refused[] = {
      {"one changed character", R"({"kind":"auth","token":"s3cret-tokem"})" "\n"},
      {"a control message first", R"({"kind":"query","seq":1})" "\n"},
      {"a raw line", "hello\n"},
      {"no token", R"({"kind":"auth"})" "\n"},
  };
  for (const Refused& r : refused) {
    int fd = connect_client(f.port);
    send_text(fd, r.first_line);
    auto answer = reply(fd);
    ASSERT_TRUE(answer) << r.what;
    EXPECT_EQ(answer->dump(), R"({"kind":"auth_reply","ok":false,"error":"AUTH_FAILED"})") << r.what;
    char byte;
    EXPECT_EQ(::read(fd, &byte, 1), 0) << r.what << ": the connection is closed";
    ::close(fd);
  }
  EXPECT_EQ(f.first_clients.load(), 0);

  int first = connect_client(f.port);
  send_text(first, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  vesk_protocol::JsonLineLink first_link(first);
  auto ok = first_link.read_message();
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["ok"], true);
  EXPECT_EQ((*ok)["protocol_version"], 1);
  EXPECT_EQ((*ok)["instance_id"], "inst-1");
  EXPECT_EQ((*ok)["pid"], static_cast<int64_t>(::getpid()));
  send_text(first, "{\"kind\":\"query\",\"seq\":2}\r\n");
  EXPECT_EQ(control_message(project_run_test::next_event(*f.queue)).dump(), R"({"kind":"query","seq":2})");
  EXPECT_EQ(f.first_clients.load(), 1);
  // Replies go to the connected client through the slot.
  ASSERT_TRUE(f.slot->send(Json{{"kind", "query_reply"}, {"seq", 2}}));
  EXPECT_EQ(first_link.read_message()->dump(), R"({"kind":"query_reply","seq":2})");

  // A second client waits unanswered while the first is served.
  int second = connect_client(f.port);
  send_text(second, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  ::pollfd pfd{second, POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 200), 0) << "the second client was answered while the first was connected";
  ::close(first);
  auto second_ok = reply(second);
  ASSERT_TRUE(second_ok);
  EXPECT_EQ((*second_ok)["ok"], true);
  EXPECT_EQ(f.first_clients.load(), 1);  // only the first authentication signals
  ::close(second);
}

TEST(ControlLink, ASilentClientIsCutAtTheDeadline) {
  TcpFixture f(std::chrono::milliseconds(300));
  int silent = connect_client(f.port);
  const auto start = std::chrono::steady_clock::now();
  auto answer = reply(silent);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["error"], "AUTH_FAILED");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  ::close(silent);
  // The link serves the next client after it.
  int next = connect_client(f.port);
  send_text(next, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  EXPECT_EQ((*reply(next))["ok"], true);
  ::close(next);
}

// Clients without the token cannot hold the link: a first line that trickles in is cut at the
// deadline for the whole line (not for each byte), one past the small limit at once, and silent
// connections wait beside the real client instead of before it.
TEST(ControlLink, UnauthenticatedClientsCannotHoldTheLink) {
  TcpFixture f(std::chrono::milliseconds(600));
  {
    int drip = connect_client(f.port);
    std::atomic<bool> stop{false};
    std::thread dripping([&] {
      for (char c : std::string(R"({"kind":"auth","token":"s3cret-token"})")) {
        if (stop || ::send(drip, &c, 1, MSG_NOSIGNAL) != 1) return;
        for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    auto answer = reply(drip);  // the drip would take 8 s; the deadline ends it long before
    stop = true;
    dripping.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"], "AUTH_FAILED");
    ::close(drip);
  }
  {
    int big = connect_client(f.port);
    std::thread sending([&] {
      const std::string line = "{\"kind\":\"auth\",\"token\":\"" + std::string(1300000, 'k') + "\"}\n";
      (void)::send(big, line.data(), line.size(), MSG_NOSIGNAL);
    });
    // Refused after the first few kilobytes: the connection ends (its reply may be lost in the reset).
    char buf[256];
    ssize_t n;
    while ((n = ::recv(big, buf, sizeof buf, 0)) > 0) {
    }
    ::shutdown(big, SHUT_RDWR);
    sending.join();
    ::close(big);
  }
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(connect_client(f.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int real = connect_client(f.port);
  send_text(real, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  auto ok = reply(real);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["ok"], true);
  // The newest silent connections are still waiting for their deadline.
  ::pollfd pfd{silent.back(), POLLIN, 0};
  EXPECT_EQ(::poll(&pfd, 1, 0), 0);
  ::close(real);
  for (int fd : silent) ::close(fd);
}

// A client that stops reading never blocks the sender (the main thread): what it does not read
// waits in a bounded outbox, and past the bound the client is dropped.
TEST(ControlLink, AClientThatStopsReadingIsDroppedWithoutBlockingTheSender) {
  TcpFixture f(std::chrono::seconds(5));
  int lazy = connect_client(f.port);
  send_text(lazy, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  ASSERT_TRUE(reply(lazy));
  while (!f.slot->connected()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Json big = Json{{"kind", "screenshot_reply"}, {"data", std::string(1 << 20, 'x')}};
  std::atomic<bool> done{false};
  size_t accepted = 0;
  std::thread sender([&] {
    for (int i = 0; i < 100; ++i)
      if (f.slot->send(big)) ++accepted;
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(done) << "sending blocked on a client that does not read";
  sender.join();
  EXPECT_LT(accepted, 100u);  // the outbox filled, and the client was dropped
  std::vector<char> buf(1 << 16);
  ssize_t n;
  while ((n = ::read(lazy, buf.data(), buf.size())) > 0) {
  }
  EXPECT_EQ(n, 0) << "the connection of the dropped client ends";
  EXPECT_FALSE(f.slot->send(big));
  ::close(lazy);
  // The link serves the next client.
  int next = connect_client(f.port);
  send_text(next, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  EXPECT_EQ((*reply(next))["ok"], true);
  ::close(next);
}

// Every failed attempt makes the next first line wait longer to be judged (50 ms more each
// time, at most 2 s), over all connections: tokens cannot be tried at speed. A success resets it.
TEST(ControlLink, FailedAttemptsSlowTheNextOnes) {
  TcpFixture f(std::chrono::seconds(5));
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 8; ++i) {
    int fd = connect_client(f.port);
    send_text(fd, R"({"kind":"auth","token":"guess-)" + std::to_string(i) + "\"}\n");
    auto answer = reply(fd);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"], "AUTH_FAILED");
    ::close(fd);
  }
  // 50 + 100 + … + 350 ms of waiting between the eight.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
  int real = connect_client(f.port);
  send_text(real, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  EXPECT_EQ((*reply(real))["ok"], true);
  ::close(real);
}

// The first line is judged as a whole and only as an auth message with exactly the token; a line
// is cut at the size limit without being kept further.
TEST(ControlLink, FirstLineJudging) {
  const std::string token = "s3cret-token";
  const struct {
    std::string line;
    bool accepted;
  } cases[] = {
      {R"({"kind":"auth","token":"s3cret-token"})", true},
      {R"({"kind":"auth","token":"s3cret-token"})" "\r", true},
      {R"({"token":"s3cret-\u0074oken","kind":"auth"})", true},  // JSON escapes are the same text
      {R"({"kind":"auth","token":"s3cret-toke"})", false},
      {R"({"kind":"auth","token":"s3cret-token "})", false},
      {R"({"kind":"Auth","token":"s3cret-token"})", false},
      {R"({"kind":"auth","token":["s3cret-token"]})", false},
      {R"(["auth","s3cret-token"])", false},
      {"\xff{\"kind\":\"auth\",\"token\":\"s3cret-token\"}", false},
      {R"({"kind":"auth","token":"s3cret-token"})" + std::string(5000, ' '), false},  // past the limit
  };
  for (const auto& c : cases) EXPECT_EQ(vesk_protocol::auth_line_accepted(c.line, token), c.accepted) << c.line;
  EXPECT_FALSE(vesk_protocol::auth_line_accepted(R"({"kind":"auth","token":""})", ""));

  std::string line;
  for (size_t i = 0; i < vesk_protocol::kMaxAuthLineBytes; ++i)
    ASSERT_EQ(vesk_protocol::take_auth_byte(line, 'x'), vesk_protocol::AuthLineStep::More);
  EXPECT_EQ(vesk_protocol::take_auth_byte(line, 'x'), vesk_protocol::AuthLineStep::TooLong);
  EXPECT_EQ(line.size(), vesk_protocol::kMaxAuthLineBytes);
  EXPECT_EQ(vesk_protocol::take_auth_byte(line, '\n'), vesk_protocol::AuthLineStep::Line);
}

// The served client keeps the link however long it is silent, but the system probes it: a peer
// that vanished without closing frees the link. The server side of the connection runs the
// keep-alive timer (timer kind 2 in the kernel's table of TCP sockets).
TEST(ControlLink, TheServedClientIsProbedWhileSilent) {
  TcpFixture f(std::chrono::milliseconds(2000));
  int client = connect_client(f.port);
  send_text(client, R"({"kind":"auth","token":"s3cret-token"})" "\n");
  auto ok = reply(client);
  ASSERT_TRUE(ok);
  ASSERT_EQ((*ok)["ok"], true);
  ::sockaddr_in mine{};
  ::socklen_t len = sizeof mine;
  ASSERT_EQ(::getsockname(client, reinterpret_cast<::sockaddr*>(&mine), &len), 0);
  char want[32];
  std::snprintf(want, sizeof want, ":%04X", static_cast<unsigned>(f.port));
  char peer[32];
  std::snprintf(peer, sizeof peer, ":%04X", static_cast<unsigned>(ntohs(mine.sin_port)));
  std::ifstream table("/proc/net/tcp");
  std::string line, timer;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues >> timer;
    if (local.size() > 5 && local.substr(local.size() - 5) == want && remote.substr(remote.size() - 5) == peer) break;
    timer.clear();
  }
  ASSERT_FALSE(timer.empty()) << "the server side of the connection is not in /proc/net/tcp";
  EXPECT_EQ(timer.substr(0, 3), "02:") << timer;
  ::close(client);
}
