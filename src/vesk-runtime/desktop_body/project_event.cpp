// The project description that answers the host's "ready": paths, forms, control types with
// their behaviours and Chinese names, objects, breakpoints, unsaved texts and what this build
// offers.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vesk-core/equipment/model.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-metadata/names.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/runtime_info.h"
#include "vesk-ui/form.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"
#include "vesk3d/scene/compile.h"

namespace vesk_runtime {

namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& p) { return p.string(); }

// The file name up to its last "." unless that dot leads the name.
std::string module_stem(const fs::path& script) {
  const std::string name = script.filename().string();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

template <class Map>
Json sorted_object(const Map& entries) {
  Json out = Json::object();
  for (const auto& [k, v] : entries) out[k] = v;
  return out;
}

Json control_type_info(const vesk_metadata::ComponentType& type) {
  const auto properties = vesk_metadata::metadata_type_properties(type.name);
  Json checked = Json::array(), names = Json::array(), writable = Json::array();
  std::set<std::string> effective;
  for (const vesk_metadata::PropertyDef* p : properties) {
    if (p->checked_write) checked.push_back(p->name);
    names.push_back(p->name);
    if (p->writable) writable.push_back(p->name);
    effective.insert(p->name);
  }
  std::map<std::string, std::string> behaviors;
  std::vector<std::string> behavior_order;
  for (const vesk_metadata::EventDef* e : vesk_metadata::metadata_type_events(type.name)) {
    const std::string b = vesk_metadata::event_behavior_name(e->name);
    if (behaviors.emplace(b, "on_" + b).second) behavior_order.push_back(b);
  }
  std::map<std::string, uint64_t> form_behaviors;
  for (const vesk_metadata::BehaviorDef* b : vesk_metadata::metadata_type_behaviors(type.name)) {
    if (!form_behaviors.count(b->name)) behavior_order.push_back(b->name);
    form_behaviors[b->name] = b->interval_ms.value_or(0);
  }
  Json methods = Json::array();
  std::map<std::string, Json> params;
  for (const vesk_metadata::MethodDef* m : vesk_metadata::metadata_type_methods(type.name)) {
    methods.push_back(m->name);
    params[m->name] = m->params;
  }
  std::map<std::string, std::string> behavior_aliases;
  const auto& events_zh = vesk_metadata::name_tables().events;
  for (const std::string& b : behavior_order) {
    const std::string_view key = std::string_view(b).substr(b.rfind("on_", 0) == 0 ? 3 : 0);
    for (const auto& [event, zh] : events_zh)
      if (event == key) behavior_aliases[zh] = b;
  }
  Json info = Json::object();
  info["checked_writes"] = type.checked_writes;
  info["checked_write_properties"] = std::move(checked);
  info["properties"] = std::move(names);
  info["writable"] = std::move(writable);
  info["behaviors"] = sorted_object(behaviors);
  info["form_behaviors"] = sorted_object(form_behaviors);
  info["methods"] = std::move(methods);
  info["aliases"] = sorted_object(vesk_metadata::metadata_property_names_zh(type.name));
  info["behavior_aliases"] = sorted_object(behavior_aliases);
  info["method_aliases"] = sorted_object(vesk_metadata::metadata_method_names_zh(type.name));
  info["method_params"] = sorted_object(params);
  return info;
}

Json type_infos() {
  const auto& catalog = vesk_metadata::component_catalog();
  std::map<std::string, const vesk_metadata::ComponentType*> sorted;
  for (const auto& [name, type] : catalog.types) sorted[name] = &type;
  Json out = Json::object();
  for (const auto& [name, type] : sorted) out[name] = control_type_info(*type);
  return out;
}

Json chinese_methods() {
  Json out = Json::array();
  for (const auto& [en, zh] : vesk_metadata::name_tables().methods) {
    if (en.find('.') != std::string::npos && en.rfind("Form.", 0) != 0 && en.rfind("Application.", 0) != 0) continue;
    out.push_back(Json::array({en, zh}));
  }
  return out;
}

Json object_descriptions(const vesk_core::ObjectModel& model) {
  Json out = Json::array();
  for (const auto& [name, object] : model.comm_objects) {
    Json points = Json::array();
    for (const auto& [point, _] : object.points) points.push_back(point);
    Json d = Json::object();
    d["name"] = name;
    d["type_name"] = object.type;
    d["points"] = std::move(points);
    d["actions"] = Json::array();
    out.push_back(std::move(d));
  }
  for (const auto& [name, equipment] : model.equipment) {
    Json actions = Json::array();
    for (const auto& a : equipment.actions) actions.push_back(a.name);
    Json d = Json::object();
    d["name"] = name;
    d["type_name"] = "Equipment";
    d["points"] = Json::array({"state", "value", "running", "fault", "alarm", "previous_state", "name",
                               "description", "kind", "unit", "process", "upstream", "downstream", "actions"});
    d["actions"] = std::move(actions);
    out.push_back(std::move(d));
  }
  return out;
}

// Every ".py" below the overlay folder; links to folders are not followed, so a loop of links
// cannot keep the answer to "ready" from coming.
void walk_overlay(const fs::path& folder, const fs::path& rel, const fs::path& root,
                  std::map<std::string, std::string>& out) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      walk_overlay(p, rel / p.filename(), root, out);
    } else if (p.extension() == ".py") {
      std::ifstream in(p, std::ios::binary);
      if (!in) continue;
      std::ostringstream text;
      text << in.rdbuf();
      std::string s = text.str();
      if (!vesk_pal::is_valid_utf8(s)) continue;
      out[path_text(root / rel / p.filename())] = std::move(s);
    }
  }
}

// The distinct command names of the form's MenuBar items, one list for the whole form: each at
// its first place, depth first in document order.
void collect_menu_commands(const vesk_ui::Catalog& catalog, const vesk_fm::FmBody& tree,
                           std::vector<std::string>& out) {
  for (const vesk_fm::FmNode& node : tree.children) {
    if (vesk_metadata::metadata_resolve_alias(node.kind) == "MenuBar") {
      const vesk_ui::ControlNode bar = vesk_ui::build_control(catalog, "MenuBar", node.name, node.body, node.line + 1);
      vesk_ui::menu_item_commands_collect(vesk_ui::menu_items_from_value(vesk_ui::prop_resolved(bar, catalog, "items")),
                                          out);
    }
    collect_menu_commands(catalog, node.body, out);
  }
}

}  // namespace

Json build_project_event(const DesktopBody& body, const vesk_project::Project& project) {
  Json e = Json::object();
  e["root"] = path_text(project.root);
  e["startup"] = path_text(project.startup_script);
  Json paths = Json::array({path_text(project.root / "scripts")});
  for (const auto& f : project.forms) paths.push_back(path_text(f.dir));
  paths.push_back(path_text(project.root / "objects"));
  e["paths"] = std::move(paths);
  Json forms = Json::array();
  for (const auto& f : project.forms) {
    Json entry = Json::object();
    entry["instance"] = f.name.empty() ? f.folder_name : f.name;
    entry["class_name"] = f.name;
    entry["module"] = module_stem(f.py_path);
    std::vector<std::string> commands;
    collect_menu_commands(*body.catalogue, f.document.body, commands);
    entry["commands"] = commands;
    forms.push_back(std::move(entry));
  }
  e["forms"] = std::move(forms);
  e["types"] = type_infos();
  e["methods_zh"] = chinese_methods();
  if (body.objects) {
    std::lock_guard lock(body.objects->mutex);
    e["objects"] = object_descriptions(body.objects->model);
  } else {
    e["objects"] = Json::array();
  }
  Json breakpoints = Json::array();
  for (const auto& f : project.forms) {
    if (f.breakpoints.empty()) continue;
    Json b = Json::object();
    b["path"] = path_text(f.py_path);
    b["lines"] = f.breakpoints;
    breakpoints.push_back(std::move(b));
  }
  e["breakpoints"] = std::move(breakpoints);
  e["debug"] = body.link_attached;
  std::map<std::string, std::string> overlay;
  const BodyRun* run = body.run.get();
  if (run && run->options.file_source)
    walk_overlay(run->options.file_source->overlay_dir, {}, run->options.file_source->project_dir, overlay);
  if (run) {
    // A published program's control scripts exist only inside its bundle: the host reads each
    // one under the bundle path its control's "py_path" names, never from the disk.
    for (const auto& [path, text] : run->component_scripts) overlay[path] = text;
    for (const auto& [path, text] : run->overlay_texts) overlay[path_text(path)] = text;
  }
  e["overlay"] = sorted_object(overlay);
  e["kind"] = "event";
  e["type"] = "project";
  Json vorara = Json::object(), scenes = Json::object();
  const auto files = run_scene_file_source(run ? run->bundle : nullptr, project.root);
  for (const auto& f : project.forms) {
    const std::string instance = f.name.empty() ? f.folder_name : f.name;
    Json ports = Json::object(), devices = Json::object();
    vorara_port_descriptions(project, f, f.document.body, ports);
    scene3d_device_descriptions(*files, f.document.body, devices);
    if (!ports.empty()) vorara[instance] = std::move(ports);
    if (!devices.empty()) scenes[instance] = std::move(devices);
  }
  e["vorara"] = std::move(vorara);
  e["vesk3d"] = std::move(scenes);
  Json rt = Json::object();
  rt["available_modules"] = 14143;
  rt["available_features"] = runtime_feature_list();
  rt["authoritative_host"] = true;
  e["veskrt"] = std::move(rt);
  // A run given its own data folder keeps the scripts' data there too, not in the project.
  if (run && run->options.data_folder) e["data_dir"] = path_text(*run->options.data_folder / ".tolva_data");
  if (run && !run->bundle_scripts.is_null()) e["bundle"] = run->bundle_scripts;
  if (run && !run->component_instances.empty()) e["custom_controls"] = run->component_instances;
  return e;
}

}  // namespace vesk_runtime
