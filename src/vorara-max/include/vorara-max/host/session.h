// The script host session: "ready", the project message, the record every later operation
// shares, the start-up (mounts, entry form) and the event loop with the final "exit".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vorara-max/host/host_link.h"
#include "vorara-max/value.h"

namespace vorara_max {

// Hashes the session's text keys with SipHash-1-3 under the process's random key: every key
// comes from the project message or from scripts.
struct SessionTextHash {
  size_t operator()(const std::string& text) const;
};
template <class V>
using TextMap = std::unordered_map<std::string, V, SessionTextHash>;

// A normalized path key (normalize_path_key) → source text held in memory; looked at before
// the disk by every source read of the session.
using SourceOverlay = TextMap<std::string>;

// One custom control placed on a host form, as the runtime describes it.
struct CustomControlBinding {
  std::string host_form;
  std::string control_name;
  std::string instance_id;
  std::string class_name;
  std::string py_path;
  Json init_props = Json::object();
};

struct FormDeclaration {
  std::string module;
  std::string class_name;
};

// What a script-error report needs of a loaded module: its file and, per function index, the
// function's name and its (code offset, line) pairs in increasing offset order.
struct FunctionLines {
  std::string name;
  std::vector<std::string> locals;  // the names of its local slots, in slot order
  std::vector<std::pair<uint32_t, uint32_t>> lines;
};
struct ModuleDebugInfo {
  std::string source_path;
  std::vector<FunctionLines> functions;
};

// A Video control's overlay queue and frame pacing, kept for the whole session.
struct VideoState {
  std::vector<std::string> pending;  // overlay commands not yet sent, in call order
  bool normalized = false;
  std::optional<uint64_t> last_frame_ns;  // monotonic time the last frame was due
};

struct FormRecord;
using FormRecordHandle = std::shared_ptr<FormRecord>;

// The record every operation of one script-host session shares, built from the project
// message. Used on the script host's thread only.
struct HostSession {
  HostLinkHandle link;
  std::vector<std::string> search_paths;
  SourceOverlay overlay;
  std::string run_name;          // the entry form's class, as passed to the app's run call
  std::string main_module_path;  // the file of the entry form's module
  std::string startup_path;
  uint32_t run_line = 0;  // 1 + the index of the startup line holding ".run(", 0 for none
  std::vector<std::string> startup_names;
  Json project;  // the project message, whole, for later lookups
  TextMap<Json> object_descriptors;
  TextMap<std::string> aliases;
  TextMap<std::string> method_aliases;
  std::map<std::pair<std::string, std::string>, CustomControlBinding> custom_by_placement;
  TextMap<std::pair<std::string, std::string>> custom_by_instance;
  std::map<std::string, FormDeclaration> form_declarations;  // by instance name
  TextMap<std::set<uint32_t>> breakpoints;                   // by normalized path key

  // Filled while the session runs.
  TextMap<uint16_t> modules;                            // module name → code id
  std::unordered_map<uint16_t, ModuleDebugInfo> debug_table;  // code id → its debug record
  TextMap<FormRecordHandle> open_forms;                 // instance name → open form

  // Event delivery.
  std::set<std::string> failed_instances;  // custom-control instances whose handler failed
  // (form, object) → the "state" of the event whose handler runs for that object: reads of
  // its properties are answered from here until the handler writes them.
  std::map<std::pair<std::string, std::string>, Json> state_overlay;
  // Compact JSON of a token → the result of a "modal_closed" nobody awaited yet.
  TextMap<Json> modal_stash;
  // (equipment object, event) → its script function, filled when the object script registers
  // its equipment classes.
  std::map<std::pair<std::string, std::string>, Value> equipment_behaviours;
  // Equipment object → (action → its script function), from the same classes.
  TextMap<std::map<std::string, Value>> equipment_actions;
  // The AI-call contexts in force before each green-task slice now running, innermost last.
  std::vector<std::optional<Json>> call_context_stack;

  // Host objects: (form, control) → its video state; boards whose simulated pin writes were
  // already explained on stderr.
  std::map<std::pair<std::string, std::string>, VideoState> video_states;
  std::set<std::pair<std::string, std::string>> simulate_warned;
};

using HostSessionHandle = std::shared_ptr<HostSession>;

// The link closed before a project arrived.
struct NoProject {};

using ProjectLoad = std::variant<NoProject, std::string, HostSessionHandle>;

// Sends "ready", then takes events until the project: debugger placeholders are skipped, any
// other first event is the error "宿主收到的第一条不是工程信息：" + its JSON (200 characters).
// The project's sources are gathered (overlay, bundle files fetched from the runtime), the
// startup script is checked and the entry form's module located; a project that cannot start
// gives one error text.
ProjectLoad read_project_message(const HostLinkHandle& link);

// The whole life of one script host, on the calling thread; returns the exit status 0 or 1.
// "exit" is always the last message sent.
int host_session_run(const HostLinkHandle& link, const CancelFlag& cancel,
                     const std::optional<std::string>& working_directory);

}  // namespace vorara_max
