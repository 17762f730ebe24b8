// Plane calibration: the fits of "calibrate" (affine from three pairs, a homography with
// h8 = 1 from more), the record's JSON as written, and the strict file reader.
#include <cmath>

#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

namespace {

using rizudurize::CalibrationPoint;
using rizudurize::PlaneCalibrationError;

// Fits the mapping from pixels to millimetres on a plane and moves the resulting record to and
// from JSON. calibration_points_arg extracts the point pairs, calibration_fit solves for the
// transform by normal equations and passes it to build_plane_calibration, and
// calibration_record_json and calibration_parse write and read the record. Writer and reader must
// agree on the key names and on the "Affine" and "Homography" tags. A system that cannot be solved
// ends in the degenerate error instead of a transform.
PlaneCalibrationError degenerate() { return PlaneCalibrationError{PlaneCalibrationError::Degenerate}; }

// Gaussian elimination with partial pivoting over an 8 × 8 system (the first row of the
// largest magnitude wins a tie).
std::optional<std::array<double, 8>> solve8(std::array<std::array<double, 8>, 8> a, std::array<double, 8> b) {
  for (size_t l = 0; l < 8; ++l) {
    size_t pivot = l;
    for (size_t r = l + 1; r < 8; ++r)
      if (std::fabs(a[r][l]) > std::fabs(a[pivot][l])) pivot = r;
    // Written as a negation so that a NaN pivot is refused along with one too close to zero to
    // divide by.
    if (!(std::fabs(a[pivot][l]) >= 1e-12)) return std::nullopt;
    std::swap(a[l], a[pivot]);
    std::swap(b[l], b[pivot]);
    for (size_t r = l + 1; r < 8; ++r) {
      const double f = a[r][l] / a[l][l];
      for (size_t c = l; c < 8; ++c) a[r][c] -= f * a[l][c];
      b[r] -= f * b[l];
    }
  }
  std::array<double, 8> x{};
  // Back substitution from the last unknown; the test decrements i, so the body sees 7 down to 0
  // and the unsigned index is never used after wrapping.
  for (size_t i = 8; i-- > 0;) {
    double s = b[i];
    for (size_t c = i + 1; c < 8; ++c) s -= a[i][c] * x[c];
    x[i] = s / a[i][i];
  }
  return x;
}

std::optional<double> number(const Json& v) {
  // Integers pass and are widened to double; strings, booleans and null are refused.
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<CalibrationTransform> transform_of(const Json& v) {
  // The transform is an object whose single key names its kind, such as {"Affine": [six numbers]};
  // a second key makes it ambiguous and is refused.
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  const auto it = v.begin();
  const std::string& name = it.key();
  const Json& values = it.value();
  // Zero marks an unknown name.
  const size_t want = name == "Affine" ? 6 : name == "Homography" ? 9 : 0;
  if (want == 0 || !values.is_array() || values.size() != want) return std::nullopt;
  std::array<double, 9> m{};
  for (size_t i = 0; i < want; ++i) {
    auto x = number(values[i]);
    if (!x) return std::nullopt;
    m[i] = *x;
  }
  if (want == 6) return rizudurize::AffineTransform{{m[0], m[1], m[2], m[3], m[4], m[5]}};
  return rizudurize::HomographyTransform{m};
}

}  // namespace

std::optional<std::vector<CalibrationPoint>> calibration_points_arg(const Json& arg) {
  // With exceptions turned off, bad JSON text yields a discarded value, which is not an array and
  // so returns none below.
  const Json list = arg.is_string() ? Json::parse(arg.get<std::string>(), nullptr, false) : arg;
  if (!list.is_array()) return std::nullopt;
  std::vector<CalibrationPoint> pairs;
  for (const Json& e : list) {
    // A malformed entry is skipped without failing the list, so the result may hold fewer pairs
    // than were given, or none; calibration_fit checks the count. Numbers after the fourth are
    // ignored.
    if (!e.is_array() || e.size() < 4 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number() ||
        !e[3].is_number())
      continue;
    pairs.push_back({e[0].get<double>(), e[1].get<double>(), e[2].get<double>(), e[3].get<double>()});
  }
  return pairs;
}

rizudurize::CalibrationResult<PlaneCalibration> calibration_fit(const std::vector<CalibrationPoint>& p) {
  const size_t n = p.size();
  if (n < 3)
    return vesk_pal::fail(PlaneCalibrationError{PlaneCalibrationError::TooFewControlPoints, 3, double(n)});
  CalibrationTransform t;
  if (n == 3) {
    double sxx = 0, sxy = 0, sx = 0, syy = 0, sy = 0;
    std::array<double, 3> u{}, v{};
    for (const auto& q : p) {
      sxx += q.px * q.px;
      sxy += q.px * q.py;
      sx += q.px;
      syy += q.py * q.py;
      sy += q.py;
      u[0] += q.px * q.mx, u[1] += q.py * q.mx, u[2] += q.mx;
      v[0] += q.px * q.my, v[1] += q.py * q.my, v[2] += q.my;
    }
    // The corner 3 is the number of points, so this matrix holds for exactly three pairs. Points
    // on one line make it singular. The same matrix serves both axes, with u for mx and v for my.
    const std::array<std::array<double, 3>, 3> m{{{sxx, sxy, sx}, {sxy, syy, sy}, {sx, sy, 3}}};
    auto abc = rizudurize::solve3(m, u), def = rizudurize::solve3(m, v);
    if (!abc || !def) return vesk_pal::fail(degenerate());
    t = rizudurize::AffineTransform{{(*abc)[0], (*abc)[1], (*abc)[2], (*def)[0], (*def)[1], (*def)[2]}};
  } else {
    // Eight unknowns need four pairs, as each adds two equations. Further pairs are fitted by
    // least squares on these linear equations, which is not the same as least distance in
    // millimetres.
    std::array<std::array<double, 8>, 8> ata{};
    std::array<double, 8> atb{};
    auto row = [&](const std::array<double, 8>& r, double rhs) {
      for (size_t i = 0; i < 8; ++i) {
        for (size_t j = 0; j < 8; ++j) ata[i][j] += r[i] * r[j];
        atb[i] += r[i] * rhs;
      }
    };
    for (const auto& q : p) {
      // From mx = (h0 px + h1 py + h2) / (h6 px + h7 py + 1), multiplied out to be linear in h.
      // The pair (10, 20) → (5, 8) adds {10, 20, 1, 0, 0, 0, -50, -100} = 5 and {0, 0, 0, 10, 20,
      // 1, -80, -160} = 8.
      row({q.px, q.py, 1, 0, 0, 0, -q.px * q.mx, -q.py * q.mx}, q.mx);
      row({0, 0, 0, q.px, q.py, 1, -q.px * q.my, -q.py * q.my}, q.my);
    }
    auto h = solve8(ata, atb);
    if (!h) return vesk_pal::fail(degenerate());
    t = rizudurize::HomographyTransform{{(*h)[0], (*h)[1], (*h)[2], (*h)[3], (*h)[4], (*h)[5], (*h)[6], (*h)[7], 1}};
  }
  // The last pair is the checkpoint; it also took part in the fit.
  return rizudurize::build_plane_calibration(t, "cal-1", p, {p.back()});
}

Json calibration_record_json(const PlaneCalibration& c) {
  Json transform = Json::object();
  if (const auto* a = std::get_if<rizudurize::AffineTransform>(&c.transform))
    transform["Affine"] = Json(std::vector<double>(a->m.begin(), a->m.end()));
  else {
    const auto& h = std::get<rizudurize::HomographyTransform>(c.transform);
    transform["Homography"] = Json(std::vector<double>(h.m.begin(), h.m.end()));
  }
  return Json{{"revision", c.revision},
              {"transform", std::move(transform)},
              {"z_min_mm", c.z_min_mm},
              {"z_max_mm", c.z_max_mm},
              {"control_rms_mm", c.control_rms_mm},
              {"checkpoint_max_mm", c.checkpoint_max_mm},
              {"checkpoint_rms_mm", c.checkpoint_rms_mm}};
}

std::optional<PlaneCalibration> calibration_parse(std::string_view text) {
  const auto parsed = json_parse_file_text(text);
  if (!parsed) return std::nullopt;
  const Json& j = *parsed;
  static constexpr const char* kKeys[] = {"revision",       "transform",         "z_min_mm",         "z_max_mm",
                                          "control_rms_mm", "checkpoint_max_mm", "checkpoint_rms_mm"};
  std::vector<const Json*> f;
  // The positional form holds the seven values in the order of kKeys.
  if (j.is_array()) {
    if (j.size() != 7) return std::nullopt;
    for (const Json& e : j) f.push_back(&e);
  } else if (j.is_object()) {
    // Every key must be present, while unknown extra keys are ignored. The pointers collected in f
    // point into parsed, which must outlive them.
    for (const char* k : kKeys) {
      auto it = j.find(k);
      if (it == j.end()) return std::nullopt;
      f.push_back(&*it);
    }
  } else {
    return std::nullopt;
  }
  if (!f[0]->is_string()) return std::nullopt;
  auto t = transform_of(*f[1]);
  if (!t) return std::nullopt;
  PlaneCalibration c;
  c.revision = f[0]->get<std::string>();
  c.transform = *t;
  // Same order as kKeys from its third entry on, since the loop pairs out[i] with f[2 + i];
  // reordering one without the other would swap fields silently.
  double* out[] = {&c.z_min_mm, &c.z_max_mm, &c.control_rms_mm, &c.checkpoint_max_mm, &c.checkpoint_rms_mm};
  for (size_t i = 0; i < 5; ++i) {
    auto x = number(*f[2 + i]);
    if (!x) return std::nullopt;
    *out[i] = *x;
  }
  return c;
}

}  // namespace vesk_runtime
