// Modbus peers for the tests: the libmodbus slave (modbus-test-server) on a TCP port it picks
// itself or on a pty, with the log of the requests it received, and the pymodbus slave.
#pragma once

#include <fstream>
#include <sstream>

#include "peers.h"

namespace modbus_test {

using namespace comm_test;

inline std::string server_exe() {
  return std::string(TOLVA_BIN_DIR) + "/modbus-test-server";
}

// modbus-test-server with `args` (areas, size, unit) on TCP or on a device.
class LibmodbusServer {
 public:
  // On a TCP port the server picks and writes into a file of its folder.
  explicit LibmodbusServer(std::vector<std::string> args) {
    const std::string port_file = dir_.path() + "/port";
    args.insert(args.begin(), {server_exe(), "--tcp", "0", "--port-file", port_file});
    process_.start(args, log());
    port_ = wait_for_port_file(port_file, 5s);
    ready_ = port_ != 0;
  }
  // On a serial device (a pty end).
  LibmodbusServer(const std::string& device, std::vector<std::string> args) {
    args.insert(args.begin(), {server_exe(), "--rtu", device});
    process_.start(args, log());
    ready_ = true;
    std::this_thread::sleep_for(200ms);  // the line is set up before the first frame
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }
  pid_t pid() const { return process_.pid(); }
  std::string log() const { return dir_.path() + "/requests.log"; }

  // The requests received so far, "FC ADDRESS QUANTITY" each.
  std::vector<std::string> requests() const {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  // Forgets the requests logged so far.
  void clear_requests() const { std::ofstream(log(), std::ios::trunc); }

 private:
  TempDir dir_;
  uint16_t port_ = 0;
  Process process_;
  bool ready_ = false;
};

// tests/peers/pymodbus_server.py on a port it picks and writes into a file, Modbus TCP or RTU
// frames over TCP.
class PymodbusServer {
 public:
  explicit PymodbusServer(std::vector<std::string> args) {
    const std::string port_file = dir_.path() + "/port";
    args.insert(args.begin(), {"/usr/bin/python3", std::string(TOLVA_SOURCE_DIR) + "/tests/peers/pymodbus_server.py",
                               "--port", "0", "--port-file", port_file, "--lifetime", "60"});
    process_.start(args, dir_.path() + "/log");
    // Python and pymodbus take seconds to start on a loaded machine. The file comes as the
    // server starts serving, a moment before it accepts.
    port_ = wait_for_port_file(port_file, 60s);
    ready_ = port_ != 0 && wait_until([&] { return port_listens(port_); }, 10s);
  }
  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

 private:
  TempDir dir_;
  uint16_t port_ = 0;
  Process process_;
  bool ready_ = false;
};

}  // namespace modbus_test
