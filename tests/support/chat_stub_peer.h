// tests/peers/chat_stub.py started for one test: the transcript it replays, the request log it
// writes, and the base URL it listens on (read from its "PORT n" line).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "peer_process.h"

namespace tolva_test {

inline std::string test_tmp_path(const std::string& name) {
  const char* dir = std::getenv("TEST_TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

class ChatStub {
 public:
  // `transcript` is a file name under tests/peers/chat/, or an absolute path.
  explicit ChatStub(const std::string& transcript, const std::vector<std::string>& extra = {})
      : log_(test_tmp_path("chat-" + std::to_string(counter()++) + ".jsonl")), peer_(argv(transcript, extra)) {
    const std::string& line = peer_.first_line();
    if (line.starts_with("PORT ")) port_ = line.substr(5);
  }
  bool started() const { return !port_.empty(); }
  const std::string& port() const { return port_; }
  std::string base_url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + port_ + "/v1";
  }
  // The requests logged so far, oldest first.
  std::vector<nlohmann::ordered_json> requests() const {
    std::vector<nlohmann::ordered_json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(nlohmann::ordered_json::parse(line));
    return out;
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  std::vector<std::string> argv(const std::string& transcript, const std::vector<std::string>& extra) const {
    const std::string file =
        transcript.starts_with("/") ? transcript : std::string(TOLVA_SOURCE_DIR) + "/tests/peers/chat/" + transcript;
    std::vector<std::string> a{"python3", std::string(TOLVA_SOURCE_DIR) + "/tests/peers/chat_stub.py", file,
                               "--log", log_, "--lifetime", "120"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }
  std::string log_;
  PeerProcess peer_;
  std::string port_;
};

}  // namespace tolva_test
