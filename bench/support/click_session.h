// The runtime's end of a VoraRa host session for the end-to-end benchmarks: a project whose one
// form has a button and a label and whose click handler is given, its start-up exchange, and the
// in-process host as one transport.
#pragma once

#include <optional>
#include <string>
#include <thread>

#include "vorara-max/host/host_request.h"
#include "vorara-max/host/json.h"
#include "vorara-max/host/starters.h"

namespace bench_support {

using vorara_max::Json;

struct ClickForm {
  std::string button = "btnStart";
  std::string label = "lblStatus";
  std::string handler_body = "        self.lblStatus.text = \"已启动\"\n";  // inside def <button>_click
};

inline Json click_event(const ClickForm& form) {
  Json e = Json::parse(R"({"kind":"event","type":"ui","form":"main_form"})");
  e["object"] = form.button;
  e["event"] = "on_click";
  return e;
}

class RuntimeEnd {
 public:
  virtual ~RuntimeEnd() = default;
  virtual void send(const Json& message) = 0;
  virtual std::optional<Json> receive() = 0;  // none once the host has ended

  // The project, then the entry form created with its button and label, and shown.
  bool start(const ClickForm& form = {}) {
    Json p = Json::parse(R"({"kind":"event","type":"project","root":"","paths":["/bench/forms"],
      "startup":"/bench/startup.py","types":{"Button":{"behaviors":{"click":"on_click"}}}})");
    p["overlay"]["/bench/startup.py"] =
        "from main_form import MainForm\napp = Application()\nmain_form = MainForm()\napp.run(main_form)\n";
    p["overlay"]["/bench/forms/main_form.py"] =
        "class MainForm(Form):\n    def " + form.button + "_click(self):\n" + form.handler_body;
    send(p);
    for (const char* op : {"create_form", "show_form"}) {
      std::optional<Json> call;
      while ((call = receive()) && !((*call)["kind"] == "call" && (*call)["op"] == op)) {
      }
      if (!call) return false;
      Json reply = Json::object();
      reply["kind"] = "reply";
      reply["id"] = (*call)["id"];
      reply["ok"] = true;
      if (std::string(op) == "create_form") {
        Json controls = Json::array();
        controls.push_back(Json{{"name", form.button}, {"type_name", "Button"}});
        controls.push_back(Json{{"name", form.label}, {"type_name", "Label"}});
        reply["value"] = Json{{"instance", "main_form"}, {"controls", std::move(controls)}};
      }
      send(reply);
    }
    return true;
  }

  // "quit", then everything up to the host's end.
  void finish() {
    send(Json::parse(R"({"kind":"event","type":"quit"})"));
    while (receive()) {
    }
  }
};

class InProcessEnd final : public RuntimeEnd {
 public:
  InProcessEnd() {
    auto [out_tx, out_rx] = vorara_max::make_channel<Json>();
    auto [in_tx, in_rx] = vorara_max::make_channel<Json>();
    from_host_ = std::move(out_rx);
    to_host_ = std::move(in_tx);
    vorara_max::InProcessHostStart start;
    start.sink = [tx = std::move(out_tx)](Json m) mutable { return tx.send(std::move(m)); };
    start.inbound = std::move(in_rx);
    host_ = vorara_max::start_in_process_host(std::move(start));
  }
  ~InProcessEnd() override {
    to_host_.reset();
    Json m;
    while (from_host_.receive(m) == vorara_max::ReceiveStatus::Message) {
    }
    host_.join();
  }
  void send(const Json& message) override { to_host_.send(message); }
  std::optional<Json> receive() override {
    Json m;
    if (from_host_.receive(m) != vorara_max::ReceiveStatus::Message) return std::nullopt;
    return m;
  }

 private:
  vorara_max::HostChannelSender to_host_;
  vorara_max::HostChannelReceiver from_host_;
  std::thread host_;
};

}  // namespace bench_support
