// Presets and recipe files: the graphs the presets build, their refusals, the recipe text and
// the write-once rule, also with several writers at once.
#include "veskai-core/recipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_dir.h"
#include "veskai-core/edit.h"
#include "veskai-core/presets.h"
#include "veskai-core/validate.h"

namespace veskai_core {
namespace {

namespace fs = std::filesystem;

// Checks three stages in turn: presets that build a ModelGraph, recipe_text that renders a
// revision of it, and write_recipe that puts that text on disk. ids flattens a graph into "id@x"
// strings, so one comparison covers node names, their order and their horizontal positions.
// revision wraps a graph with fixed fields, and the later tests feed its result both to the
// renderer and to the writer. The file tests use the fixture's dir_ as their folder and take
// recipe_text as the expected content.
std::vector<std::string> ids(const ModelGraph& g) {
  std::vector<std::string> out;
  // The cast drops the fraction, so 40.0f gives "input@40"; to_string on the float itself would
  // give "40.000000".
  for (const GraphNode& n : g.nodes)
    out.push_back(n.id + "@" + std::to_string(int(n.layout_2d[0])));
  return out;
}

TEST(Presets, Mlp) {
  ModelGraph g = *mlp_preset("digits", {128, 64}, op::Relu{});
  EXPECT_EQ(ids(g), (std::vector<std::string>{"input@40", "fc1@200", "act1@360", "fc2@520",
                                              "act2@680", "head@840", "output@1000"}));
  // Must stop the test on a mismatch, because edges[5] is indexed right after it.
  ASSERT_EQ(g.edges.size(), 6u);
  EXPECT_EQ(g.edges[5].id, "e6");
  EXPECT_EQ(g.edges[5].from_node, "head");
  EXPECT_EQ(g.nodes[2].layout_2d[1], 120.0f);
  EXPECT_EQ(g.model_id, "digits");

  // Without hidden widths no fc or act node is made, and head maps the 784 inputs straight to the
  // 9 outputs.
  ModelGraph bare = *mlp_preset("m", {}, op::Sigmoid{});
  EXPECT_EQ(ids(bare), (std::vector<std::string>{"input@40", "head@200", "output@360"}));
  EXPECT_EQ(std::get<op::Linear>(bare.nodes[1].kind), (op::Linear{784, 9}));
  EXPECT_EQ(bare.edges.back().id, "e2");

  // Both arguments are bad here, a zero width and a Dropout; the expected message shows that the
  // activation is checked before the widths.
  EXPECT_EQ(mlp_preset("m", {0}, op::Dropout{0.5f, 1}).error(),
            "mlp_preset requires an activation OpKind (Relu or Sigmoid)");
  EXPECT_EQ(mlp_preset("m", {16, 0}, op::Relu{}).error(), "all layer dimensions must be > 0");
}

TEST(Presets, Cnn) {
  // Each conv layer adds a conv, act and pool node, 140 apart, so the second block starts at index
  // 4 and head lands at index 8.
  ModelGraph g = *cnn_preset("c", 1, 28, 28, {8, 16}, 10, op::Relu{});
  EXPECT_EQ(ids(g), (std::vector<std::string>{"input@40", "conv1@180", "act1@320", "pool1@460",
                                              "conv2@600", "act2@740", "pool2@880", "flatten@1020",
                                              "head@1160", "output@1300"}));
  // The head's input is channels times the pooled area: 28 is halved to 14 and then 7, so 16 * 7 *
  // 7 = 784. That it equals 28 * 28 is a coincidence.
  EXPECT_EQ(std::get<op::Linear>(g.nodes[8].kind), (op::Linear{784, 10}));
  EXPECT_EQ(std::get<op::Conv2d>(g.nodes[4].kind), (op::Conv2d{8, 16, 3, 1, 1}));

  // Three poolings take 32 to 16, 8 and 4, which gives 64 * 4 * 4 = 1024 inputs for the head.
  ModelGraph rgb = *cnn_preset("c", 3, 32, 32, {16, 32, 64}, 10, op::Relu{});
  EXPECT_EQ(std::get<op::Linear>(graph_find_node(rgb.nodes, "head")->kind), (op::Linear{1024, 10}));
  // 4 × 4 is pooled once to 2 × 2, then no more.
  ModelGraph small = *cnn_preset("c", 1, 4, 4, {2, 2}, 3, op::Relu{});
  EXPECT_TRUE(graph_find_node(small.nodes, "pool1"));
  EXPECT_FALSE(graph_find_node(small.nodes, "pool2"));
  // With pool2 left out the area stays 2 x 2, so the head gets 2 channels * 4 = 8 inputs.
  EXPECT_EQ(std::get<op::Linear>(graph_find_node(small.nodes, "head")->kind), (op::Linear{8, 3}));

  const std::string spatial =
      "cnn_preset requires positive channels/classes, spatial >= 4, and >=1 conv layer";
  // A height of 3, an empty layer list and zero classes share one message; a zero inside the layer
  // list has its own.
  EXPECT_EQ(cnn_preset("c", 1, 3, 28, {8}, 10, op::Relu{}).error(), spatial);
  EXPECT_EQ(cnn_preset("c", 1, 28, 28, {}, 10, op::Relu{}).error(), spatial);
  EXPECT_EQ(cnn_preset("c", 1, 28, 28, {8}, 0, op::Relu{}).error(), spatial);
  EXPECT_EQ(cnn_preset("c", 1, 28, 28, {8, 0}, 10, op::Relu{}).error(),
            "conv channel count must be > 0");
  EXPECT_EQ(cnn_preset("c", 1, 28, 28, {8}, 10, op::Flatten{}).error(),
            "cnn_preset requires an activation OpKind (Relu or Sigmoid)");
}

// The summary is the same text whatever graph is passed, so revisions of one graph differ only in
// rev unless the caller changes more.
RecipeRevision revision(const ModelGraph& g, std::string rev) {
  return RecipeRevision{std::move(rev),
                        "Initial MLP 784->[16]->9",
                        g.model_id,
                        g.nodes,
                        g.edges,
                        g.submodels,
                        {},
                        std::nullopt,
                        1,
                        true};
}

TEST(Recipe, Text) {
  ModelGraph g = *mlp_preset("model", {16}, op::Relu{});
  // With no parent set, the parent_rev line is left out altogether, while an empty invalidated
  // list is still printed as [].
  EXPECT_TRUE(recipe_text(revision(g, "rev_0001"))
                  .starts_with("Recipe rev_0001:\n"
                               "    schema_version = 1\n"
                               "    model_id = model\n"
                               "    summary = \"Initial MLP 784->[16]->9\"\n"
                               "    requires_retrain = true\n"
                               "    invalidated_param_nodes = []\n"
                               "    Node input:\n"
                               "        op = input\n"
                               "        features = 784\n"
                               "        layout_2d = [40, 120]\n"
                               "    Node fc1:\n"));

  // The nodes added from here on have no edges; they only give the renderer values to print, such
  // as 12.5 beside a whole -3.
  g.nodes.push_back(GraphNode{"mask", op::NeuronMask{0.25f, {1, 3}, 7}, {12.5f, -3}, std::nullopt});
  g.nodes.push_back(GraphNode{"scale", op::ActivationScale{1.08f, std::nullopt}, {0, 0}, "grp 1"});
  g.nodes.push_back(GraphNode{"scale2", op::ActivationScale{2, 4}, {0, 0}, std::nullopt});
  // Small enough that common float formatting would switch to an exponent; the recipe must spell
  // it 0.00001.
  g.nodes.push_back(GraphNode{"drop", op::Dropout{0.00001f, 3}, {0, 0}, std::nullopt});
  g.submodels.push_back(SubModel{"grp 1", "第一组", true});
  RecipeRevision r = revision(g, "rev_0002");
  r.parent_rev = "rev_0001";
  // Only the name with a space is expected in quotes: [fc1, "a b"].
  r.invalidated_param_nodes = {"fc1", "a b"};
  // The debug text holds quotes of its own, which must come out escaped inside the quoted summary.
  r.summary = debug_text(GraphEdit(edit::ShapeLinearWidth{"fc1", 64}));
  std::string text = recipe_text(r);
  // Each part is searched for on its own, so this loop doesn't check the order of the sections.
  for (const char* part :
       {"    model_id = model\n    parent_rev = rev_0001\n"
        "    summary = \"ShapeLinearWidth { node_id: \\\"fc1\\\", new_out_features: 64 }\"\n",
        "    invalidated_param_nodes = [fc1, \"a b\"]\n",
        "    Node mask:\n        op = neuron_mask\n        ratio = 0.25\n        indices = [1, 3]\n"
        "        seed = 7\n        layout_2d = [12.5, -3]\n",
        "    Node scale:\n        op = activation_scale\n        factor = 1.08\n        layout_2d "
        "= [0, 0]\n"
        "        submodel_group = \"grp 1\"\n",
        "        factor = 2\n        neuron_index = 4\n",
        "        op = dropout\n        p = 0.00001\n        seed = 3\n",
        "    Edge e1:\n        from_node = input\n        from_port = out\n        to_node = fc1\n"
        "        to_port = in\n",
        "    SubModel grp 1:\n        label = 第一组\n        folded = true\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_TRUE(text.ends_with("folded = true\n"));
}

using RecipeFiles = veskai_test::TempDirTest;

TEST_F(RecipeFiles, WrittenOnce) {
  ModelGraph g = *mlp_preset("model", {16}, op::Relu{});
  // SetUp makes only dir_, so the first write also has to create the recipes folder.
  std::string target = (dir_ / "recipes/rev_0001.fm").string();
  ASSERT_TRUE(write_recipe(revision(g, "rev_0001"), target));
  std::string first = read(target);
  EXPECT_EQ(first, recipe_text(revision(g, "rev_0001")));
  // A different revision is used so that an overwrite would show up in the file's content.
  Status again = write_recipe(revision(g, "rev_0002"), target);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "refusing to overwrite immutable recipe " + target);
  EXPECT_EQ(read(target), first);
  // Anything at the name counts, a dangling link too; no temporary is left behind.
  fs::create_symlink(dir_ / "nowhere", dir_ / "recipes/link.fm");
  // The link's target doesn't exist, so a check that follows links would take the name as free.
  EXPECT_FALSE(write_recipe(revision(g, "x"), (dir_ / "recipes/link.fm").string()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "recipes"), fs::directory_iterator()), 2);
}

TEST_F(RecipeFiles, RacingWritersPublishExactlyOne) {
  ModelGraph g = *mlp_preset("model", {16}, op::Relu{});
  std::string target = (dir_ / "race.fm").string();
  constexpr int kWriters = 8;
  std::atomic<int> published{0};
  std::vector<std::string> texts;
  for (int i = 0; i < kWriters; ++i)
    texts.push_back(recipe_text(revision(g, "rev_" + std::to_string(i))));
  for (int round = 0; round < 20; ++round) {
    // Removing the folder itself makes the writers race to create it as well as the file.
    fs::remove_all(dir_);
    published = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        // i is captured by value, since the loop goes on changing it while the threads run.
        Status s = write_recipe(revision(g, "rev_" + std::to_string(i)), target);
        if (s) {
          ++published;
        } else {
          // A loser must get exactly this refusal; an error about a temporary file or the folder
          // would fail the test.
          EXPECT_EQ(s.error(), "refusing to overwrite immutable recipe " + target);
        }
      });
    // Joining comes before the ASSERT below, whose early return would otherwise destroy running
    // threads and end the process.
    for (std::thread& w : writers) w.join();
    ASSERT_EQ(published.load(), 1);
    // Any of the eight writers may win, so the content is compared with all their texts.
    EXPECT_NE(std::find(texts.begin(), texts.end(), read(target)),
              texts.end());  // whole, never mixed
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace veskai_core
