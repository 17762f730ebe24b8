// The descriptions of VoraRa controller ports and Scene3D devices the project event carries, the
// parameter schema they share, the file access scenes compile with, and the feature words.
#include "vesk-runtime/runtime_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vesk-fm/document.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/vorara_io.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/def.h"
#include "vesk3d/scene/model.h"
#include "vorara/ports.h"

namespace vesk_runtime {

namespace {

namespace fs = std::filesystem;

// Bundle entries by their project-relative path.
class BundleSceneFiles final : public vesk3d::SceneFileSource {
 public:
  // Shared ownership keeps the bundle alive for as long as this source exists. Both readers
  // dereference the pointer without a null check, so it must not be null.
  explicit BundleSceneFiles(std::shared_ptr<const vesk_project::PublishBundle> bundle) : bundle_(std::move(bundle)) {}

  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    auto bytes = vesk_project::bundle_read_entry(*bundle_, path);
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到零件文件 ", path));
    std::string text(bytes->begin(), bytes->end());
    if (!vesk_pal::is_valid_utf8(text)) return vesk_pal::fail(vesk_pal::cat("零件文件 ", path, " 不是 UTF-8 文本"));
    return text;
  }
  vesk_pal::Result<vesk3d::Bytes> read_asset_bytes(std::string_view path) const override {
    auto bytes = vesk_project::bundle_read_entry(*bundle_, path);
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到 ", path));
    return std::move(*bytes);
  }

 private:
  std::shared_ptr<const vesk_project::PublishBundle> bundle_;
};

// Pre-order walk in document order. The visitor sees a node before its children, and its return
// value decides whether those children are visited at all; siblings go on either way.
template <class Visit>
void walk(const vesk_fm::FmBody& body, const Visit& visit) {
  for (const vesk_fm::FmNode& node : body.children)
    if (visit(node)) walk(node.body, visit);
}

Json names_of(const std::vector<vorara::PortParam>& params) {
  Json out = Json::array();
  for (const auto& p : params) out.push_back(p.name);
  return out;
}

// The program's "code_file" as written (the first property of that canonical name), trimmed;
// empty when it is missing, not a text or blank.
std::string code_file_of(const vesk_fm::FmNode& node) {
  for (const vesk_fm::FmProperty& p : node.body.properties) {
    if (vesk_metadata::metadata_canonical_property_name("VoraRa", p.name).value_or(p.name) != "code_file") continue;
    // The first matching property decides: a non-literal or a literal of another kind ends the
    // search with an empty result, and a later duplicate isn't consulted.
    if (!p.value.is_literal() || p.value.kind() != vesk_fm::FmLiteralKind::Text) return {};
    return std::string(vesk_pal::trim(p.value.text()));
  }
  return {};
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// JSON has no spelling for infinity or NaN, so those become null.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

std::string colour_text(const vesk3d::Vec4& c) {
  auto channel = [](float v) -> unsigned {
    // clamp would let NaN through, and converting NaN to unsigned is undefined.
    if (std::isnan(v)) return 0;
    return static_cast<unsigned>(std::clamp(std::round(static_cast<double>(v) * 255.0), 0.0, 255.0));
  };
  // Seven characters and the terminating zero; this holds because channel never exceeds 255, so
  // two hex digits are enough for each.
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", channel(c[0]), channel(c[1]), channel(c[2]));
  return out;
}

Json default_of(const vesk3d::ExprValue& v) {
  switch (v.kind()) {
    case vesk3d::ExprKind::Number: return number_or_null(v.as_number_unchecked());
    case vesk3d::ExprKind::Bool: return v.as_bool_unchecked();
    case vesk3d::ExprKind::Text: return v.as_text_unchecked();
    case vesk3d::ExprKind::Color: return colour_text(v.as_color_unchecked());
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<vesk3d::SceneFileSource> run_scene_file_source(
    std::shared_ptr<const vesk_project::PublishBundle> bundle, const fs::path& root) {
  // A run with a bundle reads from it and ignores root; the folder serves only when the pointer is
  // null, so BundleSceneFiles never receives a null one here.
  if (bundle) return std::make_unique<BundleSceneFiles>(std::move(bundle));
  return vesk3d::project_file_source(root.string());
}

// Adds one member per program to out, keyed by node name, so a second program of the same name
// replaces the first. The visitor returns true on every path, which keeps nested nodes in the
// walk.
void vorara_port_descriptions(const vesk_project::Project& project, const vesk_project::ProjectForm& form,
                              const vesk_fm::FmBody& tree, Json& out) {
  walk(tree, [&](const vesk_fm::FmNode& node) {
    if (vesk_metadata::metadata_resolve_alias(node.kind) != "VoraRa") return true;
    const ProjectFiles files =
        make_project_files(project.root.string(), (form.dir / node.name).string(), code_file_of(node));
    // Without a loadable contract the program gets no member in out, which differs from a contract
    // with no ports: that one yields empty events and outputs.
    auto contract = vorara::load_port_contract(files.contract);
    if (!contract) return true;
    Json events = Json::object(), outputs = Json::object();
    for (const vorara::PortEntry& port : contract->ports) {
      if (port.kind == vorara::PortKind::Event) {
        events[port.name] = names_of(port.params);
      } else if (port.kind == vorara::PortKind::State) {
        // State ports count as outputs only when their access bits include Write, and then carry
        // the single field "value"; other state ports are dropped.
        if (port.access & vorara::PortAccess::Write) outputs[port.name] = Json::array({"value"});
      } else {
        outputs[port.name] = names_of(port.params);
      }
    }
    Json d = Json::object();
    d["events"] = std::move(events);
    d["outputs"] = std::move(outputs);
    out[node.name] = std::move(d);
    return true;
  });
}

void scene3d_device_descriptions(const vesk3d::SceneFileSource& files, const vesk_fm::FmBody& tree, Json& out) {
  walk(tree, [&](const vesk_fm::FmNode& node) {
    if (node.kind != "Scene3D") return true;
    const vesk3d::CompiledScene scene = vesk3d::compile_scene(vesk3d::fm_node_to_def(node), files);
    for (const vesk3d::SceneDevice& device : scene.devices) {
      // A path with a slash, such as "cell/arm", is left out; only devices whose path is a single
      // name are described.
      if (device.path.find('/') != std::string::npos) continue;
      Json ports = Json::array();
      for (const auto& p : device.ports) ports.push_back(p.name);
      Json d = Json::object();
      d["tag"] = optional_text(device.tag);
      d["object"] = optional_text(device.object);
      d["source"] = optional_text(device.source);
      d["params"] = parameter_schema(device.params);
      d["states"] = parameter_schema(device.states);
      d["ports"] = std::move(ports);
      out[device.path] = std::move(d);
    }
    // Stops the walk below a scene, since the node was already handed to compile_scene as a whole.
    return false;
  });
}

// Members are keyed by parameter name, with a repeated name keeping its last declaration. A
// missing bound appears as null instead of being left out, so every entry has the same five
// members.
Json parameter_schema(const std::vector<vesk3d::ParamDecl>& params) {
  Json out = Json::object();
  for (const vesk3d::ParamDecl& p : params) {
    Json entry = Json::object();
    entry["type"] = vesk3d::param_type_name(p.type);
    entry["default"] = default_of(p.default_value);
    entry["unit"] = p.unit;
    entry["min"] = p.min ? Json(*p.min) : Json(nullptr);
    entry["max"] = p.max ? Json(*p.max) : Json(nullptr);
    out[p.name] = std::move(entry);
  }
  return out;
}

Json runtime_feature_list() {
  return Json::array({"render-vesk2d-d3d12", "vesk3d", "veskai", "veskai-infer", "ai-train", "veskbus",
                      "veskstore", "veskweb", "veskllm", "dev-tools"});
}

}  // namespace vesk_runtime
