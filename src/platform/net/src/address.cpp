// Socket addresses: literal parsing and text forms, and host lookup through the system
// resolver or the one a test put in its place.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform-net/net.h"
#include "sockaddr_posix.h"
#include "vesk-pal/text.h"

namespace platform_net {

// Converts addresses between text, SockAddr and the POSIX records, and looks up hosts. lookup_host
// tries parse_literal first and then goes to the installed resolver or to getaddrinfo, whose
// results come back through from_posix. The address bytes stay in network order throughout, while
// ports and flow info are in host order inside SockAddr. The replaceable resolver is the state
// shared here, guarded by a mutex.
std::string host_text(const SockAddr& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.v6)
    inet_ntop(AF_INET6, a.bytes.data(), buf, sizeof buf);
  else
    inet_ntop(AF_INET, a.bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<SockAddr> parse_literal(std::string_view host, uint16_t port) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(host);
  SockAddr a;
  a.port = port;
  if (inet_pton(AF_INET, text.c_str(), a.bytes.data()) == 1) return a;
  // A literal with a zone, such as "fe80::1%eth0", is not accepted by inet_pton and so goes on to
  // the resolver.
  if (inet_pton(AF_INET6, text.c_str(), a.bytes.data()) == 1) {
    a.v6 = true;
    return a;
  }
  return std::nullopt;
}

SockAddr wildcard(bool v6) {
  SockAddr a;
  a.v6 = v6;
  return a;
}

// The length must match the family, as the socket calls receive it together with the record.
PosixAddr to_posix(const SockAddr& a) {
  PosixAddr p;
  if (a.v6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&p.storage);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(a.port);
    s->sin6_flowinfo = htonl(a.flowinfo);
    s->sin6_scope_id = a.scope_id;
    std::memcpy(&s->sin6_addr, a.bytes.data(), 16);
    p.length = sizeof(sockaddr_in6);
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(&p.storage);
    s->sin_family = AF_INET;
    s->sin_port = htons(a.port);
    std::memcpy(&s->sin_addr, a.bytes.data(), 4);
    p.length = sizeof(sockaddr_in);
  }
  return p;
}

std::optional<SockAddr> from_posix(const sockaddr* sa) {
  SockAddr a;
  if (sa->sa_family == AF_INET) {
    const auto* s = reinterpret_cast<const sockaddr_in*>(sa);
    a.port = ntohs(s->sin_port);
    std::memcpy(a.bytes.data(), &s->sin_addr, 4);
    return a;
  }
  if (sa->sa_family == AF_INET6) {
    const auto* s = reinterpret_cast<const sockaddr_in6*>(sa);
    a.v6 = true;
    a.port = ntohs(s->sin6_port);
    a.flowinfo = ntohl(s->sin6_flowinfo);
    a.scope_id = s->sin6_scope_id;
    std::memcpy(a.bytes.data(), &s->sin6_addr, 16);
    return a;
  }
  return std::nullopt;
}

namespace {

std::mutex resolver_mutex;
Resolver& resolver_slot() {
  static Resolver r;
  return r;
}

NetResult<std::vector<SockAddr>> system_lookup(const std::string& host, uint16_t port) {
  addrinfo hints{};
  // Without a socket type, getaddrinfo would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (rc != 0) return vesk_pal::fail(NetError{NetError::Kind::Resolver, rc, gai_strerror(rc)});
  std::vector<SockAddr> out;
  for (addrinfo* p = list; p; p = p->ai_next) {
    if (!p->ai_addr) continue;
    // Addresses of other families are skipped, so a successful lookup can still give an empty
    // list. No service was passed, so the port is filled in here.
    if (auto a = from_posix(p->ai_addr)) {
      a->port = port;
      out.push_back(*a);
    }
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace

void set_resolver(Resolver resolver) {
  std::lock_guard lock(resolver_mutex);
  resolver_slot() = std::move(resolver);
}

NetResult<std::vector<SockAddr>> lookup_host(std::string_view host, uint16_t port) {
  if (auto a = parse_literal(host, port)) return std::vector<SockAddr>{*a};
  Resolver r;
  {
    // The resolver is copied under the lock and called outside it. A slow lookup then holds up
    // nobody, and a resolver may itself call set_resolver without a deadlock.
    std::lock_guard lock(resolver_mutex);
    r = resolver_slot();
  }
  const std::string text(host);
  return r ? r(text, port) : system_lookup(text, port);
}

std::string host_name() {
  // A name that is not UTF-8 cannot become a script's str.
  if (const char* v = std::getenv("COMPUTERNAME"); v && *v && vesk_pal::is_valid_utf8(v)) return v;
  // The last byte is kept out of the call, so the name stays terminated even if it is cut.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) == 0 && buf[0] && vesk_pal::is_valid_utf8(buf)) return buf;
  return "localhost";
}

}  // namespace platform_net
