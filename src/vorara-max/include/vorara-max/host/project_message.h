// Readers of the project message and the session's source lookups: path keys, module files,
// source texts, and the tables built from the message's lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

// Every "/" becomes "\" and the text is lower-cased with full Unicode lower-casing.
std::string normalize_path_key(std::string_view path);

// For each search path in order, the search path joined with `module` + ".py": the first that
// the overlay holds (by normalized key) or that names an existing file (links followed). The
// module name is used unchanged.
std::optional<std::string> find_module_file(const std::vector<std::string>& search_paths,
                                            const SourceOverlay& overlay, std::string_view module);

// The overlay's text for the path, unchanged; else the file read whole as UTF-8 with every
// U+FEFF at its very beginning removed. Failures: "读不了 " + path + "：" + the system's text.
vesk_pal::Result<std::string> read_source(const SourceOverlay& overlay, const std::string& path);

// The string items of an array, in order; anything else gives an empty list.
std::vector<std::string> json_string_list(const Json* value);

// instance → (module, class_name); module defaults to the instance when missing or empty.
std::map<std::string, FormDeclaration> collect_form_declarations(const Json* forms);
// name → the whole item, for items with a string "name"; a later item replaces an earlier.
TextMap<Json> collect_object_descriptors(const Json* objects);
// normalized path → lines (non-negative integers, low 32 bits); a later path replaces.
TextMap<std::set<uint32_t>> collect_breakpoints(const Json* breakpoints);
// The string members of an object.
TextMap<std::string> collect_string_map(const Json* value);
// The custom controls that carry host_form, control_name and instance_id, in array order.
std::vector<CustomControlBinding> collect_custom_controls(const Json* controls);

// Index (from 0) of the first line holding ".run(", or none; a "\r" before "\n" belongs to
// the line.
std::optional<size_t> find_run_line(std::string_view text);
// The plain names assigned at the start of lines: leading U+FEFF skipped, a line starting
// with a space never counts, the trimmed text before the first "=" must be letters, digits
// and "_" ("==" is a comparison, not an assignment).
std::vector<std::string> collect_startup_names(std::string_view text);

}  // namespace vorara_max
