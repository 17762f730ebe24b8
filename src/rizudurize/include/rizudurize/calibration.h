// Plane calibration from image pixels to millimetres on a flat work plane (an affine or a
// projective transform with its fit on control points and checkpoints), and the probe that
// names the processing back end the vision stations run on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"

namespace rizudurize {

struct AffineTransform {
  std::array<double, 6> m{1, 0, 0, 0, 1, 0};
};
struct HomographyTransform {
  std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
};
using PlaneTransform = std::variant<AffineTransform, HomographyTransform>;

struct CalibrationPoint {
  double px = 0, py = 0;  // pixels
  double mx = 0, my = 0;  // millimetres
};

struct PlaneCalibration {
  PlaneTransform transform;
  std::string revision;
  double z_min_mm = -100, z_max_mm = 100;
  double control_rms_mm = 0;
  double checkpoint_max_mm = 0, checkpoint_rms_mm = 0;
};

struct PlaneCalibrationError {
  enum Kind : uint8_t { TooFewControlPoints, NoCheckpoint, Degenerate, CheckpointTooLarge, HeightOutside };
  Kind kind = Degenerate;
  double a = 0, b = 0, c = 0;

  std::string message() const;
};

template <class T>
using CalibrationResult = vesk_pal::Result<T, PlaneCalibrationError>;

inline constexpr double kCheckpointLimitMm = 50;

struct Residuals {
  double rms = 0, max = 0;
};
CalibrationResult<Residuals> calibration_residuals(const PlaneTransform& t,
                                                   const std::vector<CalibrationPoint>& points);
CalibrationResult<PlaneCalibration> build_plane_calibration(const PlaneTransform& t, std::string revision,
                                                            const std::vector<CalibrationPoint>& control,
                                                            const std::vector<CalibrationPoint>& checkpoints);
CalibrationResult<std::pair<double, double>> plane_calibration_pixel_to_mm(const PlaneCalibration& c,
                                                                           double px, double py);

enum class BackendKind : uint8_t { Cpu, D3d12, Vulkan, CudaService, Auto };
const char* backend_kind_name(BackendKind k);
// "cpu", "d3d12", "vulkan", "cuda"; anything else is Auto.
BackendKind backend_kind_from_setting(const std::string& setting);

struct VisionBackendInfo {
  std::string summary;
  std::optional<std::string> adapter;
  uint64_t adapter_memory_mib = 0;
  bool probed = false;
  BackendKind requested = BackendKind::Auto;
  bool gpu_active = false;
};

// One graphics adapter as the system lists it.
struct GpuAdapter {
  std::string description;
  uint64_t memory_mib = 0;
  bool software = false;
};
// The render nodes under /sys/class/drm (`root` for tests); none when the folder is missing.
std::optional<std::vector<GpuAdapter>> list_gpu_adapters(const std::string& root = "/sys/class/drm");
VisionBackendInfo vision_backend_name(BackendKind requested);
// The same over a given adapter list (none: nothing could be probed) and processor path.
VisionBackendInfo vision_backend_name(BackendKind requested,
                                      const std::optional<std::vector<GpuAdapter>>& adapters, bool avx2_fma);
// The processor's model name from /proc/cpuinfo ("" when unknown).
std::string cpu_model_name();

}  // namespace rizudurize
