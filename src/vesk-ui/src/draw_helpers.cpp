// Helpers the faces draw with: control-font buffers and their decorations, centred texts, arcs,
// rounded clips, number texts, the caret blink and caret positions, and editable text.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "util.h"
#include "vesk-pal/clock.h"
#include "vesk-pal/text.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using vesk_render::CanvasPaint;
using vesk_render::Rect;
using vesk_text::TextBuffer;

// An empty family falls back to the UI font, and weight has just two steps, 400 and 700.
TextBuffer font_text_buffer(const ControlFont& font, TextSystem text, std::string_view content,
                            std::optional<float> width, std::optional<vesk_text::TextAlign> align) {
  vesk_text::TextAttrs attrs;
  attrs.family = font.family.empty() ? std::string(vesk_text::kUiFontFamily) : font.family;
  attrs.weight = font.bold ? 700 : 400;
  attrs.italic = font.italic;
  return vesk_text::make_text_buffer(text.engine, content, font.size, attrs, width, align);
}

// x and y must be the origin the buffer itself is drawn at, as the lines are placed from the runs'
// own baselines and glyph positions.
void draw_text_decorations(DrawContext& ctx, const ControlFont& font, const TextBuffer& buffer,
                           float x, float y, ArgbColor color) {
  if (!font.underline && !font.strikeout) return;
  CanvasPaint paint;
  paint.color = color;
  paint.stroke = true;
  // A sixteenth of the font size but at least 1: size 32 gives 2, size 12 gives 1.
  paint.stroke_width = std::max(font.size / 16, 1.0f);
  for (const vesk_text::TextRun& run : buffer.runs) {
    if (run.glyphs.empty()) continue;
    // The extent is searched over all glyphs instead of taken from the first and last, so it holds
    // even if they are not stored from left to right.
    float lo = run.glyphs.front().x, hi = lo;
    for (const vesk_text::PlacedGlyph& g : run.glyphs) {
      lo = std::min(lo, g.x);
      hi = std::max(hi, g.x + g.w);
    }
    if (font.underline) {
      // y grows downwards: at size 20 the underline lies 1.8 below the baseline and the strikeout
      // 6.4 above it.
      const float ly = y + run.baseline + 0.09f * font.size;
      ctx.stroke_line(x + lo, ly, x + hi, ly, paint);
    }
    if (font.strikeout) {
      const float ly = y + run.baseline - 0.32f * font.size;
      ctx.stroke_line(x + lo, ly, x + hi, ly, paint);
    }
  }
}

void draw_text_centered(DrawContext& ctx, std::string_view content, std::string_view family,
                        float size, float cx, float cy, ArgbColor color) {
  if (content.empty()) return;
  const TextBuffer buffer =
      vesk_text::make_family_text_buffer(ctx.text.engine, content, family, size, std::nullopt, std::nullopt);
  const float w = vesk_text::text_buffer_width(buffer);
  // The height is reckoned for a single line and not measured: size 14 gives 20, so with cy = 50
  // the text starts at 40.
  const float h = detail::round_half_away(size * 1.45f);
  ctx.draw_text(buffer, cx - w / 2, cy - h / 2, color);
}

// Saves nothing itself: the clip stays in force until the caller restores the canvas.
void clip_rrect(DrawContext& ctx, float left, float top, float right, float bottom, float rx, float ry) {
  vesk_render::PathBuilder b;
  vesk_render::path_builder_push_rrect(b, {left, top, right, bottom}, rx, ry);
  auto path = b.finish();
  if (!path) {
    // Nothing drawable: the clip becomes empty, as a clip to an empty shape does.
    vesk_render::canvas_clip_path(ctx.canvas, nullptr, true);
    return;
  }
  ctx.clip_path(*path, true);
}

void stroke_arc(DrawContext& ctx, float cx, float cy, float radius, float start, float end,
                float width, ArgbColor color) {
  const float sweep = end - start;
  // Written as negated comparisons so that NaN is turned away along with tiny radii and sweeps.
  if (!(radius > 1) || !(std::fabs(sweep) >= 0.0001f)) return;
  // Chords are about three units long, between 8 and 96 of them. Radius 30 over half a turn gives
  // 94.2 / 3, hence 32; radius 5 would give 6 and is raised to 8.
  const int n = static_cast<int>(std::clamp(std::ceil(std::fabs(sweep) * radius / 3), 8.0f, 96.0f));
  vesk_render::PathBuilder b;
  for (int i = 0; i <= n; ++i) {
    const float a = start + static_cast<float>(i) / static_cast<float>(n) * sweep;
    const float px = cx + radius * std::cos(a), py = cy + radius * std::sin(a);
    if (i == 0) b.move_to(px, py);
    else b.line_to(px, py);
  }
  auto path = b.finish();
  if (!path) return;
  CanvasPaint paint;
  paint.color = color;
  paint.stroke = true;
  paint.stroke_width = width;
  ctx.draw_path(*path, paint);
}

std::string format_fixed(float value, uint32_t decimals) {
  const int d = static_cast<int>(std::min<uint32_t>(decimals, 65535));
  // The first pass only measures. The buffer gets one more byte for the terminating zero that
  // snprintf writes, and the final resize cuts it off again; a failed measurement gives an empty
  // string.
  const int n = std::snprintf(nullptr, 0, "%.*f", d, static_cast<double>(value));
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.*f", d, static_cast<double>(value));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Takes the colour channels to 65% and keeps alpha: a channel of 200 becomes 130.
ArgbColor argb_darken(ArgbColor c) {
  auto ch = [&](int shift) {
    const float v = std::round(static_cast<float>((c >> shift) & 0xFF) * 0.65f);
    return static_cast<ArgbColor>(std::clamp(v, 0.0f, 255.0f)) << shift;
  };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

namespace {
// Relaxed access is enough, as the value stands alone and no other data is published through it.
std::atomic<uint64_t> g_caret_blink_epoch{0};
}  // namespace

uint64_t caret_blink_epoch() { return g_caret_blink_epoch.load(std::memory_order_relaxed); }

void caret_blink_reset() { g_caret_blink_epoch.store(ui_clock_ms(), std::memory_order_relaxed); }

// Returns whether the caret shows and how many milliseconds of the current phase have passed. Even
// phases show it, so it is visible right after a reset.
std::pair<bool, uint64_t> blink_phase(uint64_t now) {
  const uint64_t epoch = caret_blink_epoch();
  // A time before the epoch counts as zero; the unsigned subtraction would otherwise wrap to a
  // huge value.
  const uint64_t e = now > epoch ? now - epoch : 0;
  return {(e / kBlinkPhaseMs) % 2 == 0, e % kBlinkPhaseMs};
}

std::pair<bool, uint64_t> blink_phase() { return blink_phase(ui_clock_ms()); }

std::pair<float, float> caret_point(const TextBuffer& buffer, std::string_view text,
                                    uint64_t offset, bool multi_line) {
  if (!multi_line) return vesk_text::text_caret_position(buffer, 0, offset);
  const auto [line, column] = caret_line_col(text, offset);
  return vesk_text::text_caret_position(buffer, line, column);
}

std::pair<float, float> single_line_scroll(const TextBuffer& buffer, uint64_t offset, float width) {
  const auto [x, y] = caret_point(buffer, {}, offset, false);
  // Scrolls just enough to keep the caret 16 units from the right edge: for width 200 a caret at
  // 250 gives 66, one at 100 gives 0.
  return {std::max(x - std::max(width - 16, 1.0f), 0.0f), y};
}

// The marks are pairs of line and offset, with the start expected not to come after the end.
// Highlights go down before the text so that the glyphs stay readable on them, and the caret is
// drawn only when nothing is selected.
void draw_text_edit(DrawContext& ctx, const TextBuffer& buffer, const TextEditMarks& marks, float x,
                    float y, ArgbColor color) {
  const auto [sl, sb] = marks.selection_start;
  const auto [el, eb] = marks.selection_end;
  const bool selection = marks.selection_start != marks.selection_end;
  if (!selection && marks.caret) {
    const auto [cx, cy] = vesk_text::text_caret_position(buffer, marks.caret->first, marks.caret->second);
    ctx.fill_rect(Rect{x + cx, y + cy, x + cx + 1, y + cy + buffer.line_height}, 0xFF1B1F24);
  }
  if (selection) {
    for (const vesk_text::TextRun& run : buffer.runs) {
      const uint64_t line = run.line_index;
      if (line < sl || line > el) continue;
      // Neighbouring selected pieces are merged into one rectangle; an unselected piece or the end
      // of the run flushes it.
      std::optional<std::pair<float, float>> span;
      auto flush = [&] {
        if (span && span->second > span->first)
          ctx.fill_rect(Rect{x + span->first, y + run.line_top, x + span->second,
                             y + run.line_top + run.line_height},
                        0xFFADC7FF);
        span.reset();
      };
      for (const vesk_text::PlacedGlyph& g : run.glyphs) {
        // A glyph standing for several characters shares its width among them.
        std::vector<uint64_t> bounds;
        // Both ends are held to the run's text, so stepping through the characters cannot leave
        // it. A glyph 18 wide covering bytes 4 to 7 of plain ASCII gets bounds 4, 5, 6, 7 and
        // parts of 6.
        size_t pos = std::min<uint64_t>(g.start, run.text.size());
        const size_t stop = std::min<uint64_t>(g.end, run.text.size());
        bounds.push_back(pos);
        while (pos < stop) {
          vesk_pal::utf8_next(run.text, pos);
          bounds.push_back(std::min(pos, stop));
        }
        // A glyph that covers no characters still needs two bounds, or the division below would be
        // by zero.
        if (bounds.size() < 2) bounds.push_back(g.end);
        const float part = g.w / static_cast<float>(bounds.size() - 1);
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
          const uint64_t cs = bounds[k], ce = bounds[k + 1];
          // The offset tests matter only on the first and last selected lines; on the lines
          // between, everything is chosen.
          const bool chosen = (line > sl || ce > sb) && (line < el || cs < eb);
          const float x0 = g.x + part * static_cast<float>(k), x1 = x0 + part;
          if (!chosen) {
            flush();
          } else if (span) {
            span->first = std::min(span->first, x0);
            span->second = std::max(span->second, x1);
          } else {
            span = std::make_pair(x0, x1);
          }
        }
      }
      flush();
    }
  }
  ctx.draw_text(buffer, x, y, color);
}

// Splits off a strip 44 high at the bottom. For 300 by 400 at the origin the upper area is 356
// high, and the two boxes in the strip span 8 to 214 and 220 to 292, both from 363 to 393.
AIChatLayout aichat_layout(const ChildRect& r) {
  return {{r.left, r.top, r.width, std::max(r.height - 44, 0.0f)},
          {r.left + 8, r.top + r.height - 37, std::max(r.width - 94, 20.0f), 30},
          {r.left + r.width - 80, r.top + r.height - 37, 72, 30}};
}

}  // namespace vesk_ui
