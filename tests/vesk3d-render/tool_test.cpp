// tolva-3d probe and render: the adapter report, pixel and size checks of the flat plane, the
// reference picture and counts of the lit plant scene, a shader that does not compile, and the
// validation layer's silence.
#include <gtest/gtest.h>

#include <png.h>

#include <nlohmann/json.hpp>

#include "reference_image.h"
#include "run_program.h"
#include "vesk3d/geom/procedural.h"

namespace {

using nlohmann::json;

const std::string kOps = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/3d/ops/";

// TOLVA_BIN_DIR has to be a string literal, since it is joined to "/.." at compile time.
std::string out_png(const std::string& name) {
  return tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/" + name + ".png";
}

struct Png {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Any failure returns an empty image with width 0, so callers assert the size before they index
// into the pixels.
Png read_png(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  Png out;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE depends on it. It
  // also makes libpng convert whatever the file holds to 8-bit RGBA, four bytes per pixel.
  img.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 means tightly packed rows, which the pixel offsets used by the tests rely
  // on. Returning a fresh Png discards the buffer that was already sized.
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) return {};
  out.width = img.width;
  out.height = img.height;
  return out;
}

// The fixed limits are those of the software adapter, so the test needs the tool to pick one on
// the machine it runs on. The last three fields are checked for their type alone.
TEST(Tool, ProbeReportsTheSoftwareAdapter) {
  auto r = tolva_test::run_program("tolva-3d", {"probe"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["software"], true);
  EXPECT_EQ(j["max_samples"], 1);
  EXPECT_EQ(j["max_shadow_size"], 1024);
  EXPECT_EQ(j["max_quality"], 0);
  EXPECT_TRUE(j["adapter"].is_string());
  EXPECT_TRUE(j["unified_memory"].is_boolean());
  EXPECT_TRUE(j["sample_counts"].is_array());
}

TEST(Tool, FlatPlaneColourAndAdaptiveSize) {
  const std::string f = out_png("3d_flat_plane");
  auto r = tolva_test::run_program(
      "tolva-3d", {"render", kOps + "flat_plane.json", f, "--size", "64x64", "--quality", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  Png png = read_png(f);
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 64u);
  // The centre pixel (32, 32) starts at byte (32 * 64 + 32) * 4 = 8320. The wanted channels are
  // 0.2, 0.4 and 0.6 of 255, with a tolerance of one step for rounding.
  const uint8_t* c = &png.rgba[(32 * 64 + 32) * 4];
  const int want[4] = {51, 102, 153, 255};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], want[k], 1) << k;

  const std::string a = out_png("3d_flat_plane_adaptive");
  // With no --quality the run ends at level 0, whose render scale is 0.75, so 640x480 becomes
  // 480x360. The picture is written at that reduced size, not scaled back up.
  r = tolva_test::run_program("tolva-3d", {"render", kOps + "flat_plane.json", a, "--size", "640x480", "--stats"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  json stats = json::parse(r.out);
  EXPECT_EQ(stats["width"], 480);
  EXPECT_EQ(stats["height"], 360);
  EXPECT_EQ(stats["level"], 0);
  png = read_png(a);
  EXPECT_EQ(png.width, 480u);
  EXPECT_EQ(png.height, 360u);
}

TEST(Tool, PlantLitReferenceAndCounts) {
  const std::string p = out_png("3d_plant_lit");
  auto r = tolva_test::run_program("tolva-3d", {"render", kOps + "plant_lit.json", p, "--size", "320x240",
                                                "--quality", "2", "--stats"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  auto ref = tolva_test::compare_reference(TOLVA_SOURCE_DIR, p, "3d_plant_lit");
  EXPECT_TRUE(ref.ok) << ref.message;

  // Floor, two boxes, sphere and torus, each drawn once in the shadow pass and once in the scene;
  // one instanced batch of four boxes; two depth-tested lines in one list and one line on top.
  const uint64_t meshes = vesk3d::make_plane(20, 20).triangle_count() + vesk3d::make_box(1, 1, 1).triangle_count() +
                          vesk3d::make_box(1, 2, 1).triangle_count() +
                          vesk3d::make_sphere(0.7f, 24, 16).triangle_count() +
                          vesk3d::make_torus(0.6f, 0.2f, 28, 16).triangle_count();
  json stats = json::parse(r.out);
  EXPECT_EQ(stats["width"], 320);
  EXPECT_EQ(stats["level"], 2);
  EXPECT_EQ(stats["draw_calls"], 5 + 5 + 1 + 2);
  // The factor 2 covers the shadow and scene passes. The instanced batch is counted in one pass
  // only, but with all four of its boxes, although it is a single draw call.
  EXPECT_EQ(stats["triangles"], 2 * meshes + 4 * vesk3d::make_box(0.3f, 0.3f, 0.3f).triangle_count());
  EXPECT_EQ(stats["instances"], 4);
  EXPECT_EQ(stats["line_segments"], 3);
  EXPECT_EQ(stats["gpu_meshes"], 6);  // the five shapes and the instanced box
  EXPECT_EQ(stats["gpu_textures"], 2);  // the defaults
}

TEST(Tool, ValidationLayerStaysSilent) {
  const std::string p = out_png("3d_plant_lit_validated");
  setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
  auto r = tolva_test::run_program("tolva-3d", {"render", kOps + "plant_lit.json", p, "--size", "320x240", "--quality", "2"});
  // The variable is cleared before the first assertion, because a failing ASSERT_EQ returns from
  // the test at once and would leave the layer switched on for later tests.
  unsetenv("VK_INSTANCE_LAYERS");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("Validation Error"), std::string::npos) << r.err;
}

TEST(Tool, ShaderThatDoesNotCompileFailsTheRender) {
  // The operations are passed inline instead of as a file path. "$0" stands for the result of the
  // first call, the box, and "$2" for that of the third, the shader. The shader fails because
  // `nothing` is never declared.
  const std::string ops = R"j([
    {"call":"draw_box","args":[[1,1,1],[1,1,1,1]]},
    {"call":"add_root","args":["$0"]},
    {"call":"custom_shader_new","args":["bad","float4 ps() : SV_Target { return nothing; }","vs","ps",false]},
    {"call":"set_custom_shader","args":["$0","$2"]},
    {"call":"look_at","args":[[0,0,4],[0,0,0]]}])j";
  auto r = tolva_test::run_program("tolva-3d", {"render", ops, out_png("3d_bad_shader"), "--size", "32x32"});
  EXPECT_EQ(r.exit_code, 1);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // output begins with the message, whatever compiler text follows.
  EXPECT_EQ(r.out.rfind("着色器编译失败：", 0), 0u) << r.out;
}

// Usage mistakes exit with 2, apart from the 1 of a failed render. The cases are a missing output
// path, a zero width and a quality above 2.
TEST(Tool, UsageErrors) {
  EXPECT_EQ(tolva_test::run_program("tolva-3d", {"render", kOps + "flat_plane.json"}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("tolva-3d", {"render", kOps + "flat_plane.json", "/dev/null", "--size", "0x5"}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("tolva-3d", {"render", kOps + "flat_plane.json", "/dev/null", "--quality", "3"}).exit_code, 2);
}

}  // namespace
