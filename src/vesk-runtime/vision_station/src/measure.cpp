// Measurement inside a region: the mean colour, a circle fitted to the edge points, and the
// distance between the strongest edges of the two halves of the middle row.
#include <cmath>
#include <cstdio>

#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

namespace {

// Takes one region of a frame and returns a JSON value, with an overlay to draw when something was
// measured. measure_frame checks the buffer size, settles the region with station_roi and then
// picks a helper by mode. The helpers index pixels without bounds checks and rely on that order.
// Results are in frame coordinates, not region coordinates.
constexpr uint32_t kMeasureColour = 0xFF38BDF8, kCircleColour = 0xFF22C55E;
constexpr const char* kFewEdges = "ROI 内边缘点不足，无法拟合圆";

std::string format(const char* fmt, double a, double b = 0, double c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// None means either no calibration or a point it cannot convert; callers treat both alike.
std::optional<std::pair<double, double>> to_mm(const std::optional<PlaneCalibration>& cal, double x, double y) {
  if (!cal) return std::nullopt;
  auto r = rizudurize::plane_calibration_pixel_to_mm(*cal, x, y);
  if (!r) return std::nullopt;
  return *r;
}

Inspection colour(const CameraFrame& f, const rizudurize::Roi& r) {
  double sum[3] = {0, 0, 0};
  for (uint32_t y = r.y; y < r.y + r.height; ++y) {
    const uint8_t* p = f.rgba.data() + (size_t{y} * f.width + r.x) * 4;
    for (uint32_t x = 0; x < r.width; ++x, p += 4)
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
  }
  const double n = std::max<double>(1, double(r.width) * r.height);
  const double mr = sum[0] / n, mg = sum[1] / n, mb = sum[2] / n;
  Inspection out;
  out.value = Json{{"mode", "color"}, {"r", std::round(mr)}, {"g", std::round(mg)}, {"b", std::round(mb)}};
  out.overlays.push_back({InspectOverlay::Rect, float(r.x), float(r.y), float(r.width), float(r.height), {},
                          kMeasureColour, format("RGB(%.0f,%.0f,%.0f)", mr, mg, mb)});
  return out;
}

vesk_pal::Result<Inspection> circle(const std::vector<uint8_t>& g, uint32_t w, const rizudurize::Roi& r,
                                    const std::optional<PlaneCalibration>& cal) {
  std::vector<std::pair<int64_t, int64_t>> pts;
  // The gradient reads a neighbour on each side, so the outer ring of the region is left out.
  if (r.width >= 3 && r.height >= 3)
    for (uint32_t y = r.y + 1; y + 1 < r.y + r.height; ++y)
      for (uint32_t x = r.x + 1; x + 1 < r.x + r.width; ++x) {
        const int gx = int(g[size_t{y} * w + x + 1]) - int(g[size_t{y} * w + x - 1]);
        const int gy = int(g[size_t{y + 1} * w + x]) - int(g[size_t{y - 1} * w + x]);
        // Compares squares to avoid a root: the limit is a gradient of 30, so gx = 18, gy = 24
        // just counts (324 + 576).
        if (gx * gx + gy * gy >= 900) pts.emplace_back(x, y);
      }
  if (pts.size() < 3) return vesk_pal::fail(kFewEdges);
  // Sums for a least squares fit of x² + y² = a·x + b·y + c. It is linear in a, b and c, so one 3
  // x 3 solve is enough.
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, szx = 0, szy = 0, sz = 0;
  for (auto [ix, iy] : pts) {
    const double x = double(ix), y = double(iy), z = x * x + y * y;
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    szx += z * x;
    szy += z * y;
    sz += z;
  }
  auto sol = rizudurize::solve3({{{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, n}}}, {szx, szy, sz});
  if (!sol) return vesk_pal::fail(kFewEdges);
  // Undoes a = 2cx, b = 2cy, c = r² - cx² - cy². The points (0,1), (1,0), (2,1), (1,2) solve to 2,
  // 2, -1, hence centre (1, 1) and r² = -1 + 1 + 1 = 1.
  const double cx = (*sol)[0] / 2, cy = (*sol)[1] / 2, r2 = (*sol)[2] + cx * cx + cy * cy;
  // The negated form refuses NaN as well.
  if (!(r2 > 0)) return vesk_pal::fail(kFewEdges);
  const double rad = std::sqrt(r2);
  double ss = 0;
  for (auto [ix, iy] : pts) {
    // Distance from the point to the fitted circle in pixels, not the algebraic error the fit
    // minimised.
    const double d = std::hypot(double(ix) - cx, double(iy) - cy) - rad;
    ss += d * d;
  }
  const double rms = std::sqrt(ss / n);
  Json center = nullptr;
  if (auto mm = to_mm(cal, cx, cy)) center = Json::array({round_decimals(mm->first, 2), round_decimals(mm->second, 2)});
  Inspection out;
  out.value = Json{{"mode", "circle"},
                   {"cx", round_decimals(cx, 1)},
                   {"cy", round_decimals(cy, 1)},
                   {"radius_px", round_decimals(rad, 1)},
                   {"diameter_px", round_decimals(2 * rad, 1)},
                   {"rms_px", round_decimals(rms, 2)},
                   {"center_mm", center}};
  out.overlays.push_back({InspectOverlay::Circle, float(cx), float(cy), float(rad), 0, {}, kCircleColour,
                          format("R=%.1fpx D=%.1fpx", rad, 2 * rad)});
  return out;
}

Inspection edge_distance(const std::vector<uint8_t>& g, uint32_t w, const rizudurize::Roi& r, std::string_view mode,
                         const std::optional<PlaneCalibration>& cal) {
  // An odd width gives its spare pixel to the right half: 9 splits into 4 and 5.
  const uint32_t row = r.y + r.height / 2, half = r.width / 2;
  const uint8_t* p = g.data() + size_t{row} * w + r.x;
  auto left = rizudurize::find_profile_edge({p, half});
  auto right = rizudurize::find_profile_edge({p + half, r.width - half});
  Inspection out;
  if (!left || !right) {
    // A missing edge is an ordinary result with ok false, not a failure, and has no overlay.
    out.value = Json{{"mode", mode}, {"ok", false}, {"reason", "未检测到足够边缘"}};
    return out;
  }
  // The right position counts from the start of its half: r.x = 100, half = 50 and position 12.5
  // give x2 = 162.5.
  const double x1 = r.x + left->position, x2 = double(r.x) + half + right->position, dist = std::fabs(x2 - x1);
  Json mm = nullptr;
  std::string label = format("W=%.1fpx", dist);
  auto a = to_mm(cal, x1, row), b = to_mm(cal, x2, row);
  // Both ends are converted before the length is taken, so no uniform scale is assumed. If either
  // fails, distance_mm stays null.
  if (a && b) {
    const double d = std::hypot(b->first - a->first, b->second - a->second);
    mm = round_decimals(d, 2);
    label = format("W=%.1fpx (%.2fmm)", dist, d);
  }
  out.value = Json{{"mode", "edge_distance"},
                   {"x1", round_decimals(x1, 1)},
                   {"x2", round_decimals(x2, 1)},
                   {"distance_px", round_decimals(dist, 1)},
                   {"distance_mm", mm}};
  out.overlays.push_back({InspectOverlay::Line, float(x1), float(row), float(x2), float(row), {}, kMeasureColour, label});
  return out;
}

}  // namespace

// Any mode other than "color" or "circle" measures the edge distance.
vesk_pal::Result<Inspection> measure_frame(const CameraFrame& frame, const std::optional<PlaneCalibration>& calibration,
                                           std::string_view mode, std::string_view roi_text) {
  if (frame.width == 0 || frame.height == 0 || frame.rgba.size() < size_t{frame.width} * frame.height * 4)
    return vesk_pal::fail("当前工位没有可用图像帧");
  const rizudurize::Roi r = station_roi(roi_text, frame.width, frame.height);
  // Colour works on the RGBA data, so it returns before the gray plane is built.
  if (mode == "color") return colour(frame, r);
  const std::vector<uint8_t> gray = frame_gray(frame);
  if (mode == "circle") return circle(gray, frame.width, r, calibration);
  return edge_distance(gray, frame.width, r, mode, calibration);
}

}  // namespace vesk_runtime
