// Property readers with their catalogue defaults and fallbacks, the theme colours, small text
// helpers, and the two write paths with their per-kind rules.
#include <cmath>
#include <limits>

#include "form_fixture.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

// Reading and writing of control properties is checked through free functions that take a control
// or a form and usually the shared catalogue. The Props tests work mostly on single nodes from
// make_node, and what they chiefly settle is which source wins: a control's own value, the
// catalogue default, or a fixed fallback. The Writes tests each load kWriteForm anew, change it
// through set_control_property, which applies the rules of the control's kind, or
// form_set_object_prop, the plainer path, and read the result back with prop_own or prop_text.
// Steps inside one Writes test share the form and build on each other, so their order matters.
TEST(Props, CatalogueDefaultsByDeclaredType) {
  // For a Float, text that is no number stays text, blank text gives 0, and infinity gives null.
  // Only lower-case "true" makes a Boolean default true, unlike an own value, where prop_bool also
  // takes "True".
  struct Case {
    const char* type;
    const char* text;
    Json expected;
  } cases[] = {
      // An Integer's default is a whole number, as scripts read its own values.
      {"Float", "10", 10.0},    {"Integer", "-1", -1},     {"Float", "", 0},
      {"Float", "  ", 0},       {"Float", "abc", "abc"},   {"Float", "Auto", "Auto"},
      {"Float", "inf", nullptr}, {"Float", "1e3", 1000.0}, {"Boolean", "true", true},
      {"Boolean", "True", false}, {"Array<String>", "[a]", Json::array()},
      {"String", "默认层", "默认层"}, {"Color", "$FF1B1F24", "$FF1B1F24"},
  };
  for (const Case& c : cases) {
    const Json v = prop_default_from_text(c.type, c.text);
    EXPECT_EQ(v, c.expected) << c.type << " " << c.text;
    // Numbers compare by value across integer and floating types, so equality alone would accept
    // -1.0 for -1. The type check also pins that "10" gives a floating 10.0 while blank text gives
    // an integer 0.
    EXPECT_EQ(v.type(), c.expected.type()) << c.type << " " << c.text;
  }
  EXPECT_EQ(prop_catalogue_default(catalog(), "CheckBox", "checked"), Json(false));
  EXPECT_EQ(prop_catalogue_default(catalog(), "Label", "font_size"), Json(14.0));  // inherited
  // An unknown property gives no value at all, which a caller can tell from a default that is
  // null.
  EXPECT_EQ(prop_catalogue_default(catalog(), "Label", "no_such"), std::nullopt);
}

TEST(Props, NumbersBooleansTextsAndColours) {
  // Most names here are absent from the catalogue, so the node's own value alone decides the
  // result. The property named "color" is set to null on purpose, to tell being set apart from
  // having a colour.
  const ControlNode n = make_node(
      "Label", {{"s16", "16"}, {"s16px", "16px"}, {"t", true}, {"nul", nullptr}, {"half", 0.5},
                {"zero", 0}, {"True", "True"}, {"yes", "yes"}, {"arr", {1, 2}}, {"f", 16.5},
                {"i", 3}, {"c1", "#336699"}, {"c2", "#80336699"}, {"c3", 0x336699}, {"c4", "Red"},
                {"c5", "transparent"}, {"c6", "purple"}, {"color", nullptr}});
  // Text counts only if the whole of it is a number: "16" gives 16 but "16px" gives 0, not 16. The
  // last two rows have no own value: one is unknown everywhere and gives 0, the other takes the
  // catalogue's 14.
  struct NumberCase {
    const char* name;
    float expected;
  } numbers[] = {{"s16", 16}, {"s16px", 0}, {"t", 1}, {"nul", 0}, {"arr", 0}, {"f", 16.5f},
                 {"absent_everywhere", 0}, {"font_size", 14}};
  for (const NumberCase& c : numbers) EXPECT_EQ(prop_number(n, catalog(), c.name), c.expected) << c.name;

  // A number is true when it is not zero, with no rounding first, so 0.5 is true. The text "True"
  // counts but "yes" does not, and the unset "visible" takes its catalogue default.
  struct BoolCase {
    const char* name;
    bool expected;
  } bools[] = {{"t", true}, {"half", true}, {"zero", false}, {"True", true}, {"yes", false},
               {"arr", false}, {"nul", false}, {"absent_everywhere", false}, {"visible", true}};
  for (const BoolCase& c : bools) EXPECT_EQ(prop_bool(n, catalog(), c.name), c.expected) << c.name;

  EXPECT_EQ(prop_text(n, "f"), "16.5");
  EXPECT_EQ(prop_text(n, "i"), "3");
  EXPECT_EQ(prop_text(n, "t"), "true");
  // A list has no text form here and gives an empty string, not its JSON.
  EXPECT_EQ(prop_text(n, "arr"), "");
  EXPECT_EQ(prop_text(n, "font_family"), "");  // own values only
  EXPECT_EQ(prop_text_or_default(n, catalog(), "font_family"), "Microsoft YaHei UI");
  EXPECT_EQ(prop_text_or_default(n, catalog(), "font_size"), "");  // a number default

  // Six digits get full opacity added in front, while eight digits carry their own alpha first, so
  // "#80336699" keeps 0x80. The plain number 0x336699 is completed to full opacity as well.
  EXPECT_EQ(prop_color(n, catalog(), "c1"), 0xFF336699u);
  EXPECT_EQ(prop_color(n, catalog(), "c2"), 0x80336699u);
  EXPECT_EQ(prop_color(n, catalog(), "c3"), 0xFF336699u);
  // Colour names map to the library's own shades: "Red" is 0xFFFF3B30, not pure 0xFFFF0000.
  EXPECT_EQ(prop_color(n, catalog(), "c4"), 0xFFFF3B30u);
  // "transparent" and an unknown name such as "purple" both give no colour, so the result does not
  // tell them apart.
  EXPECT_EQ(prop_color(n, catalog(), "c5"), std::nullopt);
  EXPECT_EQ(prop_color(n, catalog(), "c6"), std::nullopt);
  EXPECT_TRUE(prop_is_set(n.props, "color"));  // an explicit null is set, yet no colour
  EXPECT_EQ(prop_color(n, catalog(), "color"), std::nullopt);
  EXPECT_EQ(prop_color(n, catalog(), "text_color"), 0xFF1B1F24u);  // catalogue default
}

TEST(Props, ItemsFontsAndSelection) {
  // A line break at the end closes the last item and adds no empty one. A carriage return and line
  // feed count as one break, and an empty line in the middle stays as an empty item.
  EXPECT_EQ(prop_items(make_node("ListBox", {{"items", "a\nb\n"}})), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(prop_items(make_node("ListBox", {{"items", "a\r\n\nb"}})), (std::vector<std::string>{"a", "", "b"}));
  // List entries that are not text are turned into text, so the positions in the list stay the
  // same.
  EXPECT_EQ(prop_items(make_node("ListBox", {{"items", {1, "x", nullptr}}})),
            (std::vector<std::string>{"1", "x", "null"}));
  // Empty text means no items, not one empty item.
  EXPECT_TRUE(prop_items(make_node("ListBox", {{"items", ""}})).empty());
  EXPECT_TRUE(prop_items(make_node("ListBox")).empty());  // the default is not read
  // One item read where it is kept gives what the whole list gives.
  for (const Json& items : {Json("a\r\n\nb\n"), Json::parse(R"([1, "x", null])"), Json(""), Json(5)}) {
    // The four values cover text, a list, empty text and a value that is neither. Both ways of
    // reading must agree on each, whatever prop_items makes of it.
    const ControlNode node = make_node("ListBox", {{"items", items}});
    const std::vector<std::string> all = prop_items(node);
    // The count has to match before the loop compares by index, so a mismatch ends the test here.
    ASSERT_EQ(prop_item_count(node), all.size()) << items;
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(prop_item_at(node, i), all[i]) << items;
    // One position past the last item gives no value instead of an empty string.
    EXPECT_FALSE(prop_item_at(node, all.size())) << items;
  }

  // font_style has to be a list: the bare text "bold" sets nothing, while family and size still
  // come from the catalogue.
  const ControlFont plain = control_font(make_node("Button", {{"font_style", "bold"}}), catalog());
  EXPECT_FALSE(plain.bold);
  EXPECT_EQ(plain.family, "Microsoft YaHei UI");
  EXPECT_EQ(plain.size, 14);
  // The entry 7 in the style list is skipped without spoiling the others, and a font size of 0 is
  // raised to 1.
  const ControlFont styled = control_font(
      make_node("Button", {{"font_style", {"bold", "underline", 7}}, {"font_size", 0}}), catalog());
  EXPECT_TRUE(styled.bold && styled.underline && !styled.italic && !styled.strikeout);
  EXPECT_EQ(styled.size, 1);
  // The floor is higher here than in control_font: 3 is raised to 13, while 20 passes unchanged.
  EXPECT_EQ(text_font_size(make_node("Label", {{"font_size", 3}}), catalog()), 13);
  EXPECT_EQ(text_font_size(make_node("Label", {{"font_size", 20}}), catalog()), 20);
  EXPECT_EQ(list_row_height(catalog(), make_node("ListBox", {{"font_size", 14}})), 28);  // round(20.3) + 8

  EXPECT_EQ(list_selected_index(make_node("ListBox"), catalog()), -1);
  // The fraction is cut off, not rounded, so 2.9 selects 2.
  EXPECT_EQ(list_selected_index(make_node("ListBox", {{"selected_index", 2.9}}), catalog()), 2);
  // 1e30 does not fit in 64 bits, and a bare cast of it would be undefined, so the result stops at
  // the largest index.
  EXPECT_EQ(list_selected_index(make_node("ListBox", {{"selected_index", 1e30}}), catalog()),
            std::numeric_limits<int64_t>::max());
  // Unusable text reads as index 0, not as the -1 of an unset selection.
  EXPECT_EQ(list_selected_index(make_node("ListBox", {{"selected_index", "nan"}}), catalog()), 0);
  // 2^63 is one more than the largest signed value. A plain conversion from unsigned would turn it
  // negative and look like no selection.
  EXPECT_EQ(list_selected_index(make_node("ListBox", {{"selected_index", Json(uint64_t{1} << 63)}}), catalog()),
            std::numeric_limits<int64_t>::max());
}

TEST(Props, TextShownWhileComposing) {
  ControlNode n = make_node("TextBox", {{"text", "abc"}});
  // Caret positions count bytes of UTF-8, and the three letters here end at 3.
  n.caret = 99;
  TextWithPreedit t = edit_display_text(n);
  EXPECT_FALSE(t.composing);
  EXPECT_EQ(t.caret, 3u);  // a caret past the end shows at the end
  n.caret = 1;
  // Each of the two characters takes three bytes, so text inserted at byte 1 covers bytes 1 to 7.
  // The display text is a separate result, and the stored text stays "abc".
  n.preedit = Preedit{"中文", std::nullopt};
  t = edit_display_text(n);
  EXPECT_TRUE(t.composing);
  EXPECT_EQ(t.text, "a中文bc");
  EXPECT_EQ(t.preedit_start, 1u);
  EXPECT_EQ(t.preedit_end, 7u);
  EXPECT_EQ(t.caret, 7u);  // no cursor: after the composed text
  // The cursor counts from the start of the composed text: 1 + 3 = 4, just after its first
  // character.
  n.preedit->cursor = 3;
  EXPECT_EQ(edit_display_text(n).caret, 4u);
}

TEST(Props, ThemeColours) {
  // With no theme and no palette set, the getters answer with built-in values.
  FormState form;
  const ControlNode label = make_node("Label"), coloured = make_node("TextBox", {{"color", "#102030"}});
  EXPECT_EQ(theme_kind(form), 2);
  EXPECT_EQ(theme_text_color(form), 0xFF1B1F24u);
  EXPECT_EQ(theme_surface_color(form), 0xFFFFFFFFu);
  EXPECT_EQ(theme_border_color(form), 0xFFC4C9D2u);
  EXPECT_EQ(control_text_color(form, catalog(), make_node("TextBox")), 0xFF1B1F24u);  // its default
  EXPECT_EQ(control_corner_radius(form, catalog(), make_node("Button")), 6);
  // Once a theme exists it replaces the built-in text colour and corner radius. A control's own
  // colour still wins over the theme's, so the label changes and the coloured box does not.
  form.theme = FormTheme{};
  form.theme->kind = 0;
  form.theme->text = 0xFF111111;
  form.theme->corner_radius = 2;
  EXPECT_EQ(theme_text_color(form), 0xFF111111u);
  EXPECT_EQ(control_text_color(form, catalog(), label), 0xFF111111u);
  EXPECT_EQ(control_text_color(form, catalog(), coloured), 0xFF102030u);
  EXPECT_EQ(control_corner_radius(form, catalog(), make_node("Button")), 2);
  // The palette ranks above even the control's own colour, so the box loses its 0xFF102030.
  form.palette = ThemePalette{};
  form.palette->text = 0xFF222222;
  EXPECT_EQ(control_text_color(form, catalog(), coloured), 0xFF222222u);
}

TEST(Props, SmallHelpers) {
  // Line and column both count from 0. Offset 5 is the end of the text: one break before it and
  // two bytes after that break.
  EXPECT_EQ(caret_line_col("ab\ncd", 5), (std::pair<uint64_t, uint64_t>{1, 2}));
  EXPECT_EQ(caret_line_col("ab\ncd", 0), (std::pair<uint64_t, uint64_t>{0, 0}));
  // The middle character fills bytes 1 to 3, so the next boundary is 4. At the end of the text the
  // offset stays put, so a loop that waits for it to grow must also check the length.
  EXPECT_EQ(next_char_boundary("a中b", 1), 4u);
  EXPECT_EQ(next_char_boundary("a中b", 5), 5u);
  EXPECT_EQ(trend_mode({}), "realtime");
  // The mode is matched after trimming spaces and lowering case, and without a mode the answer is
  // "realtime".
  EXPECT_EQ(trend_mode({{"mode", " History "}}), "history");
  // Text is read as a number here too, and a value that cannot be read puts the port in the
  // middle, at 0.5.
  EXPECT_EQ(port_fraction({{"u", "0.25"}, {"v", 1}}, "u"), 0.25f);
  EXPECT_EQ(port_fraction({{"u", "x"}}, "u"), 0.5f);

  // Of the four entries two survive: one without a value and one that is no object are dropped. A
  // missing kind means high, kinds ignore case, a missing name is made from kind and value, and
  // the default colour depends on the kind.
  const Json limits = Json::parse(R"([{"value":"80"},{"kind":"LOW","value":5,"series":"T1"},{"name":"x"},"y"])");
  const std::vector<TrendLimit> l = trend_limits_from_value(&limits);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].name, "high 80");
  EXPECT_EQ(l[0].color, 0xFFE5484Du);
  EXPECT_EQ(l[1].name, "low 5");
  EXPECT_EQ(l[1].series, "T1");
  EXPECT_EQ(l[1].color, 0xFFF59E0Bu);
  // The limits may also arrive as text holding the JSON list, and text that does not parse gives
  // an empty list instead of throwing.
  const Json text = " [{\"value\": 1.5, \"color\": \"#00FF00\"}]", junk = "[not json";
  EXPECT_EQ(trend_limits_from_value(&text).at(0).color, 0xFF00FF00u);
  EXPECT_TRUE(trend_limits_from_value(&junk).empty());
}

// ---- writes ------------------------------------------------------------------------------------

namespace {

// The doubled backslashes leave \n for the form parser to turn into line breaks between items. The
// list starts at its last item, so that shorter items make the selection invalid. The radio
// buttons differ from r1 in one respect at a time: r3 in group name, r4 in having no group, r5 in
// container.
const char kWriteForm[] =
    "Form Main:\n"
    "    ComboBox combo:\n"
    "        items = \"a\\nb\\nc\"\n"
    "    ListBox list:\n"
    "        items = \"a\\nb\\nc\\nd\\ne\"\n"
    "        selected_index = 4\n"
    "    Slider slider:\n"
    "        value = 3\n"
    "    Panel group1:\n"
    "        RadioButton r1:\n"
    "            group = g\n"
    "            checked = true\n"
    "        RadioButton r2:\n"
    "            group = g\n"
    "        RadioButton r3:\n"
    "            group = other\n"
    "            checked = true\n"
    "        RadioButton r4:\n"
    "            checked = true\n"
    "    Panel group2:\n"
    "        RadioButton r5:\n"
    "            group = g\n"
    "            checked = true\n"
    "    Device pump:\n"
    "    Trend trend:\n"
    "    TextBox box:\n"
    "        text = \"hello\"\n"
    "    TreeView tree:\n"
    "    Scene3D scene:\n";

// An unset property falls back to the catalogue, so r2 reads false before the first write.
bool checked(const FormState& form, const char* name) { return prop_bool(node(form, name), catalog(), "checked"); }

}  // namespace

TEST(Writes, ListSelections) {
  FormState form = load(kWriteForm);
  // Three items allow 0 to 2. Positions outside that and text such as "2" are stored as -1, and
  // 1.9 is cut to 1. The index is stored as a whole number, and selected_text follows it.
  struct Case {
    Json value;
    int64_t index;
    const char* text;
  } cases[] = {{5, -1, ""}, {1.9, 1, "b"}, {"2", -1, ""}, {-3, -1, ""}, {2, 2, "c"}};
  for (const Case& c : cases) {
    set_control_property(form, catalog(), "combo", "selected_index", c.value);
    EXPECT_EQ(*prop_own(node(form, "combo"), "selected_index"), Json(c.index)) << c.value;
    EXPECT_EQ(prop_text(node(form, "combo"), "selected_text"), c.text) << c.value;
  }
  // The link also works the other way: a text looks up its position, and one that no item matches
  // gives -1.
  set_control_property(form, catalog(), "combo", "selected_text", "a");
  EXPECT_EQ(*prop_own(node(form, "combo"), "selected_index"), Json(0));
  set_control_property(form, catalog(), "combo", "selected_text", "zz");
  EXPECT_EQ(*prop_own(node(form, "combo"), "selected_index"), Json(-1));

  // Index 4 points past the two new items, so replacing the items also clears the selection and
  // its text.
  set_control_property(form, catalog(), "list", "items", Json::array({"x", "y"}));
  EXPECT_EQ(*prop_own(node(form, "list"), "selected_index"), Json(-1));
  EXPECT_EQ(prop_text(node(form, "list"), "selected_text"), "");

  // The plain path stores what it is given.
  form_set_object_prop(form, catalog(), "combo", "selected_index", 7);
  EXPECT_EQ(*prop_own(node(form, "combo"), "selected_index"), Json(7));

  set_control_property(form, catalog(), "tree", "selected_path", "a/b/c");
  EXPECT_EQ(prop_text(node(form, "tree"), "selected_item"), "c");
  // find_control_path returns an optional path, and the dereference relies on the control being in
  // the form.
  ControlNode& tree = control_at_path_mut(form, *find_control_path(form, "tree"));
  // The result says whether the selection changed: the path is already "a/b/c", so the first call
  // gives false.
  EXPECT_FALSE(treeview_set_selected_path(tree, "a/b/c"));
  EXPECT_TRUE(treeview_set_selected_path(tree, "top"));
  EXPECT_EQ(prop_text(tree, "selected_item"), "top");
}

TEST(Writes, RangesAreClamped) {
  FormState form = load(kWriteForm);
  // The value is 3, and raising the lower bound pulls it up to 10 at once, without a write to the
  // value itself.
  set_control_property(form, catalog(), "slider", "minimum", 10);
  EXPECT_EQ(*prop_own(node(form, "slider"), "value"), Json(10.0));
  // The form sets no maximum, so the upper bound is the catalogue's 100.
  set_control_property(form, catalog(), "slider", "value", 500);
  EXPECT_EQ(*prop_own(node(form, "slider"), "value"), Json(100.0));
  // Minimum above maximum: the bounds swap for the clamp and stay as written.
  set_control_property(form, catalog(), "slider", "minimum", 200);
  EXPECT_EQ(*prop_own(node(form, "slider"), "value"), Json(100.0));
  EXPECT_EQ(*prop_own(node(form, "slider"), "minimum"), Json(200));
  // The swapped range of 100 to 200 from the previous step still holds, so 0 rises to 100.
  set_control_property(form, catalog(), "slider", "value", "abc");
  EXPECT_EQ(*prop_own(node(form, "slider"), "value"), Json(100.0));  // text reads 0, clamped
}

TEST(Writes, RadioGroupsUncheckTheirSiblings) {
  FormState form = load(kWriteForm);
  set_control_property(form, catalog(), "r2", "checked", 1);  // a number unchecks nothing
  EXPECT_TRUE(checked(form, "r1"));
  // The boolean true is what triggers the unchecking, and it reaches only r1, which shares both
  // the container and the group.
  set_control_property(form, catalog(), "r2", "checked", true);
  EXPECT_TRUE(checked(form, "r2"));
  EXPECT_FALSE(checked(form, "r1"));
  EXPECT_TRUE(checked(form, "r3"));  // another group
  EXPECT_TRUE(checked(form, "r4"));  // the empty group
  EXPECT_TRUE(checked(form, "r5"));  // another container
  // r3 is alone in its group, so there is nobody to uncheck and the list comes back empty.
  EXPECT_EQ(radio_uncheck_group(form, catalog(), *find_control_path(form, "r3")), std::vector<std::string>{});
}

TEST(Writes, DeviceStateChangesRaiseOneEvent) {
  FormState form = load(kWriteForm);
  // The form does not write a state, so the comparison uses the catalogue default, "stopped", and
  // finds no change.
  set_control_property(form, catalog(), "pump", "state", "stopped");  // the state it has
  EXPECT_TRUE(form.pending_events.empty());
  set_control_property(form, catalog(), "pump", "state", "running");
  EXPECT_EQ(prop_text(node(form, "pump"), "previous_state"), "stopped");
  EXPECT_EQ(prop_text(node(form, "pump"), "state"), "running");
  EXPECT_EQ(form.device_anim.at("pump"), 0);
  // A value other than 0 would show if repeating the same state restarted the animation. The
  // second write, through the plain path, must neither reset it nor add an event.
  form.device_anim["pump"] = 2.5f;
  form_set_object_prop(form, catalog(), "pump", "state", "running");
  ASSERT_EQ(form.pending_events.size(), 1u);
  EXPECT_EQ(form.pending_events[0], (std::pair<std::string, std::string>{"pump", "on_state_change"}));
  EXPECT_EQ(form.device_anim.at("pump"), 2.5f);
}

TEST(Writes, TrendPausesAndResumes) {
  FormState form = load(kWriteForm);
  set_control_property(form, catalog(), "trend", "paused", "TRUE");  // no state yet: stored only
  EXPECT_EQ(*prop_own(node(form, "trend"), "paused"), Json("TRUE"));
  // The state is created here by hand, so the same write that was only stored above now also acts
  // on the view.
  TrendState& state = form.trend_states["trend"];
  TrendSeries loaded;
  loaded.name = 'T';
  loaded.history = {{1, 2}};
  state.series.push_back(std::move(loaded));
  set_control_property(form, catalog(), "trend", "paused", "TRUE");
  // A set view_end holds the view still, and the text "TRUE" counts as true for this although it
  // is stored unchanged.
  EXPECT_TRUE(state.view_end.has_value());
  set_control_property(form, catalog(), "trend", "paused", false);
  EXPECT_FALSE(state.view_end.has_value());
  EXPECT_TRUE(state.series[0].history.empty());  // loaded history is forgotten
  // History mode implies a pause: the write to the mode also sets paused and fixes the end of the
  // view. Going back to realtime undoes both.
  set_control_property(form, catalog(), "trend", "mode", "history");
  EXPECT_TRUE(state.view_end.has_value());
  EXPECT_EQ(*prop_own(node(form, "trend"), "paused"), Json(true));
  set_control_property(form, catalog(), "trend", "mode", "realtime");
  EXPECT_FALSE(state.view_end.has_value());
  EXPECT_EQ(*prop_own(node(form, "trend"), "paused"), Json(false));
  EXPECT_EQ(trend_view_settings(form, catalog(), *find_control_path(form, "trend")).second, 600);
}

TEST(Writes, TextResetsTheCaretAndWritesCountChanges) {
  FormState form = load(kWriteForm);
  // Loading puts the caret at the end of the text, byte 5 of "hello".
  EXPECT_EQ(node(form, "box").caret, 5u);
  // A number is no text, so caret and anchor go back to 0. The plain path moves the caret as well,
  // to byte 6 after two characters of three bytes.
  set_control_property(form, catalog(), "box", "text", 42);
  EXPECT_EQ(node(form, "box").caret, 0u);
  EXPECT_EQ(node(form, "box").anchor, 0u);
  form_set_object_prop(form, catalog(), "box", "text", "中文");
  EXPECT_EQ(node(form, "box").caret, 6u);

  // The counter is compared with its value at this point because the writes above may already have
  // raised it. The camera's yaw leaves it alone, while source and color add one each.
  const uint64_t before = form.props_generation;
  set_control_property(form, catalog(), "scene", "yaw", 30);  // a camera change
  EXPECT_EQ(form.props_generation, before);
  set_control_property(form, catalog(), "scene", "source", "x");
  set_control_property(form, catalog(), "box", "color", "red");
  EXPECT_EQ(form.props_generation, before + 2);
  // An unknown control name is ignored without an error and does not count as a change.
  set_control_property(form, catalog(), "nobody", "text", "dropped");
  EXPECT_EQ(form.props_generation, before + 2);
  set_control_property(form, catalog(), "Main", "title", "窗体");  // the form itself
  EXPECT_EQ(prop_text(form.root, "title"), "窗体");
}
