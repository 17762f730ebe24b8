// The label overlay of a Scene3D picture: plain labels at their projected anchors, and callout
// cards placed around theirs by a bounded search over candidate offsets (costs for distance,
// side, crossings and covered anchors), untangled by swapping cards whose leaders cross, then
// painted with leader lines, anchor dots and accent strips.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "vesk-text/text.h"
#include "vesk-ui/scene3d.h"

namespace vesk_ui {

using vesk3d::Vec4;
using vesk_render::CanvasPaint;
using vesk_render::Rect;
using vesk_render::RoundedRect;

namespace {

// Passing either limit does not by itself drop a label. Later cards are searched with fewer
// offsets and without the crossing costs, and untangling stops.
constexpr uint64_t kMaxEvaluations = 80000;
constexpr uint64_t kMaxPlacementMicros = 1500;
constexpr Vec4 kDefaultAccent{0.24f, 0.82f, 0.78f, 1};

struct Box {
  float l = 0, t = 0, r = 0, b = 0;
};
struct Seg {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box grown(const Box& b, float d) { return {b.l - d, b.t - d, b.r + d, b.b + d}; }
// The comparisons are strict, so boxes that merely share an edge do not overlap.
bool overlaps(const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }
// Closer than 6: the box grown by 6 overlaps the other.
bool too_close(const Box& a, const Box& b) { return overlaps(grown(a, 6), b); }

// Scales the colour's own alpha by the distance fade, whereas with_alpha replaces it. Callers that
// need both set the alpha first and fade afterwards.
ArgbColor argb_faded(Vec4 c, float alpha) {
  c[3] *= alpha;
  return color_to_argb(c);
}
Vec4 with_alpha(Vec4 c, float a) {
  c[3] = a;
  return c;
}

float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// The end points of each segment lie strictly on opposite sides of the other's line.
bool segments_cross(const Seg& p, const Seg& q) {
  // Leaders that touch, run parallel or end at the same anchor give a product near zero and do not
  // count as crossing.
  constexpr float kTol = 0.001f;
  auto opposite = [&](const Seg& s, const Seg& o) {
    const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const float c1 = cross(dx, dy, o.x0 - s.x0, o.y0 - s.y0);
    const float c2 = cross(dx, dy, o.x1 - s.x0, o.y1 - s.y0);
    return (c1 > kTol && c2 < -kTol) || (c1 < -kTol && c2 > kTol);
  };
  return opposite(p, q) && opposite(q, p);
}

// The segment keeps a non-empty part inside the box shrunk by 2 (parametric clipping).
bool passes_through(const Seg& s, const Box& box) {
  // The shrink lets a leader graze a card's edge without a penalty. A box no more than 4 wide or
  // high has no inside left and reports false.
  const Box in{box.l + 2, box.t + 2, box.r - 2, box.b - 2};
  if (!(in.l < in.r && in.t < in.b)) return false;
  float t0 = 0, t1 = 1;
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  // Each call cuts the range t0..t1 at one edge; a negative p means the segment is entering, a
  // positive one that it is leaving. From x = 0 to 10 with the left edge at 4, p = -10 and q = -4,
  // so t0 becomes 0.4. With p zero the segment runs parallel to the edge, and the sign of q tells
  // whether it lies inside.
  auto clip = [&](float p, float q) {
    if (p == 0) return q >= 0;
    const float r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!clip(-dx, s.x0 - in.l) || !clip(dx, in.r - s.x0) || !clip(-dy, s.y0 - in.t) || !clip(dy, in.b - s.y0))
    return false;
  return t0 < t1;
}

// std::clamp is undefined when the upper bound is below the lower. That happens for a card wider
// than the view: 120 in a view of 100 gives bounds 8 and -28, and the card is pinned at 8.
float clamp_hi(float v, float lo, float hi) { return std::clamp(v, lo, std::max(hi, lo)); }

// Where the leader meets the card: the bottom or top edge, or the nearer side.
std::pair<float, float> attachment(float ax, float ay, float x, float y, float w, float h) {
  // The inset of 10 keeps the leader off the rounded corners. A card at (100, 50) sized 80 by 30
  // with its anchor at (90, 120) is met at (110, 80).
  if (ay >= y + h) return {clamp_hi(ax, x + 10, x + w - 10), y + h};
  if (ay <= y) return {clamp_hi(ax, x + 10, x + w - 10), y};
  // Reached only when the anchor's height lies strictly between the card's top and bottom.
  return {ax < x + w / 2 ? x : x + w, clamp_hi(ay, y + 6, y + h - 6)};
}

// A callout measured and ready to be placed. The label index leads back to the input span, because
// the cards are sorted later, and the text buffers are kept so that painting reuses the measured
// text.
struct Card {
  size_t label = 0;
  float ax = 0, ay = 0, alpha = 1;
  int32_t priority = 0;
  float w = 0, h = 0, leader = 0;
  bool avoid = false;
  vesk_text::TextBuffer title;
  std::optional<vesk_text::TextBuffer> subtitle;
  float title_height = 0;
};

// A card's chosen position with the point (px, py) where its leader starts. That point depends on
// x and y, so whoever moves the card must compute it again with attachment.
struct Placed {
  size_t card = 0;  // index into the sorted cards
  float x = 0, y = 0, w = 0, h = 0, px = 0, py = 0;
  Box box() const { return {x, y, x + w, y + h}; }
};

// Counts the placement work and times it from construction, which happens after the labels have
// been projected and measured, so that part is not charged.
class Budget {
 public:
  explicit Budget(const MicrosClock& clock) : clock_(clock), start_(now()) {}
  void count(uint64_t n = 1) { evaluations_ += n; }
  // The subtraction is unsigned, so a supplied clock must not run backwards: the difference would
  // wrap to a huge value and read as spent.
  bool spent() const { return evaluations_ > kMaxEvaluations || now() - start_ > kMaxPlacementMicros; }
  uint64_t evaluations() const { return evaluations_; }

 private:
  uint64_t now() const {
    if (clock_) return clock_();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  // Held by reference, so the clock must outlive the budget. It has to stay declared before
  // start_, whose initializer already calls now(), as members are initialized in declaration
  // order.
  const MicrosClock& clock_;
  uint64_t start_ = 0;
  uint64_t evaluations_ = 0;
};

CanvasPaint paint_of(ArgbColor c, float stroke_width = 0) {
  CanvasPaint p;
  p.color = c;
  // A width of zero means a filled shape rather than an outline.
  if (stroke_width > 0) {
    p.stroke = true;
    p.stroke_width = stroke_width;
    p.line_cap = 1;
  }
  return p;
}

}  // namespace

// Projects and measures the labels, places the callout cards in priority order, untangles them,
// then paints. Plain labels are painted during the first pass, so they end up beneath all leaders
// and cards. The returned boxes cover only the placed callouts that have a name.
std::vector<CalloutBox> draw_scene_labels(DrawContext& ctx, std::span<const vesk3d::FrameLabel> labels,
                                          const vesk3d::Mat4& m, std::optional<vesk3d::Vec3> eye, const Rect& rect,
                                          const MicrosClock& clock, SceneLabelStats* stats) {
  std::vector<CalloutBox> boxes;
  const float left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const float width = right - left, height = bottom - top;
  ctx.save();
  ctx.clip_rect(rect, false);
  std::vector<Box> occupied;
  std::vector<Card> cards;

  for (size_t i = 0; i < labels.size(); ++i) {
    const vesk3d::FrameLabel& label = labels[i];
    if (label.text.empty()) continue;
    const Vec4 clip = vesk3d::mat4_mul_vec4(m, {label.anchor[0], label.anchor[1], label.anchor[2], 1});
    // Drops anchors at or behind the camera, where the division below would mirror or blow up the
    // position. Written as a negation so that NaN is dropped too.
    if (!(clip[3] > 1e-6f)) continue;
    // Without an eye position the clip w serves as the distance for the fade.
    float d = clip[3];
    if (eye) {
      const float dx = label.anchor[0] - (*eye)[0], dy = label.anchor[1] - (*eye)[1], dz = label.anchor[2] - (*eye)[2];
      d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    float a = 1;
    if (const float max_d = label.layout[1]; max_d > 0) {
      if (d >= max_d) continue;
      // The fade covers the last 22 percent of the range. With a limit of 10 it starts at 7.8, and
      // a label 8.9 away gets an alpha of 0.5.
      const float start = 0.78f * max_d;
      if (d > start) {
        a = 1 - (d - start) / std::max(max_d - start, 1e-4f);
        if (a <= 0.02f) continue;
      }
    }
    // Maps -1..1 to the rectangle. Clip y points up and screen y down, hence 1 minus the value in
    // the next line.
    const float sx = (clip[0] / clip[3] + 1) * 0.5f * width + left;
    const float sy = (1 - clip[1] / clip[3]) * 0.5f * height + top;
    if (label.options[0] == 0) {
      const vesk_text::TextBuffer text =
          vesk_text::make_ui_text_buffer(ctx.text.engine, label.text, label.size, std::nullopt, std::nullopt);
      const float tw = vesk_text::text_buffer_width(text), th = vesk_text::text_buffer_height(text);
      const float x = std::round(sx - tw / 2), y = std::round(sy - th / 2);
      const RoundedRect back{x - 5, y - 2, x + tw + 5, y + th + 2, 4, 4};
      if (label.background) {
        ctx.draw_rrect(back, paint_of(argb_faded(*label.background, a)));
        // Only a plain label with a background reserves room; cards may cover one that is bare
        // text.
        occupied.push_back({back.left, back.top, back.right, back.bottom});
      }
      if (label.border) ctx.draw_rrect(back, paint_of(argb_faded(*label.border, a), 1));
      ctx.draw_text(text, x, y, argb_faded(label.color, a));
      continue;
    }
    // An anchor slightly outside the view still gets its card, so a callout does not vanish the
    // moment its anchor crosses the edge.
    if (sx < left - 24 || sx > right + 24 || sy < top - 24 || sy > bottom + 24) continue;
    Card c;
    c.label = i;
    c.ax = sx;
    c.ay = sy;
    c.alpha = a;
    c.priority = label.priority;
    c.avoid = label.options[1] != 0;
    c.title = vesk_text::make_ui_text_buffer(ctx.text.engine, label.text, label.size, std::nullopt, std::nullopt);
    c.title_height = vesk_text::text_buffer_height(c.title);
    float text_w = vesk_text::text_buffer_width(c.title);
    if (label.subtitle && !label.subtitle->empty()) {
      c.subtitle = vesk_text::make_ui_text_buffer(ctx.text.engine, *label.subtitle, std::max(0.85f * label.size, 10.0f),
                                                  std::nullopt, std::nullopt);
      text_w = std::max(text_w, vesk_text::text_buffer_width(*c.subtitle));
      // The 12 is a margin of 6 above and below and the 3 is the gap between the lines; the
      // painting loop uses the same offsets, so they must change together.
      c.h = std::ceil(c.title_height + 3 + vesk_text::text_buffer_height(*c.subtitle) + 12);
    } else {
      c.h = std::ceil(c.title_height + 12);
    }
    // Text starts 12 from the left edge, past the accent strip, which leaves 10 on the right.
    c.w = std::ceil(text_w + 22);
    c.leader = std::max(label.layout[0], 16.0f);
    cards.push_back(std::move(c));
  }
  // From here on the list also receives card boxes. Untangling can make those stale, so it checks
  // only this leading part and takes the cards' current boxes from placed.
  const size_t plain_boxes = occupied.size();

  // Higher priority is placed first and so gets the better spot; ties go from top to bottom, then
  // left to right. The label index settles equal anchors, which keeps the order the same for the
  // same input.
  std::stable_sort(cards.begin(), cards.end(), [](const Card& p, const Card& q) {
    if (p.priority != q.priority) return p.priority > q.priority;
    if (p.ay != q.ay) return p.ay < q.ay;
    if (p.ax != q.ax) return p.ax < q.ax;
    return p.label < q.label;
  });

  Budget budget(clock);
  std::vector<Placed> placed;
  auto leader_of = [&](const Placed& p) { return Seg{p.px, p.py, cards[p.card].ax, cards[p.card].ay}; };
  for (size_t ci = 0; ci < cards.size(); ++ci) {
    const Card& c = cards[ci];
    // Read once per card, so a single search does not mix the full and the reduced cost rules.
    const bool spent = budget.spent();
    const float w = c.w, h = c.h, g = std::clamp(c.leader, 16.0f, 48.0f), X = 0.5f * h + g;
    // A card that does not avoid others goes straight above its anchor, shifted only to stay in
    // view, and may overlap earlier ones. It still reserves its box, so later avoiding cards keep
    // clear of it.
    if (!c.avoid) {
      Placed p{ci, std::round(clamp_hi(c.ax - w / 2, left + 8, right - w - 8)),
               std::round(clamp_hi(c.ay - g - h, top + 8, bottom - h - 8)), w, h, 0, 0};
      std::tie(p.px, p.py) = attachment(c.ax, c.ay, p.x, p.y, w, h);
      occupied.push_back(p.box());
      placed.push_back(p);
      continue;
    }
    static constexpr float kWide[] = {0, -32, 32, -68, 68, -108, 108, -152, 152};
    static constexpr float kNarrow[] = {0, -48, 48, -104, 104};
    // Offsets from the anchor to the card's centre: four rows above, one beside, two below. With h
    // = 40 and g = 20 they are -40, -79.2, -119.2, -159.2, 0, 40 and 83.2, so the first leaves the
    // card's bottom edge 20 above the anchor.
    const float rows[] = {-X, -(1.48f * h + g), -(2.48f * h + g), -(3.48f * h + g), 0, X, X + 1.08f * h};
    std::optional<Placed> best;
    float best_cost = INFINITY;
    for (const float dy : rows) {
      std::vector<float> dxs;
      // Beside the anchor only two places make sense, each leaving a gap of 18 between anchor and
      // card.
      if (dy == 0) dxs = {-(0.5f * w + 18), 0.5f * w + 18};
      else if (spent) dxs.assign(std::begin(kNarrow), std::end(kNarrow));
      else dxs.assign(std::begin(kWide), std::end(kWide));
      for (const float dx : dxs) {
        // Counted before the rejections below, so candidates out of view or on occupied ground use
        // up budget as well.
        budget.count();
        Placed p{ci, std::round(c.ax + dx - w / 2), std::round(c.ay + dy - h / 2), w, h, 0, 0};
        if (p.x < left + 8 || p.y < top + 8 || p.x + w > right - 8 || p.y + h > bottom - 8) continue;
        const Box b = p.box();
        if (std::any_of(occupied.begin(), occupied.end(), [&](const Box& o) { return too_close(b, o); })) continue;
        std::tie(p.px, p.py) = attachment(c.ax, c.ay, p.x, p.y, w, h);
        const float len = std::hypot(p.px - c.ax, p.py - c.ay);
        // Above is preferred. With dx = 32 and a leader of 20 the cost is 24 + 27 = 51; the same
        // card below its anchor would cost 311.
        float cost = 0.75f * std::fabs(dx) + 1.35f * len + (dy < 0 ? 0.0f : dy == 0 ? 160.0f : 260.0f);
        // The penalties that follow can only raise the cost, so a candidate already no better than
        // the best is dropped before the loops over other cards.
        if (!(cost < best_cost)) continue;
        if (!spent) {
          const Seg mine{p.px, p.py, c.ax, c.ay};
          for (const Placed& q : placed) {
            const Seg theirs = leader_of(q);
            if (segments_cross(mine, theirs)) cost += 240;
            if (passes_through(mine, q.box())) cost += 150;
            if (passes_through(theirs, b)) cost += 150;
          }
          const Box near = grown(b, 4);
          // Looks at the anchors of all cards, including those not yet placed, so that an early
          // card does not cover a point a later one has to show.
          for (size_t k = 0; k < cards.size(); ++k)
            if (k != ci && cards[k].ax > near.l && cards[k].ax < near.r && cards[k].ay > near.t &&
                cards[k].ay < near.b)
              cost += 80;
        }
        if (cost < best_cost) {
          best_cost = cost;
          best = p;
        }
      }
    }
    // With no free place in view the card is left out entirely: no leader, no dot and no returned
    // box.
    if (!best) continue;
    occupied.push_back(best->box());
    placed.push_back(*best);
  }

  // Untangling: swap two cards whose leaders cross when that shortens and uncrosses them.
  auto crossings = [&](size_t i, size_t j, const Seg& li, const Seg& lj) {
    // Counts the crossing of the pair itself plus those with every other leader. The pair is
    // skipped in the loop because its leaders are passed in, either current or proposed.
    int n = segments_cross(li, lj) ? 1 : 0;
    for (size_t k = 0; k < placed.size(); ++k) {
      if (k == i || k == j) continue;
      const Seg lk = leader_of(placed[k]);
      n += segments_cross(li, lk) + segments_cross(lj, lk);
    }
    return n;
  };
  for (int pass = 0; pass < 3 && !budget.spent(); ++pass) {
    bool changed = false;
    for (size_t i = 0; i < placed.size() && !budget.spent(); ++i)
      for (size_t j = i + 1; j < placed.size(); ++j) {
        Placed& pi = placed[i];
        Placed& pj = placed[j];
        const Card& ci = cards[pi.card];
        const Card& cj = cards[pj.card];
        // A card that does not avoid others keeps its fixed place, so both cards must be movable.
        if (!ci.avoid || !cj.avoid) continue;
        budget.count();
        const Seg li = leader_of(pi), lj = leader_of(pj);
        if (!segments_cross(li, lj)) continue;
        // Centres one card on the other's middle, since their sizes may differ. The copy still
        // holds the old leader start, which is replaced further down once the swap proves free.
        auto moved = [&](const Placed& self, const Placed& other) {
          Placed n = self;
          const float cx = other.x + other.w / 2, cy = other.y + other.h / 2;
          n.x = std::round(clamp_hi(cx - self.w / 2, left + 8, right - self.w - 8));
          n.y = std::round(clamp_hi(cy - self.h / 2, top + 8, bottom - self.h - 8));
          return n;
        };
        Placed ni = moved(pi, pj), nj = moved(pj, pi);
        const Box bi = ni.box(), bj = nj.box();
        if (too_close(bi, bj)) continue;
        bool blocked = false;
        for (size_t k = 0; k < plain_boxes && !blocked; ++k)
          blocked = too_close(bi, occupied[k]) || too_close(bj, occupied[k]);
        for (size_t k = 0; k < placed.size() && !blocked; ++k)
          if (k != i && k != j) blocked = too_close(bi, placed[k].box()) || too_close(bj, placed[k].box());
        if (blocked) continue;
        std::tie(ni.px, ni.py) = attachment(ci.ax, ci.ay, ni.x, ni.y, ni.w, ni.h);
        std::tie(nj.px, nj.py) = attachment(cj.ax, cj.ay, nj.x, nj.y, nj.w, nj.h);
        // One crossing weighs as much as 240 of leader length, so a swap that removes a crossing
        // may lengthen the leaders somewhat.
        auto cost = [&](const Placed& a, const Placed& b) {
          const Seg la = leader_of(a), lb = leader_of(b);
          return 240.0f * static_cast<float>(crossings(i, j, la, lb)) + std::hypot(la.x1 - la.x0, la.y1 - la.y0) +
                 std::hypot(lb.x1 - lb.x0, lb.y1 - lb.y0);
        };
        // Requiring a gain above 1 stops two cards from trading places back and forth over
        // rounding differences.
        if (cost(pi, pj) - cost(ni, nj) > 1) {
          pi = ni;
          pj = nj;
          changed = true;
        }
      }
    if (!changed) break;
  }

  // Leaders and anchor dots under every card, then the cards.
  for (const Placed& p : placed) {
    const Card& c = cards[p.card];
    const vesk3d::FrameLabel& label = labels[c.label];
    const Vec4 accent = label.accent.value_or(kDefaultAccent);
    const float a = c.alpha;
    // A wide dark line under the thin accent line keeps the leader visible on bright pictures. All
    // leaders are painted before any card, so none runs across another card's text.
    ctx.stroke_line(p.px, p.py, c.ax, c.ay, paint_of(argb_faded({0.02f, 0.04f, 0.07f, 0.55f}, a), 3));
    ctx.stroke_line(p.px, p.py, c.ax, c.ay, paint_of(argb_faded(with_alpha(accent, 0.82f), a), 1.35f));
    ctx.draw_circle(c.ax, c.ay, 5.5f, paint_of(argb_faded(with_alpha(accent, 0.28f), a)));
    ctx.draw_circle(c.ax, c.ay, 3.2f, paint_of(argb_faded(with_alpha(accent, 0.92f), a)));
    ctx.draw_circle(c.ax, c.ay, 1.6f, paint_of(argb_faded({0.97f, 0.99f, 1.0f, 0.98f}, a)));
  }
  for (const Placed& p : placed) {
    const Card& c = cards[p.card];
    const vesk3d::FrameLabel& label = labels[c.label];
    const Vec4 accent = label.accent.value_or(kDefaultAccent);
    const float a = c.alpha, x = p.x, y = p.y, w = p.w, h = p.h;
    // The shadow, offset by 1 and 3, has to come before the body that covers most of it.
    ctx.draw_rrect({x + 1, y + 3, x + 1 + w, y + 3 + h, 6, 6}, paint_of(argb_faded({0.01f, 0.03f, 0.06f, 0.42f}, a)));
    const RoundedRect body{x, y, x + w, y + h, 5, 5};
    ctx.draw_rrect(body, paint_of(argb_faded(label.background.value_or(Vec4{0.055f, 0.088f, 0.13f, 0.86f}), a)));
    ctx.stroke_line(x + 6, y + 1, x + w - 6, y + 1, paint_of(argb_faded({1, 1, 1, 0.14f}, a), 1));
    ctx.draw_rrect(body, paint_of(argb_faded(label.border.value_or(with_alpha(accent, 0.45f)), a), 1));
    ctx.draw_rrect({x + 3, y + 5, x + 6, y + 5 + std::max(h - 10, 4.0f), 1.5f, 1.5f}, paint_of(argb_faded(accent, a)));
    const float title_y = std::round(y + 6);
    ctx.draw_text(c.title, std::round(x + 12), title_y, argb_faded(label.color, a));
    if (c.subtitle) {
      const Vec4 t = label.color;
      // Tints the subtitle with 22 percent of the accent. White text over an accent red of 0.24
      // gives 0.053 + 0.78 = 0.83.
      const Vec4 sub{0.22f * accent[0] + 0.78f * t[0], 0.22f * accent[1] + 0.78f * t[1],
                     0.22f * accent[2] + 0.78f * t[2], 0.9f * t[3]};
      ctx.draw_text(*c.subtitle, std::round(x + 12), std::round(c.title_height + title_y + 3), argb_faded(sub, a));
    }
    if (!label.name.empty()) boxes.push_back({label.name, x, y, w, h, label.anchor});
  }
  ctx.restore();
  if (stats) *stats = {budget.evaluations(), budget.spent()};
  return boxes;
}

// ---- annotation helpers ------------------------------------------------------------------------

std::optional<ViewPoint> project_point_to_view(const vesk3d::Mat4& m, float width, float height, const vesk3d::Vec3& p) {
  // Positions count from the view's own corner, without the rectangle offset draw_scene_labels
  // adds, and may lie outside the view. In a view of 200 by 100, x and y of 0.5 after the division
  // give (150, 25).
  const Vec4 clip = vesk3d::mat4_mul_vec4(m, {p[0], p[1], p[2], 1});
  if (!(clip[3] > 1e-6f)) return std::nullopt;
  return ViewPoint{(clip[0] / clip[3] + 1) * 0.5f * width, (1 - clip[1] / clip[3]) * 0.5f * height};
}

void stroke_projected_segment(DrawContext& ctx, const vesk3d::Mat4& m, float width, float height, const vesk3d::Vec3& a,
                              const vesk3d::Vec3& b, const CanvasPaint& paint) {
  const auto pa = project_point_to_view(m, width, height, a);
  const auto pb = project_point_to_view(m, width, height, b);
  // A segment with one end behind the camera is left out whole rather than cut at the camera.
  if (pa && pb) ctx.stroke_line(pa->x, pa->y, pb->x, pb->y, paint);
}

bool node_is_solid_in_scene(std::span<const vesk3d::SceneNode> nodes, std::span<const vesk3d::Aabb> boxes,
                            size_t index) {
  if (index >= nodes.size() || index >= boxes.size()) return false;
  const vesk3d::SceneNode& n = nodes[index];
  // The negated comparison rejects an inverted box as well as one holding NaN.
  if (!n.in_scene_space || !(boxes[index].min[0] <= boxes[index].max[0])) return false;
  using K = vesk3d::NodeKind;
  switch (n.kind) {
    case K::Group: case K::Plane: case K::Floor: case K::Tube: case K::Pipe3D: case K::AmbientLight:
    case K::DirectionalLight: case K::PointLight: case K::SpotLight:
      return false;
    default: return true;
  }
}

bool node_is_part_or_tagged(const vesk3d::CompiledScene& scene, size_t index) {
  if (index >= scene.nodes.size()) return false;
  const vesk3d::SceneNode& n = scene.nodes[index];
  return n.kind == vesk3d::NodeKind::Part || n.kind == vesk3d::NodeKind::Device3D || n.tag.has_value();
}

ArgbColor color_to_argb(const Vec4& c) {
  auto byte = [](float f) {
    // NaN is turned into 0 first, because clamp would let it through and converting it to an
    // integer is undefined. A channel of 0.5 gives 127.5 and rounds to 128.
    const float v = std::round(std::clamp(std::isnan(f) ? 0.0f : f, 0.0f, 1.0f) * 255);
    return static_cast<uint32_t>(v);
  };
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

void draw_tag_text(DrawContext& ctx, std::string_view text, float x, float y, ArgbColor color) {
  const vesk_text::TextBuffer buffer = vesk_text::make_ui_text_buffer(ctx.text.engine, text, 12, std::nullopt, std::nullopt);
  const float tw = vesk_text::text_buffer_width(buffer), th = vesk_text::text_buffer_height(buffer);
  // The backing reaches 3 beyond the text at the sides and 1 above and below, so x and y remain
  // the text's own corner.
  ctx.fill_rect(Rect{x - 3, y - 1, x - 3 + tw + 6, y - 1 + th + 2}, 0xB0101820);
  ctx.draw_text(buffer, x, y, color);
}

}  // namespace vesk_ui
