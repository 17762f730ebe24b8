// Compiling a scene definition: the project files it may read, `compile_scene`, and the small
// services of the scene language that controls and scripts share (colours, names, presets).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vesk-pal/result.h"
#include "vesk3d/import/model.h"
#include "vesk3d/scene/def.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

// Texture maps and plan pictures larger than this are refused like missing files, so that a
// wrongly named video cannot exhaust memory while a scene compiles. Models keep the loader's cap.
inline constexpr uint64_t kMaxPictureBytes = uint64_t{64} << 20;

// How a compile reaches project files: by project-relative path, with an error text when the
// file cannot be had. The compiler turns those texts into its own diagnostics.
class SceneFileSource {
 public:
  virtual ~SceneFileSource() = default;
  // The UTF-8 text of a Part file.
  virtual vesk_pal::Result<std::string> read_part_text(std::string_view path) const = 0;
  // The bytes of a picture or model file.
  virtual vesk_pal::Result<Bytes> read_asset_bytes(std::string_view path) const = 0;
  // The bytes of a texture map or plan picture: read_asset_bytes, with files above
  // kMaxPictureBytes refused as "找不到 {}". Sources that can measure a file before reading it
  // override this.
  virtual vesk_pal::Result<Bytes> read_picture_bytes(std::string_view path) const;
};

// Files below the project folder `root`. Absolute paths, "..", and links that lead out of the
// project read like missing files: "找不到零件文件 {}" and "零件文件 {} 不是 UTF-8 文本" for
// Part files, "找不到 {}" for assets (and for pictures above kMaxPictureBytes, never read).
std::unique_ptr<SceneFileSource> project_file_source(std::string root);

// The scene of one root definition. Never fails: every problem is in the result, which always
// has its root node.
CompiledScene compile_scene(const SceneDefNode& root, const SceneFileSource& files);

// (yaw, pitch) in degrees of the views front, back, side, right, left, top and iso.
std::optional<std::pair<float, float>> camera_preset(std::string_view name);

// The property name in snake case (radiusTop → radius_top) with the segment names of other 3D
// tools mapped to this kind's (widthSegments on a Sphere → segments).
std::string canonical_prop_name(NodeKind kind, std::string_view written);

// The candidate closest to `written` (ignoring case, by edit distance, at most max(2, c / 3)
// edits for c characters), the first on a tie; none when nothing is that close.
std::optional<std::string> closest_name(std::string_view written,
                                        std::span<const std::string> candidates);

// "#RRGGBB", "#RRGGBBAA", "#running"…, "$AARRGGBB", "0xAARRGGBB" or a colour name, as RGBA.
std::optional<Vec4> parse_color(std::string_view text);
// Alpha from bits 24–31, then red, green, blue.
Vec4 argb_to_rgba(uint32_t argb);

// "time" = 0 and every device value under its device's scope.
ExprVars scene_default_vars(const std::vector<SceneDevice>& devices);

}  // namespace vesk3d
