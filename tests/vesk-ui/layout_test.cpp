// Container layout and its helpers: sizes, insets, auto height, justification, rows, columns,
// grids, anchors and docking, scrolling, run-mode scaling and the layer order.
#include "form_fixture.h"
#include "vesk-ui/layout.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// Lays out the named container at the size passed in, not at its own width and height, so a test
// can resize a panel without editing the form. Results are read by child index, hidden children
// included.
std::vector<ChildRect> layout_of(const FormState& form, const char* name, float w, float h) {
  return layout_children(form, catalog(), node(form, name), w, h);
}

std::vector<float> lefts(const std::vector<ChildRect>& rects) {
  std::vector<float> out;
  for (const ChildRect& r : rects) out.push_back(r.left);
  return out;
}

}  // namespace

TEST(Layout, EffectiveSizes) {
  // A zero or negative size counts as not set, so both sides fall back to the type's default.
  EXPECT_EQ(control_effective_size(make_node("Memo", {{"width", 0}, {"height", -5}}), catalog()), (Size{240, 120}));
  // A collapsed Expander shrinks to its 32-unit header whatever height it was given; the height of
  // 200 applies only once it is expanded.
  EXPECT_EQ(control_effective_size(make_node("Expander", {{"height", 200}}), catalog()), (Size{220, 32}));
  EXPECT_EQ(control_effective_size(make_node("Expander", {{"height", 200}, {"expanded", true}}), catalog()),
            (Size{220, 200}));
  // A Timer keeps a fixed 64 by 56 box and ignores its width property.
  EXPECT_EQ(control_effective_size(make_node("Timer", {{"width", 500}}), catalog()), (Size{64, 56}));
  EXPECT_EQ(control_effective_size(make_node("FancyUnknown"), catalog()), (Size{120, 60}));
}

TEST(Layout, EdgeInsetsAndJustify) {
  struct Case {
    Json value;
    // One number sets all four sides, two set horizontal then vertical, and four are taken in
    // order. Any other count gives zero insets. Parts that are not numbers are dropped before
    // counting, so "1,x,2" reads as two numbers. Brackets are accepted inside a string, but a real
    // JSON array gives zero insets.
    EdgeInsets expected;
  } cases[] = {{8, {8, 8, 8, 8}},           {"8,4", {8, 4, 8, 4}},        {"(1, 2, 3, 4)", {1, 2, 3, 4}},
               {"[5]", {5, 5, 5, 5}},       {"1,2,3", {}},                {"1,x,2", {1, 2, 1, 2}},
               {"", {}},                    {Json::array({1, 2}), {}}};
  for (const Case& c : cases) EXPECT_EQ(prop_edge_insets({{"padding", c.value}}, "padding"), c.expected) << c.value;

  // The pair is the offset before the first item and the extra space between items. Here 90 / 3 =
  // 30 between items, and half of that, 15, at the start.
  EXPECT_EQ(justify_offsets(Justify::SpaceAround, 90, 3), (std::pair<float, float>{15, 30}));
  // A single item has no gap to share the space over, so it stays at the start.
  EXPECT_EQ(justify_offsets(Justify::SpaceBetween, 90, 1), (std::pair<float, float>{0, 0}));
  // Negative free space means the items overflow; they then start at 0 instead of being pushed out
  // past the leading edge.
  EXPECT_EQ(justify_offsets(Justify::Center, -10, 3), (std::pair<float, float>{0, 0}));
  // Three items make four equal spaces: 40 / 4 = 10.
  EXPECT_EQ(justify_offsets(Justify::SpaceEvenly, 40, 3), (std::pair<float, float>{10, 10}));
  // An item larger than its line is held at 0, where plain centring would give -5.
  EXPECT_EQ(cross_align_offset(CrossAlign::Center, 10, 20), 0);
  EXPECT_EQ(cross_align_offset(CrossAlign::End, 30, 20), 10);
  EXPECT_EQ(scroll_mode({{"scrollable", " Both "}}), ScrollMode::Both);
  // With no anchors property a control is held to the left and top, which means it neither moves
  // nor stretches.
  EXPECT_EQ(anchor_names(nullptr), (std::vector<std::string>{"left", "top"}));
  const Json text = "[Left, RIGHT]";
  EXPECT_EQ(anchor_names(&text), (std::vector<std::string>{"left", "right"}));
}

TEST(Layout, AutoHeightOfLabels) {
  FormState form;
  auto height = [&](Json props, float width = 200) {
    ControlNode n = make_node("Label", std::move(props));
    n.props["auto_height"] = true;
    return measure_auto_height(form, catalog(), n, width);
  };
  EXPECT_EQ(height({{"font_size", 14}, {"text", "abc"}}), 24);  // ceil(19.88) + 4
  EXPECT_EQ(height({{"font_size", 14}, {"text", "ab\ncd"}}), 44);
  EXPECT_EQ(height({{"font_size", 14}, {"text", "ab\n"}}), 44);  // the empty last line counts
  EXPECT_EQ(height({{"font_size", 14}}), 24);
  // A line is ceil(10 × 1.42) = 15 high, and the ten wide characters wrap into five lines at this
  // width.
  EXPECT_EQ(height({{"font_size", 10}, {"text", "一二三四五六七八九十"}}, 30), 15 * 5 + 4);
  EXPECT_EQ(height({{"font_size", 10}, {"text", "宽"}}, 5), 19);  // one character still one line
  EXPECT_EQ(height({{"font_size", 14}, {"text", "abc"}, {"min_height", 50}}), 50);
  EXPECT_EQ(height({{"font_size", 14}, {"text", "abc"}, {"max_height", 20}}), 20);
  // The maximum is applied after the minimum, so it wins when the two conflict: 24 is raised to
  // 50, then cut to 20.
  EXPECT_EQ(height({{"font_size", 14}, {"text", "abc"}, {"min_height", 50}, {"max_height", 20}}), 20);
  // Without auto_height the control's own height comes back unmeasured.
  EXPECT_EQ(measure_auto_height(form, catalog(), make_node("Label", {{"height", 30}}), 100), 30);
}

TEST(Layout, Rows) {
  FormState form = load(
      "Form Main:\n"
      "    Panel between:\n"
      "        layout = row\n"
      "        justify = space_between\n"
      "        Label a:\n            width = 50\n"
      "        Label b:\n            width = 50\n"
      "        Label c:\n            width = 50\n"
      "    Panel wrapped:\n"
      "        layout = row\n"
      "        wrap = true\n"
      "        gap = 10\n"
      "        cross_align = start\n"
      "        Label w1:\n            width = 40\n"
      "        Label w2:\n            width = 40\n"
      "        Label w3:\n            width = 40\n"
      "        Label w4:\n            width = 40\n"
      "    Panel weighted:\n"
      "        layout = row\n"
      "        Label x:\n            weight = 1\n            min_width = 80\n"
      "        Label y:\n            weight = 3\n"
      "        Label hidden:\n            visible = false\n            left = 7\n");
  // The free space is 300 - 150 = 150, shared by two gaps of 75, so the lefts step by 50 + 75.
  EXPECT_EQ(lefts(layout_of(form, "between", 300, 40)), (std::vector<float>{0, 125, 250}));
  const std::vector<ChildRect> stretched = layout_of(form, "between", 300, 40);
  EXPECT_EQ(stretched[0].height, 40);  // one line, stretch: the full height

  // Two labels and a gap take 90 of the 100 units; a third would need 140, so it starts a new
  // line.
  const std::vector<ChildRect> lines = layout_of(form, "wrapped", 100, 200);
  EXPECT_EQ(lefts(lines), (std::vector<float>{0, 50, 0, 50}));
  EXPECT_EQ(lines[2].top, 34);  // a 24-high line and the gap

  // The weights split 200 as 50 and 150. Raising x to its minimum of 80 does not take anything
  // back from y, so the row ends up 230 wide.
  const std::vector<ChildRect> w = layout_of(form, "weighted", 200, 30);
  EXPECT_EQ(w[0].width, 80);  // 50 raised to its minimum
  EXPECT_EQ(w[1].width, 150);
  EXPECT_EQ(w[2].left, 7);  // hidden: keeps its own rectangle, out of the flow
  form.design_mode = true;
  // The hidden label now takes its default 120 from the row, leaving 80 to share. Label x gets 20,
  // raised to 80, and y gets 60, so the third starts at 140.
  EXPECT_EQ(layout_of(form, "weighted", 200, 30)[2].left, 140);  // design mode: in the flow
}

TEST(Layout, ColumnsAndGrids) {
  FormState form = load(
      "Form Main:\n"
      "    Panel col:\n"
      "        layout = column\n"
      "        cross_align = start\n"
      "        gap = 4\n"
      "        padding = 10\n"
      "        Label top:\n"
      "        Label fill:\n            weight = 1\n"
      "        Label mid:\n            width = 50\n            align = Center\n"
      "    Panel grid:\n"
      "        layout = grid\n"
      "        gap = 10\n"
      "        min_item_width = 100\n"
      "        Label g1:\n"
      "        Label g2:\n"
      "        Label g3:\n"
      "        Label g4:\n"
      "    Expander ex:\n"
      "        expanded = true\n"
      "        Label inside:\n            top = 5\n");
  // Padding leaves 180 by 180. The two fixed labels and two gaps use 24 + 24 + 4 + 4 = 56 of the
  // height, and the weighted label gets the other 124.
  const std::vector<ChildRect> c = layout_of(form, "col", 200, 200);
  EXPECT_EQ(c[0], (ChildRect{10, 10, 120, 24}));
  EXPECT_EQ(c[1], (ChildRect{10, 38, 120, 180 - 56}));  // the weighted one takes what is left
  EXPECT_EQ(c[2], (ChildRect{75, 166, 50, 24}));        // its own align centres it

  // Columns are counted with their gaps: three of 100 plus two gaps of 10 fill 320 exactly, and
  // the fourth label wraps to the left edge.
  const std::vector<ChildRect> g = layout_of(form, "grid", 320, 200);
  EXPECT_EQ(lefts(g), (std::vector<float>{0, 110, 220, 0}));  // three columns fit
  EXPECT_EQ(g[0].width, 100);
  ControlNode& grid = control_at_path_mut(form, *find_control_path(form, "grid"));
  // A minimum of zero selects a fixed two columns, each (320 - 10) / 2 = 155 wide.
  grid.props["min_item_width"] = 0;
  EXPECT_EQ(lefts(layout_of(form, "grid", 320, 200)), (std::vector<float>{0, 165, 0, 165}));  // two

  EXPECT_EQ(layout_of(form, "ex", 220, 120)[0].top, 37);  // below the 32-unit header
}

TEST(Layout, AnchorsAndDocking) {
  FormState form = load(
      "Form Main:\n"
      "    Panel anchored:\n"
      "        width = 200\n"
      "        height = 100\n"
      "        Label both:\n            anchors = \"left, right\"\n            width = 50\n"
      "        Label right:\n            anchors = [right]\n            left = 10\n"
      "        Label fixed:\n            left = 10\n"
      "    Panel docked:\n"
      "        width = 200\n"
      "        height = 100\n"
      "        padding = 5\n"
      "        Label t:\n            align = top\n            height = 20\n"
      "        Label l:\n            align = left\n            width = 30\n            margin = 2\n"
      "        Label c:\n            align = client\n"
      "        Label mid:\n            align = center\n            margin = 50\n            width = 10\n"
      "            height = 10\n");
  // Anchors work on the difference from the designed width, here 300 - 200 = 100. Holding both
  // sides adds it to the width, holding only the right adds it to the left, and the default leaves
  // the label in place.
  const std::vector<ChildRect> a = layout_of(form, "anchored", 300, 100);
  EXPECT_EQ(a[0].width, 150);
  EXPECT_EQ(a[1].left, 110);
  EXPECT_EQ(a[2].left, 10);
  EXPECT_EQ(layout_of(form, "anchored", 200, 100)[0].width, 50);  // not resized: as designed

  // Docking goes in child order, each edge control cutting its strip plus margins from the space
  // left. The top label leaves y from 25 to 95; the left one uses 30 + 2 × 2 = 34, so the client
  // starts at 39. The centred label is placed in that same remaining area and takes nothing from
  // it.
  const std::vector<ChildRect> d = layout_of(form, "docked", 200, 100);
  EXPECT_EQ(d[0], (ChildRect{5, 5, 190, 20}));
  EXPECT_EQ(d[1], (ChildRect{7, 27, 30, 66}));
  EXPECT_EQ(d[2], (ChildRect{39, 25, 156, 70}));
  EXPECT_EQ(d[3], (ChildRect{39 + (156 - 10) / 2.0f, 25 + (70 - 10) / 2.0f, 10, 10}));  // margins ignored
}

TEST(Layout, ContentScrollAndAbsoluteRects) {
  FormState form = load(
      "Form Main:\n"
      "    Panel box:\n"
      "        left = 10\n"
      "        top = 20\n"
      "        width = 100\n"
      "        height = 20\n"
      "        scrollable = vertical\n"
      "        padding = 3\n"
      "        Label a:\n            top = 40\n            margin = 2\n"
      "        Label hidden:\n            visible = false\n            top = 500\n"
      "        Timer t:\n            top = 900\n"
      "    Panel empty:\n        padding = \"4, 6\"\n");
  // The far edge of label a plus its margin and the padding: 0 + 120 + 2 + 3 = 125 and 40 + 24 + 2
  // + 3 = 69. The hidden label and the Timer do not extend the content, however low they sit.
  EXPECT_EQ(container_content_size(form, catalog(), node(form, "box"), 100, 20), (Size{125, 69}));
  // With no children only the padding on both sides is left.
  EXPECT_EQ(container_content_size(form, catalog(), node(form, "empty"), 200, 120), (Size{8, 12}));
  // Offsets are stored by control path. The limit is content minus view height, 69 - 20 = 49, and
  // it is applied when the offset is read.
  form.scroll_offsets[{0}] = {0, 500};  // past the end: clamped
  EXPECT_EQ(container_scroll_offset(form, catalog(), {0}, node(form, "box"), 100, 20),
            (std::pair<float, float>{0, 49}));
  // The clamped scroll is subtracted from the position: 20 + 40 - 49 = 11. Padding and margin do
  // not shift a child in a panel without a layout.
  EXPECT_EQ(control_abs_rect(form, catalog(), {0, 0}), (ChildRect{10, 11, 120, 24}));
  // The empty path means the form itself.
  EXPECT_EQ(control_rect_at_path(form, catalog(), {}), (ChildRect{0, 0, 640, 480}));
}

TEST(Layout, RunModeScalingAndLayerOrder) {
  FormState form = load(
      "Form Main:\n"
      "    width = 400\n"
      "    height = 400\n"
      "    scale_mode = fit\n"
      "    layers:\n"
      "        \"默认层\"\n"
      "        \"B\"\n"
      "        \"A\":\n            visible = false\n"
      "    Label onB:\n        layer_name = B\n"
      "    Label onA:\n        layer_name = A\n"
      "    Label plain:\n"
      "    Label onB2:\n        layer_name = B\n");
  EXPECT_EQ(form_view_transform(form, catalog()).scale, 1);  // no live size yet
  // The ratios are 800 / 400 = 2 and 600 / 400 = 1.5. Fit takes the smaller, and the 600-wide
  // result is centred with (800 - 600) / 2 = 100 on each side.
  form.size_override = Size{800, 600};
  const ViewTransform v = form_view_transform(form, catalog());
  EXPECT_EQ(v.scale, 1.5f);
  EXPECT_EQ(v.offset_x, 100);
  EXPECT_EQ(v.offset_y, 0);
  // The content size stays in the form's own units, unaffected by the scale.
  EXPECT_EQ(form_content_size(form, catalog()), (Size{400, 400}));
  ControlNode& root = form.root;
  // Fill takes the larger ratio; the mode name is trimmed and its case ignored.
  root.props["scale_mode"] = " FILL ";
  EXPECT_EQ(form_view_transform(form, catalog()).scale, 2);
  // Design mode shows the form unscaled even though a live size is still set.
  form.design_mode = true;
  EXPECT_EQ(form_view_transform(form, catalog()).scale, 1);

  // The layer listed first is drawn last, on top; ties keep child order.
  EXPECT_EQ(child_draw_order(form, form.root.children), (std::vector<size_t>{1, 0, 3, 2}));
  // A hidden layer still has its place in the draw order above, so visibility has to be asked
  // separately. The answer is the same in design mode, which is still on here.
  EXPECT_FALSE(form_layer_visible(form, node(form, "onA")));
  EXPECT_TRUE(form_layer_visible(form, node(form, "plain")));
  // An empty layer name counts as none and means the default layer.
  EXPECT_EQ(control_layer_name(make_node("Label", {{"layer_name", ""}})), "默认层");
}

TEST(Layout, DropdownBelowOrAbove) {
  FormState form = load(
      "Form Main:\n"
      "    height = 200\n"
      "    ComboBox low:\n        top = 150\n        items = [a, b]\n"
      "    ComboBox high:\n        top = 10\n");
  // Opened below, the list would run from 150 + 32 = 182 to 242, past the form's height of 200, so
  // it goes above at 150 - 60 = 90.
  form.root.children[0].props["items"] = Json::array({"a", "b"});
  // Item height round(14 × 1.45) + 8 = 28; two items and 4: 60; it would pass the bottom.
  EXPECT_EQ(dropdown_rect(form, catalog(), {0}), (ChildRect{0, 90, 160, 60}));
  // An empty list keeps the height of one row, 28 + 4 = 32, and there is room below at 10 + 32 =
  // 42.
  EXPECT_EQ(dropdown_rect(form, catalog(), {1}), (ChildRect{0, 42, 160, 32}));  // no items: one row
}
