// The control library: scanning both `comp` folders, the checks across controls, resolution of
// references, and instantiation of `CustomControl` blocks from the folders on disk.
#include "vesk-project/control_library.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "control_files.h"
#include "platform-pe/pe_resources.h"
#include "vesk-pal/clock.h"
#include "vesk-pal/text.h"

namespace vesk_project {

namespace fs = std::filesystem;
using Category = DiagnosticCategory;
using Severity = DiagnosticSeverity;

namespace {

// Stamps a finding with the name, source and fm_path of the report it concerns. The result is only
// returned; the caller decides when it joins the report's diagnostics.
ControlDiagnostic make_diagnostic(const ControlReport& report, std::string message,
                                  std::string hint, Category category, Severity severity,
                                  std::optional<uint32_t> line) {
  ControlDiagnostic d;
  d.control = report.name;
  d.source = report.source;
  d.message = std::move(message);
  d.hint = std::move(hint);
  d.category = category;
  d.severity = severity;
  d.path = report.fm_path;
  // Without a line, the position fields keep their defaults; column 1 is set only together with a
  // line.
  if (line) {
    d.line = *line;
    d.column = 1;
  }
  return d;
}

// Looks at check diagnostics alone. Runtime diagnostics are kept in their own list, so they do not
// make dependents fail in load_extension_controls.
bool has_error(const ControlReport& report) {
  return std::any_of(report.diagnostics.begin(), report.diagnostics.end(),
                     [](const ControlDiagnostic& d) { return d.severity == Severity::Error; });
}

std::string_view source_word(ControlSource source) {
  return source == ControlSource::Global ? "全局" : "工程";
}

std::optional<std::string> prop_text_ci(const vesk_fm::FmBody& body, std::string_view key) {
  for (const auto& p : body.properties) {
    if (!vesk_pal::ascii_iequals(p.name, key)) continue;
    // The first property with a matching name decides: if it holds a block, the result is empty
    // even when a later property of that name holds text.
    if (p.value.is_block()) return std::nullopt;
    return p.value.text();
  }
  return std::nullopt;
}

std::string names_joined(const std::vector<ControlKey>& keys) {
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k.name);
  return vesk_pal::join(names, " -> ");
}

}  // namespace

std::optional<fs::path> global_control_folder() {
  if (const char* env = std::getenv("TOLVA_GLOBAL_COMP_DIR")) {
    const std::string_view text = env;
    // A value that is not valid UTF-8 or is blank counts as unset, and the lookup goes on to the
    // executable's folder.
    if (vesk_pal::is_valid_utf8(text)) {
      const auto trimmed = vesk_pal::trim_unicode(text);
      if (!trimmed.empty()) return fs::path(std::string(trimmed));
    }
  }
  const fs::path self = platform_pe::running_executable_path();
  if (self.empty() || !self.has_parent_path()) return std::nullopt;
  return self.parent_path() / "comp";
}

fs::path project_control_folder(const fs::path& project_folder) {
  return project_folder / "comp";
}

void scan_control_folder(ControlLibrary& library, ControlSource source, const fs::path& folder,
                         const ControlOverlay& overlay) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be opened is no error; it just contributes no controls.
  if (ec) return;
  std::vector<fs::path> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Has its own error code, so an entry whose status cannot be read is skipped without ending
    // the walk. The status follows symbolic links, so a link to a directory counts as a control
    // folder.
    std::error_code type_ec;
    const auto status = fs::status(it->path(), type_ec);
    if (!type_ec && fs::is_directory(status)) folders.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the order of checks the same from run to run.
  std::sort(folders.begin(), folders.end());
  for (const auto& f : folders) {
    ControlReport report = check_extension_control(f, source, library.limits, overlay);
    // The key copies the name before the report is moved into the registry. Key and report
    // therefore agree on name and source, and later steps rebuild keys from reports.
    ControlKey key{report.name, source};
    library.registry.insert_or_assign(std::move(key), std::move(report));
  }
}

// Both result fields matter: a report without a message is a plain hit, a report with a message is
// a usable but ambiguous hit, and no report comes with a message saying why. The report pointer
// refers into `registry` and lasts only as long as that entry.
ControlResolution resolve_control(const std::map<ControlKey, ControlReport>& registry,
                                  std::string_view name, ControlSource source) {
  auto find = [&](ControlSource s) -> const ControlReport* {
    auto it = registry.find(ControlKey{std::string(name), s});
    return it == registry.end() ? nullptr : &it->second;
  };
  // With no source given, the project control wins over a global one of the same name. An explicit
  // source is never replaced by the other one.
  if (source == ControlSource::Unspecified) {
    const ControlReport* project = find(ControlSource::Project);
    const ControlReport* global = find(ControlSource::Global);
    if (project && global)
      return {project, "工程与全局同时存在同名控件 `" + std::string(name) +
                           "`，因未指定来源已默认选用工程控件"};
    if (project) return {project, std::nullopt};
    if (global) return {global, std::nullopt};
    return {nullptr,
            "未找到依赖控件 `" + std::string(name) + "`（全局和工程 comp 目录中均不存在）"};
  }
  if (const ControlReport* r = find(source)) return {r, std::nullopt};
  return {nullptr,
          "未找到" + std::string(source_word(source)) + "控件 `" + std::string(name) + "`"};
}

// Depth-first search. `path` is the chain from the start to `key`, with `key` as its last element,
// and `visited` holds what was reached from this start. The caller must seed both with the start
// key.
std::optional<std::string> find_control_cycle(const ControlKey& key, const ControlEdges& edges,
                                              std::vector<ControlKey>& path,
                                              std::set<ControlKey>& visited, uint64_t max_nesting) {
  // The path counts the start too: with max_nesting 2, A -> B passes and A -> B -> C is refused.
  // This also bounds the recursion.
  if (path.size() > max_nesting)
    return vesk_pal::cat("控件嵌套深度超过上限（>", max_nesting, "）：", names_joined(path));
  auto it = edges.find(key);
  if (it == edges.end()) return std::nullopt;
  for (const auto& [target, line] : it->second) {
    (void)line;
    // The path must be searched before `visited` is consulted: whatever is on the path has been
    // visited as well, so the other order would miss cycles.
    auto on_path = std::find(path.begin(), path.end(), target);
    if (on_path != path.end()) {
      // The lead-in is cut off: with path A, B, C and an edge from C to B, the message shows B ->
      // C -> B.
      std::vector<ControlKey> cycle(on_path, path.end());
      cycle.push_back(target);
      return "检测到循环控件依赖：" + names_joined(cycle);
    }
    // A dependency shared by several controls is walked once for each start, which keeps the
    // search from repeating whole subtrees.
    if (visited.insert(target).second) {
      path.push_back(target);
      auto found = find_control_cycle(target, edges, path, visited, max_nesting);
      path.pop_back();
      if (found) return found;
    }
  }
  return std::nullopt;
}

LibrarySummary load_extension_controls(ControlLibrary& library, const ControlOverlay& overlay) {
  const uint64_t start = vesk_pal::elapsed_micros();

  // Runtime diagnostics come from outside the folder check, so clearing the registry would lose
  // them. They are set aside here and given back after the scan to controls that still exist;
  // those of vanished controls are dropped.
  std::map<ControlKey, std::vector<ControlDiagnostic>> kept;
  for (auto& [key, report] : library.registry)
    if (!report.runtime_diagnostics.empty()) kept.emplace(key, report.runtime_diagnostics);
  library.registry.clear();

  if (library.global_folder)
    scan_control_folder(library, ControlSource::Global, *library.global_folder, overlay);
  if (library.project_folder)
    scan_control_folder(library, ControlSource::Project, *library.project_folder, overlay);
  auto& registry = library.registry;
  for (auto& [key, diagnostics] : kept) {
    auto it = registry.find(key);
    if (it != registry.end()) it->second.runtime_diagnostics = std::move(diagnostics);
  }

  // Names that differ only in ASCII case within one source.
  std::map<std::pair<std::string, ControlSource>, std::vector<ControlKey>> groups;
  // The source is part of the group key: Button and button in the project folder clash, while the
  // same pair split between global and project does not.
  for (const auto& [key, report] : registry)
    groups[{vesk_pal::ascii_lower(key.name), key.source}].push_back(key);
  for (const auto& [group_key, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<std::string> member_names;
    for (const auto& m : members) member_names.push_back(m.name);
    const std::string names = vesk_pal::join(member_names, " / ");
    // Each member gets the error, since nothing tells which of them was meant.
    for (const auto& m : members) {
      ControlReport& r = registry.at(m);
      ControlDiagnostic d = make_diagnostic(r, "同来源下存在大小写冲突的控件名：" + names,
                                            "重命名其中一个控件目录避免大小写冲突",
                                            Category::Conflict, Severity::Error, std::nullopt);
      // The conflict lies in the folder's name, so the diagnostic points there and not at the form
      // file.
      d.path = r.folder;
      r.diagnostics.push_back(std::move(d));
    }
  }

  // Dependencies, then cycles and nesting depth over the edges they give.
  std::map<ControlKey, std::vector<ControlDiagnostic>> added;
  // Edges hold resolved targets only, so every target is a registry key and the `registry.at`
  // lookups further down cannot fail.
  ControlEdges edges;
  for (const auto& [key, report] : registry) {
    // A report without a definition has no known dependencies and gets no outgoing edges, but
    // others may still depend on it.
    if (!report.definition) continue;
    for (const auto& dep : report.definition->dependencies) {
      const ControlResolution found = resolve_control(registry, dep.component, dep.source);
      if (!found.report) {
        added[key].push_back(
            make_diagnostic(report, *found.message,
                            "安装或创建依赖控件 `" + dep.component + "` 到全局或工程 comp 目录",
                            Category::Dependency, Severity::Error, dep.line));
        continue;
      }
      // A message beside a found report means both sources have the name. That is only a warning,
      // and the edge is still recorded.
      if (found.message) {
        added[key].push_back(
            make_diagnostic(report, *found.message,
                            "在 CustomControl 中显式指定 source = \"project\" 或 \"global\"",
                            Category::Dependency, Severity::Warning, dep.line));
      }
      // Uses the source of the control found, because dep.source may be Unspecified, which is not
      // a source the scan registers.
      edges[key].emplace_back(ControlKey{found.report->name, found.report->source}, dep.line);
    }
  }
  for (const auto& [key, report] : registry) {
    // Seeding the path with the control itself lets a direct self-reference show up as A -> A.
    std::vector<ControlKey> path{key};
    std::set<ControlKey> visited{key};
    if (auto message = find_control_cycle(key, edges, path, visited, library.limits.max_nest_depth))
      added[key].push_back(make_diagnostic(report, *message, "打破控件之间的循环嵌套或减少嵌套层数",
                                           Category::Dependency, Severity::Error, std::nullopt));
  }
  // These findings must be merged before the loop below, because has_error reads only the reports'
  // own diagnostics.
  for (auto& [key, diagnostics] : added) {
    auto& target = registry.at(key).diagnostics;
    target.insert(target.end(), diagnostics.begin(), diagnostics.end());
  }

  // A failure spreads to every control that depends on a failed one, a pass at a time.
  for (;;) {
    // Findings are applied after the registry has been walked, so a pass sees only failures from
    // earlier ones. If A needs B and B needs C, which failed, the first pass marks B, the second
    // A, and the third is empty and ends the loop. It must end, as a marked control is skipped
    // from then on.
    std::vector<std::pair<ControlKey, ControlDiagnostic>> pass;
    for (const auto& [key, report] : registry) {
      auto e = edges.find(key);
      if (e == edges.end() || has_error(report)) continue;
      for (const auto& [target_key, line] : e->second) {
        const ControlReport& target = registry.at(target_key);
        if (!has_error(target)) continue;
        pass.emplace_back(
            key, make_diagnostic(report,
                                 "依赖的控件 " + target.name + "（" +
                                     std::string(source_word(target.source)) + "）处于不可用状态",
                                 "先修复依赖控件 " + target.name + " 后重新检查",
                                 Category::Dependency, Severity::Error, line));
        // One failed dependency is enough; naming the first avoids a message for each.
        break;
      }
    }
    if (pass.empty()) break;
    for (auto& [key, d] : pass) registry.at(key).diagnostics.push_back(std::move(d));
  }

  LibrarySummary summary;
  for (auto& [key, report] : registry) {
    // Status is derived last, when the conflict, dependency and spreading steps have added all
    // their diagnostics. instantiate_within relies on it.
    report.status = control_status_of(report.diagnostics, !report.runtime_diagnostics.empty());
    ++summary.total;
    // A control with any other status is counted only in the total, so the three counts need not
    // add up to it.
    if (report.status == ControlStatus::Ok) ++summary.ok;
    if (report.status == ControlStatus::Warning) ++summary.warning;
    if (report.status == ControlStatus::LoadFailed) ++summary.failed;
  }
  const uint64_t end = vesk_pal::elapsed_micros();
  // Guards the unsigned subtraction, which would wrap to a huge value if the end were not later
  // than the start.
  const uint64_t micros = end > start ? end - start : 0;
  // 2345678 microseconds become 2 seconds and 345678000 nanoseconds; the remainder stays below
  // 1000000, so the product fits 32 bits.
  summary.elapsed_seconds = int64_t(micros / 1000000);
  summary.elapsed_nanos = uint32_t(micros % 1000000 * 1000);
  library.summary = summary;
  return summary;
}

// Picks the one finding to show: a runtime failure first, then the first error, then whatever
// comes first. The pointer refers into the report and is invalid once its lists change.
const ControlDiagnostic* primary_diagnostic(const ControlReport& report) {
  if (!report.runtime_diagnostics.empty()) return &report.runtime_diagnostics.front();
  for (const auto& d : report.diagnostics)
    if (d.severity == Severity::Error) return &d;
  if (!report.diagnostics.empty()) return &report.diagnostics.front();
  return nullptr;
}

std::string custom_control_component(const vesk_fm::FmBody& body) {
  // A missing property and a blank one both give "", which instantiate_within reports as a missing
  // component.
  return std::string(vesk_pal::trim_unicode(prop_text_ci(body, "component").value_or("")));
}

ControlSource custom_control_source(const vesk_fm::FmBody& body) {
  return parse_control_source(prop_text_ci(body, "source"));
}

std::map<std::string, nlohmann::ordered_json> parse_comp_props(const vesk_fm::FmBody& body) {
  std::map<std::string, nlohmann::ordered_json> out;
  const auto text = prop_text_ci(body, "comp_props");
  if (!text) return out;
  // Parsing runs with exceptions off, so malformed text yields a discarded value. Malformed text,
  // a non-object and an absent property all end in an empty map.
  auto value = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return out;
  for (auto& [key, member] : value.items()) out.insert_or_assign(key, member);
  return out;
}

namespace {

// `blocks` counts the ordinary blocks the walk is inside within one document: controls inside
// containers meet the same limit as controls inside controls, so that no form, however deeply
// its blocks nest, takes the walk deeper than that.
void instantiate_within(const std::string& owner, const vesk_fm::FmBody& body, const ControlLibrary& library,
                        std::set<ControlKey>& in_progress, uint64_t depth, uint64_t blocks,
                        std::vector<ControlInstance>& instances, std::vector<InstanceError>& errors) {
  for (const auto& block : body.children) {
    if (block.kind != "CustomControl") {
      // An ordinary block matters only for the controls inside it, so one without children is
      // passed over before the limit is tested.
      if (block.body.children.empty()) continue;
      if (blocks >= library.limits.max_nest_depth) {
        errors.push_back({owner, block.name, "",
                          vesk_pal::cat("控件嵌套深度超过上限（", library.limits.max_nest_depth, "）"), block.kind});
        continue;
      }
      // Owner and depth stay the same, since a container is no control: controls inside it belong
      // to the same owner as those beside it.
      instantiate_within(owner, block.body, library, in_progress, depth, blocks + 1, instances, errors);
      continue;
    }
    const std::string component = custom_control_component(block.body);
    auto error = [&](std::string message) {
      errors.push_back({owner, block.name, component, std::move(message)});
    };
    if (component.empty()) {
      error("缺少 component 属性");
      continue;
    }
    // `depth` counts enclosing controls: with a limit of 3 and a start at 0, depths 0, 1 and 2 are
    // instantiated and a control at depth 3 is refused. As with the other errors here, only this
    // block is skipped and its siblings go on.
    if (depth >= library.limits.max_nest_depth) {
      error(vesk_pal::cat("扩展控件嵌套深度超过上限（", library.limits.max_nest_depth, "）"));
      continue;
    }
    const ControlResolution found =
        resolve_control(library.registry, component, custom_control_source(block.body));
    if (!found.report) {
      error(*found.message);
      continue;
    }
    const ControlReport& report = *found.report;
    // Needs the statuses set by load_extension_controls. Warnings do not block a control; for any
    // other status the primary diagnostic supplies the cause.
    if (report.status != ControlStatus::Ok && report.status != ControlStatus::Warning) {
      const ControlDiagnostic* primary = primary_diagnostic(report);
      error("控件状态不可用（" + std::string(control_status_text(report.status)) + "）：" +
            (primary ? primary->message : std::string(control_status_text(report.status))));
      continue;
    }
    const ControlKey key{report.name, report.source};
    // Holds only the controls enclosing this one, so the same control may appear twice side by
    // side but not inside itself. The library check does not make this needless, because the form
    // is read afresh and may now contain a cycle.
    if (in_progress.count(key)) {
      error("检测到循环控件嵌套，已阻止实例化");
      continue;
    }
    // The file may have changed since the check: it is read again within the same limit.
    auto text = read_text_limited(report.fm_path, library.limits.max_file_bytes, {});
    if (!text) {
      error("读取 " + report.fm_path.string() + " 失败：" + text.error().reason);
      continue;
    }
    auto document = vesk_fm::fm_parse_document(*text);
    if (!document) {
      error("解析 FM 失败：" + document.error());
      continue;
    }
    in_progress.insert(key);
    ControlInstance instance;
    instance.owner = owner;
    instance.object = block.name;
    // Ids grow along the nesting: block btn in main becomes main__btn, and block ok inside that
    // control becomes main__btn__ok.
    instance.instance_id = owner + "__" + block.name;
    instance.component = report.name;
    instance.source = report.source;
    instance.folder = report.folder;
    instance.fm_path = report.fm_path;
    instance.py_path = report.py_path;
    instance.root_name = report.definition && !report.definition->name.empty()
                             ? report.definition->name
                             : report.name;
    instance.comp_props = parse_comp_props(block.body);
    // The nested form is a new document, so its block count restarts at 0 while the control depth
    // grows by one. Errors inside it are recorded, but this instance is still added.
    instantiate_within(instance.instance_id, document->body, library, in_progress, depth + 1, 0, instances, errors);
    // Erased once the subtree is done, so that a later sibling can use the same control.
    in_progress.erase(key);
    // Moved only now, because the recursion above reads the document's body.
    instance.document = std::move(document).value();
    // Inner instances are appended before the one that contains them, so the list runs from the
    // inside out.
    instances.push_back(std::move(instance));
  }
}

}  // namespace

// Appends to both lists without clearing them. The caller supplies the controls already being
// instantiated and the depth; keys added to `in_progress` on the way are removed again.
void instantiate_custom_control(const std::string& owner, const vesk_fm::FmBody& body,
                                const ControlLibrary& library, std::set<ControlKey>& in_progress,
                                uint64_t depth, std::vector<ControlInstance>& instances,
                                std::vector<InstanceError>& errors) {
  instantiate_within(owner, body, library, in_progress, depth, 0, instances, errors);
}

std::string json_str_field_or_empty(const nlohmann::ordered_json& value, std::string_view key) {
  if (!value.is_object()) return {};
  auto it = value.find(key);
  // A missing field and one that is not a string both read as "", so callers cannot tell them from
  // an empty string.
  if (it == value.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string json_kind_field(const nlohmann::ordered_json& value) {
  return json_str_field_or_empty(value, "kind");
}

}  // namespace vesk_project
