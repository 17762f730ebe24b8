/*
 * Produces still pictures of a Scene3D control in two steps. scene3d_shot_frame evaluates the
 * scene for a requested view, projection and moment, and can recolour it into flat segments with a
 * legend. Once that frame has been turned into pixels, scene3d_shot_png scales them to the
 * requested size, paints labels and annotations over them and encodes a PNG. The second step must
 * receive the frame the pixels came from, since it projects everything with that frame's camera.
 */
#include "vesk-ui/scene3d_shot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "view_draw.h"
#include "vesk-render/canvas.h"
#include "vesk-text/text.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk2d/codec.h"
#include "vesk3d/scene/eval.h"
#include "vesk3d/scene/model.h"
#include "vesk3d/scene/scenario.h"

namespace vesk_ui {

using vesk_pal::fail;
using vesk_render::Rect;

// Returns yaw and pitch in degrees, or nothing for a name it does not know. Names must match
// exactly, in lower case.
std::optional<std::pair<float, float>> scene3d_view_preset(std::string_view view) {
  if (view == "front") return std::pair{0.0f, 0.0f};
  if (view == "back") return std::pair{180.0f, 0.0f};
  if (view == "side" || view == "right") return std::pair{90.0f, 0.0f};
  if (view == "left") return std::pair{-90.0f, 0.0f};
  if (view == "top") return std::pair{0.0f, 90.0f};
  if (view == "iso") return std::pair{45.0f, 35.264f};
  return std::nullopt;
}

std::string shot_color_text(uint32_t packed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  // Red sits in the lowest byte, so 0x00332211 becomes "#112233"; the top byte is ignored.
  for (int shift : {0, 8, 16}) {
    const uint32_t b = packed >> shift & 0xFF;
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

namespace {

// Drops the helper items and lines and gives every remaining item the flat colour of its key.
std::vector<std::pair<std::string, uint32_t>> segment_frame(vesk3d::RenderFrame& frame,
                                                            const vesk3d::CompiledScene& scene, bool parts) {
  // Without this, helper items would cover the objects and take up legend entries.
  std::erase_if(frame.draws, [](const vesk3d::DrawItem& item) { return !item.pickable; });
  frame.line_segments.clear();
  frame.line_batches.clear();
  std::vector<std::pair<std::string, uint32_t>> legend;
  std::unordered_map<std::string, size_t> numbers;
  for (vesk3d::DrawItem& item : frame.draws) {
    std::string key;
    const vesk3d::NodeDevice d = vesk3d::device_of_node(scene, item.object_index);
    if (d.device) {
      key = d.device->path;
      // With parts on, each part of a device gets a key and colour of its own; otherwise the whole
      // device shares one.
      if (parts && !d.relative_path.empty()) key += "/" + d.relative_path;
    } else if (item.object_index < scene.nodes.size()) {
      // An item that belongs to no known node keeps an empty key, so all such items share one
      // colour and one legend entry.
      key = scene.nodes[item.object_index].path;
    }
    // Numbers start at 1 and follow the order in which keys first appear. A repeated key keeps its
    // first number, so its items match and the legend lists it once.
    auto [it, added] = numbers.try_emplace(key, numbers.size() + 1);
    const uint32_t color = vesk3d::palette_color(it->second);
    if (added) legend.emplace_back(key, color);
    item.color = {static_cast<float>(color & 0xFF) / 255, static_cast<float>(color >> 8 & 0xFF) / 255,
                  static_cast<float>(color >> 16 & 0xFF) / 255, 1};
    // Textures and transparency would mix other colours into the flat one and make it impossible
    // to look up in the legend.
    item.base_map = nullptr;
    item.maps = {};
    item.transparent = false;
  }
  return legend;
}

std::string metres_text(float v) {
  char buf[32];
  // Without a format, to_chars writes the shortest exact form, 0.5 or 20, and 32 characters are
  // ample for any float.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr) + " m";
}

vesk_text::TextBuffer text12(DrawContext& ctx, std::string_view text) {
  return vesk_text::make_ui_text_buffer(ctx.text.engine, text, 12, std::nullopt, std::nullopt);
}

// A control's "grid" or "axes" set to false turns that annotation off.
bool turned_off(const ControlNode& control, const char* name) {
  const Json* v = prop_own(control, name);
  // A missing value or one that is not a boolean leaves the annotation on.
  return v && v->is_boolean() && !v->get<bool>();
}

void draw_node_labels(DrawContext& ctx, const vesk3d::CompiledScene& scene, const vesk3d::RenderFrame& frame,
                      const vesk3d::Mat4& vp, float w, float h) {
  const std::vector<vesk3d::Aabb> boxes = vesk3d::scene_node_bounds(scene, frame);
  std::vector<size_t> with_bounds, chosen;
  // Starts at 1, so node 0 gets no label, and stops at the shorter of the two lists.
  for (size_t i = 1; i < scene.nodes.size() && i < boxes.size(); ++i) {
    if (boxes[i].empty()) continue;
    with_bounds.push_back(i);
    if (node_is_part_or_tagged(scene, i)) chosen.push_back(i);
  }
  // A scene without parts, devices or tags would otherwise show no names, so every node with
  // bounds is labelled instead.
  if (chosen.empty()) chosen = std::move(with_bounds);
  std::vector<Rect> placed;
  for (size_t i : chosen) {
    const vesk3d::SceneNode& node = scene.nodes[i];
    const auto p = project_point_to_view(vp, w, h, vesk3d::aabb_center(boxes[i]));
    if (!p) continue;
    std::string text = node.path;
    if (node.tag) text += "\xEF\xBC\x88" + *node.tag + "\xEF\xBC\x89";
    const vesk_text::TextBuffer buffer = text12(ctx, text);
    const float bw = vesk_text::text_buffer_width(buffer) + 6, bh = vesk_text::text_buffer_height(buffer) + 2;
    Rect box{p->x - bw / 2, p->y - 18, p->x + bw / 2, p->y - 18 + bh};
    auto overlaps = [&](const Rect& r) {
      return std::any_of(placed.begin(), placed.end(), [&](const Rect& o) {
        return r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
      });
    };
    // Moves the label up by its height plus 2 until it is free, at most 8 times. After that it is
    // drawn where it stands, even if it still overlaps.
    for (int moves = 0; moves < 8 && overlaps(box); ++moves) {
      box.top -= bh + 2;
      box.bottom -= bh + 2;
    }
    placed.push_back(box);
    ctx.fill_rect(box, 0xB0101820);
    ctx.draw_text(buffer, box.left + 3, box.top + 1, 0xFFF9FAFB);
  }
}

void draw_scale_bar(DrawContext& ctx, const vesk3d::RenderFrame& frame, float w, float h) {
  const vesk3d::Mat4& proj = frame.camera.proj;
  const float s = proj[5];
  // In a perspective matrix this element copies the negated depth into w, which tells it apart
  // from an orthographic one.
  const bool perspective = proj[11] == -1.0f;
  // Under perspective the scale holds only at the camera's distance. With h = 600, s = 2 and a
  // distance of 6 a metre takes 100 pixels.
  const float per_metre = perspective ? h * s / (2 * std::max(frame.camera.distance, 0.001f)) : h * s / 2;
  // Stops on zero, infinite, NaN or negative scales, which would give a bar without a usable
  // length.
  if (!std::isnormal(per_metre) || per_metre < 0) return;
  float length = 0.1f;
  // Picks the longest round length that fits a quarter of the width. At 100 pixels per metre and a
  // width of 800 that is 2 m, exactly 200 pixels. If none fits, 0.1 stays.
  for (float l : {100.0f, 50.0f, 20.0f, 10.0f, 5.0f, 2.0f, 1.0f, 0.5f, 0.2f, 0.1f})
    if (l * per_metre <= w / 4) {
      length = l;
      break;
    }
  const float x0 = 16, x1 = 16 + length * per_metre, y = h - 24;
  const auto paint = views::stroke_paint(0xFFF9FAFB, 2);
  ctx.stroke_line(x0, y, x1, y, paint);
  ctx.stroke_line(x0, y - 4, x0, y + 4, paint);
  ctx.stroke_line(x1, y - 4, x1, y + 4, paint);
  ctx.draw_text(text12(ctx, metres_text(length)), 16, y - 22, 0xFFF9FAFB);
}

}  // namespace

vesk_pal::Result<Scene3DShotFrame> scene3d_shot_frame(const FormState& form, const Catalog& catalog,
                                                      const ControlNode& control, const Scene3DShotRequest& request) {
  Scene3DShotFrame out;
  const float w = static_cast<float>(request.width), h = static_cast<float>(request.height);
  // A v2 control returns here, before the request's view, projection, time and segmentation are
  // looked at. The scene stays unset, which is why scene3d_shot_png tests it before use.
  if (auto v2 = form.scene3d.v2.find(control.name); v2 != form.scene3d.v2.end()) {
    // v2_frame keeps the aspect at 0.2 or more.
    out.frame = v2_frame(*v2->second, w, h);
    return out;
  }
  out.scene = build_scene3d(form, catalog, control);
  const vesk3d::CompiledScene& scene = *out.scene;
  vesk3d::CameraOverride ov = scene3d_camera_override(form, catalog, control, scene);
  if (!request.view.empty()) {
    const auto preset = scene3d_view_preset(request.view);
    if (!preset) return fail("视角要写成 front、back、side、left、top 或 iso，得到 " + request.view);
    // The preset replaces only the angles; distance and target still come from the control.
    ov.yaw = preset->first;
    ov.pitch = preset->second;
  }
  if (request.projection == "perspective") ov.projection = 0;
  else if (request.projection == "orthographic") ov.projection = 1;
  else if (!request.projection.empty())
    return fail("projection 要写成 perspective 或 orthographic，得到 " + request.projection);

  vesk3d::JointMotion motion;
  if (auto it = form.scene3d.controls.find(control.name); it != form.scene3d.controls.end() && it->second.motion)
    motion = *it->second.motion;
  // These values are the starting state for a scenario run, so they have to be built before it.
  vesk3d::ExprVars vars = build_scene_vars(form, scene.devices, motion.time);
  if (!request.scenario.empty()) {
    const vesk3d::CompiledScenario* scenario = VESK_TRY(vesk3d::find_scenario(scene.scenarios, request.scenario));
    // Without a requested time the run goes up to the last step, which shows the scenario's
    // outcome; one without steps runs to 0.
    const float end = scenario->steps.empty() ? 0.0f : scenario->steps.back().at;
    vesk3d::ScenarioRun run = vesk3d::run_scenario(scene.joints, vars, scenario, request.t.value_or(end));
    vars = std::move(run.vars);
    motion = std::move(run.motion);
  } else if (request.t) {
    // A time without a scenario moves only the joints, starting from the current variables.
    vesk3d::ScenarioRun run = vesk3d::run_scenario(scene.joints, vars, nullptr, *request.t);
    vars = std::move(run.vars);
    motion = std::move(run.motion);
  }
  out.frame = vesk3d::evaluate_scene_frame(scene, vars, motion, std::max(w, 1.0f) / std::max(h, 1.0f), ov);
  // Has to follow the evaluation, because it rewrites the finished draw items.
  if (request.segmentation) out.legend = segment_frame(out.frame, scene, request.parts);
  return out;
}

vesk_pal::Result<std::vector<uint8_t>> scene3d_shot_png(FormState& form, const Catalog& catalog,
                                                        const ControlNode& control, TextSystem text,
                                                        const Scene3DShotRequest& request, const Scene3DShotFrame& shot,
                                                        const std::vector<uint8_t>& rgba, uint32_t image_width,
                                                        uint32_t image_height) {
  constexpr const char* kPngFailed = "PNG 编码失败";
  vesk_render::SharedImage image = vesk_render::image_from_rgba(rgba, image_width, image_height, false);
  if (!image) return fail(kPngFailed);
  const uint32_t width = request.width, height = request.height;
  auto target = vesk_render::PixelBuffer::make(width, height);
  if (!target) return fail(kPngFailed);
  vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
  DrawContext ctx(form, canvas, text, catalog);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const Rect whole{0, 0, w, h};
  // The rendered picture may have another size than the request and is stretched to fill the
  // target. It goes first, as everything else lies over it.
  ctx.draw_image(image, std::nullopt, whole, true, views::fill_paint(0xFF000000));
  // Nothing is painted over a segmented picture, as text and lines would add colours the legend
  // does not list.
  if (!request.segmentation) {
    const vesk3d::RenderFrame& frame = shot.frame;
    const vesk3d::Mat4 vp = vesk3d::mat4_mul(frame.camera.proj, frame.camera.view);
    // The returned callout boxes are dropped, so taking a shot leaves those stored for the live
    // control unchanged.
    draw_scene_labels(ctx, frame.labels, vp, frame.camera.eye, whole, form.scene3d.clock);
    if (request.annotate) {
      if (!turned_off(control, "grid"))
        for (const vesk3d::LineSegment& l : vesk3d::grid_lines_for_bounds(frame.bounds))
          stroke_projected_segment(ctx, vp, w, h, l.from, l.to, views::stroke_paint(0x35FFFFFF, 1));
      if (!turned_off(control, "axes")) {
        const float len = vesk3d::axis_length_for_bounds(frame.bounds);
        static constexpr const char* kNames[] = {"x", "y", "z"};
        static constexpr ArgbColor kColors[] = {0xFFEF4444, 0xFF22C55E, 0xFF3B82F6};
        // Turns the axes the same way as the scene, so the drawn x, y and z match the directions
        // its author works in.
        const vesk3d::Mat4 up = shot.scene ? shot.scene->up_matrix : vesk3d::kIdentity;
        for (int a = 0; a < 3; ++a) {
          vesk3d::Vec3 end{0, 0, 0};
          end[a] = len;
          end = vesk3d::mat4_transform_point(up, end);
          stroke_projected_segment(ctx, vp, w, h, {0, 0, 0}, end, views::stroke_paint(kColors[a], 2));
          if (const auto p = project_point_to_view(vp, w, h, end)) draw_tag_text(ctx, kNames[a], p->x + 4, p->y - 8, kColors[a]);
        }
      }
      if (shot.scene) draw_node_labels(ctx, *shot.scene, frame, vp, w, h);
      draw_scale_bar(ctx, frame, w, h);
    }
  }
  // Reads the target's pixels directly, so this must come after the last drawing call. The stride
  // is 4 bytes per pixel with no padding between rows.
  auto png = vesk2d::encode_png_premultiplied(target->pixels, width, height, size_t{width} * 4);
  if (!png) return fail(kPngFailed);
  return std::move(*png);
}

}  // namespace vesk_ui
