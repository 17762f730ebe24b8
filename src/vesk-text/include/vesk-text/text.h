// Text buffers: a string shaped, wrapped and laid out in one font size and one set of attributes,
// measured, mapped between byte positions and coordinates, and drawn onto a canvas as glyph runs.
// Line height is round(1.45 × size); text positions are byte offsets into UTF-8 source lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-render/glyphs.h"

namespace vesk_text {

using vesk_render::ArgbColor;

inline constexpr std::string_view kUiFontFamily = "Microsoft YaHei UI";
inline constexpr std::string_view kNumericFontFamily = "Consolas";

struct TextAttrs {
  std::string family = std::string(kUiFontFamily);
  uint16_t weight = 400;  // 600 semibold UI text, 700 bold control fonts
  bool italic = false;
};

enum class TextAlign { Left, Right, Center, Justified, End };

// A face id of 0 marks a glyph that is laid out but never drawn (a tab, a missing glyph).
struct PlacedGlyph {
  uint64_t start = 0, end = 0;  // the cluster's bytes in its source line
  uint32_t face_id = 0;
  float font_size = 0;
  float x = 0, y = 0;  // within the line; y from the baseline
  float w = 0;         // advance
  uint16_t glyph_id = 0;
  std::optional<ArgbColor> color;
};

// One laid-out visual line; coordinates from the buffer's top left corner.
struct TextRun {
  uint64_t line_index = 0;  // source line
  std::string text;         // the source line's text
  std::vector<PlacedGlyph> glyphs;  // visual order
  float baseline = 0, line_top = 0, line_height = 0, line_width = 0;
};

struct TextLayouts;  // the engine's layouts, for hit tests

struct TextBuffer {
  float font_size = 0;
  float line_height = 0;
  std::optional<float> width;  // never negative
  std::vector<TextRun> runs;
  std::shared_ptr<const TextLayouts> layouts;
};

// round(1.45 × size), half away from zero, in f32.
float text_line_height(float font_size);
// The text split at "\r\n", "\n\r", "\n" and "\r".
std::vector<std::string_view> split_source_lines(std::string_view text);

// What of `text` can show in a box of `width` × `height` where it is laid out at `font_size`
// from the box's top: the source lines that can reach into the box and, of them, as many
// characters as could stand in its width (no glyph advances less than a seventh of an em), all
// visual lines counting against one budget when `wrapped`. None when all of it may show. A text
// of megabytes is then laid out, cached and drawn only for what can be seen.
std::optional<std::string> visible_text_part(std::string_view text, float font_size, float width,
                                             float height, bool wrapped);

// The engine: the installed fonts (through fontconfig), a locale and the shaper's caches. One per
// desktop body, used on its UI thread only.
class TextEngine {
 public:
  // Locale from the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG as a tag ("zh_CN.UTF-8" is
  // "zh-CN"), else "en-US".
  TextEngine();
  explicit TextEngine(std::string locale);
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  const std::string& locale() const;
  bool has_fonts() const;

  struct Face {
    vesk_render::SharedFontBytes bytes;  // the whole file, mapped once and shared by its faces
    uint32_t index = 0;
  };
  // The font bytes of a face id of this engine; none when its file cannot be read.
  std::optional<Face> load_face(uint32_t face_id);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Face id → face bytes, absent results included so a failed face is not tried again.
using GlyphFontCache = std::unordered_map<uint32_t, std::optional<TextEngine::Face>>;

TextBuffer make_text_buffer(TextEngine& engine, std::string_view text, float font_size,
                            const TextAttrs& attrs, std::optional<float> width,
                            std::optional<TextAlign> align);
TextBuffer make_weighted_text_buffer(TextEngine& engine, std::string_view text,
                                     std::string_view family, float font_size, uint16_t weight,
                                     std::optional<float> width, std::optional<TextAlign> align);
TextBuffer make_family_text_buffer(TextEngine& engine, std::string_view text,
                                   std::string_view family, float font_size,
                                   std::optional<float> width, std::optional<TextAlign> align);
TextBuffer make_ui_text_buffer(TextEngine& engine, std::string_view text, float font_size,
                               std::optional<float> width, std::optional<TextAlign> align);
TextBuffer make_ui_semibold_text_buffer(TextEngine& engine, std::string_view text,
                                        float font_size, std::optional<float> width);

// Draws the buffer with its top left corner at (x, y), one glyph run per face.
void draw_text_buffer(vesk_render::Canvas& canvas, TextEngine& engine, GlyphFontCache& fonts,
                      const TextBuffer& buffer, float x, float y, ArgbColor color);
// The number of glyph runs draw_text_buffer would draw (one per face).
size_t text_buffer_face_count(const TextBuffer& buffer);

float text_buffer_width(const TextBuffer& buffer);
float text_buffer_height(const TextBuffer& buffer);
float text_caret_x(const TextBuffer& buffer, uint64_t byte_index);
std::pair<float, float> text_caret_position(const TextBuffer& buffer, uint64_t line_index,
                                            uint64_t byte_index);
// (source line, byte index) of the character boundary nearest to the point.
std::optional<std::pair<uint64_t, uint64_t>> text_hit_test(const TextBuffer& buffer, float x,
                                                           float y);
uint64_t text_index_at_x(const TextBuffer& buffer, float x);

}  // namespace vesk_text
