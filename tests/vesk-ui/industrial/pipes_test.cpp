// Pipes and pipe networks: style resolution with net inheritance and the medium colours,
// anchors and routes, the body, flow and junction drawing, the flow phase of the frame tick,
// pointer hits, the inspector snapshot and a reference image per group.
#include <cmath>

#include "../plant_draw.h"
#include "run_program.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/plant.h"
#include "test_fonts.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

// Builds small forms from text and checks pipes in stages: resolved style, anchors and routes,
// recorded strokes, then ticks and hits. Styles and routes are computed from the form on request,
// whereas the flow phase is state kept in form.pipe_flow_offsets under the pipe's name: a tick
// advances it and a draw turns it into a dash offset. Each pipe in this first form isolates one
// rule, so changing a property here usually affects the checks of that one name.
TEST(Pipes, StyleResolution) {
  FormState form = load(
      "Form Main:\n"
      "    PipeNet steelnet:\n        style = \"steel\"\n"
      "    PipeNet runnet:\n        flow_enabled = TRUE\n        flow_state = \"Running\"\n"
      "    Pipe inherits:\n        net = \"steelnet\"\n"
      "    Pipe flat:\n        pipe_width = \"abc\"\n"
      "    Pipe thin:\n        pipe_width = 0.2\n        medium = \"Hot_Water\"\n"
      "    Pipe steelwater:\n        style = \"steel\"\n"
      "    Pipe bad:\n        net = \"runnet\"\n        quality = \"bad\"\n"
      "    Pipe badflowing:\n        net = \"runnet\"\n        quality = \"bad\"\n        flowing = true\n"
      "    Pipe none:\n        net = \"runnet\"\n        flow_direction = \"none\"\n"
      "    Pipe rev:\n        net = \"runnet\"\n        flow_direction = \"reverse\"\n        color = \"#FF112233\"\n"
      "    Pipe miter:\n        corner_style = \"miter\"\n        corner_radius = 3\n"
      "    Pipe radius:\n        corner_radius = 5\n");
  auto style = [&](const char* name) { return pipe_style_resolve(form, catalog(), node(form, name)); };
  // The pipe sets no style of its own, so "steel" can only have come from its net.
  EXPECT_TRUE(style("inherits").steel);
  EXPECT_FALSE(style("flat").steel);
  // Text that is not a number counts as unset and gives the default width of 12, whereas a number
  // that is too small, such as 0.2, is raised to 1.
  EXPECT_EQ(style("flat").width, 12);
  EXPECT_EQ(style("flat").corner_radius, 12);  // auto: the width
  EXPECT_EQ(style("thin").width, 1);
  EXPECT_EQ(style("thin").color, 0xFFE0605Au);
  // On a flat pipe the flow is the body colour moved 65% towards white, truncated: red 224 + 0.65
  // * 31 = 244.15 gives 0xF4. A steel pipe shows the medium's colour unchanged, since its body
  // does not carry it.
  EXPECT_EQ(style("thin").flow_color, 0xFFF4C7C5u);
  EXPECT_EQ(style("flat").flow_color, 0xFFB6D2F8u);
  EXPECT_EQ(style("steelwater").flow_color, 0xFF2F80EDu);
  // Both pipes inherit a running net. Bad quality stops the inherited flow, but the pipe's own
  // flowing = true wins over it.
  EXPECT_FALSE(style("bad").flowing);
  EXPECT_TRUE(style("badflowing").flowing);
  // Direction "none" also stops a flow inherited from a running net, while "reverse" keeps it
  // running and only sets the flag.
  EXPECT_FALSE(style("none").flowing);
  EXPECT_TRUE(style("rev").flowing);
  EXPECT_TRUE(style("rev").reverse);
  EXPECT_EQ(style("rev").color, 0xFF112233u);
  // A mitred corner ignores the explicit radius of 3.
  EXPECT_EQ(style("miter").corner_radius, 0);
  EXPECT_EQ(style("radius").corner_radius, 5);
  EXPECT_EQ(style("flat").flow_speed, 40);

  struct Medium {
    const char* text;
    ArgbColor color;
  } media[] = {{"", 0xFF2F80ED}, {" STEAM ", 0xFFB8C2CC}, {"sewage", 0xFF6D7B3A}, {"lava", 0xFF607D8B}};
  // Lookup ignores case and surrounding spaces. An empty medium and an unknown one such as "lava"
  // get different colours.
  for (const Medium& m : media) EXPECT_EQ(pipe_medium_color(m.text), m.color) << m.text;
}

TEST(Pipes, AnchorsAndRoutes) {
  struct Case {
    const char* text;
    bool some;
    const char* target;
    const char* port;
    float x, y;
  } cases[] = {
      {"Tank1 at 0.5,1", true, "Tank1", "", 0.5f, 1},
      {"Pump at inlet", true, "Pump", "inlet", 0, 0},
      {"at 20, 40", true, "", "", 20, 40},
      {"20,40", false, "", "", 0, 0},
      {"Tank at 1.5,-2", true, "Tank", "", 1, 0},  // clamped to the target
      {"at 1.5,-2", true, "", "", 1.5f, -2},
      {"", false, "", "", 0, 0},
      {"Tank at x,1", false, "", "", 0, 0},
  };
  // The word "at" is required, so a bare "20,40" is no anchor. With a target, a pair is a fraction
  // of its size and is held within 0 to 1; without one it is a position and stays as written. Text
  // with a comma must be two numbers: "x,1" is rejected, not read as a port name. A named port
  // leaves x and y at 0 until the route looks it up.
  for (const Case& c : cases) {
    auto a = pipe_anchor_parse(c.text);
    ASSERT_EQ(a.has_value(), c.some) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->target, c.target);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->x, c.x) << c.text;
    EXPECT_EQ(a->y, c.y) << c.text;
  }

  FormState form = load(
      "Form Main:\n"
      "    Panel box:\n        left = 100\n        top = 50\n        width = 300\n        height = 200\n"
      "        Pipe inner:\n            path = \"10,10;10.005,10.004;20,10\"\n            end = \"gone at 0.5,0.5\"\n"
      "    Device pump:\n        left = 0\n        top = 300\n        width = 100\n        height = 50\n"
      "        ports:\n            \"inlet\":\n                u = 0\n                v = 0.5\n"
      "    Pipe top:\n        start = \"pump at inlet\"\n        end = \"pump at 1,0\"\n");
  const PipeRoute inner = pipe_route_points(form, catalog(), *find_control_path(form, "inner"));
  // The third path point gives the second route point. The end anchor names a control that does
  // not exist, so it adds no point and only sets end_broken.
  ASSERT_EQ(inner.points.size(), 2u);  // the near point merged
  EXPECT_EQ(inner.points[0], (vesk_render::Point{110, 60}));  // relative to the panel
  // An absent start is not a broken one; the route simply begins with the path.
  EXPECT_FALSE(inner.start_broken);
  EXPECT_TRUE(inner.end_broken);
  const PipeRoute top = pipe_route_points(form, catalog(), *find_control_path(form, "top"));
  ASSERT_EQ(top.points.size(), 2u);
  // Port fractions scale with the device: u = 0, v = 0.5 on a pump 50 high at top 300 gives y =
  // 300 + 0.5 * 50 = 325.
  EXPECT_EQ(top.points[0], (vesk_render::Point{0, 325}));
  EXPECT_EQ(top.points[1], (vesk_render::Point{100, 300}));
}

TEST(Pipes, BodiesFlowAndJunctions) {
  FormState form = load(
      "Form Main:\n"
      "    width = 400\n    height = 300\n"
      "    Pipe p:\n        alarm_state = \"alarm\"\n        flowing = true\n        start = \"at 10,10\"\n"
      "        path = \"20,10\"\n        end = \"at 20,50\"\n"
      "    Pipe wide:\n        pipe_width = 20\n        start = \"j at 0.5,0.5\"\n        end = \"at 300,100\"\n"
      "    PipeJunction j:\n        left = 100\n        top = 100\n        width = 20\n        height = 20\n"
      "    PipeJunction lonely:\n        left = 200\n        top = 200\n        width = 30\n        height = 30\n"
      "    Pipe p2:\n        end = \"j at 0.5,0.5\"\n        start = \"at 100,200\"\n");
  PlantDraw d;
  d.draw(form);
  // Pipe wide is 20 wide itself, so this width does not single out the halo; reading entry 0
  // relies on p standing first in the form.
  const auto halo = d.strokes(20);
  ASSERT_FALSE(halo.empty());
  EXPECT_EQ(halo[0].paint.color, 0x90E53935u);  // 12 + 8
  EXPECT_EQ(halo[0].paint.line_join, 1);
  // The corner between segments of 10 and 40 is rounded with radius 5: the line stops 5 before it.
  EXPECT_EQ(halo[0].path.points[1], (vesk_render::Point{15, 10}));
  // 4.2 is 0.35 of the default width 12. Only p flows, hence a single stroke. Its dash of 24 on
  // and 12 off repeats every 36, three times the width.
  const auto flow = d.strokes(4.2f);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_EQ(flow[0].paint.dash_offset, 0);  // phase 0
  EXPECT_EQ(*flow[0].paint.dash, (std::vector<float>{24, 12}));

  // A phase that grows by d moves the offset back by d, modulo 3w.
  form.pipe_flow_offsets["p"] = 10;
  // The phase is read at draw time, so the form must be drawn again. Phase 10 gives 36 - 10 = 26,
  // and a phase of -5 gives 5, which keeps the offset from going negative.
  d.draw(form);
  EXPECT_FLOAT_EQ(d.strokes(4.2f)[0].paint.dash_offset, 26);
  form.pipe_flow_offsets["p"] = -5;
  d.draw(form);
  EXPECT_FLOAT_EQ(d.strokes(4.2f)[0].paint.dash_offset, 5);

  // Junction j joins widths 20 and 12: radius 12 (outer 13), in the first pipe's colours.
  std::vector<float> radii;
  // Junction j is centred on x = 110, so its outer disc spans 97 to 123 and passes the 95 to 125
  // window, while lonely at 200 does not.
  for (const auto& op : d.recording.ops)
    if (auto* rr = std::get_if<draw_ops::RRect>(&op); rr && !rr->paint.stroke && rr->rrect.left > 95 && rr->rrect.right < 125)
      radii.push_back((rr->rrect.right - rr->rrect.left) / 2);
  // The order matters too: the larger disc comes first, so the inner one is painted over it and
  // leaves a rim of 1.
  EXPECT_EQ(radii, (std::vector<float>{13, 12}));
  // The lonely junction shows only its grey ring: radius 14.
  const auto rings = d.all<draw_ops::RRect>();
  // The control is 30 wide, and a ring 28 across stays 1 inside each edge.
  EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [](const auto& r) {
    return r.paint.stroke && r.paint.color == 0xFF8A93A0u && r.rrect.right - r.rrect.left == 28;
  }));
}

TEST(Pipes, ReferenceImage) { expect_fixture_reference("plant_pipes.fm", "plant_pipes"); }

// A pipe's text is looked up on the pipe, then on its net, then in the defaults. A value of "Net
// Default" on the pipe counts as unset, and the net's name is matched after trimming.
TEST(Pipes, NetDefaultTextsAndPathItems) {
  FormState form = load(
      "Form Main:\n"
      "    PipeNet n:\n        medium = \"oil\"\n        pipe_width = \" \"\n"
      "    Pipe own:\n        net = \"n\"\n        medium = \"gas\"\n"
      "    Pipe inherits:\n        net = \" n \"\n        medium = \"Net Default\"\n"
      "    Pipe orphan:\n        net = \"own\"\n");
  auto text = [&](const char* pipe, const char* prop) { return pipe_net_prop_text(form, catalog(), node(form, pipe), prop); };
  EXPECT_EQ(text("own", "medium"), "gas");
  EXPECT_EQ(text("inherits", "medium"), "oil");
  // Compared as a number, so the check does not depend on how the default is spelled.
  EXPECT_EQ(std::stof(text("inherits", "pipe_width")), 12);  // a blank net value: the PipeNet default
  EXPECT_EQ(pipe_net_find(form, node(form, "orphan")), nullptr);  // "own" is a Pipe, not a PipeNet
  EXPECT_EQ(text("orphan", "style"), "flat");

  // Each call takes the next valid point and moves rest past it, which is what ends the loop.
  // Items without exactly two numbers, such as "5", "a,b" and "6,7,8", are skipped and do not stop
  // the walk.
  std::string_view rest = "1,2;junk; 3 , 4 ;5;a,b;6,7,8;9,10";
  std::vector<vesk_render::Point> got;
  while (auto p = pipe_path_next_point(rest)) got.push_back(*p);
  EXPECT_EQ(got, (std::vector<vesk_render::Point>{{1, 2}, {3, 4}, {9, 10}}));
}

TEST(Pipes, FlowPhaseTickAndHits) {
  FormState form = load(
      "Form Main:\n    width = 400\n    height = 300\n"
      "    Pipe fwd:\n        flowing = true\n        pipe_width = 10\n        flow_visual_speed = 40\n"
      "        start = \"at 10,10\"\n        end = \"at 110,10\"\n"
      "    Pipe rev:\n        flowing = true\n        pipe_width = 10\n        flow_direction = \"reverse\"\n"
      "        start = \"at 10,50\"\n        end = \"at 110,50\"\n"
      "    Pipe hidden:\n        flowing = true\n        visible = false\n        start = \"at 0,0\"\n        end = \"at 9,9\"\n"
      "    Pipe still:\n        pipe_width = 2\n        start = \"at 10,100\"\n        end = \"at 110,100\"\n");
  // The phase grows by speed times seconds: 40 * 0.25 = 10. Pipe rev sets no speed and uses the
  // default, also 40.
  tick_form(form, catalog(), 0.25f);
  EXPECT_FLOAT_EQ(form.pipe_flow_offsets["fwd"], 10);
  EXPECT_FLOAT_EQ(form.pipe_flow_offsets["rev"], 20);  // −10 kept within 0 … 30
  // This tick builds on the one before: 10 + 40 * 0.5 = 30, a full period of three times the width
  // 10.
  tick_form(form, catalog(), 0.5f);
  EXPECT_FLOAT_EQ(form.pipe_flow_offsets["fwd"], 0);  // 30 wraps to 0
  // Hidden and still pipes get no entry at all. This is asked with contains because the [] used
  // above would create one.
  EXPECT_FALSE(form.pipe_flow_offsets.contains("hidden"));
  EXPECT_FALSE(form.pipe_flow_offsets.contains("still"));

  struct Hit {
    const char* pipe;
    float x, y;
    bool hit;
  } hits[] = {{"fwd", 60, 19, true},  {"fwd", 60, 19.5f, false},  // w / 2 + 4 = 9
              {"fwd", 119, 10, true}, {"still", 60, 106, true},   // at least 6
              {"still", 60, 106.5f, false}};
  // The limit itself still hits. Past an end the distance is measured to the end point, so x = 119
  // hits a pipe that stops at 110. For the thin pipe, 2 / 2 + 4 = 5 is raised to 6.
  for (const Hit& h : hits)
    EXPECT_EQ(pipe_hit(form, catalog(), *find_control_path(form, h.pipe), {h.x, h.y}), h.hit) << h.pipe << " " << h.y;
}

TEST(Pipes, PlantSnapshotAndReference) {
  namespace fs = std::filesystem;
  const std::string png = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/plant19_pipes.png";
  auto r = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant19_pipes.fm", png, "--snapshot"});
  // Checked before parsing, so a failed run reports its error output instead of a JSON error.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json snap = Json::parse(r.out);
  const Json& p1 = snap["pipes"]["p1"];
  EXPECT_EQ(p1["route"].dump(), "[[155,280],[155,320],[300,320],[300,336]]");
  // The pair holds the start flag, then the end flag; p2 below has only its start broken.
  EXPECT_EQ(p1["broken"].dump(), "[false,false]");
  EXPECT_EQ(p1["color"], "$FFE0605A");
  EXPECT_EQ(p1["width"], 12);
  EXPECT_EQ(p1["flow"], true);
  EXPECT_EQ(snap["pipes"]["p2"]["broken"].dump(), "[true,false]");
  EXPECT_EQ(snap["pipes"]["p2"]["route"].size(), 3u);  // without the start point
  EXPECT_EQ(snap["pipes"]["p4"]["color"], "$FFB8C2CC");  // the net's steam
  // Compares the image written by the same run that printed the snapshot, so both describe one
  // rendering.
  auto cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, png, "plant19_pipes");
  EXPECT_TRUE(cmp.ok) << cmp.message;
}
