// The AIObserver: layer sizes and the network frame with its line budget and 3D job rule, the
// mix-graph layout with folded and open submodels, the digit pad and the header switch.
#include <gtest/gtest.h>

#include "../form_fixture.h"
#include "reference_image.h"
#include "vesk-ui/input.h"
#include "vesk-ui/observer.h"
#include "vesk-ui/view_frames.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;
using vesk_ui_test::node;

TEST(ObserverNetwork, LayerSizes) {
  struct Case {
    const char* text;
    std::vector<uint32_t> sizes;
  };
  for (const Case& c : {Case{"128x64", {128, 64}}, Case{"1,2,3,4,5,6,7", {1, 2, 3, 4, 5, 6}},
                        Case{"+32 → 8", {32, 8}}, Case{"wide, deep", {16, 64, 16}}, Case{"", {16, 64, 16}},
                        Case{"64 > 3.5 > 12", {64, 12}}})
    EXPECT_EQ(parse_layer_sizes(c.text), c.sizes) << c.text;
}

std::optional<ViewportJob> observer_job(const FormState& form) {
  return robot_view_frame(form, catalog(), "obs", "AIObserver", {0, 0, 600, 300});
}

TEST(ObserverNetwork, FrameLayersBudgetAndJobs) {
  const std::string model = "    AIModel m1:\n        hidden_layers = \"128x64\"\n";
  auto form_with = [&](const std::string& observer) {
    return load("Form Main:\n" + model + "    AIObserver obs:\n        target = m1\n" + observer);
  };
  FormState form = form_with("");
  auto j = observer_job(form);
  ASSERT_TRUE(j);
  const std::vector<std::pair<std::string, uint32_t>> want = {{"input", 784}, {"act1", 128}, {"act2", 64}, {"output", 9}};
  EXPECT_EQ(j->layers, want);
  EXPECT_EQ(j->line_budget, 2000u);
  struct Budget {
    const char* props;
    uint32_t budget;
  };
  for (const Budget& b : {Budget{"        max_lines = 50\n", 100}, Budget{"        max_lines = 1000000\n", 20000},
                          Budget{"        max_lines = 500\n        propagation_mode = nodes_only\n", 0}})
    EXPECT_EQ(observer_job(form_with(b.props))->line_budget, b.budget) << b.props;
  EXPECT_FALSE(observer_job(form_with("        view_mode = mix_graph\n")));
  EXPECT_FALSE(observer_job(form_with("        propagation_mode = \"off\"\n")));
  FormState lonely = load("Form Main:\n    AIObserver obs:\n        view_mode = \"\"\n");
  EXPECT_EQ(observer_job(lonely)->layers[2], (std::pair<std::string, uint32_t>{"act2", 64}));
  EXPECT_TRUE(ai_observer_needs_tick(lonely, catalog(), node(lonely, "obs")).first);
  lonely.design_mode = true;
  EXPECT_FALSE(ai_observer_needs_tick(lonely, catalog(), node(lonely, "obs")).first);
}

TEST(ObserverNetwork, HiddenLayersCarryTheModelsRecords) {
  auto form_with = [](const std::string& target) {
    FormState form = load("Form Main:\n    AIModel m1:\n        hidden_layers = \"4,3\"\n    AIObserver obs:\n" + target +
                          "        animate_propagation = false\n");
    AiModelState& m = form.views.ai_models["m1"];
    m.activation_records = {{"act1", 2.0f}, {"fc1", 9.0f}, {"act1", -2.0f}, {"input", 1.0f}};
    m.link_records = {{"act2", {0, 0, 0.5f, 1.0f}}, {"fc2", {1, 1, 1, 1}}, {"act2", {1, 2, -0.3f, 0.5f}}};
    return form;
  };
  const vesk3d::Vec3 no_value{0.45f, 0.52f, 0.64f};
  // The model named by target, none named (the first state), or a name with no state (again the first).
  for (const std::string target : {"        target = m1\n", "", "        target = ghost\n"}) {
    const FormState form = form_with(target);
    const NetworkFrame net = ai_observer_network_frame(form, catalog(), node(form, "obs"), 600, 300);
    ASSERT_EQ(net.frame.instanced.size(), 1u);
    const auto& neurons = *net.frame.instanced[0].instances;
    // "ghost" names no AIModel, so its sizes are 16, 64, 16; the records still come from m1.
    const size_t act2 = 784 + net.layers[1].second;
    ASSERT_GE(neurons.size(), act2 + 3);
    // act1 follows the 784 input neurons: its first two carry the values 2 and −2, the rest none.
    EXPECT_NE(neurons[784].color, no_value) << target;
    EXPECT_NE(neurons[785].color, neurons[784].color);
    EXPECT_EQ(neurons[786].color, no_value);
    EXPECT_EQ(neurons[act2].color, no_value);  // act2 has links, no values
    // act2's two links into it are the frame's only lines (weighted, not the sampled pattern).
    ASSERT_EQ(net.frame.line_segments.size(), 2u) << target;
    EXPECT_EQ(net.frame.line_segments[0].from, neurons[784].position);
    EXPECT_EQ(net.frame.line_segments[0].to, neurons[act2].position);
    EXPECT_EQ(net.frame.line_segments[1].to, neurons[act2 + 2].position);
  }
  // A model state with no records of these layers draws the sampled links and plain neurons.
  FormState plain = form_with("        target = m1\n");
  plain.views.ai_models["m1"] = AiModelState{};
  const NetworkFrame net = ai_observer_network_frame(plain, catalog(), node(plain, "obs"), 600, 300);
  EXPECT_EQ((*net.frame.instanced[0].instances)[784].color, no_value);
  EXPECT_GT(net.frame.line_segments.size(), 2u);
}

TEST(ObserverNetwork, TracedLayersPicture) {
  // The states file gives m1 activations for both hidden layers and weighted links into them.
  auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..",
                                              {TOLVA_SOURCE_DIR "/tests/fixtures/forms/observer_traced.fm"}, "observer_traced");
  EXPECT_TRUE(r.ok) << r.message;
}

AiModelState graph(size_t nodes) {
  AiModelState m;
  for (size_t i = 0; i < nodes; ++i) {
    std::string name = "n";
    name += std::to_string(i);
    m.nodes.push_back({name, "linear", "", std::nullopt, false});
  }
  return m;
}

TEST(ObserverMixGraph, RowsSnakeAndSubmodelsFold) {
  // Room for four columns: u = 520 − 36 = 484, floor(484 / 118) = 4.
  const MixGraphLayout five = mix_graph_layout({0, 0, 520, 300}, graph(5));
  ASSERT_EQ(five.boxes.size(), 5u);
  EXPECT_EQ(five.boxes[3].rect.top, five.boxes[0].rect.top);
  EXPECT_GT(five.boxes[4].rect.top, five.boxes[3].rect.top);
  EXPECT_EQ(five.boxes[4].rect.left, five.boxes[3].rect.left);  // the second row starts on the right
  const MixGraphLayout one = mix_graph_layout({0, 0, 900, 300}, graph(1));
  EXPECT_EQ(one.boxes[0].rect.left, 18);

  AiModelState g;
  g.nodes = {{"in", "input", "", std::nullopt, false},
             {"a", "linear", "", "blk", false},
             {"b", "relu", "", "blk", false},
             {"c", "linear", "", "blk", true},
             {"out", "output", "", std::nullopt, false}};
  g.edges = {{"in", "a"}, {"a", "b"}, {"b", "c"}, {"c", "out"}};
  g.groups = {{"blk", "Block", 3, true}};
  const MixGraphLayout folded = mix_graph_layout({0, 0, 800, 300}, g);
  ASSERT_EQ(folded.boxes.size(), 3u);
  EXPECT_EQ(folded.boxes[1].key, "submodel:blk");
  EXPECT_EQ(folded.boxes[1].lines[2], "SubModel · 3 nodes (点击展开)");
  EXPECT_EQ(folded.boxes[0].color, 0xFF10B981u);
  ASSERT_EQ(folded.links.size(), 2u);
  EXPECT_EQ(folded.links[0].to, "submodel:blk");
  EXPECT_EQ(folded.links[1].from, "submodel:blk");
  g.groups[0].collapsed = false;
  const MixGraphLayout open = mix_graph_layout({0, 0, 800, 300}, g);
  EXPECT_EQ(open.boxes.size(), 5u);
  EXPECT_EQ(open.boxes[3].color, 0xFFFB923Cu);  // the marked node
  EXPECT_EQ(mix_graph_submodel_boxes(open.boxes, g, g.groups[0]), (std::vector<size_t>{1, 2, 3}));
}

TEST(ObserverLayouts, PadSwitchAndRecords) {
  for (float width : {200.f, 900.f}) EXPECT_EQ(views::digit_pad_layout(0, 0, width, 100)[2], 84) << width;
  const ChildRect t = animation_toggle_rect({10, 20, 600, 300});
  EXPECT_EQ(t.left, 10 + 600 - 148 - 102);
  EXPECT_EQ(t.width, 88);
  const std::vector<std::pair<std::string, int>> records = {{"act1", 1}, {"act2", 2}, {"act1", 3}};
  auto it = records.begin();
  EXPECT_EQ(find_record_by_name(it, records.end(), "act1"), 1);
  EXPECT_EQ(find_record_by_name(it, records.end(), "act1"), 3);
  EXPECT_EQ(find_record_by_name(it, records.end(), "act1"), std::nullopt);
}

TEST(ObserverPick, ClickOnALayerSelectsIt) {
  FormState form = load("Form Main:\n    width = 600\n    height = 300\n    AIObserver obs:\n        width = 600\n        height = 300\n");
  const NetworkFrame net = ai_observer_network_frame(form, catalog(), node(form, "obs"), 600, 300);
  ASSERT_EQ(net.picks.size(), 5u);
  // Project the centre of the first hidden layer and click there.
  const auto& cam = net.frame.camera;
  const vesk3d::Mat4 vp = vesk3d::mat4_mul(cam.proj, cam.view);
  const auto& c = net.picks[1].centre;
  float clip[4] = {0, 0, 0, 0};
  for (int r = 0; r < 4; ++r) clip[r] = vp[r] * c[0] + vp[4 + r] * c[1] + vp[8 + r] * c[2] + vp[12 + r];
  const float px = (clip[0] / clip[3] + 1) / 2 * 600, py = (1 - clip[1] / clip[3]) / 2 * 300;
  const ChildRect r{0, 0, 600, 300};
  EXPECT_EQ(ai_observer_pick(form, catalog(), node(form, "obs"), r, px, py), "act1");
  EXPECT_FALSE(ai_observer_pick(form, catalog(), node(form, "obs"), r, 1, 1));
  // The click through the pointer route writes the layer and raises the event.
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const TextSystem text{engine, fonts};
  on_mouse_down(form, catalog(), text, px, py, InputTime{});
  const InputOutcome up = on_mouse_up(form, catalog(), px, py, InputTime{});
  EXPECT_EQ(prop_text(node(form, "obs"), "selected_node"), "act1");
  EXPECT_NE(std::find(up.events.begin(), up.events.end(), std::pair<std::string, std::string>{"obs", "on_select_node"}),
            up.events.end());
}

}  // namespace
