// The headless 2D play test: a scene written from a GameView2D's children, loaded fresh, driven
// by an input timeline for a bounded number of fixed frames, and reported as text. The form and
// its live game state are only read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-fm/literal.h"
#include "vesk-fm/writer.h"
#include "vesk-pal/text.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "veskgame/scene.h"
#include "veskphy2d/shape.h"

namespace vesk_ui {

namespace {

// Plays a short 2D game without a window and returns a text report. The view's children are
// written out as scene text, which is parsed and loaded into a private scene, so the run starts
// from the designed layout and not from the live game. Each fixed frame then rebuilds the input
// from the timeline, moves the character, steps the world, tests the triggers and advances the
// sound mixer, in that order. Jumps and trigger hits collect in one event list that the report
// prints before the physics and audio snapshots.
constexpr float kDt = 1.0f / 60;

constexpr std::string_view kBuiltinTimeline =
    "InputTimeline AutoTest:\n"
    "    Action run:\n"
    "        action = \"right\"\n"
    "        start = 5\n"
    "        end = 120\n"
    "    Action jump:\n"
    "        action = \"jump\"\n"
    "        start = 20\n"
    "        end = 25\n";
static_assert(kBuiltinTimeline.size() == 178);

// The buffer holds any float at the precisions used here: the largest has 39 digits before the
// point, and at most 6 decimals follow.
std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

std::string pair_text(float a, float b) {
  return vesk_pal::cat("[", fixed(a, 2), ", ", fixed(b, 2), "]");
}

// Depth-first in child order, so a view nested in the first child wins over a later sibling. The
// starting node itself is not considered.
const ControlNode* first_game_view_2d(const ControlNode& node) {
  for (const ControlNode& child : node.children) {
    if (child.type_name == "GameView2D") return &child;
    if (const ControlNode* found = first_game_view_2d(child)) return found;
  }
  return nullptr;
}

// A block header's name must read back as one name: the scene's names come from controls and
// are refused, not mangled, when they cannot.
vesk_pal::Result<std::string> block_name(std::string_view name) {
  if (!vesk_fm::fm_is_identifier(name)) return vesk_pal::fail("名称 " + vesk_fm::fm_quote(name) + " 不能作为块名");
  return std::string(name);
}

// Writes only direct children that are rigid bodies or characters. One unusable name fails the
// whole scene, and numbers are rounded to two decimals on the way into the text.
vesk_pal::Result<std::string> scene_text(const Catalog& catalog, const ControlNode& view) {
  const float ppm = std::clamp(prop_number(view, catalog, "pixels_per_meter"), 12.0f, 120.0f);
  const float w = std::max(prop_number(view, catalog, "width"), 120.0f);
  const float h = std::max(prop_number(view, catalog, "height"), 120.0f);
  auto root = block_name(view.name);
  if (!root) return vesk_pal::fail(root.error());
  std::string out = "GameScene2D " + *root + ":\n";
  out += "    gravity = [0.0, " + fixed(prop_number(view, catalog, "gravity_y"), 2) + "]\n";
  for (const ControlNode& child : view.children) {
    const bool rigid = child.type_name == "RigidBody2D", character = child.type_name == "Character2D";
    if (!rigid && !character) continue;
    auto name = block_name(child.name);
    if (!name) return vesk_pal::fail(name.error());
    const float left = prop_number(child, catalog, "left"), top = prop_number(child, catalog, "top");
    const float cw = prop_number(child, catalog, "width"), ch = prop_number(child, catalog, "height");
    // Pixels with y down become metres with y up, with the origin at mid-width and 78% of the
    // height. In a 640 by 400 view at 40 pixels per metre, a 40 by 40 child at left 300, top 272
    // has its centre at (0, 0.5).
    const float cx = (left + cw / 2 - w / 2) / ppm, cy = (0.78f * h - (top + ch / 2)) / ppm;
    // Thin controls are widened to 0.15 m: 3 pixels at 40 per metre would be 0.075. The centre
    // above is computed from the unwidened size, so it does not shift.
    const float sx = std::max(cw / ppm, 0.15f), sy = std::max(ch / ppm, 0.15f);
    // Characters are written with half extents, the other two kinds with full sizes.
    if (character) {
      out += "    Character2D " + *name + ":\n";
      out += "        pos = " + pair_text(cx, cy) + "\n";
      out += "        half_width = " + fixed(sx / 2, 2) + "\n";
      out += "        half_height = " + fixed(sy / 2, 2) + "\n";
    } else if (prop_bool(child, catalog, "is_trigger")) {
      out += "    Trigger2D " + *name + ":\n";
      out += "        pos = " + pair_text(cx, cy) + "\n";
      out += "        size = " + pair_text(sx, sy) + "\n";
    } else {
      std::string kind = prop_text_or_default(child, catalog, "body_type");
      std::string shape = prop_text_or_default(child, catalog, "shape");
      out += "    RigidBody2D " + *name + ":\n";
      out += "        kind = " + vesk_fm::fm_quote(kind.empty() ? "dynamic" : kind) + "\n";
      out += "        shape = " + vesk_fm::fm_quote(shape.empty() ? "box" : shape) + "\n";
      out += "        pos = " + pair_text(cx, cy) + "\n";
      out += "        size = " + pair_text(sx, sy) + "\n";
    }
  }
  return out;
}

struct TimelineEntry {
  std::string action;
  uint64_t start = 0, end = 0;
  std::optional<float> value;
};

// Missing properties have defaults: the action is the block's name, the start is 0 and the end
// equals the start, so a block with neither start nor end acts on frame 0 alone.
std::vector<TimelineEntry> timeline_entries(const vesk_fm::FmDocument& doc) {
  std::vector<TimelineEntry> out;
  for (const vesk_fm::FmNode& block : doc.body.children) {
    const auto& p = block.body.properties;
    TimelineEntry e;
    e.action = veskgame::scene_prop_text(p, "action").value_or(block.name);
    e.start = veskgame::scene_prop_u64(p, "start").value_or(0);
    e.end = veskgame::scene_prop_u64(p, "end").value_or(e.start);
    e.value = veskgame::scene_prop_f32(p, "value");
    out.push_back(std::move(e));
  }
  return out;
}

struct PlayEvent {
  std::string kind, target;
  uint64_t frame = 0;
};

// Blank lines are dropped and a trailing carriage return is cut. A last line without a newline is
// still written, because the end of the text counts as a line end.
void append_indented(std::string& out, const std::string& text) {
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + at, nl - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") != std::string_view::npos) out.append("    ").append(line).append("\n");
    at = nl + 1;
  }
}

}  // namespace

vesk_pal::Result<std::string> run_headless_playtest(const FormState& form, const Catalog& catalog,
                                                    std::optional<std::string_view> view,
                                                    std::optional<std::string_view> timeline, uint64_t frames) {
  const ControlNode* node = nullptr;
  if (view) {
    auto path = find_control_path(form, *view);
    if (!path) return vesk_pal::fail("找不到视口 " + std::string(*view));
    node = &control_at_path(form, *path);
  } else {
    node = first_game_view_2d(form.root);
    if (node == nullptr) return vesk_pal::fail("当前窗体没有可用于 2D 无头试玩的 GameView2D");
  }
  auto text = scene_text(catalog, *node);
  if (!text) return vesk_pal::fail("构建无头试玩场景失败: " + text.error());
  auto scene_doc = vesk_fm::fm_parse_document(*text);
  if (!scene_doc) return vesk_pal::fail("构建无头试玩场景失败: " + scene_doc.error());
  veskgame::GameScene2D scene = veskgame::scene_load(*scene_doc);

  // A timeline that is absent or blank after trimming selects the built-in one; one that does not
  // parse is an error and does not fall back.
  std::string_view timeline_text = kBuiltinTimeline;
  if (timeline && !vesk_fm::fm_trim(*timeline).empty()) timeline_text = *timeline;
  auto timeline_doc = vesk_fm::fm_parse_document(timeline_text);
  if (!timeline_doc) return vesk_pal::fail("解析 InputTimeline 失败: " + timeline_doc.error());
  const std::vector<TimelineEntry> entries = timeline_entries(*timeline_doc);

  // A request for 0 frames runs 10 and one for 1000 runs 600, which is ten seconds of game time.
  const uint64_t count = std::clamp<uint64_t>(frames, 10, 600);
  veskgame::GameInput input;
  std::vector<PlayEvent> events;
  // Looks the body up afresh on each call, so no pointer is kept across a world step. Null means
  // the scene has no character or its body is gone.
  auto live_character = [&]() -> veskphy2d::Body2D* {
    return scene.character ? scene.world.bodies.get_mut(scene.character->body) : nullptr;
  };
  for (uint64_t i = 0; i < count; ++i) {
    // The old held set must become the previous one before the new set is built, since a fresh
    // press shows only as the difference between them. A jump held over frames 20 to 25 is new at
    // frame 20 alone.
    input.previous = std::move(input.held);
    input.held.clear();
    input.axes.clear();
    for (const TimelineEntry& e : entries) {
      // Both ends are inclusive: start 5 and end 120 cover 116 frames, counted from 0.
      if (i < e.start || i > e.end) continue;
      // An entry with a value drives an axis, limited to -1..1, so 2.5 becomes 1, while a NaN
      // passes through unchanged. When several active entries name the same action, the last one
      // sets the axis.
      if (e.value)
        input.axes[e.action] = std::isnan(*e.value) ? *e.value : std::clamp(*e.value, -1.0f, 1.0f);
      else
        input.held.insert(e.action);
    }
    const uint64_t frame = scene.world.frame() + 1;
    float vx = 0, vy = 0;
    const bool alive = live_character() != nullptr;
    if (alive) {
      veskgame::SceneCharacter& c = *scene.character;
      vx = veskgame::input_move_x(input) * scene.move_speed;
      vy = c.velocity.y;
      // The grounded flag comes from the previous frame's move. Clearing it here makes the
      // character airborne even if the move below returns no result to replace it.
      if (input.just_pressed("jump") && c.grounded) {
        vy = scene.jump_speed;
        c.grounded = false;
        events.push_back({"jump", c.name, frame});
        vesksound::mixer_play(scene.mixer, "jump", vesksound::SoundBus::Sfx, 0.9f, false);
      }
      // Gravity is added by hand because the character's speed is kept outside the world step. It
      // applies on the jump frame too: a jump speed of 6 under gravity -12 gives 5.8.
      vx += scene.world.gravity.x * kDt;
      vy += scene.world.gravity.y * kDt;
      // The move may change the speed, for example against an obstacle, so its result replaces the
      // wanted one. Without a result the wanted speed and the old flag stay.
      if (auto move = veskphy2d::move_character(scene.world, c.body, {vx, vy}, kDt, c.max_slope_deg)) {
        vx = move->velocity.x;
        vy = move->velocity.y;
        c.grounded = move->on_ground;
      }
      c.velocity = {vx, vy};
      // The character has already been moved for this frame, so its body enters the step with zero
      // velocity, and the real one is put back afterwards. Otherwise the step would carry it along
      // a second time.
      live_character()->velocity = {0, 0};
    }
    scene.world.step(kDt);
    // Looked up again after the step, so triggers are tested against the position the frame ends
    // with.
    if (veskphy2d::Body2D* body = live_character()) {
      body->velocity = {vx, vy};
      const veskgeom::Aabb2 box = veskphy2d::shape2d_aabb(body->shape, body->transform());
      for (veskgame::SceneTrigger& t : scene.triggers) {
        // A once trigger is skipped after its first hit; the others are tested on every frame with
        // a live character.
        if (t.once && t.fired) continue;
        const veskgeom::Aabb2 tb{{t.min_x, t.min_y}, {t.max_x, t.max_y}};
        if (!veskgeom::aabb2_overlaps(box, tb)) continue;
        t.fired = true;
        events.push_back({"trigger_enter", t.name, frame});
        if (t.sound)
          vesksound::mixer_play_voice(scene.mixer, *t.sound, vesksound::SoundBus::Sfx, 1, 1, false,
                                      vesksound::Spatial::planar(20, (t.min_x + t.max_x) / 2, (t.min_y + t.max_y) / 2));
      }
    }
    // Sound advances by the same fixed step, so the audio snapshot matches simulated time and not
    // the time the run took.
    vesksound::mixer_advance(scene.mixer, kDt);
  }

  std::string out = "SimulationReport:\n";
  out += "    scene = " + vesk_fm::fm_quote(scene.name) + "\n";
  out += "    mode = \"2d\"\n";
  out += "    frames = " + std::to_string(count) + "\n";
  out += "    dt = " + fixed(kDt, 6) + "\n";
  // The position needs a live body, but the grounded line needs just a character in the scene, so
  // it can appear alone with the last recorded value.
  if (const veskphy2d::Body2D* body = live_character())
    out += "    character_pos = [" + fixed(body->position.x, 3) + ", " + fixed(body->position.y, 3) + ", 0.000]\n";
  if (scene.character) out += std::string("    character_grounded = ") + (scene.character->grounded ? "true" : "false") + "\n";
  out += "    event_count = " + std::to_string(events.size()) + "\n";
  // Events are named by their index, e0, e1 and so on, in the order they happened; a jump comes
  // before trigger hits of the same frame.
  for (size_t k = 0; k < events.size(); ++k) {
    out += "    Event e" + std::to_string(k) + ":\n";
    out += "        frame = " + std::to_string(events[k].frame) + "\n";
    out += "        kind = " + vesk_fm::fm_quote(events[k].kind) + "\n";
    out += "        target = " + vesk_fm::fm_quote(events[k].target) + "\n";
  }
  out += "    Section physics:\n";
  append_indented(out, scene.world.physics2d_snapshot_text());
  out += "    Section audio:\n";
  append_indented(out, vesksound::audio_snapshot_text(scene.mixer));
  return out;
}

}  // namespace vesk_ui
