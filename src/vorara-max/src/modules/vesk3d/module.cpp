// The vesk3d module's entry table and alias names, and its module functions: the API catalogue
// queries, the feature answers and the capability report.
#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk3d/render/capability.h"
#include "vesk3d/world/registry.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

// member_lookup() passes this number to native_module_attr() to find the real member in this
// module.
constexpr uint16_t kModuleNumber = 16;

// The engine answers in JSON; scripts get the same structure with the keys in their order.
HostValue json_to_host(const nlohmann::ordered_json& j) {
  // Converts one node and calls itself for the items of arrays and objects, so the depth of the
  // recursion is the nesting depth of the JSON.
  switch (j.type()) {
    case nlohmann::ordered_json::value_t::boolean:
      return HostValue{j.get<bool>()};
    case nlohmann::ordered_json::value_t::number_integer:
      return HostValue{BigInt(j.get<int64_t>())};
    // Unsigned numbers need their own case because values from 2^63 up do not fit an int64_t:
    // 18446744073709551615 read that way would come out as -1.
    case nlohmann::ordered_json::value_t::number_unsigned:
      return HostValue{BigInt::from_uint64(j.get<uint64_t>())};
    case nlohmann::ordered_json::value_t::number_float:
      return HostValue{j.get<double>()};
    case nlohmann::ordered_json::value_t::string:
      return HostValue{j.get<std::string>()};
    case nlohmann::ordered_json::value_t::array: {
      HostList items;
      items.reserve(j.size());
      for (const auto& item : j) items.push_back(json_to_host(item));
      return HostValue{std::move(items)};
    }
    case nlohmann::ordered_json::value_t::object: {
      HostDict pairs;
      pairs.reserve(j.size());
      // The loop uses iterators because a range-for over a JSON object gives the values without
      // their keys. An ordered_json iterates in insertion order, and appending the pairs keeps it.
      for (auto it = j.begin(); it != j.end(); ++it)
        pairs.push_back({HostValue{it.key()}, json_to_host(it.value())});
      return HostValue{std::move(pairs)};
    }
    // JSON null ends here as None, as would the library's binary and discarded kinds.
    default:
      return HostValue{HostValue::None{}};
  }
}

VmResult<Value> describe(Machine& m, const BoundArgs& a) {
  const std::string query = VESK_TRY(arg_to_string(a, m.heap, "query"));
  return json_value(m, vesk3d::registry_describe(query));
}

VmResult<Value> search(Machine& m, const BoundArgs& a) {
  const std::string keyword = VESK_TRY(arg_to_string(a, m.heap, "keyword"));
  // Made an array explicitly, so a search without hits gives an empty list. A default-made JSON
  // value is null and would reach the script as None.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const vesk3d::RegistryEntry* e : vesk3d::registry_search(keyword))
    rows.push_back(vesk3d::registry_entry_json(*e));
  return json_value(m, rows);
}

// An unknown name gives None and not an error, so the script has to test the result.
// resolve_alias() does the same with another field of the entry.
VmResult<Value> get_example(Machine& m, const BoundArgs& a) {
  const std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  const vesk3d::RegistryEntry* e = vesk3d::registry_entry(name);
  return e ? heap_new_str(m.heap, e->example) : Value::none();
}

VmResult<Value> resolve_alias(Machine& m, const BoundArgs& a) {
  const std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  const vesk3d::RegistryEntry* e = vesk3d::registry_entry(name);
  return e ? heap_new_str(m.heap, e->canonical) : Value::none();
}

VmResult<Value> has_feature(Machine& m, const BoundArgs& a) {
  // The name is lowered before the search, so "PBR" and "pbr" both match. Entries in the table
  // must therefore be lowercase, or no query could find them.
  const std::string name = ascii_lower(VESK_TRY(arg_to_string(a, m.heap, "name")));
  // The size must follow the list: a larger number would leave empty entries at the end, and an
  // empty name would match them.
  static constexpr std::array<std::string_view, 13> kFeatures = {
      "pbr", "hdr", "bloom", "shadow", "shadows", "shader", "capture", "headless", "instancing",
      "instancedmesh", "shadermaterial", "postprocessing", "meshstandardmaterial"};
  return Value::from_bool(std::find(kFeatures.begin(), kFeatures.end(), name) != kFeatures.end());
}

// The one capability record of the build, the same the JSON actions report.
VmResult<Value> get_capabilities(Machine& m, const BoundArgs&) {
  return json_value(m, vesk3d::capabilities_to_json(vesk3d::build_capabilities()));
}

// The signatures carry the argument names and defaults that the functions use again in their own
// lookups, for example 1024 for `max_particles`, so both places must change together. The rows
// that create an object have `true` as their last field.
constexpr NativeEntry kEntries[] = {
    {"World3D()", &make_world, true},
    {"describe(query)", &describe},
    {"search(keyword)", &search},
    {"get_example(name)", &get_example},
    {"resolve_alias(name)", &resolve_alias},
    {"has_feature(name)", &has_feature},
    {"get_capabilities()", &get_capabilities},
    {"InstancedBatch(count, shape='box', size=1.0)", &make_instanced_batch, true},
    {"LineBatch(segments=0, on_top=False)", &make_line_batch, true},
    {"PointBatch(count, point_size=0.05)", &make_point_batch, true},
    {"CustomShader(name, pixel_body, transparent=False)", &make_custom_shader, true},
    {"CustomShaderHLSL(name, hlsl_source, vs_entry='vs_main', ps_entry='ps_main', transparent=False)",
     &make_custom_shader_hlsl, true},
    {"AnimationMixer()", &make_animation_mixer, true},
    {"ParticleSystem(max_particles=1024, emit_rate=60.0, start_size=0.14, end_size=0.02)",
     &make_particle_system, true},
    {"OrbitController(target=None, yaw=0.65, pitch=0.45, distance=8.0)", &make_orbit_controller, true},
    {"FirstPersonController(position=None, yaw=0.0, pitch=0.0, move_speed=5.0)",
     &make_first_person_controller, true},
    {"Skeleton()", &make_skeleton, true},
};

// `member` must be the name of an entry in kEntries. Because an alias leads to a name and not to a
// function, both spellings reach the same entry.
struct ModuleAlias {
  std::string_view alias, member;
};

constexpr ModuleAlias kModuleAliases[] = {
    {"Scene", "World3D"},
    {"getExample", "get_example"},
    {"resolveAlias", "resolve_alias"},
    {"hasFeature", "has_feature"},
    {"getCapabilities", "get_capabilities"},
    {"InstancedMesh", "InstancedBatch"},
    {"Points", "PointBatch"},
    {"ShaderMaterial", "CustomShader"},
    {"OrbitControls", "OrbitController"},
    {"FPSController", "FirstPersonController"},
};

}  // namespace

// Converts in two steps, from JSON to host values and from those to script values on the machine's
// heap. It stands outside the unnamed namespace, so other source files can link to it.
Value json_value(Machine& m, const nlohmann::ordered_json& j) { return from_host_value(m, json_to_host(j)); }

std::span<const NativeEntry> entries() { return kEntries; }

// Answers for aliases only: "Points" is looked up as "PointBatch", while "PointBatch" itself gives
// nullopt here. The match is exact and case-sensitive.
std::optional<Value> member_lookup(Machine& m, std::string_view name) {
  for (const ModuleAlias& a : kModuleAliases)
    if (a.alias == name) return native_module_attr(m, kModuleNumber, a.member);
  return std::nullopt;
}

}  // namespace vorara_max::vesk3d_module
