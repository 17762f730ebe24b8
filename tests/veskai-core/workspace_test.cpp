// The model workspace: model creation and manifests, Taste runs with their experiment files and
// the baseline invariant, and revisions (commits, checkouts, the revision tree).
#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"
#include "veskai-core/revisions.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/workspace.h"

namespace {

namespace fs = std::filesystem;
using namespace veskai_core;

class Workspaces : public veskai_test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The project folder is named here but not created; ModelIdsMustBeOnePathSegment relies on it
    // being absent until a model is written.
    ws_.project_root = path("p");
  }
  // The returned reference is to the entry kept in the workspace, so tests that hold it see later
  // commits and checkouts made through the workspace.
  ModelEntry& create_m1(Workspace& ws, std::vector<uint64_t> hidden = {16, 64, 16}) {
    Result<ModelEntry*> entry = create_mlp_model(ws, "m1", hidden, op::Relu{}, 7);
    EXPECT_TRUE(entry) << (entry ? "" : entry.error());
    return **entry;
  }
  // The dataset and the model are set up together because a Taste run refuses to start without
  // either. The validation split has 108 samples, a number that the tests below use.
  ModelEntry& with_dataset() {
    set_dataset(ws_, build_synthetic_digits_1_9(3));
    return create_m1(ws_);
  }
  // The path goes through model_dir, so the tests look for files where the workspace itself puts
  // them.
  std::string m1(const std::string& file) const { return model_dir(ws_.project_root, "m1") + "/" + file; }

  Workspace ws_;
};

TEST_F(Workspaces, CreateWritesTheFirstRevisionAndNeverReusesARecipe) {
  ModelEntry& entry = create_m1(ws_);
  EXPECT_EQ(entry.manifest.current_rev, "rev_0001");
  EXPECT_EQ(entry.manifest.baseline_weights_file, "weights/w_rev_0001.safetensors");
  // The digest is that of the bytes on disk, so the manifest can be checked against the weights
  // file without parsing it.
  EXPECT_EQ(entry.manifest.baseline_weights_sha256,
            sha256_hex(read(m1("weights/w_rev_0001.safetensors"))));
  EXPECT_EQ(entry.revisions.at(0).summary, "Initial MLP 784->[16, 64, 16]->9");
  EXPECT_EQ(entry.revision_weights.at("rev_0001"), "weights/w_rev_0001.safetensors");
  EXPECT_EQ(read_manifest(read(m1("manifest.fm"))).current_rev, "rev_0001");

  // This workspace starts with no models in memory, so the number rev_0002 can come only from the
  // files that the first one left in the folder.
  Workspace again;  // a new body on the same project
  again.project_root = ws_.project_root;
  EXPECT_EQ(create_m1(again).manifest.current_rev, "rev_0002");
  // Asking for the next id after rev_0002 was written gives the number that follows it.
  EXPECT_EQ(next_rev_id(again, "m1"), "rev_0003");

  Result<ModelEntry*> cnn =
      create_cnn_model(ws_, "c", 1, 28, 28, {8, 16}, 10, op::Relu{}, 1);
  ASSERT_TRUE(cnn) << cnn.error();
  EXPECT_EQ((*cnn)->revisions.at(0).summary, "Initial CNN (1x28x28)->[8, 16]->10");
}

TEST_F(Workspaces, ManifestTextAndReading) {
  ModelManifest m;
  m.model_id = "my model";
  m.current_rev = "rev_0001";
  m.baseline_weights_file = "weights/w_rev_0001.safetensors";
  m.baseline_weights_sha256 = "ab" + std::string(62, '0');
  m.publish = default_publish_rules();
  // The text is compared whole, so spacing and field order are part of the format. The file path
  // is quoted while the name and digest are not, and an empty list is written as [].
  EXPECT_EQ(manifest_text(m),
            "ModelManifest my model:\n"
            "    schema_version = 1\n"
            "    backend = native_cpu_f32\n"
            "    current_rev = rev_0001\n"
            "    baseline_weights_file = \"weights/w_rev_0001.safetensors\"\n"
            "    baseline_weights_sha256 = ab" + std::string(62, '0') + "\n"
            "    Publish rules:\n"
            "        publishable_files = []\n"
            "        design_only_globs = [ai/datasets/**, ai/models/*/traces/**, "
            "ai/models/*/experiments/**]\n");
  // The input mixes line endings, stray spaces, optional quotes and a line without an equals sign.
  // Spaces and quotes around a value are removed, unknown keys are skipped, and of two
  // baseline_weights_file lines the later one wins, giving w/b.st.
  ManifestFields read = read_manifest(
      "ModelManifest x:\r\n  current_rev   =  \"rev_0001\"  \r\n"
      "baseline_weights_file = \"a\"\nno equals here\n  baseline_weights_file=\"w/b.st\"\n"
      "    baseline_weights_sha256 = \"cafe\"\nother = 1\n");
  EXPECT_EQ(read.current_rev, "rev_0001");
  EXPECT_EQ(read.baseline_weights_file, "w/b.st");
  EXPECT_EQ(read.baseline_weights_sha256, "cafe");
}

TEST_F(Workspaces, AuditLogText) {
  // The accuracy after the change is empty, and the expected text has no line for it, not even a
  // blank one. The accuracy before it is 0.5 and gets its line.
  AuditLog log{"remix_0001", 1,        "prop_0001", "m1",  true,  "rev_0001", "rev_0002",
               "exp_0003",   "aa",     "bb",        0.5f, std::nullopt, false, "cut fc1 #3"};
  EXPECT_EQ(audit_log_text(log),
            "AuditLog remix_0001:\n    schema_version = 1\n    proposal_id = prop_0001\n"
            "    model_id = m1\n    approved_by_user = true\n    parent_rev = rev_0001\n"
            "    new_rev = rev_0002\n    experiment_id = exp_0003\n"
            "    baseline_sha256_before = aa\n    baseline_sha256_after = bb\n"
            "    before_val_acc = 0.5\n    rolled_back = false\n    summary = \"cut fc1 #3\"\n");
}

TEST_F(Workspaces, ModelIdsMustBeOnePathSegment) {
  // The last id contains a NUL byte, so its length of 3 is passed explicitly; built from the
  // literal alone the string would end after "a" and be a valid name.
  for (const std::string& id : std::vector<std::string>{"", ".", "..", "../x", "a/b", "a\\b",
                                                       std::string("a\0b", 3)}) {
    Status s = check_model_id(id);
    ASSERT_FALSE(s) << id;
    EXPECT_EQ(s.error(), "模型名称不能用作文件夹名：" + id);
    // Creation must refuse the same ids as the check does, before it writes anything; the last
    // line of the test looks for the folder.
    EXPECT_FALSE(create_mlp_model(ws_, id, {4}, op::Relu{}, 1));
  }
  EXPECT_TRUE(check_model_id("模型 1"));
  // Only the exact names "." and ".." are special, so a name that merely begins with dots is
  // accepted.
  EXPECT_TRUE(check_model_id("..a"));
  EXPECT_FALSE(fs::exists(path("p")));
}

TEST_F(Workspaces, QuickTasteLeavesEverythingEqual) {
  with_dataset();
  // The fifth argument picks validation sample 3 and the last one is the seed, which the
  // experiment file repeats as 9.
  Result<TasteResult> r = session_run_taste(ws_, "m1", RunKind::QuickTaste, {}, 3, 0, 9);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->experiment_id, "exp_0001");
  EXPECT_EQ(r->sample_count, 1u);
  // Without an intervention both sides run the same weights on the same sample, so digests,
  // predictions, loss and accuracy must match exactly and not just closely.
  EXPECT_EQ(r->baseline_weights_sha256, r->variant_weights_sha256);
  EXPECT_EQ(r->baseline.top_predictions.size(), 1u);
  EXPECT_EQ(r->baseline.top_predictions, r->variant.top_predictions);
  EXPECT_EQ(r->baseline.loss, r->variant.loss);
  EXPECT_EQ(r->baseline.accuracy, r->variant.accuracy);
  EXPECT_EQ(ws_.models.at("m1").experiments.size(), 1u);
  std::string text = read(m1("experiments/exp_0001.fm"));
  // A result of 0 from rfind with start 0 means that the text begins with this header.
  EXPECT_EQ(text.rfind("Experiment exp_0001:\n    schema_version = 1\n    mode = quick_taste\n", 0),
            0u)
      << text;
  EXPECT_NE(text.find("    dataset_split = validation\n    sample_count = 1\n    seed = 9\n"),
            std::string::npos);
  EXPECT_NE(text.find("    Trace baseline:\n        step = 0\n        NodeTrace input:\n"
                      "            intervened = false\n"),
            std::string::npos);
  // The 108 samples have the indices 0 to 107, so 108 is the first one out of range. The refused
  // run must not use up an experiment number, so the counter stays at 1.
  EXPECT_FALSE(session_run_taste(ws_, "m1", RunKind::QuickTaste, {}, 108, 0, 9));
  EXPECT_EQ(ws_.experiment_counter, 1u);
}

TEST_F(Workspaces, BatchTasteWithAnInterventionAndStoredExperiments) {
  with_dataset();
  fs::create_directories(m1("experiments"));
  // This file exists before the workspace has run anything, so its own counter knows nothing of
  // it. The run has to move on to exp_0002 and leave the old content as it was.
  write("p/ai/models/m1/experiments/exp_0001.fm", "from an earlier run\n");
  // A factor of 0 with no neuron index silences the whole output of act1.
  Intervention scale{"iv1", "act1", hook::ActivationScale{0.0f, std::nullopt}};
  Result<TasteResult> r = session_run_taste(ws_, "m1", RunKind::BatchTaste, {scale}, 0, 0, 1);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->experiment_id, "exp_0002");
  EXPECT_EQ(read(m1("experiments/exp_0001.fm")), "from an earlier run\n");
  EXPECT_EQ(r->sample_count, 108u);
  // All 108 samples are measured, but the list of predictions stops at 16.
  EXPECT_EQ(r->baseline.top_predictions.size(), 16u);
  // The intervention acts on activations while the graph runs, so the variant's weights have the
  // same digest as the baseline's.
  EXPECT_EQ(r->baseline_weights_sha256, r->variant_weights_sha256);
  ASSERT_TRUE(r->variant_trace);
  std::vector<std::string> order;
  for (const NodeTrace& n : r->variant_trace->node_traces) {
    order.push_back(n.node_id);
    // The flag must be set on act1 and on no other node, including those after it whose values
    // change as a result.
    EXPECT_EQ(n.intervened, n.node_id == "act1") << n.node_id;
  }
  EXPECT_EQ(order.front(), "input");
  EXPECT_EQ(order.back(), "output");
  std::string text = read(m1("experiments/exp_0002.fm"));
  EXPECT_NE(text.find("    Intervention iv1:\n        node_id = act1\n        port = output\n"
                      "        enabled = true\n        kind = activation_scale\n"
                      "        factor = 0\n    Metrics baseline:\n"),
            std::string::npos)
      << text;
}

TEST_F(Workspaces, TrainTasteNeverChangesTheBaseline) {
  ModelEntry& entry = with_dataset();
  // The digest is copied before the run; a reference into the entry would follow a change and hide
  // it.
  const std::string before = entry.weights.base().sha256;
  Result<TasteResult> r = session_run_taste(ws_, "m1", RunKind::TrainTaste, {}, 0, 0, 5);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->uncontrolled_variables,
            std::vector<std::string>{"TrainTaste 仅执行 1 步有限短训，不代表完整公平重训结论"});
  EXPECT_EQ(r->baseline_weights_sha256, before);
  // The variant must differ, which shows that training took place. The checks below then look for
  // the old digest in both the stored weights and the manifest.
  EXPECT_NE(r->variant_weights_sha256, before);
  EXPECT_EQ(entry.weights.base().sha256, before);
  EXPECT_FALSE(entry.weights.is_edited());
  EXPECT_EQ(entry.manifest.baseline_weights_sha256, before);
}

TEST_F(Workspaces, TasteRefusals) {
  // Neither a dataset nor a model exists yet, so this refusal must come before both of those
  // checks.
  Result<TasteResult> final_eval = session_run_taste(ws_, "m1", RunKind::FinalEvaluate, {}, 0, 0, 1);
  ASSERT_FALSE(final_eval);
  EXPECT_EQ(final_eval.error(),
            "use run_final_evaluate() with an explicit FinalEvaluateToken for HoldoutTest");
  // From here each step supplies what the previous message asked for, which brings the next check
  // into reach: first the dataset, then the model.
  EXPECT_EQ(session_run_taste(ws_, "m1", RunKind::QuickTaste, {}, 0, 0, 1).error(),
            "no dataset loaded");
  set_dataset(ws_, build_synthetic_digits_1_9(3));
  EXPECT_EQ(session_run_taste(ws_, "m1", RunKind::QuickTaste, {}, 0, 0, 1).error(),
            "model 'm1' not found");
  create_m1(ws_);
  InMemoryDataset leaky = build_synthetic_digits_1_9(3);
  // The samples are ordinary, but their split is marked as the holdout. The run must go by that
  // mark and return the same error as guard_split.
  leaky.validation.split = DatasetSplit::HoldoutTest;
  set_dataset(ws_, std::move(leaky));
  Result<TasteResult> leak = session_run_taste(ws_, "m1", RunKind::BatchTaste, {}, 0, 0, 1);
  ASSERT_FALSE(leak);
  EXPECT_EQ(leak.error(), guard_split(DatasetSplit::HoldoutTest).error());
  // None of the refused runs may leave a trace, so the counter is still 0 and the experiments
  // folder was not created.
  EXPECT_EQ(ws_.experiment_counter, 0u);
  EXPECT_FALSE(fs::exists(m1("experiments")));
}

TEST_F(Workspaces, CommitWithoutInvalidationSharesTheParentWeights) {
  ModelEntry& entry = create_m1(ws_);
  const std::string digest = entry.manifest.baseline_weights_sha256;
  // Moving a node changes the layout and no parameter, so the new revision gets a recipe but
  // points to the weights file of rev_0001.
  Result<EditOutcome> out = commit_graph_edit(ws_, "m1", edit::MoveLayout{"fc1", {1, 2}}, 3);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(entry.manifest.current_rev, "rev_0002");
  EXPECT_EQ(entry.manifest.baseline_weights_sha256, digest);
  EXPECT_EQ(entry.revision_weights.at("rev_0002"), "weights/w_rev_0001.safetensors");
  EXPECT_FALSE(fs::exists(m1("weights/w_rev_0002.safetensors")));
  EXPECT_NE(read(m1("recipes/rev_0002.fm")).find("    parent_rev = rev_0001\n"), std::string::npos);
  // The stack holds the revision that was current before the commit, not the new one.
  EXPECT_EQ(entry.undo_stack, std::vector<std::string>{"rev_0001"});
}

TEST_F(Workspaces, CommitWithInvalidationAndCheckoutBack) {
  ModelEntry& entry = create_m1(ws_);
  const std::string first = entry.manifest.baseline_weights_sha256;
  // The tensor is copied before the edit. The edit narrows fc1 from 16 to 8, while the head still
  // takes 16 values from the last hidden layer, so its weights must come through unchanged.
  const Tensor head = entry.weights.current().at("head.weight");
  Result<EditOutcome> out = commit_graph_edit(ws_, "m1", edit::ShapeLinearWidth{"fc1", 8}, 3);
  ASSERT_TRUE(out) << out.error();
  ASSERT_FALSE(out->invalidated_param_nodes.empty());
  EXPECT_EQ(entry.manifest.baseline_weights_file, "weights/w_rev_0002.safetensors");
  // The invalidated weights need a file of their own, and the manifest's digest must be that of
  // the new file.
  EXPECT_EQ(entry.manifest.baseline_weights_sha256,
            sha256_hex(read(m1("weights/w_rev_0002.safetensors"))));
  EXPECT_EQ(entry.weights.current().at("fc1.weight").shape(), (Shape{8, 784}));
  EXPECT_EQ(entry.weights.current().at("head.weight"), head);

  entry.interventions.push_back({"iv", "act1", hook::ActivationScale{2.0f, std::nullopt}});
  // Checking out the revision that is already current still clears the interventions but adds
  // nothing to the undo stack, which keeps its single entry.
  EXPECT_EQ(*checkout_revision(ws_, "m1", "rev_0002", true), "rev_0002");
  EXPECT_TRUE(entry.interventions.empty());
  EXPECT_EQ(entry.undo_stack.size(), 1u);

  // Going back loads the first weights again, including the old width of 16. The revision being
  // left is pushed on the undo stack, so rev_0002 follows rev_0001 there.
  EXPECT_EQ(*checkout_revision(ws_, "m1", "rev_0001", true), "rev_0001");
  EXPECT_EQ(entry.manifest.baseline_weights_sha256, first);
  EXPECT_EQ(entry.weights.base().sha256, first);
  EXPECT_EQ(entry.weights.current().at("fc1.weight").shape(), (Shape{16, 784}));
  EXPECT_EQ(read_manifest(read(m1("manifest.fm"))).current_rev, "rev_0001");
  EXPECT_EQ(entry.undo_stack, (std::vector<std::string>{"rev_0001", "rev_0002"}));

  // An unknown revision is refused before anything changes, so the current one stays in place.
  Result<std::string> unknown = checkout_revision(ws_, "m1", "rev_0099", true);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "revision 'rev_0099' not found on model 'm1'");
  EXPECT_EQ(entry.manifest.current_rev, "rev_0001");
}

TEST_F(Workspaces, RevisionViews) {
  with_dataset();
  // The run comes before the commit, so its experiment belongs to rev_0001; the second revision
  // has none and therefore no accuracy.
  ASSERT_TRUE(session_run_taste(ws_, "m1", RunKind::BatchTaste, {}, 0, 0, 1));
  ASSERT_TRUE(commit_graph_edit(ws_, "m1", edit::MoveLayout{"fc1", {1, 2}}, 3));
  Result<std::vector<RevisionView>> views = revision_views(ws_.models, "m1");
  ASSERT_TRUE(views) << views.error();
  ASSERT_EQ(views->size(), 2u);
  const RevisionView& first = (*views)[0];
  EXPECT_EQ(first.experiment_ids, std::vector<std::string>{"exp_0001"});
  // The accuracy shown for a revision is that of the variant side of its experiment.
  EXPECT_EQ(first.latest_val_acc, ws_.models.at("m1").experiments[0].variant.accuracy);
  EXPECT_FALSE(first.is_head);
  // The layers count 784 * 16 + 16 = 12560, 16 * 64 + 64 = 1088, 64 * 16 + 16 = 1040 and 16 * 9 +
  // 9 = 153, together 14841.
  EXPECT_EQ(first.total_params, 14841u);
  const RevisionView& second = (*views)[1];
  EXPECT_EQ(second.parent_rev, "rev_0001");
  EXPECT_TRUE(second.is_head);
  EXPECT_FALSE(second.latest_val_acc);
  EXPECT_EQ(revision_views(ws_.models, "nope").error(), "model 'nope' not found");
}

// A weights file a manifest names stays inside its model's folder: not by an absolute path,
// not by "..", and not through a link, even one that leads elsewhere inside the project.
TEST_F(Workspaces, ModelFilesStayInsideTheModelFolder) {
  const std::string dir = model_dir(ws_.project_root, "m1");
  fs::create_directories(dir + "/weights");
  fs::create_directories(model_dir(ws_.project_root, "m2"));
  write("p/secret.safetensors", "x");
  write("p/ai/models/m1/weights/own.safetensors", "x");
  // A link's target is relative to the folder that holds the link, so four steps up from
  // p/ai/models/m1/weights lead to p, where the file really exists. The refusal is thus about its
  // place and not about a missing file.
  fs::create_symlink("../../../../secret.safetensors", dir + "/weights/to_project.safetensors");
  fs::create_symlink("own.safetensors", dir + "/weights/to_own.safetensors");
  fs::create_symlink("../m2", dir + "/sibling");
  // Backslashes count as separators, so one path with them is accepted and one that starts with
  // them is absolute. A link that ends inside the folder is allowed. The empty name and "." are
  // refused, as they would mean the folder itself.
  const std::pair<const char*, bool> cases[] = {
      {"weights/own.safetensors", true},
      {"weights\\own.safetensors", true},
      {"weights/to_own.safetensors", true},
      {"weights/missing.safetensors", true},  // refused or not by its place; opening tells it is missing
      {"../../../secret.safetensors", false},
      {"weights/../../m2/w.safetensors", false},
      {"/etc/passwd", false},
      {"\\etc\\passwd", false},
      {"C:/Windows/x.safetensors", false},
      {"weights/to_project.safetensors", false},
      {"sibling/w.safetensors", false},
      {"", false},
      {".", false},
  };
  for (const auto& [file, allowed] : cases) {
    Result<std::string> r = model_file_path(dir, file);
    EXPECT_EQ(bool(r), allowed) << file << ": " << (r ? *r : r.error());
    // The message repeats the name as it was given, not the resolved path.
    if (!allowed && !r) {
      EXPECT_EQ(r.error(), std::string("模型文件必须在模型目录里：") + file);
    }
  }
}

}  // namespace
