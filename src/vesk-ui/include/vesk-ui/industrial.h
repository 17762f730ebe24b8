// The plant controls' inspector snapshots and the small marks and sounds other faces share:
// the "pipes" and "devices" reports, stars, quads, segments, the preview projection and the game sounds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-render/path.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;
class DrawContext;

// ---- trends ------------------------------------------------------------------------------------

// The Trend's state, created from its "series" and "capacity" on first use (paused from the
// start in mode "history"); none when no control of that name is a Trend.
TrendState* trend_state_get_or_create(FormState& form, std::string_view name);
// "mode" trimmed and lower-cased; "realtime" when empty.
std::string trend_mode_text(const ControlNode& node);

// ---- inspector snapshots -----------------------------------------------------------------------

// (control name, snapshot) for every Pipe, then every Device, in the order of the control tree.
std::vector<std::pair<std::string, Json>> snapshot_pipes(const FormState& form, const Catalog& catalog);
std::vector<std::pair<std::string, Json>> snapshot_devices(const FormState& form, const Catalog& catalog);
// Every Trend that has a state: its series and view flags, and what the last drawing showed.
std::vector<std::pair<std::string, Json>> snapshot_trends(const FormState& form, const Catalog& catalog);
// "$" and 8 upper-case hexadecimal digits AARRGGBB.
std::string argb_text(ArgbColor color);

// ---- marks -------------------------------------------------------------------------------------

// A segment with flat ends, anti-aliased.
void draw_line_segment(DrawContext& ctx, float x1, float y1, float x2, float y2, ArgbColor color,
                       float width);
// A ten-point star, first point straight up, filled and outlined in 0xFFFFFBEB at 1.4.
void draw_star(DrawContext& ctx, float cx, float cy, float outer, float inner, ArgbColor color);
// A closed quadrilateral, outlined at 1.1 when `outline` is set.
void draw_quad(DrawContext& ctx, const std::array<vesk_render::Point, 4>& corners, ArgbColor fill,
               bool outline, ArgbColor outline_color);

// The small perspective that previews 3D points in 2D panels.
struct PreviewView {
  float yaw = 0, pitch = 0, scale = 1;
  float cx = 0, cy = 0;  // centre offsets
  float width = 0, height = 0;
};
vesk_render::Point project_point(const PreviewView& view, float x, float y, float z);

// Two optional (slot, generation) handles; two absent ones are equal.
bool option_u32_pair_eq(const std::optional<std::pair<uint32_t, uint32_t>>& a,
                        const std::optional<std::pair<uint32_t, uint32_t>>& b);

// ---- game sounds -------------------------------------------------------------------------------

struct GameSoundPreset {
  float start_hz = 220, end_hz = 660;  // glides linearly over the sound
  float duration = 0.16f, attack = 0.01f, release = 0.15f;  // seconds
  float volume = 0.35f;                                     // 0 … 1
  uint8_t waveform = 1;  // 0 sine, 1 square, 2 sawtooth, 3 triangle, 4 noise
};
// By exact name (coin, laser, explosion, crash, click, alarm, engine, screech, nitro); any other
// name the square 220 → 660 Hz blip.
GameSoundPreset game_sound_preset(std::string_view name);

}  // namespace vesk_ui
