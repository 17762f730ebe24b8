// Plane calibration figures and the back-end probe.
#include "rizudurize/calibration.h"

#include "ops_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace rizudurize {
namespace {

using vesk_pal::fail;

// Turns pixel positions into millimetres and measures how well a calibration fits, then probes the
// graphics adapters and names the vision back-end. Both the residual check and the pixel
// conversion go through apply(), so a point that a homography can't map ends either one as
// Degenerate. build_plane_calibration runs the residuals twice, on control points and on
// checkpoints, and only the checkpoints can reject the result. The probe half reads the adapter
// directory into a sorted list, from which vision_backend_name picks one hardware adapter and
// composes the summary text.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The millimetre position of a pixel, or none where a homography's w vanishes.
std::optional<std::pair<double, double>> apply(const PlaneTransform& t, double x, double y) {
  // The six affine figures are two rows of three. With m = {0.1, 0, 5, 0, 0.1, -2}, pixel (100,
  // 50) gives 0.1·100 + 5 = 15 mm and 0.1·50 − 2 = 3 mm.
  if (const auto* a = std::get_if<AffineTransform>(&t))
    return std::pair{a->m[0] * x + a->m[1] * y + a->m[2], a->m[3] * x + a->m[4] * y + a->m[5]};
  const auto& m = std::get<HomographyTransform>(t).m;
  double w = m[6] * x + m[7] * y + m[8];
  // Written as a negated ≥ so that a NaN w is refused as well; a plain w < 1e-12 test would let it
  // through to the division. A negative w of sufficient size is accepted.
  if (!(std::fabs(w) >= 1e-12)) return std::nullopt;
  return std::pair{(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// A file that can't be opened gives an empty string, which list_gpu_adapters treats as "not
// known".
std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

}  // namespace

std::string PlaneCalibrationError::message() const {
  // Counts print as whole numbers: 4.0 gives "4", where std::to_string on the double would give
  // "4.000000".
  auto n = [](double v) { return std::to_string(static_cast<long long>(v)); };
  switch (kind) {
    case TooFewControlPoints: return "need at least " + n(a) + " control points, got " + n(b);
    case NoCheckpoint: return "at least 1 independent checkpoint is required";
    case Degenerate: return "degenerate/collinear calibration points";
    case CheckpointTooLarge:
      return "checkpoint max residual " + fixed(a, 4) + " mm exceeds limit " + fixed(b, 4) + " mm";
    case HeightOutside:
      return "workpiece height " + fixed(a, 2) + " mm outside calibrated plane [" + fixed(b, 2) + ", " +
             fixed(c, 2) + "]";
  }
  return {};
}

CalibrationResult<Residuals> calibration_residuals(const PlaneTransform& t, const std::vector<CalibrationPoint>& pts) {
  Residuals r;
  // No points means zero residuals; returning here also keeps the division by the count below from
  // being 0 ÷ 0.
  if (pts.empty()) return r;
  double sum = 0;
  for (const auto& p : pts) {
    auto mm = apply(t, p.px, p.py);
    // One point that can't be mapped fails the whole set; skipping it would make the fit look
    // better than it is.
    if (!mm) return fail(PlaneCalibrationError{PlaneCalibrationError::Degenerate});
    double e = std::hypot(mm->first - p.mx, mm->second - p.my);
    sum += e * e;
    r.max = std::max(r.max, e);
  }
  // Errors of 0.03 and 0.04 mm give rms √((0.0009 + 0.0016) ÷ 2) ≈ 0.035, with max 0.04.
  r.rms = std::sqrt(sum / double(pts.size()));
  return r;
}

CalibrationResult<PlaneCalibration> build_plane_calibration(const PlaneTransform& t, std::string revision,
                                                            const std::vector<CalibrationPoint>& control,
                                                            const std::vector<CalibrationPoint>& checkpoints) {
  auto c = calibration_residuals(t, control);
  if (!c) return fail(c.error());
  auto k = calibration_residuals(t, checkpoints);
  if (!k) return fail(k.error());
  // The largest single checkpoint error decides, not the rms, so one bad point can't hide among
  // good ones. An error equal to the limit still passes. The control rms is recorded but not
  // judged.
  if (k->max > kCheckpointLimitMm)
    return fail(PlaneCalibrationError{PlaneCalibrationError::CheckpointTooLarge, k->max, kCheckpointLimitMm});
  PlaneCalibration cal;
  cal.transform = t;
  cal.revision = std::move(revision);
  cal.control_rms_mm = c->rms;
  cal.checkpoint_rms_mm = k->rms;
  cal.checkpoint_max_mm = k->max;
  return cal;
}

CalibrationResult<std::pair<double, double>> plane_calibration_pixel_to_mm(const PlaneCalibration& c, double px,
                                                                           double py) {
  // The workpiece is taken to lie at height 0, so the calibrated range has to include 0. A range
  // of 2 to 10 mm fails, and the message reports height 0.00 outside [2.00, 10.00].
  if (c.z_min_mm > 0 || c.z_max_mm < 0)
    return fail(PlaneCalibrationError{PlaneCalibrationError::HeightOutside, 0, c.z_min_mm, c.z_max_mm});
  auto mm = apply(c.transform, px, py);
  if (!mm) return fail(PlaneCalibrationError{PlaneCalibrationError::Degenerate});
  return *mm;
}

const char* backend_kind_name(BackendKind k) {
  switch (k) {
    case BackendKind::Cpu: return "Cpu";
    case BackendKind::D3d12: return "D3d12";
    case BackendKind::Vulkan: return "Vulkan";
    case BackendKind::CudaService: return "CudaService";
    case BackendKind::Auto: return "Auto";
  }
  return "Auto";
}

// Settings match exactly and in lower case; an unknown, empty or differently cased string selects
// Auto.
BackendKind backend_kind_from_setting(const std::string& s) {
  if (s == "cpu") return BackendKind::Cpu;
  if (s == "d3d12") return BackendKind::D3d12;
  if (s == "vulkan") return BackendKind::Vulkan;
  if (s == "cuda") return BackendKind::CudaService;
  return BackendKind::Auto;
}

std::optional<std::vector<GpuAdapter>> list_gpu_adapters(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing directory gives none, while a directory without render nodes gives an empty list.
  // vision_backend_name reports the difference as `probed`.
  if (!fs::is_directory(root, ec)) return std::nullopt;
  std::vector<std::string> nodes;
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.path().filename().string().rfind("renderD", 0) == 0) nodes.push_back(e.path().string());
  // Directory order is unspecified, so sorting keeps the list stable. It also settles ties later,
  // because the first of two adapters with equal memory is chosen.
  std::sort(nodes.begin(), nodes.end());
  std::vector<GpuAdapter> out;
  for (const auto& node : nodes) {
    fs::path dev = fs::path(node) / "device";
    // The driver entry is a symbolic link whose last path component is the driver's name.
    std::string driver = fs::read_symlink(dev / "driver", ec).filename().string();
    if (ec) driver.clear();
    std::string vendor = read_line((dev / "vendor").string());
    std::string device = read_line((dev / "device").string());
    if (driver.empty() && vendor.empty()) continue;  // no readable description
    GpuAdapter a;
    a.description = driver.empty() ? "DRM " + vendor + ":" + device : driver + " (" + vendor + ":" + device + ")";
    // Software and virtual drivers stay in the list but can't be picked as the best adapter. An
    // adapter whose driver name is unknown counts as hardware.
    a.software = driver == "llvmpipe" || driver == "softpipe" || driver == "vgem";
    std::string vram = read_line((dev / "mem_info_vram_total").string());
    // The file holds bytes and the shift turns them into MiB: 8589934592 >> 20 = 8192. Without
    // this file the adapter keeps its default memory figure.
    if (!vram.empty()) a.memory_mib = std::strtoull(vram.c_str(), nullptr, 10) >> 20;
    out.push_back(std::move(a));
  }
  return out;
}

VisionBackendInfo vision_backend_name(BackendKind requested, const std::optional<std::vector<GpuAdapter>>& adapters,
                                      bool avx2_fma) {
  VisionBackendInfo info;
  info.requested = requested;
  info.probed = adapters.has_value();
  const GpuAdapter* best = nullptr;
  if (adapters)
    for (const auto& a : *adapters)
      if (!a.software && (!best || a.memory_mib > best->memory_mib)) best = &a;
  const std::string cpu = avx2_fma ? "CPU (AVX2+FMA 4-Thread)" : "CPU (Portable Scalar)";
  auto report = [&] {
    if (best) {
      info.adapter = best->description;
      info.adapter_memory_mib = best->memory_mib;
    }
  };
  switch (requested) {
    case BackendKind::Cpu:
      info.summary = cpu;
      report();
      break;
    case BackendKind::Vulkan:
    case BackendKind::CudaService:
      info.summary = cpu + " (Fallback from " + backend_kind_name(requested) + ")";
      report();
      break;
    case BackendKind::D3d12:
    case BackendKind::Auto:
      if (!best) {
        info.summary = cpu + " (No D3D12 HW GPU)";
      } else {
        info.summary = cpu + " | D3D12 GPU Ready: " + best->description + " (" + std::to_string(best->memory_mib) + " MB)";
        report();
        // Only an explicit D3d12 request with a hardware adapter marks the GPU active; Auto
        // reports the adapter without doing so.
        info.gpu_active = requested == BackendKind::D3d12;
      }
      break;
  }
  return info;
}

// Scans the adapters again on each call; nothing is cached.
VisionBackendInfo vision_backend_name(BackendKind requested) {
  return vision_backend_name(requested, list_gpu_adapters(), detail::cpu_has_fast_path());
}

std::string cpu_model_name() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // The block repeats for each logical processor, so the first matching line is enough.
    if (line.rfind("model name", 0) != 0) continue;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    auto v = line.substr(colon + 1);
    // If nothing but blanks follows the colon, the search gives npos and the erase empties the
    // string.
    v.erase(0, v.find_first_not_of(" \t"));
    return v;
  }
  return {};
}

}  // namespace rizudurize
