// What the verbs of tolva-ai share: argument parsing, JSON lines, refusals and the model
// graph given as a preset or a JSON file.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph_json.h"
#include "veskai-core/graph.h"
#include "veskai-core/tensor.h"

namespace tolva_ai {

using OJson = nlohmann::ordered_json;

// Prints the usage text on stderr; exit code 2.
int usage();
// Prints the error on stderr; exit code 1.
int refuse(const std::string& error);
// One compact JSON line on stdout.
void line(const OJson& j);

std::optional<uint64_t> parse_u64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);
std::optional<std::vector<uint64_t>> parse_sizes(std::string_view text);
std::string list_text(const std::vector<uint64_t>& values);
// A JSON number that reads back as the same f32 (%.9g); null when not finite.
OJson f32_json(float v);

veskai_core::Result<std::string> read_bytes(const std::string& path);
veskai_core::Result<Json> read_json(const std::string& path);

// The preset graph and the summary of its first revision: "mlp:H1,H2,…[:relu|:sigmoid]" or
// "cnn:C,H,W,K:W1,W2,…[:relu|:sigmoid]", model id "model".
veskai_core::Result<std::pair<veskai_core::ModelGraph, std::string>> preset_graph(
    const std::string& spec);

// Options and positional arguments of a verb: `valued` options take the next argument, `flags`
// take none. Unknown options and missing values give none.
struct Args {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
  bool has(const std::string& name) const { return options.contains(name); }
  const std::string& get(const std::string& name) const { return options.at(name); }
};
std::optional<Args> parse_args(int argc, char** argv, const std::set<std::string>& valued,
                               const std::set<std::string>& flags = {});

// The graph of --preset SPEC or --graph G.json (exactly one of them given).
veskai_core::Result<veskai_core::ModelGraph> graph_of(const Args& args);

}  // namespace tolva_ai
