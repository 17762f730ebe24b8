// A machine on a fake clock that compiles and runs VoraRa source, with a recording host:
// printed text is kept, `tv.sleep(s)` and `tv.now()` reach the machine's sleep and clock, and
// slice switches and debugger stops are logged.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_host.h"
#include "session.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/machine/debug_hook.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/tasks.h"

namespace vm_tasks_test {

using namespace vorara_max;

struct Switch {
  bool entering;
  uint64_t task;
  uint32_t instructions;
  const HostCallContext* context;  // the one the task was created under
};
struct Stop {
  std::string reason;
  uint32_t line;
  uint64_t depth;
  uint64_t pc;
};

class RecordingHost : public ConsoleHost {
 public:
  RecordingHost(Session& s, Machine& m) : ConsoleHost(s), m_(m) {}

  void write_output(const std::string& text) override { out += text; }
  bool in_ai_call() override { return ai_call; }
  void switch_call_context(bool entering, const VmTask& task) override {
    switches.push_back({entering, current_task_id(m_), m_.instruction_counter, task.call_context.get()});
  }
  HostResult<std::optional<Value>> call_native_method(Machine& m, const HostPath& path,
                                                      const std::string& method,
                                                      const std::vector<Value>& args,
                                                      const std::vector<ValueKeyword>&) override {
    if (path == HostPath{"tv"} && method == "sleep" && args.size() == 1) {
      auto r = vm_sleep(m, args[0].is_float() ? args[0].as_double() : static_cast<double>(args[0].as_small_int()));
      if (!r) return vesk_pal::fail(std::string(r.error().kind) + ": " + r.error().message);
      return std::optional<Value>(Value::none());
    }
    if (path == HostPath{"tv"} && method == "now") return std::optional<Value>(Value::from_double(monotonic_seconds(m)));
    return std::optional<Value>();
  }
  HostResult<std::optional<Value>> resolve_global(Machine&, const std::string&) override {
    return std::optional<Value>();
  }
  void debug_line_hook(Machine& m, const std::string& reason) override {
    stops.push_back({reason, m.last_stop.line, m.last_stop.depth, m.last_stop.location.pc});
    if (on_stop) on_stop(m, stops.size());
  }

  std::string out;
  bool ai_call = false;
  std::vector<Switch> switches;
  std::vector<Stop> stops;
  std::function<void(Machine&, size_t)> on_stop;

 private:
  Machine& m_;
};

struct Script {
  Session session;
  Machine m;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<RecordingHost> host;
  uint16_t module = 0;

  Script() {
    session.profile = vorara::find_compile_profile("max");
    session.base_dir = ".";
    host = std::make_shared<RecordingHost>(session, m);
    m.host = host;
    m.clock = clock;
    m.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  }
  ~Script() { drop_background_work(m); }

  // `now()`, `sleep(s)`, `ui(f, x)`, `start_thread(f, x)` and the bare calls reach the host
  // script module; the prelude's lines come before the source's first line.
  static constexpr const char* kPrelude =
      "def now():\n    return tv.now()\n"
      "def sleep(s):\n    tv.sleep(s)\n"
      "def ui(f, x):\n    return tv.ui(f, x)\n"
      "def start_thread(f, x):\n    return tv.start_thread(f, x)\n"
      "def bare_ui():\n    return tv.ui()\n"
      "def bare_start_thread():\n    return tv.start_thread()\n";

  bool load(const std::string& source, bool prelude = true) {
    auto loaded = compile_and_load(session, m, prelude ? kPrelude + source : source, "t.py", "__main__");
    if (!loaded) {
      ADD_FAILURE() << loaded.error();
      return false;
    }
    module = *loaded;
    // The host script module: the compiler leaves `tv` inside functions to a global that the
    // runtime provides.
    CodeObject& code = *m.code_objects[module];
    for (size_t g = 0; g < code.global_names.size(); ++g)
      if (code.global_names[g] == "tv") {
        code.globals[g] = intern_host_object(m, HostPath{"tv"});
        code.global_owned[g] = 1;
      }
    return true;
  }
  // Runs the module body, then the background work; the printed text, followed by
  // "error: Type: message" for an uncaught error.
  std::string run() {
    auto ran = run_module(m, module);
    std::string text = host->out;
    if (!ran) return text + "error: " + ran.error().kind + ": " + ran.error().message;
    auto rest = run_background_work(m);
    text = host->out;
    if (!rest) text += "error: " + std::string(rest.error().kind) + ": " + rest.error().message;
    return text;
  }
  std::string run(const std::string& source) { return load(source) ? run() : "compile failed"; }
};

}  // namespace vm_tasks_test
