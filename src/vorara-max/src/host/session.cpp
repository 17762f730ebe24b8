// The host session frame: "ready", the first event, the event loop and "exit".
#include "vorara-max/host/session.h"

#include "platform-stdio/executable.h"
#include "vesk-pal/text.h"

namespace vorara_max {

namespace {

constexpr size_t kQuotedEventChars = 200;

std::string first_chars(const std::string& text, size_t chars) {
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < text.size(); ++n) vesk_pal::utf8_next(text, pos);
  return text.substr(0, pos);
}

const std::string* string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

bool is_event_type(const Json& event, std::string_view type) {
  const std::string* t = string_member(event, "type");
  return t && *t == type;
}

}  // namespace

ProjectLoad read_project_message(const HostLinkHandle& link) {
  Json ready = Json::object();
  ready["kind"] = "ready";
  ready["version"] = "VoraRa Dez 0.2";
  ready["implementation"] = "vorara";
  ready["executable"] = platform_stdio::executable_path();
  ready["init_us"] = 0;
  send_host_message(*link, std::move(ready));

  for (;;) {
    std::optional<Json> event = next_event(*link);
    if (!event) return NoProject{};
    // The debugger command itself stays queued for the debugger.
    if (is_event_type(*event, "debug")) continue;
    if (!is_event_type(*event, "project")) {
      return "宿主收到的第一条不是工程信息：" + first_chars(compact_json(*event), kQuotedEventChars);
    }
    auto session = std::make_shared<HostSession>();
    session->link = link;
    session->project = std::move(*event);
    return session;
  }
}

int host_session_run(const HostLinkHandle& link, const CancelFlag& cancel,
                     const std::optional<std::string>& working_directory) {
  // The working directory is the machine's once the session builds one.
  (void)working_directory;
  auto cancelled = [&] { return cancel && cancel->load(std::memory_order_acquire); };
  int status = 0;
  HostSessionHandle session;

  ProjectLoad load = read_project_message(link);
  if (auto* error = std::get_if<std::string>(&load)) {
    if (!cancelled()) {
      send_stderr(*link, std::move(*error));
      status = 1;
    }
  } else if (auto* s = std::get_if<HostSessionHandle>(&load)) {
    session = std::move(*s);
  }

  if (session) {
    // Until handlers can run, the loop serves the debugger and acts on "quit" alone.
    for (;;) {
      if (link->closed || cancelled()) break;
      std::optional<Json> event = next_event(*link);
      if (!event) break;
      drain_debug_queue(*link);
      if (is_event_type(*event, "quit")) link->closed = true;
    }
  }

  session.reset();
  Json exit_message = Json::object();
  exit_message["kind"] = "exit";
  send_host_message(*link, std::move(exit_message));
  return status;
}

}  // namespace vorara_max
