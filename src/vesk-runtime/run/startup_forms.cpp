// The forms of a run before any window exists: an open-form record per project form, the forms
// of their custom-control instances (or the faults that keep a control from working), the
// table of controls bound to device points, and a published bundle's script table.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "platform-hostfs/hostfs.h"
#include "vesk-core/equipment/model.h"
#include "vesk-fm/strict.h"
#include "vesk-metadata/form_checks.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"
#include "vesk-project/settings.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/project_files.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/resources.h"

namespace vesk_runtime {

namespace {

// An unreadable file gives nullopt, while an empty one gives an empty vector, so the two stay
// apart. resource_reader uses this for files that the overlay puts in place of a form's own.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The folder name stands in when the form has no name. open_project_forms opens the form under
// this name and instantiate_controls passes it on as the owner, so both must go through here for
// form_is_open to match them.
std::string form_name(const vesk_project::ProjectForm& form) {
  return form.name.empty() ? form.folder_name : form.name;
}

// One folder a form's relative resources are looked up in, and where that folder lies in a
// published bundle.
struct ResourcePlace {
  std::filesystem::path folder;
  // Empty means the root of the bundle: the lookup key is then the path alone, with no leading
  // slash.
  std::string bundle_prefix;
};

// Gives nullopt for a file that is missing, not a regular file, outside `folder`, or not delivered
// by the size-limited read. Callers treat these alike and try their next place.
std::optional<std::vector<uint8_t>> read_inside(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  // Checked after existence, so a file that is merely absent from one place is passed over without
  // a log line; just an existing file that lies outside is reported.
  if (!really_inside(folder, file)) {
    vesk_platform::log_line("image source " + file.string() + "：经由链接指到工程外面，没有读取");
    return std::nullopt;
  }
  auto bytes = platform_hostfs::read_regular_file(file.string(), vesk_ui::kMaxImageFileBytes);
  if (!bytes) return std::nullopt;
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

// Where a form's relative resources come from: the overlay, the bundle, or the files, trying
// each place in order; the files only within the last place (the project or control folder).
vesk_ui::AssetResolver resource_reader(std::vector<ResourcePlace> places, const vesk_project::PublishBundle* bundle,
                                       const vesk_project::ProjectOverlay* overlay) {
  // The last place is the widest one, so the order of `places` matters. With places P/forms/main
  // and P, the path "../logo.png" is found from the first place as P/forms/logo.png and accepted,
  // because it is held against P and not against the form's own folder.
  const std::filesystem::path confine = places.empty() ? std::filesystem::path() : places.back().folder;
  // The overlay is tested first, so it wins when a bundle is given as well.
  if (overlay) {
    // The reader is kept in the form's state and runs after this function has returned, so it
    // holds copies of the overlay, the places and the confining folder.
    return [overlay = *overlay, places, confine](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      for (const ResourcePlace& place : places) {
        const std::filesystem::path own = place.folder / std::string(path);
        const std::filesystem::path file = vesk_project::resolve_overlay_path(overlay, own);
        // An unchanged path means the overlay has no replacement for this file, and the confined
        // read applies. A replaced path is read directly, since it need not lie under the
        // confining folder. A failed read moves on to the next place.
        if (auto bytes = file == own ? read_inside(confine, own) : read_file(file)) return bytes;
      }
      return std::nullopt;
    };
  }
  if (bundle) {
    // The bundle is captured as a pointer, unlike the overlay, so it must outlive each form state
    // that holds this reader.
    return [bundle, places](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      for (const ResourcePlace& place : places) {
        const std::string& prefix = place.bundle_prefix;
        // With prefix "forms/main" and path "img/a.png" the text to normalize is
        // "forms/main/img/a.png".
        std::string key = vesk_project::normalize_bundle_path(prefix.empty() ? std::string(path)
                                                                             : prefix + "/" + std::string(path));
        if (auto bytes = vesk_project::bundle_read_entry(*bundle, key)) return bytes;
      }
      return std::nullopt;
    };
  }
  // Joining with an absolute path drops the folder on the left, so it is the check in read_inside,
  // not the join, that keeps such a path within the confining folder.
  return [places, confine](std::string_view path) -> std::optional<std::vector<uint8_t>> {
    for (const ResourcePlace& place : places)
      if (auto bytes = read_inside(confine, place.folder / std::string(path))) return bytes;
    return std::nullopt;
  };
}

// A project form's resources: beside its .fm file first, then in the project folder.
std::vector<ResourcePlace> form_resource_places(const vesk_project::Project& project,
                                                const vesk_project::ProjectForm& form) {
  std::vector<ResourcePlace> places;
  for (const std::filesystem::path& folder : vesk_ui::form_resource_folders(form.dir, project.root)) {
    // In a bundle the files keep their place under the project folder.
    const std::filesystem::path relative = folder.lexically_relative(project.root);
    std::string prefix;
    // The prefix stays empty for the project folder itself ("."), for a folder outside it (first
    // part "..") and when no relative path exists. For root /p and folder /p/forms/main it becomes
    // "forms/main". The emptiness test must come first, because begin() of an empty path can't be
    // dereferenced.
    if (!relative.empty() && relative != "." && *relative.begin() != "..") prefix = relative.generic_string();
    places.push_back({folder, std::move(prefix)});
  }
  return places;
}

// Takes over the loaded state and ties it to its resources. Project forms pass the project folder
// here, control instances their own folder.
OpenForm make_open_form(vesk_ui::FormState state, const std::filesystem::path& folder,
                        vesk_ui::AssetResolver reader) {
  auto shared = std::make_shared<vesk_ui::FormState>(std::move(state));
  shared->base_dir = folder.string();
  shared->asset_resolver = std::move(reader);
  shared->assets_confined = true;
  OpenForm form;
  form.state = std::move(shared);
  return form;
}

// Records without a state are skipped. instantiate_controls asks this before it stores a fault, so
// that faults are kept just for owners that have an open form.
bool form_is_open(const std::vector<OpenForm>& forms, std::string_view name) {
  for (const OpenForm& f : forms)
    if (f.state && f.state->name == name) return true;
  return false;
}

// A missing property and a blank one both come back empty, so callers need a single empty() test.
std::string trimmed_text_property(const vesk_fm::FmBody& body, std::string_view key) {
  auto text = vesk_project::fm_prop_text(body.properties, key);
  return text ? std::string(vesk_pal::trim_unicode(*text)) : std::string();
}

// A property the catalogue does not know, or a number or flag written so that it reads as 0 or
// false, is kept and the form still opens; the author learns of it on the error stream and in the
// log, as `fmtool check` reports it.
void warn_unknown_properties(const vesk_project::ProjectForm& form) {
  for (const std::string& problem : vesk_metadata::check_form_properties(form.document)) {
    const std::string line = vesk_pal::cat("窗体 ", form_name(form), "（", form.fm_path.filename().string(), "）", problem);
    vesk_platform::log_line(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

// The result follows the order of project.forms, so an index means the same form in both. One form
// whose layers fail to load ends the whole call with an error, and the forms opened before it are
// dropped; a failing control, by contrast, becomes a fault in instantiate_controls.
vesk_pal::Result<std::vector<OpenForm>> open_project_forms(const vesk_project::Project& project,
                                                           const vesk_ui::Catalog& catalog,
                                                           const vesk_project::PublishBundle* bundle,
                                                           const vesk_project::ProjectOverlay* file_source) {
  std::vector<OpenForm> forms;
  for (const vesk_project::ProjectForm& form : project.forms) {
    const std::string name = form_name(form);
    // Done before loading, so the author sees the property warnings even when the form then fails
    // to open.
    warn_unknown_properties(form);
    auto state = vesk_ui::load_form_layers(catalog, name, form.document);
    if (!state) return vesk_pal::fail("窗体 " + name + " 图层配置无效：" + state.error());
    forms.push_back(make_open_form(std::move(*state), project.root,
                                   resource_reader(form_resource_places(project, form), bundle, file_source)));
  }
  return forms;
}

// Works in two stages: first the instances and errors of all project forms are gathered, from the
// bundle or from the control folders, then each instance is turned into an open form and a
// description. `forms` must already hold the project forms, because faults are stored by looking
// up their owner there. Nothing is returned as a failure: a broken control costs its own form and
// leaves the others working.
void instantiate_controls(const vesk_project::Project& project, const vesk_ui::Catalog& catalog,
                          const vesk_project::PublishBundle* bundle, std::vector<OpenForm>& forms,
                          FaultMaps& faults, Json& descriptions, std::map<std::string, std::string>& scripts) {
  std::vector<vesk_project::ControlInstance> instances;
  std::vector<vesk_project::InstanceError> errors;
  if (bundle) {
    for (const auto& form : project.forms) {
      // Each project form starts with an empty set, so nothing tracked for one form carries over
      // to the next.
      std::set<std::string> in_progress;
      vesk_project::instantiate_published_controls(form_name(form), form.document.body, *bundle,
                                                   in_progress, 0, instances, errors, scripts);
    }
  } else {
    // Built once and shared by all the forms. `scripts` is left untouched on this path; the
    // published path alone passes it on.
    vesk_project::ControlLibrary library;
    library.global_folder = vesk_project::global_control_folder();
    library.project_folder = vesk_project::project_control_folder(project.root);
    vesk_project::load_extension_controls(library, {});
    for (const auto& form : project.forms) {
      std::set<vesk_project::ControlKey> in_progress;
      vesk_project::instantiate_custom_control(form_name(form), form.document.body, library,
                                               in_progress, 0, instances, errors);
    }
  }
  // The owner lookup sees the forms opened so far, including instances appended earlier in this
  // loop, so an owner has to come before the controls it owns for their load faults to be stored.
  for (vesk_project::ControlInstance& instance : instances) {
    auto state = vesk_ui::load_form_layers(catalog, instance.instance_id, instance.document);
    if (!state) {
      if (form_is_open(forms, instance.owner)) faults[instance.owner][instance.object] = "初始化失败：" + state.error();
      // A failed instance gets neither an open form nor a description.
      continue;
    }
    std::string prefix;
    if (bundle) {
      prefix = instance.folder.generic_string();
      // On this platform a backslash is an ordinary character to generic_string, which leaves it
      // in place, whereas the bundle lookup joins prefix and path with "/".
      std::replace(prefix.begin(), prefix.end(), '\\', '/');
    }
    // With a single place, the control's folder is both where resources are searched and the limit
    // they are confined to. The overlay isn't consulted for them.
    forms.push_back(make_open_form(std::move(*state), instance.folder,
                                   resource_reader({{instance.folder, prefix}}, bundle, nullptr)));
    Json d = Json::object();
    // host_form and control_name are the same pair that keys the fault maps, and instance_id is
    // the name the instance's form was loaded under, so the three can be matched up.
    d["host_form"] = instance.owner;
    d["control_name"] = instance.object;
    d["instance_id"] = instance.instance_id;
    d["component"] = instance.component;
    d["source"] = instance.source == vesk_project::ControlSource::Global ? "global" : "project";
    d["class_name"] = instance.root_name;
    d["py_path"] = instance.py_path.string();
    Json props = Json::object();
    for (const auto& [k, v] : instance.comp_props) props[k] = v;
    d["init_props"] = std::move(props);
    descriptions.push_back(std::move(d));
  }
  // Runs after the loop above so that owners which are themselves instances are already open. The
  // line is printed whether or not the owner is open, and a later error for the same owner and
  // object replaces the earlier message.
  for (const vesk_project::InstanceError& e : errors) {
    const std::string line = "[控件故障隔离] " + e.owner + "." + e.object + "（" + e.kind + "）：" + e.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (form_is_open(forms, e.owner)) faults[e.owner][e.object] = e.message;
  }
}

namespace {

// The "property <- object.point" entries of one block; entries without a "." add nothing.
void collect_block_bindings(const vesk_fm::FmBody& block, const std::string& control, const std::string& type,
                            size_t form, bool scene_node, const vesk_ui::Catalog& catalog,
                            std::vector<PointBinding>& out) {
  for (const vesk_fm::FmBinding& b : block.bindings) {
    // The first dot splits the text: "Tank1.level.raw" gives object "Tank1" and point "level.raw".
    const size_t dot = b.source.find('.');
    if (dot == std::string::npos) continue;
    PointBinding row;
    row.control = control;
    // A name the catalogue can't map for this type is kept as written, so the row isn't lost.
    row.property = catalog.canonical_property_name(type, b.target).value_or(b.target);
    row.object = std::string(vesk_pal::trim_unicode(std::string_view(b.source).substr(0, dot)));
    row.point = std::string(vesk_pal::trim_unicode(std::string_view(b.source).substr(dot + 1)));
    row.form = form;
    row.scene_node = scene_node;
    out.push_back(std::move(row));
  }
}

// Depth first, parents before children; below a Scene3D every node is a scene node, whose
// bindings set the node's states rather than control properties.
void collect_tree_bindings(const vesk_fm::FmBody& tree, size_t form, bool in_scene, const vesk_ui::Catalog& catalog,
                           std::vector<PointBinding>& out) {
  for (const vesk_fm::FmNode& node : tree.children) {
    // Aliases are resolved before the comparisons below, which know just the names "Part",
    // "Device" and "Scene3D".
    const std::string type = catalog.resolve_alias(node.kind);
    collect_block_bindings(node.body, node.name, type, form, in_scene, catalog, out);
    const std::string object = trimmed_text_property(node.body, "object");
    // An object on a Part or Device stands for a fixed set of bindings, added beside the written
    // ones. A Device named pump with object "P1" yields three rows, pump.state from P1.state and
    // likewise value and unit; a Part yields five.
    if (!object.empty() && (type == "Part" || type == "Device")) {
      const bool part = type == "Part";
      static const char* const kPartPoints[] = {"state", "value", "running", "fault", "alarm"};
      static const char* const kDevicePoints[] = {"state", "value", "unit"};
      // The count and the lookup below choose by the same flag; they must stay paired, or the
      // shorter table would be read past its end.
      const size_t n = part ? std::size(kPartPoints) : std::size(kDevicePoints);
      for (size_t i = 0; i < n; ++i) {
        const char* point = part ? kPartPoints[i] : kDevicePoints[i];
        PointBinding row;
        row.control = node.name;
        row.property = row.point = point;
        row.object = object;
        row.form = form;
        row.part = part;
        row.scene_node = in_scene;
        out.push_back(std::move(row));
      }
    }
    // Once set, the flag holds for the whole subtree. The Scene3D node itself was collected with
    // the old value, so its own bindings still count as control properties unless it sits in
    // another scene.
    collect_tree_bindings(node.body, form, in_scene || type == "Scene3D", catalog, out);
  }
}

}  // namespace

// Appends to `out` and stamps `form` on each row, so the rows of many forms can share one table.
// An empty form_name leaves out the form's own entries.
void collect_point_bindings(const vesk_fm::FmBody& tree, size_t form, const vesk_ui::Catalog& catalog,
                            std::vector<PointBinding>& out, std::string_view form_name) {
  // The form's own entries bind its window-level properties (title, topmost…).
  if (!form_name.empty()) collect_block_bindings(tree, std::string(form_name), "Form", form, false, catalog, out);
  collect_tree_bindings(tree, form, false, catalog, out);
}

namespace {

// "object.point" of a binding or a Trend series source, checked against the objects file: the
// control would show its default for good (a Trend, no line), and the author would not hear why.
std::optional<std::string> unknown_point(const vesk_core::ObjectModel& model, std::string_view text) {
  // nullopt means there is nothing to report: the text has no dot, or it names a known object and
  // point. A string is the problem to show.
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string object(vesk_pal::trim_unicode(text.substr(0, dot)));
  const std::string point(vesk_pal::trim_unicode(text.substr(dot + 1)));
  if (model.equipment.contains(object)) return std::nullopt;  // its points are its devices'
  auto found = model.comm_objects.find(object);
  if (found == model.comm_objects.end()) {
    std::vector<std::string_view> names;
    for (const auto& [name, o] : model.comm_objects) names.push_back(name);
    for (const auto& [name, e] : model.equipment) names.push_back(name);
    // With no names at all there is nothing to suggest, so the message ends after the object.
    if (names.empty()) return vesk_pal::cat("objects.fm 里没有对象 ", object);
    return vesk_pal::cat("objects.fm 里没有对象 ", object, vesk_fm::fields_suggestion(object, names));
  }
  if (found->second.points.contains(point)) return std::nullopt;
  std::vector<std::string_view> points;
  for (const auto& [name, p] : found->second.points) points.push_back(name);
  if (points.empty()) return vesk_pal::cat(object, " 没有点位 ", point);
  return vesk_pal::cat(object, " 没有点位 ", point, vesk_fm::fields_suggestion(point, points));
}

// Reports the bindings and series sources of one block, then goes down into its children under
// their own names, with the same `where`.
void warn_block_points(const vesk_core::ObjectModel& model, const std::string& where, const std::string& control,
                       const vesk_fm::FmBody& body) {
  auto warn = [&](size_t line, const std::string& what, const std::string& problem) {
    const std::string text = vesk_pal::cat(where, "第 ", line + 1, " 行：", what, "：", problem);
    vesk_platform::log_line(text);
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  for (const vesk_fm::FmBinding& b : body.bindings)
    if (auto problem = unknown_point(model, b.source))
      warn(b.line, vesk_pal::cat(control, ".", b.target, " <- ", vesk_pal::trim_unicode(b.source)), *problem);
  for (const vesk_fm::FmProperty& p : body.properties) {
    // Only a `series` written as a block has items to look into; within them, a source that is
    // empty or not a literal is passed over.
    if (p.name != "series" || !p.value.is_block()) continue;
    for (const vesk_fm::FmItem& series : p.value.items)
      for (const vesk_fm::FmProperty& f : series.fields)
        if (f.name == "source" && f.value.is_literal() && !f.value.text().empty())
          if (auto problem = unknown_point(model, f.value.text()))
            warn(f.line, vesk_pal::cat(control, " 的系列 ", series.title, " 的 source = \"", f.value.text(), "\""), *problem);
  }
  for (const vesk_fm::FmNode& child : body.children) warn_block_points(model, where, child.name, child.body);
}

}  // namespace

// Covers the project forms' documents. It only reports: the run goes on whatever it finds.
void warn_unknown_points(const vesk_project::Project& project, const vesk_core::ObjectModel& model) {
  for (const vesk_project::ProjectForm& form : project.forms) {
    const std::string where = vesk_pal::cat("窗体 ", form_name(form), "（", form.fm_path.filename().string(), "）");
    warn_block_points(model, where, form_name(form), form.document.body);
  }
}

// Maps module names to bundle paths: "forms/main/main.py" is entered as "main". The folders aren't
// part of the name, so of two files with the same name the one later in the index stays.
Json bundle_script_table(const vesk_project::PublishBundle& bundle) {
  Json modules = Json::object();
  for (const auto& [path, entry] : bundle.index) {
    if (entry.kind != vesk_project::EntryKind::Text || !path.ends_with(".py")) continue;
    if (!path.starts_with("scripts/") && !path.starts_with("forms/") && !path.starts_with("objects/"))
      continue;
    // The folder prefixes tested above contain a slash, so rfind finds one; the ".py" test
    // likewise guarantees the three characters cut off next.
    std::string name = path.substr(path.rfind('/') + 1);
    name.resize(name.size() - 3);
    modules[name] = path;
  }
  Json table = Json::object();
  table["modules"] = std::move(modules);
  table["startup"] = "scripts/startup.py";
  table["source"] = true;
  return table;
}

}  // namespace vesk_runtime
