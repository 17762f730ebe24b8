// A host session whose machine stops in the session's debugger: requests are queued on the
// peer's channel before the script runs, and the replies and events it sent are read back.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../host-session/session_fixture.h"
#include "vorara-max/host/debug_protocol.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"

namespace host_debug_test {

using vorara_max::Json;

struct DebugFixture : host_session_test::SessionFixture {
  uint16_t module = 0;
  int next_seq = 1;

  // Loads the source as module `name` from p/<name>.py, with breakpoints on `lines` given for
  // the path in another letter case.
  bool load(const std::string& name, const std::string& text, std::set<uint32_t> lines = {}) {
    source("p/" + name + ".py", text);
    if (!lines.empty()) session->breakpoints[vorara_max::normalize_path_key("P/" + name + ".PY")] = lines;
    auto loaded = vorara_max::load_module(*session, m, name, "p/" + name + ".py");
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      return false;
    }
    module = *loaded;
    return true;
  }

  // Queues one request; its seq is returned.
  int request(const std::string& command, Json arguments = Json::object()) {
    Json r = Json::object();
    r["kind"] = "debug";
    r["seq"] = next_seq;
    r["command"] = command;
    r["arguments"] = std::move(arguments);
    peer.to_host.send(std::move(r));
    return next_seq++;
  }

  // Runs an export; a stop that finds no more requests ends the session instead of hanging.
  std::string call(const std::string& function) {
    peer.to_host.reset();
    auto r = vorara_max::call_module_export(m, module, function, {});
    return r ? std::string() : r.error().kind + ": " + r.error().message;
  }

  std::vector<Json> debug_messages() {
    std::vector<Json> out;
    for (const Json& message : peer.messages()) {
      const std::string kind = message.value("kind", "");
      if (kind == "debug_reply" || kind == "debug_event") out.push_back(message);
    }
    return out;
  }

  // The reply of request `seq`.
  Json reply(int seq) {
    for (const Json& message : debug_messages())
      if (message.value("kind", "") == "debug_reply" && message["seq"] == seq) return message;
    ADD_FAILURE() << "no reply to " << seq;
    return Json::object();
  }

  std::vector<Json> stops() {
    std::vector<Json> out;
    for (const Json& message : debug_messages())
      if (message.value("event", "") == "stopped") out.push_back(message);
    return out;
  }

  // The display text of a variable of the innermost frame at stop `n`.
  std::string shown(const Json& stop, const std::string& name, const char* scope = "locals") {
    for (const Json& v : stop["variables"][scope])
      if (v["name"] == name) return v["value"].get<std::string>();
    return "<absent>";
  }
};

}  // namespace host_debug_test
