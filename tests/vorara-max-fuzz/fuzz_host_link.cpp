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
constexpr const char* kForm =
    "class MainForm(Form):\n"
    "    def main_form_load(self):\n"
    "        print('loaded')\n"
    "    def btnStart_click(self, *args, **named):\n"
    "        self.lblStatus.text = str(args) + str(named)\n"
    "        print(self.btnStart.text)\n"
    "    def btnFail_click(self):\n"
    "        raise ValueError('坏了')\n"
    "    def main_form_click(self, *args):\n"
    "        print(len(args), self.lblStatus.text)\n";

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [sender, receiver] = vorara_max::make_channel<Json>();
  if (!sender.send(project_message())) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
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
  auto link = std::make_shared<vorara_max::HostLink>(vorara_max::HostSink(vorara_max::HostCallback([](Json) { return true; })),
                                                     std::move(receiver));
  (void)vorara_max::host_session_run(link, nullptr, std::nullopt);
  return 0;
}
