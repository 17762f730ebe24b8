// The JSON-action and neural-view verbs of tolva-3d.
#pragma once

namespace tolva3d {

// tolva-3d action 'JSON' | --lines FILE.jsonl: one reply line per payload.
int action_command(int argc, char** argv);
// tolva-3d neural INPUT.json [--layout] [--frame] [--out OUT.png --size WxH]
int neural_command(int argc, char** argv);

}  // namespace tolva3d
