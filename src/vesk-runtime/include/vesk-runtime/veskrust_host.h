// The VeskRust side of a run: finding the SDK a module builds against, obtaining the module,
// the host object its calls reach, its points and debugger, and the dispatch of UI events to
// its handlers.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/body_events.h"
#include "vesk-rust/module_abi.h"

namespace vesk_project {
struct Project;
struct PublishBundle;
}  // namespace vesk_project

namespace vesk_runtime {

struct DesktopBody;
struct StartupMessage;

// What the SDK search looks at; `from_environment` fills it from this process.
struct SdkSearch {
  std::optional<std::string> sdk_dir;  // TOLVA_RUST_SDK_DIR, when set
  std::filesystem::path executable;    // the running executable, as the system reports it
  std::filesystem::path project_folder;
  static SdkSearch from_environment(std::filesystem::path project_folder);
};

// The folders tried, in order: TOLVA_RUST_SDK_DIR, "veskrust-sdk" beside the executable,
// crates/vesk-rust-sdk two levels above the executable's folder, crates/vesk-rust-sdk in the
// project folder and its five nearest ancestors, then the relative crates/vesk-rust-sdk.
std::vector<std::filesystem::path> veskrust_sdk_candidates(const SdkSearch& search);

// The first candidate holding a regular file "Cargo.toml"; none when no candidate does.
std::optional<std::filesystem::path> find_veskrust_sdk(const SdkSearch& search);



// The entry of a published bundle that carries its VeskRust module.
inline constexpr std::string_view kBundledModuleEntry = "__veskrust/module.dll";

// The lines of a breakpoint file: each line that, trimmed, is a decimal number from 1 to
// 4294967295; anything else is skipped.
std::set<uint32_t> read_breakpoint_lines(std::string_view text);

// The module of a published bundle, cached as mod_<hash>.dll under the data folder's
// "veskrust", else app_data_dir()/veskrust_bundle (folders 0700). A cached file is used only
// when its bytes equal the entry's (else rewritten) and is loaded from the descriptor it was
// checked through, so no file swapped in between is loaded.
vesk_pal::Result<vesk_rust::LoadedModule> load_bundled_veskrust_module(const vesk_project::PublishBundle& bundle,
                                                                       const std::filesystem::path& data_folder);

// The module of a Rust-mode run: from its bundle, else the preview library built from the
// project (instrumented for the debugger when `debug`) in project_build_dir and loaded once it
// stands in place. Failures are the run's start failure texts. `built`, when given, receives
// the preview build's record (nothing for a bundle).
struct PreviewBuildNote {
  bool cache_hit = false;
  uint64_t total_ms = 0;
};
vesk_pal::Result<vesk_rust::LoadedModule> load_veskrust_module(const vesk_project::PublishBundle* bundle,
                                                               const vesk_project::Project& project,
                                                               const std::filesystem::path& data_folder,
                                                               bool debug, PreviewBuildNote* built = nullptr);

// The points a module reads and writes: (object, point) -> value, behind one mutex.
class VeskRustPointStore {
 public:
  // The store of a Rust-mode body: sim_plc.sensor_temp = 25.4 and sim_plc.pump_cmd = 0.0.
  static std::shared_ptr<VeskRustPointStore> seeded();

  std::optional<vesk_rust::VrHostValue> read(std::string_view object, std::string_view point) const;
  void write(std::string_view object, std::string_view point, vesk_rust::VrHostValue value);
  // The simulated sensor's step before each dispatched event: a Float below 35.0 climbs by 0.3,
  // one at 35.0 or above falls back to 24.5; any other value stays.
  void advance_sensor();

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, vesk_rust::VrHostValue, std::less<>> values_;
};

// Where a module stopped: the file as it reported it, the function, its variables text.
struct VeskRustStop {
  std::string file;
  std::string name;
  std::string variables;
  uint32_t line = 0;
  bool step = false;  // the stop came from stepping, not from a breakpoint
};

// The breakpoints and stops of a debug-built module, shared by the body and every worker that
// runs a handler. A stopped worker blocks in debug_line until a resume or the shutdown.
class VeskRustDebugger {
 public:
  enum class Mode : uint8_t { Running = 0, Paused = 1, Stepping = 2, Off = 3 };

  // Called by the module before each line; returns when it may go on.
  void debug_line(std::string_view file, uint32_t line, std::string_view name, std::string_view variables);

  // The path's lines (keyed by its normalised path); no lines removes the entry.
  void set_breakpoints(std::string_view path, const std::vector<uint32_t>& lines);
  std::map<std::string, std::set<uint32_t>> breakpoints() const;
  // Called outside the state lock with each stop, on the stopping thread.
  void set_stop_callback(std::function<void(const VeskRustStop&)> callback);

  std::optional<VeskRustStop> stop() const;
  Mode mode() const;
  void set_mode(Mode mode);
  // Lets every stopped worker go on: running, or stepping to the next reported line. An off
  // debugger stays off.
  void resume(bool step);
  // The run ends: no line stops any more and every stopped worker runs to its end.
  void shut_down();

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Mode mode_ = Mode::Running;
  std::map<std::string, std::set<uint32_t>> breakpoints_;
  std::optional<VeskRustStop> stop_;
  std::mutex callback_mutex_;
  std::function<void(const VeskRustStop&)> callback_;
};

// What a module call asked of the main thread, applied in order after a successful call.
struct VeskRustAction {
  enum class Kind : uint8_t { SetProperty, MessageBox, Print };
  Kind kind = Kind::Print;
  std::string form, object, prop;  // SetProperty
  Json value;                      // SetProperty
  std::string title, text;         // MessageBox (both), Print (text)
};

// A module value as a property value: null for none, a non-finite float or an unknown kind;
// non-finite array elements become null.
Json veskrust_value_json(const vesk_rust::VrHostValue& value);

// The runtime's side of one module call. Without a sink (a call on the main thread) the
// requests are queued as actions; with one (a debug worker) they are posted at once.
class VeskRustHost final : public vesk_rust::ModuleHost {
 public:
  VeskRustHost(std::shared_ptr<VeskRustPointStore> points, std::shared_ptr<VeskRustDebugger> debugger,
               std::optional<BodyEventProxy> sink = std::nullopt);

  uint32_t set_property(std::string_view form, std::string_view object, std::string_view prop,
                        const vesk_rust::VrHostValue& value) override;
  uint32_t get_property(std::string_view form, std::string_view object, std::string_view prop,
                        vesk_rust::VrHostValue& out) override;
  uint32_t read_point(std::string_view object, std::string_view point, vesk_rust::VrHostValue& out) override;
  uint32_t write_point(std::string_view object, std::string_view point, const vesk_rust::VrHostValue& value,
                       std::string_view note) override;
  vesk_pal::Result<vesk_rust::VrHostValue, vesk_rust::ModuleCallError> call_export(
      std::string_view module, std::string_view func, const std::vector<vesk_rust::VrHostValue>& args) override;
  uint32_t print(uint32_t code, std::string_view text) override;
  uint32_t message_box(std::string_view title, std::string_view text) override;
  void debug_line(std::string_view file, uint32_t line, std::string_view function,
                  std::string_view locals) override;

  std::vector<VeskRustAction> take_actions() { return std::exchange(actions_, {}); }

 private:
  std::vector<VeskRustAction> actions_;
  std::shared_ptr<VeskRustPointStore> points_;
  std::shared_ptr<VeskRustDebugger> debugger_;
  std::optional<BodyEventProxy> sink_;
};

// The key events and bindings meet under: white space trimmed, ASCII letters lowered, then one
// leading "on_" or else one leading "on " removed. on_click, "On_Click " and click give click.
std::string handler_event_key(std::string_view event);

// A binding declared in a form file whose handler does not exist.
struct VeskRustMissingBinding {
  std::string form, object, handler;
  uint32_t line = 0;
  uint8_t engine = 2;  // 0 VoraRa, 1 VeskRust, 2 not stated
};

// How one (form, object, event key) is served.
struct VeskRustBinding {
  std::optional<std::string> rust_handler;  // the module function
  bool rust_dispatch = false;               // the module handles it, not the script host
  std::optional<VeskRustMissingBinding> missing_binding;
};

// A module ready to call: its descriptor and, for a library loaded from a file, its handle
// (none for a module linked into the executable).
struct LoadedVeskRustModule {
  VrModuleDescriptor descriptor{};
  std::shared_ptr<vesk_rust::LoadedModule> library;
};

// The body's VeskRust part.
struct VeskRustRuntime {
  bool enabled = false;
  bool debugging = false;  // handlers run on workers and may stop at breakpoints
  std::map<std::tuple<std::string, std::string, std::string>, VeskRustBinding, std::less<>> handlers;
  std::shared_ptr<VeskRustPointStore> points = VeskRustPointStore::seeded();
  std::shared_ptr<VeskRustDebugger> debugger = std::make_shared<VeskRustDebugger>();
  std::shared_ptr<const LoadedVeskRustModule> module;  // none when no module is loaded
  std::optional<BodyEventProxy> sink;
  // Lower-cased source paths -> the path reported to the Studio.
  std::map<std::string, std::string> rust_sources;
};

// The VeskRust part of a Rust or mixed project's body: the handler table from the forms'
// sources, the breakpoint files, the debugger's stop callback and the module (linked into the
// executable, from the bundle, or a preview build, instrumented when a breakpoint file was read
// or `debug_build` asks). Failures are the start failure texts.
vesk_pal::Result<std::shared_ptr<VeskRustRuntime>> build_veskrust_runtime(
    const vesk_project::Project& project, const vesk_project::PublishBundle* bundle,
    const std::filesystem::path& data_folder, const BodyEventProxy& sink,
    const VrModuleDescriptor* linked_module, bool debug_build, std::vector<StartupMessage>& startup);

// A UI event for a VeskRust handler runs in the module and is consumed (true); any other
// message is left to the script host.
bool veskrust_dispatch_event(DesktopBody& body, const Json& message);

// A Studio "debug" request the runtime answers itself (true): "setBreakpoints" for a Rust
// source, and stepping, continuing or "variables" while Rust code is stopped. Replies are
// posted as if the script host had sent them.
bool veskrust_debug_request(DesktopBody& body, const Json& message);

}  // namespace vesk_runtime
