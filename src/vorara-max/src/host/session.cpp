// The host session frame: "ready", the project message, the start-up, the event loop and
// "exit".
#include "vorara-max/host/session.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "platform-stdio/executable.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/equipment_classes.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/host/script_mounts.h"
#include "vorara-max/host/session_host.h"
#include "vorara-max/machine.h"
#include "vorara/startup.h"

namespace vorara_max {

namespace {

// The limit counts steps of utf8_next, not bytes, so a quoted event in Chinese may take several
// hundred bytes.
constexpr size_t kQuotedEventChars = 200;
constexpr const char* kPublishedBytecode =
    "这个程序发布的是 RustPython 的字节码，VoraRa Dez 运行不了；请用 VoraRa 重新发布";

// The cut falls where utf8_next stopped, so a multi-byte character is not split: with chars = 2,
// "é1x" moves pos to 2, then 3, and gives "é1". A shorter text comes back whole.
std::string first_chars(const std::string& text, size_t chars) {
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < text.size(); ++n) vesk_pal::utf8_next(text, pos);
  return text.substr(0, pos);
}

bool is_event_type(const Json& event, std::string_view type) {
  const Json* t = json_member(event, "type");
  return t && t->is_string() && t->get_ref<const std::string&>() == type;
}

// A loop, because several marks may stand in a row. The result is a view into the caller's text
// and must not outlive it.
std::string_view without_boms(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// Fetches every file of a source bundle into the overlay.
vesk_pal::Status load_bundle(HostSession& s, const Json& bundle) {
  const Json* source = json_member(bundle, "source");
  // A missing, non-boolean or false "source" counts as bytecode alike, and is refused before a
  // single file is requested.
  if (!source || !source->is_boolean() || !source->get<bool>()) return vesk_pal::fail(kPublishedBytecode);
  const std::string root = json_text_member(s.project, "root");
  std::vector<std::string> files;
  if (const Json* modules = json_member(bundle, "modules"); modules && modules->is_object()) {
    for (const Json& path : *modules)
      if (path.is_string()) files.push_back(path.get<std::string>());
  }
  // The start-up file is fetched last. If "modules" lists it too, the second reply overwrites the
  // first under the same key.
  if (const Json* startup = json_member(bundle, "startup"); startup && startup->is_string())
    files.push_back(startup->get<std::string>());

  // The first file that fails ends the load. Entries stored up to then go away with the session,
  // which build_session drops on an error.
  for (const std::string& p : files) {
    Json arguments = Json::object();
    arguments["path"] = p;
    auto reply = host_request(*s.link, "bundle_file", std::move(arguments));
    if (!reply) return vesk_pal::fail(std::move(reply).error());
    // A reply may hold the file as a string or as bytes. A failed conversion leaves both pointers
    // null and so ends in the same "cannot be read" error as a value of another type.
    auto value = json_to_host_value(*reply);
    std::string text;
    if (const auto* str = value ? std::get_if<std::string>(&value->v) : nullptr) {
      text = std::move(*str);
    } else if (const auto* bytes = value ? std::get_if<HostValue::Bytes>(&value->v) : nullptr) {
      text.assign(bytes->data.begin(), bytes->data.end());
      // Bytes carry no promise about their encoding, so they are checked before they become source
      // text.
      if (!vesk_pal::is_valid_utf8(text)) return vesk_pal::fail(vesk_pal::cat("发布数据里的 ", p, " 不是 UTF-8"));
    } else {
      return vesk_pal::fail(vesk_pal::cat("发布数据里的 ", p, " 读不出来"));
    }
    // "ui/main.py" becomes "ui\main.py" before it is joined to the root. The key then goes through
    // normalize_path_key, like the keys of the "overlay" member, so that both kinds of entry are
    // found the same way.
    std::string windows = p;
    for (char& c : windows)
      if (c == '/') c = '\\';
    const std::string key = normalize_path_key((std::filesystem::path(root) / windows).string());
    // This replaces an "overlay" entry with the same key, since build_session fills those first.
    // The copy is needed because the view points into the local text.
    s.overlay[key] = std::string(without_boms(text));
  }
  return {};
}

// What the project load reads from the start-up file: the entry form, the line that runs it
// and the names the file binds.
struct StartupReading {
  // The cache key, compared in full.
  std::string text;
  // A failed search is kept as well, so the same faulty text gives the same error without a second
  // parse.
  vesk_pal::Result<vorara::MainForm> main_form;
  // Zero-based; empty when the file has no such line.
  std::optional<size_t> run_line;
  std::vector<std::string> names;
};

// The reading of the start-up file last loaded in this process, kept with its text: a runtime
// that starts its script host again for the same project sends the same file, and parsing it
// is a good part of the project load. A hit is an equal text, so it is the reading a parse
// would give.
std::shared_ptr<const StartupReading> read_startup(const std::string& text) {
  static std::mutex mutex;
  static std::shared_ptr<const StartupReading> last;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The caller gets its own share of the reading, which therefore stays valid after another
    // session replaces the cached one.
    if (last && last->text == text) return last;
  }
  // Parsing happens outside the lock, so a long parse does not hold up other sessions. Two
  // sessions that miss together both parse, and the later one to finish stays cached.
  auto reading = std::make_shared<const StartupReading>(
      StartupReading{text, vorara::find_main_form(text), find_run_line(text), collect_startup_names(text)});
  std::lock_guard<std::mutex> lock(mutex);
  last = reading;
  return reading;
}

// Steps 4 to 11 of the project load, on the project event.
vesk_pal::Result<HostSessionHandle> build_session(const HostLinkHandle& link, Json project) {
  auto session = std::make_shared<HostSession>();
  HostSession& s = *session;
  s.link = link;
  // The event moves into the session first, because everything below reads it through p, a
  // reference into s.project.
  s.project = std::move(project);
  const Json& p = s.project;

  if (const Json* overlay = json_member(p, "overlay"); overlay && overlay->is_object()) {
    for (auto it = overlay->begin(); it != overlay->end(); ++it)
      if (it->is_string()) s.overlay[normalize_path_key(it.key())] = it->get<std::string>();
  }
  s.search_paths = json_string_list(json_member(p, "paths"));
  // This needs s.link and s.project, and must come before read_source, which looks for the
  // start-up file in the overlay filled here. A null bundle counts as none.
  if (const Json* bundle = json_member(p, "bundle"); bundle && !bundle->is_null()) VESK_TRY(load_bundle(s, *bundle));

  s.startup_path = json_text_member(p, "startup");
  std::string text = VESK_TRY(read_source(s.overlay, s.startup_path));
  // This handle keeps the reading alive while main_form, module and run_index refer into it.
  const std::shared_ptr<const StartupReading> startup = read_startup(text);
  const vesk_pal::Result<vorara::MainForm>& main_form = startup->main_form;
  if (!main_form) return vesk_pal::fail(vesk_pal::cat(s.startup_path, "：", main_form.error()));
  const std::string& module = main_form->module;
  auto path = find_module_file(s.search_paths, s.overlay, module);
  if (!path) return vesk_pal::fail(vesk_pal::cat(s.startup_path, "：找不到模块 ", module, "（", module, ".py）"));
  s.run_name = main_form->class_name;
  s.main_module_path = std::move(*path);

  s.form_declarations = collect_form_declarations(json_member(p, "forms"));
  s.object_descriptors = collect_object_descriptors(json_member(p, "objects"));
  const Json* equipment = nullptr;
  if (const Json* types = json_member(p, "types"); types && types->is_object()) equipment = json_member(*types, "Equipment");
  const Json* debug = json_member(p, "debug");
  if (debug && debug->is_boolean() && debug->get<bool>()) s.breakpoints = collect_breakpoints(json_member(p, "breakpoints"));
  const std::optional<size_t>& run_index = startup->run_line;
  // Lines count from 1 here, which frees 0 to mean "no such line": index 11 becomes 12, an empty
  // index 0.
  s.run_line = run_index ? static_cast<uint32_t>(*run_index + 1) : 0;
  s.startup_names = startup->names;
  for (CustomControlBinding& b : collect_custom_controls(json_member(p, "custom_controls"))) {
    // Both names are copied here and into the key before b itself is moved into the second map.
    // Moving b first would leave them empty. For a repeated placement the last binding stays.
    s.custom_by_instance[b.instance_id] = {b.host_form, b.control_name};
    auto key = std::make_pair(b.host_form, b.control_name);
    s.custom_by_placement[std::move(key)] = std::move(b);
  }
  if (equipment && equipment->is_object()) {
    s.aliases = collect_string_map(json_member(*equipment, "aliases"));
    s.method_aliases = collect_string_map(json_member(*equipment, "method_aliases"));
  }
  return session;
}

}  // namespace

// Sends "ready" before waiting for anything, then gives one of three results: a session, an error
// text, or NoProject when the events end before a project arrives.
ProjectLoad read_project_message(const HostLinkHandle& link) {
  Json ready = Json::object();
  ready["kind"] = "ready";
  ready["version"] = "VoraRa Dez 0.2";
  ready["implementation"] = "vorara";
  // The program's own path: the same for every session of the process.
  static const std::string kExecutable = platform_stdio::executable_path();
  ready["executable"] = kExecutable;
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
    auto session = build_session(link, std::move(*event));
    if (!session) return std::move(session).error();
    return std::move(*session);
  }
}

// Returns 1 when the start-up failed and the failure was reported, otherwise 0. Errors of single
// events in the loop leave the status alone.
int host_session_run(const HostLinkHandle& link, const CancelFlag& cancel,
                     const std::optional<std::string>& working_directory) {
  // A null flag means the session cannot be cancelled this way; run_vp_host passes one.
  auto cancelled = [&] { return cancel && cancel->load(std::memory_order_acquire); };
  int status = 0;
  // After a cancel the text is dropped and the status stays 0, so errors that the cancel itself
  // causes are not shown as failures.
  auto report = [&](std::string text) {
    if (cancelled()) return;
    send_stderr(*link, std::move(text));
    status = 1;
  };
  // Declared before the machine, so that an exception, too, destroys the machine first, as the
  // resets at the end do.
  HostSessionHandle session;
  std::unique_ptr<Machine> machine;

  ProjectLoad load = read_project_message(link);
  if (auto* error = std::get_if<std::string>(&load)) {
    report(std::move(*error));
  } else if (auto* s = std::get_if<HostSessionHandle>(&load)) {
    session = std::move(*s);
  }

  bool serving = false;
  if (session) {
    machine = std::make_unique<Machine>();
    Machine& m = *machine;
    if (cancel) m.cancel_flag = cancel;
    if (working_directory) m.working_dir = *working_directory;
    // The mounts, the host and the equipment classes are all in place before open_form gets the
    // machine, as it may run the form's script.
    m.mounts = std::make_shared<vesk_pal::MountTable>();
    mount_script_file_systems(*session, *m.mounts);
    m.host = std::make_shared<SessionHost>(session);
    register_equipment_classes(*session, m);
    auto form = open_form(*session, m, session->run_name, session->main_module_path, std::nullopt, nullptr);
    if (!form) {
      report(std::move(form).error());
    } else {
      Json arguments = Json::object();
      arguments["form"] = (*form)->instance;
      auto shown = host_request(*link, "show_form", std::move(arguments));
      if (!shown) {
        report(std::move(shown).error());
      } else {
        serving = true;
      }
    }
  }

  if (serving) {
    status = 0;
    for (;;) {
      // link->closed is also set when a debugger stop ends by a cancel or a lost runtime, so it is
      // tested again before each wait.
      if (link->closed || cancelled()) break;
      std::optional<Json> event = wait_for_event(*session, *machine);
      if (!event) break;
      // Memory that runs out inside a script is that script's MemoryError; running out in
      // the host's own work for an event (a value too big to convert) ends that event only.
      try {
        dispatch_host_message(*session, *machine, *event);
      } catch (const std::bad_alloc&) {
        if (!cancelled()) send_stderr(*link, "MemoryError: 内存不够，这个事件没有处理完\n");
      }
    }
  }

  // The machine goes first, as its SessionHost shares the session. Both go before "exit", so that
  // whatever their teardown sends still precedes it.
  machine.reset();
  session.reset();
  Json exit_message = Json::object();
  exit_message["kind"] = "exit";
  // Sent on every ordinary return, even without a project or after a failed start-up. The status
  // is not part of the message.
  send_host_message(*link, std::move(exit_message));
  return status;
}

}  // namespace vorara_max
