// A TCP port of 127.0.0.1 held by a test for as long as the object lives.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace tolva_test {

// A socket bound to a port the system picked and never listening: connections to the port are
// refused, and the system hands the port to no other socket meanwhile. A peer that cannot bind
// port 0 and say which port it got (mosquitto) is given one held with `shared_with_peer`: the
// socket then sets SO_REUSEADDR, so the peer binds the same port with SO_REUSEADDR of its own
// and listens there, and the port stays held while the peer is stopped and started again.
class HeldPort {
 public:
  explicit HeldPort(bool shared_with_peer = false) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (shared_with_peer) {
      const int on = 1;
      setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~HeldPort() {
    if (fd_ >= 0) close(fd_);
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace tolva_test
