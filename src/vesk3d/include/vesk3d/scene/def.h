// The definition tree a scene compiles from: blocks with a type, a name, properties as JSON
// values and child blocks, built from a form's Scene3D block or from any `.fm` block.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vesk_fm {
struct FmNode;
}

namespace vesk3d {

struct SceneDefNode {
  std::string type;  // the kind as written ("Box", "Part", …); the root's is the control's
  std::string name;
  std::vector<SceneDefNode> children;  // in source order
  std::map<std::string, nlohmann::json> properties;  // iterated in byte order of the names
  uint64_t line = 0;  // from 1 for definitions read from a `.fm` document
};

// A block with these texts, no properties, no children and line 0.
SceneDefNode def_node_new(std::string type, std::string name);

// A `.fm` block as a definition: line + 1, properties by their literal kind (hexadecimal "$" and
// "0x" integers stay text so colours reach the colour reader), events and bindings left out.
// Blocks nested deeper than the compiler accepts keep their place but lose their children.
SceneDefNode fm_node_to_def(const vesk_fm::FmNode& node);

}  // namespace vesk3d
