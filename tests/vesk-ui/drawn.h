// A form drawn into a plain canvas with every canvas call recorded, and readers of the record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "form_fixture.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/recording.h"

namespace vesk_ui_test {

using vesk_ui::ArgbColor;
using vesk_ui::DrawOp;
using vesk_ui::DrawRecording;
using vesk_ui::FormState;
using vesk_ui::Size;
namespace draw_ops = vesk_ui::draw_ops;

struct Drawn {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  DrawRecording recording;

  // Draws the form into a plain canvas of its live size, recording every call.
  void draw(FormState& form) {
    const Size live = form_live_size(form, catalog());
    auto target = vesk_render::PixelBuffer::make(static_cast<uint32_t>(live.width),
                                                 static_cast<uint32_t>(live.height));
    ASSERT_TRUE(target);
    vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
    recording.ops.clear();
    draw_form(form, canvas, {engine, fonts}, catalog(), &recording);
    EXPECT_FALSE(form.layout_memo.has_value());  // the draw's memo is gone with it
  }

  template <class Op>
  std::vector<Op> all() const {
    std::vector<Op> out;
    for (const DrawOp& op : recording.ops)
      if (auto* o = std::get_if<Op>(&op)) out.push_back(*o);
    return out;
  }
  std::vector<ArgbColor> rrect_colors() const {
    std::vector<ArgbColor> out;
    for (const auto& r : all<draw_ops::RRect>()) out.push_back(r.paint.color);
    return out;
  }
  // The text of each drawn buffer, its runs joined.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : all<draw_ops::Text>()) {
      std::string s;
      for (const auto& run : t.buffer.runs) s += run.text;
      out.push_back(s);
    }
    return out;
  }
  // A drawn buffer reads exactly `text`.
  bool shows(std::string_view text) const {
    for (const std::string& s : texts())
      if (s == text) return true;
    return false;
  }
  // A glyph run of a drawn buffer reads exactly `text`.
  bool has_text(std::string_view text) const {
    for (const auto& t : all<draw_ops::Text>())
      for (const auto& run : t.buffer.runs)
        if (run.text == text) return true;
    return false;
  }
};

}  // namespace vesk_ui_test
