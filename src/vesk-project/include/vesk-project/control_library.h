// The control library: the extension controls of the global and the project `comp` folders,
// checked and kept in one registry with the checks that need them all (case conflicts,
// dependencies, cycles, nesting depth); name resolution; `CustomControl` blocks of a form
// turned into control instances.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-project/control_check.h"

namespace vesk_project {

// Ordered by source (global first), then name bytes.
struct ControlKey {
  std::string name;
  ControlSource source = ControlSource::Project;

  friend auto operator<=>(const ControlKey& a, const ControlKey& b) {
    if (auto c = a.source <=> b.source; c != 0) return c;
    return a.name.compare(b.name) <=> 0;
  }
  friend bool operator==(const ControlKey&, const ControlKey&) = default;
};

struct LibrarySummary {
  uint64_t total = 0, ok = 0, warning = 0, failed = 0;
  int64_t elapsed_seconds = 0;
  uint32_t elapsed_nanos = 0;
};

struct ControlLibrary {
  std::optional<std::filesystem::path> global_folder;
  std::optional<std::filesystem::path> project_folder;
  LibrarySummary summary;
  CheckLimits limits;
  std::map<ControlKey, ControlReport> registry;
};

struct ControlResolution {
  const ControlReport* report = nullptr;  // null: not found
  std::optional<std::string> message;     // the warning when found, the reason when not
};

struct ControlInstance {
  std::string owner;
  std::string object;
  std::string instance_id;  // owner + "__" + object
  std::string component;
  ControlSource source = ControlSource::Project;
  std::filesystem::path folder, fm_path, py_path;
  std::string root_name;
  vesk_fm::FmDocument document;
  std::map<std::string, nlohmann::ordered_json> comp_props;
};

struct InstanceError {
  std::string owner, object, component, message;
  std::string kind = "CustomControl";  // the block's control type
};

// TOLVA_GLOBAL_COMP_DIR when set and not blank (trimmed), else "comp" beside the executable.
std::optional<std::filesystem::path> global_control_folder();
std::filesystem::path project_control_folder(const std::filesystem::path& project_folder);

// Rebuilds the registry from the folders as they are now; runtime diagnostics of controls that
// keep their key survive. Never fails.
LibrarySummary load_extension_controls(ControlLibrary& library, const ControlOverlay& overlay);
void scan_control_folder(ControlLibrary& library, ControlSource source,
                         const std::filesystem::path& folder, const ControlOverlay& overlay);

ControlResolution resolve_control(const std::map<ControlKey, ControlReport>& registry,
                                  std::string_view name, ControlSource source);

using ControlEdges = std::map<ControlKey, std::vector<std::pair<ControlKey, uint32_t>>>;
std::optional<std::string> find_control_cycle(const ControlKey& key, const ControlEdges& edges,
                                              std::vector<ControlKey>& path,
                                              std::set<ControlKey>& visited, uint64_t max_nesting);

const ControlDiagnostic* primary_diagnostic(const ControlReport& report);

// Appends an instance for every usable `CustomControl` block of the body (containers searched,
// the blocks of a `CustomControl` block not) and an error for every other one.
void instantiate_custom_control(const std::string& owner, const vesk_fm::FmBody& body,
                                const ControlLibrary& library, std::set<ControlKey>& in_progress,
                                uint64_t depth, std::vector<ControlInstance>& instances,
                                std::vector<InstanceError>& errors);

// The `comp_props` text of a block as a map: the members of a JSON object, else empty.
std::map<std::string, nlohmann::ordered_json> parse_comp_props(const vesk_fm::FmBody& body);

// The component and source of a `CustomControl` block (property names ASCII case-insensitive).
std::string custom_control_component(const vesk_fm::FmBody& body);
ControlSource custom_control_source(const vesk_fm::FmBody& body);

std::string json_str_field_or_empty(const nlohmann::ordered_json& value, std::string_view key);
std::string json_kind_field(const nlohmann::ordered_json& value);

}  // namespace vesk_project
