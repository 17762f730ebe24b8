// The game-view steps of the frame tick, each in its own file.
#pragma once

#include <memory>
#include <string>

#include "vesk-ui/form.h"
#include "vesksound/synth.h"

namespace vesk_ui {

class Catalog;

struct GameSoundPreset;
// The synthesizer settings of a built-in game sound, and a clip synthesized from them put into
// the bank under `name` (replacing one of that name).
vesksound::SynthParams synth_params(const GameSoundPreset& preset);
void register_clip(vesksound::Mixer& mixer, const std::string& name, const vesksound::SynthParams& params);

// Moves the game's voices on by s seconds while no output thread mixes them (no engine, or one
// that found no device), so that they end on time; while the engine mixes, its mixing moves
// them. A mixer whose lock is poisoned is left alone.
void advance_voices(const std::shared_ptr<vesksound::SharedMixer>& audio, const std::shared_ptr<AudioEngine>& engine,
                    float s);

// The output thread of a view's mixer, when one starts (none leaves the sounds unheard).
std::shared_ptr<AudioEngine> view_audio_engine(const std::shared_ptr<vesksound::SharedMixer>& audio);

// The state of a GameView2D from its children: bodies, the hero, triggers and sound clips,
// with its audio engine.
GameView2DState game_view2d_build(const Catalog& catalog, const ControlNode& view);
// Adds `count` particles at (x, y) from the view's generator, keeping at most 240.
void particle_burst_2d(GameView2DState& game, float x, float y, uint32_t count, float speed, ArgbColor color,
                       float size);
// One frame of `dt` seconds: the AI, then the fixed steps; true when a step was taken.
bool game_view2d_step(GameView2DState& game, const veskgame::GameInput& input, const std::string& name, float dt);

// The driving game's world: gravity (0, gravity_y, 0), the ground slab and the chase camera's
// start, stepping at "fixed_hz"; its audio engine unless `with_output` is false.
GameView3DState game_view3d_build(float gravity_y, float hz, bool with_output = true);
// The world of a GameView3D control: its "gravity_y" and "fixed_hz", its camera starting at the
// view's idle look (game_view_idle_look).
GameView3DState game_view3d_for(const Catalog& catalog, const ControlNode& node);
// One frame of `dt` seconds in fixed steps; true when a step was taken.
bool game_view3d_step(GameView3DState& game, const veskgame::GameInput& input, const std::string& name, float dt);

}  // namespace vesk_ui
