// "analyze" turns one recorded experiment into a Chinese analysis by fixed rules, so the same
// record always reads the same; "final_evaluate" is the one audited use of the held-out split.
#include <chrono>
#include <cstdio>

#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/engine.h"
#include "veskai-core/loss.h"
#include "veskai-core/validate.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

constexpr const char* kRequester = "tolva-runtime-user";
constexpr const char* kDefaultReason = "用户在 Demo 窗体显式触发 HoldoutTest 最终评估";

// Loss values and percentages all go through here, so they print with a constant number of
// decimals. The buffer is large enough for a float at its extreme: sign, 39 digits, point and four
// decimals make 45 characters, and snprintf would cut a longer text rather than overrun.
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The names go into the report text unchanged. The switch has no default, which lets a compiler
// warn when a new RunKind lacks a case; the return after it covers values outside the enumeration.
const char* mode_name(RunKind kind) {
  switch (kind) {
    case RunKind::QuickTaste:
      return "QuickTaste";
    case RunKind::BatchTaste:
      return "BatchTaste";
    case RunKind::TrainTaste:
      return "TrainTaste";
    case RunKind::Train:
      return "Train";
    case RunKind::FinalEvaluate:
      return "FinalEvaluate";
  }
  return "QuickTaste";
}

// Sorts its sentences into four lists while walking the record, then prints them as sections. A
// measurement the record lacks adds a line to the missing-evidence list instead of a number, so
// the text holds only recorded values. `params` appears in the developer view alone, `model_id`
// only in the student view of a record without interventions.
std::string analysis_text(const TasteResult& r, bool developer, uint64_t params,
                          const std::string& model_id) {
  std::vector<std::string> facts, mechanism, validity, missing;
  facts.push_back(cat("实验 ", r.experiment_id, "（模式 ", mode_name(r.mode), "，后端 ", r.backend,
                      "，划分 ", dataset_split_text(r.dataset_split), "，样本数 ", r.sample_count,
                      "，种子 ", r.seed, "）实测耗时 ", fixed(r.elapsed_ms, 2), " ms。"));
  // Both losses are needed, because the comparison is variant minus baseline. A loss going from
  // 0.30 to 0.42 gives +0.12 and the damage hypothesis, 0.42 to 0.30 gives the improvement one,
  // and 0.30 to 0.32 stays inside the ±0.05 band and reads as robustness.
  if (r.baseline.loss && r.variant.loss) {
    const float b = *r.baseline.loss, v = *r.variant.loss, d = v - b;
    facts.push_back(cat("Loss：Baseline = ", fixed(b, 4), " → Variant = ", fixed(v, 4), "（差值 ",
                        fixed(d, 4), "）。"));
    if (d > 0.05f) {
      mechanism.push_back(
          "可能原因：干预扰动或屏蔽了关键隐藏表征，使当前权重下的判别边界受损（需进一步单变量验证）"
          "。");
    } else if (d < -0.05f) {
      mechanism.push_back(
          "可能原因：当前样本/"
          "小批次下输出分布向正确类偏移，但需检查是否仅在少量样本偶然改善（待验证）。");
    } else {
      mechanism.push_back(
          "可能原因：该层/位置对当前强度的干预具有一定冗余或鲁棒性（需加大强度或换层验证）。");
    }
  } else {
    missing.push_back("缺少 Loss 实测值（未提供标签或未执行带损失计算），无法量化损失变化。");
  }
  if (r.baseline.accuracy && r.variant.accuracy) {
    const float b = *r.baseline.accuracy, v = *r.variant.accuracy;
    // The difference is in percentage points, not relative to the baseline: 0.50 to 0.75 prints
    // 50.00%, 75.00% and 25.00%.
    facts.push_back(cat("准确率：Baseline = ", fixed(100.0 * b, 2), "% → Variant = ",
                        fixed(100.0 * v, 2), "%（差值 ", fixed(100.0 * (v - b), 2), "%）。"));
  } else {
    missing.push_back("缺少准确率实测值。");
  }
  if (r.trace_available && r.baseline_trace && r.variant_trace) {
    const auto& base = r.baseline_trace->node_traces;
    const auto& var = r.variant_trace->node_traces;
    // Entries are paired by position, not by node id, so both traces must list their nodes in the
    // same order. The shorter list sets the bound, and the printed id comes from the variant.
    for (size_t i = 0; i < std::min(base.size(), var.size()); ++i) {
      if (!var[i].intervened) continue;
      const TensorStats& b = base[i].activation;
      const TensorStats& v = var[i].activation;
      facts.push_back(cat("受干预节点 `", var[i].node_id, "`：激活均值 ", fixed(b.mean, 4), " → ",
                          fixed(v.mean, 4), "，标准差 ", fixed(b.std, 4), " → ", fixed(v.std, 4),
                          "，L2 ", fixed(b.l2_norm, 4), " → ", fixed(v.l2_norm, 4), "。"));
    }
  } else {
    missing.push_back(
        "未采集完整 Baseline/Variant 节点 Trace，无法归因到具体隐藏层激活与梯度变化。");
  }
  // Equal hashes mean that both sides used the same weights, so a difference comes from the
  // intervention rather than from training. Taking 12 characters from position 0 is valid for a
  // shorter hash too.
  if (r.baseline_weights_sha256 == r.variant_weights_sha256) {
    validity.push_back(
        cat("权重一致性有效：Baseline 与 Variant 共享同一不可变权重快照（SHA-256 前缀 ",
            r.baseline_weights_sha256.substr(0, 12), "）。"));
  } else {
    validity.push_back(
        "权重版本不同：请确认两者是否在相同随机种子与训练预算下完成了公平重新训练。");
  }
  // Records written by final_evaluate carry the FinalEvaluate mode and therefore do not trigger
  // this warning.
  if (r.dataset_split == DatasetSplit::HoldoutTest && r.mode != RunKind::FinalEvaluate)
    validity.push_back("警告：非 FinalEvaluate 模式不应接触 HoldoutTest。");
  // For a record of final_evaluate this prints the audit line with the requester and the reason,
  // which is stored in the same list.
  for (const std::string& t : r.uncontrolled_variables) validity.push_back("未控制因素：" + t);

  std::string next;
  if (developer) {
    next =
        cat("下一步建议（单变量对照，当前参数量 ", params,
            "）：在固定 Validation 划分与同 Seed 条件下，开启 `TraceMode::Inspect` 对干预节点执行 "
            "BatchTaste，并比较激活/梯度 L2 范数漂移。");
  } else {
    next = !r.interventions.empty()
               ? std::string(
                     "下一步建议（每次只改一个因素）：保持当前输入与种子不变，将干预强度调大"
                     "一倍或切换至下一隐藏层，观察预测是否翻转。")
               : cat("下一步建议（每次只改一个因素）：在 `", model_id,
                     "` 的第一层激活后插入 `GaussianNoise(std=0.2)` 做一次 QuickTaste，对比 3D "
                     "激活亮度变化。");
    // Added before the sections are printed below, so a student report has a mechanism section
    // even when no loss was measured.
    mechanism.push_back(
        "提示：单个神经元变化不代表“记住某个数字概念”，请用多张样本的 BatchTaste 验证规律。");
  }

  std::string text = cat("=== AI 实验分析（", developer ? "开发者" : "学生", "视图 · ",
                         r.experiment_id, "）===\n【观察事实】");
  for (const std::string& f : facts) text += "\n  • " + f;
  // An empty list leaves out its title as well. The facts and the next step are written outside
  // this helper because they have content for every record.
  auto section = [&](const char* title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    text += title;
    for (const std::string& item : items) text += "\n  • " + item;
  };
  section("\n【机制假设】", mechanism);
  section("\n【对照有效性】", validity);
  section("\n【缺失证据】", missing);
  text += "\n【下一步建议】\n  " + next;
  return text;
}

}  // namespace

// Picks the record in two steps: the experiment last noted for the control by record_taste_views,
// else the newest one stored in the model. The second step also serves when the noted id is no
// longer among the model's experiments or the caches were cleared.
Result<Json> analyze(AiModelState& state, const AiModelCall& call, const Derived&) {
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail("请先训练或执行一次 Taste 实验后再请求 AI 分析");
  const TasteResult* record = nullptr;
  if (auto latest = state.latest_experiments.find(call.control);
      latest != state.latest_experiments.end())
    for (const TasteResult& r : model->experiments)
      if (r.experiment_id == latest->second) {
        // The pointer refers into the model's own list, so nothing may be appended to that list
        // before the reply is built.
        record = &r;
        break;
      }
  if (!record && !model->experiments.empty()) record = &model->experiments.back();
  if (!record) return fail("当前没有真实实验报告（ExperimentReport），拒绝虚构分析结论");
  // Matched exactly; a missing argument, one that is not a text, or an unknown word gives the
  // student view.
  const std::string audience = arg_text(call, 0).value_or("student");
  const bool developer = audience == "developer" || audience == "dev";
  // A graph that does not validate does not stop the analysis; the parameter count is then
  // reported as 0.
  Result<GraphCheck> check = graph_validate(model->graph);
  Json reply;
  reply["text"] =
      analysis_text(*record, developer, check ? check->param_count : 0, model->graph.model_id);
  reply["experiment_id"] = record->experiment_id;
  return reply;
}

// Scores the base weights once on the held-out samples and stores the outcome as an ordinary
// experiment record. It leaves latest_experiments alone, so a later analysis still prefers the
// control's last noted taste when there is one.
Result<Json> final_evaluate(AiModelState& state, const AiModelCall& call, const Derived&) {
  // A missing or empty reason takes the default text, whereas one of blanks only, such as "  ", is
  // kept here and refused by the trim check below.
  const std::string reason = arg_text_or(call, 0, kDefaultReason);
  if (!state.dataset) return fail("no dataset loaded");
  std::shared_ptr<const InMemoryDataset> dataset = state.dataset;
  if (dataset->holdout_test.split != DatasetSplit::HoldoutTest)
    return fail("FinalEvaluate expects a HoldoutTest split");
  if (vesk_pal::trim(reason).empty())
    return fail("FinalEvaluateToken requires a non-empty audit reason");
  const auto start = std::chrono::steady_clock::now();
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("model '", call.control, "' not found"));

  // The run works on a snapshot of the base weights, and its hash is what the record and the reply
  // name as the evaluated version.
  WeightsSnapshot snapshot = weights_snapshot_clone(model->weights.base());
  CpuEngine engine = VESK_TRY(engine_from_graph(model->graph, {}));
  EngineForward f = VESK_TRY(
      forward_eval(engine, dataset->holdout_test.inputs, *snapshot.weights, 0, TraceMode::Off));
  BatchLoss loss = VESK_TRY(batch_loss(f.output, dataset->holdout_test.labels));
  const float accuracy = VESK_TRY(batch_accuracy(f.output, dataset->holdout_test.labels));

  // The counter advances only after the forward pass, loss and accuracy have succeeded, so a
  // failed evaluation uses up no number and leaves no record.
  const std::string id = numbered_id("final_eval_", ++state.experiment_counter);
  Metrics metrics{top_predictions(f.output), loss.loss, accuracy};
  TasteResult r;
  r.experiment_id = id;
  r.backend = model->manifest.backend;
  r.model_id = call.control;
  r.recipe_rev = model->manifest.current_rev;
  // There is no variant in this run, so both sides get the same hash and the same metrics;
  // analysing the record shows a loss difference of 0.
  r.baseline_weights_sha256 = snapshot.sha256;
  r.variant_weights_sha256 = snapshot.sha256;
  r.baseline = metrics;
  r.variant = metrics;
  r.uncontrolled_variables.push_back(cat("audited_by=", kRequester, " reason=", reason));
  r.sample_count = dataset->holdout_test.labels.size();
  r.seed = 0;
  r.schema_version = 1;
  r.trace_available = false;
  r.dataset_split = DatasetSplit::HoldoutTest;
  r.mode = RunKind::FinalEvaluate;
  r.elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  model->experiments.push_back(r);

  Json reply;
  reply["experiment_id"] = id;
  reply["sample_count"] = r.sample_count;
  reply["loss"] = f32_json(metrics.loss);
  reply["acc"] = f32_json(metrics.accuracy);
  reply["baseline_sha256"] = snapshot.sha256;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
