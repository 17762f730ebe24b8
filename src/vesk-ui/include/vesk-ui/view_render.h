// The 3D pass of a frame: every 3D view of a window's forms (Scene3D, RobotArm3D, AIObserver)
// drawn by its own 3D renderer and handed to its form as a picture under the control's name,
// which the control's face then draws. Windows and the tools that draw forms into pictures run
// the same pass, so both show the same 3D pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vesk-rhi/device.h"
#include "vesk-rhi/gpu.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/world/frame.h"
#include "vesk-ui/view_frames.h"

namespace vesk_ui {

class Catalog;
struct FormState;

// Installs, once per process, the picture decoder the 3D renderer reads textures with (PNG,
// JPEG and the other formats of the 2D codec; the first frame of an animated picture).
void install_view_texture_decoder();

// The renderers of one window's 3D views, one per view, keyed by the form's index in decimal,
// "/" and the control's name, made on first use on `device` (made itself on first use). Keys
// that start with U+0001 belong to internal users (a screenshot's renderer) and stay when no
// view of a frame names them.
struct ViewRenderers {
  vesk_rhi::gpu::SharedDevice device;
  std::unordered_map<std::string, vesk3d::RenderViewPtr> views;
  // The quality level every renderer is fixed to, or kNoQualityOverride.
  uint8_t quality = vesk3d::kNoQualityOverride;
  // The device made on first use: the software adapter, or the preferred GPU.
  bool software = true;
  // The last picture of each view with the frame and size it was drawn for: a frame that asks
  // for the same picture again is given it without drawing.
  struct Picture {
    vesk3d::RenderFrame frame;
    uint32_t width = 0, height = 0;
    // Premultiplied. The next picture of the view is read into it once no frame holds it any
    // more.
    vesk_rhi::TextureRef texture;
  };
  std::unordered_map<std::string, Picture> pictures;
};

// The renderer key of view `name` of form `index`.
std::string view_renderer_key(size_t form_index, std::string_view name);
// The renderer under `key`, made on first use; the device's or the renderer's error text.
vesk_pal::Result<vesk3d::RenderView*> view_renderer(ViewRenderers& renderers, const std::string& key);

struct ViewPassForm {
  size_t index = 0;
  FormState* form = nullptr;
};

// A view the pass could not draw: it keeps its placeholder (or software picture) this frame.
struct ViewPassFailure {
  std::string key, reason;
};

struct ViewPass {
  size_t requests = 0;
  // The frame's 3D pictures as textures of the 2D device, by the index their images name.
  std::vector<vesk_rhi::TextureRef> textures;
  std::vector<ViewPassFailure> failures;
};

// A 3D view of a frame: the form it belongs to (its place in the pass's forms), the view's
// renderer key and what to draw.
struct ViewRequest {
  size_t form = 0;
  std::string key;
  ViewportJob job;
};

// The 3D views the forms of a frame show, in order (each form's image table cleared first).
std::vector<ViewRequest> collect_view_requests(std::span<const ViewPassForm> forms, const Catalog& catalog);
// Draws collected requests as render_form_views does.
ViewPass render_view_requests(std::span<const ViewPassForm> forms, std::vector<ViewRequest> requests, float scale,
                              ViewRenderers& renderers, vesk_rhi::RhiDevice& device);

// Renders the 3D views of `forms` at `scale` physical pixels per logical unit and registers each
// picture in its form's image table (cleared first); a view whose frame and size are those of its
// last picture gets that picture again. Renderers of views no form asks for are dropped (keys
// starting with U+0001 excepted). A view whose renderer fails, or that renders an
// empty picture ("Empty Vesk3D image"), is reported in `failures` and skipped; the other views
// still draw.
ViewPass render_form_views(std::span<const ViewPassForm> forms, const Catalog& catalog, float scale,
                           ViewRenderers& renderers, vesk_rhi::RhiDevice& device);

// The pictures of a frame leave the form's image tables once the frame is drawn.
void clear_view_images(FormState& form);

// A frame's pixels (straight RGBA8 rows) as premultiplied rows, the 2D canvas's form.
void premultiply_rgba(std::vector<uint8_t>& rgba);

}  // namespace vesk_ui
