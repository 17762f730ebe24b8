// Reference images for drawing tests: a PNG made by a tool (an ops file or a form drawn by
// tolva-render, a world drawn by tolva-3d) is compared with tests/render/reference/NAME.png.
// With TOLVA_UPDATE_REFERENCES=1 (scripts/test --update-references) the reference is rewritten
// instead; on a mismatch the actual image and a diff image go to build/test-output/.
#pragma once

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace tolva_test {

struct ReferenceResult {
  bool ok = false;
  std::string message;
};

namespace reference_detail {

inline bool read_rgba(const std::string& path, png_image& img, std::vector<uint8_t>& px) {
  img = {};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  px.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, px.data(), 0, nullptr) != 0;
}

}  // namespace reference_detail

// Compares a PNG a test has made (`actual`) with tests/render/reference/NAME.png through
// tolva-render --compare, or rewrites the reference when TOLVA_UPDATE_REFERENCES=1; on a mismatch
// a diff image goes beside `actual`.
inline ReferenceResult compare_reference(const std::string& source_dir, const std::string& actual,
                                         const std::string& name) {
  namespace fs = std::filesystem;
  const std::string reference = source_dir + "/tests/render/reference/" + name + ".png";
  const char* update = std::getenv("TOLVA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    fs::copy_file(actual, reference, fs::copy_options::overwrite_existing);
    return {true, "updated " + reference};
  }
  ProgramResult cmp = run_program("tolva-render", {"--compare", reference, actual});
  if (cmp.exit_code == 0) return {true, cmp.out};
  const fs::path out_dir = fs::path(actual).parent_path();
  png_image a, b;
  std::vector<uint8_t> pa, pb;
  if (reference_detail::read_rgba(reference, a, pa) && reference_detail::read_rgba(actual, b, pb) &&
      a.width == b.width && a.height == b.height) {
    std::vector<uint8_t> diff(pa.size());
    for (size_t i = 0; i < pa.size(); i += 4) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(pa[i + c] - pb[i + c]));
      diff[i] = worst > 2 ? 255 : 0;
      diff[i + 1] = static_cast<uint8_t>(worst > 2 ? 0 : pa[i + 1] / 4);
      diff[i + 2] = 0;
      diff[i + 3] = 255;
    }
    png_image_write_to_file(&b, (out_dir / (name + "-diff.png")).c_str(), 0, diff.data(), 0,
                            nullptr);
  }
  return {false, cmp.out + " (actual and diff in " + out_dir.string() + ")"};
}

// The folder drawing tests write their pictures to.
inline std::string test_output_dir(const std::string& build_dir) {
  const std::filesystem::path out_dir = std::filesystem::path(build_dir) / "test-output";
  std::filesystem::create_directories(out_dir);
  return out_dir.string();
}

// Runs tolva-render with `before`, the output path, then `after`, and compares the PNG it wrote
// with tests/render/reference/NAME.png.
inline ReferenceResult check_render_reference(const std::string& source_dir,
                                              const std::string& build_dir,
                                              const std::vector<std::string>& before,
                                              const std::string& name,
                                              const std::vector<std::string>& after = {}) {
  const std::string actual = test_output_dir(build_dir) + "/" + name + ".png";
  std::vector<std::string> full = before;
  full.push_back(actual);
  full.insert(full.end(), after.begin(), after.end());
  ProgramResult r = run_program("tolva-render", full);
  if (r.exit_code != 0) return {false, "tolva-render failed: " + r.err};
  return compare_reference(source_dir, actual, name);
}

// `args` follow "--ops OPS OUT" (e.g. {"--scale", "2"}).
inline ReferenceResult check_reference(const std::string& source_dir, const std::string& build_dir,
                                       const std::string& ops, const std::string& name,
                                       const std::vector<std::string>& args = {}) {
  return check_render_reference(source_dir, build_dir,
                                {"--ops", source_dir + "/tests/render/ops/" + ops}, name, args);
}

}  // namespace tolva_test
