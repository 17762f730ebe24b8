// Regions: the point-list text and the checker as tables, registration to a base picture, the
// checked write entry with its layer and registration rules, the effect curves on given times,
// the flow dash, and the reference image of the fixture's effects at 0.9 s.
#include <cmath>
#include <fstream>
#include <iterator>

#include "../plant_draw.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/regions.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// Values stay JSON, so a row can hand the checker a number, a string, a fraction or a list and
// have its type judged as a script would send it.
PropMap props(const Json& o) {
  PropMap m;
  for (auto& [k, v] : o.items()) m[k] = v;
  return m;
}

// The accepted "path", "" when none was written, or the message.
std::string check(const Json& own, const Json& overrides) {
  // The node carries only the stored values, and the overrides reach the validator separately, so
  // a row can tell an old value from one being written. An expected "" therefore means the write
  // was accepted without producing a path.
  const ControlNode n = make_node("Region", own);
  auto r = validate_region_props(catalog(), n, props(overrides));
  if (!r) return r.error();
  auto it = r->find("path");
  return it == r->end() ? "" : it->second.get<std::string>();
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a wrong fixtures directory shows up later as a failed load or lookup rather than
// here.
std::string fixture_text() {
  std::ifstream in(fixtures_dir() + "/plant19_regions.fm", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The loader gets only text and cannot know which directory it came from, so base_dir is set by
// hand before anything relative to it is looked up.
FormState fixture() {
  FormState form = load(fixture_text(), "Form1");
  form.base_dir = fixtures_dir();
  return form;
}

}  // namespace

// Each accepted text goes through the parser and then the formatter, so the expected column is the
// normal form: one space after each separator and plain decimals, with -2.5e1 coming back as -25.
TEST(regions, PointListText) {
  struct Case {
    const char* text;
    const char* result;  // the written list, or the message
  };
  // Errors name the first bad point, counted from 1. A trailing ";" opens a further, empty point,
  // which is why "10,20;" fails at point 2. Infinity and nan get the range message, while "abc" is
  // not a number to begin with. The bound itself is accepted: 1000000 passes and 2e6 does not.
  const Case cases[] = {
      {"10,20;30,40", "10, 20; 30, 40"},
      {"  0.1 , -2.5e1 ;3,4 ", "0.1, -25; 3, 4"},
      {"", ""},
      {"10,20;", "point 2 requires x, y"},
      {"10;20", "point 1 requires x, y"},
      {"10,abc", "point 1 has an invalid coordinate"},
      {"10,2e6", "point 1 coordinate must be finite and within +/-1000000"},
      {"1,2;3,Infinity", "point 2 coordinate must be finite and within +/-1000000"},
      {"1,2;3,nan", "point 2 coordinate must be finite and within +/-1000000"},
      {"1000000,-1000000", "1000000, -1000000"},
      {"0.000001,1", "0.000001, 1"},
  };
  for (const Case& c : cases) {
    auto r = parse_point_list(c.text);
    // One comparison covers both outcomes: a list that should have been refused shows up as a
    // mismatch against the message, and the other way round.
    EXPECT_EQ(r ? format_point_list(*r) : r.error(), c.result) << c.text;
  }
  std::string many;
  for (int i = 0; i < 2049; ++i) many += "1,1;";
  // Without this the text would end in an empty 2050th point, a second reason to be refused. With
  // it, the count of 2049, one above the limit, is the only thing wrong.
  many.pop_back();
  EXPECT_EQ(parse_point_list(many).error(), "path exceeds 2048 points");
}

TEST(regions, Checker) {
  // This Region has no path of its own, so the outlines in the first rows are made from its size:
  // the four corners for a polygon, and for a path the horizontal line at half height, 80 / 2 =
  // 40.
  const Json base = {{"width", 120}, {"height", 80}};
  const Json tri = {{"width", 120}, {"height", 80}, {"path", "0, 0; 120, 0; 60, 80"}, {"shape", "polygon"}};
  struct Case {
    // "own" is what the node already holds and "overrides" is what the write asks for. An empty
    // object as overrides writes nothing, so such a row judges the stored values alone.
    Json own, overrides;
    const char* result;
  };
  // Widening tri from 120 to 240 doubles the stored x values, 60 to 120, and leaves y alone; a
  // path sent with the new width is taken as already fitting it. A polygon's closing point equal
  // to its first is dropped, but repeats elsewhere stay in the list. A wrong type gets one message
  // as an override ("high") and another as a stored value ("x"). The last row has an old width of
  // 0, which gives no ratio to scale by.
  const Case cases[] = {
      {base, {{"shape", "polygon"}}, "0, 0; 120, 0; 120, 80; 0, 80"},
      {base, {{"shape", "path"}}, "0, 40; 120, 40"},
      {base, {{"shape", "polygon"}, {"path", ""}}, "path 不得为空"},
      {tri, {{"width", 240}}, "0, 0; 240, 0; 120, 80"},
      {tri, {{"width", 240}, {"path", "0,0;120,0;60,80"}}, "0, 0; 120, 0; 60, 80"},
      {base, {{"shape", "polygon"}, {"path", "0, 0; 10, 10; 20, 20"}}, "polygon 点不可共线"},
      {base, {{"shape", "polygon"}, {"path", "0, 0; 10, 0; 10, 10; 0, 0"}}, "0, 0; 10, 0; 10, 10"},
      {base, {{"shape", "path"}, {"path", "5, 5; 5, 5; 5, 5"}}, "path 至少需要两个不同点"},
      {base, {{"shape", "path"}, {"path", "0, 5; -0, 5"}}, "path 至少需要两个不同点"},
      {base, {{"shape", "polygon"}, {"path", "0, 5; 5, 5"}}, "polygon 至少需要三个不同点"},
      // Repeated points count once, wherever they stand.
      {base, {{"shape", "polygon"}, {"path", "0, 0; 0, 0; 10, 0; 10, 0; 0, 0"}}, "polygon 至少需要三个不同点"},
      {base, {{"shape", "polygon"}, {"path", "0, 0; 0, 0; 10, 10; 10, 10; 20, 20"}}, "polygon 点不可共线"},
      {base, {{"shape", "polygon"}, {"path", "5, 5; 5, 5; 10, 5; 10, 5; 10, 10"}}, "5, 5; 5, 5; 10, 5; 10, 5; 10, 10"},
      {base, {{"radius", "Auto"}}, ""},
      {base, {{"radius", "auto"}}, "radius 类型或值非法"},
      {base, {{"radius", 65}}, "radius 超出范围 0..64"},
      {base, {{"color", "#FF0000"}}, ""},
      {base, {{"color", "transparent"}}, ""},
      {base, {{"color", 16711680}}, ""},
      {base, {{"color", 1.5}}, "color 类型或值非法"},
      {base, {{"color", "pink"}}, "color 类型或值非法"},
      {base, {{"reference_size", "1, 1"}}, "reference_size 不可写"},
      {base, {{"foo", 1}}, "未知属性 foo"},
      {base, {{"effect", "flow"}}, "flow 仅支持 shape=path 且 mode=emit"},
      {base, {{"layer", 2.5}}, "layer 必须是整数"},
      {base, {{"layer", 32}}, "layer 超出范围 0..31"},
      {base, {{"width", 0}}, "width 超出范围 0.000001..1000000"},
      {base, {{"period", 0.05}}, "period 超出范围 0.1..60"},
      {base, {{"intensity", "high"}}, "intensity 类型或值非法"},
      {{{"width", 120}, {"height", 80}, {"intensity", "x"}}, Json::object(), "intensity 必须是有限数"},
      {base, {{"shape", "star"}}, "shape 类型或值非法"},
      {{{"mode", "glow"}}, Json::object(), "mode 非法"},
      {{{"align", "left"}}, Json::object(), "Region align 必须为 none"},
      {{{"path", 5}}, Json::object(), "path 必须是点列字符串"},
      {{{"path", "0, 0; 130, 10"}}, Json::object(), "path 点超出局部外框"},  // rect too
      {{{"width", 0}, {"path", "0,0"}}, {{"width", 100}}, "旧外框尺寸非法"},
  };
  // Only the overrides are printed on failure, so rows that have none all show as {} and must be
  // told apart by the expected message.
  for (const Case& c : cases) EXPECT_EQ(check(c.own, c.overrides), c.result) << c.overrides.dump();
}

// The rectangle and the error are two views of one registration: while reference_size matches the
// picture there is a rectangle and no error, and on a mismatch the rectangle is empty.
TEST(regions, RegistrationAndRect) {
  FormState form = fixture();
  auto path = *find_control_path(form, "g_shade");
  // 1000 x 500 shown at (20, 10) 500 x 250: half scale.
  EXPECT_EQ(region_rect(form, catalog(), path), (ChildRect{60, 50, 100, 40}));
  EXPECT_FALSE(region_registration_error(form, catalog(), path));
  // This refers to the node inside the form, so each assignment below is seen by the next call
  // without reloading. The direct writes also go round control_apply_props, which would refuse
  // such values.
  ControlNode& n = control_at_path_mut(form, path);
  n.props["reference_size"] = "2000, 1000";
  EXPECT_EQ(region_rect(form, catalog(), path), ChildRect{});
  EXPECT_EQ(region_registration_error(form, catalog(), path), "底图尺寸需要重新配准：当前 1000, 500");
  // reference_size is still wrong here, yet the message is about the target: the target is checked
  // before the size. "lbl" exists but is no Image, while "nothing" does not exist, and the two get
  // different messages.
  n.props["target_image"] = "lbl";
  EXPECT_EQ(region_registration_error(form, catalog(), path), "target_image 必须引用 Image");
  n.props["target_image"] = "nothing";
  EXPECT_EQ(region_registration_error(form, catalog(), path), "Region 底图 nothing 不存在");
  // A path-shaped Region with stroke width 24 at half scale is 12 form units wide.
  auto flow = *find_control_path(form, "g_flow");
  auto outline = region_shape_path(form, catalog(), flow);
  ASSERT_TRUE(outline);
  EXPECT_NEAR(outline->bounds.bottom - outline->bounds.top, 12, 0.2);
}

TEST(regions, ApplyBindUnbindAndRescale) {
  FormState form = fixture();
  // Reads the five registration values as one JSON text, so a single comparison shows which of
  // them is off. The numbers come back as doubles, hence 200.0 rather than 200.
  auto read = [&](const char* name) {
    const ControlNode& n = node(form, name);
    return Json::array({prop_number(n, catalog(), "left"), prop_number(n, catalog(), "top"),
                        prop_number(n, catalog(), "width"), prop_number(n, catalog(), "height"),
                        prop_text(n, "reference_size")})
        .dump();
  };
  // Binding converts form units to picture pixels: left (120 - 20) / 0.5 = 200, top (60 - 10) /
  // 0.5 = 100, and the size 100 x 50 becomes 200 x 100. The picture's size is recorded as
  // reference_size, and the Region does not move on the form.
  ASSERT_TRUE(control_apply_props(form, catalog(), "r2", props({{"target_image", "img1"}})));
  EXPECT_EQ(read("r2"), "[200.0,100.0,200.0,100.0,\"1000, 500\"]");
  EXPECT_EQ(region_rect(form, catalog(), *find_control_path(form, "r2")), (ChildRect{120, 60, 100, 50}));
  // An empty target unbinds by the reverse conversion, so the round trip must give back the
  // starting rectangle and clear reference_size.
  ASSERT_TRUE(control_apply_props(form, catalog(), "r2", props({{"target_image", ""}})));
  EXPECT_EQ(read("r2"), "[120.0,60.0,100.0,50.0,\"\"]");
  // A registered Region whose picture changed size: plain writes are refused, re-registering
  // converts by the size ratio.
  ControlNode& g = control_at_path_mut(form, *find_control_path(form, "g_pulse"));
  // Pretends the Region was registered when the picture was half as large. The ratio is then 1000
  // / 500 = 2, which takes a left of 420 to 840; the path points are scaled along with the
  // rectangle.
  g.props["reference_size"] = "500, 250";
  // Opacity has nothing to do with geometry, yet the write is refused: a stale registration blocks
  // plain writes until target_image is written again.
  EXPECT_EQ(control_apply_props(form, catalog(), "g_pulse", props({{"opacity", 0.5}})).error(),
            "底图尺寸已改变，需要重新配准");
  ASSERT_TRUE(control_apply_props(form, catalog(), "g_pulse", props({{"target_image", "img1"}})));
  EXPECT_EQ(read("g_pulse"), "[840.0,400.0,240.0,240.0,\"1000, 500\"]");
  EXPECT_EQ(prop_text(node(form, "g_pulse"), "path"), "120, 0; 240, 240; 0, 240");
  // With no old size there is no ratio to convert by, so even writing target_image is refused.
  control_at_path_mut(form, *find_control_path(form, "g_pulse")).props["reference_size"] = "";
  EXPECT_EQ(control_apply_props(form, catalog(), "g_pulse", props({{"target_image", "img1"}})).error(),
            "缺少原始配准尺寸，无法自动重新配准");
}

TEST(regions, ApplyFailureChangesNothing) {
  FormState form = fixture();
  // A copy, not a reference: it must keep the old values while the form's own node is written to.
  const ControlNode before = node(form, "r1");
  const auto effects = form.region_effects.size();
  (void)region_shape_path(form, catalog(), *find_control_path(form, "r1"));
  // The outline is built first so that the cache is in its settled state; a refused write that
  // dropped or added an entry would change this count.
  const auto cached = form.region_outline_cache.size();
  // Width 240 would be accepted alone. Sent with a bad effect it must not be stored either, so the
  // whole set has to be checked before the first value is written.
  EXPECT_EQ(control_apply_props(form, catalog(), "r1", props({{"width", 240}, {"effect", "flow"}})).error(),
            "flow 仅支持 shape=path 且 mode=emit");
  EXPECT_EQ(node(form, "r1").props, before.props);
  EXPECT_EQ(form.region_effects.size(), effects);
  EXPECT_EQ(form.region_outline_cache.size(), cached);
  EXPECT_EQ(control_apply_props(form, catalog(), "nobody", {}).error(), "没有组件 nobody");
}

TEST(regions, FormLayers) {
  FormState form = load(
      "Form Main:\n"
      "    layers:\n        \"默认层\"\n        \"图层2\"\n"
      "    Label a:\n        layer_name = \"图层2\"\n"
      "    Label b:\n");
  auto layers = [](const char* json) { return props({{"layers", Json::parse(json)}}); };
  struct Case {
    const char* json;
    const char* message;
  };
  // The rows go from the outer shape inwards: the list, its entries, the allowed fields, each
  // field's type. The last two are well formed but break rules about the form as a whole: the
  // default layer must stay, and a layer still used by a control (here a) cannot be left out.
  const Case cases[] = {
      {"5", "Form.layers 必须是图层列表"},
      {"[1]", "Form.layers[0] 必须是对象"},
      {R"([{"name":"默认层","visible":true,"locked":false,"x":1}])", "Form.layers[0] 只允许 name、visible、locked 字段"},
      {R"([{"name":1,"visible":true,"locked":false}])", "Form.layers[0].name 必须是字符串"},
      {R"([{"name":"默认层","visible":1,"locked":false}])", "Form.layers[0].visible 必须是布尔值"},
      {R"([{"name":"默认层","visible":true}])", "Form.layers[0].locked 必须是布尔值"},
      {R"([{"name":"图层2","visible":true,"locked":false}])", "缺少不可删除的默认层“默认层”"},
      {R"([{"name":"默认层","visible":true,"locked":false}])", "a 引用了未知图层：图层2"},
  };
  // The rows share one form, and naming the form itself, "Main", as the control is what addresses
  // its layers. A row that wrote anything would disturb the rows after it and the count below.
  for (const Case& c : cases) EXPECT_EQ(control_apply_props(form, catalog(), "Main", layers(c.json)).error(), c.message) << c.json;
  ASSERT_TRUE(form.layers);
  EXPECT_EQ(form.layers->layers.size(), 2u);  // unchanged by the failures
  ASSERT_TRUE(control_apply_props(form, catalog(), "Main",
                                  layers(R"([{"name":"默认层","visible":true,"locked":false},)"
                                         R"({"name":"图层2","visible":false,"locked":true}])")));
  EXPECT_FALSE(form.layers->layers[1].visible);
  EXPECT_EQ(control_apply_props(form, catalog(), "b", props({{"layer_name", "图层3"}})).error(), "未知图层：图层3");
  EXPECT_EQ(control_apply_props(form, catalog(), "b", props({{"layer_name", 3}})).error(), "layer_name 必须是字符串");
  ASSERT_TRUE(control_apply_props(form, catalog(), "b", props({{"layer_name", "图层2"}})));
  EXPECT_EQ(prop_text(node(form, "b"), "layer_name"), "图层2");
  // A form without a layer list has nothing to look a name up in, so the write is refused with its
  // own message instead of the unknown-layer one.
  FormState plain = load("Form Main:\n    Label lbl:\n");
  EXPECT_EQ(control_apply_props(plain, catalog(), "lbl", props({{"layer_name", "图层2"}})).error(),
            "控件 layer_name 需要 Form.layers 图层列表");
}

// The curves themselves are tabled in plant_test.cpp; here the kinds and state changes.
TEST(regions, EffectStates) {
  // Names are matched with their case: "Blink" counts as unknown and gives 0.
  EXPECT_EQ(effect_kind("flow"), 4);
  EXPECT_EQ(effect_kind("Blink"), 0);
  // Retargeting a running fade continues from where it is.
  FormState form;
  region_effect_state_put(form, "f", {"none", 1, 0}, {"fade", 2, 0.6});
  // Sets the fade half way by hand: 1 s of a 2 s period, going from 0.2 to 0.6. The value shown is
  // then 0.4, and the new fade must start there with its elapsed time back at 0, or the picture
  // would jump.
  form.region_effects["f"].phase = 0.2f;
  form.region_effects["f"].elapsed = 1;
  region_effect_state_put(form, "f", {"fade", 2, 0.6}, {"fade", 2, 0});
  EXPECT_NEAR(form.region_effects["f"].phase, 0.4f, 1e-6);
  EXPECT_EQ(form.region_effects["f"].elapsed, 0);
  region_effect_state_put(form, "p", {"none", 1, 0}, {"pulse", 100, 1});
  // A period of 100 is held to 60, the same upper limit the property checker uses. Switching to
  // "none" removes the entry altogether.
  EXPECT_EQ(form.region_effects["p"].period, 60);
  region_effect_state_put(form, "p", {"pulse", 100, 1}, {"none", 100, 1});
  EXPECT_FALSE(form.region_effects.count("p"));
}

TEST(regions, FlowDash) {
  const std::vector<vesk_render::Point> line{{0, 0}, {100, 0}};
  // The dash starts at 0.9 of the 100 long line and is 25 long, so it runs off the end at 100 and
  // goes on from 0 to 15. The part up to the end comes first.
  const auto pieces = region_flow_pieces(line, 0.9f, 1);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces[0].front().x, 90, 1e-3);
  EXPECT_NEAR(pieces[0].back().x, 100, 1e-3);
  EXPECT_NEAR(pieces[1].front().x, 0, 1e-3);
  EXPECT_NEAR(pieces[1].back().x, 15, 1e-3);
  // Through a corner: the vertex inside the dash is kept.
  const std::vector<vesk_render::Point> bend{{0, 0}, {50, 0}, {50, 50}};
  // The dash runs from 40 along the line to 65, past the corner at 50. Joining only its ends would
  // cut that corner, so the piece has three points.
  const auto through = region_flow_pieces(bend, 0.4f, 1);
  ASSERT_EQ(through.size(), 1u);
  ASSERT_EQ(through[0].size(), 3u);
  EXPECT_EQ(through[0][1], (vesk_render::Point{50, 0}));
  EXPECT_TRUE(region_flow_pieces({{0, 0}}, 0, 1).empty());
  EXPECT_EQ(polyline_point_at(line, {100}, 100, 100), (vesk_render::Point{100, 0}));  // a whole lap ends at the end
}

TEST(regions, EffectsReferenceAt0_9s) {
  const std::string png = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/plant19_regions_0_9s.png";
  // Nine steps of 0.1 s give the 0.9 s. The time comes from the arguments and not from a clock, so
  // the picture can be repeated.
  auto r = tolva_test::run_program("tolva-render",
                                   {fixtures_dir() + "/plant19_regions.fm", png, "--ticks", "9", "--dt", "0.1"});
  // Stops here on failure, since a picture left by an earlier run could otherwise be compared as
  // if it were new.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, png, "plant19_regions_0_9s");
  EXPECT_TRUE(cmp.ok) << cmp.message;
}
