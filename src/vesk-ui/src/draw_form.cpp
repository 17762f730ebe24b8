// Drawing a whole form: background and run-mode scaling, the controls in layer order through the
// visibility, opacity and presence rules, the common frame around every kind's face (children,
// scroll thumbs, disabled veil), then pop-ups, overlays, the drop-down list and the breakpoint
// banner over everything.
#include <cmath>

#include "util.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using vesk_render::Rect;
using vesk_render::RoundedRect;

namespace {

// The children of a container at (x, y): in layer order for the form's root (hidden layers
// skipped), in child order elsewhere, with each Image followed by the Region effects registered
// to it and the unregistered effects after the last Image (or first, when there is none).
void draw_children(DrawContext& ctx, const ControlNode& container, float x, float y,
                   std::pair<float, float> offset, const std::vector<ChildRect>& rects,
                   ArgbColor background) {
  const bool top_level = detail::is_root(ctx.form, container);
  std::vector<size_t> order;
  if (top_level) {
    for (size_t i : child_draw_order(ctx.form, container.children))
      if (form_layer_visible(ctx.form, container.children[i])) order.push_back(i);
  } else {
    order.resize(container.children.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  }
  // The value order.size() stands for no Image among the drawn children; otherwise the loop leaves
  // the position of the last one, counted in drawing order.
  size_t last_image = order.size();
  for (size_t k = 0; k < order.size(); ++k)
    if (container.children[order[k]].type_name == "Image") last_image = k;
  // This looks at the undrawn children too: when the root's sole Image sits on a hidden layer, the
  // unregistered effects are not drawn first, and since the loop below never reaches that Image
  // they are not drawn at all.
  const bool has_image = last_image != order.size() ||
                         std::any_of(container.children.begin(), container.children.end(),
                                     [](const ControlNode& c) { return c.type_name == "Image"; });
  // A copy, because ctx.path grows and shrinks while the children are drawn.
  const ControlPath container_path = ctx.path;
  if (!has_image) draw_region_effects(ctx, container_path, "");
  for (size_t k = 0; k < order.size(); ++k) {
    // k is the place in drawing order, i the child's own index. The rectangles and the control
    // path go by i, so using k there would give a child another one's place.
    const size_t i = order[k];
    const ControlNode& child = container.children[i];
    const ChildRect& r = rects[i];
    // Push and pop must stay paired: faces compare ctx.path with the path of a captured part or
    // open menu to tell whether they are the one in use.
    ctx.path.push_back(i);
    // Child rectangles are relative to the container and ignore scrolling. With the container at x
    // 100, a child at left 30 and a scroll of 20, the child is drawn at 110.
    draw_control_animated(ctx, child, {x + r.left - offset.first, y + r.top - offset.second, r.width, r.height},
                          background);
    ctx.path.pop_back();
    if (child.type_name == "Image") {
      draw_region_effects(ctx, container_path, child.name);
      if (k == last_image) draw_region_effects(ctx, container_path, "");
    }
  }
}

// Runs while the form's view transform is still in force, so the rectangle is in content units,
// and after the overlays, so the list covers them.
void draw_dropdown(DrawContext& ctx, const ControlPath& path) {
  const ControlNode& node = control_at_path(ctx.form, path);
  const ChildRect d = dropdown_rect(ctx.form, ctx.catalog, path);
  const float right = d.left + d.width, bottom = d.top + d.height;
  vesk_render::CanvasPaint shadow;
  shadow.color = 0x46000000;
  shadow.blur = 6;
  shadow.blur_mode = 0;
  // The shadow lies three units lower and is painted first; the opaque-edged surface drawn next
  // leaves just its lower rim and blur showing.
  ctx.draw_rrect({d.left, d.top + 3, right, bottom + 3, 4, 4}, shadow);
  ctx.fill_rrect({d.left, d.top, right, bottom, 4, 4}, theme_surface_color(ctx.form));
  ctx.stroke_rrect({d.left, d.top, right, bottom, 4, 4}, 1, theme_border_color(ctx.form));
  const float item = list_row_height(ctx.catalog, node);
  // Signed on purpose: a negative index matches no row in the comparison below, so nothing is
  // highlighted.
  const int64_t selected = list_selected_index(node, ctx.catalog);
  const float size = prop_number(node, ctx.catalog, "font_size");
  const ArgbColor text = theme_text_color(ctx.form);
  const size_t count = prop_item_count(node);
  // The list shows at most eight rows: the rest stay inside its box rather than spill below it,
  // and are not drawn at all.
  ctx.save();
  // Inset by one unit, so that a partly shown last row cannot paint over the border stroked above.
  ctx.clip_rect(Rect{d.left + 1, d.top + 1, right - 1, bottom - 1}, true);
  for (size_t i = 0; i < count; ++i) {
    const float top = d.top + 2 + static_cast<float>(i) * item;
    // Tops only grow with i, so the first row starting below the box ends the loop, and a long
    // list costs no more than its visible part.
    if (top > bottom) break;
    if (static_cast<int64_t>(i) == selected)
      ctx.fill_rect(Rect{d.left + 2, top, right - 2, top + item},
                    ctx.form.palette ? ctx.form.palette->selection : 0xFFDDE6FF);
    // A size whose line would round to nothing draws no text.
    if (!(vesk_text::text_line_height(size) > 0)) continue;
    ctx.draw_text(vesk_text::make_ui_text_buffer(ctx.text.engine, prop_item_at(node, i).value_or(std::string()), size,
                                                 std::nullopt, std::nullopt),
                  d.left + 10, top + 4, text);
  }
  ctx.restore();
}

}  // namespace

// A palette wins over everything. Without one, a colour set on the form itself, or theme kind 2,
// takes the property, with a fixed light grey if it yields no colour; the theme's own background
// comes last.
ArgbColor form_background_color(const FormState& form, const Catalog& catalog) {
  if (form.palette) return form.palette->background;
  if (prop_own(form.root, "color") || theme_kind(form) == 2)
    return prop_color(form.root, catalog, "color").value_or(0xFFF3F4F6);
  return form.theme->background;
}

void draw_form(FormState& form, vesk_render::Canvas& canvas, TextSystem text, const Catalog& catalog,
               DrawRecording* recording) {
  // A memo already present belongs to the caller and is left in place. One made here lives for
  // this drawing only, so the next drawing starts without it.
  const bool owns_memo = !form.layout_memo;
  if (owns_memo) form.layout_memo.emplace();
  DrawContext ctx(form, canvas, text, catalog, recording);
  // Only an embedded form honours its own opacity. It is applied to one layer holding the finished
  // picture, so overlapping controls fade together instead of showing through one another.
  const uint8_t alpha = form.embedded ? detail::unit_to_alpha(prop_number(form.root, catalog, "opacity")) : 255;
  if (alpha < 255) {
    ctx.save_layer_alpha(alpha);
    draw_form_contents(ctx);
    ctx.restore();
  } else {
    draw_form_contents(ctx);
  }
  if (owns_memo) form.layout_memo.reset();
}

// Works in two spaces: the first fill and the breakpoint banner use the live size, while
// everything between them uses content units under the view transform. A new step has to go on the
// right side of the restore.
void draw_form_contents(DrawContext& ctx) {
  FormState& form = ctx.form;
  const Catalog& catalog = ctx.catalog;
  const Size live = form_live_size(form, catalog);
  const Size content = form_content_size(form, catalog);
  const ViewTransform view = form_view_transform(form, catalog);
  // A scale within a millionth of 1 counts as unscaled, which spares the clip and the second fill.
  const bool transformed = view.offset_x != 0 || view.offset_y != 0 || std::fabs(view.scale - 1) > 0.000001f;
  const ArgbColor background = form_background_color(form, catalog);
  // Fills the whole live area before any transform, so margins left around scaled content have the
  // background too.
  ctx.fill_rect(Rect{0, 0, live.width, live.height}, background);
  if (transformed) {
    ctx.save();
    ctx.translate(view.offset_x, view.offset_y);
    ctx.scale(view.scale, view.scale);
    // Set after the scaling, hence in content units; it keeps controls that reach past the
    // content's edge out of the margins.
    ctx.clip_rect(Rect{0, 0, content.width, content.height}, true);
    ctx.fill_rect(Rect{0, 0, content.width, content.height}, background);
  }
  // The empty path stands for the root; draw_children appends child indices to it.
  ctx.path.clear();
  const auto offset = container_scroll_offset(form, catalog, {}, form.root, content.width, content.height);
  const std::vector<ChildRect> rects = layout_children(form, catalog, form.root, content.width, content.height);
  draw_children(ctx, form.root, 0, 0, offset, rects, background);
  // Comes after the children so that the thumbs lie on top. It is given the same content size as
  // the offset and the layout, or thumb and content would disagree.
  draw_scroll_bars(ctx, {}, form.root, {0, 0, content.width, content.height});

  if (!form.design_mode) {
    const std::vector<ControlPath> popups = open_popup_paths(form, catalog);
    // Walked backwards, so the first path in the list is painted last and ends up on top. In run
    // mode draw_control_animated skips Popup controls, which makes this loop the place where they
    // appear.
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
      const ControlNode& popup = control_at_path(form, *it);
      // The pop-up's own path has to be in place before drawing, since its face and its scrolled
      // children are looked up by it.
      ctx.path = *it;
      draw_control_with_opacity(ctx, popup, control_rect_at_path(form, catalog, *it), background,
                                detail::unit_to_alpha(prop_number(popup, catalog, "opacity")));
    }
    ctx.path.clear();
  }
  for (OverlayFn overlay : form_overlays()) overlay(ctx);
  if (form.capture_path) draw_dropdown(ctx, *form.capture_path);
  if (transformed) ctx.restore();

  // Painted after the restore, so the veil covers the whole live area, margins included, and the
  // text keeps its size whatever the view scale.
  if (form.paused_banner) {
    ctx.fill_rect(Rect{0, 0, live.width, live.height}, 0x8C000000);
    const vesk_text::TextBuffer banner = vesk_text::make_ui_text_buffer(
        ctx.text.engine, kBreakpointBanner, 18, live.width, vesk_text::TextAlign::Center);
    ctx.draw_text(banner, 0, live.height * 0.5f - 14, 0xFFFFFFFF);
  }
}

// Decides whether a control shows and how strongly, then passes on one alpha. Presence counts only
// in design mode; in run mode e stays 1 and the scaling at the end is never reached.
void draw_control_animated(DrawContext& ctx, const ControlNode& node, const ChildRect& rect,
                           ArgbColor background) {
  const FormState& form = ctx.form;
  float e = 1;
  if (form.design_mode) {
    auto it = form.presence_values.find(node.name);
    // A control without an entry is fully present, and a value above 1, say 1.2, is held at 1.
    e = std::fmin(it == form.presence_values.end() ? 1.0f : it->second, 1.0f);
    if (!(e > 0.001f)) return;
  }
  uint8_t alpha;
  if (ctx.catalog.is_control(node.type_name)) {
    if (!form.design_mode && node.type_name == "Popup") return;
    float o = prop_number(node, ctx.catalog, "opacity");
    if (!prop_bool(node, ctx.catalog, "visible")) {
      if (!form.design_mode) return;
      // Hidden controls stay faintly visible while designing, so they can still be found: the
      // factor is 90/255, applied on top of the control's own opacity.
      o *= 0.3529412f;
    }
    alpha = detail::unit_to_alpha(o * e);
  } else {
    // Non-visual components exist on the design surface alone, and neither opacity nor visible is
    // read for them.
    if (!form.design_mode) return;
    alpha = detail::unit_to_alpha(e);
    if (e >= 0.999f) {
      draw_control(ctx, node, rect, background);
      return;
    }
  }
  if (e >= 0.999f) {
    draw_control_with_opacity(ctx, node, rect, background, alpha);
    return;
  }
  // Fading in during design: drawn scaled about its centre.
  const float k = e * 0.12f + 0.88f;
  const float cx = rect.left + rect.width / 2, cy = rect.top + rect.height / 2;
  ctx.save();
  // The last call acts on the points first: the centre moves to the origin, is scaled there and
  // moves back, so it stays where it was.
  ctx.translate(cx, cy);
  ctx.scale(k, k);
  ctx.translate(-cx, -cy);
  draw_control_with_opacity(ctx, node, rect, background, alpha);
  ctx.restore();
}

// Alpha 0 skips the control with its children, and 255 avoids the cost of a layer. Anything
// between goes through a layer, so face, children and veil fade as one picture.
void draw_control_with_opacity(DrawContext& ctx, const ControlNode& node, const ChildRect& rect,
                               ArgbColor background, uint8_t alpha) {
  if (alpha == 0) return;
  if (alpha == 255) {
    draw_control(ctx, node, rect, background);
    return;
  }
  ctx.save_layer_alpha(alpha);
  draw_control(ctx, node, rect, background);
  ctx.restore();
}

// Expects ctx.path to name this node already: the scroll offset, the scroll thumbs and several
// faces depend on it.
void draw_control(DrawContext& ctx, const ControlNode& node, const ChildRect& rect, ArgbColor background) {
  const KindFace* face = find_face(node.type_name);
  FaceBox box;
  box.x = rect.left;
  box.y = rect.top;
  box.w = rect.width;
  box.h = rect.height;
  box.right = rect.left + rect.width;
  box.bottom = rect.top + rect.height;
  FaceCall call{ctx, node, box, background, background};
  // A bare face does all its own drawing: it gets the box without the text metrics set below, and
  // no children, thumbs or disabled veil follow.
  if (face && face->bare) {
    face->draw(call);
    return;
  }
  // Non-visual components show nothing here in run mode; in design mode their family's face
  // draws the placeholder, and no frame follows.
  const bool visual = ctx.catalog.is_control(node.type_name);
  if (!visual && !ctx.form.design_mode) return;
  call.box.font = prop_text_size(node, ctx.catalog);
  // A font of 14 gives 20.3, rounded to 20; in a control 32 high at top 100 the text then starts
  // at 106.
  call.box.line_height = detail::round_half_away(call.box.font * 1.45f);
  call.box.text_top = (rect.height - call.box.line_height) * 0.5f + rect.top;
  if (face) face->draw(call);
  if (!visual) return;

  if (!node.children.empty() && control_shows_children(ctx.catalog, node) &&
      (ctx.form.design_mode || node.type_name != "GameView2D")) {
    ctx.save();
    // Keeps scrolled or oversized children, and the thumbs, inside the control.
    ctx.clip_rect(detail::ltrb(rect), true);
    const auto offset = container_scroll_offset(ctx.form, ctx.catalog, ctx.path, node, rect.width, rect.height);
    const std::vector<ChildRect> rects = layout_children(ctx.form, ctx.catalog, node, rect.width, rect.height);
    // The child background is read only after the face has run, so a face can change it for its
    // children.
    draw_children(ctx, node, rect.left, rect.top, offset, rects, call.child_background);
    draw_scroll_bars(ctx, ctx.path, node, rect);
    ctx.restore();
  }
  // The colour behind the control is laid over face and children at half strength, with its own
  // alpha replaced: 0xFFF3F4F6 becomes 0x80F3F4F6.
  if (!prop_bool(node, ctx.catalog, "enabled"))
    ctx.fill_rect(detail::ltrb(rect), (background & 0xFFFFFFu) | 0x80000000u);
}

void draw_scroll_bars(DrawContext& ctx, const ControlPath& path, const ControlNode& node,
                      const ChildRect& rect) {
  const ScrollMode mode = scroll_mode(node.props);
  const float l = rect.left, t = rect.top, w = rect.width, h = rect.height;
  if (mode == ScrollMode::None || h <= 12 || w <= 12) return;
  const Size content = container_content_size(ctx.form, ctx.catalog, node, w, h);
  const auto offset = container_scroll_offset(ctx.form, ctx.catalog, path, node, w, h);
  constexpr ArgbColor kThumb = 0x5564748B;
  // Overflow of half a unit or less is ignored, so rounding in the layout does not bring up a
  // thumb.
  if ((mode == ScrollMode::Vertical || mode == ScrollMode::Both) && content.height > h + 0.5f) {
    const float track = std::max(h - 8, 16.0f);
    // The thumb takes the visible share of the track. For h = 200 and content 800 the track is 192
    // and the thumb 48; scrolled 300 of 600, it starts at t + 76. The inner min keeps the lower
    // bound from exceeding the track, which std::clamp requires.
    const float len = std::clamp(h / content.height * track, std::min(24.0f, track), track);
    const float top = (track - len) * (offset.second / std::max(content.height - h, 1.0f)) + t + 4;
    ctx.fill_rrect(RoundedRect{l + w - 7, top, l + w - 3, top + len, 2, 2}, kThumb);
  }
  if ((mode == ScrollMode::Horizontal || mode == ScrollMode::Both) && content.width > w + 0.5f) {
    const float track = std::max(w - 8, 16.0f);
    const float len = std::clamp(w / content.width * track, std::min(24.0f, track), track);
    const float left = (track - len) * (offset.first / std::max(content.width - w, 1.0f)) + l + 4;
    ctx.fill_rrect(RoundedRect{left, t + h - 7, left + len, t + h - 3, 2, 2}, kThumb);
  }
}

}  // namespace vesk_ui
