/*
 * Turns the view controls of a set of forms into textures in two steps: it collects one request
 * per view job, then draws each request or shows the picture kept from an earlier pass. Renderers
 * and pictures stay in the caller's ViewRenderers under a key made of form index and view name, so
 * they carry over between passes. Each result goes into its form's image maps by view name, with
 * an index into the texture list of the pass. A view that fails is recorded and the remaining ones
 * are still drawn.
 */
#include "vesk-ui/view_render.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "vesk-ui/form.h"
#include "vesk-ui/view_frames.h"
#include "vesk-ui/views.h"
#include "vesk2d/codec.h"
#include "vesk3d/geom/math.h"
#include "vesk3d/world/material.h"

namespace vesk_ui {

namespace {

std::optional<vesk3d::DecodedImage> decode_first_frame(std::span<const uint8_t> encoded) {
  std::optional<vesk2d::DecodedImage> image = vesk2d::decode_image(encoded);
  if (!image || image->frames.empty()) return std::nullopt;
  vesk3d::DecodedImage out;
  out.width = image->width;
  out.height = image->height;
  // Only the first frame of an animated image is used; its pixels are moved out because the
  // decoded image is discarded.
  out.rgba = std::move(image->frames.front().rgba);
  return out;
}

// round(scale × size), saturated to 0 … 2^32 − 1 (NaN as 0).
uint32_t physical(float size, float scale) {
  // Two floats multiply exactly in double, so only the rounding changes the result: 100.5 at scale
  // 1.5 is 150.75 and gives 151.
  const double v = std::round(double{size} * double{scale});
  // The negated test also catches NaN; casting NaN or a negative number to an unsigned integer
  // would be undefined.
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace

void install_view_texture_decoder() { vesk3d::install_texture_decoder(&decode_first_frame); }

// The index is all digits, so the first slash ends it and no two pairs share a key: form 2 and
// view "a/b" give "2/a/b".
std::string view_renderer_key(size_t form_index, std::string_view name) {
  return std::to_string(form_index) + "/" + std::string(name);
}

// The GPU device is created on first need and shared by later views. If a creation fails, the map
// gains no entry, so the next call tries again. The map owns the returned renderer, which is good
// until its entry is erased.
vesk_pal::Result<vesk3d::RenderView*> view_renderer(ViewRenderers& renderers, const std::string& key) {
  if (auto it = renderers.views.find(key); it != renderers.views.end()) return it->second.get();
  if (!renderers.device) renderers.device = VESK_TRY(vesk_rhi::gpu::create_device(renderers.software));
  vesk3d::RenderViewPtr view = VESK_TRY(vesk3d::renderer_create(renderers.device));
  if (renderers.quality != vesk3d::kNoQualityOverride) vesk3d::renderer_set_quality_override(*view, renderers.quality);
  vesk3d::RenderView* raw = view.get();
  renderers.views.emplace(key, std::move(view));
  return raw;
}

void premultiply_rgba(std::vector<uint8_t>& px) {
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    // An opaque pixel (most of a rendered view) stays as it is: (c × 255 + 127) / 255 = c.
    const unsigned a = px[i + 3];
    if (a == 255) continue;
    // Adding 127 rounds to nearest: c = 200 with a = 128 gives (25600 + 127) / 255 = 100.
    for (size_t c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>((px[i + c] * a + 127) / 255);
  }
}

void clear_view_images(FormState& form) {
  form.views.viewport_images.clear();
  form.views.neural_images.clear();
  form.views.neural_overlays.clear();
}

std::vector<ViewRequest> collect_view_requests(std::span<const ViewPassForm> forms, const Catalog& catalog) {
  std::vector<ViewRequest> requests;
  for (size_t i = 0; i < forms.size(); ++i) {
    const ViewPassForm& f = forms[i];
    // Clearing first means a view that is gone, or fails to draw in this pass, leaves no earlier
    // image behind.
    clear_view_images(*f.form);
    ViewFrames jobs = collect_view_frames(*f.form, catalog);
    for (std::optional<ViewportJob> job = jobs.next(); job; job = jobs.next()) {
      // The key uses the form's own index, while the request stores i, the position in this span;
      // the two need not be equal.
      std::string key = view_renderer_key(f.index, job->name);
      requests.push_back({i, std::move(key), std::move(*job)});
    }
  }
  return requests;
}

ViewPass render_form_views(std::span<const ViewPassForm> forms, const Catalog& catalog, float scale,
                           ViewRenderers& renderers, vesk_rhi::RhiDevice& device) {
  return render_view_requests(forms, collect_view_requests(forms, catalog), scale, renderers, device);
}

ViewPass render_view_requests(std::span<const ViewPassForm> forms, std::vector<ViewRequest> requests, float scale,
                              ViewRenderers& renderers, vesk_rhi::RhiDevice& device) {
  ViewPass pass;
  pass.requests = requests.size();
  // These views point into the request keys, so the keys must not be moved or changed while the
  // set is in use.
  std::unordered_set<std::string_view> wanted;
  for (const ViewRequest& r : requests) wanted.insert(r.key);
  auto unwanted = [&](const auto& entry) {
    // A key starting with byte 1 is kept whatever was requested; it cannot clash with
    // view_renderer_key, whose keys start with a digit.
    return !entry.first.starts_with('\x01') && !wanted.contains(entry.first);
  };
  std::erase_if(renderers.views, unwanted);
  std::erase_if(renderers.pictures, unwanted);
  for (ViewRequest& r : requests) {
    const uint32_t width = physical(r.job.rect.width, scale), height = physical(r.job.rect.height, scale);
    auto show = [&](const ViewRenderers::Picture& picture) {
      pass.textures.push_back(picture.texture);
      ViewportImage image;
      const vesk_rhi::TextureDesc& desc = picture.texture->desc();
      // The raw pixel pointer is usable only while the texture lives, which is why image.pixels
      // holds a reference to it as well.
      image.texture = {static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height), pass.textures.size() - 1,
                       picture.texture->pixels().data()};
      image.pixels = picture.texture;
      FormState& form = *forms[r.form].form;
      if (r.job.type == "AIObserver") {
        const vesk3d::RenderFrame& frame = picture.frame;
        form.views.neural_overlays.insert_or_assign(
            r.job.name,
            NeuralOverlay{SceneLabelData{frame.labels, vesk3d::mat4_mul(frame.camera.proj, frame.camera.view)},
                          frame.camera.eye});
      }
      auto& images = r.job.type == "AIObserver" ? form.views.neural_images : form.views.viewport_images;
      images.insert_or_assign(r.job.name, std::move(image));
    };
    // The view's previous picture, whose texture the new one is read into when nothing holds it
    // any more (the frame that showed it is over): an animated view then allocates no
    // picture-sized storage frame after frame.
    vesk_rhi::TextureRef previous;
    if (auto last = renderers.pictures.find(r.key); last != renderers.pictures.end()) {
      if (last->second.width == width && last->second.height == height && last->second.frame == r.job.frame) {
        show(last->second);
        continue;
      }
      previous = std::move(last->second.texture);
      // Erasing before the draw means a failed view keeps no picture, so the next pass draws it
      // again.
      renderers.pictures.erase(last);
    }
    // The lambda gives VESK_TRY a place to return to, so an error ends this view and not the whole
    // pass.
    auto drawn = [&]() -> vesk_pal::Status {
      vesk3d::RenderView* view = VESK_TRY(view_renderer(renderers, r.key));
      VESK_TRY(vesk3d::renderer_draw_frame(*view, width, height, r.job.frame));
      ViewRenderers::Picture picture;
      picture.texture = VESK_TRY(vesk3d::renderer_read_last_frame_texture(*view, device, std::move(previous)));
      if (picture.texture->desc().width < 1 || picture.texture->desc().height < 1)
        return vesk_pal::fail("Empty Vesk3D image");
      // These are the requested sizes, since the next pass compares its own request with them.
      picture.width = width;
      picture.height = height;
      // The frame may be moved only after the draw has read it; show then takes the labels and
      // camera from the picture.
      picture.frame = std::move(r.job.frame);
      show(renderers.pictures.insert_or_assign(r.key, std::move(picture)).first->second);
      return {};
    }();
    if (!drawn) pass.failures.push_back({r.key, drawn.error()});
  }
  return pass;
}

}  // namespace vesk_ui
