// The events a VoraRa component posts, kept as lines for the tests to compare.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "vesk-comm/comm.h"

namespace vorara_io_test {

struct Events {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;  // "Error: text" or "Port name args"
  vesk_comm::CommEventSink sink() {
    return [this](vesk_comm::CommEvent e) {
      std::lock_guard lock(mu);
      if (auto* x = std::get_if<vesk_comm::event::Error>(&e)) lines.push_back("Error: " + x->message);
      if (auto* p = std::get_if<vesk_comm::event::Port>(&e)) lines.push_back("Port " + p->name + " " + p->args.dump());
      cv.notify_all();
    };
  }
  bool wait_for(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return lines.size() >= n; });
  }
  std::vector<std::string> copy() {
    std::lock_guard lock(mu);
    return lines;
  }
};

}  // namespace vorara_io_test
