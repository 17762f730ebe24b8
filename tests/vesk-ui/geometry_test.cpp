// Geometry of the standard controls and the menu model: scroll thumbs, tree rows, tool-bar
// buttons, the drop-down list, text widths (estimated, measured, bounded), picture fitting, icon
// numbers, menu items and flags, bar spans and open panels, and pop-up placement.
#include <cmath>

#include "form_fixture.h"
#include "test_fonts.h"
#include "vesk-pal/text.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/standard2.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

FormState form_with(const std::string& body, float width = 400, float height = 300) {
  return load("Form Main:\n    width = " + std::to_string(static_cast<int>(width)) + "\n    height = " +
              std::to_string(static_cast<int>(height)) + "\n" + body);
}

ControlPath path_of(const FormState& form, std::string_view name) { return find_control_path(form, name).value(); }

}  // namespace

TEST(Geometry, ScrollBarThumbs) {
  struct Case {
    const char* props;
    ChildRect rect;
    float start, length;
  };
  const Case cases[] = {
      // page 10 of 110 on 200 gives 18.18, raised to 24; the middle of the range at 88
      {R"({"maximum":100,"value":50})", {0, 10, 16, 200}, 10 + 88, 24},
      {R"({"maximum":100,"value":-20})", {0, 10, 16, 200}, 10, 24},    // pinned to the start
      {R"({"maximum":100,"value":500})", {0, 10, 16, 200}, 10 + 176, 24},  // and to the end
      {R"({"maximum":100,"page_size":100,"value":100})", {0, 0, 16, 200}, 100, 100},
      // maximum below minimum: range 0; no page fills the track, a page of its own too
      {R"({"minimum":20,"maximum":10})", {0, 0, 16, 200}, 0, 200},
      {R"({"minimum":20,"maximum":10,"page_size":5})", {0, 0, 16, 200}, 0, 200},
      {R"({"maximum":100,"value":50})", {0, 0, 16, 20}, 0, 20},  // a track shorter than 24
      {R"({"orientation":"horizontal","maximum":100,"value":100})", {30, 0, 200, 16}, 30 + 176, 24},
      {R"({"orientation":"Horizontal","maximum":100})", {30, 0, 200, 16}, 0, 16},  // read vertical
  };
  for (const Case& c : cases) {
    const ControlNode n = make_node("ScrollBar", Json::parse(c.props));
    const ScrollBarGeometry g = scrollbar_geometry(n, catalog(), c.rect);
    EXPECT_NEAR(g.thumb_start, c.start, 0.001) << c.props;
    EXPECT_NEAR(g.thumb_length, c.length, 0.001) << c.props;
    EXPECT_GE(g.thumb_start, g.track_start);
    EXPECT_LE(g.thumb_start + g.thumb_length, g.track_start + g.track_length + 0.001f);
  }
  // A track that is not a number stops nothing.
  const ControlNode n = make_node("ScrollBar", Json::parse(R"({"maximum":100})"));
  (void)scrollbar_geometry(n, catalog(), {0, 0, 16, std::nanf("")});
}

TEST(Geometry, TreeRows) {
  const ControlNode tree = make_node("TreeView", Json::parse(R"({
    "items": [{"title": "A", "children": ["B", {"text": "C", "children": ["D"]}]}, 7,
              {"title": "A", "children": ["B2"]}, {"children": ["E"]}, "F"],
    "expanded_paths": "A\r\nA/C/D\nX"})"));
  auto rows = [](const std::vector<TreeRow>& rows) {
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const TreeRow& r : rows) out.emplace_back(r.path, r.depth);
    return out;
  };
  // Siblings of one title share the path: both expand. A/C is not listed, so D stays hidden
  // although its own path is. The number is skipped; the untitled object has an empty path.
  using Rows = std::vector<std::pair<std::string, uint64_t>>;
  EXPECT_EQ(rows(treeview_visible_rows(tree.props)),
            (Rows{{"A", 0}, {"A/B", 1}, {"A/C", 1}, {"A", 0}, {"A/B2", 1}, {"", 0}, {"F", 0}}));
  const std::vector<TreeRow> all = treeview_visible_rows(tree.props);
  EXPECT_TRUE(all[2].has_children);
  EXPECT_FALSE(all[1].has_children);

  // An empty path listed opens the untitled item, whose children are their titles alone.
  ControlNode listed = tree;
  listed.props["expanded_paths"] = Json::array({"", nullptr});
  EXPECT_EQ(rows(treeview_visible_rows(listed.props)), (Rows{{"A", 0}, {"A", 0}, {"", 0}, {"E", 1}, {"F", 0}}));
  EXPECT_EQ(treeview_expanded_paths(make_node("TreeView", Json::parse(R"({"expanded_paths":"a\n\nb\n"})")).props),
            (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(treeview_visible_rows(make_node("TreeView", Json::parse(R"({"items":"A"})")).props).empty());
}

TEST(Geometry, ToolBarItems) {
  FormState form = form_with(
      "    ToolBar side:\n        orientation = vertical\n        left = 10\n        top = 20\n"
      "        width = 100\n        height = 200\n        items = \"a\\nb\\nc\"\n"
      "    ToolBar top:\n        left = 0\n        top = 250\n        width = 300\n        height = 30\n"
      "        items = \"OK\\n一二三\"\n"
      "    ToolBar thin:\n        top = 280\n        height = 16\n        items = \"x\"\n");
  EXPECT_EQ(toolbar_item_rects(form, catalog(), path_of(form, "side")),
            (std::vector<ChildRect>{{14, 24, 92, 32}, {14, 60, 92, 32}, {14, 96, 92, 32}}));
  // Two letters estimate at 2 × 0.56 × 13 = 14.56: the 40 minimum; three Chinese at 39 + 24.
  const std::vector<ChildRect> top = toolbar_item_rects(form, catalog(), path_of(form, "top"));
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (ChildRect{4, 254, 40, 22}));
  EXPECT_EQ(top[1], (ChildRect{48, 254, 63, 22}));
  EXPECT_EQ(toolbar_item_rects(form, catalog(), path_of(form, "thin"))[0].height, 12);

  // Once drawn, the measured width is used; another size is estimated again.
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const float measured = measure_text_cached(form, {engine, fonts}, "一二三", 13);
  EXPECT_GT(measured, 0);
  EXPECT_EQ(toolbar_item_rects(form, catalog(), path_of(form, "top"))[1].width, std::max(measured + 24, 40.0f));
  EXPECT_FLOAT_EQ(text_width_estimate(form, "一二三", 14), 42);
}

TEST(Geometry, TextWidthCacheIsBounded) {
  FormState form;
  for (int i = 0; i < 5000; ++i) form.text_widths.put(std::to_string(i), 1300, static_cast<float>(i));
  EXPECT_EQ(form.text_widths.size(), TextWidthCache::kLimit);
  EXPECT_FALSE(form.text_widths.find("0", 1300));  // the oldest went first
  EXPECT_FALSE(form.text_widths.find("903", 1300));
  EXPECT_EQ(form.text_widths.find("904", 1300).value(), 904);  // the 4,096 newest stay exact
  EXPECT_EQ(form.text_widths.find("4999", 1300).value(), 4999);
  form.text_widths.put("4999", 1300, 7);  // a replacement adds nothing
  EXPECT_EQ(form.text_widths.size(), TextWidthCache::kLimit);
  EXPECT_EQ(form.text_widths.find("4999", 1300).value(), 7);
  EXPECT_FALSE(form.text_widths.find("4999", 1400));

  EXPECT_EQ(text_width_size_key(13), 1300u);
  EXPECT_EQ(text_width_size_key(-2), 0u);
  EXPECT_EQ(text_width_size_key(std::nanf("")), 0u);
  EXPECT_EQ(text_width_size_key(1e30f), 4294967295u);
}

TEST(Geometry, DropDownList) {
  std::string items;
  for (int i = 0; i < 20; ++i) items += vesk_pal::cat("i", i, "\\n");
  FormState form = form_with("    ComboBox low:\n        top = 260\n        height = 32\n        items = \"" + items +
                             "\"\n    ComboBox empty:\n        top = 10\n        height = 32\n"
                             "    ComboBox cramped:\n        top = 100\n        height = 32\n        items = \"" + items + "\"\n",
                             400, 300);
  // Eight rows of 28 plus 4, above the box: it would pass the bottom and fits above.
  EXPECT_EQ(combobox_dropdown_rect(form, catalog(), path_of(form, "low")), (ChildRect{0, 260 - 228, 160, 228}));
  EXPECT_EQ(combobox_dropdown_rect(form, catalog(), path_of(form, "empty")), (ChildRect{0, 42, 160, 32}));
  // Neither below nor above fits: it opens below.
  form.size_override = Size{400, 200};
  EXPECT_EQ(combobox_dropdown_rect(form, catalog(), path_of(form, "cramped")).top, 132);
}

TEST(Geometry, ImageFitAndIcons) {
  const ChildRect box{10, 20, 100, 100};
  EXPECT_EQ(image_fit_rect(box, 400, 200, true, true), (ChildRect{10, 45, 100, 50}));
  EXPECT_EQ(image_fit_rect(box, 400, 200, false, true), (ChildRect{10, 20, 100, 100}));
  EXPECT_EQ(image_fit_rect(box, 50, 20, false, true), (ChildRect{10, 20, 50, 20}));
  EXPECT_EQ(image_fit_rect(box, 400, 200, true, false), box);
  EXPECT_EQ(image_fit_rect(box, 0, 200, true, true), box);

  const std::pair<const char*, int> icons[] = {
      {"Timer", 84}, {"ListView", 79}, {"VeskBusFins", 116}, {"3d:part:gear", 94}, {"3d:Device3D", 94},
      {"3d:Pipe3D", 93}, {"3d:Label3D", 72}, {"3d:Mesh", 92}, {"Foo", 123}, {"timer", 123}, {"GameView2D", 91},
  };
  for (const auto& [type, icon] : icons) EXPECT_EQ(icon_for_type(type), icon) << type;
}

TEST(Menus, ItemsAndFlags) {
  for (const char* v : {R"("File")", "3", R"({"text":"File"})", "null"})
    EXPECT_TRUE(menu_items_from_value(std::make_unique<Json>(Json::parse(v)).get()).empty()) << v;
  EXPECT_TRUE(menu_items_from_value(nullptr).empty());
  const Json items = Json::parse(R"(["File", 3, {"text":"Edit","command":7,"children":["Undo"],"checked":null}])");
  const std::vector<MenuItem> menu = menu_items_from_value(&items);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].text, "File");
  EXPECT_TRUE(menu[0].enabled);
  EXPECT_EQ(menu[1].command, "7");
  EXPECT_FALSE(menu[1].checked);
  ASSERT_EQ(menu[1].children.size(), 1u);
  EXPECT_EQ(menu[1].children[0].text, "Undo");

  const std::pair<const char*, bool> truthy[] = {
      {R"("No")", false}, {R"("YES")", true}, {"0", false}, {"2", true}, {"0.5", true}, {R"("1")", true},
      {R"("是")", true}, {R"("真")", true}, {R"("on")", false}, {"null", false}, {"[1]", false}, {"true", true},
  };
  for (const auto& [v, want] : truthy) EXPECT_EQ(json_truthy(Json::parse(v)), want) << v;
  const Json flags = Json::parse(R"([{"text":"a","enabled":"No"},{"text":"b","enabled":"YES","checked":1}])");
  const std::vector<MenuItem> flagged = menu_items_from_value(&flags);
  EXPECT_FALSE(flagged[0].enabled);
  EXPECT_TRUE(flagged[1].enabled);
  EXPECT_TRUE(flagged[1].checked);
}

TEST(Menus, OpenPanels) {
  FormState form = form_with(
      "    MenuBar bar:\n        left = 10\n        top = 5\n        width = 380\n        height = 30\n"
      "        items:\n"
      "            \"F\":\n                \"a\"\n"
      "            \"G\"\n"
      "            \"H\":\n"
      "                \"-\"\n                \" -\"\n"
      "                \"十个汉字的子菜单项目\":\n                    \"x\"\n"
      "                    \"y\":\n                        \"z\"\n");
  const ControlPath bar = path_of(form, "bar");
  EXPECT_TRUE(menubar_open_menu_layout(form, catalog()).empty());  // no menu open

  const std::vector<MenuItem> top = menu_items_from_value(prop_own(control_at_path(form, bar), "items"));
  const auto spans = menubar_item_spans(form, top);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_FLOAT_EQ(spans[0].first, 4);
  EXPECT_FLOAT_EQ(spans[0].second, 0.56f * 14 + 24);
  EXPECT_FLOAT_EQ(spans[2].first, 4 + 2 * (0.56f * 14 + 24));  // packed without gaps

  form.open_menu = OpenMenu{std::nullopt, bar, {2, 2, 1}};
  const std::vector<MenuPanel> panels = menubar_open_menu_layout(form, catalog());
  ASSERT_EQ(panels.size(), 3u);
  // Ten Chinese characters at 14: 140 + 64; a separator row is 9, " -" an item of 30.
  EXPECT_FLOAT_EQ(panels[0].x, 10 + spans[2].first);
  EXPECT_FLOAT_EQ(panels[0].y, 35);
  EXPECT_FLOAT_EQ(panels[0].width, 204);
  EXPECT_FLOAT_EQ(panels[0].height, 8 + 9 + 30 + 30);
  EXPECT_FLOAT_EQ(menu_row_top(panels[0].items, panels[0].y, 2), 35 + 4 + 9 + 30);
  // A sub-menu overlaps its parent by 4 and lines its first row up with the row that opened it.
  EXPECT_FLOAT_EQ(panels[1].width, 160);  // short items
  EXPECT_FLOAT_EQ(panels[1].x, panels[0].x + 204 - 4);
  EXPECT_FLOAT_EQ(panels[1].y, 35 + 4 + 9 + 30 - 4);
  EXPECT_FLOAT_EQ(panels[2].y, panels[1].y + 4 + 30 - 4);

  form.open_menu->open_path = {2, 0};  // a separator has no sub-menu: one panel
  EXPECT_EQ(menubar_open_menu_layout(form, catalog()).size(), 1u);
  form.open_menu->open_path = {7};  // past the end: none
  EXPECT_TRUE(menubar_open_menu_layout(form, catalog()).empty());
  form.open_menu->open_path = {1};  // no children: none
  EXPECT_TRUE(menubar_open_menu_layout(form, catalog()).empty());
  form.open_menu->menubar = {9};  // a path the tree no longer has opens nothing
  EXPECT_TRUE(menubar_open_menu_layout(form, catalog()).empty());
}

TEST(Menus, PopupsAndPlacement) {
  FormState form = form_with(
      "    Popup shut:\n        open = false\n"
      "    Panel host:\n        left = 50\n        top = 60\n        width = 100\n        height = 30\n"
      "        Popup outer:\n            open = true\n            placement = top\n            width = 80\n"
      "            height = 40\n            Popup inner:\n                open = true\n");
  const std::vector<ControlPath> open = form_popup_paths(form, catalog());
  ASSERT_EQ(open.size(), 2u);  // topmost first: the nested one
  EXPECT_EQ(control_at_path(form, open[0]).name, "inner");
  EXPECT_EQ(control_at_path(form, open[1]).name, "outer");

  const ControlNode& outer = node(form, "outer");
  EXPECT_EQ(popup_placement_rect(form, catalog(), outer, false, 100, 30), (ChildRect{0, -40, 80, 40}));
  ControlNode centred = outer;
  centred.props["placement"] = "Center";
  EXPECT_EQ(popup_placement_rect(form, catalog(), centred, false, 100, 30), (ChildRect{10, -5, 80, 40}));
  centred.props["placement"] = "";
  EXPECT_EQ(popup_placement_rect(form, catalog(), centred, false, 100, 30), (ChildRect{0, 30, 80, 40}));
  centred.props["left"] = 7;
  EXPECT_EQ(popup_placement_rect(form, catalog(), centred, true, 100, 30), (ChildRect{7, 0, 80, 40}));
}
