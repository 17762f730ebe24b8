// The AI faces: the AIModel card, and the AIObserver's views of the observed model — the
// composited 3D network with its status chips, the model graph, the fork tree of revisions,
// the digit pad with the live prediction, the training curves and the layer activations.
#include <algorithm>
#include <cmath>

#include "vesk-ui/observer.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "view_draw.h"

namespace vesk_ui {

using namespace views;
using vesk_render::Rect;
using vesk_render::RoundedRect;

namespace {

// Colours are 0xAARRGGBB words; FF in the top byte makes these opaque.
constexpr ArgbColor kPanel = 0xFF131C2E;
constexpr ArgbColor kMain = 0xFFE2E8F0;
constexpr ArgbColor kMuted = 0xFF94A3B8;
constexpr ArgbColor kBlue = 0xFF38BDF8;
constexpr ArgbColor kGreen = 0xFF10B981;
constexpr ArgbColor kAmber = 0xFFF59E0B;
constexpr ArgbColor kOrange = 0xFFFB923C;

// Bytes outside a to z pass through, so UTF-8 sequences stay intact.
std::string upper_ascii(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

// Draws the text, cut at a code point boundary and ended with "…" when it is wider than
// max_width, so a long caption stays inside its box.
void draw_fitted_text(DrawContext& ctx, const std::string& text, float size, float x, float y, float max_width,
                      ArgbColor color) {
  if (measure_ui_text(ctx, text, size) <= max_width) {
    draw_ui_text(ctx, text, size, x, y, color);
    return;
  }
  std::string cut = text;
  while (!cut.empty()) {
    // Removes one whole code point per round. Bytes of the form 10xxxxxx continue a sequence, so
    // end walks back to its lead byte: in "ab点", five bytes long, it goes from 4 to 2 and "ab"
    // remains. Trailing spaces and an open bracket go too, so the ellipsis does not follow them.
    size_t end = cut.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut.resize(end);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == '(')) cut.pop_back();
    // The ellipsis is measured together with the text. If no prefix fits, the loop ends with cut
    // empty and the ellipsis is drawn alone.
    if (measure_ui_text(ctx, cut + "…", size) <= max_width) break;
  }
  draw_ui_text(ctx, cut + "…", size, x, y, color);
}

// Takes the right and bottom edges, not a width and a height; callers holding a size add it to the
// origin first.
RoundedRect rr(float l, float t, float r, float b, float radius) {
  return {l, t, r, b, radius, radius};
}

// Opens the dark frame of the 2D views (background, border, title). Without content it shows
// the empty-state message, closes the frame and returns false; else the caller draws and
// restores.
bool open_frame(DrawContext& ctx, const FaceBox& b, const std::string& title, bool has_content,
                std::string_view empty_text) {
  // This save stays open when the function returns true, so the caller owes exactly one restore.
  // After false the state is already restored, and a second restore would unbalance the stack.
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFF0E1422);
  ctx.stroke_rrect(rr(b.x, b.y, b.right, b.bottom, 0), 1, 0xFF2B3A55);
  draw_ui_text(ctx, title, 12, b.x + 10, b.y + 8, kMain);
  if (has_content) return true;
  draw_ui_text(ctx, empty_text, 12, b.x + 14, b.y + 0.48f * b.h, kMuted);
  ctx.restore();
  return false;
}

// Takes a fraction, so 0.25 is shown as 25%. Nothing is clamped here; callers that draw a bar
// limit its length themselves.
std::string pct(float fraction) {
  return fmt_shortest(fraction * 100) + "%";
}

// ---- mix graph ---------------------------------------------------------------------------------

void draw_mix_graph(DrawContext& ctx, const FaceBox& b, const AiModelState* model,
                    const std::string& tag) {
  // The null test comes before the node test, and it is what allows model to be dereferenced in
  // the rest of the function.
  if (!open_frame(
          ctx, b, "AIObserver · VeskAI Mix 可嵌套计算图 [" + tag + "]",
          model && !model->nodes.empty(),
          "尚未加载 ModelGraph（点击初始化/训练后实时呈现 Node / Port / Edge 与 SubModel）"))
    return;
  const MixGraphLayout layout = mix_graph_layout(ChildRect{b.x, b.y, b.w, b.h}, *model);

  // Open submodels framed in purple around their members.
  for (const AiGraphGroup& group : model->groups) {
    if (group.collapsed) continue;
    const std::vector<size_t> members = mix_graph_submodel_boxes(layout.boxes, *model, group);
    // With no members the bounds below would stay at their infinite starting values and give a
    // meaningless frame.
    if (members.empty()) continue;
    // Starting from inverted infinities lets the first member set all four bounds and the later
    // ones widen them.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (size_t i : members) {
      const ChildRect& r = layout.boxes[i].rect;
      x0 = std::min(x0, r.left);
      y0 = std::min(y0, r.top);
      x1 = std::max(x1, r.left + r.width);
      y1 = std::max(y1, r.top + r.height);
    }
    // Eight units of margin on three sides and 22 above, where the caption sits 4 below the
    // frame's top edge. The frames come before links and boxes, so their translucent fill lies
    // underneath both.
    const RoundedRect frame = rr(x0 - 8, y0 - 22, x1 + 8, y1 + 8, 8);
    ctx.fill_rrect(frame, 0x288B5CF6);
    ctx.stroke_rrect(frame, 1.5f, 0xFF8B5CF6);
    draw_ui_text(ctx, "[-] SubModel: " + group.label + " (" + std::to_string(group.members) + ")", 10.5f,
                 x0 - 2, y0 - 18, 0xFFD8B4FE);
  }

  // Returns a pointer into layout.boxes, which stays valid because layout is const and outlives
  // the lambda. A key without a box gives null, and the loop below drops that link.
  auto box_of = [&](const std::string& key) -> const MixGraphBox* {
    for (const MixGraphBox& box : layout.boxes)
      if (box.key == key) return &box;
    return nullptr;
  };
  for (const MixGraphLink& link : layout.links) {
    const MixGraphBox* from = box_of(link.from);
    const MixGraphBox* to = box_of(link.to);
    if (!from || !to) continue;
    const ChildRect& f = from->rect;
    const ChildRect& t = to->rect;
    float sx, sy, ex, ey;
    // Tops less than 4 apart count as one row. With from at left 0 and width 100, and to at left
    // 160, the line runs from 100 to 160. Boxes in different rows are joined from the bottom
    // centre of from to the top centre of to.
    if (std::fabs(f.top - t.top) < 4) {
      // Side by side, from the facing sides.
      sy = f.top + f.height / 2;
      ey = t.top + t.height / 2;
      if (t.left > f.left) {
        sx = f.left + f.width;
        ex = t.left;
      } else {
        sx = f.left;
        ex = t.left + t.width;
      }
    } else {
      sx = f.left + f.width / 2;
      sy = f.top + f.height;
      ex = t.left + t.width / 2;
      ey = t.top;
    }
    stroke_segment(ctx, sx, sy, ex, ey, 0xFF64748B, 1.8f);
    // The blue dot marks the start of the link and the larger green one its end, which gives the
    // line its direction without an arrowhead.
    fill_disc(ctx, sx, sy, 3, kBlue);
    fill_disc(ctx, ex, ey, 3.2f, kGreen);
  }

  // Boxes are painted after the links, so they cover whatever part of a line or dot falls inside
  // them.
  for (const MixGraphBox& box : layout.boxes) {
    const ChildRect& r = box.rect;
    const std::string& id = box.lines[0];
    // The selection may hold either the box key or the id in its first line, so both are compared.
    const bool selected = model->selected && (*model->selected == box.key || *model->selected == id);
    const RoundedRect body = rr(r.left, r.top, r.left + r.width, r.top + r.height, 6);
    ctx.fill_rrect(body, box.submodel ? 0xFF231B3E : kPanel);
    // One outline per box: selection wins over the marker, and the marker over the box's own
    // colour.
    if (selected)
      ctx.stroke_rrect(body, 2, kGreen);
    else if (box.marker)
      ctx.stroke_rrect(body, 2, kOrange);
    else
      ctx.stroke_rrect(body, 1.2f, box.color);
    ctx.fill_rect(Rect{r.left + 1, r.top + 1, r.left + r.width - 1, r.top + 5}, box.color);
    draw_fitted_text(ctx, box.lines[1], 11, r.left + 7, r.top + 10, r.width - 12, kMain);
    draw_fitted_text(ctx, box.lines[2], 9.5f, r.left + 7, r.top + 29, r.width - 12, kMuted);
    // Counts how often this id occurs in a list, so repeated entries add up. Two cuts and one
    // patch read "C:2 B:0 W:1"; a box with none of the three gets no label.
    const auto count = [&](const std::vector<std::string>& ids) { return std::count(ids.begin(), ids.end(), id); };
    const auto cuts = count(model->cuts), boosts = count(model->boosts), patches = count(model->patches);
    if (cuts + boosts + patches != 0)
      draw_ui_text(ctx,
                   "C:" + std::to_string(cuts) + " B:" + std::to_string(boosts) + " W:" + std::to_string(patches),
                   9, r.left + 7, r.top + r.height - 12, 0xFFF472B6);
  }

  draw_ui_text(ctx,
               "节点: " + std::to_string(model->nodes.size()) +
                   "  连线: " + std::to_string(model->edges.size()) +
                   "  SubModel: " + std::to_string(model->groups.size()) +
                   "  |  点击节点选中 · 点击 SubModel 折叠/展开（数值零误差）",
               10, b.x + 10, b.bottom - 18, kMuted);
  ctx.restore();
}

// ---- fork tree ---------------------------------------------------------------------------------

void draw_fork_tree(DrawContext& ctx, const FaceBox& b, const AiModelState* model,
                    const std::string& tag) {
  if (!open_frame(ctx, b, "AIObserver · 实验分叉树（不可变 RecipeRevision DAG）[" + tag + "]",
                  model && !model->revisions.empty(),
                  "尚未产生修订版本（初始化模型、塑形、插节点或授权 Remix 后自动生成分叉树）"))
    return;
  // The layout is given the number of revisions, and card.revision is the index back into that
  // list. A card's position therefore need not match its place in the vector.
  for (const ForkCard& card : revision_rows_layout(b.x, b.y, b.w, b.h, model->revisions.size())) {
    const AiRevision& rev = model->revisions[card.revision];
    const bool selected = model->selected && *model->selected == rev.id;
    const RoundedRect body = rr(card.x, card.y, card.x + card.w, card.y + card.h, 6);
    ctx.fill_rrect(body, kPanel);
    // HEAD and selection both thicken the border, but the HEAD colour wins when a revision is
    // both.
    ctx.stroke_rrect(body, rev.head || selected ? 2 : 1,
                     rev.head   ? kGreen
                     : selected ? kBlue
                                : 0xFF2B3A55);
    const std::string heading = rev.id + (rev.head ? " [HEAD]" : "") + "  ← " +
                                rev.parent.value_or("root") +
                                "   |  参数量: " + std::to_string(rev.parameters);
    draw_ui_text(ctx, heading, 11, card.x + 10, card.y + 7, rev.head ? kGreen : kMain);
    // The placeholder stays unless validation_state is 1. The loss is added only when has_loss is
    // set, so an accuracy can appear without one.
    std::string metric = "未测 Validation";
    if (rev.validation_state == 1) {
      metric = "Val Acc " + fmt_fixed(rev.val_accuracy * 100, 1) + "%";
      if (rev.has_loss) metric += " · Loss " + fmt_fixed(rev.loss, 3);
    }
    const float mw = measure_ui_text(ctx, metric, 10.5f);
    // Right-aligned with a margin of 10: on a card 200 wide, a text of 150 starts at 40. The
    // maximum stops a longer text from starting left of the card's inner margin.
    draw_ui_text(ctx, metric, 10.5f, std::max(card.x + card.w - 10 - mw, card.x + 10), card.y + 7,
                 kAmber);
    draw_ui_text(ctx, "摘要: " + rev.summary, 10, card.x + 10, card.y + 26, kMuted);
  }
  draw_ui_text(ctx,
               "共 " + std::to_string(model->revisions.size()) +
                   " 个不可变修订版本  |  点击版本卡片可切换 HEAD（自动还原对应基线权重）",
               10, b.x + 10, b.bottom - 18, kMuted);
  ctx.restore();
}

// ---- digit pad ---------------------------------------------------------------------------------

void draw_digit_pad(DrawContext& ctx, const FaceBox& b, const AiModelState* model,
                    const std::string& tag) {
  // The content flag is true, so the frame stays open and the result needs no test. The pad is
  // drawn even without a model, which is why the uses of model below check it first.
  open_frame(ctx, b, "AIObserver · 28×28 手写数字画板与实时推理 [" + tag + "]", true, {});
  const auto [px, py, side] = digit_pad_layout(b.x, b.y, b.w, b.h);
  const float cell = side / 28;
  ctx.fill_rect(Rect{px, py, px + side, py + side}, 0xFF060911);
  // 784 is 28 × 28, stored row by row. A buffer of another size would be indexed wrongly or past
  // its end, so the field is then left dark.
  if (model && model->pad.size() == 784)
    for (int r = 0; r < 28; ++r)
      for (int k = 0; k < 28; ++k) {
        const float v = model->pad[static_cast<size_t>(28 * r + k)];
        if (!(v > 0.02f)) continue;  // NaN draws nothing
        // A value of 0.5 gives 128 and so the grey 0x808080. Capping at 1 keeps g within one byte;
        // a larger value would spill into the neighbouring channel once shifted.
        const auto g = static_cast<ArgbColor>(std::round(255 * std::min(v, 1.0f)));
        const float cx = px + cell * static_cast<float>(k), cy = py + cell * static_cast<float>(r);
        ctx.fill_rect(Rect{cx, cy, cx + cell, cy + cell}, 0xFF000000u | g << 16 | g << 8 | g);
      }
  ctx.stroke_rrect(rr(px, py, px + side, py + side, 0), 1.5f, kBlue);
  const float x = px + side + 16;
  const std::string predicted = model && !model->predicted.empty() ? model->predicted : "待识别";
  std::string line = "预测：" + predicted;
  if (model && model->true_label && !model->true_label->empty())
    line += "  (真实标签: " + *model->true_label + ")";
  // In a small view the line would run past the frame: it takes a smaller size, down to 10.
  const float room = b.right - x - 8;
  float size = 14;
  while (size > 10 && measure_ui_text(ctx, line, size) > room) size -= 1;
  // The offset makes up for a reduced size: at 10 the line starts 2 lower, which keeps it roughly
  // centred where the size 14 text would be.
  draw_ui_text(ctx, line, size, x, py + (14 - size) / 2, kGreen);
  if (model && !model->predictions.empty()) {
    const size_t n = model->predictions.size();
    // The branch guarantees that n is not zero. With side 280 and ten predictions, 252 / 10 = 25.2
    // is limited to 22; with many predictions the rows stop shrinking at 14.
    const float rh = std::clamp((side - 28) / static_cast<float>(n), 14.0f, 22.0f);
    // The 72 taken off covers the label column of 26 before the bar and the percentage after it.
    // With 300 units from x to the right edge, the bar is 300 - 12 - 72 = 216 long; it does not go
    // below 30.
    const float len = std::max(std::max(b.right - x - 12, 80.0f) - 72, 30.0f);
    const float bar = x + 26;
    for (size_t i = 0; i < n; ++i) {
      const AiPrediction& p = model->predictions[i];
      const float t = py + 26 + rh * static_cast<float>(i);
      const bool hit = p.label == model->predicted;
      draw_ui_text(ctx, p.label, 11, x, t, hit ? kGreen : kMain);
      ctx.fill_rrect(rr(bar, t + 3, bar + len, t + 12, 3), kPanel);
      // The probability is limited to 0 to 1 so the fill stays within its track, and a minimum of
      // 2 keeps a near-zero one visible. A fill that is not finite is skipped, leaving the empty
      // track.
      const float fill = std::max(len * std::clamp(p.probability, 0.0f, 1.0f), 2.0f);
      if (std::isfinite(fill))
        ctx.fill_rrect(rr(bar, t + 3, bar + fill, t + 12, 3), hit ? kGreen : kBlue);
      draw_ui_text(ctx, pct(p.probability), 10, bar + len + 6, t + 1, kMuted);
    }
  } else {
    draw_ui_text(
        ctx, "左键在左侧黑框中手写数字\n松手即刻推理并点亮 3D 神经元\n也可点【抽真实手写样本】测试",
        11, x, py + 32, kMuted);
  }
  draw_ui_text(ctx, "左键拖动书写 · 松手自动识别 · 同步驱动上方 3D 神经元实时激活", 10, b.x + 10,
               b.bottom - 18, kMuted);
  ctx.restore();
}

// ---- training curves ---------------------------------------------------------------------------

void draw_loss_curves(DrawContext& ctx, const FaceBox& b, const AiModelState* model,
                      const std::string& tag) {
  if (!open_frame(ctx, b, "AIObserver · 2D 训练/验证曲线 [" + tag + "]",
                  model && !model->history.empty(),
                  "尚未开始训练（仅绘制真实 Train/Val 曲线，绝无模拟动画）"))
    return;
  const auto& hist = model->history;
  // back() needs a non-empty history, which the guard above ensures.
  const AiHistoryEntry& last = hist.back();
  const std::string summary = "Ep " + std::to_string(last.epoch) + "  |  Train " +
                              fmt_fixed(last.train_loss, 3) + "  |  Val " +
                              fmt_fixed(last.val_loss, 3) + "  |  Val Acc " +
                              fmt_fixed(last.val_accuracy * 100, 1) + "%";
  const float sw = measure_ui_text(ctx, summary, 11.5f);
  draw_ui_text(ctx, summary, 11.5f, std::max(b.x + 10, b.right - sw - 10), b.y + 8, kGreen);
  // The plot leaves 44 on the left for loss labels and 42 on the right for percentages, with 32
  // above for the title and 26 below for the legend. A box 400 wide gives a plot of 314.
  const float lp = b.x + 44, tp = b.y + 32, w = std::max(b.w - 86, 40.0f),
              h = std::max(b.h - 58, 30.0f);
  ctx.fill_rrect(rr(lp, tp, lp + w, tp + h, 4), kPanel);
  // The floor of 0.5 keeps the scale at 0.55 or more, so it cannot be zero, and very small losses
  // are not stretched to the full height.
  float top = 0.5f;
  for (const AiHistoryEntry& e : hist) {
    if (e.train_loss > top) top = e.train_loss;  // NaN is passed over
    if (e.val_loss > top) top = e.val_loss;
  }
  // Ten percent of headroom above the highest loss: a maximum of 2.0 gives a scale of 2.2.
  const float scale = 1.1f * top;
  // Each grid line serves two axes, loss on the left and accuracy on the right, counted from the
  // top. With a scale of 2.2, k = 0 is labelled 2.20 and 100%, k = 2 is 1.10 and 50%, and k = 4 is
  // 0.00 and 0%.
  for (int k = 0; k <= 4; ++k) {
    const float t = static_cast<float>(k) / 4, yk = tp + h * t;
    stroke_segment(ctx, lp, yk, lp + w, yk, 0xFF1F2C45, 1);
    draw_ui_text(ctx, fmt_fixed(scale * (1 - t), 2), 10, b.x + 6, yk - 6, kMuted);
    draw_ui_text(ctx, fmt_shortest((1 - t) * 100) + "%", 10, lp + w + 6, yk - 6, kGreen);
  }
  const size_t n = hist.size();
  std::vector<ScreenPoint> train, val, acc;
  for (size_t i = 0; i < n; ++i) {
    const float px = chart_x(i, n, lp, w);
    train.push_back({px, chart_y(hist[i].train_loss, scale, tp, h)});
    val.push_back({px, chart_y(hist[i].val_loss, scale, tp, h)});
    // Accuracy is a fraction and uses a scale of 1, so it is read against the right axis, not the
    // loss axis.
    acc.push_back({px, chart_y(hist[i].val_accuracy, 1, tp, h)});
  }
  // Later curves lie on top where they cross, so accuracy covers both losses.
  polyline_with_dots(ctx, train, kBlue);
  polyline_with_dots(ctx, val, kAmber);
  polyline_with_dots(ctx, acc, kGreen);
  const std::pair<const char*, ArgbColor> legend[3] = {
      {"Train Loss", kBlue}, {"Val Loss", kAmber}, {"Val Acc %", kGreen}};
  const float offsets[3] = {0, 88, 168};
  for (int i = 0; i < 3; ++i) {
    fill_disc(ctx, lp + offsets[i] + 4, b.bottom - 12, 3.5f, legend[i].second);
    draw_ui_text(ctx, legend[i].first, 10.5f, lp + offsets[i] + 12, b.bottom - 18, kMain);
  }
  ctx.restore();
}

// ---- layer activations -------------------------------------------------------------------------

void draw_activations(DrawContext& ctx, const FaceBox& b, const AiModelState* model,
                      const std::string& tag) {
  if (!open_frame(ctx, b, "AIObserver · 2D 层级激活 Trace [" + tag + "]",
                  model && !model->traces.empty(),
                  "尚未采集层激活 Trace（请先训练或运行一次 Taste 实验）"))
    return;
  // Starting at 1 rules out a division by zero and keeps layers whose norms are all below 1 from
  // filling the track. A NaN norm fails the comparison and does not become the maximum.
  float q = 1;
  for (const AiLayerTrace& t : model->traces)
    if (t.l2 > q) q = t.l2;
  const size_t n = model->traces.size();
  // Five layers in a box 246 high get 200 / 5 = 40 each. Rows do not shrink below 24, so with many
  // layers the last ones are cut by the frame's clip.
  const float rh = std::clamp((b.h - 46) / static_cast<float>(n), 24.0f, 44.0f);
  // Three columns: names in the first 104 units, then the bar, then the figures. A width of 600
  // gives a bar of 320 and puts the figures at 434.
  const float bar = b.x + 104, len = std::max(b.w - 280, 60.0f), stats = bar + len + 10;
  float t = b.y + 36;
  for (const AiLayerTrace& layer : model->traces) {
    const bool selected = model->selected && *model->selected == layer.name;
    // An intervened layer keeps its orange name and bar even when it is selected.
    if (layer.intervened)
      draw_ui_text(ctx, layer.name + " [干预]", 11.5f, b.x + 12, t + 4, kOrange);
    else
      draw_ui_text(ctx, layer.name + " (" + std::to_string(layer.index) + ")", 11.5f, b.x + 12,
                   t + 4, selected ? kGreen : kMain);
    ctx.fill_rrect(rr(bar, t + 5, bar + len, t + 17, 3), kPanel);
    // The length is relative to the largest norm: 5 against 10 on a track of 320 gives 160. At
    // least 2% of the track and 4 units are drawn. A NaN norm carries through to fill, and the
    // finite test then leaves the track empty.
    const float fill = std::max(len * std::min(std::max(layer.l2 / q, 0.02f), 1.0f), 4.0f);
    if (std::isfinite(fill))
      ctx.fill_rrect(rr(bar, t + 5, bar + fill, t + 17, 3), layer.intervened ? kOrange
                                                            : selected       ? kGreen
                                                                             : kBlue);
    draw_ui_text(ctx,
                 "μ=" + fmt_fixed(layer.mean, 2) + " σ=" + fmt_fixed(layer.stddev, 2) +
                     " L2=" + fmt_fixed(layer.l2, 1) + " 零=" + pct(layer.zero_fraction),
                 10.5f, stats, t + 4, kMuted);
    t += rh;
  }
  ctx.restore();
}

// ---- network view ------------------------------------------------------------------------------

void chip(DrawContext& ctx, float left, float width, float top, ArgbColor fill, ArgbColor border,
          std::string_view text, ArgbColor color, float min_pad) {
  const RoundedRect box = rr(left, top, left + width, top + 22, 4);
  ctx.fill_rrect(box, fill);
  ctx.stroke_rrect(box, 1, border);
  const float tw = measure_ui_text(ctx, text, 11);
  // Centres the text, but never starts it closer than min_pad to the left edge: a text of 100 in a
  // chip of 148 starts at 24. One that is too wide runs on to the right.
  draw_ui_text(ctx, text, 11, left + std::max((width - tw) / 2, min_pad), top + 4, color);
}

void draw_network(DrawContext& ctx, const FaceBox& b, const ControlNode& node,
                  const AiModelState* model, const std::string& tag) {
  // Three modes are told apart here: "off", "nodes_only", and any other text, which counts as the
  // full display.
  const std::string pm = prop_text_or_default(node, ctx.catalog, "propagation_mode");
  const bool off = pm == "off";
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  if (off) {
    ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFF0E1422);
    // The lower limit of 44 keeps the message below the chips, which end 30 under the top edge,
    // when the view is short.
    const float top = b.y + std::max(b.h / 2 - 24, 44.0f);
    auto centred = [&](const std::string& text, float size, float y, ArgbColor color) {
      const float tw = measure_ui_text(ctx, text, size);
      draw_ui_text(ctx, text, size, b.x + std::max((b.w - tw) / 2, 16.0f), y, color);
    };
    centred("3D 神经网络传递显示已关闭（省性能模式）", 14, top, kMain);
    centred(
        "已跳过 3D 网格构建与 GPU 渲染，训练与 2D 曲线全速运行 · 点击右上角按钮可随时切换【精简 / "
        "完整】",
        11.5f, top + 26, kMuted);
    if (model && !model->history.empty()) {
      const AiHistoryEntry& e = model->history.back();
      centred("当前遥测：Epoch " + std::to_string(e.epoch) + " · TrainLoss=" +
                  fmt_fixed(e.train_loss, 4) + " · ValLoss=" + fmt_fixed(e.val_loss, 4) +
                  " · ValAcc=" + fmt_fixed(e.val_accuracy * 100, 1) +
                  "% · 层数=" + std::to_string(model->traces.size()),
              11.5f, top + 50, kBlue);
    }
  } else if (auto it = ctx.form.views.neural_images.find(node.name);
             it != ctx.form.views.neural_images.end()) {
    // Nothing is rendered here: the picture is looked up under the control's name in the form's
    // view state. While there is no entry, the plain background below takes its place.
    draw_viewport_image(ctx, it->second, Rect{b.x, b.y, b.right, b.bottom});
  } else {
    ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom}, 0xFF121621);
  }
  // Stroked after the picture, which fills the same rectangle and would otherwise cover the
  // border.
  ctx.stroke_rrect(rr(b.x, b.y, b.right, b.bottom, 0), 1, 0xFF334155);
  // The labels of the frame the picture was rendered from, placed as a Scene3D places its own.
  if (!off)
    if (auto it = ctx.form.views.neural_overlays.find(node.name); it != ctx.form.views.neural_overlays.end())
      draw_scene_labels(ctx, it->second.labels.labels, it->second.labels.view_projection, it->second.eye,
                        Rect{b.x, b.y, b.right, b.bottom}, ctx.form.scene3d.clock);
  const float cw = std::clamp(b.w - 20, 80.0f, 148.0f), mode_left = b.right - cw - 8;
  if (off)
    chip(ctx, mode_left, cw, b.y + 8, 0xDC1E293B, 0xFF64748B, "○ 传递: 关闭·省性能", 0xFFCBD5E1, 6);
  else if (pm == "nodes_only")
    chip(ctx, mode_left, cw, b.y + 8, 0xDC451A03, kAmber, "◐ 传递: 精简·仅节点", 0xFFFDE68A, 6);
  else
    chip(ctx, mode_left, cw, b.y + 8, 0xDC064E3B, kGreen, "● 传递: 完整·节点+线", 0xFFA7F3D0, 6);
  // Places the 88-wide animation chip left of the mode chip with a gap of 6.
  const float toggle_left = b.x + b.w - cw - 8 - 88 - 6;
  // The chip is left out when the display is off or when too little room remains for the title. At
  // a width of 400 it starts at 150 and is shown; at 250 it would start at 0 and is dropped.
  const bool toggle = !off && toggle_left > b.x + 64;
  const bool animate = prop_bool(node, ctx.catalog, "animate_propagation");
  if (toggle) {
    if (animate)
      chip(ctx, toggle_left, 88, b.y + 8, 0xDC0C4A6E, kBlue, "▶ 动画: 开", 0xFFBAE6FD, 4);
    else
      chip(ctx, toggle_left, 88, b.y + 8, 0xDC1E293B, 0xFF64748B, "⏸ 动画: 关", 0xFFCBD5E1, 4);
  }
  const std::string selected = prop_text(node, "selected_node");
  std::string title = "AIObserver · 3D 真值网络 [" + tag + "]";
  if (!selected.empty()) title += " · 已选层: " + selected;
  // The title's backdrop may reach up to the leftmost chip position: the mode chip when off,
  // otherwise the place of the animation chip, whether or not that one is shown.
  const float avail = std::max((off ? mode_left : toggle_left) - b.x - 16, 60.0f);
  const float tw = measure_ui_text(ctx, title, 11.5f);
  ctx.fill_rrect(rr(b.x + 8, b.y + 8, b.x + 8 + std::min(avail, tw + 16), b.y + 30, 4), 0xC80F172A);
  draw_ui_text(ctx, title, 11.5f, b.x + 15, b.y + 12, kMain);
  // A view is enough because each branch assigns a string literal, which lives as long as the
  // program. The mode is tested before the animation flag, so the animation texts appear in full
  // mode only.
  std::string_view hint;
  if (off)
    hint = "省性能模式已开启 · 点击右上角按钮切换：关闭 → 完整（节点+连线）→ 精简（仅节点）";
  else if (pm == "nodes_only")
    hint =
        "精简模式（仅显示神经元层，已关闭密集传递连线） · 拖动旋转 · 滚轮缩放 · "
        "右上角切换档位/动画";
  else if (!animate)
    hint =
        "拖动旋转 · 滚轮缩放 · 点击选层  |  蓝→金=实测激活  橙=干预层  红=Cut  紫=Boost/Patch  "
        "绿=选中";
  else
    hint =
        "信号传递动画中（输入→隐藏→输出） · 拖动旋转 · 滚轮缩放 · "
        "点击右上角可关动画或切换省性能档位";
  const float hw = measure_ui_text(ctx, hint, 10.5f);
  // The backdrop follows the width of the hint but stops 8 units short of the right edge.
  ctx.fill_rrect(rr(b.x + 8, b.bottom - 26, b.x + 8 + std::min(hw + 14, b.w - 16), b.bottom - 6, 4),
                 0xB80F172A);
  draw_ui_text(ctx, hint, 10.5f, b.x + 14, b.bottom - 23, kMuted);
  ctx.restore();
}

}  // namespace

// An empty or unknown target falls back to the first model in the container, so the result is null
// only when there are no models. The pointer refers into the form's view state and must not be
// kept once that entry is removed.
const AiModelState* observed_ai_model(const FormState& form, std::string_view target) {
  const auto& models = form.views.ai_models;
  if (!target.empty())
    if (auto it = models.find(target); it != models.end()) return &it->second;
  return models.empty() ? nullptr : &models.begin()->second;
}

void draw_ai_model_card(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  const RoundedRect card = rr(b.x, b.y, b.right, b.bottom, 8);
  ctx.fill_rrect(card, 0xFF151B28);
  ctx.stroke_rrect(card, 1.5f, 0xFF3B82F6);
  const std::string type = prop_text(node, "model_type");
  const std::string backend = prop_text(node, "backend");
  draw_ui_text(ctx,
               "AIModel · " + (type.empty() ? std::string("MLP") : upper_ascii(type)) + " [" +
                   (backend.empty() ? std::string("native") : backend) + "]",
               13, b.x + 12, b.y + 12, kMain);
  std::string layers = prop_text(node, "hidden_layers");
  if (layers.empty()) layers = "16,64,16";
  std::string chain;
  // Splits at the commas and joins the pieces with arrows: "16,64,16" becomes "16 → 64 → 16".
  // Pieces are copied as they are, spaces included, and the last one is added before the loop
  // ends.
  for (size_t start = 0;;) {
    const size_t comma = layers.find(',', start);
    chain += layers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    chain += " → ";
    start = comma + 1;
  }
  draw_ui_text(ctx, "784 → " + chain + " → 9", 12, b.x + 12, b.y + 40, 0xFF60A5FA);
  const std::string status = prop_text(node, "status");
  draw_ui_text(ctx,
               "状态: " + (status.empty() ? std::string("idle") : status) + "  ·  " + node.name, 11,
               b.x + 12, b.y + 68, kMuted);
  ctx.restore();
}

// Resolves the model once and passes it on, possibly null, so each view handles a missing model
// itself. The tag shows the requested target even when observed_ai_model fell back to another
// model. An unrecognised view_mode ends in the network view.
void draw_ai_observer(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const ControlNode& node = c.node;
  const std::string target = prop_text(node, "target");
  const AiModelState* model = observed_ai_model(ctx.form, target);
  const std::string tag = target.empty() ? "auto" : target;
  const std::string mode = prop_text_or_default(node, ctx.catalog, "view_mode");
  if (mode == "mix_graph")
    draw_mix_graph(ctx, c.box, model, tag);
  else if (mode == "fork_tree")
    draw_fork_tree(ctx, c.box, model, tag);
  else if (mode == "digit_pad")
    draw_digit_pad(ctx, c.box, model, tag);
  else if (mode == "loss_2d")
    draw_loss_curves(ctx, c.box, model, tag);
  else if (mode == "activations_2d")
    draw_activations(ctx, c.box, model, tag);
  else
    draw_network(ctx, c.box, node, model, tag);
}

}  // namespace vesk_ui
