// Drawing forms: reference images of the fixture forms drawn by tolva-render, the refusal and
// state dump of the tool, and the canvas calls of a draw (opacity layers, veils, thumbs, states
// of faces) read from a recording.
#include <array>
#include <filesystem>

#include "drawn.h"
#include "form_fixture.h"
#include "reference_image.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-pal/clock.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/recording.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

std::string fixture(const char* name) { return std::string(TOLVA_SOURCE_DIR "/tests/fixtures/forms/") + name; }

void expect_reference(const char* form, const char* name, const std::vector<std::string>& args = {}) {
  auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {fixture(form)}, name, args);
  EXPECT_TRUE(r.ok) << r.message;
}

bool contains(const std::vector<ArgbColor>& colors, ArgbColor c) {
  return std::find(colors.begin(), colors.end(), c) != colors.end();
}

}  // namespace

TEST(Draw, ReferenceForms) {
  expect_reference("hello.fm", "hello");
  expect_reference("hello.fm", "hello_set", {"--set", "txtPwd.text=\"abc\"", "--set", "btnStart.enabled=false"});
  expect_reference("layers.fm", "layers");
  expect_reference("scale_fit.fm", "scale_fit", {"--size", "800x600"});
  expect_reference("layout_row.fm", "layout_row");
}

TEST(Draw, ToolRefusesAndDumpsState) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOLVA_BIN_DIR "/../test-output") / "nine_layers.png";
  fs::create_directories(out.parent_path());
  fs::remove(out);
  auto refused = tolva_test::run_program("tolva-render", {fixture("nine_layers.fm"), out.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Form 命名图层必须为 1 到 8 层，收到 9 层\n");
  EXPECT_FALSE(fs::exists(out));

  const fs::path png = fs::path(TOLVA_BIN_DIR "/../test-output") / "scale_fit_dump.png";
  auto dumped = tolva_test::run_program(
      "tolva-render", {fixture("scale_fit.fm"), png.string(), "--size", "800x600", "--dump-state", "--set", "ok.text=\"好\""});
  ASSERT_EQ(dumped.exit_code, 0) << dumped.err;
  const Json state = Json::parse(dumped.out);
  EXPECT_EQ(state["form"], "scale_fit");
  EXPECT_EQ(state["view"].dump(), R"({"scale":1.5,"offset":[100,0]})");
  EXPECT_TRUE(state["focus"].is_null());
  ASSERT_EQ(state["controls"].size(), 3u);
  EXPECT_EQ(state["controls"][2].dump(),
            R"({"name":"ok","type":"Button","rect":[150,180,100,40],"props":{"height":40,"left":150,"text":"好","top":180,"width":100}})");
}

TEST(Draw, OpacityLayerOnlyForEmbeddedForms) {
  FormState form = load("Form Main:\n    width = 100\n    height = 80\n    opacity = 0.5\n    Label l:\n");
  Drawn d;
  d.draw(form);  // in its own window: the window carries the opacity
  EXPECT_TRUE(d.all<draw_ops::SaveLayerAlpha>().empty());
  form.embedded = true;
  form.size_override = Size{100, 80};
  d.draw(form);
  ASSERT_EQ(d.all<draw_ops::SaveLayerAlpha>().size(), 1u);
  EXPECT_EQ(d.all<draw_ops::SaveLayerAlpha>()[0].alpha, 128);
}

TEST(Draw, VisibilityOpacityAndDisabledVeil) {
  FormState form = load(
      "Form Main:\n"
      "    width = 200\n"
      "    height = 100\n"
      "    color = $FF102030\n"
      "    Label ghost:\n"
      "        text = \"幽灵\"\n"
      "        visible = false\n"
      "        Label child:\n"
      "            text = \"子\"\n"
      "    Label half:\n"
      "        text = \"半透明\"\n"
      "        opacity = 0.5\n"
      "    Panel off:\n"
      "        enabled = false\n"
      "        Label inner:\n"
      "            text = \"里面\"\n");
  Drawn d;
  d.draw(form);
  EXPECT_FALSE(d.has_text("幽灵"));
  EXPECT_FALSE(d.has_text("子"));
  EXPECT_TRUE(d.has_text("里面"));
  std::vector<uint8_t> alphas;
  for (const auto& l : d.all<draw_ops::SaveLayerAlpha>()) alphas.push_back(l.alpha);
  EXPECT_EQ(alphas, std::vector<uint8_t>{128});
  // The veil is drawn last over the panel, in the form background at half alpha.
  const auto fills = d.all<draw_ops::FillRect>();
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.back().paint.color, 0x80102030u);

  form.design_mode = true;  // hidden controls show faded
  d.draw(form);
  EXPECT_TRUE(d.has_text("幽灵"));
  alphas.clear();
  for (const auto& l : d.all<draw_ops::SaveLayerAlpha>()) alphas.push_back(l.alpha);
  EXPECT_EQ(alphas, (std::vector<uint8_t>{90, 128}));
}

TEST(Draw, ScrollThumbsAndBanner) {
  FormState form = load(
      "Form Main:\n"
      "    width = 300\n"
      "    height = 200\n"
      "    scale_mode = fit\n"
      "    Panel list:\n"
      "        scrollable = vertical\n"
      "        height = 20\n"
      "        Label a:\n            top = 30\n"
      "    Panel fits:\n"
      "        scrollable = both\n"
      "        left = 0\n"
      "        top = 50\n"
      "        Label b:\n");
  form.size_override = Size{600, 400};
  form.paused_banner = true;
  Drawn d;
  d.draw(form);
  std::vector<draw_ops::RRect> thumbs;
  for (const auto& r : d.all<draw_ops::RRect>())
    if (r.paint.color == 0x5564748B) thumbs.push_back(r);
  ASSERT_EQ(thumbs.size(), 1u);  // the panel whose content fits has none
  EXPECT_EQ(thumbs[0].paint.color, 0x5564748Bu);
  EXPECT_EQ(thumbs[0].rrect.top, 4);
  EXPECT_EQ(thumbs[0].rrect.bottom - thumbs[0].rrect.top, 16);  // the whole 16-unit track
  EXPECT_EQ(thumbs[0].rrect.left, 193);
  // The banner follows the restore of the scaling: drawn at the live size.
  const auto& ops = d.recording.ops;
  ASSERT_TRUE(std::holds_alternative<draw_ops::Text>(ops.back()));
  EXPECT_TRUE(std::holds_alternative<draw_ops::Restore>(ops[ops.size() - 3]));
  const auto& veil = std::get<draw_ops::FillRect>(ops[ops.size() - 2]);
  EXPECT_EQ(veil.paint.color, 0x8C000000u);
  EXPECT_EQ(veil.rect.right, 600);
  EXPECT_TRUE(d.has_text(kBreakpointBanner));
  EXPECT_EQ(std::get<draw_ops::Text>(ops.back()).y, 200 - 14);
}

TEST(Draw, LabelFaces) {
  FormState form = load(
      "Form Main:\n"
      "    Label right:\n"
      "        text = \"右\"\n"
      "        text_align = right\n"
      "        color = $FF00FF00\n"
      "    Label wrapped:\n"
      "        text = \"一段会换行的很长很长的文字\"\n"
      "        word_wrap = true\n"
      "        width = 60\n"
      "        top = 40\n"
      "        height = 100\n"
      "    Label hidden_text:\n"
      "        text = \"无色\"\n"
      "        text_color = transparent\n");
  Drawn d;
  d.draw(form);
  const auto texts = d.all<draw_ops::Text>();
  ASSERT_EQ(texts.size(), 2u);  // a text colour that is not a colour draws no text
  // Right-aligned without wrapping still lays out to the control's width.
  EXPECT_EQ(texts[0].buffer.width, 120);
  EXPECT_EQ(texts[0].y, 2);  // the single line centred: (24 − 20) / 2
  EXPECT_EQ(texts[0].color, 0xFF1B1F24u);  // the catalogue default of text_color
  EXPECT_GT(texts[0].buffer.runs[0].glyphs[0].x, 100);
  EXPECT_GT(texts[1].buffer.runs.size(), 1u);
  EXPECT_EQ(texts[1].y, 40);  // wrapped text starts at the top
  const auto fills = d.all<draw_ops::FillRect>();
  EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [](const auto& f) { return f.paint.color == 0xFF00FF00; }));

  form.theme = FormTheme{};
  form.theme->kind = 0;
  form.theme->text = 0xFF445566;
  d.draw(form);
  EXPECT_EQ(d.all<draw_ops::Text>()[0].color, 0xFF445566u);  // a styled project: the theme's text
}

TEST(Draw, ButtonStates) {
  FormState form = load("Form Main:\n    Button b:\n        text = \"开始\"\n");
  Drawn d;
  d.draw(form);
  std::vector<ArgbColor> colors = d.rrect_colors();
  EXPECT_EQ(colors, (std::vector<ArgbColor>{0x5A000000, 0xFF2F5BEA}));
  form.hover_path = ControlPath{0};
  d.draw(form);
  EXPECT_EQ(d.rrect_colors(), (std::vector<ArgbColor>{0x5A000000, 0xFF416DFC}));
  EXPECT_EQ(d.all<draw_ops::RRect>()[0].rrect.top, 3);
  form.pressed_path = ControlPath{0};  // pressed wins over hover
  d.draw(form);
  EXPECT_EQ(d.rrect_colors(), (std::vector<ArgbColor>{0x28000000, 0xFF2F5BEA}));
  EXPECT_EQ(d.all<draw_ops::RRect>()[0].rrect.top, 1);

  form.pressed_path.reset();
  form.hover_path.reset();
  form.theme = FormTheme{};
  form.theme->kind = 0;
  form.theme->shadow = true;
  form.theme->accent = 0xFF123456;
  form.theme->border = 0xFF654321;
  form.theme->border_width = 2;
  d.draw(form);
  EXPECT_EQ(d.rrect_colors(), (std::vector<ArgbColor>{0xFF1E1B18, 0xFF123456, 0xFF654321}));
  // Underlined caption: one line under each laid-out line, at least one unit thick.
  set_control_property(form, catalog(), "b", "font_style", Json::array({"underline"}));
  d.draw(form);
  const auto lines = d.all<draw_ops::Line>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].paint.stroke_width, 1);
  EXPECT_EQ(lines[0].y0, lines[0].y1);
  // A missing icon draws the caption centred as if there were none.
  set_control_property(form, catalog(), "b", "icon", "no/such/icon.png");
  d.draw(form);
  EXPECT_TRUE(d.all<draw_ops::Image>().empty());
  EXPECT_TRUE(d.has_text("开始"));
}

namespace {

std::array<float, 4> edges(const vesk_render::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A 64 × 32 picture as an inline PNG.
constexpr const char* kWideIcon =
    "iVBORw0KGgoAAAANSUhEUgAAAEAAAAAgCAYAAACinX6EAAAAQklEQVR42u3QAQEAMAgDIH0a+6ewlQ8yiEDvzFWwV+EECBAgQIAAAQIECBAgQIAAAQIECBAgQIAAAQIECBAgQECCD0WdAleBGehCAAAAAElFTkSuQmCC";

}  // namespace

TEST(Draw, ButtonIcons) {
  FormState form = load("Form Main:\n    Button b:\n        width = 100\n        height = 40\n");
  set_control_property(form, catalog(), "b", "icon", kWideIcon);
  Drawn d;
  auto icon_rect = [&] {
    const auto images = d.all<draw_ops::Image>();
    EXPECT_EQ(images.size(), 1u);
    return images.empty() ? vesk_render::Rect{} : images[0].dest;
  };
  // No caption: the icon is fitted into its box keeping its shape, and centred.
  set_control_property(form, catalog(), "b", "icon_size", 24);
  d.draw(form);
  EXPECT_EQ(edges(icon_rect()), (std::array<float, 4>{38, 14, 62, 26}));
  set_control_property(form, catalog(), "b", "icon_size", 200);  // at most 128
  d.draw(form);
  EXPECT_EQ(edges(icon_rect()), (std::array<float, 4>{-14, -12, 114, 52}));

  // Beside a caption (left by default): the caption follows the icon after a gap of 6.
  set_control_property(form, catalog(), "b", "icon_size", 24);
  set_control_property(form, catalog(), "b", "text", "开");
  d.draw(form);
  const vesk_render::Rect left = icon_rect();
  ASSERT_EQ(d.all<draw_ops::Text>().size(), 1u);
  EXPECT_EQ(d.all<draw_ops::Text>()[0].x, left.right + 6);
  EXPECT_EQ(left.top, 14);
  set_control_property(form, catalog(), "b", "icon_position", " Right ");
  d.draw(form);
  {
    // After the caption: the two trade places within the same centred group.
    const draw_ops::Text caption = d.all<draw_ops::Text>()[0];
    EXPECT_EQ(caption.x, left.left);
    EXPECT_EQ(icon_rect().left, caption.x + std::min(58.0f, vesk_text::text_buffer_width(caption.buffer)) + 6);
  }
  // Above the caption: the caption starts 6 below the icon.
  set_control_property(form, catalog(), "b", "icon_position", "top");
  d.draw(form);
  EXPECT_EQ(d.all<draw_ops::Text>()[0].y, icon_rect().bottom + 6);
  EXPECT_EQ(icon_rect().left, 38);
}

TEST(Draw, TextEntryStates) {
  FormState form = load(
      "Form Main:\n"
      "    TextBox pwd:\n"
      "        password = true\n"
      "        text = \"abc\"\n"
      "    Memo memo:\n"
      "        password = true\n"
      "        height = 100\n"
      "        text = \"1\\n2\\n3\\n4\\n5\\n6\\n7\\n8\\n9\\n10\\n11\\n12\"\n"
      "    Memo empty:\n"
      "        placeholder = \"提示\"\n");
  Drawn d;
  d.draw(form);
  EXPECT_TRUE(d.has_text("●●●"));
  EXPECT_TRUE(d.has_text("12"));  // a password Memo shows its text
  EXPECT_TRUE(d.has_text("提示"));
  // The Memo's thumb: a 92-unit track and a thumb of 92 × 100 / content.
  const auto rrects = d.all<draw_ops::RRect>();
  std::vector<draw_ops::RRect> thumbs;
  for (const auto& r : rrects)
    if (r.paint.color == 0x2264748B || r.paint.color == 0x8864748B) thumbs.push_back(r);
  ASSERT_EQ(thumbs.size(), 2u);  // the empty Memo shows none
  EXPECT_EQ(thumbs[0].rrect.bottom - thumbs[0].rrect.top, 92);
  const float content = 12 * 20 + 12;
  EXPECT_NEAR(thumbs[1].rrect.bottom - thumbs[1].rrect.top, 92 * 100 / content, 0.01);

  // Focused with the whole text selected: the dots are highlighted, the edge is the focus blue.
  form.focus_path = ControlPath{0};
  ControlNode& pwd = control_at_path_mut(form, {0});
  pwd.anchor = 0;
  d.draw(form);
  const auto fills = d.all<draw_ops::FillRect>();
  auto selection = std::find_if(fills.begin(), fills.end(), [](const auto& f) { return f.paint.color == 0xFFCCDAFF; });
  ASSERT_NE(selection, fills.end());
  EXPECT_EQ(selection->rect.left, 8);
  EXPECT_GT(selection->rect.right - selection->rect.left, 20);
  EXPECT_TRUE(contains(d.rrect_colors(), 0xFF2F5BEA));

  // Composing: the caret shows whatever the blink, under a bar at least 4 long.
  pwd.anchor = pwd.caret = 1;
  pwd.preedit = Preedit{"中", std::nullopt};
  d.draw(form);
  EXPECT_TRUE(d.has_text("a中bc"));  // the mask is off while composing
  size_t bars = 0;
  for (const auto& f : d.all<draw_ops::FillRect>())
    if (f.paint.color == 0xFF1B1F24) ++bars;
  EXPECT_EQ(bars, 2u);  // composition bar and caret
}

TEST(Draw, Helpers) {
  EXPECT_EQ(format_fixed(3.14159f, 2), "3.14");
  EXPECT_EQ(format_fixed(7, 1), "7.0");
  EXPECT_EQ(format_fixed(2.5f, 0), "2");
  EXPECT_EQ(argb_darken(0x80FFFFFF), 0x80A6A6A6u);
  const AIChatLayout chat = aichat_layout({10, 20, 300, 400});
  EXPECT_EQ(chat.messages, (ChildRect{10, 20, 300, 356}));
  EXPECT_EQ(chat.input, (ChildRect{18, 383, 206, 30}));
  EXPECT_EQ(chat.send, (ChildRect{230, 383, 72, 30}));

  FormState form;
  Drawn d;
  auto target = vesk_render::PixelBuffer::make(64, 64);
  vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
  DrawContext ctx(form, canvas, {d.engine, d.fonts}, catalog(), &d.recording);
  stroke_arc(ctx, 32, 32, 100, 0, 3.14159265f, 2, 0xFF000000);  // ceil(104.7) segments, at most 96
  stroke_arc(ctx, 32, 32, 1, 0, 3, 2, 0xFF000000);               // too small: nothing
  ASSERT_EQ(d.all<draw_ops::DrawPath>().size(), 1u);
  EXPECT_EQ(d.all<draw_ops::DrawPath>()[0].path.points.size(), 97u);

  const vesk_text::TextBuffer line = vesk_text::make_ui_text_buffer(d.engine, "abc", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(caret_point(line, "abc", 3, false).first, vesk_text::text_buffer_width(line));
  const vesk_text::TextBuffer two = vesk_text::make_ui_text_buffer(d.engine, "ab\ncd", 14, std::nullopt, std::nullopt);
  EXPECT_EQ(caret_point(two, "ab\ncd", 3, true), (std::pair<float, float>{0, 20}));
  EXPECT_EQ(single_line_scroll(line, 3, 100).first, 0);
  const vesk_text::TextBuffer wide =
      vesk_text::make_ui_text_buffer(d.engine, std::string(40, 'm'), 14, std::nullopt, std::nullopt);
  const float x = caret_point(wide, "", 40, false).first;
  EXPECT_EQ(single_line_scroll(wide, 40, 100).first, x - 84);

  d.recording.ops.clear();
  draw_text_centered(ctx, "", vesk_text::kUiFontFamily, 14, 32, 32, 0xFF000000);  // nothing
  draw_text_centered(ctx, "abc", vesk_text::kUiFontFamily, 14, 32, 32, 0xFF000000);
  clip_rrect(ctx, 0, 0, 20, 20, 4, 4);
  ASSERT_EQ(d.recording.ops.size(), 2u);
  const auto& centred = std::get<draw_ops::Text>(d.recording.ops[0]);
  EXPECT_FLOAT_EQ(centred.x, 32 - vesk_text::text_buffer_width(centred.buffer) / 2);
  EXPECT_EQ(centred.y, 32 - 10);
  EXPECT_TRUE(std::get<draw_ops::ClipPath>(d.recording.ops[1]).anti_alias);

  // A selection over a whole line and into the next paints one span per line behind the text.
  d.recording.ops.clear();
  draw_text_edit(ctx, two, {{0, 1}, {1, 1}, std::nullopt}, 0, 0, 0xFF000000);
  const auto spans = d.all<draw_ops::FillRect>();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].paint.color, 0xFFADC7FF);
  EXPECT_EQ(spans[1].rect.top, 20);
  EXPECT_TRUE(std::holds_alternative<draw_ops::Text>(d.recording.ops.back()));

  // One blink for the process, restarted by every caret move; a clock before it reads 0.
  caret_blink_reset();
  const uint64_t epoch = caret_blink_epoch();
  EXPECT_EQ(blink_phase(epoch + 529), (std::pair<bool, uint64_t>{true, 529}));
  EXPECT_EQ(blink_phase(epoch + 530), (std::pair<bool, uint64_t>{false, 0}));
  EXPECT_EQ(blink_phase(epoch + 1061), (std::pair<bool, uint64_t>{true, 1}));
  if (epoch > 0) {
    EXPECT_EQ(blink_phase(epoch - 1), (std::pair<bool, uint64_t>{true, 0}));
  }
}
