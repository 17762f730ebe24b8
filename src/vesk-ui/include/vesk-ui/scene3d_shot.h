// The picture of a Scene3D control's scene that a script (or an AI tool) asks for: the frame for
// a chosen view, projection, size, scene time or scenario, optionally recoloured one flat colour
// per device (segmentation, with its legend), and its composition over the rendered pixels with
// the control's labels and the annotations (ground grid, axes, node labels, scale bar).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk-ui/scene3d_state.h"
#include "vesk3d/world/frame.h"

namespace vesk_ui {

class Catalog;

struct Scene3DShotRequest {
  std::string view;        // "", front, back, side, right, left, top or iso
  std::string projection;  // "", perspective or orthographic
  uint32_t width = 0, height = 0;  // the picture's size, both at least 1
  bool annotate = false, segmentation = false, parts = false;
  std::optional<float> t;
  std::string scenario;
};

// A view preset's yaw and pitch in degrees; none for any other text ("" included).
std::optional<std::pair<float, float>> scene3d_view_preset(std::string_view view);

struct Scene3DShotFrame {
  vesk3d::RenderFrame frame;
  SharedCompiledScene scene;  // none for a control drawing its own 3D world
  // Segmentation: each colour key with its colour (red | green << 8 | blue << 16), in order of
  // first appearance.
  std::vector<std::pair<std::string, uint32_t>> legend;
};

// The frame of the picture. Errors: the view and projection texts, and a scenario that is not found.
vesk_pal::Result<Scene3DShotFrame> scene3d_shot_frame(const FormState& form, const Catalog& catalog,
                                                      const ControlNode& control, const Scene3DShotRequest& request);

// The picture of the request's size from the rendered pixels (straight RGBA8 rows of
// image_width × image_height, stretched over it) with the overlays, as PNG bytes: "PNG 编码失败" when it cannot be made.
vesk_pal::Result<std::vector<uint8_t>> scene3d_shot_png(FormState& form, const Catalog& catalog,
                                                        const ControlNode& control, TextSystem text,
                                                        const Scene3DShotRequest& request, const Scene3DShotFrame& shot,
                                                        const std::vector<uint8_t>& rgba, uint32_t image_width,
                                                        uint32_t image_height);

// "#rrggbb" of a colour packed red | green << 8 | blue << 16.
std::string shot_color_text(uint32_t rgb);

}  // namespace vesk_ui
