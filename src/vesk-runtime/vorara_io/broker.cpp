// The device-service broker. Method requests of one control reach the service one at a time
// (the configuration lock spans each method); the events thread takes no lock and stops when
// the component closes or its attachment generation moves on.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "board_state.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/vorara_broker.h"
#include "veskvm-sys/service.h"
#include "vorara/port_trace.h"

namespace vesk_runtime {
namespace {

using nlohmann::ordered_json;
using vesk_comm::CommEvent;
using vesk_pal::Result;

// Forwards a control's method calls to the device service as JSON requests and turns the service's
// events into component events. BoardBroker is the component and BrokerState the record it shares
// with its threads. A call attaches first if needed, which sends any waiting configuration and
// starts a thread that polls for events from the cursor in the attach reply. Raising the
// generation retires that thread, and shutdown sets the closed flag, joins the threads and then
// detaches.
constexpr const char* kClosed = "VoraRa 控制器已经关闭";

// Linux keeps the first 15 bytes of a thread's name and refuses a longer one outright, so the
// broker's threads carry their names cut to that length ("vorara-broker-a", "vorara-broker-e").
void name_this_thread(std::string_view name) {
  const std::string kept(name.substr(0, 15));
  pthread_setname_np(pthread_self(), kept.c_str());
}

// Process id plus a counter, such as "4242:1" and then "4242:2", so two brokers in one process, or
// in two running processes, do not share an attachment name.
std::string next_runtime_attachment() {
  static std::atomic<uint64_t> counter{0};
  return vesk_pal::cat(static_cast<long long>(getpid()), ":", ++counter);
}

bool utf8_ok(const std::string& s) { return vesk_pal::is_valid_utf8(s); }

// Held by shared_ptr so that it outlives the threads using it. Where both locks are needed,
// config_mu is taken before pending_mu; keep that order to avoid a deadlock.
struct BrokerState {
  BrokerOptions options;
  std::string attachment = next_runtime_attachment();
  EventGate events;
  std::mutex config_mu;  // the current configuration, the attached flag, the events thread
  ordered_json current;
  bool attached = false;
  std::thread events_thread;
  std::mutex pending_mu;
  // Set by _configure and picked up by a later attach or connect. It has its own lock so that
  // storing new properties does not wait for a request running under config_mu.
  std::optional<ordered_json> pending;
  std::atomic<bool> closed{false};
  // Goes up on attach, disconnect, restart and shutdown. A pump compares it with the number it was
  // started with and ends on a mismatch.
  std::atomic<uint64_t> generation{0};

  BrokerState(BrokerOptions o, ordered_json props, vesk_comm::CommEventSink sink)
      : options(std::move(o)), events(std::move(sink)), current(std::move(props)) {}

  ordered_json request(const char* action) const {
    ordered_json r = ordered_json::object();
    r["action"] = action;
    r["target"] = options.target;
    return r;
  }

  // The paths go into JSON strings, which must be UTF-8, so a path with other bytes is refused
  // here instead of failing when the request is serialised.
  Result<ordered_json> files_request(const char* action, const ordered_json& props) const {
    for (const std::string* p : {&options.files.program, &options.files.contract, &options.files.bindings})
      if (!utf8_ok(*p)) return vesk_pal::fail("path contains invalid UTF-8 characters");
    ordered_json r = request(action);
    r["files"] = {{"main", options.files.program}, {"ports", options.files.contract}, {"mcu_bind", options.files.bindings}};
    r["props"] = props;
    return r;
  }

  // Sends without the closed check (the detach of a closing component).
  Result<ordered_json> send_raw(ordered_json r, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    r["runtime_attachment"] = attachment;
    return veskvm_sys::device_service_request(options.endpoint, r, timeout);
  }

  Result<ordered_json> send(ordered_json r) {
    if (closed) return vesk_pal::fail(kClosed);
    auto reply = send_raw(std::move(r));
    // closed can be set while the request is waiting. The request may have been an attach, so a
    // detach is sent to undo it, and the caller gets the closed error instead of the reply.
    if (closed) {
      (void)send_raw(request("detach"));
      return vesk_pal::fail(kClosed);
    }
    return reply;
  }

  // Called with config_mu held.
  vesk_pal::Status ensure_attached(const std::shared_ptr<BrokerState>& self) {
    if (closed) return vesk_pal::fail(kClosed);
    std::optional<ordered_json> pending_now;
    {
      std::lock_guard lock(pending_mu);
      // Taken out under the lock but sent after releasing it, so _configure can store newer
      // properties meanwhile.
      pending_now = std::move(pending);
      pending.reset();
    }
    if (pending_now && *pending_now != current) {
      auto req = files_request("configure", *pending_now);
      Result<ordered_json> r = req ? send(std::move(*req)) : Result<ordered_json>(vesk_pal::fail(req.error()));
      if (!r) {
        std::lock_guard lock(pending_mu);
        // After a failure the properties go back for the next try, unless a newer set has arrived,
        // which must win.
        if (!pending) pending = std::move(pending_now);
        return vesk_pal::fail(r.error());
      }
      current = std::move(*pending_now);
    }
    if (attached) return {};
    auto req = files_request("attach", current);
    if (!req) return vesk_pal::fail(req.error());
    if (options.breakpoints) (*req)["breakpoints"] = *options.breakpoints;
    auto r = send(std::move(*req));
    if (!r) return vesk_pal::fail(r.error());
    attached = true;
    // The number is raised before the join, so an earlier pump sees the mismatch and returns. The
    // pump takes no config_mu, so joining it with that lock held cannot deadlock. The join itself
    // is required: assigning to a std::thread that is still joinable ends the process.
    const uint64_t gen = ++generation;
    uint64_t cursor = 0;
    if (r->is_object() && r->contains("cursor") && (*r)["cursor"].is_number_unsigned())
      cursor = (*r)["cursor"].get<uint64_t>();
    if (events_thread.joinable()) events_thread.join();
    events_thread = std::thread([self, gen, cursor] { self->pump_events(gen, cursor); });
    return {};
  }

  void pump_events(uint64_t gen, uint64_t cursor) {
    name_this_thread("vorara-broker-events");
    // Loaded once for each pump. If loading fails, port events are dropped but errors are still
    // delivered.
    auto contract = vorara::load_port_contract(options.files.contract);
    while (!closed && generation == gen) {
      ordered_json req = request("events");
      req["after"] = cursor;
      auto r = send_raw(std::move(req));
      // The request can take up to its 30-second timeout, so the state is tested again and a reply
      // for an old attachment is thrown away.
      if (closed || generation != gen) return;
      if (!r) {
        events.error(r.error());
        return;
      }
      if (r->is_object()) {
        if (auto c = r->find("cursor"); c != r->end() && c->is_number_unsigned()) cursor = c->get<uint64_t>();
        if (auto list = r->find("events"); list != r->end() && list->is_array())
          for (const ordered_json& e : *list)
            if (e.is_object()) deliver(e, contract ? &*contract : nullptr);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Errors are sorted out first: an error field that is exactly true, a debug fault, or the kind
  // "error". Of the rest, output or trace text that parses as a port "read" becomes a Port event,
  // and everything else is dropped.
  void deliver(const ordered_json& e, const vorara::PortContract* contract) {
    const auto text_of = [&](const char* key) {
      auto it = e.find(key);
      return it != e.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    const std::string kind = text_of("kind").value_or("");
    const bool error = e.contains("error") && e["error"] == true;
    const bool fault = kind == "debug_event" && text_of("event") == "fault";
    if (!error && !fault && kind != "error") {
      if ((kind == "output" || kind == "trace") && contract) {
        const auto text = text_of("text");
        if (!text) return;
        auto trace = vorara::parse_port_trace(*contract, *text);
        if (!trace || trace->verb != "read") return;
        ordered_json args = ordered_json::array();
        for (const vorara::TraceValue& v : trace->args) args.push_back(trace_value_json(v));
        events.post(vesk_comm::event::Port{trace->port, std::move(args)});
      }
      return;
    }
    events.error(text_of("text").value_or("VoraRa 服务错误"));
  }
};

// Accepts a boolean or the text "true" in any ASCII case, so "True" counts as set while the number
// 1 and a missing key do not.
bool flag_property(const ordered_json& props, const char* key) {
  if (!props.is_object() || !props.contains(key)) return false;
  const ordered_json& v = props[key];
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_string()) return false;
  std::string s = v.get<std::string>();
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s == "true";
}

class BoardBroker final : public vesk_comm::CommComponent {
 public:
  explicit BoardBroker(std::shared_ptr<BrokerState> s) : s_(std::move(s)) {}
  ~BoardBroker() override { shutdown(); }

  // The attach runs on its own thread, so the caller does not wait for the service. The thread
  // stays joinable until shutdown, which makes a second start do nothing.
  void start() override {
    std::lock_guard lock(start_mu_);
    if (s_->closed || start_thread_.joinable()) return;
    start_thread_ = std::thread([s = s_] {
      name_this_thread("vorara-broker-attach");
      std::lock_guard config_lock(s->config_mu);
      const BoardConfig config = parse_board_config(s->current);
      std::error_code ec;
      // Attaches at start for debugging, for download on run, or for a simulated board whose
      // program file exists. Otherwise the first method call does it.
      const bool wanted = flag_property(s->current, "debug_enable") || config.download_on_run ||
                          (!config.device && std::filesystem::is_regular_file(s->options.files.program, ec));
      if (!wanted || s->closed) return;
      if (auto r = s->ensure_attached(s); !r) s->events.error(r.error());
    });
  }

  Result<ordered_json> call_method(std::string_view method, std::span<const ordered_json> args) override {
    // Stores the properties and contacts nobody. The last call wins, and a missing or non-object
    // argument counts as an empty object.
    if (method == "_configure") {
      std::lock_guard lock(s_->pending_mu);
      s_->pending = !args.empty() && args[0].is_object() ? args[0] : ordered_json::object();
      return ordered_json(nullptr);
    }
    auto r = run(method, args);
    // A failure is both posted as an error event and returned to the caller.
    if (!r) s_->events.error(r.error());
    return r;
  }

  void shutdown() override {
    // The destructor calls shutdown too; the exchange lets the first call do the work and later
    // ones return.
    if (s_->closed.exchange(true)) return;
    ++s_->generation;
    {
      std::lock_guard lock(start_mu_);
      if (start_thread_.joinable()) start_thread_.join();
    }
    {
      // Taking config_mu waits for a method still in progress, which could otherwise be starting
      // the events thread while it is joined here.
      std::lock_guard lock(s_->config_mu);
      if (s_->events_thread.joinable()) s_->events_thread.join();
    }
    // The sink is not called after shutdown returns, so a failed detach is not reported; a
    // short bound keeps a hung service from holding the form's close.
    s_->events.close();
    (void)s_->send_raw(s_->request("detach"), std::chrono::seconds(2));
  }

 private:
  Result<ordered_json> run(std::string_view method, std::span<const ordered_json> args) {
    if (s_->closed) return vesk_pal::fail(kClosed);
    std::lock_guard lock(s_->config_mu);
    if (method == "disconnect") {
      // The pump is retired and the flag cleared before the request, so even a failed detach
      // leaves the next method call to attach afresh.
      ++s_->generation;
      s_->attached = false;
      return s_->send(s_->request("detach"));
    }
    if (method == "connect") {
      ordered_json props;
      {
        std::lock_guard pl(s_->pending_mu);
        // Copied and not taken, so a failed restart leaves the waiting properties in place.
        props = s_->pending ? *s_->pending : s_->current;
      }
      if (parse_board_config(props).download_on_run) {
        auto req = s_->files_request("restart", props);
        if (!req) return vesk_pal::fail(req.error());
        auto r = s_->send(std::move(*req));
        if (!r) return r;
        ++s_->generation;
        {
          std::lock_guard pl(s_->pending_mu);
          s_->pending.reset();
        }
        s_->current = std::move(props);
        // The restart already carried these properties, so they are now current. Clearing the flag
        // makes ensure_attached below attach again and start a pump with a fresh cursor.
        s_->attached = false;
      }
    } else if (method != "program_get" && method != "program_set" && method != "program_call" && method != "io_read" &&
               method != "io_write" && method != "post") {
      // An unknown name is refused before ensure_attached, so it causes no request to the service.
      return vesk_pal::fail(vesk_pal::cat("VoraRa 控制器没有方法 ", method));
    }
    if (auto a = s_->ensure_attached(s_); !a) return vesk_pal::fail(a.error());
    if (method == "connect") return ordered_json(nullptr);
    // The remaining methods share one "call" request: the method name goes in op and the arguments
    // are passed on in order as an array.
    ordered_json req = s_->request("call");
    req["op"] = method;
    ordered_json list = ordered_json::array();
    for (const ordered_json& a : args) list.push_back(a);
    req["args"] = std::move(list);
    return s_->send(std::move(req));
  }

  std::shared_ptr<BrokerState> s_;
  std::mutex start_mu_;
  std::thread start_thread_;
};

// Stands in for the broker in plain preview. disconnect succeeds because nothing is connected;
// other methods return an error, and no event is posted.
class PreviewStub final : public vesk_comm::CommComponent {
 public:
  void start() override {}
  Result<ordered_json> call_method(std::string_view method, std::span<const ordered_json>) override {
    if (method == "disconnect") return ordered_json(nullptr);
    return vesk_pal::fail("普通预览已禁用外部设备和服务");
  }
  void shutdown() override {}
};

}  // namespace

// Contacts nothing yet; requests begin with start or a method call. Properties that are not an
// object are replaced by an empty one.
std::shared_ptr<vesk_comm::CommComponent> make_board_broker(BrokerOptions options, const ordered_json& properties,
                                                            vesk_comm::CommEventSink sink) {
  return std::make_shared<BoardBroker>(
      std::make_shared<BrokerState>(std::move(options), properties.is_object() ? properties : ordered_json::object(),
                                    std::move(sink)));
}

std::shared_ptr<vesk_comm::CommComponent> make_preview_stub() { return std::make_shared<PreviewStub>(); }

}  // namespace vesk_runtime
