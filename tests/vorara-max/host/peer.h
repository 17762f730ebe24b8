// A small in-process runtime for host link tests: a callback sink that records what the host
// sends, and the sending end of the host's inbound channel.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "vorara-max/host/host_link.h"

namespace host_link_test {

using vorara_max::Json;

struct Peer {
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<Json>> sent = std::make_shared<std::vector<Json>>();
  vorara_max::HostChannelSender to_host;
  vorara_max::HostLinkHandle link;

  explicit Peer(vorara_max::CancelFlag cancel = nullptr, bool accept = true) {
    auto [tx, rx] = vorara_max::make_channel<Json>();
    to_host = std::move(tx);
    link = std::make_shared<vorara_max::HostLink>(sink(accept), std::move(rx), std::move(cancel));
  }

  vorara_max::HostCallback sink(bool accept) {
    return [m = mutex, s = sent, accept](Json message) {
      std::lock_guard lock(*m);
      s->push_back(std::move(message));
      return accept;
    };
  }

  void send(const char* json_text) { to_host.send(Json::parse(json_text)); }

  std::vector<Json> messages() {
    std::lock_guard lock(*mutex);
    return *sent;
  }
};

}  // namespace host_link_test
