// Peers of the VeskBus tests: the PLC fakes of tests/peers (Python, written from the protocols'
// published framing and independent of the drivers) with the requests they logged, and a
// scripted TCP peer that answers each request with the next of a list of raw replies, for
// hostile and malformed frames.
#pragma once

#include <fstream>
#include <thread>

#include "peers.h"
#include "vesk-comm/veskbus/component.h"

namespace veskbus_test {

using namespace comm_test;

inline std::string peer_script(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR) + "/tests/peers/" + name;
}

inline Bytes hex_bytes(std::string_view hex) {
  Bytes out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      --i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

// One of the Python PLC fakes, on a port of its own choosing (it prints it first).
class FakePlc {
 public:
  FakePlc(const std::string& script, std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/python3", peer_script(script), "--port", "0", "--lifetime", "60"});
    process_.start(args, log());
    std::string first;
    ready_ = wait_until(
        [&] {
          std::ifstream in(log());
          return std::getline(in, first) && !first.empty() && first.back() != '\r' &&
                 first.find_first_not_of("0123456789") == std::string::npos;
        },
        10s);
    if (ready_) port_ = static_cast<uint16_t>(std::stoi(first));
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }
  void kill_now() { process_.stop(SIGKILL); }
  std::string log() const { return dir_.path() + "/log"; }

  // Every request the fake received so far, as it received it.
  std::vector<Bytes> requests() const {
    std::vector<Bytes> out;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("REQ ")) out.push_back(hex_bytes(line.substr(4)));
    return out;
  }

 private:
  TempDir dir_;
  Process process_;
  uint16_t port_ = 0;
  bool ready_ = false;
};

// Accepts connections on 127.0.0.1 and answers every chunk it reads with the next reply of
// the script (after the script runs out it only reads), so that tests can hand a driver any
// frame at all.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<Bytes> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedPeer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void run() {
    size_t next = 0;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int conn = accept(listener_, nullptr, nullptr);
      if (conn < 0) continue;
      uint8_t buf[4096];
      while (!stop_) {
        pollfd c{conn, POLLIN, 0};
        if (poll(&c, 1, 50) <= 0) continue;
        if (read(conn, buf, sizeof buf) <= 0) break;
        if (next < replies_.size()) {
          const Bytes& r = replies_[next++];
          if (::send(conn, r.data(), r.size(), MSG_NOSIGNAL) < 0) break;
        }
      }
      close(conn);
    }
  }

  std::vector<Bytes> replies_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

inline std::vector<vesk_comm::BusTagRead> tags_of(
    std::initializer_list<std::pair<const char*, const char*>> address_types) {
  std::vector<vesk_comm::BusTagRead> out;
  for (const auto& [address, type] : address_types) out.push_back({address, address, type, 32});
  return out;
}

}  // namespace veskbus_test
