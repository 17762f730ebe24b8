// The lab driven through its library: property conversion, routing, the commit of trained
// weights, the pad, the frame worker's life and the end of the state with a run still going.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "temp_folder.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "veskai-core/weights.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk_runtime::ai_lab;
using Clock = std::chrono::steady_clock;

constexpr auto kGenerous = std::chrono::seconds(120);

class Lab : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ai_lab_test::fresh_temp_folder("ai_lab_state_");
    state_ = std::make_unique<AiModelState>((root_ / "p").string(), (root_ / "search").string());
  }
  void TearDown() override {
    state_.reset();
    fs::remove_all(root_);
  }

  Result<Json> call(const std::string& control, const std::string& action,
                    std::vector<Json> args = {}, const Json& props = Json::object()) {
    return dispatch(*state_, ai_model_call_from_props(control, action, std::move(args), props,
                                                      props.value("dataset", std::string())));
  }
  Json ok(const std::string& control, const std::string& action, std::vector<Json> args = {},
          const Json& props = Json::object()) {
    Result<Json> r = call(control, action, std::move(args), props);
    EXPECT_TRUE(r) << action << ": " << (r ? "" : r.error());
    return r ? *r : Json();
  }
  // Polls until the state leaves "running"; the last reply.
  Json poll_until_done(const std::string& control) {
    auto deadline = Clock::now() + kGenerous;
    Json reply = ok(control, "poll");
    while (reply.value("state", "") == "running" && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reply = ok(control, "poll");
    }
    return reply;
  }
  fs::path model(const std::string& id) const { return root_ / "p" / "ai" / "models" / id; }

  fs::path root_;
  std::unique_ptr<AiModelState> state_;
};

TEST(AiModelCallFromProps, ConvertsAndDefaults) {
  AiModelCall defaults = ai_model_call_from_props("m", "poll", {}, Json::object(), "");
  EXPECT_EQ(defaults.model_type, "mlp");
  EXPECT_EQ(defaults.hidden_layers, "16,64,16");
  EXPECT_EQ(defaults.activation, "relu");
  EXPECT_FLOAT_EQ(defaults.learning_rate, 0.01f);
  EXPECT_EQ(defaults.batch_size, 32u);
  EXPECT_EQ(defaults.epochs, 10u);
  EXPECT_EQ(defaults.seed, 42u);

  struct Case {
    Json value;
    uint64_t expected;
  } cases[] = {{-3, 0}, {2.9, 2}, {1e30, UINT64_MAX}, {"64", 64}, {"abc", 0}, {true, 1}, {0, 0}};
  for (const Case& c : cases) {
    AiModelCall call = ai_model_call_from_props(
        "m", "poll", {}, Json{{"epochs", c.value}, {"batch_size", c.value}, {"seed", c.value}}, "");
    EXPECT_EQ(call.epochs, c.expected) << c.value.dump();
    EXPECT_EQ(call.batch_size, c.expected) << c.value.dump();
    EXPECT_EQ(call.seed, c.expected) << c.value.dump();
  }
  EXPECT_EQ(ai_model_call_from_props("m", "poll", {}, Json{{"seed", -5}}, "").seed, 0u);
  EXPECT_EQ(ai_model_call_from_props("m", "poll", {}, Json{{"hidden_layers", 128}}, "").hidden_layers,
            "128");
}

TEST(ParseHiddenLayers, Separators) {
  struct Case {
    const char* text;
    std::vector<uint64_t> expected;
  } cases[] = {{"128x64", {128, 64}},   {"128, 64", {128, 64}}, {"128;64", {128, 64}},
               {"128X 64", {128, 64}},  {"0,abc", {16, 64, 16}}, {"", {16, 64, 16}},
               {"8,,0,-3,4", {8, 4}}};
  for (const Case& c : cases) EXPECT_EQ(parse_hidden_layers(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::holds_alternative<veskai_core::op::Sigmoid>(activation_op("sigmoid")));
  EXPECT_TRUE(std::holds_alternative<veskai_core::op::Relu>(activation_op("Sigmoid")));
  EXPECT_TRUE(std::holds_alternative<veskai_core::op::Relu>(activation_op("tanh")));
}

TEST_F(Lab, ModelTypeRouting) {
  for (const char* type : {"transformer", "Transformer", "TRANSFORMER"}) {
    // A language model without a book: its own refusal, not the other kinds' bootstrap.
    Result<Json> r = call("t", "bootstrap", {}, Json{{"model_type", type}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "未找到电子书语料（请将 UTF-8 .txt 电子书放入工程的 ai/datasets/books/ 目录）");
  }
  EXPECT_FALSE(fs::exists(model("t")));
  struct Case {
    const char* type;
    const char* expected;
  } cases[] = {{"mlp", "mlp"}, {"", "mlp"}, {"resnet", "mlp"}, {"cnn", "cnn"}, {"CNN", "cnn"}};
  for (const Case& c : cases)
    EXPECT_EQ(ok("r", "bootstrap", {}, Json{{"model_type", c.type}})["model_type"], c.expected)
        << c.type;
}

TEST_F(Lab, CifarKindBootstrapsSyntheticCifarEvenWithMnistFolder) {
  fs::create_directories(root_ / "p" / "ai" / "datasets" / "mnist");
  Json reply = ok("c", "bootstrap", {}, Json{{"model_type", "cnn"}, {"dataset", "cifar10_bin"}});
  EXPECT_EQ(reply["dataset"]["origin"], "synthetic_cifar10");
  // The pad only takes 28 × 28 single-channel samples, and keeps what it had.
  ok("c", "clear_pad");
  Result<Json> sample = call("c", "sample_image", {"val", 0});
  ASSERT_FALSE(sample);
  EXPECT_EQ(sample.error(), "当前画板抽样仅支持 28×28 单通道手写数字数据集");
  EXPECT_EQ(state_->digit_pads["c"].pixels, std::vector<float>(784, 0.0f));
  EXPECT_EQ(state_->digit_pads["c"].truth, "");
}

TEST_F(Lab, SecondPollDoesNotWriteAgain) {
  ok("m", "bootstrap");
  EXPECT_EQ(ok("m", "train", {2})["session_id"], "sess_0001");
  ASSERT_EQ(poll_until_done("m")["state"], "completed");
  fs::path file = model("m") / "weights" / "w_rev_0001_sess_0001.safetensors";
  ASSERT_TRUE(fs::is_regular_file(file));
  struct stat before{}, after{};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ok("m", "poll")["state"], "completed");
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(state_->models.at("m").revision_weights.at("rev_0001"),
            "weights/w_rev_0001_sess_0001.safetensors");
  EXPECT_FALSE(state_->training_flags.at("m"));
  EXPECT_EQ(state_->loss_curves.at("m").size(), 2u);
}

// Every file under the folder with the digest of its bytes.
std::map<std::string, std::string> folder_files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).string()] =
        veskai_core::sha256_hex(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return files;
}

TEST_F(Lab, LoadInANewSessionTakesBackTheSavedModelAndWritesNothing) {
  for (const char* type : {"mlp", "cnn"}) {
    SCOPED_TRACE(type);
    const Json props{{"model_type", type}, {"hidden_layers", "8"}};
    ok("m", "bootstrap", {}, props);
    ok("m", "train", {1}, props);
    ASSERT_EQ(poll_until_done("m")["state"], "completed");
    Json predicted = ok("m", "sample_image", {"val", 3}, props);
    const Json pixels = state_->digit_pads.at("m").pixels;
    Json saved = ok("m", "save", {}, props);
    const auto files = folder_files(model("m"));

    // The next run of the project: a new state over the same folder.
    state_ = std::make_unique<AiModelState>((root_ / "p").string(), (root_ / "search").string());
    Json loaded = ok("m", "load", {}, props);
    EXPECT_EQ(loaded["current_rev"], saved["current_rev"]);
    EXPECT_EQ(loaded["baseline_sha256"], saved["baseline_sha256"]);
    EXPECT_EQ(folder_files(model("m")), files);
    const veskai_core::ModelEntry& entry = state_->models.at("m");
    EXPECT_EQ(entry.manifest.baseline_weights_file,
              "weights/w_rev_0001_sess_0001.safetensors");
    // The trained weights classify as they did before.
    EXPECT_EQ(ok("m", "predict", {pixels}, props)["probabilities"], predicted["probabilities"]);
    // A later change still numbers its revision past the recipes on disk.
    EXPECT_EQ(veskai_core::next_rev_id(*state_, "m"), "rev_0002");
    fs::remove_all(root_ / "p");
    state_ = std::make_unique<AiModelState>((root_ / "p").string(), (root_ / "search").string());
  }
  // A reshaped model comes back with the layers its weights have, whatever the control says now.
  ok("m", "bootstrap", {}, Json{{"hidden_layers", "8"}});
  ok("m", "shape", {"12,5"});
  const Json saved = ok("m", "save");
  state_ = std::make_unique<AiModelState>((root_ / "p").string(), (root_ / "search").string());
  Json loaded = ok("m", "load", {}, Json{{"hidden_layers", "8"}});
  EXPECT_EQ(loaded["current_rev"], "rev_0002");
  EXPECT_EQ(loaded["baseline_sha256"], saved["baseline_sha256"]);
  EXPECT_EQ(ok("m", "predict")["probabilities"].size(), 9u);
  // Weights that fit no preset are refused by name, and nothing is taken.
  const std::string file = (model("m") / "weights" / "w_rev_0002.safetensors").string();
  auto stored = veskai_core::safetensors_load(file);
  ASSERT_TRUE(stored) << stored.error();
  veskai_core::TensorMap odd = stored->tensors;
  odd.erase("head.bias");
  const std::string digest = *veskai_core::save_weights_file(file, odd);
  std::string manifest = veskai_core::manifest_text(state_->models.at("m").manifest);
  manifest.replace(manifest.find(*saved["baseline_sha256"].get_ptr<const std::string*>()), 64, digest);
  ASSERT_TRUE(veskai_core::write_file_atomic((model("m") / "manifest.fm").string(), manifest));
  state_ = std::make_unique<AiModelState>((root_ / "p").string(), (root_ / "search").string());
  Result<Json> refused = call("m", "load");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "manifest.fm for 'm' names weights that do not fit its model: tensor 'head.bias' is missing");
  EXPECT_FALSE(state_->models.contains("m"));
}

TEST_F(Lab, TrainTwiceFollowsTheLatestRun) {
  ok("m", "bootstrap");
  EXPECT_EQ(ok("m", "train", {200})["session_id"], "sess_0001");
  EXPECT_EQ(ok("m", "train", {1})["session_id"], "sess_0002");
  EXPECT_EQ(ok("m", "stop")["session_id"], "sess_0002");
  EXPECT_EQ(poll_until_done("m")["session_id"], "sess_0002");
  // The first run was never stopped by the lab.
  EXPECT_FALSE(state_->training_runs.at("sess_0001").cancel->load());
}

TEST_F(Lab, DroppingTheStateEndsRunningTraining) {
  ok("m", "bootstrap");
  ok("m", "train", {200});
  auto status = state_->training_runs.at("sess_0001").status;
  state_.reset();  // returns only once the thread has ended
  EXPECT_EQ(status->get().state, veskai_core::TrainingState::Cancelled);
}

TEST_F(Lab, PredictTakesTheNumbersOfItsArray) {
  ok("m", "bootstrap");
  Json pixels = Json::array();
  for (int i = 0; i < 784; ++i) pixels.push_back(i % 3 == 0 ? 1.0 : 0.0);
  pixels.push_back("a");
  pixels.push_back(nullptr);
  Json reply = ok("m", "predict", {pixels});
  EXPECT_EQ(reply["probabilities"].size(), 9u);
  const DigitPad& pad = state_->digit_pads.at("m");
  EXPECT_EQ(pad.pixels.size(), 784u);
  EXPECT_EQ(pad.pixels[3], 1.0f);
  EXPECT_EQ(pad.predicted, reply["predicted"]);
  EXPECT_FALSE(state_->node_views.at("m").empty());
  // The pad's pixels are what "predict" classifies without an argument.
  EXPECT_EQ(ok("m", "predict")["probabilities"], reply["probabilities"]);
  // Samples without an index walk 50, 87, 124 … modulo the split.
  for (uint64_t expected : {50u, 87u, 16u}) EXPECT_EQ(ok("m", "sample_image")["index"], expected);
}

TEST_F(Lab, AnotherControlGetsAFreshFrameWorker) {
  ok("a", "bootstrap");
  ok("b", "bootstrap");
  auto deadline = Clock::now() + kGenerous;
  Json reply = ok("a", "video_step", {"", 12});
  while (reply["total_processed"].get<uint64_t>() < 3 && Clock::now() < deadline)
    reply = ok("a", "video_step", {"", 12});
  ASSERT_GE(reply["total_processed"].get<uint64_t>(), 3u);
  EXPECT_LE(reply["dropped_now"].get<uint64_t>(), 12u);
  Json other = ok("b", "video_step");
  EXPECT_LE(other["total_processed"].get<uint64_t>(), 1u);
  EXPECT_EQ(state_->frame_worker->control(), "b");
  EXPECT_EQ(state_->digit_pads.at("b").truth, other["truth"]);
  // A new baseline (here a reshape) replaces the worker of the same control.
  ok("b", "shape", {"32"});
  EXPECT_LE(ok("b", "video_step")["total_processed"].get<uint64_t>(), 1u);
  EXPECT_EQ(state_->frame_worker->baseline_sha256(),
            state_->models.at("b").manifest.baseline_weights_sha256);
}

TEST_F(Lab, RemixTargetsTheFirstActivationElseTheFirstLinear) {
  ok("m", "group_submodel");  // a model without a dataset
  using namespace veskai_core;
  ModelGraph& graph = state_->models.at("m").graph;
  graph.nodes = {{"in", op::Input{4}, {0, 0}, std::nullopt},
                 {"flat", op::Flatten{}, {0, 0}, std::nullopt},
                 {"out", op::Output{}, {0, 0}, std::nullopt}};
  graph.edges = {{"e1", "in", "out", "flat", "in"}, {"e2", "flat", "out", "out", "in"}};
  EXPECT_EQ(call("m", "propose_remix").error(),
            "model graph has no eligible interior node for remix proposal");
  graph.nodes[1] = {"fc", op::Linear{4, 2}, {10, 20}, std::nullopt};
  graph.edges = {{"e1", "in", "out", "fc", "in"}};
  EXPECT_EQ(call("m", "propose_remix").error(), "no outgoing edge from 'fc'");
  graph.edges.push_back({"e2", "fc", "out", "out", "in"});
  Json proposal = ok("m", "propose_remix");
  EXPECT_EQ(proposal["proposal_id"], "prop_0001");
  EXPECT_EQ(
      proposal["summary"],
      "单变量 Remix：在边 e2 (fc -> out) 插入 ActivationScale(1.08) 并执行 Validation BatchTaste");
  const auto& probe =
      std::get<edit::InsertOnEdge>(state_->remix_proposals.at("prop_0001").graph_edit).new_node;
  EXPECT_EQ(probe.id, "remix_probe_0001");
  EXPECT_EQ(probe.layout_2d, (std::array<float, 2>{105, 20}));
}

TEST_F(Lab, AnalysisRulesFollowTheNumbers) {
  ok("m", "bootstrap");
  using namespace veskai_core;
  TasteResult r;
  r.experiment_id = "exp_x";
  r.backend = "native_cpu_f32";
  r.baseline_weights_sha256 = "abc";
  r.variant_weights_sha256 = "abd";
  r.baseline.loss = 0.0f;
  r.variant.loss = 0.05f;  // exactly the bound: the redundancy hypothesis
  r.dataset_split = DatasetSplit::HoldoutTest;
  r.mode = RunKind::BatchTaste;
  r.trace_available = false;
  state_->models.at("m").experiments.push_back(r);
  state_->latest_experiments["m"] = "exp_x";
  std::string text = ok("m", "analyze")["text"];
  EXPECT_NE(text.find("可能原因：该层/位置对当前强度的干预具有一定冗余或鲁棒性"), std::string::npos)
      << text;
  EXPECT_NE(text.find("【缺失证据】\n  • 缺少准确率实测值。\n  • 未采集完整"), std::string::npos)
      << text;
  EXPECT_NE(text.find("权重版本不同"), std::string::npos);
  EXPECT_NE(text.find("警告：非 FinalEvaluate 模式不应接触 HoldoutTest。"), std::string::npos);

  state_->models.at("m").experiments.back().variant.loss.reset();
  text = ok("m", "analyze")["text"];
  EXPECT_NE(text.find("缺少 Loss 实测值"), std::string::npos);
  EXPECT_EQ(text.find("可能原因"), std::string::npos) << text;
}

}  // namespace

namespace {

// A language model on the GPL text: training lowers the validation loss, and a state dropped
// or replaced mid-run cancels and joins its worker.
class LmLab : public Lab {
 protected:
  void SetUp() override {
    Lab::SetUp();
    fs::path books = root_ / "p" / "ai" / "datasets" / "books";
    fs::create_directories(books);
    fs::copy_file("/usr/share/common-licenses/GPL-3", books / "gpl3.txt");
  }
  const Json props_{{"model_type", "transformer"}, {"hidden_layers", "48"}};
};

TEST_F(LmLab, TrainingLowersTheValidationLoss) {
  ok("lm", "bootstrap", {}, props_);
  ok("lm", "train", {3}, props_);
  Json done = poll_until_done("lm");
  EXPECT_EQ(done["state"], "completed");
  const std::vector<LossCurvePoint> curve = state_->loss_curves.at("lm");
  ASSERT_EQ(curve.size(), 3u);
  EXPECT_LT(curve.back().val_loss, curve.front().val_loss);
  // The state holds the worker's final weights.
  EXPECT_EQ(*veskai_core::weights_digest(state_->lm_states.at("lm").params), done["weights_sha256"]);
  // A second run from the same weights visits the same windows: its history repeats a run
  // started from a state bootstrapped the same way.
  ok("lm", "bootstrap", {}, props_);
  ok("lm", "train", {3}, props_);
  poll_until_done("lm");
  const std::vector<LossCurvePoint>& again = state_->loss_curves.at("lm");
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again.back().train_loss, curve.back().train_loss);
}

// "load" reads vocab.txt as UTF-8 text: a missing file and a file that is not UTF-8 fail with
// the vocabulary message and leave the state as it was; an edited file keeps every character.
TEST_F(LmLab, LoadReadsTheVocabularyAsUtf8Text) {
  ok("lm", "bootstrap", {}, props_);
  Result<Json> missing = call("lm", "load", {}, props_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().rfind("读取 vocab.txt 失败（请先训练并保存模型）: ", 0), 0u)
      << missing.error();
  Json saved = ok("lm", "save", {}, props_);
  const std::vector<char32_t> vocab = state_->lm_states.at("lm").vocab;
  std::ofstream(model("lm") / "vocab.txt", std::ios::binary | std::ios::trunc) << "ab\xff\xfe";
  Result<Json> damaged = call("lm", "load", {}, props_);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error(), "读取 vocab.txt 失败（请先训练并保存模型）: 文件不是有效的 UTF-8 文本");
  EXPECT_EQ(state_->lm_states.at("lm").vocab, vocab);
  // A byte-order mark and a final line ending are characters of the vocabulary.
  std::ofstream(model("lm") / "vocab.txt", std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF" "ab\n";
  Json loaded = ok("lm", "load", {}, props_);
  EXPECT_EQ(loaded["vocab_size"], 4);
  EXPECT_EQ(loaded["baseline_sha256"], saved["baseline_sha256"]);
  EXPECT_EQ(state_->lm_states.at("lm").vocab, (std::vector<char32_t>{0xFEFF, 'a', 'b', '\n'}));
}

TEST_F(LmLab, DroppingOrReplacingAStateMidRunJoinsTheWorker) {
  ok("lm", "bootstrap", {}, props_);
  ok("lm", "train", {200}, props_);
  const auto started = Clock::now();
  ok("lm", "bootstrap", {}, props_);  // replaces the state: the old worker is joined
  ok("lm", "train", {200}, props_);
  ok("lm", "train", {200}, props_);  // cancels the previous run without waiting
  Json running = ok("lm", "poll", {}, props_);
  EXPECT_EQ(running["state"], "running");
  state_.reset();
  EXPECT_LT(Clock::now() - started, kGenerous);
}

}  // namespace

#include "vesk-fm/document.h"
#include "vesk-runtime-ai-lab/observer.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/view_frames.h"

namespace {

// Records what it is handed and answers with a frame of a known camera and one label.
class RecordingBuilder : public NeuralFrameBuilder {
 public:
  vesk3d::RenderFrame build(const vesk3d::NeuralLayout& layout, const ObserverPlan& plan) const override {
    calls.push_back("build");
    return frame_for(layout, plan);
  }
  vesk3d::RenderFrame build_plain(const vesk3d::NeuralLayout& layout,
                                  const ObserverPlan& plan) const override {
    calls.push_back("plain");
    return frame_for(layout, plan);
  }
  mutable std::vector<std::string> calls;
  mutable std::vector<size_t> layer_counts;
  mutable std::optional<ObserverPlan> last;

 private:
  vesk3d::RenderFrame frame_for(const vesk3d::NeuralLayout&, const ObserverPlan& plan) const {
    layer_counts.push_back(plan.layers.size());
    last = plan;
    vesk3d::RenderFrame f;
    f.camera.view = vesk3d::mat4_translation({1, 2, 3});
    f.camera.proj = vesk3d::mat4_scale({2, 2, 2});
    f.labels.push_back({});
    f.labels.back().text = "7";
    return f;
  }
};

TEST_F(LmLab, ObserverStateReplacesTheFrameAndCachesItsCamera) {
  RecordingBuilder builder;
  NeuralViewCache cache;
  vesk3d::RenderFrame frame;
  frame.texts.push_back("as the view made it");
  ObserverProps props;
  ObserverViewport viewport{0, 0, true, 0.5f};
  // No model yet: the frame stays.
  EXPECT_FALSE(ai_observer_state(*state_, "obs", props, viewport, builder, cache, frame));
  ok("digits", "bootstrap", {}, Json{{"hidden_layers", "32"}});
  props.propagation_mode = "off";
  EXPECT_FALSE(ai_observer_state(*state_, "obs", props, viewport, builder, cache, frame));
  EXPECT_EQ(frame.texts.size(), 1u);
  EXPECT_TRUE(builder.calls.empty());
  props.propagation_mode = "full";
  EXPECT_TRUE(ai_observer_state(*state_, "obs", props, viewport, builder, cache, frame));
  EXPECT_EQ(builder.calls, std::vector<std::string>{"build"});
  EXPECT_TRUE(frame.texts.empty());
  ASSERT_TRUE(cache.contains("obs"));
  EXPECT_EQ(cache["obs"].view_proj,
            vesk3d::mat4_mul(vesk3d::mat4_scale({2, 2, 2}), vesk3d::mat4_translation({1, 2, 3})));
  EXPECT_EQ(cache["obs"].labels.size(), 1u);
  // The aspect has a floor, and a zero height counts as one.
  EXPECT_FLOAT_EQ(observer_plan(*state_, props, {10, 1000, false, 0})->aspect, 0.2f);
  EXPECT_FLOAT_EQ(observer_plan(*state_, props, {640, 0, false, 0})->aspect, 640.0f);
  // The language model takes over with the plain builder.
  ok("lm", "bootstrap", {}, props_);
  EXPECT_TRUE(ai_observer_state(*state_, "obs", props, viewport, builder, cache, frame));
  EXPECT_EQ(builder.calls.back(), "plain");
  EXPECT_EQ(builder.layer_counts.back(), 6u);  // tokens, two blocks of two, lm_head
}

// The form's side of a 3D view entry: the control of the entry's name, its properties with the
// catalogue's defaults, the form's hidden mark and the animation value its tick keeps.
TEST_F(LmLab, ObserverStateReadsTheEntrysControlOnItsForm) {
  ok("digits", "bootstrap", {}, Json{{"hidden_layers", "32"}});
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto doc = vesk_fm::fm_parse_document(
      "Form Main:\n    AIObserver obs:\n        max_lines = 50\n        yaw = 40\n"
      "    Label lbl:\n        text = \"x\"\n");
  ASSERT_TRUE(doc) << doc.error();
  vesk_ui::FormState form = vesk_ui::form_from_definition(catalog, "Main", *doc, std::nullopt);
  form.device_anim["obs"] = 0.25f;
  RecordingBuilder builder;
  NeuralViewCache cache;
  auto entry_of = [](const char* name) {
    vesk_ui::ViewportJob entry;
    entry.name = name;
    entry.rect = {0, 0, 600, 300};
    entry.frame.texts.push_back("as the view made it");
    return entry;
  };
  vesk_ui::ViewportJob entry = entry_of("obs");
  ASSERT_TRUE(ai_observer_state(*state_, form, catalog, false, entry, cache, builder));
  ASSERT_TRUE(builder.last);
  EXPECT_TRUE(builder.last->animate);
  EXPECT_FLOAT_EQ(builder.last->phase, 0.25f);
  EXPECT_EQ(builder.last->max_lines, 100u);
  EXPECT_FLOAT_EQ(builder.last->yaw, 40);
  EXPECT_FLOAT_EQ(builder.last->pitch, 18);  // the catalogue's default
  EXPECT_FLOAT_EQ(builder.last->aspect, 2);
  EXPECT_TRUE(entry.frame.texts.empty());
  EXPECT_EQ(entry.line_budget, 100u);
  ASSERT_FALSE(entry.layers.empty());
  EXPECT_EQ(entry.layers.front(), (std::pair<std::string, uint32_t>{"input", 784}));
  EXPECT_TRUE(cache.contains("obs"));

  // A hidden form, or a control that does not animate, draws the network still.
  entry = entry_of("obs");
  ASSERT_TRUE(ai_observer_state(*state_, form, catalog, true, entry, cache, builder));
  EXPECT_FALSE(builder.last->animate);
  EXPECT_EQ(builder.last->phase, 0.0f);
  vesk_ui::ControlNode& obs = vesk_ui::control_at_path_mut(form, *vesk_ui::find_control_path(form, "obs"));
  obs.props["animate_propagation"] = false;
  ASSERT_TRUE(ai_observer_state(*state_, form, catalog, false, entry, cache, builder));
  EXPECT_FALSE(builder.last->animate);

  // Entries of other controls, of no control, or of an observer whose propagation is off stay.
  obs.props["propagation_mode"] = "off";
  const size_t calls = builder.calls.size();
  for (const char* name : {"lbl", "nope", "obs"}) {
    entry = entry_of(name);
    EXPECT_FALSE(ai_observer_state(*state_, form, catalog, false, entry, cache, builder)) << name;
    EXPECT_EQ(entry.frame.texts.size(), 1u) << name;
  }
  EXPECT_EQ(builder.calls.size(), calls);
}

TEST(ObserverBudget, ClampsAndNodesOnly) {
  struct Case {
    double max_lines;
    const char* mode;
    uint32_t budget;
  } cases[] = {{0, "full", 100},     {50, "full", 100},        {-1, "full", 100},
               {NAN, "full", 100},   {99999, "full", 20000},  {2000, "full", 2000},
               {2000, "nodes_only", 0}, {1e30, "", 20000}};
  for (const Case& c : cases) {
    ObserverProps p;
    p.max_lines = c.max_lines;
    p.propagation_mode = c.mode;
    EXPECT_EQ(observer_line_budget(p), c.budget) << c.max_lines << " " << c.mode;
  }
}

}  // namespace
