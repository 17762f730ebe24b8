// The geometry of the view faces: colour shading, the preview cube's projection, the look-at
// camera of the software 3D views with its culled and shaded solids, stars, and the layouts
// of the AIObserver's digit pad, fork tree and training curves.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vesk-ui/views.h"

namespace vesk_ui {

// Takes over the pixel buffer and describes it as a texture. The texture holds a raw pointer into
// the vector that image.pixels owns, so the pixels must live as long as the texture is used.
ViewportImage viewport_image_from_pixels(int32_t width, int32_t height, uint64_t index,
                                         std::vector<uint8_t> pixels) {
  ViewportImage image;
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
  // The sign tests come first because a negative size would turn into a huge size_t. A 2 by 2
  // image needs 16 bytes; with fewer, the texture becomes 0 by 0 with a null pointer.
  const bool whole = width > 0 && height > 0 &&
                     shared->size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  image.texture = {whole ? width : 0, whole ? height : 0, index, whole ? shared->data() : nullptr};
  image.pixels = std::move(shared);
  return image;
}

namespace views {

using veskgeom::cross;
using veskgeom::dot;
using veskgeom::quat_rotate_vec3;
using veskgeom::vec3_normalize_or_zero;

// Scales red, green and blue and leaves alpha as it was. Products are cut, not rounded: 0xFF804020
// at 0.5 gives 0xFF402010.
ArgbColor argb_scale_rgb(ArgbColor c, float k) {
  auto ch = [&](int shift) -> ArgbColor {
    const float v = static_cast<float>((c >> shift) & 0xFF) * k;
    // NaN and negative products give 0, large ones saturate.
    const float clamped = v > 0 ? std::min(v, 255.0f) : 0.0f;
    return static_cast<ArgbColor>(clamped) << shift;
  };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

// Turns the point by pitch, then by yaw, and views it from 2.6 away. With both angles zero, depth
// is 2.6 - p.z, so +z faces the viewer. Nothing guards the division: points must lie closer than
// 2.6 to the origin for depth to stay positive.
ScreenPoint project_preview_point(Vec3 p, float yaw, float pitch, float x, float y, float w,
                                  float h) {
  // Sets the vertical field: a point about 0.483 times its depth above the axis lands on the top
  // edge of the rectangle.
  const float focal = h * 0.5f / 0.48305506f;
  const float sp = std::sin(pitch), cp = std::cos(pitch);
  const float sy = std::sin(yaw), cy = std::cos(yaw);
  const float y1 = cp * p.y - sp * p.z;
  const float z1 = cp * p.z + sp * p.y;
  const float x2 = sy * z1 + cy * p.x;
  const float depth = sy * p.x - cy * z1 + 2.6f;
  const float r = focal / depth;
  return {x + w * 0.5f + x2 * r, y + h * 0.5f - r * y1};
}

Camera camera_look_at(Vec3 eye, Vec3 target, float cx, float cy, float focal, float near_depth) {
  Camera c;
  c.eye = eye;
  c.forward = vec3_normalize_or_zero(target - eye);
  // Right is taken level, with +y as the world's up: looking along -z gives right +x and up +y. A
  // view straight up or down has no horizontal part to build it from.
  c.right = vec3_normalize_or_zero(Vec3{-c.forward.z, 0, c.forward.x});
  c.up = vec3_normalize_or_zero(cross(c.right, c.forward));
  c.cx = cx;
  c.cy = cy;
  c.focal = focal;
  c.near_depth = near_depth;
  return c;
}

// Splits the offset from the eye along the camera's axes and divides by the distance ahead. A
// point 4 ahead and 1 to the right, with focal 200 and cx 100, lands at x 150. The negated test
// rejects NaN together with points at or before near_depth.
std::optional<ScreenPoint> project_camera_point(const Camera& c, Vec3 p) {
  const Vec3 d = p - c.eye;
  const float a = dot(c.forward, d);
  if (!(a > c.near_depth)) return std::nullopt;
  const ScreenPoint s{c.cx + dot(c.right, d) / a * c.focal, c.cy - dot(c.up, d) / a * c.focal};
  if (!std::isfinite(s.x) || !std::isfinite(s.y)) return std::nullopt;
  return s;
}

void add_prism_faces(std::vector<CameraFace>& faces, const std::array<Vec3, 8>& k,
                     const SolidStyle& style, const Camera& camera, Vec3 light) {
  // Each quad lists its corners so that the cross product of its first edges points out of the
  // solid. The culling and the shading both rely on this order.
  static constexpr int kQuads[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {3, 2, 6, 7},
                                       {4, 5, 1, 0}, {1, 5, 6, 2}, {4, 0, 3, 7}};
  for (const auto& q : kQuads) {
    const Vec3 c0 = k[q[0]], c1 = k[q[1]], c2 = k[q[2]], c3 = k[q[3]];
    const Vec3 n = vec3_normalize_or_zero(cross(c1 - c0, c2 - c0));
    const Vec3 m = (c0 + c1 + c2 + c3) * 0.25f;
    // Keeps a face only if the eye is on its outer side; one seen exactly edge-on is dropped too.
    if (!(dot(camera.eye - m, n) > 0)) continue;
    // The depth of the face's middle serves both the style's range test and the face's stored
    // depth.
    const float depth = dot(camera.forward, m - camera.eye);
    if (!(depth > style.min_depth && depth <= style.max_depth)) continue;
    CameraFace face;
    bool all = true;
    for (int i = 0; i < 4 && all; ++i) {
      auto p = project_camera_point(camera, k[q[i]]);
      if (p)
        face.points[i] = *p;
      else
        all = false;
    }
    // Faces are not clipped: one corner that cannot be projected drops the whole face.
    if (!all) continue;
    face.outline = style.outline;
    face.outline_color = style.outline_color;
    face.depth = depth;
    // A face turned away from the light keeps 0.36 of its colour. With a unit light, a dot product
    // of 0.5 gives 0.68 and a face square to the light gets the full colour.
    face.fill = argb_with_alpha(
        argb_scale_rgb(style.fill, std::max(dot(n, light), 0.0f) * 0.64f + 0.36f), style.alpha);
    faces.push_back(face);
  }
}

namespace {

// Turns the corners about the box's own middle and then moves them to center. The turn must not
// mirror, or the faces would wind inward and the wrong ones would be culled.
std::array<Vec3, 8> box_corners(Vec3 center, Vec3 size, auto turn) {
  const Vec3 h = size * 0.5f;
  // Corners 0–3 at +z, 4–7 at −z, so that every face of the prism list winds outward.
  const Vec3 local[8] = {{-h.x, -h.y, h.z}, {h.x, -h.y, h.z},   {h.x, h.y, h.z},
                         {-h.x, h.y, h.z},  {-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z},
                         {h.x, h.y, -h.z},  {-h.x, h.y, -h.z}};
  std::array<Vec3, 8> out;
  for (int i = 0; i < 8; ++i) out[i] = center + turn(local[i]);
  return out;
}

}  // namespace

void add_cuboid(std::vector<CameraFace>& faces, Vec3 center, Quat rotation, Vec3 size,
                const SolidStyle& style, const Camera& camera, Vec3 light) {
  add_prism_faces(faces,
                  box_corners(center, size, [&](Vec3 v) { return quat_rotate_vec3(rotation, v); }),
                  style, camera, light);
}

void push_box_faces(std::vector<CameraFace>& faces, Vec3 center, const Mat3& rotation, Vec3 size,
                      ArgbColor fill, ArgbColor outline, const Camera& camera, Vec3 light) {
  SolidStyle style;
  style.fill = fill;
  style.outline = true;
  style.outline_color = outline;
  style.alpha = 0xF5;
  style.min_depth = 0.12f;
  // Leaves the boxes without a far limit; only the near bound of 0.12 applies.
  style.max_depth = std::numeric_limits<float>::infinity();
  add_prism_faces(
      faces,
      box_corners(center, size, [&](Vec3 v) { return veskgeom::mat3_mul_vec3(rotation, v); }),
      style, camera, light);
}

// Builds a box whose local x axis runs from a to b, with its middle halfway and its length as the
// x size, so its end faces sit on the two points. Segments shorter than 1e-4 add nothing, as they
// have no usable direction.
void push_segment_box(std::vector<CameraFace>& faces, Vec3 a, Vec3 b, float size_y, float size_z,
              ArgbColor fill, ArgbColor outline, const Camera& camera, Vec3 light) {
  const Vec3 d = b - a;
  const float len = veskgeom::length(d);
  if (!(len >= 1e-4f)) return;
  const Vec3 ax = d / len;
  // The helper must not be nearly parallel to the axis, or the cross product would shrink towards
  // zero. Within about 23 degrees of vertical, x replaces y.
  const Vec3 helper = std::fabs(ax.y) >= 0.92f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 az = vec3_normalize_or_zero(cross(ax, helper));
  // This order keeps the three axes right-handed: a segment along +x gets ay = +y and az = +z, so
  // size_y is its height.
  const Vec3 ay = cross(az, ax);
  Mat3 r;
  r.col[0] = ax;
  r.col[1] = ay;
  r.col[2] = az;
  push_box_faces(faces, (a + b) * 0.5f, r, {len, size_y, size_z}, fill, outline, camera, light);
}

std::array<ScreenPoint, 10> star_points(float cx, float cy, float outer, float inner) {
  std::array<ScreenPoint, 10> out;
  for (int i = 0; i < 10; ++i) {
    // Starts at -90 degrees, which is straight up as screen y grows downward, and steps by 36 with
    // outer and inner radii in turn. The first point is (cx, cy - outer).
    const float a = (-90.0f + 36.0f * static_cast<float>(i)) * 0.017453292f;
    const float r = i % 2 == 0 ? outer : inner;
    out[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
  }
  return out;
}

// Returns left, top and side, the side being a whole multiple of 28 from 84 to 224. For w 400 and
// h 300 the fit is 200, cut to 7 * 28 = 196, and the top is y + 34 + 23.
std::array<float, 3> digit_pad_layout(float x, float y, float w, float h) {
  const float fit = std::min(std::max(std::min(h - 62, w / 2), 84.0f), 224.0f);
  const float side = std::max(std::floor(fit / 28), 3.0f) * 28;
  return {x + 14, y + 34 + std::max(h - 58 - side, 0.0f) / 2, side};
}

// Shows as many rows of 54 as fit, at least one if there are revisions, and keeps the highest
// indices when not all fit. With h 300 and 10 revisions, 4 rows show indices 6 to 9.
std::vector<ForkCard> revision_rows_layout(float x, float y, float w, float h, size_t revisions) {
  const float fit = std::max(std::floor((h - 56) / 54), 1.0f);
  // A very large fit skips the cast, which could exceed the range of size_t.
  const size_t shown = std::min(revisions, fit >= 1e9f ? revisions : static_cast<size_t>(fit));
  std::vector<ForkCard> cards;
  for (size_t i = 0; i < shown; ++i)
    cards.push_back({x + 14, y + 36 + 54 * static_cast<float>(i), std::max(w - 28, 120.0f), 46,
                     revisions - shown + i});
  return cards;
}

// Spreads n points from edge to edge: the second of 5 over a width of 200 sits 50 from the left. A
// lone point goes in the middle, which also avoids dividing by zero.
float chart_x(size_t i, size_t n, float left, float width) {
  return left + (n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) * width : width / 2);
}

// Puts scale at the top and zero at the bottom, and pins values beyond either to that edge. For v
// 3, scale 4, top 10 and height 100 the result is 35. The scale must be above zero.
float chart_y(float v, float scale, float top, float height) {
  return top + (1 - std::clamp(v / scale, 0.0f, 1.0f)) * height;
}

}  // namespace views
}  // namespace vesk_ui
