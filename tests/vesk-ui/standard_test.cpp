// Faces of the standard controls: one reference image per group of kinds (run and design mode,
// the open drop-down and menu, the progress ends), and the placements that matter read from a
// recording of the canvas calls.
#include <algorithm>
#include <filesystem>

#include "drawn.h"
#include "form_fixture.h"
#include "reference_image.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/recording.h"
#include "vesk-ui/standard2.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

std::string fixture(const std::string& name) { return TOLVA_SOURCE_DIR "/tests/fixtures/forms/" + name + ".fm"; }

void expect_reference(const std::string& form, const std::string& name, const std::vector<std::string>& args = {}) {
  auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {fixture(form)}, name, args);
  EXPECT_TRUE(r.ok) << name << ": " << r.message;
}

// Draws a form and keeps its canvas calls.
struct Recorded : Drawn {
  explicit Recorded(FormState& form) { draw(form); }

  std::vector<draw_ops::RRect> rrects(ArgbColor color) const {
    std::vector<draw_ops::RRect> out;
    for (const auto& r : all<draw_ops::RRect>())
      if (r.paint.color == color) out.push_back(r);
    return out;
  }
  std::vector<draw_ops::FillRect> fills(ArgbColor color) const {
    std::vector<draw_ops::FillRect> out;
    for (const auto& r : all<draw_ops::FillRect>())
      if (r.paint.color == color) out.push_back(r);
    return out;
  }
  std::optional<draw_ops::Text> text(std::string_view content) const {
    for (const auto& t : all<draw_ops::Text>()) {
      std::string joined;
      for (const auto& run : t.buffer.runs) joined += run.text;
      if (joined == content) return t;
    }
    return std::nullopt;
  }
};

FormState one(const std::string& control, float width = 400, float height = 300) {
  return load("Form Main:\n    width = " + std::to_string(static_cast<int>(width)) + "\n    height = " +
              std::to_string(static_cast<int>(height)) + "\n" + control);
}

}  // namespace

TEST(Standard, ReferenceImages) {
  for (const char* group : {"standard_value", "standard_lists", "standard_bars", "standard_trees",
                            "standard_containers", "standard_placeholders"}) {
    expect_reference(group, group);
    expect_reference(group, std::string(group) + "_design", {"--design"});
  }
  expect_reference("standard_lists", "standard_dropdown", {"--open-dropdown", "cbo"});
  expect_reference("standard_lists", "standard_grid",
                   {"--set", R"(grid.rows=[["TT-101","反应釜温度",86.5,true],["PT-102","出口压力",1.25,false],)"
                             R"(["FT-103","进料流量",12,null,"多余"],"不是一行",["AT-105","一段非常非常长的说明文字，超过列宽的上限以后会被截断"]])"});
  expect_reference("standard_bars", "standard_menu", {"--open-menu", "menu:0,3"});
  expect_reference("standard_value", "progress_full", {"--set", "pb.value=150"});
  expect_reference("standard_value", "progress_empty", {"--set", "pb.value=-5"});
  expect_reference("unknown_kind", "unknown_kind");
}

TEST(Standard, DumpedFaceGeometry) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOLVA_BIN_DIR "/../test-output");
  fs::create_directories(out);
  auto run = tolva_test::run_program("tolva-render", {fixture("standard_lists"), (out / "d.png").string(),
                                                      "--open-dropdown", "cbo", "--dump-state"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Json state = Json::parse(run.out);
  std::map<std::string, Json> faces;
  for (const Json& c : state["controls"])
    if (c.contains("face")) faces[c["name"]] = c["face"];
  EXPECT_EQ(faces["cbo"].dump(), R"({"list":[200,142,240,228]})");  // 8 rows of 28 + 4, above the box
  EXPECT_EQ(faces["lst"].dump(), R"({"row_height":28})");
  EXPECT_FALSE(faces.count("cbo_disabled"));  // a closed list has no geometry to show

  run = tolva_test::run_program("tolva-render", {fixture("standard_bars"), (out / "b.png").string(), "--open-menu",
                                                 "menu:0,3", "--dump-state"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  faces.clear();
  const Json bars = Json::parse(run.out);
  for (const Json& c : bars["controls"])
    if (c.contains("face")) faces[c["name"]] = c["face"];
  EXPECT_EQ(faces["menu"].dump(), R"({"panels":[[4,32,160,137],[160,101,160,68]]})");
  EXPECT_EQ(faces["tools_vertical"].dump(), R"({"items":[[4,84,92,32],[4,120,92,32],[4,156,92,32]]})");
  EXPECT_EQ(faces["vbar"].dump(), R"({"thumb":[168,24]})");

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--open-menu", "menu"},
                                              {"--open-menu", "menu:1,x"}, {"--open-menu", "tools:0"},
                                              {"--open-dropdown", "nobody"}}) {
    std::vector<std::string> args{fixture("standard_bars"), (out / "bad.png").string()};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(tolva_test::run_program("tolva-render", args).exit_code, 2) << bad[1];
  }
}

TEST(Standard, ChoiceAndValueFaces) {
  FormState form = one(
      "    CheckBox c:\n        text = \"报警\"\n        left = 10\n        top = 20\n        height = 30\n"
      "    Switch big:\n        top = 100\n        height = 40\n        checked = true\n        on_text = \"\"\n"
      "    Switch small:\n        top = 160\n        height = 16\n"
      "    ProgressBar thin:\n        top = 200\n        width = 200\n        height = 6\n        value = 1\n"
      "    Slider s:\n        top = 230\n        left = 100\n        width = 200\n        height = 30\n"
      "    Slider v:\n        orientation = vertical\n        left = 300\n        top = 0\n        width = 30\n"
      "        height = 100\n        minimum = 10\n        maximum = 10\n        value = 50\n");
  Recorded d(form);
  // The 16 px box at y + (30 − 16) / 2; the caption 24 px right of the left edge.
  const auto boxes = d.rrects(0xFFFFFFFF);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].rrect.top, 27);
  EXPECT_EQ(boxes[0].rrect.left, 10);
  EXPECT_EQ(d.text("报警")->x, 34);

  // Tracks: 24 high and 43.2 long centred in 40; 16 and 28.8 with a knob of radius 5.
  const auto on = d.rrects(0xFF2F5BEA);
  ASSERT_FALSE(on.empty());
  EXPECT_EQ(on[0].rrect.top, 108);
  EXPECT_FLOAT_EQ(on[0].rrect.right, 43.2f);
  const auto off = d.rrects(0xFFC4C9D2);
  ASSERT_FALSE(off.empty());
  EXPECT_EQ(off[0].rrect.bottom - off[0].rrect.top, 16);
  EXPECT_TRUE(d.text("On"));  // an empty on_text
  EXPECT_TRUE(d.text("Off"));
  // Value 1 of 100 on 200 px, 6 high: never narrower than a full pill of radius 3.
  const auto bar = d.rrects(0xFF2F5BEA);
  EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](const auto& r) {
    return r.rrect.top == 200 && r.rrect.right == 6 && r.rrect.rx == 3;
  }));
  // The slider at its minimum has its knob at x + 9, an empty fill; a reversed or empty range too,
  // at the bottom when vertical.
  const auto knobs = d.rrects(0xFFFFFFFF);
  EXPECT_TRUE(std::any_of(knobs.begin(), knobs.end(), [](const auto& r) {
    return r.rrect.left == 109 - 9 && r.rrect.rx == 9;
  }));
  EXPECT_TRUE(std::any_of(knobs.begin(), knobs.end(), [](const auto& r) {
    return r.rrect.top == 91 - 9 && r.rrect.left == 306;
  }));
}

TEST(Standard, ListAndGridFaces) {
  FormState form = one(
      "    ListBox l:\n        top = 10\n        height = 100\n        font_size = 14\n"
      "        items = \"a\\nb\\nc\\nd\\ne\\nf\"\n        selected_index = -1\n"
      "    DataGrid g:\n        left = 130\n        top = 0\n        width = 260\n        height = 200\n"
      "        columns:\n            \"x\"\n            \"长\"\n            \"n\"\n");
  ControlNode& list = control_at_path_mut(form, *find_control_path(form, "l"));
  list.scroll = 30;
  set_control_property(form, catalog(), "g", "rows",
                       Json::parse(R"([[1, true, "i", "extra"], [null, "一段非常非常非常非常非常长的单元格文字内容"]])"));
  Recorded d(form);
  // Rows 28 high: with scroll 30 the first row (12 − 30 + 28 < 10) is skipped, the second drawn.
  EXPECT_FALSE(d.text("a"));
  EXPECT_EQ(d.text("b")->y, 10 + 2 + 28 - 30 + 4);
  EXPECT_TRUE(d.fills(0xFFDDE6FF).empty());  // −1 highlights nothing
  // Column separators: a one-letter column is 60 wide, the long cell's 260 at most.
  std::vector<float> seps;
  for (const auto& f : d.fills(0xFFE5E7EB)) seps.push_back(f.rect.right);
  EXPECT_EQ(seps, (std::vector<float>{130 + 60, 130 + 60 + 260, 130 + 60 + 260 + 60}));
  EXPECT_TRUE(d.text("1"));
  EXPECT_TRUE(d.text("true"));
  EXPECT_TRUE(d.text("null"));
  EXPECT_TRUE(d.text("i"));
  EXPECT_FALSE(d.text("extra"));  // a cell past the columns is ignored
}

// A list of 300,000 items scrolled far down draws the rows in view, from the right item, and only
// those; adding an item keeps the others where they are.
TEST(Standard, LongListsDrawTheRowsInView) {
  FormState form = one("    ListBox l:\n        top = 10\n        height = 100\n        font_size = 14\n"
                       "    ListView v:\n        left = 200\n        top = 10\n        height = 100\n");
  Json items = Json::array();
  for (int i = 0; i < 300000; ++i) items.push_back("设备 " + std::to_string(i));
  set_control_property(form, catalog(), "l", "items", items);
  set_control_property(form, catalog(), "v", "items", std::move(items));
  control_at_path_mut(form, *find_control_path(form, "l")).scroll = 28 * 150000 + 2;  // rows 28 high
  control_at_path_mut(form, *find_control_path(form, "v")).scroll = 34 * 200000;
  Recorded d(form);
  ASSERT_TRUE(d.text("设备 150000"));
  EXPECT_EQ(d.text("设备 150000")->y, 10 + 4);
  EXPECT_TRUE(d.text("设备 150002"));
  EXPECT_FALSE(d.text("设备 149999"));
  EXPECT_TRUE(d.text("设备 200000"));
  EXPECT_FALSE(d.text("设备 199998"));
  EXPECT_LT(d.texts().size(), 20u);
}

TEST(Standard, EmptyAndBadInputDrawsSafely) {
  // Empty lists, negative sizes and reversed ranges draw without failing.
  FormState form = one(
      "    ListBox l:\n        width = -40\n        height = -10\n"
      "    DataGrid g:\n        columns = \"not a list\"\n"
      "    ComboBox c:\n        font_size = 0\n"
      "    TreeView t:\n        items = 5\n"
      "    ListView v:\n        items = \"\"\n"
      "    MenuBar m:\n        items = \"文件\"\n"
      "    ProgressBar p:\n        minimum = 100\n        maximum = 0\n        value = 50\n        show_text = true\n"
      "    ScrollBar s:\n        maximum = -5\n        width = 0\n        height = 0\n"
      "    CalloutPanel k:\n        callout_size = 500\n"
      "    Gizmo z:\n        width = 200\n");
  form.capture_path = find_control_path(form, "c");
  form.open_menu = OpenMenu{std::nullopt, *find_control_path(form, "m"), {0, 3}};
  Recorded d(form);
  EXPECT_TRUE(d.text("没有数据"));
  EXPECT_TRUE(d.text("0%"));
  EXPECT_TRUE(d.text("Gizmo z（V3 尚未实现）"));
  EXPECT_TRUE(d.fills(0xFF2F5BEA).empty());

  form.design_mode = true;
  Recorded design(form);
  EXPECT_TRUE(design.text("DataGrid g（数据源 ）"));
  EXPECT_TRUE(design.text("树形视图 t"));
  EXPECT_TRUE(design.text("列表视图 v"));
  EXPECT_TRUE(design.text("菜单栏 m"));
}

TEST(Standard, ContainerAndCardFaces) {
  FormState form = one(
      "    GroupBox g:\n        text = \"组\"\n        width = 100\n        height = 60\n"
      "    Panel p:\n        left = 110\n        width = 100\n        height = 60\n"
      "    Panel q:\n        left = 220\n        width = 100\n        height = 60\n        color = \"#FF0000\"\n"
      "        border_color = \"#00FF00\"\n        border_width = 0\n"
      "    CustomControl cc:\n        component = \"Meter\"\n        source = \"global\"\n        top = 100\n"
      "        width = 400\n        height = 100\n"
      "    Timer tick1:\n        left = 10\n        top = 220\n        width = 80\n        height = 60\n");
  form.root.props["color"] = "#202020";
  {
    Recorded d(form);
    // The caption erases the border with what lies behind: the dark form.
    const auto erase = d.fills(0xFF202020);
    EXPECT_TRUE(std::any_of(erase.begin(), erase.end(), [](const auto& f) { return f.rect.left == 8 && f.rect.bottom == 18; }));
    EXPECT_EQ(d.rrects(0xFFE1E4EA).size(), 1u);  // the plain panel's border; the coloured one has none
    EXPECT_FALSE(d.text("tick1"));                // a component draws nothing at run time
  }
  // The inner form of a custom control, 200 × 100 in 400 × 100: stretched by 2 across.
  auto inner = std::make_shared<FormState>(one("    Label in:\n        text = \"内\"\n", 200, 100));
  form.custom_control_forms["global:Meter"] = inner;
  {
    Recorded d(form);
    const auto scales = d.all<draw_ops::Scale>();
    ASSERT_FALSE(scales.empty());
    EXPECT_EQ(scales[0].sx, 2);
    EXPECT_EQ(scales[0].sy, 1);
    EXPECT_TRUE(d.text("内"));
  }
  // An error under the control's own name wins, in run mode too.
  form.custom_control_errors["cc"] = "缺少文件";
  {
    Recorded d(form);
    EXPECT_TRUE(d.text("⚠ Meter缺少文件"));
  }
  form.design_mode = true;
  {
    Recorded d(form);
    // A component's card is 64 × 56: icon 84 of 24 at (x + 20, y + 7), the name at y + 35.
    const auto translates = d.all<draw_ops::Translate>();
    EXPECT_TRUE(std::any_of(translates.begin(), translates.end(), [](const auto& t) { return t.dx == 30 && t.dy == 227; }));
    EXPECT_EQ(d.text("tick1")->y, 220 + 35);
    const auto scales = d.all<draw_ops::Scale>();
    EXPECT_TRUE(std::any_of(scales.begin(), scales.end(), [](const auto& s) { return s.sx == 1.5f && s.sy == 1.5f; }));
    const auto strokes = d.all<draw_ops::DrawPath>();
    EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(), [](const auto& p) {
      return p.paint.stroke && p.paint.stroke_width == 1.4f && p.paint.color == 0xFF2F5BEA && p.paint.line_cap == 1;
    }));
  }
}
