// Plane calibration figures and the back-end probe.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "model_maker.h"
#include "rizudurize/calibration.h"
#include "run_program.h"

namespace {

using namespace rizudurize;

TEST(Calib, TransformsResidualsAndLimits) {
  PlaneCalibration identity;
  // Six numbers, row by row: x' = 1·x + 0·y + 0 and y' = 0·x + 1·y + 0, so pixels map to equal
  // millimetres.
  identity.transform = AffineTransform{{1, 0, 0, 0, 1, 0}};
  auto mm = plane_calibration_pixel_to_mm(identity, 3, 4);
  ASSERT_TRUE(mm);
  EXPECT_EQ(*mm, (std::pair<double, double>{3, 4}));
  PlaneCalibration flat;
  // The last row is all zeros, so w = 0 for every pixel and there is nothing to divide by; the
  // call must report this instead of returning infinities.
  flat.transform = HomographyTransform{{1, 0, 0, 0, 1, 0, 0, 0, 0}};
  EXPECT_EQ(plane_calibration_pixel_to_mm(flat, 3, 4).error().message(), "degenerate/collinear calibration points");
  // The transform is still the identity, so the refusal can only come from the height limits: the
  // height of 0 lies below 5.
  PlaneCalibration high = identity;
  high.z_min_mm = 5;
  high.z_max_mm = 10;
  EXPECT_EQ(plane_calibration_pixel_to_mm(high, 1, 1).error().message(),
            "workpiece height 0.00 mm outside calibrated plane [5.00, 10.00]");
  // A homography that doubles: (x, y, 1) ↦ (2x, 2y, 1)·½ ... with w = 0.5.
  PlaneCalibration half;
  half.transform = HomographyTransform{{1, 0, 0, 0, 1, 0, 0, 0, 0.5}};
  EXPECT_EQ(*plane_calibration_pixel_to_mm(half, 3, 4), (std::pair<double, double>{6, 8}));

  AffineTransform t{{1, 0, 0, 0, 1, 0}};
  // Both control points map exactly onto their targets, so control_rms_mm must be 0 while the
  // checkpoints alone carry the error.
  std::vector<CalibrationPoint> control{{0, 0, 0, 0}, {10, 0, 10, 0}};
  std::vector<CalibrationPoint> checks{{0, 0, 3, 0}, {5, 5, 5, 9}};  // errors 3 and 4 mm
  auto cal = build_plane_calibration(t, "cal-1", control, checks);
  ASSERT_TRUE(cal);
  // The mean is taken over points, not over coordinates: sqrt((3² + 4²) / 2) = sqrt(12.5) ≈
  // 3.5355.
  EXPECT_NEAR(cal->checkpoint_rms_mm, 3.5355, 1e-4);
  EXPECT_EQ(cal->checkpoint_max_mm, 4);
  EXPECT_EQ(cal->control_rms_mm, 0);
  EXPECT_EQ(cal->revision, "cal-1");
  // No height range was passed in, so these are the limits a built calibration gets by itself.
  EXPECT_EQ(cal->z_min_mm, -100);
  EXPECT_EQ(cal->z_max_mm, 100);
  // The limit is inclusive: 50.0001 mm is refused here, and exactly 50 mm is accepted below. The
  // identity transform keeps rounding out of the comparison.
  auto far = build_plane_calibration(t, "cal-1", control, {{0, 0, 50.0001, 0}});
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "checkpoint max residual 50.0001 mm exceeds limit 50.0000 mm");
  EXPECT_TRUE(build_plane_calibration(t, "cal-1", control, {{0, 0, 50, 0}}));
  // A transform with w = 0 is refused at build time too, not only when a pixel is converted.
  EXPECT_EQ(build_plane_calibration(HomographyTransform{{1, 0, 0, 0, 1, 0, 0, 0, 0}}, "cal-1", control, checks)
                .error()
                .kind,
            PlaneCalibrationError::Degenerate);
  // The errors are built by hand to check their wording; the numbers are the points needed, then
  // the points given.
  EXPECT_EQ((PlaneCalibrationError{PlaneCalibrationError::TooFewControlPoints, 4, 3}).message(),
            "need at least 4 control points, got 3");
  EXPECT_EQ((PlaneCalibrationError{PlaneCalibrationError::NoCheckpoint}).message(),
            "at least 1 independent checkpoint is required");
}

TEST(Calib, ToolPrintsFiguresOrTheRefusal) {
  std::string dir = rizu_test::temp_dir();
  // The same transform and points as in the library test above, so the tool must print the same
  // figures. Each temporary stream closes at the end of its statement, before the tool reads the
  // file.
  std::ofstream(dir + "/cal.json") << R"({"transform":{"affine":[1,0,0,0,1,0]},"control":[[0,0,0,0],[10,0,10,0]]})";
  std::ofstream(dir + "/ok.json") << "[[0,0,3,0],[5,5,5,9]]";
  std::ofstream(dir + "/far.json") << "[[0,0,50.0001,0]]";
  auto ok = tolva_test::run_program("tolva-vision", {"calib", dir + "/cal.json", "--check", dir + "/ok.json"});
  EXPECT_EQ(ok.exit_code, 0);
  // Figures go to standard output with four decimals and a newline; a refusal goes to standard
  // error with exit code 1. The comparison is exact, so key order and spacing are part of what is
  // checked.
  EXPECT_EQ(ok.out, "{\"control_rms_mm\":0.0000,\"checkpoint_rms_mm\":3.5355,\"checkpoint_max_mm\":4.0000}\n");
  auto far = tolva_test::run_program("tolva-vision", {"calib", dir + "/cal.json", "--check", dir + "/far.json"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_EQ(far.err, "checkpoint max residual 50.0001 mm exceeds limit 50.0000 mm\n");
}

TEST(Backend, NamesTheCpuPathAndTheBestAdapter) {
  std::vector<GpuAdapter> soft{{"llvmpipe (0x1af4:0x1050)", 0, true}};
  // Both adapters have 4096 MB, so the summaries below also fix the tie: the first one listed
  // wins.
  std::vector<GpuAdapter> two{{"amdgpu (0x1002:0x73bf)", 4096, false}, {"i915 (0x8086:0x9a49)", 4096, false}};
  struct Case {
    BackendKind kind;
    std::optional<std::vector<GpuAdapter>> adapters;
    bool fast;
    const char* summary;
    bool gpu_active;
  };
  // The first two rows give the same text whether no list was supplied or it holds only a software
  // adapter. A hardware adapter is named as ready under Auto, but gpu_active is true only for
  // D3d12. An unavailable CudaService names itself as the fallback's origin, and the false `fast`
  // flag selects the scalar wording.
  std::vector<Case> cases = {
      {BackendKind::Auto, std::nullopt, true, "CPU (AVX2+FMA 4-Thread) (No D3D12 HW GPU)", false},
      {BackendKind::Auto, soft, true, "CPU (AVX2+FMA 4-Thread) (No D3D12 HW GPU)", false},
      {BackendKind::Auto, two, true, "CPU (AVX2+FMA 4-Thread) | D3D12 GPU Ready: amdgpu (0x1002:0x73bf) (4096 MB)", false},
      {BackendKind::D3d12, two, true, "CPU (AVX2+FMA 4-Thread) | D3D12 GPU Ready: amdgpu (0x1002:0x73bf) (4096 MB)", true},
      {BackendKind::CudaService, soft, false, "CPU (Portable Scalar) (Fallback from CudaService)", false},
      {BackendKind::Cpu, two, true, "CPU (AVX2+FMA 4-Thread)", false},
  };
  for (const auto& c : cases) {
    VisionBackendInfo info = vision_backend_name(c.kind, c.adapters, c.fast);
    EXPECT_EQ(info.summary, c.summary);
    EXPECT_EQ(info.gpu_active, c.gpu_active);
    // Having a list counts as probed, even when its only adapter is a software one.
    EXPECT_EQ(info.probed, c.adapters.has_value());
  }
  // Choosing the CPU drops the adapter from the summary text, yet the field still names it.
  EXPECT_EQ(vision_backend_name(BackendKind::Cpu, two, true).adapter, "amdgpu (0x1002:0x73bf)");
  EXPECT_FALSE(vision_backend_name(BackendKind::Auto, soft, true).adapter);
  EXPECT_EQ(backend_kind_from_setting("cuda"), BackendKind::CudaService);
  EXPECT_EQ(backend_kind_from_setting("gpu"), BackendKind::Auto);

  // Render nodes as the system lists them: the software driver does not count.
  namespace fs = std::filesystem;
  fs::path root = fs::path(rizu_test::temp_dir()) / "drm";
  for (auto [node, driver, vram] : {std::tuple{"renderD128", "llvmpipe", ""}, std::tuple{"renderD129", "amdgpu", "8589934592"}}) {
    fs::create_directories(root / node / "device");
    fs::create_directories(root / "drivers" / driver);
    // The adapter's name is expected from the target of this link, as no other file in the tree
    // holds the driver's name.
    fs::create_symlink(root / "drivers" / driver, root / node / "device" / "driver");
    std::ofstream(root / node / "device" / "vendor") << "0x1002\n";
    std::ofstream(root / node / "device" / "device") << "0x73bf\n";
    if (*vram) std::ofstream(root / node / "device" / "mem_info_vram_total") << vram << "\n";
  }
  auto listed = list_gpu_adapters(root.string());
  ASSERT_TRUE(listed);
  // The drivers folder sits in the same root and must not be counted as a node. The software node
  // stays in the list, marked as such.
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_TRUE((*listed)[0].software);
  EXPECT_EQ((*listed)[1].description, "amdgpu (0x1002:0x73bf)");
  // The file holds bytes: 8,589,934,592 / 1,048,576 = 8,192 MiB.
  EXPECT_EQ((*listed)[1].memory_mib, 8192u);
  // A root that does not exist yields no list at all, which callers can tell apart from an empty
  // one.
  EXPECT_FALSE(list_gpu_adapters((root / "missing").string()));
}

}  // namespace
