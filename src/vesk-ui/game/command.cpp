// The script methods of the game controls: GameView2D, GameView3D and SoundPlayer. A view's
// runtime state is built from its control on first use, as the frame tick builds it.
#include <algorithm>
#include <cmath>
#include <string>

#include "../tick/steps.h"
#include "commands.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using Reply = GameReply;

// Looks the name up before building, so game_view2d_build runs only for a view that has no state
// yet. States are keyed by control name.
GameView2DState& state_2d(FormState& form, const Catalog& catalog, const ControlNode& node) {
  auto& states = form.game.views_2d;
  auto it = states.find(node.name);
  if (it == states.end()) it = states.emplace(node.name, game_view2d_build(catalog, node)).first;
  return it->second;
}

Reply view2d_command(FormState& form, const Catalog& catalog, const ControlNode& node, std::string_view method,
                     const Json& args, const veskgame::GameInput& input) {
  if (method == "reset") {
    // Only the state is dropped; the next call that needs it goes through state_2d and builds it
    // again from the control.
    form.game.views_2d.erase(node.name);
    return Json(nullptr);
  }
  if (method == "is_key_down") {
    auto action = key_to_action(arg_text(args, 0));
    return Json(action && input.held.contains(*action));
  }
  // Names are checked before state_2d, so a misspelt method doesn't build a view. Each name here
  // needs a branch below: one without it would fall through to the snapshot at the end.
  static constexpr std::string_view kMethods[] = {"apply_impulse", "set_velocity", "get_body_pos", "play_sound",
                                                  "snapshot_fm"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
    return vesk_pal::fail("GameView2D 没有方法 " + std::string(method));
  GameView2DState& game = state_2d(form, catalog, node);
  if (method == "apply_impulse" || method == "set_velocity") {
    const std::string body = arg_text(args, 0);
    auto handle = body_named_in(game.world, body);
    if (!handle) return vesk_pal::fail(no_body_error("GameView2D", node.name, body));
    const veskgeom::Vec2 v{arg_f32(args, 1), arg_f32(args, 2)};
    if (method == "set_velocity") {
      // The hero's velocity is also held outside the world, so both copies are written to keep
      // them equal.
      if (game.hero == handle) game.hero_velocity = v;
      game.world.bodies.get_mut(*handle)->velocity = v;
      return Json(nullptr);
    }
    game.world.apply_impulse(*handle, v);
    const veskgeom::Vec2 at = game.world.bodies.get(*handle)->position;
    particle_burst_2d(game, at.x, at.y, 14, 4.5f, 0xFF38BDF8, 3.4f);
    game.flash = 0.16f;
    return Json(nullptr);
  }
  if (method == "get_body_pos") {
    auto handle = body_named_in(game.world, arg_text(args, 0));
    // An unknown body is an ordinary null answer here, while apply_impulse and set_velocity report
    // it as an error.
    if (!handle) return Json(nullptr);
    const veskgeom::Vec2 p = game.world.bodies.get(*handle)->position;
    return Json::array({finite_or_null(p.x), finite_or_null(p.y)});
  }
  if (method == "play_sound") {
    const std::string clip = arg_text(args, 0);
    if (clip.empty()) return Json(nullptr);
    if (game.audio) {
      auto mixer = game.audio->lock();
      if (!mixer.poisoned())
        play_with_fallback(*mixer, clip, [&](vesksound::Mixer& m) {
          return vesksound::mixer_play(m, clip, vesksound::SoundBus::Sfx, 0.9f, false);
        });
    }
    // The caption is shown even when the view has no audio or the mixer lock is poisoned; only an
    // empty clip name skips it.
    game.caption = "SFX: " + clip;
    game.caption_time = 0.45f;
    return Json(nullptr);
  }
  // snapshot_fm
  std::string text = game.world.physics2d_snapshot_text();
  if (game.audio) {
    auto mixer = game.audio->lock();
    if (!mixer.poisoned()) {
      text += '\n';
      text += vesksound::audio_snapshot_text(*mixer);
    }
  }
  return Json(std::move(text));
}

// Unknown or empty names go to the effects bus.
vesksound::SoundBus bus_of(std::string_view name) {
  if (name == "bgm") return vesksound::SoundBus::Bgm;
  if (name == "voice") return vesksound::SoundBus::Voice;
  if (name == "ui") return vesksound::SoundBus::Ui;
  return vesksound::SoundBus::Sfx;
}

Reply sound_player_command(FormState& form, const Catalog& catalog, const ControlNode& node, std::string_view method) {
  auto& audio = form.game.sound_player_audio;
  // One mixer and engine serve all SoundPlayer controls of the form. The sample rate must be set
  // before audio_engine_start, which reads it under the mixer lock; for the same reason this
  // function takes that lock only afterwards. If the engine fails to start, `audio` is still set,
  // so later calls don't try again.
  if (!audio) {
    vesksound::Mixer initial;
    initial.output_sample_rate = 48000;
    audio = std::make_shared<SoundPlayerAudio>(SoundPlayerAudio{vesksound::shared_mixer_new(std::move(initial)), {}});
    audio->engine = audio_engine_start(audio->mixer);
  }
  if (method != "play" && method != "stop") return vesk_pal::fail("SoundPlayer 没有方法 " + std::string(method));
  auto mixer = audio->mixer.lock();
  if (mixer.poisoned()) return Json(nullptr);
  if (method == "stop") {
    // Since the mixer is shared, this silences the clips of the form's other SoundPlayer controls
    // too.
    vesksound::mixer_stop_all(*mixer);
    return Json(nullptr);
  }
  std::string preset = prop_text_or_default(node, catalog, "synth_preset");
  if (preset.empty()) preset = "jump";
  // The preset name doubles as the clip name, so the clip has to be registered before mixer_play
  // can refer to it.
  register_clip(*mixer, preset, synth_params(game_sound_preset(preset)));
  const float volume = prop_number(node, catalog, "volume");
  // Properties are read on each play. The finite test comes first because std::clamp passes NaN
  // through: a volume of 1.7 plays at 1, NaN at 0.
  vesksound::mixer_play(*mixer, preset, bus_of(prop_text_or_default(node, catalog, "bus")),
                        std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f,
                        prop_bool(node, catalog, "looping"));
  return Json(nullptr);
}

}  // namespace

// Finds the control by name and hands the call to the handler for its type. A missing control or a
// type without game methods is an error; SoundPlayer takes its settings from properties, so `args`
// isn't passed on to it.
vesk_pal::Result<Json> game_command(FormState& form, const Catalog& catalog, std::string_view control,
                                    std::string_view method, const Json& args) {
  auto path = find_control_path(form, control);
  if (!path) return vesk_pal::fail("找不到组件 “" + std::string(control) + "”");
  const ControlNode& node = control_at_path(form, *path);
  // Held until the handler returns, so it spans all the handler's work on the game state.
  auto borrow = form.game.borrow();
  const veskgame::GameInput input = form.game.input;
  if (node.type_name == "GameView2D") return view2d_command(form, catalog, node, method, args, input);
  if (node.type_name == "SoundPlayer") return sound_player_command(form, catalog, node, method);
  if (node.type_name == "GameView3D") return game_view3d_command(form, catalog, node, method, args, input);
  return vesk_pal::fail(node.type_name + " 不支持游戏引擎方法调用");
}

}  // namespace vesk_ui
