// Form windows: the composition surface, opening a window with the project's look and
// placement, the frame path from the form's canvas to the presented back buffer, and the main
// loop that drives them.
#include "vesk-runtime/form_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "body_text.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/veskweb.h"
#include "platform-window/event_loop.h"
#include "platform-window/window.h"
#include "vesk-platform/window_settings.h"
#include "vesk-project/settings.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/frame.h"
#include "vesk-rhi/gpu.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d_state.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/scene/model.h"
#include "vesk2d/batch.h"

namespace vesk_runtime {

using vesk_pal::fail;
using vesk_pal::Result;
using vesk_pal::Status;

std::string_view form_window_backend(const FormWindow& surface) {
  // The windows of this build are composed by the CPU renderer (the soft device); the 3D views
  // draw on the Vulkan device.
  if (!surface.device || surface.device->warp())
    return surface.batched ? "Vesk2D CPU (batched)" : "Vesk2D CPU (raster)";
  return surface.batched ? "Vesk2D D3D12 (batched)" : "Vesk2D D3D12 (raster)";
}

namespace {

// The device as the user reads it: the software adapter's " (WARP)" names a Windows adapter
// that does not run here.
std::string adapter_shown(const std::string& name) {
  constexpr std::string_view kWarp = " (WARP)";
  if (name.ends_with(kWarp)) return name.substr(0, name.size() - kWarp.size());
  return name;
}

// A 3D view on the form or on a form shown in one of its panels: its window draws on the 3D
// device as well.
bool window_shows_3d_views(const DesktopBody& body, size_t index) {
  for (size_t f = 0; f < body.forms.size(); ++f) {
    if (!body.forms[f].state) continue;
    size_t host = f;
    for (int depth = 0; depth < 16; ++depth) {
      auto it = body.embedded_forms.find(host);
      if (it == body.embedded_forms.end()) break;
      host = it->second.first;
    }
    if (host != index) continue;
    for (const auto& [name, type] : vesk_ui::form_list_controls(*body.forms[f].state))
      if (type == "Scene3D" || type == "RobotArm3D" || type == "AIObserver") return true;
  }
  return false;
}

// What draws the window: the composing device, and the 3D device (Mesa's CPU device or a GPU,
// one for the process) when the window shows 3D views.
std::string window_adapter_text(const DesktopBody& body, size_t index, const FormWindow& s) {
  std::string text = adapter_shown(s.adapter);
  if (!window_shows_3d_views(body, index)) return text;
  // The device the first 3D frame would make; a device that cannot be made is reported by the
  // views that need it.
  if (auto device = vesk_rhi::gpu::create_device(s.renderers.software)) text += "，3D：" + (*device)->adapter().name;
  return text;
}

}  // namespace

namespace {

Status make_back_buffers(FormWindow& s, uint32_t width, uint32_t height) {
  vesk_rhi::TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.render_target = true;
  for (auto& b : s.buffers) b = VESK_TRY(vesk_rhi::create_texture(*s.device, desc));
  s.width = width;
  s.height = height;
  // New buffers hold no frame yet.
  s.buffer_frame = {};
  s.last_sketch = {};
  s.screen_stale = true;
  return {};
}

Status make_pixmap(FormWindow& s, uint32_t width, uint32_t height) {
  auto p = vesk_render::PixelBuffer::make(width, height);
  if (!p) return fail("Cannot allocate Vesk2D target " + std::to_string(width) + "x" + std::to_string(height));
  s.pixmap = std::move(*p);
  return {};
}

}  // namespace

Result<std::unique_ptr<FormWindow>> create_form_window_surface(
    std::unique_ptr<platform_window::Window> window, uint32_t width, uint32_t height,
    SurfaceOptions options) {
  width = std::max<uint32_t>(width, 1);
  height = std::max<uint32_t>(height, 1);
  auto s = std::make_unique<FormWindow>();
  s->window = std::move(window);
  s->device = VESK_TRY(vesk_rhi::create_d3d12_device(options.warp));
  s->adapter = s->device->name();
  // The swap chain's three buffers are render targets of the soft device; a frame is shown by
  // handing the presented buffer's pixels to the window.
  VESK_TRY(make_back_buffers(*s, width, height));
  s->compositor = VESK_TRY(vesk_rhi::create_compositor(*s->device, s->device->queue()));
  VESK_TRY(make_pixmap(*s, width, height));
  s->batched = options.batched;
  if (auto hz = s->window ? s->window->refresh_rate() : std::nullopt; hz && *hz > 0)
    s->latency_event.set_refresh_period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / *hz)));
  s->renderers.software = options.warp;
  // The 3D views' renderers fix no level: each view draws at the level its frame asks for, or
  // at the adaptive level its renderer keeps from the device's profile and the frame times.
  vesk_ui::install_view_texture_decoder();
  if (s->batched) {
    s->atlas = VESK_TRY(vesk_rhi::create_window_atlas(*s->device));
    s->cache = std::make_unique<vesk_render::BatchCache>(vesk2d::batch_cache_new());
  }
  return s;
}

void form_apply_window_size(vesk_ui::FormState& form, float width, float height) {
  if (!(width > 0) || !(height > 0)) return;
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  for (auto [name, value] : {std::pair<const char*, float>{"width", width}, {"height", height}}) {
    if (std::fabs(vesk_ui::prop_number(form.root, catalog, name) - value) > 0.5f)
      form.root.props[name] = static_cast<double>(std::round(value));
  }
}

void body_report_window_failure(DesktopBody& body, platform_window::EventLoop* loop,
                                std::string_view message) {
  body.render_failed = true;
  body_emit_output(body, "stderr", std::string(message) + "\n");
  body_request_quit(body, loop);
  if (body.studio_sink) {
    vesk_platform::append_log_file("renderer.log", message);
    vesk_platform::log_line(std::string("Runtime rendering failed: ") + std::string(message));
    return;
  }
  vesk_platform::render_failure_report(message);
}

namespace {

bool is_dialog(const OpenForm& record) { return record.dialog.has_value(); }

// Centring on the work area, shrinking a window larger than it.
void place_on_work_area(platform_window::Window& w) {
  auto work = w.usable_bounds();
  if (!work) return;
  auto [cw, ch] = w.client_size();
  platform_window::ScreenRect outer = w.outer_rect();
  WorkAreaPlacement p = body_centre_on_work_area({work->x, work->y, work->width, work->height},
                                                 {outer.width, outer.height}, {cw, ch});
  if (p.inner) {
    w.set_client_size(p.inner->width, p.inner->height);
    outer = w.outer_rect();
    p.x = work->x + std::max(work->width - outer.width, 0) / 2;
    p.y = work->y + std::max(work->height - outer.height, 0) / 2;
  }
  w.set_outer_position(p.x, p.y);
}

}  // namespace

void body_open_form_window(DesktopBody& body, platform_window::EventLoop* loop, size_t index,
                           bool as_dialog) {
  if (index >= body.forms.size()) return;
  OpenForm& record = body.forms[index];
  if (record.window_slot || !record.state) return;
  vesk_ui::FormState& form = *record.state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  const bool dialog = is_dialog(record);
  // A shown form's timers run from before its window exists.
  for (const auto& [name, type] : vesk_ui::form_list_controls(form))
    if (type == "Timer") body_restart_timer(body, index, name);

  const vesk_ui::Size content = vesk_ui::form_content_size(form, catalog);
  const std::string title = vesk_ui::form_window_title(form);
  const bool resizable = vesk_ui::prop_bool(form.root, catalog, "resizable") && !dialog;
  const std::string border = vesk_ui::prop_text_or_default(form.root, catalog, "border_style");
  std::string state = vesk_ui::prop_text_or_default(form.root, catalog, "window_state");
  using vesk_project::ProjectWindowMode;
  const bool first_main = !as_dialog && !dialog && !body.main_form;
  const ProjectWindowMode mode = body.settings ? body.settings->windowMode : ProjectWindowMode::NotSet;
  if (first_main && state == "normal" && mode == ProjectWindowMode::Maximized) state = "maximized";
  const bool fullscreen = first_main && mode == ProjectWindowMode::Fullscreen;

  form.theme = body.settings ? body_form_theme(*body.settings) : std::nullopt;
  if (body.settings && body.settings->scaleMode != vesk_project::ProjectScaleMode::NotSet &&
      !form.root.props.contains("scale_mode"))
    form.root.props["scale_mode"] =
        body.settings->scaleMode == vesk_project::ProjectScaleMode::Fit ? "fit" : "fill";

  const bool topmost = vesk_ui::prop_bool(form.root, catalog, "topmost");
  const float opacity = vesk_ui::prop_number(form.root, catalog, "opacity");
  const float left = vesk_ui::prop_number(form.root, catalog, "left");
  const float top = vesk_ui::prop_number(form.root, catalog, "top");
  std::string placement;
  if (as_dialog) placement = "owner_form_center";
  else if (auto it = form.root.props.find("position"); it != form.root.props.end() && it->second.is_string())
    placement = it->second.get<std::string>();

  platform_window::WindowSpec spec;
  spec.title = title;
  spec.width = static_cast<int>(std::lround(std::max(content.width, 1.0f)));
  spec.height = static_cast<int>(std::lround(std::max(content.height, 1.0f)));
  spec.resizable = resizable;
  spec.decorated = border != "none";
  spec.hidden = true;
  spec.centered = true;
  auto created = platform_window::Window::create(spec);
  if (!created) {
    body_report_window_failure(body, loop, created.error());
    return;
  }
  std::unique_ptr<platform_window::Window> window = std::move(*created);
  platform_window::Window* main_window = nullptr;
  if (body.main_form && body.forms[*body.main_form].window_slot &&
      body.forms[*body.main_form].window_slot->surface)
    main_window = body.forms[*body.main_form].window_slot->surface->window.get();
  if (main_window) window->set_owner(*main_window);
  if (body.run && body.run->icon && !body.run->icon->rgba.empty())
    window->set_icon_rgba(body.run->icon->rgba.data(), body.run->icon->width, body.run->icon->height);
  vesk_platform::log_line("window \"" + title + "\" created");

  const auto [cw, ch] = window->client_size();
  auto surface = create_form_window_surface(std::move(window), static_cast<uint32_t>(std::max(cw, 1)),
                                            static_cast<uint32_t>(std::max(ch, 1)),
                                            surface_options_from_environment());
  if (!surface) {
    body_report_window_failure(body, loop, surface.error());
    return;
  }
  std::shared_ptr<FormWindow> s = std::move(*surface);
  platform_window::Window& w = *s->window;
  const std::string backend(form_window_backend(*s));
  s->adapter = window_adapter_text(body, index, *s);
  vesk_platform::log_line("renderer ready: " + backend + " on " + s->adapter);
  body_emit_output(body, "stdout", "渲染：" + backend + " / " + s->adapter + "（自动回退关闭）\n");
  vesk_platform::window_set_border_style(w, border, resizable, dialog);

  if ((placement == "main_form_center" || placement == "owner_form_center") && main_window) {
    auto [x, y] = body_centre_on_owner(
        [&] {
          auto r = main_window->outer_rect();
          return PixelRect{r.x, r.y, r.width, r.height};
        }(),
        [&] {
          auto r = w.outer_rect();
          return PixelSize{r.width, r.height};
        }());
    w.set_outer_position(x, y);
  } else if (placement == "designed") {
    const double scale = vesk_platform::window_scale_factor(w);
    w.set_outer_position(static_cast<int>(std::lround(left * scale)), static_cast<int>(std::lround(top * scale)));
  } else if (placement != "default" && placement != "default_pos_only" && placement != "default_size_only") {
    place_on_work_area(w);
  }

  vesk_platform::window_set_topmost(w, topmost);
  w.show();
  vesk_platform::window_set_state(w, state);
  const double scale = vesk_platform::window_scale_factor(w);
  if (fullscreen) w.set_fullscreen_desktop();
  if (fullscreen || !dialog) {
    auto [nw, nh] = w.client_size();
    form_apply_window_size(form, static_cast<float>(nw / scale), static_cast<float>(nh / scale));
  }
  vesk_platform::window_set_opacity(w, border == "tool_window", opacity);

  const uint32_t id = w.id();
  body.window_forms[id] = index;
  record.window_slot = FormWindowSlot{id, true, std::move(s)};
  record.enabled = true;
  body_sync_browsers(body, index);
  if (!as_dialog && !body.main_form) body.main_form = index;
  if (dialog) return;
  body_send_script_message(body, body_ui_event(form.name, form.name, "on_show"));
  body_start_form_devices(body, index);
  body_start_trend_samplers(body, index);
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (type != "Query" || body.query_results.count({index, name})) continue;
    const auto active = vesk_ui::form_get_object_prop(form, catalog, name, "active");
    if (active && active->is_boolean() && active->get<bool>()) body_run_query_control(body, index, name);
  }
  std::vector<size_t> embedded;
  for (const auto& [f, slot] : body.embedded_forms)
    if (slot.first == index) embedded.push_back(f);
  for (size_t f : embedded) body_embedded_form_shown(body, f);
}

std::optional<PresentedFrame> form_window_last_frame(const DesktopBody& body, size_t index) {
  if (index >= body.forms.size() || !body.forms[index].window_slot) return std::nullopt;
  const auto& s = body.forms[index].window_slot->surface;
  if (!s || !s->presented) return std::nullopt;
  const auto& buffer = s->buffers[s->last_back_buffer];
  return PresentedFrame{buffer->pixels().data(), buffer->desc().width, buffer->desc().height};
}

Status form_window_compose(FormWindow& s, std::span<const vesk_render::FrameLayer> layers,
                           std::span<const vesk_rhi::TextureRef> images,
                           std::optional<std::vector<vesk_rhi::PixelRect>> only) {
  vesk_render::PixelBuffer& pixmap = *s.pixmap;
  const uint32_t width = s.width, height = s.height;
  const vesk_rhi::TextureRef& target = s.buffers[s.back_buffer];
  const uint64_t draws = uint64_t{layers.size()} + (s.batched ? 0 : 1);
  if (draws > UINT32_MAX) return fail("too many Vesk2D draw commands");
  if (!s.batched)
    for (const auto& layer : layers)
      if (std::holds_alternative<vesk_render::GpuBatchLayer>(layer))
        return fail("Vesk2D frame has no retained atlas");
  // The compositor grows its capacity to the frame's draw count (up to its hard limit), so a
  // frame of many layers composes instead of ending the run.
  auto pass = VESK_TRY(vesk_rhi::begin_composition(
      *s.compositor, {target, std::array<float, 4>{0, 0, 0, 1}}, static_cast<uint32_t>(draws)));
  if (only) VESK_TRY(vesk_rhi::limit_composition(pass, std::move(*only)));
  Status drawn = [&]() -> Status {
    if (s.batched) VESK_TRY(vesk_rhi::upload_window_atlas(pass, s.atlas, *s.cache));
    VESK_TRY(vesk_rhi::draw_frame_layers(pass, layers, s.atlas, images));
    if (!s.batched) {
      const int32_t pw = static_cast<int32_t>(width), ph = static_cast<int32_t>(height);
      VESK_TRY(vesk_rhi::draw_pixels(pass, pixmap.pixels, width, height, size_t{width} * 4,
                                     {0, 0, pw, ph}, {0, 0, pw, ph}, std::nullopt));
    }
    return vesk_rhi::submit_composition(pass);
  }();
  if (!drawn) {
    vesk_rhi::abandon_composition(*s.compositor, pass);
    return drawn;
  }
  return {};
}

namespace {

// The form and the forms shown in its panels (as body_paint_embedded_forms paints them: a panel
// with a content area, at most 16 levels deep).
std::vector<vesk_ui::ViewPassForm> forms_in_window(DesktopBody& body, size_t index) {
  std::vector<vesk_ui::ViewPassForm> out{{index, body.forms[index].state.get()}};
  constexpr size_t kMaxNesting = 16;
  for (size_t from = 0, depth = 0; from < out.size() && depth < kMaxNesting; ++depth) {
    const size_t end = out.size();
    for (; from < end; ++from)
      for (const auto& [embedded, slot] : body.embedded_forms) {
        if (slot.first != out[from].index || embedded >= body.forms.size() || !body.forms[embedded].state) continue;
        const auto r = body_panel_content_rect(body, slot.first, slot.second);
        if (!r) continue;
        // The size the painting gives it, so that its views are laid out as they are drawn.
        vesk_ui::FormState& state = *body.forms[embedded].state;
        state.size_override = vesk_ui::Size{std::max(std::round(r->width), 0.0f), std::max(std::round(r->height), 0.0f)};
        out.push_back({embedded, &state});
      }
  }
  return out;
}

// The warnings of the form's compiled scenes, each printed once for the form, in text order.
void print_scene_warnings(DesktopBody& body, vesk_ui::FormState& form) {
  std::vector<std::string> fresh;
  for (const auto& [name, entry] : form.scene3d.cache) {
    if (!entry.scene) continue;
    for (const vesk3d::SceneProblem& p : entry.scene->problems) {
      if (p.severity != vesk3d::Severity::Warning) continue;
      std::string message = name + ": " + p.message;
      if (form.scene3d.printed_warnings.insert(message).second) fresh.push_back(std::move(message));
    }
  }
  std::sort(fresh.begin(), fresh.end());
  for (const std::string& m : fresh) body_emit_output(body, "stderr", m + "\n");
}

// The 3D pass: a view that cannot be drawn keeps its placeholder, and its reason is logged once;
// the rest of the frame draws.
std::vector<vesk_rhi::TextureRef> draw_3d_views(std::span<const vesk_ui::ViewPassForm> forms,
                                                std::vector<vesk_ui::ViewRequest> requests, FormWindow& s,
                                                float scale) {
  vesk_ui::ViewPass pass =
      vesk_ui::render_view_requests(forms, std::move(requests), scale, s.renderers, *s.device);
  for (const vesk_ui::ViewPassFailure& f : pass.failures) {
    std::string line = "3D view " + f.key + " not drawn: " + f.reason;
    if (s.view_failures.insert(line).second) vesk_platform::log_line(line);
  }
  return std::move(pass.textures);
}

// Before drawing: false when the frame is skipped because the swap chain is still busy with the
// frames before it and an animated 3D view will ask for the next one soon; otherwise waits (at
// most 100 ms) until the swap chain takes a frame.
bool pace_frame(DesktopBody& body, std::span<const vesk_ui::ViewPassForm> forms, bool has_3d_views,
                FormWindow& s) {
  bool animating = false;
  if (has_3d_views)
    for (const vesk_ui::ViewPassForm& f : forms)
      if (vesk_ui::form_animates_3d(*f.form, *body.catalogue)) {
        animating = true;
        break;
      }
  if (animating) {
    const bool signalled = s.latency_event.wait_signalled(std::chrono::milliseconds(0));
    if (body_skip_busy_frame(true, signalled, std::chrono::steady_clock::now() - s.last_present)) return false;
    if (signalled) return true;
  }
  s.latency_event.wait_signalled(std::chrono::milliseconds(100));
  return true;
}

// One frame into the surface; an error text ends the run.
Status draw_frame(DesktopBody& body, size_t index, vesk_ui::FormState& form, FormWindow& s, bool& presented) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  platform_window::Window& w = *s.window;
  const auto [cw, ch] = w.client_size();
  const bool shown = cw > 0 && ch > 0 && !w.is_minimized();
  const float scale = static_cast<float>(vesk_platform::window_scale_factor(w));
  if (shown) form.size_override = vesk_ui::Size{cw / scale, ch / scale};
  const std::vector<vesk_ui::ViewPassForm> forms = forms_in_window(body, index);
  std::vector<vesk_ui::ViewRequest> requests = vesk_ui::collect_view_requests(forms, *body.catalogue);
  // The scenes' warnings are said for every frame asked for, also one that a minimised window
  // or a busy swap chain does not draw.
  print_scene_warnings(body, form);
  if (!shown) return {};
  const uint32_t width = static_cast<uint32_t>(cw), height = static_cast<uint32_t>(ch);
  if (!pace_frame(body, forms, !requests.empty(), s)) return {};
  if (width != s.width || height != s.height) {
    VESK_TRY(make_pixmap(s, width, height));
    VESK_TRY(vesk_rhi::compositor_wait_idle(*s.compositor));
    VESK_TRY(make_back_buffers(s, width, height));
  }
  vesk_render::PixelBuffer& pixmap = *s.pixmap;
  if (!s.batched || s.frame_open) {
    std::fill(pixmap.pixels.begin(), pixmap.pixels.end(), uint8_t{0});
    s.frame_open = false;
  }
  if (s.batched) s.frame_open = true;
  const std::vector<vesk_rhi::TextureRef> images = draw_3d_views(forms, std::move(requests), s, scale);
  vesk_render::Canvas canvas = s.batched ? vesk_render::canvas_new_batched(pixmap, *s.cache)
                                         : vesk_render::canvas_new_segmented(pixmap);
  vesk_render::canvas_scale(canvas, scale, scale);
  const auto draw_start = clock::now();
  vesk_ui::draw_form(form, canvas, {body.text->engine, body.text->fonts}, *body.catalogue);
  body_paint_embedded_forms(body, index, canvas);
  // The 3D pictures live for this frame only.
  for (const vesk_ui::ViewPassForm& f : forms) vesk_ui::clear_view_images(*f.form);
  const auto draw_time = clock::now() - draw_start;
  auto layers = VESK_TRY(vesk_render::canvas_collect_frame_layers(canvas));
  if (s.batched) s.frame_open = false;

  // Most frames of an animated view change a few small areas (a caption's counter, a moving
  // body): only the pixels that differ from the frame the back buffer holds are composed, and
  // only those that differ from the frame shown last are copied to the window.
  std::optional<vesk_rhi::PixelRect> atlas_changed;
  if (s.batched && s.cache && s.cache->dirty) {
    const vesk2d::AtlasRect& d = *s.cache->dirty;
    atlas_changed = vesk_rhi::PixelRect{static_cast<int32_t>(d.x0), static_cast<int32_t>(d.y0),
                                        static_cast<int32_t>(d.x1), static_cast<int32_t>(d.y1)};
  }
  vesk_rhi::FrameSketch sketch = vesk_rhi::sketch_frame(layers, width, height, s.batched ? nullptr : &pixmap, &s.last_sketch);
  std::vector<vesk_rhi::PixelRect> changed = vesk_rhi::frame_damage(s.last_sketch, sketch, atlas_changed);
  const uint64_t number = ++s.frame_number;
  s.recent_damage[number % s.recent_damage.size()] = changed;
  const uint32_t target_index = s.back_buffer;
  const uint64_t held = s.buffer_frame[target_index];
  std::optional<std::vector<vesk_rhi::PixelRect>> stale;
  if (held != 0 && number - held <= s.recent_damage.size()) {
    stale.emplace();
    for (uint64_t f = held + 1; f <= number; ++f)
      for (const vesk_rhi::PixelRect& r : s.recent_damage[f % s.recent_damage.size()]) vesk_rhi::damage_add(*stale, r);
  }
  VESK_TRY(form_window_compose(s, layers, images, std::move(stale)));
  s.buffer_frame[target_index] = number;
  s.last_sketch = std::move(sketch);
  const vesk_rhi::TextureRef& target = s.buffers[target_index];
  if (s.screen_stale) {
    w.present_rgba(target->pixels().data(), static_cast<int>(width), static_cast<int>(height),
                   size_t{width} * 4);
    s.screen_stale = false;
  } else {
    std::vector<platform_window::ScreenRect> rects;
    rects.reserve(changed.size());
    for (const vesk_rhi::PixelRect& r : changed)
      rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    w.present_rgba_changed(target->pixels().data(), static_cast<int>(width), static_cast<int>(height),
                           size_t{width} * 4, rects);
  }
  s.presented = true;
  s.last_back_buffer = target_index;
  s.last_present = clock::now();
  s.latency_event.presented(s.last_present);
  s.back_buffer = (target_index + 1) % s.buffers.size();
  if (s.batched) vesk2d::batch_cache_clear_dirty(*s.cache);
  vesk_platform::record_frame_presented(s.stats, start, draw_time);
  presented = true;
  return {};
}

}  // namespace

void body_draw_form_frame(DesktopBody& body, platform_window::EventLoop* loop, size_t index) {
  if (index >= body.forms.size()) return;
  OpenForm& record = body.forms[index];
  if (!record.state) return;
  if (!record.window_slot || !record.window_slot->surface) {
    body_trend_history_check(body, index);
    return;
  }
  std::shared_ptr<FormWindow> s = record.window_slot->surface;
  vesk_ui::FormState& form = *record.state;
  const std::string border = vesk_ui::prop_text_or_default(form.root, *body.catalogue, "border_style");
  vesk_platform::window_set_opacity(*s->window, border == "tool_window",
                                    vesk_ui::prop_number(form.root, *body.catalogue, "opacity"));
  bool presented = false;
  Status done = draw_frame(body, index, form, *s, presented);
  if (!done) {
    body_report_window_failure(body, loop, done.error());
    return;
  }
  // Also for a minimised window, which draws nothing: the Trends of the form and of the forms in
  // its panels load their older samples so that they are there when they are seen.
  for (const vesk_ui::ViewPassForm& f : forms_in_window(body, index)) body_trend_history_check(body, f.index);
  if (presented && body.frame_presented) body.frame_presented(body, index);
}

void body_run(DesktopBody& body, platform_window::EventLoop& loop) {
  platform_window::WaitControl wait;
  std::thread ticker = frame_ticker_thread(body.proxy.clone(), body.ticker_period, body.workers_stop);
  while (!body.exit_requested && !loop.exit_requested()) {
    for (const auto& e : loop.wait(wait)) body_window_event(body, &loop, e);
    while (!body.exit_requested) {
      std::unique_ptr<BodyEvent> e = body_event_take(*loop.queue());
      if (!e) break;
      body_user_event(body, &loop, std::move(*e));
    }
    for (size_t i = 0; i < body.forms.size() && !body.exit_requested; ++i) {
      auto& slot = body.forms[i].window_slot;
      if (!slot || !slot->redraw_requested) continue;
      slot->redraw_requested = false;
      body_draw_form_frame(body, &loop, i);
    }
    if (body.exit_requested) break;
    wait.until = body_about_to_wait(body, BodyClock::now(), vesk_ui::ui_clock_ms());
  }
  body_stop_workers(body);
  loop.request_exit();
  ticker.join();
}

}  // namespace vesk_runtime
