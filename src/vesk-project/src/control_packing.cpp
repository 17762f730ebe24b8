// Packing the extension controls a project uses into bundle files, and instantiating
// `CustomControl` blocks from a bundle. The check already bounded the folder's entries and its
// form and script; the control's other files (pictures, models, sounds) may be of any size and
// are packed whole, as the bundle carries them.
#include "vesk-project/control_packing.h"

#include <algorithm>
#include <system_error>

#include "control_files.h"
#include "vesk-pal/text.h"
#include "vesk-project/project.h"

namespace vesk_project {

namespace fs = std::filesystem;

namespace {

std::string_view source_word(ControlSource source) {
  return source == ControlSource::Global ? "全局" : "工程";
}

// This word is a path segment of every packed control, and instantiation looks controls up through
// the same function, so changing it affects both sides. Any source other than Global maps to
// "project".
std::string_view source_folder(ControlSource source) {
  return source == ControlSource::Global ? "global" : "project";
}

// Uses the report's primary diagnostic when there is one, giving "[category] message", and
// otherwise falls back to the plain text of its status.
std::string detail_of(const ControlReport& report) {
  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (const ControlDiagnostic* d = primary_diagnostic(report))
    return "[" + std::string(diagnostic_category_text(d->category)) + "] " + d->message;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return std::string(control_status_text(report.status));
}

// A control with warnings still counts as usable; any other status makes it an error wherever it
// is referenced.
bool is_usable(const ControlReport& report) {
  return report.status == ControlStatus::Ok || report.status == ControlStatus::Warning;
}

// Names are compared without regard to the entry's type, so a folder that matches is dropped
// together with everything below it.
bool left_out(const std::string& name) {
  return name == "__pycache__" || name == ".tolva_backup" || name.ends_with(".debug") ||
         name.ends_with(".pyc");
}

// Gives the entry's kind and whether it is to be sealed. With plain false, "dial.py" gives Text
// and sealed, "dial.fm" Text and unsealed, "dial.png" Binary and unsealed. The comparison is
// case-sensitive, so "dial.PY" is Binary.
std::pair<EntryKind, bool> kind_of(const std::string& name, bool plain) {
  // A name that only begins with a dot (".py") has no extension, as for any file.
  const size_t dot = name.rfind('.');
  const std::string_view ext =
      dot == std::string::npos || dot == 0 ? std::string_view() : std::string_view(name).substr(dot + 1);
  if (ext == "py") return {EntryKind::Text, !plain};
  if (ext == "fm") return {EntryKind::Text, false};
  return {EntryKind::Binary, false};
}

// One control folder into bundle files under `prefix`; the first failure ends it.
vesk_pal::Status pack_folder(const fs::path& folder, const std::string& prefix,
                             const CheckLimits& limits, bool plain,
                             std::vector<BundleFile>& files) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return vesk_pal::fail("无法访问控件目录 " + folder.string() + "：" + ec.message());
  // Canonical paths of the directories met during the whole walk, not just the ancestors of the
  // current one. The root is put in first so that coming back to it is noticed too.
  std::vector<fs::path> visited{root};
  struct Item {
    fs::path dir;
    std::string rel;
    uint64_t level;
  };
  // An explicit stack replaces recursion. The last directory pushed is walked first: with
  // subfolders a and b, the root's own files are packed, then b, then a.
  std::vector<Item> stack{{folder, {}, 0}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    // The control folder itself is level 0, so a limit of 3 still lets a folder three levels down
    // be listed and fails on one at level 4.
    if (item.level > limits.max_depth)
      return vesk_pal::fail(vesk_pal::cat("目录深度超过上限（", limits.max_depth, "）"));
    std::vector<fs::path> listing;
    fs::directory_iterator it(item.dir, ec);
    // The increment reports through ec instead of throwing. An error ends the loop with a partial
    // listing, which the check after it turns into a failure rather than packing half a folder.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) listing.push_back(it->path());
    if (ec) return vesk_pal::fail("读取目录 " + item.dir.string() + " 失败：" + ec.message());
    // The order in which a directory yields its entries is unspecified; sorting gives the same
    // bundle order for the same folder.
    std::sort(listing.begin(), listing.end());
    for (const fs::path& entry : listing) {
      const std::string name = entry.filename().string();
      if (left_out(name)) continue;
      std::error_code st_ec;
      // Looks at the entry itself and not at what it points to; a status that followed links would
      // make the link branch below unreachable.
      const auto status = fs::symlink_status(entry, st_ec);
      if (st_ec) continue;
      if (fs::is_symlink(status)) {
        // Resolving the target fails for a dangling link, and that ends the packing. A link whose
        // target lies inside the control folder passes the check and is merely skipped.
        const fs::path target = fs::canonical(entry, st_ec);
        if (st_ec) return vesk_pal::fail("符号链接损坏 " + entry.string() + "：" + st_ec.message());
        if (!control_files::is_within(target, root))
          return vesk_pal::fail("拒绝打包逃逸符号链接：" + entry.string());
        continue;  // links are never packed or followed
      }
      // Built with "/" by hand as a bundle path: prefix "comp/global/Dial" with "img" and "a.png"
      // becomes "comp/global/Dial/img/a.png".
      const std::string rel = item.rel.empty() ? name : item.rel + "/" + name;
      if (fs::is_directory(status)) {
        const fs::path canonical = fs::canonical(entry, st_ec);
        if (!st_ec) {
          if (std::find(visited.begin(), visited.end(), canonical) != visited.end())
            return vesk_pal::fail("检测到目录循环：" + entry.string());
          visited.push_back(canonical);
        }
        stack.push_back({entry, rel, item.level + 1});
        continue;
      }
      auto bytes = control_files::read_whole_file(entry);
      if (!bytes) return vesk_pal::fail("读取 " + entry.string() + " 失败：" + bytes.error());
      auto [kind, sealed] = kind_of(name, plain);
      files.push_back({prefix + "/" + rel, std::move(bytes).value(), kind, sealed});
    }
  }
  return {};
}

std::string text_of(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

namespace {

// As the instantiation's walk: `blocks` counts the ordinary blocks around within one document,
// and a block nested deeper than the controls-inside-controls limit is refused, not searched.
void collect_within(const std::string& owner, const vesk_fm::FmBody& body, const ControlLibrary& library,
                    std::set<ControlKey>& in_progress, uint64_t depth, uint64_t blocks,
                    std::vector<ControlKey>& used, std::set<ControlKey>& seen, std::vector<std::string>& errors) {
  // Problems are added to errors and the loop moves on to the next block, so one pass reports what
  // is wrong across the document instead of stopping at the first fault.
  for (const auto& block : body.children) {
    if (block.kind != "CustomControl") {
      // A block without children has nothing to search, so it is passed over before the limit
      // check and never counts as too deep.
      if (block.body.children.empty()) continue;
      if (blocks >= library.limits.max_nest_depth) {
        errors.push_back(vesk_pal::cat(owner, ".", block.name, " 嵌套深度超过上限（", library.limits.max_nest_depth, "）"));
        continue;
      }
      collect_within(owner, block.body, library, in_progress, depth, blocks + 1, used, seen, errors);
      continue;
    }
    const std::string where = owner + "." + block.name;
    const std::string component = custom_control_component(block.body);
    if (component.empty()) {
      errors.push_back(where + " 缺少 component 属性");
      continue;
    }
    // depth counts controls inside controls, starting from the caller's value. Starting at 0 with
    // a limit of 2, a control in the form and one inside it are accepted, and a third level is
    // refused.
    if (depth >= library.limits.max_nest_depth) {
      errors.push_back(vesk_pal::cat(where, "（", component, "）嵌套深度超过上限（",
                                     library.limits.max_nest_depth, "）"));
      continue;
    }
    const ControlResolution found =
        resolve_control(library.registry, component, custom_control_source(block.body));
    if (!found.report) {
      errors.push_back(where + "：" + *found.message);
      continue;
    }
    const ControlReport& report = *found.report;
    if (!is_usable(report)) {
      errors.push_back(where + " 引用的控件 " + report.name + "（" +
                       std::string(source_word(report.source)) + "）不可用：" + detail_of(report));
      continue;
    }
    // The key comes from the resolved report, not from the block's wording, so a block that names
    // its source and one that leaves it open share a key when they resolve to the same control.
    const ControlKey key{report.name, report.source};
    // in_progress holds the controls on the current path. If A contains B and B contains A, the
    // inner A is found here, which stops the recursion.
    if (in_progress.count(key)) {
      errors.push_back(where + " 存在循环控件依赖：" + report.name);
      continue;
    }
    in_progress.insert(key);
    // seen lasts for the whole collection while in_progress is undone on the way back. A control
    // used twice is thus listed once, in order of first meeting, yet its form is walked at each
    // use.
    if (seen.insert(key).second) used.push_back(key);
    auto text = read_text_limited(report.fm_path, library.limits.max_file_bytes, {});
    if (text) {
      // Inside the control's own form the block count restarts at 0 and the control's name becomes
      // the owner shown in messages.
      if (auto document = vesk_fm::fm_parse_document(*text))
        collect_within(report.name, document->body, library, in_progress, depth + 1, 0, used, seen, errors);
    }
    // Must undo the insert above; otherwise a second use of the same control beside this one would
    // be reported as a cycle.
    in_progress.erase(key);
  }
}

}  // namespace

void collect_used_controls(const std::string& owner, const vesk_fm::FmBody& body,
                           const ControlLibrary& library, std::set<ControlKey>& in_progress,
                           uint64_t depth, std::vector<ControlKey>& used,
                           std::set<ControlKey>& seen, std::vector<std::string>& errors) {
  collect_within(owner, body, library, in_progress, depth, 0, used, seen, errors);
}

// Works in two stages: collect the controls that the forms use, directly or through other
// controls, then pack each one's folder. Errors from either stage fail the whole call with the
// full list, and files gathered so far are dropped.
vesk_pal::Result<PackedControls, std::vector<std::string>> pack_extension_controls(
    const std::vector<ProjectForm>& forms, const ControlLibrary& library, bool plain) {
  PackedControls packed;
  std::set<ControlKey> seen;
  std::vector<std::string> errors;
  for (const auto& form : forms) {
    // Fresh for each form because a cycle concerns one path only, whereas seen is shared so that a
    // control used by several forms is packed once.
    std::set<ControlKey> in_progress;
    const std::string& owner = form.name.empty() ? form.folder_name : form.name;
    collect_used_controls(owner, form.document.body, library, in_progress, 0, packed.used, seen,
                          errors);
  }
  if (!errors.empty()) return vesk_pal::fail(std::move(errors));

  for (const ControlKey& key : packed.used) {
    const std::string label = key.name + "（" + std::string(source_word(key.source)) + "）";
    auto it = library.registry.find(key);
    if (it == library.registry.end()) {
      errors.push_back("缺少必需控件：" + label);
      continue;
    }
    const ControlReport& report = it->second;
    if (!is_usable(report)) {
      errors.push_back("必需控件 " + label + "处于不可用状态：" + detail_of(report));
      continue;
    }
    // These two categories do not block packing; their messages are handed back as warnings with
    // the control's label.
    for (const auto& d : report.diagnostics)
      if (d.category == DiagnosticCategory::NativeExtension ||
          d.category == DiagnosticCategory::NeedsRunCheck)
        packed.warnings.push_back(label + "：" + d.message);
    // Instantiation rebuilds this same path to find the control's files, so the layout has to
    // change in both places together.
    const std::string prefix = "comp/" + std::string(source_folder(key.source)) + "/" + key.name;
    auto status = pack_folder(report.folder, prefix, library.limits, plain, packed.files);
    if (!status) errors.push_back("打包控件 " + label + "失败：" + status.error());
  }
  if (!errors.empty()) return vesk_pal::fail(std::move(errors));
  return packed;
}

namespace {

// Walks a document's blocks and turns each custom control into an instance, recursing into the
// control's own form read from the bundle. A failing block adds an error and is skipped while its
// siblings continue.
void instantiate_published_within(const std::string& owner, const vesk_fm::FmBody& body, const PublishBundle& bundle,
                                  std::set<std::string>& in_progress, uint64_t depth, uint64_t blocks,
                                  std::vector<ControlInstance>& instances, std::vector<InstanceError>& errors,
                                  std::map<std::string, std::string>& scripts) {
  // No library is passed in here, so the default limits apply rather than those of a control
  // library.
  const CheckLimits limits;
  for (const auto& block : body.children) {
    if (block.kind != "CustomControl") {
      if (block.body.children.empty()) continue;
      if (blocks >= limits.max_nest_depth) {
        errors.push_back(
            {owner, block.name, "", vesk_pal::cat("控件嵌套深度超过上限（", limits.max_nest_depth, "）"), block.kind});
        continue;
      }
      instantiate_published_within(owner, block.body, bundle, in_progress, depth, blocks + 1, instances, errors,
                                   scripts);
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
    if (depth >= limits.max_nest_depth) {
      error(vesk_pal::cat("扩展控件嵌套深度超过上限（", limits.max_nest_depth, "）"));
      continue;
    }
    // An explicit source is tried alone, with no fallback. An unspecified one tries the project's
    // control first and then the global one.
    const ControlSource wanted = custom_control_source(block.body);
    std::vector<ControlSource> candidates;
    if (wanted == ControlSource::Unspecified)
      candidates = {ControlSource::Project, ControlSource::Global};
    else
      candidates = {wanted};
    // An entry larger than a control file may be is treated as missing, like an unreadable one.
    auto read_limited = [&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
      // The size is checked from the index before the entry is read, so an oversized one is never
      // loaded.
      auto it = bundle.index.find(path);
      if (it == bundle.index.end() || it->second.len > limits.max_file_bytes) return std::nullopt;
      return bundle_read_entry(bundle, path);
    };
    std::string folder, fm_entry, py_entry;
    std::optional<std::vector<uint8_t>> fm_bytes, py_bytes;
    ControlSource used_source = ControlSource::Project;
    for (ControlSource source : candidates) {
      const std::string candidate = "comp/" + std::string(source_folder(source)) + "/" + component;
      auto fm = read_limited(candidate + "/" + component + ".fm");
      auto py = read_limited(candidate + "/" + component + ".py");
      // Both files must come from the same folder. If comp/project/Dial holds only Dial.fm while
      // comp/global/Dial has the form and the script, the global pair is used and the two are
      // never mixed.
      if (fm && py) {
        folder = candidate;
        fm_entry = candidate + "/" + component + ".fm";
        py_entry = candidate + "/" + component + ".py";
        fm_bytes = std::move(fm);
        py_bytes = std::move(py);
        used_source = source;
        break;
      }
    }
    if (folder.empty()) {
      error("发布包中缺少扩展控件 `" + component + "`");
      continue;
    }
    // Keyed by bundle folder, so a project control may contain a global one of the same name
    // without being taken for a cycle.
    if (in_progress.count(folder)) {
      error("发布包中检测到循环控件依赖");
      continue;
    }
    auto document = vesk_fm::fm_parse_document(text_of(*fm_bytes));
    if (!document) {
      error("解析发布包内控件 FM 失败：" + document.error());
      continue;
    }
    std::string script = text_of(*py_bytes);
    if (auto bad = vesk_pal::utf8_error_text(script)) {
      error("发布包内控件脚本非 UTF-8：" + *bad);
      continue;
    }
    // Done only after the form and script have passed their checks, so none of the early exits
    // above has to remove the folder again.
    in_progress.insert(folder);
    ControlInstance instance;
    instance.owner = owner;
    instance.object = block.name;
    // Nested controls receive this id as their owner, so ids grow along the path: "dial1" in
    // "Main" is "Main__dial1", and "knob" inside it is "Main__dial1__knob".
    instance.instance_id = owner + "__" + block.name;
    instance.component = component;
    instance.source = used_source;
    instance.folder = folder;
    instance.fm_path = fm_entry;
    instance.py_path = py_entry;
    // The second word of the root line is the name: "Form Dial" gives "Dial". A root line with a
    // single word falls back to the component name.
    const auto words = control_files::split_whitespace(document->root);
    instance.root_name = words.size() >= 2 ? std::string(words[1]) : component;
    instance.comp_props = parse_comp_props(block.body);
    // Keyed by script path, so several instances of one control share a single entry.
    scripts.insert_or_assign(py_entry, std::move(script));
    // Has to run before the document is moved into the instance below, since it reads the
    // document's body. Nested instances are therefore appended ahead of the control that contains
    // them.
    instantiate_published_within(instance.instance_id, document->body, bundle, in_progress, depth + 1, 0,
                                 instances, errors, scripts);
    in_progress.erase(folder);
    instance.document = std::move(document).value();
    instances.push_back(std::move(instance));
  }
}

}  // namespace

void instantiate_published_controls(const std::string& owner, const vesk_fm::FmBody& body,
                                    const PublishBundle& bundle, std::set<std::string>& in_progress,
                                    uint64_t depth, std::vector<ControlInstance>& instances,
                                    std::vector<InstanceError>& errors,
                                    std::map<std::string, std::string>& scripts) {
  instantiate_published_within(owner, body, bundle, in_progress, depth, 0, instances, errors, scripts);
}

}  // namespace vesk_project
