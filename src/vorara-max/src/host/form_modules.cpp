// Opening form modules, and forms and host objects by name.
#include "vorara-max/host/form_modules.h"

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "vesk-pal/text.h"
#include "vorara-max/host/ai_tools.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"

namespace vorara_max {

namespace {

// Gives a pointer into the document it was handed, so it stays good only while that JSON is
// unchanged. Null, a non-object and an absent key all come back as null, which lets callers nest
// lookups without testing each step.
const Json* member(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

// Treats a value of another kind like an absent one: for {"a": 3} the key "a" gives null here,
// while member() would give a pointer to the 3.
const Json* object_member(const Json* object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_object() ? v : nullptr;
}

// An absent value, a value that is no string and an empty string all give the same empty text, so
// callers test with empty() when absence matters.
std::string text_of(const Json* value) { return value && value->is_string() ? value->get<std::string>() : std::string(); }

// project "vorara" → instance → control, when each step is an object.
const Json* vorara_entry(const HostSession& s, const std::string& instance, const std::string& control) {
  return object_member(object_member(object_member(&s.project, "vorara"), instance), control);
}

// The names of the members of an object, in member order.
std::vector<std::string> member_names(const Json* object) {
  std::vector<std::string> out;
  if (!object || !object->is_object()) return out;
  for (auto it = object->begin(); it != object->end(); ++it) out.push_back(it.key());
  return out;
}

// Reads the equipment from the session's descriptors and the bindings, outputs and events of the
// given controls from the project. A control the project says nothing about gets no entry in the
// three maps.
vorara::FormWiring gather_wiring(const HostSession& s, const std::string& instance,
                                 const std::vector<std::pair<std::string, std::string>>& controls) {
  vorara::FormWiring wiring;
  for (const auto& [name, descriptor] : s.object_descriptors)
    if (text_of(member(&descriptor, "type_name")) == "Equipment") wiring.equipment_names.push_back(name);
  // Sorted so that the list does not depend on the order in which the descriptors are iterated.
  std::sort(wiring.equipment_names.begin(), wiring.equipment_names.end());
  const Json* scenes = object_member(object_member(&s.project, "vesk3d"), instance);
  for (const auto& [control, type] : controls) {
    std::string object = text_of(member(object_member(scenes, control), "object"));
    if (!object.empty()) wiring.equipment_bindings[control] = std::move(object);
    const Json* entry = vorara_entry(s, instance, control);
    // An "outputs" object with no members still makes an entry, with an empty name list; a missing
    // one makes none. With "outputs": {"x": …, "y": …} the entry holds x and y, the keys without
    // their values. "events" is handled the same way below.
    if (const Json* outputs = object_member(entry, "outputs")) wiring.program_outputs[control] = member_names(outputs);
    if (const Json* events = object_member(entry, "events")) wiring.program_inputs[control] = member_names(events);
  }
  return wiring;
}

// The programs of the forms compiled last in this process, each under everything its compile
// reads: the source, its path, and what the host tells the compiler (the form's class, its
// instance and controls, which give the members, the host's global names and the board
// ports). A runtime that starts its script host again for the same project, as a restart
// does, opens the same forms with the same controls, and compiling is most of opening one.
// A hit is an exact match of every part, so it is the program the compile would give.
class CompiledForms {
 public:
  // The program, and the host information it was compiled against (the form's members come
  // with it, so that a hit does not describe the controls again).
  struct Kept {
    // Null means that find() had no match; open_form tests this pointer to decide whether to
    // compile.
    std::shared_ptr<const vorara::CompiledProgram> program;
    // Must be set in whatever is given to keep(), because matches() dereferences it without a
    // test.
    std::shared_ptr<const vorara::HostInfo> host;
  };

  // Walks the entries from the most recently used one and hands out copies of the shared pointers,
  // so a form goes on using its program even after the entry has been dropped. A miss gives a Kept
  // with both pointers null.
  Kept find(const std::string& source, const std::string& path, const std::string& class_name,
            const std::string& instance, const std::vector<std::pair<std::string, std::string>>& controls,
            const std::unordered_set<std::string>& known_globals,
            const std::map<std::string, std::map<std::string, std::vector<std::string>>>& board_ports) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!it->matches(source, path, class_name, instance, controls, known_globals, board_ports)) continue;
      // splice relinks the list node without copying the entry, so afterwards front() is the entry
      // that matched.
      entries_.splice(entries_.begin(), entries_, it);  // most recently used first
      return entries_.front().kept;
    }
    return {};
  }

  // Adds without looking for an equal entry. Two threads that both missed can both add the same
  // form; find() then meets the newer one first and the other ages out.
  void keep(const std::string& source, const std::string& path,
            const std::vector<std::pair<std::string, std::string>>& controls, Kept kept) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_front(Entry{source, path, controls, std::move(kept)});
    // Runs after the insert, so the list briefly holds 65 entries and the one at the back goes.
    // The new entry is at the front and cannot be the one dropped.
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  // The members of the host info follow from the class, the instance and the controls.
  struct Entry {
    // The source, path and controls are stored here because matches() has no other place to read
    // them from; the class, instance, global names and ports are compared through the kept host
    // information.
    std::string source;
    std::string path;
    std::vector<std::pair<std::string, std::string>> controls;
    Kept kept;

    bool matches(const std::string& s, const std::string& p, const std::string& class_name, const std::string& instance,
                 const std::vector<std::pair<std::string, std::string>>& c,
                 const std::unordered_set<std::string>& known_globals,
                 const std::map<std::string, std::map<std::string, std::vector<std::string>>>& board_ports) const {
      // Control order counts, since the controls are a vector: the same controls listed in another
      // order are a miss. The global names are an unordered set, so their order makes no
      // difference.
      const vorara::HostInfo& host = *kept.host;
      return source == s && path == p && host.form_class_name == class_name && host.form_name == instance &&
             controls == c && host.known_globals == known_globals && host.board_ports == board_ports;
    }
  };
  // A large project's forms and custom controls; the one used longest ago goes first.
  static constexpr size_t kEntries = 64;
  // Guards entries_. It is held inside find() and keep() but not between them, so one thread's
  // compile does not hold up another thread's lookup.
  std::mutex mutex_;
  std::list<Entry> entries_;
};

// The static is initialised once even when several threads arrive together, as the language
// guarantees; after that the class's own mutex does the locking.
CompiledForms& compiled_forms() {
  // Never destroyed: a host thread may still open a form while the process exits.
  static CompiledForms& forms = *new CompiledForms;
  return forms;
}

}  // namespace

// Builds the leading arguments a form method expects, in the order form object, then control. A
// function that takes both gets two values; one with no entry in implicit_params gets an empty
// list.
std::vector<Value> implicit_arguments(Machine& m, const FormRecord& record, const std::string& function) {
  std::vector<Value> out;
  auto it = record.implicit_params.find(function);
  if (it == record.implicit_params.end()) return out;
  auto form_object = [&]() -> Value {
    // Without a form global, or while it has no value, the argument is still passed, as none, so
    // the later arguments keep their positions.
    if (record.form_global)
      if (std::optional<Value> form = module_global_get(m, record.code_id, *record.form_global)) return *form;
    return Value::none();
  };
  if (it->second.self) out.push_back(form_object());
  if (const auto& control = it->second.sender) {
    // A handler may be bound to the form itself. Then the sender is the form object, not a host
    // object addressed by instance and control name.
    out.push_back(*control == record.host_info->form_name ? form_object()
                                                         : intern_host_object(m, HostPath{record.instance, *control}));
  }
  return out;
}

// Makes one pair per array item, in array order. An item without a name or type is kept with empty
// text in that place, and a missing or non-array list gives no pairs.
std::vector<std::pair<std::string, std::string>> created_form_controls(const Json* controls) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!controls || !controls->is_array()) return out;
  for (const Json& item : *controls) out.emplace_back(text_of(member(&item, "name")), text_of(member(&item, "type_name")));
  return out;
}

// Lists the names a form's script may use for things outside it. The excluded set also applies to
// "tv", so a control of that name takes it off the list. A name that is both a descriptor and a
// declared form appears twice; open_form puts the result in a set, which merges them.
std::vector<std::string> form_host_names(const HostSession& session, const std::string& own_instance,
                                         const std::set<std::string>& excluded) {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (!excluded.contains(name)) out.push_back(name);
  };
  for (const auto& [name, descriptor] : session.object_descriptors) add(name);
  for (const auto& [instance, declaration] : session.form_declarations)
    if (instance != own_instance) add(instance);
  add("tv");
  return out;
}

// Joins the commands of every entry whose instance matches, in file order, and does not stop at
// the first. Entries without a text instance are passed over.
std::vector<std::string> instance_commands(const Json* forms, const std::string& instance) {
  std::vector<std::string> out;
  if (!forms || !forms->is_array()) return out;
  for (const Json& item : *forms) {
    const Json* name = member(&item, "instance");
    if (!name || !name->is_string() || name->get_ref<const std::string&>() != instance) continue;
    for (std::string& c : json_string_list(member(&item, "commands"))) out.push_back(std::move(c));
  }
  return out;
}

// Returns copies, so the result does not depend on later changes to the session. Sorting by
// control name fixes the order in which callers see them; bindings with equal names keep the order
// they had in custom_by_placement.
std::vector<CustomControlBinding> controls_on_form(const HostSession& session, const std::string& host_form) {
  std::vector<CustomControlBinding> out;
  for (const auto& [placement, binding] : session.custom_by_placement)
    if (binding.host_form == host_form) out.push_back(binding);
  std::stable_sort(out.begin(), out.end(),
                   [](const CustomControlBinding& a, const CustomControlBinding& b) { return a.control_name < b.control_name; });
  return out;
}

// Takes a form from source to a record in open_forms with its top-level code run. A failure in
// reading, creating, compiling, loading or wiring returns before the record is entered, so the
// table is untouched. Handlers are wired before any script code runs, so a badly named handler
// stops the form without side effects from its script.
vesk_pal::Result<FormRecordHandle> open_form(HostSession& session, Machine& m, const std::string& class_name,
                                             const std::string& script_path,
                                             const std::optional<std::string>& requested_instance,
                                             const Json* initial_properties) {
  // 1–3. The source, then the form on the runtime side with the controls it was given.
  std::string source = VESK_TRY(read_source(session.overlay, script_path));
  Json arguments = Json::object();
  arguments["class_name"] = class_name;
  // The instance is sent only when the caller asked for one. Either way the name used from here on
  // is the one in the reply.
  if (requested_instance) arguments["instance"] = *requested_instance;
  Json reply = VESK_TRY(host_request(*session.link, "create_form", std::move(arguments)));
  std::string instance;
  std::vector<std::pair<std::string, std::string>> controls;
  if (reply.is_object()) {
    instance = text_of(member(&reply, "instance"));
    controls = created_form_controls(member(&reply, "controls"));
  }

  // 4–6. What the compiler is told about the form.
  auto record = std::make_shared<FormRecord>();
  record->instance = instance;
  record->class_name = class_name;
  record->controls = controls;
  // The form's own control names are taken out of the host names, so a control that shares its
  // name with a host object is not also announced as a global.
  std::set<std::string> control_names;
  for (const auto& [name, type] : controls) control_names.insert(name);
  std::unordered_set<std::string> known_globals;
  for (std::string& name : form_host_names(session, instance, control_names)) known_globals.insert(std::move(name));
  std::map<std::string, std::map<std::string, std::vector<std::string>>> board_ports;
  if (const Json* form_entry = object_member(object_member(&session.project, "vorara"), instance)) {
    for (auto it = form_entry->begin(); it != form_entry->end(); ++it) {
      std::map<std::string, std::vector<std::string>> outputs;
      if (const Json* out = object_member(&*it, "outputs")) {
        for (auto o = out->begin(); o != out->end(); ++o) outputs[o.key()] = json_string_list(&*o);
      }
      // A control entry with no "outputs" still gets an empty port map, so the compiler
      // information lists every member of the form's entry. These ports are part of the cache
      // match, so changing them in the project leads to a new compile.
      board_ports[it.key()] = std::move(outputs);
    }
  }

  // 7. Compile (or take the program an identical compile gave, with its host information);
  // warnings go to the runtime one by one.
  CompiledForms::Kept kept =
      compiled_forms().find(source, script_path, class_name, instance, controls, known_globals, board_ports);
  // A failed compile returns before keep(), so it is not remembered and the next open compiles
  // again.
  if (!kept.program) {
    auto host = std::make_shared<vorara::HostInfo>(vorara::build_host_info(class_name, instance, controls));
    // Both collections are moved from here and must not be read later in this function; their
    // contents live on in the host information.
    host->known_globals = std::move(known_globals);
    host->board_ports = std::move(board_ports);
    vorara::CompileResult compiled = vorara::compile_source(source, script_path, vorara::PortContract{}, vorara::max_profile(), *host);
    if (!compiled) {
      std::vector<std::string> rendered;
      for (const vorara::CompileDiagnostic& d : compiled.error()) rendered.push_back(vorara::diagnostic_render(d));
      return vesk_pal::fail(vesk_pal::cat("VoraRa Dez 编译 ", script_path, " 失败：\n", vesk_pal::join(rendered, "\n")));
    }
    kept.program = std::make_shared<const vorara::CompiledProgram>(std::move(*compiled));
    kept.host = std::move(host);
    // Passes a copy of the two pointers, so the cache and this record share one program.
    compiled_forms().keep(source, script_path, controls, kept);
  }
  record->host_info = kept.host;
  const vorara::CompiledProgram& program = *kept.program;
  // Warnings are stored in the program, so they are sent again when the program came from the
  // cache.
  for (const vorara::CompileDiagnostic& d : program.warnings) {
    send_stderr(*session.link, std::string_view(d.code) == "VP_AI_001" ? d.message : vorara::diagnostic_render(d));
  }

  // 8. Load.
  auto loaded = load_program(m, program.image, instance, program.global_names, function_metadata_list(program));
  if (!loaded) return vesk_pal::fail("VoraRa Dez 加载失败：" + loaded.error().display());
  record->code_id = *loaded;

  // 9. Handlers.
  for (const vorara::FunctionEntry& fe : program.program.function_table) {
    record->function_names.insert(fe.name);
    // Every function name is recorded first, but a function without implicit parameters gets no
    // entry, which implicit_arguments reads as nothing to add.
    if (!fe.form_method || fe.implicit_params == 0) continue;
    ImplicitParams implicit;
    if (fe.member_alias) implicit.sender = fe.member_alias->second;
    // The sender uses up one implicit parameter and the form needs another. A count of 1 with a
    // sender gives 1 > 1, no self; 2 with a sender gives 2 > 1, self; 1 without a sender gives 1 >
    // 0, self.
    implicit.self = fe.implicit_params > (implicit.sender ? 1 : 0);
    record->implicit_params[fe.name] = implicit;
  }
  const std::vector<std::string> functions(record->function_names.begin(), record->function_names.end());
  const Json* types = member(&session.project, "types");
  // Stands in as a null value when the project has no "types". It is a named const object so that
  // both arms of the conditionals below are lvalues and no JSON is copied to choose between them.
  const Json no_types;
  const vorara::FormWiring wiring = gather_wiring(session, instance, controls);
  // Where a function starts, for the messages about it: "path：第 N 行：".
  auto where = [&](std::string_view function) {
    // Takes the first debug record of that name; a name with no record falls through to the path
    // alone.
    for (const vorara::FunctionDebugRecord& f : program.program.debug)
      if (f.name == function) return vesk_pal::cat(script_path, "：第 ", f.first_line, " 行：");
    return vesk_pal::cat(script_path, "：");
  };
  auto handlers = vorara::wire_form_handlers(functions, class_name, instance, controls, types ? *types : no_types,
                                             instance_commands(member(&session.project, "forms"), instance), wiring);
  if (!handlers) {
    // The message begins with the function it is about ("Main.btnAdd_clik：…").
    const std::string& text = handlers.error();
    const size_t colon = text.find("：");
    return vesk_pal::fail(where(colon == std::string::npos ? std::string_view() : std::string_view(text).substr(0, colon)) + text);
  }
  for (const vorara::StrayHandler& stray :
       vorara::stray_handlers(functions, class_name, instance, controls, types ? *types : no_types, wiring)) {
    // Skips the class name and the dot: for class Main, "Main.btnAd_click" gives "btnAd_click".
    // Cutting off the object "btnAd" leaves "_click", so the suggestion "btnAdd" becomes
    // "btnAdd_click". This relies on the method starting with the object's name.
    const std::string method = stray.function.substr(class_name.size() + 1);
    std::string hint;
    if (stray.suggestion) hint = vesk_pal::cat("；是不是 ", *stray.suggestion, method.substr(stray.object.size()), "？");
    send_stderr(*session.link, vesk_pal::cat(where(stray.function), stray.function, " 不会被调用：窗体 ", instance,
                                             " 上没有叫 ", stray.object, " 的控件", hint));
  }
  record->handlers = std::move(*handlers);
  record->declared_tools = ai_tool_specs(program.ai_tools);

  // 10–12. The form global, the debug record, and the record in the open-form table: from
  // here on scripts find the form by name, also while its own top-level code runs.
  const auto& globals = program.global_names;
  // The position in global_names is the index module_global_get expects. If the name is absent,
  // form_global stays unset and the initial properties below are skipped.
  if (auto it = std::find(globals.begin(), globals.end(), "<form>"); it != globals.end())
    record->form_global = static_cast<size_t>(it - globals.begin());
  register_module_debug_info(session, m, record->code_id, script_path, program.program.debug);
  // An earlier record under the same instance is replaced here, though it lives on for whoever
  // still holds a handle to it.
  session.open_forms[instance] = record;

  // 13. The top-level code creates the form object.
  if (auto ran = run_module(m, record->code_id); !ran) {
    const std::string text = report_script_error(session, ran.error(), "模块初始化", &m);
    // Takes back the early entry, so that a later lookup by name does not find a form whose
    // top-level code failed.
    session.open_forms.erase(instance);
    return vesk_pal::fail(vesk_pal::cat("窗体 ", instance, " 没有打开：模块初始化出错（", text, "）"));
  }

  // 14. Initial properties; one the form refuses does not stop the others.
  if (initial_properties && initial_properties->is_object() && record->form_global) {
    if (std::optional<Value> form = module_global_get(m, record->code_id, *record->form_global)) {
      for (auto it = initial_properties->begin(); it != initial_properties->end(); ++it) {
        auto hv = json_to_host_value(*it);
        // A property whose JSON does not convert is skipped like one the form refuses.
        if (!hv) continue;
        const Value v = from_host_value(m, std::move(*hv));
        if (auto stored = set_attr(m, *form, it.key(), v); !stored) discard_pyerr(m, stored.error());
        // Releases the reference made for this property whether or not the assignment worked; the
        // form object's own reference is released after the loop.
        value_decref(m.heap, v);
      }
      value_decref(m.heap, *form);
    }
  }
  // 15. Custom controls, tick and creation code.
  VESK_TRY(complete_form_open(session, m, record));
  return FormRecordHandle(record);
}

// An open form wins over a declaration. One that is only declared is opened on the spot, so this
// call can compile and run script code.
vesk_pal::Result<FormRecordHandle> form_record_by_name(HostSession& session, Machine& m, const std::string& name) {
  if (auto it = session.open_forms.find(name); it != session.open_forms.end()) return it->second;
  auto declared = session.form_declarations.find(name);
  if (declared == session.form_declarations.end()) return vesk_pal::fail("工程里没有窗体 " + name);
  // A copy, so that its strings stay valid even if the declarations change while open_form works
  // with the session.
  const FormDeclaration declaration = declared->second;
  auto path = find_module_file(session.search_paths, session.overlay, declaration.module);
  if (!path) return vesk_pal::fail(vesk_pal::cat("找不到窗体 ", name, " 的脚本（", declaration.module, ".py）"));
  return open_form(session, m, declaration.class_name, *path, std::nullopt, nullptr);
}

// Success with no value means the name is no form, or the form has no object to give; an error
// means that finding or opening it failed. Asking for a declared form that is not open opens it.
vesk_pal::Result<std::optional<Value>> form_object_by_name(HostSession& session, Machine& m, const std::string& name) {
  if (!session.form_declarations.contains(name) && !session.open_forms.contains(name)) return std::optional<Value>();
  FormRecordHandle record = VESK_TRY(form_record_by_name(session, m, name));
  if (!record->form_global) return std::optional<Value>();
  return module_global_get(m, record->code_id, *record->form_global);
}

// Looks first at the controls of the form whose code is being debugged, then at open forms, then
// at the other host names. It does not open a form: one that is merely declared gives a host
// object for its name.
std::optional<Value> resolve_debug_name(HostSession& session, Machine& m, uint16_t code_id, const std::string& name) {
  for (const auto& [instance, record] : session.open_forms) {
    // The form's own name is left to the lookup below, so it gives the form even if one of its
    // controls is called the same.
    if (record->code_id != code_id || name == instance) continue;
    for (const auto& [control, type] : record->controls)
      if (control == name) return intern_host_object(m, HostPath{instance, name});
  }
  if (session.open_forms.contains(name)) {
    auto object = form_object_by_name(session, m, name);
    // Two tests: the first for an error, the second for a form without an object. In both cases
    // the host object for the name is used instead.
    if (object && *object) return **object;
    return intern_host_object(m, HostPath{name});
  }
  if (name == "tv" || session.form_declarations.contains(name) || session.object_descriptors.contains(name))
    return intern_host_object(m, HostPath{name});
  return std::nullopt;
}

// Handles paths of one or two names; any other length has no type. A form's name gives "Form" even
// if a descriptor shares it, and a descriptor with an empty type counts as unknown. A path such as
// Main, btnAdd is answered only while Main is open, because the control types come from its
// record.
std::optional<std::string> host_object_type_name(const HostSession& session, const HostPath& path) {
  if (path.size() == 1) {
    if (session.open_forms.contains(path[0]) || session.form_declarations.contains(path[0])) return "Form";
    if (auto it = session.object_descriptors.find(path[0]); it != session.object_descriptors.end()) {
      std::string type = text_of(member(&it->second, "type_name"));
      if (!type.empty()) return type;
    }
    return std::nullopt;
  }
  if (path.size() == 2) {
    auto it = session.open_forms.find(path[0]);
    if (it == session.open_forms.end()) return std::nullopt;
    for (const auto& [name, type] : it->second->controls)
      if (name == path[1]) return type;
  }
  return std::nullopt;
}

}  // namespace vorara_max
