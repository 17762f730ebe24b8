// The 2D game view per frame: the state built from the view's children on its first tick
// (bodies, the hero, triggers, sounds), then fixed steps that move the hero from the keyboard or
// its AI mode and raise the jump, land, trigger and collision effects and events.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "steps.h"
#include "vesk-ui/game.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesksound/shared.h"
#include "vesksound/synth.h"

namespace vesk_ui {

// A waveform number above 4 is lowered to 4 before the cast, so a preset with 9 gives the same
// waveform as one with 4.
vesksound::SynthParams synth_params(const GameSoundPreset& p) {
  return {p.start_hz, p.end_hz, p.duration, p.attack, p.release, p.volume,
          static_cast<vesksound::Waveform>(std::min<uint8_t>(p.waveform, 4))};
}

// The sound is synthesized here, when it is registered, and not when it is played. A clip already
// stored under the name is replaced, so the last registration wins.
void register_clip(vesksound::Mixer& mixer, const std::string& name, const vesksound::SynthParams& params) {
  mixer.clips.insert_or_assign(name, std::make_shared<const vesksound::SoundClip>(vesksound::synthesize_sound(params)));
}

namespace {

using veskgeom::BodyKind;
using veskphy2d::Body2D;
using veskphy2d::BodyDesc2D;

constexpr size_t kMaxParticles = 240;

// Plays a clip once on the effects bus; a mixer whose lock is poisoned stays silent.
void play(GameView2DState& g, std::string_view clip, float volume) {
  if (!g.audio) return;
  auto mixer = g.audio->lock();
  if (!mixer.poisoned()) vesksound::mixer_play(*mixer, clip, vesksound::SoundBus::Sfx, volume, false);
}

// Null means either that no handle was set or that the world no longer resolves it, so callers
// need one check for both.
const Body2D* live_body(const GameView2DState& g, std::optional<BodyHandle> h) { return h ? g.world.bodies.get(*h) : nullptr; }

// World y points up, so the box's min.y is the hero's feet, where the jump and landing dust
// starts.
float hero_bottom(const Body2D& hero) { return veskphy2d::shape2d_aabb(hero.shape, hero.transform()).min.y; }

// The body the AI heads for: the one named by the hero's "ai_target", else the first trigger.
const Body2D* ai_target_body(const GameView2DState& g) {
  // The order of the world's body storage decides which body is first, both among triggers and
  // among bodies that share the wanted name. With no match the caller gets null and must handle
  // it.
  for (auto entry : g.world.bodies.iter()) {
    const bool wanted = g.ai_target.empty() ? g.triggers.contains(entry.handle) : entry.value.name == g.ai_target;
    if (wanted) return &entry.value;
  }
  return nullptr;
}

}  // namespace

// A null result covers both a missing mixer and an output that failed to start. Either way
// advance_voices then moves the voices along itself.
std::shared_ptr<AudioEngine> view_audio_engine(const std::shared_ptr<vesksound::SharedMixer>& audio) {
  if (!audio) return nullptr;
  auto engine = audio_engine_start(*audio);
  return engine ? std::make_shared<AudioEngine>(std::move(*engine)) : nullptr;
}

void advance_voices(const std::shared_ptr<vesksound::SharedMixer>& audio, const std::shared_ptr<AudioEngine>& engine,
                    float s) {
  // An engine that is mixing already moves the voices forward, and advancing them here as well
  // would end sounds early.
  if (!audio || (engine && engine->mixing())) return;
  auto mixer = audio->lock();
  if (!mixer.poisoned()) vesksound::mixer_advance(*mixer, s);
}

void particle_burst_2d(GameView2DState& g, float x, float y, uint32_t count, float speed, ArgbColor color, float size) {
  constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
  for (uint32_t i = 0; i < count; ++i) {
    // Four numbers are drawn per particle, in this order, so equal generator states give equal
    // bursts. Adding or reordering draws changes every later burst too.
    const float r1 = xorshift_next(g.rng), r2 = xorshift_next(g.rng), r3 = xorshift_next(g.rng),
                r4 = xorshift_next(g.rng);
    // For random values from 0 to 1, the speed runs from 0.35 to 1.0 times `speed` and the life
    // from 0.25 to 0.6 seconds. The launch below adds a quarter of `speed` upward, so a burst
    // leans up instead of spreading evenly.
    const float a = r1 * kTwoPi, v = (r2 * 0.65f + 0.35f) * speed, life = r3 * 0.35f + 0.25f;
    g.particles.push_back(
        {x, y, std::cos(a) * v, std::sin(a) * v + 0.25f * speed, life, life, (r4 * 0.6f + 0.7f) * size, color});
  }
  // New particles are appended, so erasing from the front drops the oldest and keeps the newest
  // 240.
  if (g.particles.size() > kMaxParticles)
    g.particles.erase(g.particles.begin(), g.particles.end() - static_cast<std::ptrdiff_t>(kMaxParticles));
}

GameView2DState game_view2d_build(const Catalog& catalog, const ControlNode& view) {
  const float g = prop_number(view, catalog, "gravity_y");
  // The lower bound also keeps the divisions by ppm below away from zero.
  const float ppm = std::clamp(prop_number(view, catalog, "pixels_per_meter"), 12.0f, 120.0f);
  // The world origin lies at the middle of the view's width and 78% down its height. An 800 by 600
  // view gives x0 = 400 and y0 = 468.
  const float x0 = std::max(prop_number(view, catalog, "width"), 120.0f) * 0.5f;
  const float y0 = std::max(prop_number(view, catalog, "height"), 120.0f) * 0.78f;
  GameView2DState st;
  st.world.gravity = {0, g};
  vesksound::Mixer mixer;
  mixer.output_sample_rate = 48000;
  // The built-in clips are registered before the children are read, so a SoundPlayer named "jump"
  // or "coin" replaces the built-in sound.
  register_clip(mixer, "jump", {220, 660, 0.16f, 0.01f, 0.15f, 0.35f, vesksound::Waveform::Square});
  register_clip(mixer, "coin", {880, 1320, 0.18f, 0.005f, 0.175f, 0.45f, vesksound::Waveform::Triangle});
  for (const ControlNode& child : view.children) {
    const float left = prop_number(child, catalog, "left"), top = prop_number(child, catalog, "top");
    const float width = prop_number(child, catalog, "width"), height = prop_number(child, catalog, "height");
    BodyDesc2D d;
    d.name = child.name;
    // Pixels of the child's centre become metres, with y flipped because pixels grow downward.
    // With x0 = 400, y0 = 468 and 50 pixels per metre, a 40 by 40 child at left 380, top 348 has
    // its centre at (400, 368) and lands at (0, 2).
    d.position = {(left + width / 2 - x0) / ppm, (y0 - (top + height / 2)) / ppm};
    // The minimum size applies to the shape only. The position above uses the unrounded size, so a
    // thin child keeps its centre.
    const float w = std::max(width / ppm, 0.15f), h = std::max(height / ppm, 0.15f);
    if (child.type_name == "RigidBody2D") {
      const std::string type = prop_text_or_default(child, catalog, "body_type");
      // Any text other than "static" or "kinematic", including an empty one, gives a dynamic body.
      d.kind = type == "static" ? BodyKind::Static : type == "kinematic" ? BodyKind::Kinematic : BodyKind::Dynamic;
      const std::string shape = prop_text_or_default(child, catalog, "shape");
      if (shape == "circle") {
        // The circle fits inside the child's rectangle, so the shorter side sets its diameter.
        d.shape = veskphy2d::Circle{std::max(std::min(w, h) * 0.5f, 0.01f)};
      } else if (shape == "capsule") {
        const float r = std::max(w * 0.5f, 0.01f);
        // The first value is half the straight part between the round ends. A width of 0.6 and a
        // height of 2 give r = 0.3 and (2 - 0.6) / 2 = 0.7, while a child wider than tall gets 0
        // and is just a circle.
        d.shape = veskphy2d::Capsule{std::max((h - 2 * r) * 0.5f, 0.0f), r};
      } else {
        d.shape = veskphy2d::Box{std::max(w * 0.5f, 0.01f), std::max(h * 0.5f, 0.01f)};
      }
      d.friction = std::max(prop_number(child, catalog, "friction"), 0.0f);
      d.restitution = std::clamp(prop_number(child, catalog, "restitution"), 0.0f, 1.0f);
      d.ccd = prop_bool(child, catalog, "ccd");
      d.is_trigger = prop_bool(child, catalog, "is_trigger");
      const BodyHandle handle = st.world.add_body(d);
      if (d.is_trigger) st.triggers.insert(handle);
      if (auto color = prop_color(child, catalog, "color")) st.body_colors[handle] = *color;
    } else if (child.type_name == "Character2D") {
      // The hero is kinematic because game_view2d_step moves it through move_character and keeps
      // its velocity in hero_velocity.
      d.kind = BodyKind::Kinematic;
      d.shape = veskphy2d::Box{std::max(w * 0.5f, 0.01f), std::max(h * 0.5f, 0.01f)};
      d.friction = 0.4f;
      const BodyHandle handle = st.world.add_body(d);
      // With several Character2D children the last one becomes the hero, and its settings
      // overwrite those of the earlier ones.
      st.hero = handle;
      st.hero_name = child.name;
      st.move_speed = std::max(prop_number(child, catalog, "move_speed"), 0.5f);
      st.jump_speed = std::max(prop_number(child, catalog, "jump_speed"), 0.5f);
      st.max_slope_deg = std::clamp(prop_number(child, catalog, "max_slope_deg"), 5.0f, 85.0f);
      st.ai_mode = static_cast<uint8_t>(veskgame::parse_ai_mode(prop_text_or_default(child, catalog, "ai_mode")));
      st.ai_target = prop_text_or_default(child, catalog, "ai_target");
      if (auto color = prop_color(child, catalog, "color")) st.body_colors[handle] = *color;
    } else if (child.type_name == "SoundPlayer") {
      const std::string preset = prop_text_or_default(child, catalog, "synth_preset");
      const vesksound::SynthParams params = synth_params(game_sound_preset(preset));
      // The clip is stored under the child's name and, for a real preset, under the preset's name
      // too, so either name can play it.
      register_clip(mixer, child.name, params);
      if (!preset.empty() && preset != "none") register_clip(mixer, preset, params);
    }
  }
  st.clock = fixed_step_clock(prop_number(view, catalog, "fixed_hz"));
  // The view's output thread plays the mixer; while none mixes, the tick advances the voices
  // itself so that they end on time.
  st.audio = std::make_shared<vesksound::SharedMixer>(vesksound::shared_mixer_new(std::move(mixer)));
  // The output starts only after the clips are registered and the mixer has moved into its shared
  // holder.
  st.engine = view_audio_engine(st.audio);
  return st;
}

// Input and AI are read once per call, and the resulting axis and jump hold for all fixed steps of
// that call. The result tells whether at least one fixed step ran.
bool game_view2d_step(GameView2DState& g, const veskgame::GameInput& input, const std::string& name, float dt) {
  float axis = veskgame::input_move_x(input);
  bool jump = input.held.contains("jump") || input.held.contains("forward");
  g.elapsed += dt;
  const Body2D* hero = live_body(g, g.hero);
  if (g.ai_mode != 0 && hero) {
    const Body2D* target = ai_target_body(g);
    switch (static_cast<veskgame::AiMode>(g.ai_mode)) {
      case veskgame::AiMode::Patrol:
        // The direction flips whenever the sine changes sign, about every 5.2 seconds (pi / 0.6),
        // at 70% of the move speed. It follows `elapsed`, which grows by dt even on calls that run
        // no fixed step.
        axis = std::sin(0.6f * g.elapsed) >= 0 ? 0.7f : -0.7f;
        jump = false;
        break;
      case veskgame::AiMode::Chase:
      case veskgame::AiMode::GoalSeek:
        axis = 0;
        jump = false;
        if (target) {
          const float dx = target->position.x - hero->position.x, dy = target->position.y - hero->position.y;
          // Within 0.25 m the hero stops, as it would otherwise step back and forth across the
          // target.
          axis = std::fabs(dx) < 0.25f ? 0.0f : dx > 0 ? 1.0f : -1.0f;
          // It jumps only from the ground, for a target more than 0.5 m higher and less than 4.5 m
          // away sideways.
          jump = dy > 0.5f && g.grounded && std::fabs(dx) < 4.5f;
        }
        break;
      case veskgame::AiMode::Flee:
        // Without a target the hero stands still, and at exactly the same x it runs right.
        axis = !target ? 0.0f : hero->position.x - target->position.x < 0 ? -1.0f : 1.0f;
        jump = false;
        break;
      case veskgame::AiMode::Manual:
        break;
    }
  }
  if (!g.clock) g.clock = fixed_step_clock(60);  // the view sets it from "fixed_hz"
  const uint32_t n = g.clock->advance(dt);
  const float s = g.clock->step;
  const Vec2 gravity = g.world.gravity;
  for (uint32_t i = 0; i < n; ++i) {
    ++g.step_count;
    g.sim_time += s;
    ++g.frame;
    // The dead band keeps the last facing when the hero stands still.
    if (std::fabs(axis) > 0.1f) g.facing = axis > 0 ? 1.0f : -1.0f;
    // This decay is per step and not scaled by s: after 10 steps about 17% of the squash is left.
    g.squash *= 0.84f;
    g.spare_timer = std::max(g.spare_timer - s, 0.0f);
    g.flash = std::max(g.flash - s, 0.0f);
    g.collision_cooldown = std::max(g.collision_cooldown - s, 0.0f);
    if (g.hero) {
      g.hero_velocity.x = g.move_speed * axis;
      // Clearing `grounded` at once stops a held key from jumping again in the next step; it can
      // jump again once move_character reports ground.
      if (g.grounded && jump) {
        g.hero_velocity.y = g.jump_speed;
        g.grounded = false;
        g.squash = 0.22f;
        play(g, "jump", 0.85f);
        g.caption = "SFX: jump";
        g.caption_time = 0.45f;
        if (const Body2D* h = live_body(g, g.hero)) particle_burst_2d(g, h->position.x, hero_bottom(*h), 8, 2.2f, 0xFF94A3B8, 3.0f);
        g.events.push_back({g.hero_name, "on_jump", {}});
      }
      // Gravity is added on the ground too. move_character then returns the velocity left after
      // contact, which replaces this one, so the fall speed carries over from step to step.
      g.hero_velocity = {g.hero_velocity.x + gravity.x * s, g.hero_velocity.y + gravity.y * s};
      if (auto moved = veskphy2d::move_character(g.world, *g.hero, g.hero_velocity, s, g.max_slope_deg)) {
        g.hero_velocity = moved->velocity;
        g.grounded = moved->on_ground;
        if (g.audio) {
          // The guard ends with this block, so the mixer is unlocked again before later code in
          // the step calls play.
          auto mixer = g.audio->lock();
          if (!mixer.poisoned()) mixer->listener_position = {moved->position.x, moved->position.y, 0};
        }
        // Comparing with the previous step's state makes landing fire once, on the step that
        // changes from air to ground.
        if (g.grounded && !g.was_grounded) {
          g.squash = -0.18f;
          const Body2D& h = *g.world.bodies.get(*g.hero);
          particle_burst_2d(g, h.position.x, hero_bottom(h), 6, 1.8f, 0xFF64748B, 2.5f);
          g.events.push_back({g.hero_name, "on_land", {}});
        }
        g.was_grounded = g.grounded;
      }
      // move_character has already moved the hero, so its velocity is zero during the world's
      // step. The real velocity is put back afterwards, because the collision test below reads it
      // for the impact speed.
      if (Body2D* h = g.hero ? g.world.bodies.get_mut(*g.hero) : nullptr) h->velocity = {0, 0};
    }
    g.world.step(s);
    if (Body2D* h = g.hero ? g.world.bodies.get_mut(*g.hero) : nullptr) {
      h->velocity = g.hero_velocity;
      const veskgeom::Aabb2 box = veskphy2d::shape2d_aabb(h->shape, h->transform());
      for (const BodyOverlap& t : bodies_with_box_overlap(g.triggers, g.world.bodies, box)) {
        if (t.overlaps) {
          // `touching` remembers the triggers the hero is inside. A failed insert means it was
          // already there, so the effect and event come once per entry, and leaving erases the
          // handle so that a new entry counts again.
          if (!g.touching.insert(t.handle).second) continue;
          const std::string trigger_name(t.name);
          particle_burst_2d(g, t.position.x, t.position.y, 18, 4.2f, 0xFFFACC15, 3.8f);
          play(g, "coin", 0.95f);
          g.caption = "SFX: " + trigger_name;
          g.caption_time = 0.6f;
          g.events.push_back({name, "on_trigger", {{"last_trigger", trigger_name}}});
        } else {
          g.touching.erase(t.handle);
        }
      }
    }
    // One cooldown covers all pairs: the first contact that qualifies raises the event, sets 0.25
    // seconds and ends the loop.
    if (g.collision_cooldown <= 0) {
      for (const veskphy2d::Contact2D& c : g.world.step_contacts()) {
        const Body2D* a = g.world.bodies.get(c.body_a);
        const Body2D* b = g.world.bodies.get(c.body_b);
        if (c.is_sensor || !a || !b) continue;
        // The negated comparison also skips a speed that is not a number.
        if (!(length(a->velocity - b->velocity) > 2.2f)) continue;
        if (a->kind != BodyKind::Dynamic && b->kind != BodyKind::Dynamic) continue;
        const Vec2 at = c.points.empty() ? a->position : c.points[0].point;
        const std::string what = a->name + " <-> " + b->name;
        g.collision_cooldown = 0.25f;
        particle_burst_2d(g, at.x, at.y, 7, 2.8f, 0xFF38BDF8, 2.6f);
        g.events.push_back({name, "on_collision", {{"last_collision", what}}});
        break;
      }
    }
    for (GameParticle2D& p : g.particles) {
      // Particles feel 35% of the world's vertical gravity, and the velocity is updated before the
      // position uses it.
      p.vy += gravity.y * 0.35f * s;
      p.x += p.vx * s;
      p.y += p.vy * s;
      p.life -= s;
    }
    // Bursts from this same step have already lost s of their life here.
    std::erase_if(g.particles, [](const GameParticle2D& p) { return !(p.life > 0); });
    advance_voices(g.audio, g.engine, s);
    g.caption_time = std::max(g.caption_time - s, 0.0f);
  }
  return n > 0;
}

}  // namespace vesk_ui
