// Drawing a form for the plant and media face tests: the canvas calls of one draw, recorded, and
// the pixels they left.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "form_fixture.h"
#include "reference_image.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/recording.h"

namespace vesk_ui_test {

inline std::array<float, 4> box(const vesk_render::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

inline std::string fixtures_dir() { return TOLVA_SOURCE_DIR "/tests/fixtures/forms"; }

// tolva-render draws a fixture of tests/fixtures/forms; the PNG must equal reference NAME.
inline void expect_fixture_reference(const char* form, const char* name, const std::vector<std::string>& args = {}) {
  auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {fixtures_dir() + "/" + form},
                                              name, args);
  EXPECT_TRUE(r.ok) << r.message;
}

struct PlantDraw {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  vesk_ui::DrawRecording recording;
  std::optional<vesk_render::PixelBuffer> target;

  void draw(vesk_ui::FormState& form) {
    const vesk_ui::Size live = vesk_ui::form_live_size(form, catalog());
    target = vesk_render::PixelBuffer::make(static_cast<uint32_t>(live.width), static_cast<uint32_t>(live.height));
    ASSERT_TRUE(target);
    vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
    recording.ops.clear();
    vesk_ui::draw_form(form, canvas, {engine, fonts}, catalog(), &recording);
  }

  template <class Op>
  std::vector<Op> all() const {
    std::vector<Op> out;
    for (const vesk_ui::DrawOp& op : recording.ops)
      if (auto* o = std::get_if<Op>(&op)) out.push_back(*o);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : all<vesk_ui::draw_ops::Text>()) {
      std::string s;
      for (const auto& run : t.buffer.runs) s += run.text;
      out.push_back(s);
    }
    return out;
  }
  // A drawn buffer holds the text (one of its runs, or its runs together).
  bool has_text(std::string_view text) const {
    for (const auto& t : all<vesk_ui::draw_ops::Text>())
      for (const auto& run : t.buffer.runs)
        if (run.text == text) return true;
    const auto all_texts = texts();
    return std::find(all_texts.begin(), all_texts.end(), text) != all_texts.end();
  }
  // The paths stroked at `width` (within 0.001), in order.
  std::vector<vesk_ui::draw_ops::DrawPath> strokes(float width) const {
    std::vector<vesk_ui::draw_ops::DrawPath> out;
    for (const auto& p : all<vesk_ui::draw_ops::DrawPath>())
      if (p.paint.stroke && std::fabs(p.paint.stroke_width - width) < 0.001f) out.push_back(p);
    return out;
  }
  // Premultiplied RGBA at a pixel.
  std::array<uint8_t, 4> pixel(uint32_t x, uint32_t y) const {
    const size_t i = (static_cast<size_t>(y) * target->width + x) * 4;
    return {target->pixels[i], target->pixels[i + 1], target->pixels[i + 2], target->pixels[i + 3]};
  }
};

}  // namespace vesk_ui_test
