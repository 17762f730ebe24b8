// The JSON-action and neural-view verbs of tolva-3d.
#pragma once

#include <string>

namespace tolva3d {

// The whole file; false when it cannot be opened.
bool read_text(const std::string& path, std::string& out);

// tolva-3d action 'JSON' | --lines FILE.jsonl: one reply line per payload.
int action_command(int argc, char** argv);
// tolva-3d neural INPUT.json [--layout] [--frame] [--out OUT.png --size WxH]
int neural_command(int argc, char** argv);

}  // namespace tolva3d
