// A host session over an in-process peer, with a machine whose host is the session's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../vorara-max/host/peer.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/host/session.h"
#include "vorara-max/host/session_host.h"
#include "vorara-max/machine.h"

namespace host_session_test {

using vorara_max::Json;

struct SessionFixture {
  host_link_test::Peer peer;
  vorara_max::HostSessionHandle session = std::make_shared<vorara_max::HostSession>();
  std::unique_ptr<vorara_max::Machine> machine = std::make_unique<vorara_max::Machine>();
  vorara_max::Machine& m = *machine;

  SessionFixture() {
    session->link = peer.link;
    session->search_paths = {"p"};
    m.host = std::make_shared<vorara_max::SessionHost>(session);
  }

  // A source held in the session's overlay.
  void source(const std::string& path, const std::string& text) {
    session->overlay[vorara_max::normalize_path_key(path)] = text;
  }

  // The texts of the output messages of one stream, in order.
  std::vector<std::string> output(const std::string& stream) {
    std::vector<std::string> out;
    for (const Json& message : peer.messages())
      if (message.value("kind", "") == "output" && message.value("stream", "") == stream)
        out.push_back(message.value("text", ""));
    return out;
  }

  // The host requests sent, as compact JSON.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const Json& message : peer.messages())
      if (message.value("kind", "") == "call") out.push_back(vorara_max::compact_json(message));
    return out;
  }
};

}  // namespace host_session_test
