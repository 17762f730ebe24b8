// Graphs and edits as JSON for tolva-ai: the records' own field names, operations and edits
// named by their variant ({"op": "Linear", "in_features": 784, "out_features": 128},
// {"edit": "ShapeLinearWidth", "node_id": "fc1", "new_out_features": 64}).
#pragma once

#include <nlohmann/json.hpp>

#include "veskai-core/edit.h"
#include "veskai-core/graph.h"
#include "veskai-core/validate.h"

namespace tolva_ai {

using Json = nlohmann::json;

veskai_core::Result<veskai_core::ModelGraph> graph_from_json(const Json& j);
veskai_core::Result<veskai_core::GraphEdit> edit_from_json(const Json& j);

// {"order": […], "shapes": {id: [null, 784], …}, "param_count": N}
nlohmann::ordered_json check_to_json(const veskai_core::GraphCheck& check);

}  // namespace tolva_ai
