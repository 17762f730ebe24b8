// The shared drawing and control helpers: path clips, circles and ellipses, the Trend frame,
// image fitting, the scene tool filters, the series palette, host-call arguments and menu
// commands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vesk-fm/document.h"
#include "vesk-render/canvas.h"
#include "vesk-render/draw.h"
#include "vesk-ui/helpers.h"

namespace {

using vesk_render::Canvas;
using vesk_render::IRect;
using vesk_render::PathBuilder;
using vesk_ui::Json;

// The optional from finish() is dereferenced at once, so only rectangles that finish into a path
// may be passed. The four numbers are edges, not a corner and a size.
vesk_render::Path rect_path(float l, float t, float r, float b) {
  PathBuilder builder;
  vesk_render::path_builder_push_rect(builder, {l, t, r, b});
  return *builder.finish();
}

// Hands the optional on unchanged, so a caller can assert that a path came out before it reads the
// points.
std::optional<vesk_render::Path> oval(float l, float t, float r, float b) {
  PathBuilder builder;
  vesk_ui::path_push_oval(builder, l, t, r, b);
  return builder.finish();
}

// canvas_clip_path takes the path by pointer because a null path is a legal argument with its own
// outcome, checked in the test below.
void clip_to(Canvas& canvas, const vesk_render::Path& path, bool anti_alias) {
  vesk_render::canvas_clip_path(canvas, &path, anti_alias);
}

TEST(Helpers, ClipPathCases) {
  auto target = vesk_render::PixelBuffer::make(64, 64);
  // A rectangle on whole pixels without anti-aliasing leaves a plain rectangle.
  Canvas a = vesk_render::canvas_new(*target);
  clip_to(a, rect_path(4, 4, 20, 12), false);
  // IRect lists the size before the position: the edges 4, 4, 20, 12 become 16 wide and 8 high at
  // (4, 4).
  EXPECT_EQ(*a.clip.device_rect, (IRect{16, 8, 4, 4}));
  EXPECT_FALSE(a.clip.path_mask);
  // A circle leaves a mask over its pixel bounds.
  Canvas b = vesk_render::canvas_new(*target);
  clip_to(b, *oval(10, 10, 30, 30), true);
  ASSERT_TRUE(b.clip.path_mask);
  EXPECT_EQ(*b.clip.device_rect, (IRect{20, 20, 10, 10}));
  // A path outside the clip empties it; so does no path at all.
  Canvas c = vesk_render::canvas_new(*target);
  clip_to(c, rect_path(100, 100, 120, 120), true);
  // An empty clip is a device_rect without a value, not a rectangle of size zero.
  EXPECT_FALSE(c.clip.device_rect);
  Canvas n = vesk_render::canvas_new(*target);
  vesk_render::canvas_clip_path(n, nullptr, true);
  EXPECT_FALSE(n.clip.device_rect);
  // Half-covered pixels multiply: (128 × 128 + 127) / 255 = 64.
  Canvas d = vesk_render::canvas_new(*target);
  clip_to(d, rect_path(0, 0, 10.5f, 4), true);  // column 10 half covered
  // The coverage is read back rather than assumed, because rounding may give 127 or 129. The
  // expected product two lines on is computed from this value, so it stays exact in each case.
  const uint32_t half = vesk_render::clip_coverage_at(d.clip, 10, 1);
  EXPECT_NEAR(half, 128, 1);
  // The same path again must narrow the existing clip. Replacing it, or taking the smaller of the
  // two coverages, would leave column 10 at about 128 instead of 64.
  clip_to(d, rect_path(0, 0, 10.5f, 4), true);
  EXPECT_EQ(vesk_render::clip_coverage_at(d.clip, 10, 1), (half * half + 127) / 255);
  // Full coverage survives the multiplication: (255 × 255 + 127) / 255 is 255 in integer division,
  // so repeated clips do not darken the inside.
  EXPECT_EQ(vesk_render::clip_coverage_at(d.clip, 5, 1), 255u);
}

TEST(Helpers, CirclesAndOvals) {
  auto target = vesk_render::PixelBuffer::make(16, 16);
  // Draws one white circle on a zeroed buffer and reports whether a byte changed. That tells drawn
  // from not drawn, whatever the exact shape.
  auto drawn = [&](float r) {
    // The buffer is shared by the calls. Without this reset the pixels of the radius 4 circle
    // would make the later, refused radii look drawn.
    std::fill(target->pixels.begin(), target->pixels.end(), uint8_t{0});
    Canvas canvas = vesk_render::canvas_new(*target);
    vesk_render::CanvasPaint paint;
    paint.color = 0xFFFFFFFF;
    vesk_render::draw_circle(canvas, 8, 8, r, paint);
    return std::any_of(target->pixels.begin(), target->pixels.end(), [](uint8_t v) { return v != 0; });
  };
  EXPECT_TRUE(drawn(4));
  // Zero, negative, NaN and infinite radii must leave the target untouched. The radius is streamed
  // so that a failure names its case.
  for (float r : {0.0f, -1.0f, std::nanf(""), INFINITY}) EXPECT_FALSE(drawn(r)) << r;

  PathBuilder empty;
  // An oval without width adds nothing to the builder, not even a starting point.
  vesk_ui::path_push_oval(empty, 0, 0, 0, 10);
  EXPECT_TRUE(empty.empty());
  auto o = oval(0, 0, 40, 20);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->points.front().x, 40);  // starts at the middle of the right side
  EXPECT_EQ(o->points.front().y, 10);
  EXPECT_NEAR(o->bounds.left, 0, 1e-4);
  EXPECT_NEAR(o->bounds.bottom, 20, 1e-4);
  EXPECT_TRUE(vesk_render::path_hit_test(*o, 20, 10));
  // (2, 2) is inside the bounds but not inside the curve: (18/20)² + (8/10)² = 1.45, which is
  // above 1. The hit test therefore has to follow the outline and not the box.
  EXPECT_FALSE(vesk_render::path_hit_test(*o, 2, 2));  // the corner lies outside
}

TEST(Helpers, TrendFrameSizeGateAndBackground) {
  auto target = vesk_render::PixelBuffer::make(120, 80);
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  vesk_ui::FormState form;
  // (drawn, pixels) of one chart.
  auto draw = [&](float w, float h, std::optional<uint32_t> background) {
    // Each chart starts from zeroed pixels, so the returned copies can be compared with each other
    // and with the blank buffer.
    std::fill(target->pixels.begin(), target->pixels.end(), uint8_t{0});
    Canvas canvas = vesk_render::canvas_new(*target);
    vesk_ui::DrawContext ctx(form, canvas, {engine, fonts}, vesk_ui::Catalog::builtin());
    vesk_ui::TrendState state = vesk_ui::trend_state_new();
    // The record is filled in beforehand so that a missing one after the call proves that the draw
    // cleared it. Starting empty, a refused draw and an untouched state would look alike.
    state.last_layout = vesk_ui::TrendDrawRecord{};
    vesk_ui::TrendView view;
    view.background = background;
    // The last two arguments are the same in each call, so two pictures can differ through the
    // size and the background alone.
    vesk_ui::draw_trend_control(ctx, {0, 0, w, h}, state, view, 1.7e9, 0);
    const bool drawn = state.last_layout.has_value();
    // The state is moved away here, so whether it still has a layout must be read before this
    // line.
    vesk_ui::trend_state_drop(std::move(state));
    return std::pair{drawn, target->pixels};
  };
  const std::vector<uint8_t> blank(target->pixels.size(), 0);
  // Each size misses one limit by 0.1, while 40 × 30 further down is drawn, so both limits are
  // inclusive. The opaque background would show if the size were checked after the fill.
  for (auto [w, h] : {std::pair{39.9f, 60.0f}, {80.0f, 29.9f}}) {
    auto [drawn, pixels] = draw(w, h, 0xFFFF0000);
    EXPECT_FALSE(drawn) << w << "x" << h;
    EXPECT_EQ(pixels, blank);
  }
  EXPECT_TRUE(draw(40, 30, std::nullopt).first);
  const auto plain = draw(100, 60, std::nullopt).second;
  EXPECT_EQ(draw(100, 60, 0x00FFFFFF).second, plain);  // a fully transparent colour: no background
  // An alpha of 1 out of 255 already counts as a background; the cut is at exactly zero.
  EXPECT_NE(draw(100, 60, 0x01FFFFFF).second, plain);
}

TEST(Helpers, ImageFitAndAccent) {
  const vesk_ui::ChildRect box{10, 20, 100, 100};
  EXPECT_EQ(vesk_ui::image_fit_rect(box, 200, 100, false, true), (vesk_ui::ChildRect{10, 20, 100, 100}));
  // Kept in ratio, 200 × 100 shrinks by 0.5 to 100 × 50 and is centred vertically: 20 + (100 − 50)
  // / 2 = 45. Both flags are needed; with either one off the box comes back unchanged.
  EXPECT_EQ(vesk_ui::image_fit_rect(box, 200, 100, true, true), (vesk_ui::ChildRect{10, 45, 100, 50}));
  EXPECT_EQ(vesk_ui::image_fit_rect(box, 200, 100, true, false), box);
  // A picture of 0 × 0 has no ratio to keep, so the box is returned instead of a division by zero.
  EXPECT_EQ(vesk_ui::image_fit_rect(box, 0, 0, true, true), box);
  const vesk_ui::ChildRect nan_box{0, 0, std::nanf(""), 5};
  EXPECT_EQ(vesk_ui::image_fit_rect(nan_box, 30, 8, false, false).width, 30);  // a NaN side gives way

  vesk_ui::FormState form;
  // The accent is resolved in layers: a fixed colour without a theme, then the theme's accent,
  // then the palette's, which wins over a theme that is still set.
  EXPECT_EQ(vesk_ui::form_accent_color(form), 0xFF2F5BEAu);
  form.theme = vesk_ui::FormTheme{};
  form.theme->kind = 0;
  form.theme->accent = 0xFF112233;
  EXPECT_EQ(vesk_ui::form_accent_color(form), 0xFF112233u);
  form.palette = vesk_ui::ThemePalette{};
  form.palette->accent = 0xFF445566;
  EXPECT_EQ(vesk_ui::form_accent_color(form), 0xFF445566u);
}

TEST(Helpers, SceneToolFilters) {
  // The second item has a number as its path and the last has none. Both must be passed over,
  // since only texts count as paths.
  const std::vector<vesk_ui::SceneToolItem> items = {
      {"a", Json{{"path", "pump1"}}}, {"a", Json{{"path", 3}}}, {"b", Json{{"path", "tank1"}}}, {"b", Json::object()}};
  EXPECT_EQ(vesk_ui::scene_item_paths(items), (std::vector<std::string>{"pump1", "tank1"}));
  const std::vector<std::string> wanted = {"tank1", "Pump1", "pump1", "3"};
  // The comparison is exact: "Pump1" stays because of its capital letter, and "3" stays because
  // the item holds the number 3, not the text.
  EXPECT_EQ(vesk_ui::paths_without_item(wanted, items), (std::vector<std::string>{"Pump1", "3"}));
  // tank1 is carried only by control b: it is in neither list for a.
  EXPECT_EQ(vesk_ui::paths_on_control(wanted, items, "a"), (std::vector<std::string>{"pump1"}));
  EXPECT_EQ(vesk_ui::paths_on_control(wanted, items, "b"), (std::vector<std::string>{"tank1"}));
}

TEST(Helpers, SeriesPalette) {
  vesk_ui::TrendState state = vesk_ui::trend_state_new();
  // Nine names go one past the eight palette entries, so the last takes colour 0 again. The
  // returned index is the position in state.series.
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(vesk_ui::trend_series_find_or_add(state, "s" + std::to_string(i)), i);
    EXPECT_EQ(state.series[i].color, vesk_ui::trend_series_palette[i % 8]);
  }
  EXPECT_EQ(state.series[0].color, 0xFF2F6FEBu);
  EXPECT_EQ(state.series[8].color, 0xFF2F6FEBu);
  EXPECT_EQ(vesk_ui::trend_series_find_or_add(state, "s3"), 3u);
  EXPECT_EQ(vesk_ui::trend_series_find_or_add(state, "S3"), 9u);  // no case folding
  // An empty name is a name like the others and gets its own series. Finding "s3" added nothing,
  // so the total is 9 + 2 = 11.
  EXPECT_EQ(vesk_ui::trend_series_find_or_add(state, ""), 10u);
  EXPECT_EQ(state.series.size(), 11u);

  const Json three = Json::array({Json{{"name", "a"}}, Json{{"name", "b"}}, Json{{"name", "c"}}});
  vesk_ui::TrendState declared = vesk_ui::trend_state_from_series(&three, 100);
  ASSERT_EQ(declared.series.size(), 3u);
  // Declared series take the first positions, so a series added later continues at index 3 and
  // takes the colour of that position rather than starting the palette over.
  EXPECT_EQ(vesk_ui::trend_series_find_or_add(declared, "new"), 3u);
  EXPECT_EQ(declared.series[3].color, 0xFF8E5CD9u);
}

TEST(Helpers, CallArguments) {
  const std::vector<Json> args = {2.9, -1, "12", true, 5e9, Json(std::numeric_limits<uint64_t>::max()),
                                  nullptr, 4294967295.5, -0.0, "text"};
  // Matches args by position. Numbers are cut towards zero and held within 32 bits, so 2.9 gives
  // 2, −1 gives 0 and 5e9 gives the maximum; texts, booleans and null give 0.
  const uint32_t want[] = {2, 0, 0, 0, 4294967295u, 4294967295u, 0, 4294967295u, 0, 0};
  for (uint32_t i = 0; i < args.size(); ++i) EXPECT_EQ(vesk_ui::call_arg_u32(args, i), want[i]) << args[i].dump();
  EXPECT_EQ(vesk_ui::call_arg_u32(args, 99), 0u);
  EXPECT_EQ(vesk_ui::call_arg_f64(args, 2), std::nullopt);  // texts are not parsed
  EXPECT_EQ(vesk_ui::call_arg_text(args, 9), "text");
  EXPECT_EQ(vesk_ui::call_arg_text(args, 0), "");  // numbers are not formatted
  // Index 10 is one past the last argument. A missing argument reads like one of the wrong type,
  // here as an empty text.
  EXPECT_EQ(vesk_ui::call_arg_text(args, 10), "");
}

TEST(Helpers, MenuCommands) {
  using vesk_ui::MenuItem;
  std::vector<MenuItem> items(3);
  items[0].command = "open";
  items[0].children.resize(2);
  items[0].children[0].command = "recent";
  items[0].children[1].command = "open";  // again below: collected once
  items[1].children.resize(1);             // no command of its own
  items[1].children[0].command = "save";
  items[2].command = "quit";
  // The list is added to, not replaced: "quit" is there before the call, keeps its first place and
  // is not added again for the third item.
  std::vector<std::string> commands = {"quit"};
  vesk_ui::menu_item_commands_collect(items, commands);
  EXPECT_EQ(commands, (std::vector<std::string>{"quit", "open", "recent", "save"}));
  vesk_ui::menu_item_commands_collect({}, commands);
  EXPECT_EQ(commands.size(), 4u);

  // 300,000 levels: walked without recursion. The tree is built and taken apart in loops too.
  MenuItem deep;
  deep.command = "leaf";
  // Grows from the leaf upwards by wrapping the tree so far in a new parent, so the last round
  // makes the root. The levels between have empty commands, which must not appear in the result.
  for (int i = 0; i < 300000; ++i) {
    MenuItem parent;
    parent.command = i == 299999 ? "root" : "";
    parent.children.push_back(std::move(deep));
    deep = std::move(parent);
  }
  std::vector<std::string> found;
  // The span points at the one root. Putting the root in a vector would copy the tree, and that
  // copy would itself recurse through the levels.
  vesk_ui::menu_item_commands_collect(std::span<const MenuItem>(&deep, 1), found);
  EXPECT_EQ(found, (std::vector<std::string>{"root", "leaf"}));
  while (!deep.children.empty()) {
    // The child is moved out first, because assigning to deep replaces the vector that holds it.
    // Without this loop the destructor would descend 300,000 levels and could exhaust the stack.
    MenuItem child = std::move(deep.children.front());
    deep = std::move(child);
  }
}

}  // namespace
