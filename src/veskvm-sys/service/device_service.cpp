// device_service_request: the endpoint is checked before any traffic (numeric, loopback), the
// connection and the reply are bounded in time, and the reply line in size.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "veskvm-sys/service.h"
#include "vesk-pal/text.h"

namespace veskvm_sys {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

// Carries one JSON request to a local service and turns the reply line into a result or an error
// text. parse_socket_address yields a ready sockaddr and a loopback flag, which
// device_service_request tests before it opens a socket. The socket is non-blocking: connect, send
// and recv are each tried first, and wait_for polls only when they cannot proceed. Connecting has
// its own deadline and the exchange a second one, so the defaults allow about 5 + 30 seconds in
// total. Socket closes the descriptor on every return path.
struct Endpoint {
  sockaddr_storage addr{};
  socklen_t len = 0;
  bool loopback = false;
};

// At most five digits keeps n at 99999 or less, so the sum cannot overflow before the range check.
// Leading zeros and port 0 are accepted.
std::optional<uint16_t> parse_port(std::string_view s) {
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  if (n > 65535) return std::nullopt;
  return static_cast<uint16_t>(n);
}

// "a.b.c.d:port" or "[v6]:port"; host names are never resolved.
std::optional<Endpoint> parse_socket_address(std::string_view text) {
  Endpoint ep;
  if (text.starts_with('[')) {
    // In "[::1]:80" close is 4, so the address is the three characters from 1 and the port starts
    // at 6. With nothing after the colon, parse_port gets an empty text and refuses it.
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
    auto port = parse_port(text.substr(close + 2));
    if (!port) return std::nullopt;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(*port);
    if (inet_pton(AF_INET6, std::string(text.substr(1, close - 1)).c_str(), &a.sin6_addr) != 1) return std::nullopt;
    ep.loopback = IN6_IS_ADDR_LOOPBACK(&a.sin6_addr);
    std::memcpy(&ep.addr, &a, sizeof a);
    ep.len = sizeof a;
    return ep;
  }
  // Splitting at the last colon leaves extra ones in the address part, where inet_pton refuses
  // them.
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = parse_port(text.substr(colon + 1));
  if (!port) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(*port);
  // inet_pton takes only the dotted four-part form, which is what a socket address allows.
  if (inet_pton(AF_INET, std::string(text.substr(0, colon)).c_str(), &a.sin_addr) != 1) return std::nullopt;
  ep.loopback = (ntohl(a.sin_addr.s_addr) >> 24) == 127;
  std::memcpy(&ep.addr, &a, sizeof a);
  ep.len = sizeof a;
  return ep;
}

// Sole owner of a descriptor; copying is deleted because two owners would close the same number
// twice. A negative one is left alone.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The cap keeps the value within poll's int; longer waits are made up of several rounds in
  // wait_for.
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 error (errno set).
int wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, ms_left(deadline));
    if (r < 0 && errno == EINTR) continue;
    // A zero from poll may only mean the 60 s cap or a rounded-down fraction of a millisecond: a
    // 90 s wait polls for 60 s, then for the remaining 30.
    if (r == 0 && Clock::now() < deadline) continue;
    return r;
  }
}

std::string seconds_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000);
  // Tenths are cut, not rounded: 1550 ms gives "1.5".
  return vesk_pal::cat(d.count() / 1000, ".", (d.count() % 1000) / 100);
}

}  // namespace

vesk_pal::Result<ordered_json> device_service_request(std::string_view endpoint, const ordered_json& request,
                                                      std::chrono::milliseconds reply_timeout,
                                                      std::chrono::milliseconds connect_timeout) {
  // The first # ends the address, so the token may itself contain one.
  const size_t hash = endpoint.find('#');
  if (hash == std::string_view::npos) return vesk_pal::fail("invalid device endpoint");
  const auto ep = parse_socket_address(endpoint.substr(0, hash));
  if (!ep) return vesk_pal::fail("invalid device endpoint");
  if (!ep->loopback) return vesk_pal::fail("device endpoint must be loopback");
  const std::string token(endpoint.substr(hash + 1));

  ordered_json envelope = ordered_json::object();
  envelope["token"] = token;
  envelope["request"] = request;
  std::string line;
  try {
    // dump throws when a string is not valid UTF-8.
    line = envelope.dump();
  } catch (const nlohmann::json::exception& e) {
    return vesk_pal::fail(std::string(e.what()));
  }
  if (line.size() > kDeviceMessageLimit) return vesk_pal::fail("device message exceeds size limit");
  line.push_back('\n');

  Socket sock(socket(ep->addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (sock.fd() < 0) return vesk_pal::fail(std::string(std::strerror(errno)));
  const auto connect_deadline = Clock::now() + connect_timeout;
  if (connect(sock.fd(), reinterpret_cast<const sockaddr*>(&ep->addr), ep->len) != 0) {
    if (errno != EINPROGRESS) return vesk_pal::fail(std::string(std::strerror(errno)));
    const int r = wait_for(sock.fd(), POLLOUT, connect_deadline);
    if (r < 0) return vesk_pal::fail(std::string(std::strerror(errno)));
    if (r == 0) return vesk_pal::fail("device service connect timed out");
    // A failed connection also makes the socket writable, so poll alone proves nothing; SO_ERROR
    // holds the outcome.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(sock.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return vesk_pal::fail(std::string(std::strerror(err)));
  }
  const int one = 1;
  if (setsockopt(sock.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
    return vesk_pal::fail(std::string(std::strerror(errno)));

  // One deadline for the whole exchange after the connection: sending and the reply line.
  const auto deadline = Clock::now() + reply_timeout;
  const std::string timed_out = vesk_pal::cat("device service did not answer within ", seconds_text(reply_timeout), " s");
  size_t sent = 0;
  while (sent < line.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which by default
    // ends the process. A short send resumes from sent.
    const ssize_t n = send(sock.fd(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int r = wait_for(sock.fd(), POLLOUT, deadline);
      if (r < 0) return vesk_pal::fail(std::string(std::strerror(errno)));
      if (r == 0) return vesk_pal::fail(timed_out);
      continue;
    }
    return vesk_pal::fail(std::string(std::strerror(errno)));
  }

  std::string reply;
  bool complete = false;
  char buf[16384];
  while (!complete && reply.size() <= kDeviceMessageLimit) {
    // Reads at most one byte beyond the limit, enough to tell an oversized reply from one that
    // just fits: with the limit already reached, want is 1.
    const size_t want = std::min(sizeof buf, kDeviceMessageLimit + 1 - reply.size());
    const ssize_t n = recv(sock.fd(), buf, want, 0);
    if (n > 0) {
      const char* nl = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n)));
      // Keeps the newline and drops whatever follows it. Earlier chunks held none, so only the new
      // bytes are searched.
      reply.append(buf, nl ? static_cast<size_t>(nl - buf) + 1 : static_cast<size_t>(n));
      complete = nl != nullptr;
      continue;
    }
    // The peer closed before sending a newline; the reply is refused below even if its JSON is
    // whole.
    if (n == 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int r = wait_for(sock.fd(), POLLIN, deadline);
      if (r < 0) return vesk_pal::fail(std::string(std::strerror(errno)));
      if (r == 0) return vesk_pal::fail(timed_out);
      continue;
    }
    return vesk_pal::fail(std::string(std::strerror(errno)));
  }
  if (!complete || reply.size() > kDeviceMessageLimit) return vesk_pal::fail("invalid or oversized device message");

  ordered_json answer;
  try {
    answer = ordered_json::parse(reply);
  } catch (const nlohmann::json::exception& e) {
    return vesk_pal::fail(std::string(e.what()));
  }
  if (answer.is_object()) {
    // A string error wins over a result; an error of another type, such as null, is passed over.
    if (auto it = answer.find("error"); it != answer.end() && it->is_string())
      return vesk_pal::fail(it->get<std::string>());
    if (auto it = answer.find("result"); it != answer.end()) return *it;
  }
  // Valid JSON that is not an object, such as a bare number, also ends up here as null.
  return ordered_json(nullptr);
}

}  // namespace veskvm_sys
