// Device symbols: the look of a state (built-in tints, blinking, the "states" overrides), the
// picture cache (all frames of an animated picture, or a strip split into equal frames) with its
// recoloured variants, the picture rectangle and ports, and the face with effects, badges,
// labels and design-mode ports.
#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../plant_util.h"
#include "../util.h"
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

namespace {

// An unsigned decimal with an optional leading "+"; anything else is 0.
uint64_t parse_frames(std::string_view text) {
  // from_chars does not accept a plus sign, so one is removed here; a second one makes the text
  // invalid.
  if (text.starts_with('+')) text.remove_prefix(1);
  uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed: "12" gives 12, while "12a", an empty text and a number too
  // large for 64 bits give 0. The picture lookup later treats 0 as one frame.
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty() ? v : 0;
}

}  // namespace

// Starts from the built-in look of the state and lets the first matching entry of "states"
// override it. A state that is neither built in nor listed keeps the defaults of DeviceAppearance.
DeviceAppearance device_state_appearance(std::string_view state_text, const Json* states) {
  DeviceAppearance look;
  const std::string state = detail::trim_lower(state_text);
  if (state == "running") look.effect = "tint", look.color = 0xFF22A06B;
  else if (state == "warning") look.effect = "tint", look.color = 0xFFF2A900;
  else if (state == "alarm") look.effect = "tint", look.color = 0xFFE53935, look.blink = true;
  else if (state == "starting" || state == "stopping") look.effect = "tint", look.color = 0xFF22A06B, look.blink = true;
  else if (state == "disabled") look.effect = "disabled";
  if (!states || !states->is_array()) return look;
  for (const Json& e : *states) {
    // Names are compared without regard to case or surrounding spaces. The break at the end of the
    // loop body means that a second entry with the same name has no effect.
    if (!e.is_object() || !vesk_pal::ascii_iequals(vesk_pal::trim(json_member_text(e, "name")), state)) continue;
    bool coloured = false;
    if (auto it = e.find("color"); it != e.end() && !json_member_text(e, "color").empty())
      if (auto c = vesk_render::parse_color(*it)) look.color = *c, coloured = true;
    if (std::string effect = json_member_text(e, "effect"); !effect.empty()) look.effect = vesk_pal::ascii_lower(effect);
    // A colour of its own is meant to show: "none" then tints, also when the entry says "none".
    if (coloured && look.effect == "none") look.effect = "tint";
    if (std::string blink = json_member_text(e, "blink"); !blink.empty()) {
      blink = vesk_pal::ascii_lower(blink);
      // A blink text other than "true" or "1" turns blinking off, even for alarm; without the
      // field the built-in setting stays.
      look.blink = blink == "true" || blink == "1";
    }
    // These three are taken from the entry as they are, so a missing field yields an empty text or
    // 0 frames.
    look.image = json_member_text(e, "image");
    look.animation = json_member_text(e, "animation");
    look.frames = parse_frames(json_member_text(e, "frames"));
    if (auto it = e.find("fps"); it != e.end()) {
      std::optional<double> fps;
      if (it->is_number()) fps = it->get<double>();
      else fps = detail::parse_f64(vesk_pal::trim(json_member_text(e, "fps")));
      // Zero, negative, NaN and unreadable rates keep the default.
      if (fps && *fps > 0) look.fps = static_cast<float>(*fps);
    }
    break;
  }
  return look;
}

namespace {

// Frame counts 0 and 1 share one key. The rate is part of the key because the durations of a split
// strip depend on it, and its bit pattern gives an exact comparison.
DeviceImageKey image_key(std::string_view picture, uint64_t frames, float fps) {
  return {std::string(vesk_pal::trim(picture)), std::max<uint64_t>(frames, 1), std::bit_cast<uint32_t>(fps)};
}

// An entry without frames means that there is no usable picture; image_entry caches that result as
// well.
DeviceImageEntry decode_entry(const FormState& form, std::string_view picture, uint64_t frames, float fps) {
  DeviceImageEntry entry;
  SharedFormImage image = form_image_get(form, picture);
  if (!image || image->frames.empty() || image->width <= 0 || image->height <= 0) return entry;
  entry.width = static_cast<uint32_t>(image->width);
  entry.height = static_cast<uint32_t>(image->height);
  // A picture with several frames of its own is not split. A strip needs at least one pixel column
  // per frame; otherwise it is used whole as a single frame.
  if (image->frames.size() == 1 && frames > 1 && entry.width >= frames) {
    // A sprite sheet: `frames` columns left to right, the remainder of the width unused.
    const vesk_render::CanvasImage& sheet = *image->frames.front();
    // A strip 130 pixels wide with 4 frames gives columns of 32 pixels and leaves 2 unused.
    const uint32_t fw = sheet.width / static_cast<uint32_t>(frames);
    // 10 fps gives 100 ms. The rate is held at 0.1 or more, which caps a frame at 10000 ms and
    // avoids dividing by zero, and a very high rate still gives 1 ms.
    const uint32_t ms = static_cast<uint32_t>(std::max(std::lround(1000 / std::max(fps, 0.1f)), 1L));
    for (uint64_t k = 0; k < frames; ++k) {
      std::vector<uint8_t> px(static_cast<size_t>(fw) * sheet.height * 4);
      // Rows are copied one at a time because a column is not contiguous in the strip. For the
      // strip above, frame 1 and row 2 start at byte (2 * 130 + 32) * 4 = 1168 and land at 2 * 32
      // * 4 = 256.
      for (uint32_t y = 0; y < sheet.height; ++y)
        std::copy_n(sheet.pixels.begin() + (static_cast<size_t>(y) * sheet.width + static_cast<size_t>(k) * fw) * 4,
                    static_cast<size_t>(fw) * 4, px.begin() + static_cast<size_t>(y) * fw * 4);
      // The copied pixels are already premultiplied, which the last argument states; passing false
      // would darken translucent edges a second time.
      auto img = vesk_render::image_from_rgba(px, fw, sheet.height, true);
      // One failed column discards the whole entry, so the animation does not run with a gap.
      if (!img) return {};
      entry.frames.push_back(std::move(img));
      entry.durations_ms.push_back(ms);
    }
    return entry;
  }
  entry.frames = image->frames;
  for (size_t i = 0; i < image->frames.size(); ++i) {
    const uint32_t d = i < image->delays_ms.size() ? image->delays_ms[i] : 0;
    // A missing or zero delay becomes 100 ms, which also keeps the total duration above zero for
    // device_anim_frame.
    entry.durations_ms.push_back(d < 1 ? 100 : d);
  }
  return entry;
}

// Returns a pointer into the form's cache, or null for an empty name or a picture without frames.
// The pointer belongs to the cache and must not outlive its entry.
const DeviceImageEntry* image_entry(const FormState& form, std::string_view picture, uint64_t frames, float fps) {
  if (vesk_pal::trim(picture).empty()) return nullptr;
  DeviceImageKey key = image_key(picture, frames, fps);
  auto it = form.device_images.entries.find(key);
  if (it == form.device_images.entries.end()) {
    // Decodes with the trimmed name and the raised frame count from the key, so that spellings
    // sharing a key also share the result. The key is moved into the map after this use.
    DeviceImageEntry entry = decode_entry(form, std::get<0>(key), std::get<1>(key), fps);
    it = form.device_images.entries.emplace(std::move(key), std::move(entry)).first;
  }
  return it->second.frames.empty() ? nullptr : &it->second;
}

}  // namespace

bool device_anim_load(const FormState& form, std::string_view picture, uint64_t frames, float fps) {
  return image_entry(form, picture, frames, fps) != nullptr;
}

SharedImage device_anim_image(const FormState& form, std::string_view picture, uint64_t frames, float fps,
                              size_t index) {
  const DeviceImageEntry* e = image_entry(form, picture, frames, fps);
  if (!e) return nullptr;
  // An index beyond the end falls back to the first frame.
  return e->frames[index < e->frames.size() ? index : 0];
}

DeviceVariant device_variant_from_mode(std::string_view mode) {
  if (mode == "tint") return DeviceVariant::Tint;
  if (mode == "gray") return DeviceVariant::Gray;
  return DeviceVariant::Shape;
}

// Works on straight colour: each visible pixel is divided by its alpha, recoloured from its
// brightness, and multiplied by alpha again. Alpha is kept, so the outline of the picture does not
// change.
SharedImage image_recolor(const vesk_render::CanvasImage& image, DeviceVariant mode, ArgbColor color) {
  std::vector<uint8_t> px(image.pixels.size());
  const float c[3] = {static_cast<float>((color >> 16) & 0xFF), static_cast<float>((color >> 8) & 0xFF),
                      static_cast<float>(color & 0xFF)};
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const uint8_t a = image.pixels[i + 3];
    // A fully transparent pixel stays zero in the output, and skipping it avoids the division by
    // alpha below.
    if (a == 0) continue;
    float rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = static_cast<float>(image.pixels[i + k]) * 255 / a;  // straight
    // Perceived brightness from 0 to 1, with green weighted most.
    const float l = (0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2]) / 255;
    for (int k = 0; k < 3; ++k) {
      float v = 0;
      switch (mode) {
        // Tint runs from black through the colour at mid brightness to 55 % of the way to white.
        // For a channel of 100, brightness 0.25 gives 50, 0.5 gives 100 and 1 gives 100 + 155 *
        // 0.55, about 185.
        case DeviceVariant::Tint: v = l < 0.5f ? 2 * l * c[k] : c[k] + (255 - c[k]) * (l - 0.5f) * 2 * 0.55f; break;
        case DeviceVariant::Gray: v = 255 * l; break;
        case DeviceVariant::Shape: v = c[k]; break;
      }
      const float straight = std::clamp(std::round(v), 0.0f, 255.0f);
      // Back to premultiplied form: 185 at alpha 128 is stored as 93.
      px[i + k] = static_cast<uint8_t>(std::lround(straight * a / 255));
    }
    px[i + 3] = a;
  }
  return vesk_render::image_from_rgba(px, image.width, image.height, true);
}

SharedImage device_tinted_frame(const FormState& form, std::string_view picture, uint64_t frames, float fps,
                                size_t index, DeviceVariant mode, ArgbColor color) {
  const DeviceImageEntry* e = image_entry(form, picture, frames, fps);
  // Unlike device_anim_image, an index out of range yields null here and not the first frame.
  if (!e || index >= e->frames.size()) return nullptr;
  DeviceImageCache& cache = form.device_images;
  // The key holds what the pixels depend on: the picture entry, the frame index, the mode and the
  // colour. For Gray the colour has no influence on the pixels, and the callers here pass 0.
  DeviceVariantKey key{std::string(vesk_pal::trim(picture)), std::max<uint64_t>(frames, 1), std::bit_cast<uint32_t>(fps),
                       index, static_cast<uint8_t>(mode), color};
  if (auto it = cache.variants.find(key); it != cache.variants.end()) {
    // variant_order runs from least to most recently used. Splicing moves the node to the end
    // without invalidating the iterator stored in variants.
    cache.variant_order.splice(cache.variant_order.end(), cache.variant_order, it->second);
    return it->second->second;
  }
  SharedImage out = image_recolor(*e->frames[index], mode, color);
  if (!out) return nullptr;
  if (cache.variants.size() >= kDeviceTintedFrames) {
    // The map entry goes first, because its key is read from the list node that the next line
    // destroys.
    cache.variants.erase(cache.variant_order.front().first);
    cache.variant_order.pop_front();
  }
  // The list gets a copy of the key before the key is moved into the map, and the map then points
  // at the node just added.
  cache.variant_order.emplace_back(key, out);
  cache.variants.emplace(std::move(key), std::prev(cache.variant_order.end()));
  return out;
}

// Fits the picture into the box without distortion and centres it. A 100 x 50 picture in a 200 x
// 200 box has scales 2 and 4, takes 2, and becomes 200 x 100 with 50 free above and below. Without
// a picture the box itself is returned.
ChildRect device_image_rect(const FormState& form, const Catalog& catalog, const ControlNode& device, const ChildRect& r) {
  if (!prop_bool(device, catalog, "keep_aspect")) return r;
  const DeviceImageEntry* e = image_entry(form, prop_text(device, "image"), 1, 10);
  if (!e || e->width == 0 || e->height == 0) return r;
  const float fw = static_cast<float>(e->width), fh = static_cast<float>(e->height);
  const float ry = r.height / fh, rx = r.width / fw;
  // std::min(ry, rx) returns ry when the comparison is false, so a NaN in rx is already passed
  // over; a NaN in ry has to be caught separately.
  const float s = std::isnan(ry) ? rx : std::min(ry, rx);
  return {r.left + (r.width - fw * s) / 2, r.top + (r.height - fh * s) / 2, fw * s, fh * s};
}

// Returns whether the blink is in its lit half and which animation frame is due, both from the
// control's animation clock in seconds. Design mode yields lit and frame 0, so the picture stands
// still.
std::pair<bool, size_t> device_anim_frame(const FormState& form, const ControlNode& device, const DeviceAppearance& look) {
  const float t = control_anim_value_get(form, device.name).value_or(0);
  bool lit = true;
  if (!form.design_mode && look.blink) {
    const float v = 2 * t;
    // One blink lasts half a second: at t = 0.1 the fraction is 0.2 and the device is lit, at t =
    // 0.3 it is 0.6 and dark. A clock that is not finite counts as lit.
    lit = std::isfinite(v) ? v - std::floor(v) < 0.5f : true;
  }
  if (form.design_mode || look.animation.empty()) return {lit, 0};
  const DeviceImageEntry* e = image_entry(form, look.animation, look.frames, look.fps);
  if (!e || e->frames.size() < 2) return {lit, 0};
  int64_t total = 0;
  for (uint32_t d : e->durations_ms) total += d;
  if (total <= 0) return {lit, 0};
  // The clock is limited before the modulo, so huge values cannot overflow the conversion to
  // milliseconds.
  const int64_t ms = std::clamp<int64_t>(detail::saturating_i64(static_cast<double>(t) * 1000), INT32_MIN, INT32_MAX);
  int64_t m = ms % total;
  // The remainder takes the sign of a negative time; with a total of 300, -30 becomes 270.
  if (m < 0) m += total;
  // Subtracts durations until the rest falls within a frame: with three frames of 100 ms, 250
  // leaves 150, then 50, and selects index 2.
  for (size_t i = 0; i < e->durations_ms.size(); ++i) {
    if (m < e->durations_ms[i]) return {lit, i};
    m -= e->durations_ms[i];
  }
  return {lit, 0};
}

std::optional<vesk_render::Point> device_port_point(const FormState& form, const Catalog& catalog,
                                                    const ControlPath& device, std::string_view port) {
  const ControlNode& n = control_at_path(form, device);
  const Json* ports = prop_resolved(n, catalog, "ports");
  if (!ports || !ports->is_array()) return std::nullopt;
  for (const Json& e : *ports) {
    if (!e.is_object() || json_member_text(e, "name") != port) continue;
    // Ports are placed relative to the picture rectangle and not the control's box, so they stay
    // on the drawing when keep_aspect leaves margins. With u = 1 and v = 0.5 the port sits in the
    // middle of the right edge.
    const ChildRect p = device_image_rect(form, catalog, n, control_rect_at_path(form, catalog, device));
    return vesk_render::Point{p.left + port_fraction(e, "u") * p.width, p.top + port_fraction(e, "v") * p.height};
  }
  return std::nullopt;
}

bool device_needs_tick(const FormState& form, const Catalog& catalog, const ControlNode& device) {
  // Bad quality draws a still grey picture whatever the state, so it needs no ticks, just like an
  // invisible device or the designer.
  if (form.design_mode || vesk_pal::ascii_iequals(vesk_pal::trim(prop_text(device, "quality")), "bad") ||
      !prop_bool(device, catalog, "visible"))
    return false;
  const DeviceAppearance look = device_state_appearance(prop_text(device, "state"), prop_own(device, "states"));
  if (look.blink) return true;
  const DeviceImageEntry* e = look.animation.empty() ? nullptr : image_entry(form, look.animation, look.frames, look.fps);
  // An animation with a single frame would look the same at each tick.
  return e && e->frames.size() > 1;
}

bool device_hit(const FormState& form, const Catalog& catalog, const ControlNode& device, const ChildRect& rect,
                vesk_render::Point pt) {
  auto inside = [&](const ChildRect& r) {
    // Left and top edges belong to the rectangle, right and bottom do not, so a point on the
    // border of two adjoining devices hits one of them.
    return pt.x >= r.left && pt.x < r.left + r.width && pt.y >= r.top && pt.y < r.top + r.height;
  };
  // In the designer the whole box can be picked, including the transparent parts of the picture.
  if (form.design_mode) return inside(rect);
  const ChildRect p = device_image_rect(form, catalog, device, rect);
  if (!inside(p)) return false;
  SharedImage first = device_anim_image(form, prop_text(device, "image"), 1, 10, 0);
  // Without a picture the placeholder box is drawn, so a point inside its rectangle counts as a
  // hit.
  if (!first || first->width == 0 || first->height == 0) return true;
  // Maps the point to a picture pixel: 150 into a rectangle 200 wide with a 100 pixel picture
  // gives 75. The width cannot be zero here, because the point was found inside.
  const float u = (pt.x - p.left) / p.width * static_cast<float>(first->width);
  const float v = (pt.y - p.top) / p.height * static_cast<float>(first->height);
  // Rounding can give the full width at the right edge, so the index is held to the last column;
  // the row is treated likewise.
  const uint32_t x = std::min(static_cast<uint32_t>(std::max(u, 0.0f)), first->width - 1);
  const uint32_t y = std::min(static_cast<uint32_t>(std::max(v, 0.0f)), first->height - 1);
  // Near-transparent pixels let the click through: alpha must exceed 32 of 255. The test uses the
  // first frame of "image" even while a state picture or an animation is shown.
  return first->pixels[(static_cast<size_t>(y) * first->width + x) * 4 + 3] > 32;
}

void image_draw_opacity(DrawContext& ctx, const SharedImage& image, const ChildRect& r, float opacity) {
  // A null image draws nothing, so callers can pass the result of a lookup directly.
  if (!image) return;
  vesk_render::CanvasPaint p;
  p.opacity = std::min(opacity, 1.0f);
  ctx.draw_image(image, std::nullopt, Rect{r.left, r.top, r.left + r.width, r.top + r.height}, true, p);
}

void device_badge_draw(DrawContext& ctx, const ChildRect& p, ArgbColor color, std::string_view text) {
  // The badge is 14 pixels across and touches the top and right edges of the picture; the smaller
  // coloured disc leaves a white rim of 1.5 pixels.
  const float cx = p.left + p.width - 7, cy = p.top + 7;
  disc(ctx, cx, cy, 7, 0xFFFFFFFF);
  disc(ctx, cx, cy, 5.5f, color);
  if (!text.empty())
    ctx.draw_text(ui_text(ctx, text, 10, 14, vesk_text::TextAlign::Center), cx - 7, cy - 7.5f, 0xFFFFFFFF);
}

void device_lock_icon_draw(DrawContext& ctx, const ChildRect& p) {
  const float x = p.left + p.width;
  rrect_fill(ctx, x - 14, p.top + 7, x - 2, p.top + 16, 2, 0xFF5F6368);
  ring(ctx, x - 8, p.top + 7, 3.5f, 2, 0xFF5F6368);
}

namespace {

constexpr ArgbColor kGrey = 0xFF5F6368, kAmberBadge = 0xFFF2A900;

// Draws the picture or a placeholder first, then the label, then the designer's ports, so later
// parts lie on top. Bad quality overrides the look of the state, and the dark half of a blink
// shows the plain picture, so a blinking device does not vanish.
void draw_device(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const FormState& form = ctx.form;
  const ControlNode& n = call.node;
  const FaceBox& b = call.box;
  const ChildRect rect{b.x, b.y, b.w, b.h};
  const ChildRect p = device_image_rect(form, ctx.catalog, n, rect);
  const DeviceAppearance look = device_state_appearance(prop_text(n, "state"), prop_own(n, "states"));
  const std::string quality = vesk_pal::ascii_lower(prop_text(n, "quality"));
  const bool bad = quality == "bad", uncertain = quality == "uncertain";
  const auto [visible, frame] = device_anim_frame(form, n, look);
  const bool hover = !form.design_mode && ctx.names_current(form.hover_path);
  const std::string image = prop_text(n, "image");

  if (device_anim_load(form, image, 1, 10)) {
    if (bad) {
      image_draw_opacity(ctx, device_tinted_frame(form, image, 1, 10, 0, DeviceVariant::Gray, 0), p, 0.45f);
      device_badge_draw(ctx, p, kGrey, "?");
    } else if (visible) {
      std::string path = image;
      uint64_t frames = 1;
      float fps = 10;
      size_t index = 0;
      bool state_picture = false;
      // An animation comes before a state picture, and that before the plain image. If the
      // preferred one does not load, the next is tried, and the frame index is used with the
      // animation alone.
      if (!look.animation.empty() && !form.design_mode && device_anim_load(form, look.animation, look.frames, look.fps)) {
        path = look.animation, frames = look.frames, fps = look.fps, index = frame;
      } else if (!look.image.empty() && device_anim_load(form, look.image, 1, 10)) {
        path = look.image;
        // A state picture is shown in its own colours, so the tint, glow, disabled and badge
        // effects are skipped for it.
        state_picture = true;
      }
      SharedImage base = device_anim_image(form, path, frames, fps, index);
      // Recolours whichever picture and frame were chosen above, so a running animation is tinted
      // frame by frame.
      auto variant = [&](DeviceVariant v, ArgbColor c) { return device_tinted_frame(form, path, frames, fps, index, v, c); };
      if (state_picture) {
        image_draw_opacity(ctx, base, p, 1);
      } else if (look.effect == "tint") {
        image_draw_opacity(ctx, variant(DeviceVariant::Tint, look.color), p, 1);
      } else if (look.effect == "glow") {
        SharedImage shape = variant(DeviceVariant::Shape, look.color);
        // The glow is the coloured silhouette drawn 16 times beneath the picture: in 8 directions
        // 45 degrees apart, at 6 pixels faintly and at 3 pixels more strongly.
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.785398163f;
          for (const auto& [dist, op] : {std::pair{6.0f, 0.22f}, std::pair{3.0f, 0.35f}})
            image_draw_opacity(ctx, shape, {p.left + dist * std::cos(a), p.top + dist * std::sin(a), p.width, p.height}, op);
        }
        image_draw_opacity(ctx, base, p, 1);
      } else if (look.effect == "disabled") {
        image_draw_opacity(ctx, variant(DeviceVariant::Gray, 0), p, 0.5f);
        device_lock_icon_draw(ctx, p);
      } else {
        image_draw_opacity(ctx, base, p, 1);
      }
      if (!state_picture && look.effect == "badge") device_badge_draw(ctx, p, look.color, "");
      if (uncertain) device_badge_draw(ctx, p, kAmberBadge, "?");
      // Hovering lightens the picture with a white silhouette at 18 %, which follows its outline
      // and leaves the transparent surroundings alone.
      if (hover) image_draw_opacity(ctx, variant(DeviceVariant::Shape, 0xFFFFFFFF), p, 0.18f);
    } else {
      image_draw_opacity(ctx, device_anim_image(form, image, 1, 10, 0), p, 1);
    }
  } else {
    // The placeholder shows the state's colour unless quality is bad, the blink is dark, or the
    // effect is "disabled" or "none"; then it is grey.
    const ArgbColor fill = !bad && visible && look.effect != "disabled" && look.effect != "none" ? look.color : 0xFF9AA0A6;
    vesk_render::CanvasPaint fp = fill_paint(fill);
    fp.opacity = 0.85f * static_cast<float>(fill >> 24) / 255;
    // Inset by one pixel on each side, but at least one pixel wide and high, so a tiny control
    // does not produce an inverted rectangle.
    const Rect box{p.left + 1, p.top + 1, p.left + 1 + std::max(p.width - 2, 1.0f), p.top + 1 + std::max(p.height - 2, 1.0f)};
    ctx.draw_rrect({box.left, box.top, box.right, box.bottom, 6, 6}, fp);
    rrect_stroke(ctx, box.left, box.top, box.right, box.bottom, 6, 1, kGrey);
    ring(ctx, p.left + p.width / 2, p.top + p.height / 2, 0.28f * std::min(p.width, p.height), 2, 0xFFFFFFFF);
    // The placeholder carries one mark at most, and the order of these tests sets which one wins.
    if (bad) device_badge_draw(ctx, p, kGrey, "?");
    else if (look.effect == "disabled") device_lock_icon_draw(ctx, p);
    else if (visible && look.effect == "badge") device_badge_draw(ctx, p, look.color, "");
    else if (uncertain) device_badge_draw(ctx, p, kAmberBadge, "?");
  }

  // "none" hides the label; "top", "left" and "right" move it, and other values, an empty one
  // included, leave it below the control.
  const std::string position = vesk_pal::ascii_lower(prop_text(n, "label_position"));
  if (position != "none") {
    std::vector<std::string> lines;
    if (const std::string tag = prop_text(n, "tag"); !tag.empty()) lines.push_back(tag);
    if (std::string value = prop_text(n, "value"); !value.empty()) {
      if (const std::string unit = prop_text(n, "unit"); !unit.empty()) value += " " + unit;
      lines.push_back(value);
    }
    if (!lines.empty()) {
      float lw = 0;
      for (const std::string& l : lines) lw = std::max(lw, vesk_text::text_buffer_width(ui_text(ctx, l, 12)) + 4);
      // 16 pixels per line: with tag and value the block is 32 high, so at "top" it starts 35
      // above the control, 3 of them being the gap.
      const float bh = 16 * static_cast<float>(lines.size());
      float ox = b.x + (b.w - lw) / 2, oy = b.bottom + 3;
      vesk_text::TextAlign align = vesk_text::TextAlign::Center;
      if (position == "top") oy = b.y - 3 - bh;
      else if (position == "left") ox = b.x - 3 - lw, oy = b.y + (b.h - bh) / 2, align = vesk_text::TextAlign::Right;
      else if (position == "right") ox = b.right + 3, oy = b.y + (b.h - bh) / 2, align = vesk_text::TextAlign::Left;
      for (size_t i = 0; i < lines.size(); ++i)
        ctx.draw_text(ui_text(ctx, lines[i], 12, lw, align), ox, oy + 16 * static_cast<float>(i) - 0.5f, 0xFF37474F);
    }
  }

  // Ports, in the designer, while this device is the only control selected there.
  if (form.design_mode && form.design_selection.size() == 1 && form.design_selection.front() == n.name) {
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

Json num(float v) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(v)) return nullptr;
  // Whole numbers are written as integers, so 12.0f appears as 12 and not as 12.0.
  if (v == std::trunc(v) && std::fabs(v) < 1e9f) return static_cast<int64_t>(v);
  // The shortest text that reads back as the same f32, as a double: 11.2f dumps as 11.2.
  char buf[32];
  // One byte of the buffer is held back for the terminator that strtod needs.
  const auto end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

Json rect_json(const ChildRect& r) { return Json::array({num(r.left), num(r.top), num(r.width), num(r.height)}); }

std::string argb_hex(ArgbColor c) {
  char buf[16];
  // Eight digits with alpha first, for example "#FF22A06B".
  std::snprintf(buf, sizeof buf, "#%08X", c);
  return buf;
}

}  // namespace

// Reports what the faces would draw, taken from the same geometry and look functions as the
// drawing. The form itself and kinds other than the four handled here yield no value.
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
    const DeviceAppearance look = device_state_appearance(prop_text(n, "state"), prop_own(n, "states"));
    const auto [visible, frame] = device_anim_frame(form, n, look);
    // "visible" is the lit half of the blink and not the control's own visible property.
    return Json{{"look", {{"effect", look.effect}, {"color", argb_hex(look.color)}, {"blink", look.blink}}},
                {"frame", frame},
                {"visible", visible},
                {"image_rect", rect_json(device_image_rect(form, catalog, n, rect))}};
  }
  return std::nullopt;
}

}  // namespace vesk_ui
