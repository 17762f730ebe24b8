// libFuzzer target: bytes as the lines a runtime writes to a script host. Every line goes
// through the link's JSON reader (a value it accepts must write back to a text it reads as the
// same value), then the accepted values are delivered, after a fixed project message, to a whole
// host session: start-up, the form's creation, event dispatch to its handlers, replies, dialogs,
// debugger requests and the end of the link.
//
// The project's sources come with the project message; its folder is an empty one of the
// fuzzer's own, so the session's mounts never reach anything else.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "vorara-max/host/host_link.h"
#include "vorara-max/host/json.h"
#include "vorara-max/host/session.h"

namespace {

using vorara_max::Json;

constexpr const char* kStartup =
    "from main_form import MainForm\napp = Application()\nmain_form = MainForm()\napp.run(main_form)\n";
// The handlers touch only the form's own properties, so that the form compiles whatever
// controls the runtime's reply to create_form lists, and every session goes on to events.
constexpr const char* kForm =
    "class MainForm(Form):\n"
    "    def btnStart_click(self):\n"
    "        self.title = '开始'\n"
    "        print(self.title)\n"
    "    def btnFail_click(self):\n"
    "        self.helper()\n"
    "    def helper(self):\n"
    "        raise ValueError('坏了')\n"
    "    def main_form_click(self):\n"
    "        print('窗体被点', self.title)\n";

// Made on first use and removed when the fuzzer ends (the text itself is never destroyed, so
// that the exit handler can still read it).
const std::string& project_root() {
  static const std::string* root = [] {
    char pattern[] = "/tmp/tolva-fuzz-host-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    auto* path = new std::string(made);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(project_root(), ec);
    });
    return path;
  }();
  return *root;
}

Json project_message() {
  const std::string& root = project_root();
  Json overlay = Json::object();
  overlay[root + "/startup.py"] = kStartup;
  overlay[root + "/forms/main_form.py"] = kForm;
  Json behaviors = Json::object();
  behaviors["click"] = "on_click";
  Json types = Json::object();
  types["Button"] = Json::object({{"behaviors", behaviors}});
  types["Form"] = Json::object({{"behaviors", behaviors}});
  return Json::object({{"kind", "event"},
                       {"type", "project"},
                       {"root", root},
                       {"paths", Json::array({root + "/forms"})},
                       {"startup", root + "/startup.py"},
                       {"overlay", overlay},
                       {"types", types}});
}

// Delivers the lines after the project message to a whole session; every message the host
// sends goes to `sink`.
void run_session(std::string_view rest, vorara_max::HostCallback sink) {
  auto [sender, receiver] = vorara_max::make_channel<Json>();
  // Built once: only its copy goes to each session.
  static const Json kProject = project_message();
  if (!sender.send(Json(kProject))) return;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    std::optional<Json> value = vorara_max::parse_host_json(line);
    if (!value) continue;
    const std::string written = vorara_max::compact_json(*value);
    std::optional<Json> again = vorara_max::parse_host_json(written);
    if (!again || vorara_max::compact_json(*again) != written) std::abort();
    (void)sender.send(std::move(*value));
  }
  { auto done = std::move(sender); }  // the runtime has said everything: the link ends after it
  auto link = std::make_shared<vorara_max::HostLink>(vorara_max::HostSink(std::move(sink)), std::move(receiver));
  (void)vorara_max::host_session_run(link, nullptr, std::nullopt);
}

}  // namespace

// The fixed project must get past start-up to its handlers, or every input stops at the same
// refusal and the target fuzzes nothing of the session: a click on the form, created without
// controls, has to reach its handler's read of the form's title.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  constexpr std::string_view kClick =
      "{\"kind\":\"reply\",\"id\":1,\"ok\":true,\"value\":{\"instance\":\"main_form\",\"controls\":[]}}\n"
      "{\"kind\":\"reply\",\"id\":2,\"ok\":true}\n"
      "{\"kind\":\"event\",\"type\":\"ui\",\"form\":\"main_form\",\"object\":\"main_form\",\"event\":\"on_click\"}\n";
  bool handled = false;
  run_session(kClick, vorara_max::HostCallback([&handled](Json message) {
                if (message.is_object() && message.value("op", "") == "get" && message.value("prop", "") == "title") handled = true;
                return true;
              }));
  if (!handled) {
    std::fprintf(stderr, "fuzz_host_link: the fixed project's click never reached its handler\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  run_session(std::string_view(reinterpret_cast<const char*>(data), size), vorara_max::HostCallback([](Json) { return true; }));
  return 0;
}
