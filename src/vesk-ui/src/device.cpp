// Device symbols: the look of a state (built-in tints, blinking, the "states" overrides), the
// picture cache (all frames of an animated picture, or a strip split into equal frames) with its
// recoloured variants, the picture rectangle and ports, and the face with effects, badges,
// labels and design-mode ports.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Rect;
using vesk_render::SharedImage;

// Derives a device's look from its state name and "states" list, then chooses, recolours and
// places the pictures for it. The look goes to device_blink_frame, which turns the control's
// animation time into a visible flag and a frame index; draw_device paints from both and
// plant_face_state reports them as JSON. Pictures come through image_entry, which fills the form's
// cache on first use even though the form is passed as const. Drawing, ports and the JSON all take
// the picture's place from device_image_rect, so they agree on it.
DeviceLook device_state_look(const Json* states, std::string_view state_text) {
  DeviceLook look;
  const std::string state = detail::trim_lower(state_text);
  if (state == "running") look.effect = "tint", look.color = 0xFF22A06B;
  else if (state == "warning") look.effect = "tint", look.color = 0xFFF2A900;
  else if (state == "alarm") look.effect = "tint", look.color = 0xFFE53935, look.blink = true;
  else if (state == "starting" || state == "stopping") look.effect = "tint", look.color = 0xFF22A06B, look.blink = true;
  else if (state == "disabled") look.effect = "disabled";
  // Without a list the built-in look stands as it is.
  if (!states || !states->is_array()) return look;
  for (const Json& e : *states) {
    // The state was trimmed and lowered above, so "Alarm " finds an entry named "alarm". The first
    // match is used and later entries of the same name are ignored.
    if (!e.is_object() || !vesk_pal::ascii_iequals(vesk_pal::trim(json_member_text(e, "name")), state)) continue;
    if (auto it = e.find("color"); it != e.end())
      if (auto c = vesk_render::parse_color(*it); c && !json_member_text(e, "color").empty()) {
        // A colour alone is enough to make an otherwise plain state tinted, while "disabled" keeps
        // its effect. The "effect" member is read afterwards, so an explicit "none" beside a
        // colour still wins.
        look.color = *c;
        if (look.effect == "none") look.effect = "tint";
      }
    // The name is not checked here. With a picture, draw_device shows an effect it does not know
    // as the plain picture.
    if (e.contains("effect")) look.effect = vesk_pal::ascii_lower(json_member_text(e, "effect"));
    if (e.contains("blink")) {
      const std::string b = vesk_pal::ascii_lower(json_member_text(e, "blink"));
      // Once the member is present, anything but "true" or "1" turns blinking off, so an entry can
      // stop the built-in blinking of "alarm".
      look.blink = b == "true" || b == "1";
    }
    if (e.contains("image")) look.image = json_member_text(e, "image");
    if (e.contains("animation")) look.animation = json_member_text(e, "animation");
    // Text that is not a whole number leaves the earlier frame count in place.
    if (auto f = vesk_pal::parse_i64(vesk_pal::trim(json_member_text(e, "frames")))) look.frames = *f;
    if (auto it = e.find("fps"); it != e.end()) {
      if (it->is_number()) look.fps = it->get<float>();
      else if (auto v = detail::parse_f64(vesk_pal::trim(json_member_text(e, "fps")))) look.fps = static_cast<float>(*v);
    }
    break;
  }
  return look;
}

namespace {

// Frame counts below 1 share the key of 1. The rate is compared by its bits, so even a NaN equals
// itself and keeps the key order consistent.
DeviceImageKey image_key(std::string_view path, int64_t frames, float fps) {
  return {std::string(path), std::max<int64_t>(frames, 1), std::bit_cast<uint32_t>(fps)};
}

// Finds or builds the cached frames for a path, frame count and rate. The result is null for an
// empty path or when no frame could be made, so callers may rely on frame 0 existing.
const DeviceImageEntry* image_entry(const FormState& form, std::string_view path, int64_t frames, float fps) {
  if (path.empty()) return nullptr;
  const DeviceImageKey key = image_key(path, frames, fps);
  auto it = form.device_images.entries.find(key);
  if (it == form.device_images.entries.end()) {
    DeviceImageEntry entry;
    if (SharedFormImage image = form_image_get(form, path)) {
      const int64_t n = std::get<1>(key);
      if (n > 1 && !image->frames.empty()) {
        // A strip: n equal frames side by side.
        const vesk_render::CanvasImage& strip = *image->frames.front();
        const uint32_t fw = strip.width / static_cast<uint32_t>(std::min<int64_t>(n, strip.width));
        // Each strip frame lasts equally long: 10 frames a second gives 100 ms, and the floor of
        // 0.1 limits it to 10 seconds. Rates above 2000 round to 0 ms, which device_blink_frame
        // treats as a still picture.
        const uint32_t ms = static_cast<uint32_t>(std::lround(1000 / std::max(fps, 0.1f)));
        for (int64_t k = 0; k < n && fw > 0; ++k) {
          // Copied row by row, because one row of the strip holds a slice of each frame. A strip
          // 100 wide with 3 frames gives frames 33 wide, frame 2 starts at column 66, and the last
          // column is left out.
          std::vector<uint8_t> px(static_cast<size_t>(fw) * strip.height * 4);
          for (uint32_t y = 0; y < strip.height; ++y)
            std::copy_n(strip.pixels.begin() + (static_cast<size_t>(y) * strip.width + static_cast<size_t>(k) * fw) * 4,
                        static_cast<size_t>(fw) * 4, px.begin() + static_cast<size_t>(y) * fw * 4);
          if (auto img = vesk_render::image_from_rgba(px, fw, strip.height, true)) {
            entry.frames.push_back(std::move(img));
            entry.durations_ms.push_back(ms);
          }
        }
      } else {
        // Without a split the picture's own frames and delays are used, and fps has no influence.
        entry.frames = image->frames;
        entry.durations_ms = image->delays_ms;
      }
    }
    // A failed load is stored as an empty entry too, so the picture is not requested again at each
    // draw while that entry stays in the cache.
    it = form.device_images.entries.emplace(key, std::move(entry)).first;
  }
  return it->second.frames.empty() ? nullptr : &it->second;
}

}  // namespace

bool device_image_ensure(const FormState& form, std::string_view path, int64_t frames, float fps) {
  return image_entry(form, path, frames, fps) != nullptr;
}

SharedImage device_image_frame(const FormState& form, std::string_view path, int64_t frames, float fps, size_t index) {
  const DeviceImageEntry* e = image_entry(form, path, frames, fps);
  if (!e) return nullptr;
  // An index past the end falls back to the first frame.
  return e->frames[index < e->frames.size() ? index : 0];
}

// Builds a recoloured copy and leaves the source alone. The channels are stored multiplied by
// alpha, so each is divided by it, recoloured from the pixel's brightness, and multiplied again.
SharedImage image_recolor(const vesk_render::CanvasImage& image, DeviceVariant effect, ArgbColor color) {
  std::vector<uint8_t> px(image.pixels.size());
  const float c[3] = {static_cast<float>((color >> 16) & 0xFF), static_cast<float>((color >> 8) & 0xFF),
                      static_cast<float>(color & 0xFF)};
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const uint8_t a = image.pixels[i + 3];
    // Skipping clear pixels avoids a division by zero; the output is already zero there.
    if (a == 0) continue;
    float rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<float>(image.pixels[i + k]) * 255 / a;  // straight
    const float l = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255;
    for (int k = 0; k < 3; ++k) {
      float v = 0;
      switch (effect) {
        // Brightness 0.5 gives the colour itself, darker pixels fade to black, and lighter ones go
        // at most 55% of the way to white. For a channel of 100, brightness 0.25 gives 50, 0.5
        // gives 100 and 1 gives about 185.
        case DeviceVariant::Tint: v = l < 0.5f ? 2 * l * c[k] : c[k] + (255 - c[k]) * (l - 0.5f) * 2 * 0.55f; break;
        case DeviceVariant::Gray: v = 255 * l; break;
        case DeviceVariant::Shape: v = c[k]; break;
      }
      // The cap at 255 also keeps the stored channel from exceeding the pixel's alpha. A value of
      // 185 at alpha 128 is stored as 93.
      const float straight = std::min(std::round(v), 255.0f);
      px[i + k] = static_cast<uint8_t>(std::lround(straight * a / 255));
    }
    px[i + 3] = a;
  }
  return vesk_render::image_from_rgba(px, image.width, image.height, true);
}

// Returns the recoloured frame, made once for each picture, frame, effect and colour. Gray does
// not use the colour, so callers pass 0 and share one copy.
SharedImage device_image_variant(const FormState& form, std::string_view path, int64_t frames, float fps, size_t index,
                                 DeviceVariant effect, ArgbColor color) {
  SharedImage base = device_image_frame(form, path, frames, fps, index);
  if (!base) return nullptr;
  DeviceVariantKey key{std::string(path), std::max<int64_t>(frames, 1), std::bit_cast<uint32_t>(fps), index,
                       static_cast<uint8_t>(effect), color};
  auto it = form.device_images.variants.find(key);
  if (it != form.device_images.variants.end()) return it->second;
  SharedImage out = image_recolor(*base, effect, color);
  form.device_images.variants.emplace(std::move(key), out);
  return out;
}

// Fits the picture into the box and centres it when "keep_aspect" is set. A 200 by 60 picture in a
// 100 by 60 box is scaled by 0.5 to 100 by 30 and moved down by 15. The size comes from the
// device's own "image", not from a state's picture, so ports stay put when the state changes.
ChildRect device_image_rect(const FormState& form, const Catalog& catalog, const ControlNode& device, const ChildRect& r) {
  if (!prop_bool(device, catalog, "keep_aspect")) return r;
  SharedImage first = device_image_frame(form, prop_text(device, "image"), 1, 10, 0);
  if (!first || first->width == 0 || first->height == 0) return r;
  const float fw = static_cast<float>(first->width), fh = static_cast<float>(first->height);
  const float s = std::min(r.height / fh, r.width / fw);
  return {r.left + (r.width - fw * s) / 2, r.top + (r.height - fh * s) / 2, fw * s, fh * s};
}

std::pair<bool, size_t> device_blink_frame(const FormState& form, const ControlNode& device, const DeviceLook& look) {
  const float t = control_anim_value_get(form, device.name).value_or(0);
  bool visible = true;
  if (!form.design_mode && look.blink) {
    const float v = 2 * t;
    // The fraction of twice the time gives a quarter second on and a quarter second off: 0.1 s is
    // visible and 0.3 s is not. A time that is not finite counts as visible.
    visible = std::isfinite(v) ? v - std::floor(v) < 0.5f : true;
  }
  // Design mode shows a still device, always visible and at frame 0.
  if (form.design_mode || look.animation.empty()) return {visible, 0};
  const DeviceImageEntry* e = image_entry(form, look.animation, look.frames, look.fps);
  if (!e || e->frames.size() < 2) return {visible, 0};
  int64_t total = 0;
  for (uint32_t d : e->durations_ms) total += d;
  // Guards the remainder below against a zero total.
  if (total <= 0) return {visible, 0};
  const int64_t ms = detail::saturating_i64(static_cast<double>(t) * 1000);
  // The remainder of a negative time is negative, so one period is added to bring it into 0 to
  // total - 1.
  int64_t m = ms % total;
  if (m < 0) m += total;
  int64_t acc = 0;
  for (size_t i = 0; i < e->durations_ms.size(); ++i) {
    // The first frame whose end lies beyond m is shown. With three frames of 100 ms and a time of
    // 0.5 s, m is 200; the ends 100 and 200 do not exceed it, so frame 2 is chosen.
    acc += e->durations_ms[i];
    if (acc > m) return {visible, i};
  }
  return {visible, 0};
}

std::optional<vesk_render::Point> device_port_point(const FormState& form, const Catalog& catalog,
                                                    const ControlPath& device, std::string_view port) {
  const ControlNode& n = control_at_path(form, device);
  const Json* ports = prop_resolved(n, catalog, "ports");
  if (!ports || !ports->is_array()) return std::nullopt;
  for (const Json& e : *ports) {
    if (!e.is_object() || json_member_text(e, "name") != port) continue;
    // The fractions u and v are measured on the picture rather than on the control's box, so a
    // port keeps its spot on a picture that does not fill the box.
    const ChildRect p = device_image_rect(form, catalog, n, control_rect_at_path(form, catalog, device));
    return vesk_render::Point{p.left + port_fraction(e, "u") * p.width, p.top + port_fraction(e, "v") * p.height};
  }
  return std::nullopt;
}

namespace {

// A missing image is skipped here, so callers can pass the result of a failed recolouring.
void draw_image_alpha(DrawContext& ctx, const SharedImage& image, const ChildRect& r, float opacity) {
  if (!image) return;
  vesk_render::CanvasPaint p;
  p.opacity = std::min(opacity, 1.0f);
  ctx.draw_image(image, std::nullopt, Rect{r.left, r.top, r.left + r.width, r.top + r.height}, true, p);
}

// A white disc of radius 7 under a coloured one of 5.5 leaves a rim of 1.5 pixels, in the
// picture's top right corner.
void device_badge(DrawContext& ctx, const ChildRect& p, ArgbColor color, std::string_view text) {
  const float cx = p.left + p.width - 7, cy = p.top + 7;
  disc(ctx, cx, cy, 7, 0xFFFFFFFF);
  disc(ctx, cx, cy, 5.5f, color);
  if (!text.empty())
    ctx.draw_text(ui_text(ctx, text, 10, 14, vesk_text::TextAlign::Center), p.left + p.width - 14, p.top - 0.5f,
                  0xFFFFFFFF);
}

void device_lock_mark(DrawContext& ctx, const ChildRect& p) {
  const float b = p.left + p.width - 8;
  rrect_fill(ctx, b - 6, p.top + 7, b + 6, p.top + 16, 2, 0xFF5F6368);
  // The ring is centred on the body's upper edge in the same colour, so only its upper half stands
  // out, as the shackle.
  ring(ctx, b, p.top + 7, 3.5f, 2, 0xFF5F6368);
}

constexpr ArgbColor kGrey = 0xFF5F6368, kAmberBadge = 0xFFF2A900;

void draw_device(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const FormState& form = ctx.form;
  const ControlNode& n = call.node;
  const FaceBox& b = call.box;
  const ChildRect rect{b.x, b.y, b.w, b.h};
  const ChildRect p = device_image_rect(form, ctx.catalog, n, rect);
  const DeviceLook look = device_state_look(prop_own(n, "states"), prop_text(n, "state"));
  const std::string quality = vesk_pal::ascii_lower(prop_text(n, "quality"));
  const bool bad = quality == "bad", uncertain = quality == "uncertain";
  const auto [visible, frame] = device_blink_frame(form, n, look);
  const bool hover = !form.design_mode && ctx.names_current(form.hover_path);
  const std::string image = prop_text(n, "image");

  // The device's own picture has to load even when the state brings another; without it the plain
  // box below is drawn.
  if (device_image_ensure(form, image, 1, 10)) {
    // Bad quality overrides the state entirely: no tint, blinking or state picture, just a faded
    // grey picture with a mark.
    if (bad) {
      draw_image_alpha(ctx, device_image_variant(form, image, 1, 10, 0, DeviceVariant::Gray, 0), p, 0.45f);
      device_badge(ctx, p, kGrey, "?");
    } else if (visible) {
      std::string path = image;
      int64_t frames = 1;
      float fps = 10;
      size_t index = 0;
      bool state_picture = false;
      // An animation that loads takes precedence over the state's image. Design mode passes over
      // it, so the state's image can show there. If neither loads, the device's own picture stays.
      if (!look.animation.empty() && !form.design_mode && device_image_ensure(form, look.animation, look.frames, look.fps)) {
        path = look.animation, frames = look.frames, fps = look.fps, index = frame;
      } else if (!look.image.empty() && device_image_ensure(form, look.image, 1, 10)) {
        path = look.image;
        // A state's own picture already shows the state, so it is drawn without tint, glow or
        // state badge. An animation still gets them.
        state_picture = true;
      }
      SharedImage base = device_image_frame(form, path, frames, fps, index);
      auto variant = [&](DeviceVariant v, ArgbColor c) { return device_image_variant(form, path, frames, fps, index, v, c); };
      if (state_picture) {
        draw_image_alpha(ctx, base, p, 1);
      } else if (look.effect == "tint") {
        draw_image_alpha(ctx, variant(DeviceVariant::Tint, look.color), p, 1);
      } else if (look.effect == "glow") {
        SharedImage shape = variant(DeviceVariant::Shape, look.color);
        // Silhouettes shifted in eight directions, 45 degrees apart, build the glow: faint ones 6
        // pixels out and stronger ones 3 pixels out. The picture has to be drawn last, or they
        // would cover it.
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.785398163f;
          for (const auto& [dist, op] : {std::pair{6.0f, 0.22f}, std::pair{3.0f, 0.35f}})
            draw_image_alpha(ctx, shape, {p.left + dist * std::cos(a), p.top + dist * std::sin(a), p.width, p.height}, op);
        }
        draw_image_alpha(ctx, base, p, 1);
      } else if (look.effect == "disabled") {
        draw_image_alpha(ctx, variant(DeviceVariant::Gray, 0), p, 0.5f);
        device_lock_mark(ctx, p);
      } else {
        draw_image_alpha(ctx, base, p, 1);
      }
      if (!state_picture && look.effect == "badge") device_badge(ctx, p, look.color, "");
      // Both badges use the same corner, so the mark for uncertain quality covers a state's badge.
      if (uncertain) device_badge(ctx, p, kAmberBadge, "?");
      // A white silhouette at 18% brightens the picture itself and leaves its transparent parts
      // alone.
      if (hover) draw_image_alpha(ctx, variant(DeviceVariant::Shape, 0xFFFFFFFF), p, 0.18f);
    } else {
      // In the off phase of a blink the plain picture is shown, so the device changes its look but
      // does not vanish.
      draw_image_alpha(ctx, device_image_frame(form, image, 1, 10, 0), p, 1);
    }
  } else {
    // The state colour fills the box only in the visible phase, with usable quality and an effect
    // other than "disabled" or "none"; otherwise the box is grey.
    const ArgbColor fill = !bad && visible && look.effect != "disabled" && look.effect != "none" ? look.color : 0xFF9AA0A6;
    vesk_render::CanvasPaint fp = fill_paint(fill);
    // The colour's own alpha scales the 0.85, so an alpha of 128 gives about 0.43.
    fp.opacity = 0.85f * static_cast<float>(fill >> 24) / 255;
    const Rect box{p.left + 1, p.top + 1, p.left + 1 + std::max(p.width - 2, 1.0f), p.top + 1 + std::max(p.height - 2, 1.0f)};
    ctx.draw_rrect({box.left, box.top, box.right, box.bottom, 6, 6}, fp);
    rrect_stroke(ctx, box.left, box.top, box.right, box.bottom, 6, 1, kGrey);
    ring(ctx, p.left + p.width / 2, p.top + p.height / 2, 0.28f * std::min(p.width, p.height), 2, 0xFFFFFFFF);
    // Unlike the picture branch, only one mark is drawn here, and bad quality comes first.
    if (bad) device_badge(ctx, p, kGrey, "?");
    else if (look.effect == "disabled") device_lock_mark(ctx, p);
    else if (visible && look.effect == "badge") device_badge(ctx, p, look.color, "");
    else if (uncertain) device_badge(ctx, p, kAmberBadge, "?");
  }

  const std::string position = vesk_pal::ascii_lower(prop_text(n, "label_position"));
  // Any position other than "none", "top", "left" and "right" puts the label below. Labels are
  // placed against the control's box, not the fitted picture.
  if (position != "none") {
    std::vector<std::string> lines;
    if (const std::string tag = prop_text(n, "tag"); !tag.empty()) lines.push_back(tag);
    if (std::string value = prop_text(n, "value"); !value.empty()) {
      // The unit is added only to a value that exists, so a unit alone makes no line.
      if (const std::string unit = prop_text(n, "unit"); !unit.empty()) value += " " + unit;
      lines.push_back(value);
    }
    if (!lines.empty()) {
      float lw = 0;
      // The widest line sets the width for all of them, so they align with each other.
      for (const std::string& l : lines) lw = std::max(lw, vesk_text::text_buffer_width(ui_text(ctx, l, 12)) + 4);
      const float bh = 16 * static_cast<float>(lines.size());
      float ox = b.x + (b.w - lw) / 2, oy = b.bottom + 3;
      vesk_text::TextAlign align = vesk_text::TextAlign::Center;
      // Two lines are 32 high, so "top" starts them 35 pixels above the box, which leaves a gap of
      // 3.
      if (position == "top") oy = b.y - 3 - bh;
      else if (position == "left") ox = b.x - 3 - lw, oy = b.y + (b.h - bh) / 2, align = vesk_text::TextAlign::Right;
      else if (position == "right") ox = b.right + 3, oy = b.y + (b.h - bh) / 2, align = vesk_text::TextAlign::Left;
      for (size_t i = 0; i < lines.size(); ++i)
        ctx.draw_text(ui_text(ctx, lines[i], 12, lw, align), ox, oy + 16 * static_cast<float>(i) - 0.5f, 0xFF37474F);
    }
  }

  // Ports, in the designer, on the single selected device.
  if (form.design_mode && ctx.names_current(form.focus_path)) {
    const Json* ports = prop_own(n, "ports");
    if (ports && ports->is_array())
      for (const Json& e : *ports) {
        if (!e.is_object() || json_member_text(e, "name").empty()) continue;
        const float px = p.left + port_fraction(e, "u") * p.width, py = p.top + port_fraction(e, "v") * p.height;
        disc(ctx, px, py, 4, 0xFFFFFFFF);
        ring(ctx, px, py, 4, 1.5f, 0xFF1E88E5);
      }
  }
}

constexpr KindFace kFaces[] = {{"Device", &draw_device}};

}  // namespace

std::span<const KindFace> device_faces() { return kFaces; }

namespace {

// JSON has no NaN or infinity, so those become null. Whole values below a billion are written as
// integers, giving 12 instead of 12.0.
Json num(float v) {
  if (!std::isfinite(v)) return nullptr;
  if (v == std::trunc(v) && std::fabs(v) < 1e9f) return static_cast<int64_t>(v);
  // The shortest text that reads back as the same f32, as a double: 11.2f dumps as 11.2.
  char buf[32];
  // One byte is held back for the terminator that strtod needs.
  const auto end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

Json rect_json(const ChildRect& r) { return Json::array({num(r.left), num(r.top), num(r.width), num(r.height)}); }

std::string argb_hex(ArgbColor c) {
  char buf[16];
  // Alpha comes first, as in "#FF22A06B".
  std::snprintf(buf, sizeof buf, "#%08X", c);
  return buf;
}

}  // namespace

// Reports the values a face computes from the given rectangle, using the same geometry functions.
// An empty path or a control of another type gives no result.
std::optional<Json> plant_face_state(const FormState& form, const Catalog& catalog, const ControlPath& path,
                                     const ChildRect& rect) {
  if (path.empty()) return std::nullopt;
  const ControlNode& n = control_at_path(form, path);
  if (n.type_name == "Gauge") {
    const GaugeGeometry g = gauge_geometry(n, rect);
    const GaugeZone z = gauge_zone(n, catalog);
    return Json{{"r", num(g.r)}, {"tw", num(g.tw)}, {"centre", Json::array({num(g.cx), num(g.cy)})},
                {"zone", z == GaugeZone::Alarm ? "alarm" : z == GaugeZone::Warn ? "warn" : "normal"}};
  }
  if (n.type_name == "Tank") {
    const TankVessel v = tank_vessel(n, catalog, rect);
    return Json{{"vessel", rect_json({v.x, v.y, v.w, v.h})}, {"alarm", v.alarm}};
  }
  if (n.type_name == "Led") return Json{{"d", num(led_geometry(n, rect).d)}};
  if (n.type_name == "Device") {
    const DeviceLook look = device_state_look(prop_own(n, "states"), prop_text(n, "state"));
    // Both values depend on the current animation time, so two calls can differ for an unchanged
    // device.
    const auto [visible, frame] = device_blink_frame(form, n, look);
    // This is the look of the state alone; bad quality, which hides it when drawing, does not show
    // here.
    return Json{{"look", {{"effect", look.effect}, {"color", argb_hex(look.color)}, {"blink", look.blink}}},
                {"frame", frame},
                {"visible", visible},
                {"image_rect", rect_json(device_image_rect(form, catalog, n, rect))}};
  }
  return std::nullopt;
}

}  // namespace vesk_ui
