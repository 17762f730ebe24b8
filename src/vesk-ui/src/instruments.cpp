// Faces of the operator-panel instruments: Gauge (dial or half arc with zones, needle and
// readout), Tank (vessel, liquid, limit lines and scale), Led (round or square lamp that can
// blink), DigitalDisplay (a large right-aligned readout) and NumericInput (a value between minus
// and plus buttons); and the VoraRa controller card.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;

namespace {

// Colours throughout are written as 0xAARRGGBB, so a leading FF is opaque; smaller alpha values
// make the zone ring, the lamp glow and the highlights translucent.
constexpr std::string_view kConsolas = "Consolas";
constexpr ArgbColor kCardBorder = 0xFF334155, kTrack = 0xFF1E293B, kLight = 0xFFF8FAFC,
                    kTitle = 0xFFCBD5E1, kCaption = 0xFF94A3B8, kMinorTick = 0xFF475569,
                    kStale = 0xFF64748B, kHub = 0xFF0F172A, kVessel = 0xFF0B1120, kAmber = 0xFFF59E0B;

ArgbColor color_or(const ControlNode& n, const Catalog& c, std::string_view name, ArgbColor fallback) {
  return prop_color(n, c, name).value_or(fallback);
}

// The inverted test sends NaN as well as zero and negative values to 0, which keeps the cast to
// unsigned well defined. Fractions are cut, not rounded, and 6 is the ceiling: 2.9 gives 2 and 9
// gives 6.
uint32_t decimals_of(const ControlNode& n, const Catalog& c) {
  const float d = prop_number(n, c, "decimals");
  if (!(d > 0)) return 0;
  return static_cast<uint32_t>(std::min(std::trunc(d), 6.0f));
}

// Maps a value to its fraction of the range: with limits 20 and 120, a value of 45 gives 25 / 100
// = 0.25. The result isn't limited to 0..1, so the faces pass it through clamp01 before drawing.
struct Range {
  float min = 0, max = 100, value = 0;
  // The tiny lower bound prevents a division by zero when both limits are equal. The minimum
  // itself then maps to 0, and anything noticeably above it clamps to a full scale.
  float span() const { return std::max(std::fabs(max - min), 0.000001f); }
  float pos(float v) const { return (v - min) / span(); }
};

// A value that is not finite reads as the minimum.
Range range_of(const ControlNode& n, const Catalog& c) {
  Range r{prop_number(n, c, "minimum"), prop_number(n, c, "maximum"), prop_number(n, c, "value")};
  if (!std::isfinite(r.value)) r.value = r.min;
  return r;
}

float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

// ---- Gauge -------------------------------------------------------------------------------------

ArgbColor gauge_state_color(const ControlNode& n, const Catalog& c, const Range& r) {
  if (prop_bool(n, c, "stale")) return kStale;
  switch (gauge_zone(n, c)) {
    case GaugeZone::Alarm: return color_or(n, c, "alarm_color", 0xFFEF4444);
    case GaugeZone::Warn: return color_or(n, c, "warn_color", 0xFFF59E0B);
    case GaugeZone::Normal: break;
  }
  (void)r;
  return color_or(n, c, "color", 0xFF22C55E);
}

// Paints from back to front: card, track, zone ring, value arc, ticks, needle, then text.
// Positions come from gauge_geometry and the state colour from gauge_zone.
void draw_gauge(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  card(ctx, b, 10, color_or(n, c, "background_color", 0xFF111827), 1.2f, kCardBorder);
  const Range range = range_of(n, c);
  // Only the drawn position is clamped. A value beyond the limits pins the arc and needle at the
  // end of the scale, while the readout still shows the real number.
  const float f = clamp01(range.pos(range.value));
  const bool stale = prop_bool(n, c, "stale");
  const ArgbColor state = gauge_state_color(n, c, range);
  const GaugeGeometry g = gauge_geometry(n, {b.x, b.y, b.w, b.h});
  const float end = g.start + g.sweep;

  stroke_arc(ctx, g.cx, g.cy, g.r, g.start, end, g.tw, kTrack);
  // A stale gauge drops the zone ring. The ring sits just outside the track: with g.r 40 and g.tw
  // 5.6 the track ends at 42.8, and the ring, centred on 45.08, begins at about 43.8.
  if (!stale) {
    const float zr = g.r + 0.55f * g.tw + 2;
    const float wf = clamp01(range.pos(prop_number(n, c, "warn_high")));
    const float af = clamp01(range.pos(prop_number(n, c, "alarm_high")));
    // The ring is split where the limits fall. On a 0 to 100 scale with limits 80 and 90, the
    // normal colour covers 0 to 0.8 of the sweep, warning 0.8 to 0.9 and alarm the rest. If the
    // alarm limit isn't above the warning limit, the warning segment is left out. Segments of next
    // to no length at the scale ends are skipped too.
    if (wf > 0.01f)
      stroke_arc(ctx, g.cx, g.cy, zr, g.start, g.start + wf * g.sweep, 2.5f,
                 with_alpha(color_or(n, c, "color", 0xFF22C55E), 0xAA));
    if (af > wf)
      stroke_arc(ctx, g.cx, g.cy, zr, g.start + wf * g.sweep, g.start + af * g.sweep, 2.5f,
                 with_alpha(color_or(n, c, "warn_color", 0xFFF59E0B), 0xC8));
    if (af < 0.99f)
      stroke_arc(ctx, g.cx, g.cy, zr, g.start + af * g.sweep, end, 2.5f,
                 with_alpha(color_or(n, c, "alarm_color", 0xFFEF4444), 0xDC));
  }
  if (f > 0.002f) stroke_arc(ctx, g.cx, g.cy, g.r, g.start, g.start + f * g.sweep, g.tw, state);
  // Eleven ticks divide the sweep into tenths, 27 degrees apart on the dial and 18 on the half
  // arc. Even ones are longer, thicker and brighter.
  for (int i = 0; i <= 10; ++i) {
    const float a = g.start + static_cast<float>(i) / 10 * g.sweep;
    const bool even = i % 2 == 0;
    const float len = even ? 6 : 3.5f;
    const float r0 = g.r - 0.65f * g.tw - len, r1 = g.r - 0.55f * g.tw;
    line(ctx, g.cx + r0 * std::cos(a), g.cy + r0 * std::sin(a), g.cx + r1 * std::cos(a),
         g.cy + r1 * std::sin(a), even ? 1.6f : 1.0f, even ? kCaption : kMinorTick);
  }
  const std::string title = prop_text(n, "title");
  // The half arc puts its title in the strip at the top that gauge_geometry sets aside; the dial
  // has its title inside the face, above the hub.
  if (!title.empty()) {
    if (g.arc) draw_text_centered(ctx, title, vesk_text::kUiFontFamily, 12, g.cx, b.y + 12, kTitle);
    else
      draw_text_centered(ctx, title, vesk_text::kUiFontFamily, clampf(0.18f * g.r, 10, 13), g.cx,
                         g.cy - 0.36f * g.r, kTitle);
  }
  // Only the dial has a needle. Since y grows downwards, angles run clockwise on screen: f = 0.5
  // gives 135 + 135 = 270 degrees, straight up. Subtracting the cosine and sine terms puts a short
  // tail on the far side of the hub, and the discs come last to cover the pivot.
  if (!g.arc) {
    const float a = g.start + f * g.sweep, tip = g.r - 0.65f * g.tw;
    line(ctx, g.cx - 0.16f * g.r * std::cos(a), g.cy - 0.16f * g.r * std::sin(a), g.cx + tip * std::cos(a),
         g.cy + tip * std::sin(a), 2.4f, stale ? kStale : kLight);
    disc(ctx, g.cx, g.cy, 5, state);
    disc(ctx, g.cx, g.cy, 2.5f, kHub);
  }
  const float ry = g.arc ? g.cy - 0.28f * g.r : g.cy + 0.44f * g.r;
  // The number is drawn without its unit because the unit gets its own smaller line below.
  draw_text_centered(ctx, instrument_value_text(n, c, false), kConsolas, clampf(0.34f * g.r, 13, 26), g.cx, ry,
                     stale ? kCaption : kLight);
  const std::string unit = prop_text(n, "unit");
  if (!unit.empty())
    draw_text_centered(ctx, unit, vesk_text::kUiFontFamily, clampf(0.19f * g.r, 10, 14), g.cx,
                       ry + std::min(std::max(13.0f, 0.28f * g.r), 22.0f), kCaption);
  if (stale) draw_text_centered(ctx, "STALE", kConsolas, 10, b.right - 26, b.y + 13, kAmber);
}

// ---- Tank --------------------------------------------------------------------------------------

void draw_tank(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const Range range = range_of(n, c);
  const float f = clamp01(range.pos(range.value));
  const TankVessel v = tank_vessel(n, c, {b.x, b.y, b.w, b.h});
  const ArgbColor alarm_color = color_or(n, c, "alarm_color", 0xFFEF4444);
  const ArgbColor liquid = v.alarm ? alarm_color : color_or(n, c, "liquid_color", 0xFF0EA5E9);
  card(ctx, b, 8, color_or(n, c, "background_color", 0xFF111827), 1.2f, kCardBorder);
  const std::string title = prop_text(n, "title");
  if (!title.empty()) draw_text_centered(ctx, title, vesk_text::kUiFontFamily, 12, b.x + b.w / 2, b.y + 13, kTitle);
  rrect_fill(ctx, v.x, v.y, v.x + v.w, v.y + v.h, 6, kVessel);
  // The clip keeps the liquid one unit inside the vessel edge. It has to be restored before the
  // scale and readout are drawn, as those lie outside the vessel and would be cut away.
  ctx.save();
  ctx.clip_rect(Rect{v.x + 1, v.y + 1, v.x + v.w - 1, v.y + v.h - 1}, true);
  // The liquid is measured up from the bottom: a vessel 200 high at f = 0.25 gets 50 of liquid,
  // starting 150 below its top. The thin second rectangle lightens the surface.
  const float lh = f * v.h;
  if (lh > 0.5f) {
    ctx.fill_rect(Rect{v.x, v.y + v.h - lh, v.x + v.w, v.y + v.h}, liquid);
    ctx.fill_rect(Rect{v.x, v.y + v.h - lh, v.x + v.w, v.y + v.h - lh + 2.5f}, 0x88FFFFFF);
  }
  ctx.restore();
  rrect_stroke(ctx, v.x, v.y, v.x + v.w, v.y + v.h, 6, 1.6f, v.alarm ? alarm_color : kMinorTick);
  const std::pair<const char*, ArgbColor> limits[] = {{"high_alarm", alarm_color}, {"low_alarm", kAmber}};
  for (const auto& [name, color] : limits) {
    // The fraction is inverted because y grows downwards: a limit of 80 on a 0 to 100 range lies
    // 0.2 of the height below the top. Limits outside the range are drawn on the vessel's edge.
    const float ly = v.y + v.h * (1 - clamp01(range.pos(prop_number(n, c, name))));
    line(ctx, v.x + 2, ly, v.x + v.w - 2, ly, 1.4f, with_alpha(color, 0xD2));
  }
  if (prop_bool(n, c, "show_scale"))
    for (int k = 0; k <= 4; ++k) {
      // Five ticks mark the quarters, with longer ones at empty, half and full. They reach at most
      // 12 past the vessel, within the 22 that tank_vessel reserves when the scale is shown.
      const float ty = v.y + v.h * 0.25f * static_cast<float>(k);
      line(ctx, v.x + v.w + 4, ty, v.x + v.w + 4 + (k % 2 == 0 ? 8 : 5), ty, 1.2f, kStale);
    }
  draw_text_centered(ctx, instrument_value_text(n, c, true), kConsolas, 12.5f, b.x + b.w / 2, b.bottom - 12,
                     v.alarm ? alarm_color : kLight);
}

// ---- Led ---------------------------------------------------------------------------------------

void draw_led(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  const bool on = prop_bool(n, c, "on");
  // Blinking matters only for a lamp that is on: in the dark phase it is painted with the off
  // colour and loses its glow. A lamp that is on without blinking stays lit.
  const bool lit = on && (!prop_bool(n, c, "blink") || blink_phase().first);
  const ArgbColor on_color = color_or(n, c, "on_color", 0xFF22C55E);
  const ArgbColor body = lit ? on_color : color_or(n, c, "off_color", 0xFF475569);
  const ArgbColor glow = with_alpha(on_color, 0x48);
  const LedGeometry g = led_geometry(n, {b.x, b.y, b.w, b.h});
  const float r = g.d / 2;
  if (vesk_pal::ascii_iequals(prop_text(n, "shape"), "square")) {
    // The glow goes down before the body, so only its rim shows around the lamp.
    if (lit) rrect_fill(ctx, g.cx - r - 3, g.cy - r - 3, g.cx + r + 3, g.cy + r + 3, 6, glow);
    rrect_fill(ctx, g.cx - r, g.cy - r, g.cx + r, g.cy + r, 4, body);
    rrect_stroke(ctx, g.cx - r, g.cy - r, g.cx + r, g.cy + r, 4, 1.5f, 0xFF94A3B8);
  } else {
    if (lit) disc(ctx, g.cx, g.cy, r + 3.5f, glow);
    disc(ctx, g.cx, g.cy, r, body);
    ring(ctx, g.cx, g.cy, r, 1.5f, 0xFF94A3B8);
    disc(ctx, g.cx - 0.28f * r, g.cy - 0.28f * r, std::max(0.24f * r, 1.5f), 0x99FFFFFF);
  }
  const std::string text = prop_text(n, "text");
  if (!text.empty()) {
    const auto buf = ui_text(ctx, text, 13, std::max(b.right - g.text_x, 16.0f));
    ctx.draw_text(buf, g.text_x, g.cy - 9.5f, 0xFFE2E8F0);
  }
}

// ---- DigitalDisplay ----------------------------------------------------------------------------

void draw_digital_display(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  float value = prop_number(n, c, "value");
  if (!std::isfinite(value)) value = 0;
  const float high = prop_number(n, c, "high_limit");
  // A limit of zero or less turns the alarm off. Otherwise reaching the limit is enough: 80
  // against a limit of 80 is an alarm.
  const bool alarm = high > 0 && value >= high;
  const ArgbColor alarm_color = color_or(n, c, "alarm_color", 0xFFEF4444);
  card(ctx, b, 8, color_or(n, c, "background_color", 0xFF0B1120), 1.6f, alarm ? alarm_color : 0xFF1E3A5F);
  const std::string title = prop_text(n, "title");
  // A title pushes the reading down and shrinks it. In a box 60 high, the centre moves from 30 to
  // 37.2 and the font size from 32.4 to 26.4.
  float centre = b.y + 0.5f * b.h, k = 0.54f;
  if (!title.empty()) {
    ctx.draw_text(ui_text(ctx, title, 11.5f, std::max(b.w - 16, 16.0f)), b.x + 10, b.y + 6, kCaption);
    centre = b.y + 0.62f * b.h;
    k = 0.44f;
  }
  const float s = clampf(k * b.h, 16, 38);
  const auto text = vesk_text::make_family_text_buffer(ctx.text.engine, format_fixed(value, decimals_of(n, c)),
                                                       kConsolas, s, std::nullopt, std::nullopt);
  const float vw = vesk_text::text_buffer_width(text);
  const std::string unit = prop_text(n, "unit");
  std::optional<vesk_text::TextBuffer> unit_buf;
  float uw = 0;
  if (!unit.empty()) {
    unit_buf = ui_text(ctx, unit, 13);
    // The extra 6 is the gap between number and unit, counted here so that the unit's right edge
    // lands 12 from the box edge.
    uw = vesk_text::text_buffer_width(*unit_buf) + 6;
  }
  // Right alignment needs both widths measured first: with b.right 200, uw 26 and vw 100 the
  // number starts at 62. One too wide for the box starts at the left margin instead and extends to
  // the right.
  const float vx = std::max(b.right - 12 - uw - vw, b.x + 10);
  // Centres the number by taking its line height as 1.45 times the font size: at size 32 that
  // rounds to 46, so the text starts 23 above the centre.
  ctx.draw_text(text, vx, centre - detail::round_half_away(1.45f * s) / 2, alarm ? alarm_color : color_or(n, c, "color", 0xFF38BDF8));
  if (unit_buf) ctx.draw_text(*unit_buf, vx + vw + 6, centre - 7.5f, kCaption);
}

// ---- NumericInput ------------------------------------------------------------------------------

void draw_numeric_input(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  card(ctx, b, 6, color_or(n, c, "background_color", 0xFF1E293B), 1.3f, kMinorTick);
  // The width cap is applied last and may go below 24, so the two buttons never take more than 56
  // percent of the box. A box 32 high and 200 wide gets 30.4; at a width of 80 the cap gives 22.4.
  const float bw = std::min(clampf(0.95f * b.h, 24, 40), 0.28f * b.w);
  const float cy = b.y + b.h / 2;
  rrect_fill(ctx, b.x + 2, b.y + 2, b.x + bw, b.bottom - 2, 4, kCardBorder);
  draw_text_centered(ctx, "\u2212", vesk_text::kUiFontFamily, 16, b.x + bw / 2, cy, kLight);
  rrect_fill(ctx, b.right - bw, b.y + 2, b.right - 2, b.bottom - 2, 4, 0xFF2563EB);
  draw_text_centered(ctx, "+", vesk_text::kUiFontFamily, 16, b.right - bw / 2, cy, 0xFFFFFFFF);
  // The value is shown as it stands, without being limited to the minimum and maximum.
  draw_text_centered(ctx, instrument_value_text(n, c, true), kConsolas, 14, b.x + b.w / 2, cy,
                     color_or(n, c, "text_color", 0xFFF8FAFC));
}

// ---- VoraRa ------------------------------------------------------------------------------------

void draw_vorara_card(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  const FaceBox& b = call.box;
  card(ctx, b, 8, theme_surface_color(ctx.form), 1, theme_border_color(ctx.form));
  // The icon follows the card height, from 16 to 32: a card 40 high gets 24. The text column
  // starts 8 to the right of it.
  const float s = clampf(b.h - 16, 16, 32);
  draw_icon_at(ctx, 95, b.x + 10, b.y + (b.h - s) / 2, s);
  const float tx = b.x + 18 + s, tw = std::max(b.w - (18 + s) - 8, 10.0f);
  ctx.draw_text(semibold_text(ctx, n.name, 13, tw), tx, b.y + 8, theme_text_color(ctx.form));
  const std::string port = prop_text_or_default(n, c, "debug_port");
  // Only the exact text "device" selects the device label, which names the port or, if none is
  // set, automatic USB. Every other mode is shown as simulation.
  const std::string mode = prop_text_or_default(n, c, "debug_mode") == "device"
                               ? "设备 " + (port.empty() ? std::string("USB 自动") : port)
                               : std::string("仿真");
  std::string profile = prop_text_or_default(n, c, "profile");
  if (profile.empty()) profile = "mini";
  const std::string code = prop_text_or_default(n, c, "code_file");
  std::string file = "main.vpy";
  if (!code.empty()) {
    // Both slash styles are accepted, and only what follows the last one is shown:
    // "app/src\demo.vpy" becomes "demo.vpy".
    const size_t cut = code.find_last_of("/\\");
    file = cut == std::string::npos ? code : code.substr(cut + 1);
  }
  ctx.draw_text(ui_text(ctx, mode + " · " + profile + "\n" + file, 11, tw), tx, b.y + 28, 0xFF6B7280);
}

constexpr KindFace kFaces[] = {
    {"Gauge", &draw_gauge},
    {"Tank", &draw_tank},
    {"Led", &draw_led},
    {"DigitalDisplay", &draw_digital_display},
    {"NumericInput", &draw_numeric_input},
    {"VoraRa", &draw_vorara_card},
};

}  // namespace

// The span points at a constant array with static storage, so it remains valid for the whole run.
std::span<const KindFace> instrument_faces() { return kFaces; }

// Angles are in radians. The half arc runs from the left over the top to the right; the dial
// starts at the lower left, 135 degrees, and sweeps 270, leaving its gap at the bottom. A dial in
// a 100 by 100 box gets radius 40, centre (50, 52) and track width 5.6.
GaugeGeometry gauge_geometry(const ControlNode& node, const ChildRect& rect) {
  GaugeGeometry g;
  const float x = rect.left, y = rect.top, w = rect.width, h = rect.height;
  const std::string style = prop_text(node, "style");
  g.arc = vesk_pal::ascii_iequals(style, "arc") || vesk_pal::ascii_iequals(style, "semi");
  constexpr float pi = std::numbers::pi_v<float>;
  if (g.arc) {
    const float t = prop_text(node, "title").empty() ? 8 : 24;
    g.r = std::min(0.42f * w, 0.62f * std::max(h - t, 32.0f));
    g.start = pi;
    g.sweep = pi;
    g.cx = x + w / 2;
    g.cy = y + 0.78f * h;
  } else {
    g.r = 0.4f * std::min(w, h);
    g.start = 3 * pi / 4;
    g.sweep = 3 * pi / 2;
    g.cx = x + w / 2;
    g.cy = y + 0.52f * h;
  }
  // The radius minimum must be applied before the track width is derived from it. In a very small
  // box it can make the gauge larger than the box.
  g.r = std::max(g.r, 16.0f);
  g.tw = std::clamp(0.14f * g.r, 5.0f, 14.0f);
  return g;
}

// Alarm is tested before warning, so a value past both limits counts as an alarm. Both limits are
// inclusive and are compared with the unclamped value.
GaugeZone gauge_zone(const ControlNode& node, const Catalog& catalog) {
  const Range r = range_of(node, catalog);
  if (r.value >= prop_number(node, catalog, "alarm_high")) return GaugeZone::Alarm;
  if (r.value >= prop_number(node, catalog, "warn_high")) return GaugeZone::Warn;
  return GaugeZone::Normal;
}

// Leaves 24 below for the readout, 24 or 8 above depending on the title, and 22 at the right for a
// scale. A box 120 wide with a scale gets a vessel of 78. The minimum sizes win in small boxes,
// and both alarm limits are inclusive.
TankVessel tank_vessel(const ControlNode& node, const Catalog& catalog, const ChildRect& rect) {
  const Range r = range_of(node, catalog);
  const float t = prop_text(node, "title").empty() ? 8 : 24;
  const float s = prop_bool(node, catalog, "show_scale") ? 22 : 0;
  TankVessel v;
  v.x = rect.left + 10;
  v.y = rect.top + t;
  v.w = std::max(rect.width - 20 - s, 20.0f);
  v.h = std::max(rect.height - t - 24, 24.0f);
  v.alarm = r.value <= prop_number(node, catalog, "low_alarm") || r.value >= prop_number(node, catalog, "high_alarm");
  return v;
}

// With a label the lamp moves to the left: a 120 by 30 box gives diameter 21.6, centre 18.04 and
// text from 36.84. The offset of 0.65 diameters plus 4 leaves at least 5.8 beside the lamp, enough
// for its glow. Without a label it is centred at 0.82 of the shorter side.
LedGeometry led_geometry(const ControlNode& node, const ChildRect& rect) {
  LedGeometry g;
  const float x = rect.left, y = rect.top, w = rect.width, h = rect.height;
  if (!prop_text(node, "text").empty()) {
    g.d = std::clamp(std::min(0.72f * h, 0.35f * w), 12.0f, 32.0f);
    g.cx = x + 0.65f * g.d + 4;
  } else {
    g.d = std::max(std::min(w, h), 12.0f) * 0.82f;
    g.cx = x + w / 2;
  }
  g.cy = y + h / 2;
  g.text_x = g.cx + g.d / 2 + 8;
  return g;
}

// Gauge, tank and numeric input share this text, so they treat decimals and non-finite values
// alike. An empty unit adds no trailing space.
std::string instrument_value_text(const ControlNode& node, const Catalog& catalog, bool with_unit) {
  std::string text = format_fixed(range_of(node, catalog).value, decimals_of(node, catalog));
  if (with_unit) {
    const std::string unit = prop_text(node, "unit");
    if (!unit.empty()) text += " " + unit;
  }
  return text;
}

}  // namespace vesk_ui
