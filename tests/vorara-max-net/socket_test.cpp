// The socket module through vorara-run: errors by state, the module's functions and address
// values, and stream and datagram traffic between sockets of one script on 127.0.0.1.
#include "net_run.h"

namespace net_test {
namespace {

// The constants start with the type name because expect_cases prints an exception as "Type:
// message" and compares the whole line.
constexpr const char* E10038 = "OSError: [WinError 10038] 在一个非套接字上尝试了一个操作。";
constexpr const char* E10022 = "OSError: [WinError 10022] 提供了一个无效的参数。";
constexpr const char* E10045 = "OSError: [WinError 10045] 参考的对象类型不支持尝试的操作。";
constexpr const char* E10056 = "OSError: [WinError 10056] 在一个已经连接的套接字上做了一个连接请求。";
// Code 10057 has two texts, and which one appears depends on the method: recv, sendall and
// getpeername give this short one, send gives the long one below, even on the same socket.
constexpr const char* E10057 = "OSError: [WinError 10057] 套接字没有连接";
constexpr const char* E10057L =
    "OSError: [WinError 10057] 由于套接字没有连接并且(当使用一个 sendto 调用发送数据报套接字时)没有提供地址，"
    "发送或接收数据的请求没有被接受。";

// All cases share four sockets in one process and run in order, so a case that changes a socket
// affects those after it. The calls on `new` are chosen to leave it unconnected: its shutdown(2)
// succeeds without a connection, and the socket still reports number 3 and its default settings
// two cases later.
TEST(SocketStates, EachMethodByState) {
  // Port 0 asks for a free port, which the script reads back for the cases. `lst` is bound and
  // never told to listen here, so that the cases can show what bind alone does.
  const char* prelude =
      "import socket\n"
      "new = socket.socket()\n"
      "lst = socket.socket()\n"
      "lst.bind(('127.0.0.1', 0))\n"
      "port = lst.getsockname()[1]\n"
      "closed = socket.socket()\n"
      "closed.close()\n"
      "udp = socket.socket(type=socket.SOCK_DGRAM)\n";
  // Similar methods differ by state, so copy the code for each method instead of deriving it. On
  // the closed socket connect raises 10038 but connect_ex returns 10065. On the unconnected stream
  // socket recv gives 10057 and recvfrom 10022, and sendto with an address gives 10056 although
  // nothing is connected. On the closed socket close, detach, settimeout and fileno do not raise:
  // detach and fileno answer -1, and a second close is harmless.
  expect_cases(prelude, {
                            // New stream socket: no system socket yet.
                            {"new.getsockname()", E10022},
                            {"new.getpeername()", E10057},
                            {"new.recv(1)", E10057},
                            {"new.send(b'x')", E10057L},
                            {"new.sendall(b'x')", E10057},
                            {"new.recvfrom(1)", E10022},
                            {"new.accept()", E10022},
                            {"new.sendto(b'x', ('127.0.0.1', 9))", E10056},
                            {"new.shutdown(2)", "None"},
                            {"new.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)", "None"},
                            {"(new.fileno(), new.getblocking(), new.timeout, new.proto, repr(new))",
                             "(3, True, None, 0, '<socket.socket family=2, type=1, proto=0>')"},
                            // A bound stream socket listens at once.
                            {"lst.getsockname() == ('127.0.0.1', port)", "True"},
                            {"lst.listen()", "None"},
                            {"lst.bind(('127.0.0.1', 0))", E10022},
                            {"lst.connect(('127.0.0.1', port))", E10056},
                            {"lst.recv(1)", E10057},
                            {"lst.send(b'x')", E10057L},
                            {"lst.recvfrom(1)", E10022},
                            {"lst.getpeername()", E10057},
                            // Closed: every operation on the handle fails, the bookkeeping does not.
                            {"closed.connect(('127.0.0.1', port))", E10038},
                            {"closed.connect_ex(('127.0.0.1', port))", "10065"},
                            {"closed.bind(('127.0.0.1', 0))", E10038},
                            {"closed.listen()", E10038},
                            {"closed.accept()", E10038},
                            {"closed.send(b'x')", E10038},
                            {"closed.sendall(b'x')", E10038},
                            {"closed.recv(1)", E10038},
                            {"closed.recvfrom(1)", E10038},
                            {"closed.getsockname()", E10038},
                            {"closed.getpeername()", E10038},
                            {"closed.shutdown(0)", E10038},
                            {"(closed.close(), closed.detach(), closed.settimeout(1), closed.fileno())",
                             "(None, -1, None, -1)"},
                            {"repr(closed)", "<socket.socket [closed] family=2, type=1, proto=0>"},
                            // The buffer size is checked before the state.
                            {"closed.recv(-1)", "ValueError: negative buffersize in recv"},
                            {"closed.recvfrom(-1)", "ValueError: negative buffersize in recv"},
                            // New datagram socket.
                            {"udp.listen()", E10045},
                            {"udp.accept()", E10022},
                            {"udp.recv(1)", E10057},
                            {"udp.send(b'x')", E10057L},
                            {"udp.getpeername()", E10057},
                        });
}

TEST(SocketModule, FunctionsConstantsAndAddressValues) {
  // The numbers are Winsock's, not Linux's: AF_INET6 is 23 and SO_BROADCAST 32. getaddrinfo wraps
  // a numeric port to 16 bits, so 65536 becomes 0, while connect raises OverflowError for 70000
  // and connect_ex returns 10065 for it. A port string may carry a plus sign, but '-80' and the
  // service name 'echo' fail as lookups. The port error for ('h', 70000) also shows that the port
  // is checked before the name 'h' is looked up. Types or families that do not fit the address
  // give an empty list, not an error.
  expect_cases("import socket\ns = socket.socket()\n",
               {
                   {"(socket.AF_INET6, socket.SOL_SOCKET, socket.SO_BROADCAST, socket.SHUT_RDWR)", "(23, 65535, 32, 2)"},
                   {"(socket.error is OSError, socket.timeout is TimeoutError, issubclass(socket.gaierror, OSError))",
                    "(True, True, True)"},
                   {"socket.socket(1)", "OSError: [WinError 10047] VoraRa Dez 的 socket 只支持 AF_INET、AF_INET6（不是 1）"},
                   {"socket.socket(2, 3)",
                    "OSError: [WinError 10044] VoraRa Dez 的 socket 只支持 SOCK_STREAM、SOCK_DGRAM（不是 3）"},
                   {"socket.socket('x')", "TypeError: 'str' object cannot be interpreted as an integer（socket() 的参数 family）"},
                   {"socket.getdefaulttimeout()", "None"},
                   {"(socket.gethostbyname(''), socket.gethostbyname('<broadcast>'), socket.gethostbyname('127.0.0.1'))",
                    "('0.0.0.0', '255.255.255.255', '127.0.0.1')"},
                   {"socket.gethostbyname(5)", "TypeError: gethostbyname() 的参数 hostname 要是 str，不是 int"},
                   {"socket.getaddrinfo('127.0.0.1', 80, type=1)", "[(2, 1, 6, '', ('127.0.0.1', 80))]"},
                   {"(socket.getaddrinfo('127.0.0.1', 80, type=3), socket.getaddrinfo('127.0.0.1', 80, 23))", "([], [])"},
                   {"socket.getaddrinfo('::1', 0, type=2)", "[(23, 2, 17, '', ('::1', 0))]"},
                   {"(socket.getaddrinfo('127.0.0.1', '+80', type=1)[0][4], socket.getaddrinfo('127.0.0.1', 65536, type=1)[0][4])",
                    "(('127.0.0.1', 80), ('127.0.0.1', 0))"},
                   {"socket.getaddrinfo('127.0.0.1', 'echo')", "gaierror: [Errno 11001] getaddrinfo failed（echo）"},
                   {"socket.getaddrinfo('127.0.0.1', '-80')", "gaierror: [Errno 11001] getaddrinfo failed（-80）"},
                   // Address values: checked in this order, before any traffic.
                   {"s.connect(('h', 70000))", "OverflowError: getsockaddrarg: port must be 0-65535."},
                   {"s.connect((None, 80))", "TypeError: str, bytes or bytearray expected, not int"},
                   {"s.connect((b'h', 80))", "TypeError: str, bytes or bytearray expected, not int"},
                   {"s.connect('h:80')", "TypeError: address must be a (host, port) tuple, not str"},
                   {"s.connect(('h',))", "TypeError: address must be a (host, port) tuple"},
                   {"s.connect(('h', 'x'))", "TypeError: 'str' object cannot be interpreted as an integer（port）"},
                   {"s.connect_ex(('127.0.0.1', 70000))", "10065"},
                   {"s.send('text')", "TypeError: a bytes-like object is required, not 'str'"},
               });
}

// Sockets of one script: a listener, a client from create_connection and the accepted peer.
constexpr const char* kPair =
    "import socket\n"
    "lst = socket.socket()\n"
    "lst.bind(('127.0.0.1', 0))\n"
    "port = lst.getsockname()[1]\n"
    "c = socket.create_connection(('127.0.0.1', port))\n"
    "a, peer = lst.accept()\n";

TEST(SocketStream, TrafficOnLoopback) {
  // The cases form one conversation and cannot be reordered. Each message is read in the case that
  // sends it, so that 'hello' and 'ab' cannot run together in the stream. recv(2**40) must return
  // the five bytes at hand without needing a buffer of that size. After c shuts down its sending
  // side, a reads b'' but can still send b'late', which shows the other direction stays open;
  // closing a then gives c its own end of stream. Ports vary between runs, so repr is compared
  // inside the script with the real numbers filled in.
  expect_cases(kPair, {
                          {"peer == c.getsockname() and a.getpeername() == peer", "True"},
                          {"(a.family, a.type, a.timeout, c.getpeername() == ('127.0.0.1', port))", "(2, 1, None, True)"},
                          {"repr(c) == \"<socket.socket family=2, type=1, proto=0, laddr=('127.0.0.1', %d), "
                           "raddr=('127.0.0.1', %d)>\" % (peer[1], port)",
                           "True"},
                          {"(c.sendall(b'hello'), a.recv(2**40))", "(None, b'hello')"},
                          {"(c.send(b'ab'), a.recvfrom(10) == (b'ab', peer))", "(2, True)"},
                          {"c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)", "None"},
                          {"c.connect(('127.0.0.1', port))", E10056},
                          {"c.sendto(b'x', ('127.0.0.1', port))", E10056},
                          // Shutting down the sending side lets the peer read the end.
                          {"(c.shutdown(socket.SHUT_WR), a.recv(10))", "(None, b'')"},
                          {"(a.sendall(b'late'), c.recv(10))", "(None, b'late')"},
                          {"(a.close(), c.recv(10), c.recv(0))", "(None, b'', b'')"},
                      });
}

TEST(SocketStream, WithBlockClosesAndLetsTheErrorThrough) {
  // The `with` statement binds the socket itself, not a copy, and number 3 turning into -1 shows
  // that leaving the block closed it. Had the block swallowed the KeyError, the second line would
  // be missing. print(e) shows 'k' in quotes because str() of a KeyError is the repr of its key.
  const tolva_test::ProgramResult r = run_script(
      "import socket\n"
      "s = socket.socket()\n"
      "try:\n"
      "    with s as t:\n"
      "        print(t is s, s.fileno())\n"
      "        raise KeyError('k')\n"
      "except KeyError as e:\n"
      "    print('KeyError', e, s.fileno())\n");
  EXPECT_EQ(r.out, "True 3\nKeyError 'k' -1\n") << r.err;
}

TEST(SocketDatagram, SendtoBindsAndSwitchesBroadcastOn) {
  // The first case fails because `s` has no local address yet; the sendto after it binds one,
  // which r.recvfrom then compares with getsockname. Of the six bytes in b'abcdef' the read keeps
  // three and the rest is gone: a later recv(9) returns b'c', not b'def'. The broadcast goes out
  // although SO_BROADCAST was just set to 0, which Linux would refuse if the option stayed off. It
  // does not disturb that later read either, since `r` is bound to 127.0.0.1. The time-out comes
  // last because it stays set on `r` and needs an empty queue.
  expect_cases(
      "import socket\n"
      "r = socket.socket(type=socket.SOCK_DGRAM)\n"
      "r.bind(('127.0.0.1', 0))\n"
      "rport = r.getsockname()[1]\n"
      "s = socket.socket(type=socket.SOCK_DGRAM)\n",
      {
          {"s.getsockname()", E10022},
          {"s.sendto(b'ping', ('127.0.0.1', rport))", "4"},
          {"r.recvfrom(100) == (b'ping', ('127.0.0.1', s.getsockname()[1]))", "True"},
          // A datagram longer than the buffer is cut to it.
          {"(s.sendto(b'abcdef', ('127.0.0.1', rport)), r.recv(3))", "(6, b'abc')"},
          {"(s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 0), s.sendto(b'b', ('<broadcast>', rport)) >= 0)",
           "(None, True)"},
          {"(s.connect(('127.0.0.1', rport)), s.send(b'c'), r.recv(9))", "(None, 1, b'c')"},
          {"s.getpeername() == ('127.0.0.1', rport)", "True"},
          {"(r.settimeout(0.1), r.recv(1))", "TimeoutError: timed out"},
      });
}

TEST(SocketTimeouts, ValuesModesAndExpiry) {
  // Values are checked when the time-out is set: negative, NaN, infinite and too large ones are
  // refused, but -0.0 counts as zero and means non-blocking. setblocking(True) is the same as no
  // time-out, so gettimeout gives None, while a time-out of 2.5 still reports getblocking() as
  // True. An expired wait raises TimeoutError and a non-blocking call with nothing ready
  // BlockingIOError, though both start from EAGAIN. The modes set on `c` and `lst` persist through
  // later cases. The last connection succeeds without an accept because `lst` is still listening,
  // and its time-out of 2 reads back as 2.0.
  expect_cases(std::string(kPair) + "s = socket.socket()\n",
               {
                   {"s.settimeout(-1)", "ValueError: Timeout value out of range"},
                   {"s.settimeout(float('nan'))", "ValueError: Timeout value out of range"},
                   {"s.settimeout(float('inf'))", "ValueError: Timeout value out of range"},
                   {"s.settimeout(2.0 ** 64)", "ValueError: Timeout value out of range"},
                   {"s.settimeout('1')", "TypeError: must be real number, not str（timeout）"},
                   {"(s.settimeout(-0.0), s.gettimeout(), s.getblocking())", "(None, 0.0, False)"},
                   {"(s.setblocking(True), s.gettimeout(), s.getblocking())", "(None, None, True)"},
                   {"(s.settimeout(2.5), s.timeout, s.getblocking())", "(None, 2.5, True)"},
                   // Linux reports an expired receive time-out as EAGAIN; it stays a time-out.
                   {"(c.settimeout(0.2), c.recv(10))", "TimeoutError: timed out"},
                   {"(c.setblocking(False), c.recv(10))",
                    "BlockingIOError: [WinError 10035] Resource temporarily unavailable (os error 10035)"},
                   {"(lst.settimeout(0), lst.accept())",
                    "BlockingIOError: [WinError 10035] Resource temporarily unavailable (os error 10035)"},
                   {"(lst.settimeout(2.0 ** 62), lst.accept())", "ValueError: Timeout value out of range"},
                   {"socket.create_connection(('127.0.0.1', port), float('inf'))",
                    "ValueError: Timeout value out of range"},
                   {"socket.create_connection(('127.0.0.1', port), 2).timeout", "2.0"},
               });
}

TEST(SocketErrors, RefusedConnectionsAndCodes) {
  // Must live until expect_cases returns: the port refuses connections while this object holds it,
  // and once released another process could take it.
  const HeldPort refusing;
  // connect_ex returns the code that connect raises, and 10061 selects the subclass
  // ConnectionRefusedError. The same socket `s` is used for three attempts in a row, and its
  // number is still 3 after them. The third one sets a time-out first, so the refusal is also seen
  // on the path with a limited wait, as it is in create_connection with a time-out of 1.
  expect_cases(
      "import socket\n"
      "port = " + std::to_string(refusing.port()) + "\n"
      "s = socket.socket()\n",
      {
          {"s.connect_ex(('127.0.0.1', port))", "10061"},
          {"s.connect(('127.0.0.1', port))",
           "ConnectionRefusedError: [WinError 10061] Connection refused (os error 10061)"},
          // A failed connect leaves the socket new, so it can try again.
          {"(s.settimeout(1), s.connect_ex(('127.0.0.1', port)), s.fileno())", "(None, 10061, 3)"},
          {"socket.create_connection(('127.0.0.1', port), 1)",
           "ConnectionRefusedError: [WinError 10061] Connection refused (os error 10061)"},
      });
}

TEST(SocketErrors, APeerThatWentAwayRaisesInsteadOfEndingTheProcess) {
  // The first sendall after the close can still succeed, since the kernel accepts data before the
  // peer's reset arrives. The loop therefore offers up to 1000 blocks of 65536 bytes, about 65 MB,
  // which is far more than the socket buffers hold. Which error ends it depends on timing, so both
  // classes are caught and the text is matched up to "1005", which covers 10054 for a reset and
  // 10058 for a broken pipe.
  const tolva_test::ProgramResult r = run_script(std::string(kPair) +
                                                 "a.close()\n"
                                                 "try:\n"
                                                 "    for _ in range(1000):\n"
                                                 "        c.sendall(bytes(65536))\n"
                                                 "except (BrokenPipeError, ConnectionResetError) as e:\n"
                                                 "    print(str(e).startswith('[WinError 1005'), str(e).endswith(')'))\n"
                                                 "print('alive')\n");
  // Writing to a broken connection raises SIGPIPE on Linux, which ends a process by default. Exit
  // code 0 and the final 'alive' show that the script got an exception instead.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "True True\nalive\n");
}

TEST(SocketIpv6, WildcardsOfBothFamiliesBindApart) {
  // On success the loop leaves `six` bound and closes only the probe, so that `four` can take the
  // same number in IPv4. On a clash it closes both and draws another port. Both wildcard binds can
  // hold one port because the IPv6 socket is IPv6-only; a dual-stack socket would already occupy
  // the IPv4 side. create_connection reaches `six` without a listen call, since bind listens at
  // once, and reports family 23.
  expect_cases(
      // The IPv6 port is free in IPv6 only: another process's IPv4 socket may hold the same
      // number, so a port is taken that an IPv4 probe could bind too.
      "import socket\n"
      "for attempt in range(100):\n"
      "    six = socket.socket(socket.AF_INET6)\n"
      "    six.bind(('::', 0))\n"
      "    port = six.getsockname()[1]\n"
      "    probe = socket.socket()\n"
      "    try:\n"
      "        probe.bind(('0.0.0.0', port))\n"
      "        probe.close()\n"
      "        break\n"
      "    except OSError:\n"
      "        probe.close()\n"
      "        six.close()\n"
      "four = socket.socket()\n",
      {
          {"(four.bind(('0.0.0.0', port)), four.getsockname() == ('0.0.0.0', port))", "(None, True)"},
          {"six.getsockname() == ('::', port)", "True"},
          {"(socket.create_connection(('::1', port)).family)", "23"},
          // An IPv6 listen() without bind listens on IPv4, whatever the family says.
          {"(lambda t: (t.listen(), t.getsockname()[0]))(socket.socket(23))", "(None, '0.0.0.0')"},
      });
}

TEST(SocketModule, HostNameFromComputernameElseTheKernel) {
  // The zeroed array and the length one short of its size keep the name terminated: gethostname
  // need not write a terminator when it cuts a long name.
  char kernel[256] = {};
  ASSERT_EQ(gethostname(kernel, sizeof kernel - 1), 0);
  const std::string code = "import socket\nprint(socket.gethostname())\n";
  // The variable is set through /usr/bin/env for the child alone, so this test's own environment
  // does not change.
  EXPECT_EQ(run_script(code, {"COMPUTERNAME=PLC-01"}).out, "PLC-01\n");
  // With -u, env removes the variable, so a COMPUTERNAME inherited from the shell that runs the
  // tests cannot decide the result.
  EXPECT_EQ(run_script(code, {"-u", "COMPUTERNAME"}).out, std::string(kernel) + "\n");
  // The byte 0xff is never valid UTF-8, so the value cannot become a script string, and the
  // kernel's name is used as if the variable were absent.
  EXPECT_EQ(run_script(code, {"COMPUTERNAME=\xff"}).out, std::string(kernel) + "\n");
}

}  // namespace
}  // namespace net_test
