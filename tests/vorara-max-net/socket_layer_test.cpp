// The socket layer where a script cannot look: name lookups through an injected resolver (no
// test asks an outside name server), descriptor flags, and the errno to Winsock table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "console_host.h"
#include "platform-net/net.h"
#include "session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"

namespace {

namespace net = platform_net;

// Runs `code` in this process; the script raises AssertionError when a check fails.
std::string run_here(const std::string& code) {
  // Session and machine are built anew on each call, so nothing a script defines reaches the next
  // one. The injected resolver is set through net:: instead, outside both objects, so it must be
  // in place before the script runs.
  Session s;
  s.profile = vorara::find_compile_profile("max");
  vorara_max::Machine m;
  m.host = std::make_shared<ConsoleHost>(s);
  auto mod = compile_and_load(s, m, code, "<net>", "__main__");
  // A compile or load error comes back as its bare message, a run-time error as "kind: message",
  // and success as the empty string. Comparing the result with "" therefore prints the script's
  // own error when a check fails.
  if (!mod) return mod.error();
  auto ran = vorara_max::run_module(m, *mod);
  if (!ran) return std::string(ran.error().kind) + ": " + ran.error().message;
  return "";
}

// Fills the first four address bytes and leaves the v6 flag at its default; an IPv6 address needs
// the flag set by hand, as the family test below does.
net::SockAddr v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  net::SockAddr s;
  s.bytes = {a, b, c, d};
  s.port = port;
  return s;
}

class Resolver : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. The resolvers capture locals of the test body by reference,
  // so one left installed would be called with dangling references by a later lookup.
  void TearDown() override { net::set_resolver({}); }
};

TEST_F(Resolver, FailuresAreGaierrorsNamingTheHost) {
  std::vector<std::string> asked;
  // The name is recorded before the failure is returned, so `asked` keeps failed lookups in call
  // order. The code -2 and its text must not reach the script, which sees 11001 and the host name
  // whatever the resolver reported.
  net::set_resolver([&](const std::string& host, uint16_t) -> net::NetResult<std::vector<net::SockAddr>> {
    asked.push_back(host);
    return vesk_pal::fail(net::NetError{net::NetError::Kind::Resolver, -2, "Name or service not known"});
  });
  // fails() returns None when nothing is raised, so a call that wrongly succeeds also breaks its
  // assert. A host of None is looked up as 'localhost', and a connect_ex whose lookup failed
  // leaves the socket usable with its number 3.
  EXPECT_EQ(run_here("import socket\n"
                     "def fails(f, *args):\n"
                     "    try:\n"
                     "        f(*args)\n"
                     "    except socket.gaierror as e:\n"
                     "        return str(e)\n"
                     "s = socket.socket()\n"
                     "assert fails(s.connect_ex, ('no.such.host', 80)) == '[Errno 11001] getaddrinfo failed（no.such.host）'\n"
                     "assert fails(socket.create_connection, ('nohost', 1)) == '[Errno 11001] getaddrinfo failed（nohost）'\n"
                     "assert fails(socket.gethostbyname, 'nohost') == '[Errno 11001] getaddrinfo failed（nohost）'\n"
                     "assert fails(socket.getaddrinfo, 'nohost', 1) == '[Errno 11001] getaddrinfo failed（nohost）'\n"
                     "assert fails(socket.getaddrinfo, None, '80') == '[Errno 11001] getaddrinfo failed（localhost）'\n"
                     "assert s.fileno() == 3\n"),
            "");
  // 'nohost' appears three times because each of the three calls asks the resolver again; a cached
  // failure would shorten the list.
  EXPECT_EQ(asked, (std::vector<std::string>{"no.such.host", "nohost", "nohost", "nohost", "localhost"}));
}

// The answers come IPv6 first, so a function that just took the first one would fail here:
// gethostbyname('both') has to pass over ::1 to reach 127.0.0.1.
TEST_F(Resolver, TheFamilyAsksForPicksAmongTheAnswers) {
  net::SockAddr six;
  six.v6 = true;
  six.bytes[15] = 1;
  net::set_resolver([&](const std::string& host, uint16_t port) -> net::NetResult<std::vector<net::SockAddr>> {
    net::SockAddr a = six;
    a.port = port;
    if (host == "only6") return std::vector<net::SockAddr>{a};
    if (host == "empty") return std::vector<net::SockAddr>{};
    return std::vector<net::SockAddr>{a, v4(127, 0, 0, 1, port)};
  });
  // With 'only6' the lookup succeeds but holds no IPv4 answer, which gethostbyname reports like a
  // failed lookup, while getaddrinfo turns an empty answer into an empty list. Without a family,
  // getaddrinfo keeps the resolver's order; family 2 with type 2 leaves one entry, with protocol
  // 17. The last bind shows a family 23 socket choosing ::1 from the same two answers.
  EXPECT_EQ(run_here("import socket\n"
                     "assert socket.gethostbyname('both') == '127.0.0.1'\n"
                     "try:\n"
                     "    socket.gethostbyname('only6')\n"
                     "    assert False\n"
                     "except socket.gaierror as e:\n"
                     "    assert str(e) == '[Errno 11001] getaddrinfo failed（only6）'\n"
                     "assert socket.getaddrinfo('both', 7, type=1) == [(23, 1, 6, '', ('::1', 7)), (2, 1, 6, '', ('127.0.0.1', 7))]\n"
                     "assert socket.getaddrinfo('both', 7, 2, 2) == [(2, 2, 17, '', ('127.0.0.1', 7))]\n"
                     "assert socket.getaddrinfo('empty', 7) == []\n"
                     "l = socket.socket(23)\n"
                     "l.bind(('both', 0))\n"
                     "assert l.getsockname()[0] == '::1'\n"),
            "");
}

TEST(SocketLayer, DescriptorsAreCloseOnExecAndIpv6Only) {
  auto h = net::open_socket(net::kAfInet6, net::kSockStream);
  ASSERT_TRUE(h);
  EXPECT_TRUE(fcntl(*h, F_GETFD) & FD_CLOEXEC);
  // Starts at 0, so the 1 expected below must have been written by getsockopt.
  int only = 0;
  socklen_t len = sizeof only;
  ASSERT_EQ(getsockopt(*h, IPPROTO_IPV6, IPV6_V6ONLY, &only, &len), 0);
  EXPECT_EQ(only, 1);
  // Port 0 lets the kernel choose a free port; local_address reads it back for the connect.
  ASSERT_TRUE(net::bind_to(*h, net::parse_literal("::1", 0).value()));
  ASSERT_TRUE(net::listen_on(*h, 4));
  const net::SockAddr where = net::local_address(*h).value();
  // Connecting before accept_from works in a single thread because the kernel completes the
  // handshake for a listening socket and queues the connection.
  auto c = net::connect_within(where, std::chrono::seconds(2));
  ASSERT_TRUE(c);
  auto accepted = net::accept_from(*h);
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(fcntl(accepted->first, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fcntl(*c, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(net::host_text(accepted->second), "::1");
  net::close_socket(accepted->first);
  net::close_socket(*c);
  net::close_socket(*h);
}

TEST(SocketLayer, ErrnoValuesTakeTheWinsockNumbers) {
  // Two errno values may share a code: EAGAIN and EINPROGRESS both give 10035. ENOENT stands for
  // values without an entry, which pass through unchanged.
  const std::pair<int, int32_t> table[] = {
      {ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {ECONNABORTED, 10053}, {EPIPE, 10058},
      {EAGAIN, 10035},       {EINPROGRESS, 10035}, {ETIMEDOUT, 10060},  {EINVAL, 10022},
      {EBADF, 10038},        {ENOTCONN, 10057},   {EADDRINUSE, 10048}, {EHOSTUNREACH, 10065},
      {ENOENT, ENOENT},
  };
  for (const auto& [e, code] : table) EXPECT_EQ(net::winsock_code(e), code) << e;
  const net::NetError err = net::errno_error(ECONNREFUSED);
  EXPECT_EQ(err.detail, "Connection refused");
}

TEST(SocketLayer, AddressTexts) {
  const std::pair<const char*, const char*> table[] = {
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"0:0:0:0:0:ffff:7f00:1", "::ffff:127.0.0.1"},
      {"FE80::0:1", "fe80::1"},
      {"10.0.0.255", "10.0.0.255"},
  };
  for (const auto& [in, out] : table) EXPECT_EQ(net::host_text(net::parse_literal(in, 0).value()), out) << in;
  // A literal has neither URL brackets nor fewer than four parts; the classic inet_aton reading
  // would take 1.2.3 as 1.2.0.3.
  EXPECT_FALSE(net::parse_literal("[::1]", 0));
  EXPECT_FALSE(net::parse_literal("1.2.3", 0));
}

}  // namespace
