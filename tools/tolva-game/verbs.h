// The verbs of tolva-game beyond the 2D physics ones, each a thin main over a component.
// Each returns the exit code: 0 ok, 2 on a usage error or a malformed file.
#pragma once

namespace tolva_game {

// Steps one run may ask for: enough for minutes of simulated play.
inline constexpr long kMaxSteps = 10'000'000;

int run_phys3d(int argc, char** argv);
int run_scene(int argc, char** argv);
int run_synth(int argc, char** argv);
int run_mixer(int argc, char** argv);
int run_audio_out(int argc, char** argv);
// Exit 1 when the play test reports an error.
int run_playtest(int argc, char** argv);

}  // namespace tolva_game
