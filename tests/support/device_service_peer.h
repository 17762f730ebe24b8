// tests/peers/device_service.py started for one test on 127.0.0.1 with its request log; the
// log's lines are the request lines exactly as the service received them.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peer_process.h"

namespace tolva_test {

struct DeviceServicePeer {
  std::string log;
  PeerProcess peer;

  DeviceServicePeer(const std::string& name, std::vector<std::string> extra)
      : log(::testing::TempDir() + "/device_service_" + name + ".jsonl"), peer(args(log, std::move(extra))) {}
  static std::vector<std::string> args(const std::string& log, std::vector<std::string> extra) {
    std::remove(log.c_str());
    std::vector<std::string> a = {"python3", std::string(TOLVA_SOURCE_DIR) + "/tests/peers/device_service.py",
                                  "--port", "0", "--log", log};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  bool started() const { return !peer.first_line().empty(); }
  std::string endpoint(const std::string& token) const { return "127.0.0.1:" + peer.first_line() + "#" + token; }
  std::vector<std::string> lines() const {
    std::ifstream in(log);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

}  // namespace tolva_test
