// The socket calls: POSIX descriptors opened close-on-exec, IPv6 sockets set to IPv6 only,
// EINTR retried, sends without SIGPIPE, and `poll` for the connect wait.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform-net/net.h"
#include "sockaddr_posix.h"

namespace platform_net {
namespace {

// Wraps the POSIX socket calls so that each failure leaves as a NetError built from errno.
// Addresses go in through to_posix and come back through from_posix, and calls that can simply be
// repeated run inside retry. Connecting is different: once interrupted or started without
// blocking, it is followed with poll and its outcome read from SO_ERROR. No state is kept here;
// handles are plain descriptors that the caller must close.
vesk_pal::Failure<NetError> last_error() { return vesk_pal::fail(errno_error(errno)); }

// The call must return a negative value on failure and set errno. errno is looked at only then,
// because a successful call may leave an old value in it.
template <class F>
auto retry(F call) {
  for (;;) {
    auto rc = call();
    if (rc >= 0 || errno != EINTR) return rc;
  }
}

// Takes the result of the address call directly, so errno is read before anything else can change
// it.
NetResult<SockAddr> address_of(int rc, const sockaddr_storage& storage) {
  if (rc < 0) return last_error();
  if (auto a = from_posix(reinterpret_cast<const sockaddr*>(&storage))) return *a;
  return vesk_pal::fail(errno_error(EAFNOSUPPORT));
}

}  // namespace

// Values other than kAfInet6 and kSockDgram fall back to IPv4 and stream; they are not rejected.
NetResult<Handle> open_socket(int64_t family, int64_t type) {
  const int f = family == kAfInet6 ? AF_INET6 : AF_INET;
  const int t = type == kSockDgram ? SOCK_DGRAM : SOCK_STREAM;
  // Setting close-on-exec in the same call leaves no gap in which another thread could start a
  // program that inherits the descriptor.
  const int fd = socket(f, t | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_error();
  if (f == AF_INET6) {
    // This has to happen before bind, after which Linux no longer lets the option change.
    const int one = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  }
  return fd;
}

// A negative handle is ignored.
void close_socket(Handle h) {
  if (h >= 0) close(h);  // not retried: the descriptor is gone even when close reports EINTR
}

NetResult<void> bind_to(Handle h, const SockAddr& a) {
  const PosixAddr p = to_posix(a);
  if (bind(h, p.get(), p.length) < 0) return last_error();
  return {};
}

NetResult<void> listen_on(Handle h, int backlog) {
  if (listen(h, backlog) < 0) return last_error();
  return {};
}

// On a non-blocking socket a connect still under way is returned as an error, EINPROGRESS, which
// becomes 10035.
NetResult<void> connect_to(Handle h, const SockAddr& a) {
  const PosixAddr p = to_posix(a);
  if (connect(h, p.get(), p.length) == 0) return {};
  if (errno != EINTR) return last_error();
  // An interrupted blocking connect goes on in the background: wait for its outcome.
  pollfd pfd{h, POLLOUT, 0};
  if (retry([&] { return poll(&pfd, 1, -1); }) < 0) return last_error();
  // poll reports the socket as writable whether the connect succeeded or failed; SO_ERROR tells
  // which.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return last_error();
  if (err != 0) return vesk_pal::fail(errno_error(err));
  return {};
}

// Connects in non-blocking mode so that poll can limit the wait, and puts the socket back to
// blocking before returning it. Every failure after the socket is open goes through failed, which
// closes it, so the caller owns a handle only on success.
NetResult<Handle> connect_within(const SockAddr& a, std::chrono::nanoseconds timeout,
                                 const std::function<bool()>& keep_waiting) {
  const Handle h = VESK_TRY(open_socket(a.v6 ? kAfInet6 : kAfInet, kSockStream));
  auto failed = [&](NetError e) -> NetResult<Handle> {
    close_socket(h);
    return vesk_pal::fail(std::move(e));
  };
  if (auto r = set_nonblocking(h, true); !r) return failed(r.error());
  const PosixAddr p = to_posix(a);
  const int rc = connect(h, p.get(), p.length);
  // Saved at once, because switching the mode back may change errno.
  const int connect_errno = errno;
  (void)set_nonblocking(h, false);
  if (rc == 0) return h;
  if (connect_errno != EINPROGRESS && connect_errno != EINTR && connect_errno != EAGAIN)
    return failed(errno_error(connect_errno));
  // Milliseconds for poll, a started millisecond counted whole; with `keep_waiting` the wait
  // goes in slices of at most 100 ms.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  // A timeout of 1.2 ms becomes 2, and zero or less becomes 1, so poll gets at least one real
  // wait.
  int64_t left = ms < 1 ? 1 : ms;
  pollfd pfd{h, POLLOUT, 0};
  for (;;) {
    // With keep_waiting, 250 ms is spent as 100, 100 and 50. The function is asked after the first
    // two slices; after the third nothing is left and the result is TimedOut.
    const int64_t slice = keep_waiting ? std::min<int64_t>(left, 100) : left;
    const int wait = slice > 2'147'483'647 ? 2'147'483'647 : static_cast<int>(slice);
    const int ready = retry([&] { return poll(&pfd, 1, wait); });
    if (ready < 0) return failed(errno_error(errno));
    if (ready > 0) break;
    left -= wait;
    if (left <= 0) return failed(NetError{NetError::Kind::TimedOut, 0, "timed out"});
    if (!keep_waiting()) return failed(errno_error(ECANCELED));
  }
  // Ready means only that the attempt has ended, so a refused connection is found here and not by
  // poll.
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return failed(errno_error(errno));
  if (err != 0) return failed(errno_error(err));
  return h;
}

// On Linux the new socket does not inherit non-blocking mode from the listening one.
NetResult<std::pair<Handle, SockAddr>> accept_from(Handle h) {
  sockaddr_storage storage{};
  socklen_t len = sizeof storage;
  const int fd = retry([&] { return accept4(h, reinterpret_cast<sockaddr*>(&storage), &len, SOCK_CLOEXEC); });
  if (fd < 0) return last_error();
  SockAddr peer;
  // A peer of another family leaves the default address in place; the accepted socket is still
  // returned.
  if (auto a = from_posix(reinterpret_cast<const sockaddr*>(&storage))) peer = *a;
  return std::pair{fd, peer};
}

// May send less than was given, and the caller has to send the rest. A closed connection gives
// EPIPE, reported as 10058, instead of a signal.
NetResult<size_t> send_some(Handle h, std::span<const uint8_t> data) {
  const ssize_t n = retry([&] { return send(h, data.data(), data.size(), MSG_NOSIGNAL); });
  if (n < 0) return last_error();
  return static_cast<size_t>(n);
}

NetResult<size_t> send_to(Handle h, std::span<const uint8_t> data, const SockAddr& a) {
  const PosixAddr p = to_posix(a);
  const ssize_t n = retry([&] { return sendto(h, data.data(), data.size(), MSG_NOSIGNAL, p.get(), p.length); });
  if (n < 0) return last_error();
  return static_cast<size_t>(n);
}

// For a stream, 0 with a non-empty buffer means that the peer has finished sending.
NetResult<size_t> recv_some(Handle h, std::span<uint8_t> buffer) {
  const ssize_t n = retry([&] { return recv(h, buffer.data(), buffer.size(), 0); });
  if (n < 0) return last_error();
  return static_cast<size_t>(n);
}

NetResult<size_t> ready_bytes(Handle h) {
  int n = 0;
  // Asking for the count first avoids a wait when data is already there.
  if (ioctl(h, FIONREAD, &n) < 0) return last_error();
  if (n > 0) return static_cast<size_t>(n);
  // Nothing yet: a peek of one byte waits as a read would, and leaves the byte in place.
  uint8_t byte = 0;
  const ssize_t got = retry([&] { return recv(h, &byte, 1, MSG_PEEK); });
  if (got < 0) return last_error();
  if (got == 0) return size_t{0};
  if (ioctl(h, FIONREAD, &n) < 0) return last_error();
  // A byte was just seen, so at least 1 is returned; 0 would be taken for the end of the stream.
  return static_cast<size_t>(std::max(n, 1));
}

// If a datagram is longer than the buffer, only the part that fits is returned and the rest is
// lost.
NetResult<std::pair<size_t, SockAddr>> recv_from(Handle h, std::span<uint8_t> buffer) {
  sockaddr_storage storage{};
  socklen_t len = sizeof storage;
  const ssize_t n = retry([&] {
    return recvfrom(h, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&storage), &len);
  });
  if (n < 0) return last_error();
  SockAddr from;
  if (auto a = from_posix(reinterpret_cast<const sockaddr*>(&storage))) from = *a;
  return std::pair{static_cast<size_t>(n), from};
}

// Changes one flag and keeps the others. The flag belongs to the open socket, so descriptors made
// by duplicate change mode as well.
NetResult<void> set_nonblocking(Handle h, bool on) {
  const int flags = fcntl(h, F_GETFL);
  if (flags < 0) return last_error();
  const int next = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (next != flags && fcntl(h, F_SETFL, next) < 0) return last_error();
  return {};
}

void set_io_timeouts(Handle h, uint32_t millis) {
  set_receive_timeout(h, millis);
  set_send_timeout(h, millis);
}

// Splits the value because microseconds must stay below one million: 1500 gives 1 s and 500000 µs.
// When the time runs out, a receive fails with EAGAIN, which becomes 10035.
void set_receive_timeout(Handle h, uint32_t millis) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(millis / 1000);
  tv.tv_usec = static_cast<suseconds_t>((millis % 1000) * 1000);
  setsockopt(h, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void set_send_timeout(Handle h, uint32_t millis) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(millis / 1000);
  tv.tv_usec = static_cast<suseconds_t>((millis % 1000) * 1000);
  setsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Both descriptors must be closed separately; the connection is released when the last one goes.
NetResult<Handle> duplicate(Handle h) {
  const int fd = fcntl(h, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return last_error();
  return fd;
}

// The two options live at different levels, TCP and socket.
NetResult<void> set_flag(Handle h, Flag flag, bool on) {
  const int v = on ? 1 : 0;
  const int rc = flag == Flag::NoDelay ? setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v)
                                       : setsockopt(h, SOL_SOCKET, SO_BROADCAST, &v, sizeof v);
  if (rc < 0) return last_error();
  return {};
}

// After a bind to port 0 this tells which port the system chose.
NetResult<SockAddr> local_address(Handle h) {
  sockaddr_storage storage{};
  socklen_t len = sizeof storage;
  return address_of(getsockname(h, reinterpret_cast<sockaddr*>(&storage), &len), storage);
}

// Fails with ENOTCONN, reported as 10057, when the socket has no peer.
NetResult<SockAddr> peer_address(Handle h) {
  sockaddr_storage storage{};
  socklen_t len = sizeof storage;
  return address_of(getpeername(h, reinterpret_cast<sockaddr*>(&storage), &len), storage);
}

// Acts on the connection itself, so it also affects duplicates; the descriptor stays open and
// still needs close_socket.
NetResult<void> shut_down(Handle h, int64_t how) {
  const int mode = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  if (shutdown(h, mode) < 0) return last_error();
  return {};
}

}  // namespace platform_net
