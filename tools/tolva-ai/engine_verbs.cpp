// The engine verbs of tolva-ai: datasets, forward and backward passes, Adam steps, training
// runs and video frames as input tensors.
#include "engine_verbs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <variant>

#include "cli.h"
#include "vesk-pal/text.h"
#include "veskai-core/adam.h"
#include "veskai-core/dataset.h"
#include "veskai-core/engine.h"
#include "veskai-core/init.h"
#include "veskai-core/loss.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/training.h"
#include "veskai-core/video.h"
#include "veskai-core/weights.h"

namespace tolva_ai {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Each float goes through f32_json, so a NaN mean or an infinite maximum becomes null and the line
// stays valid JSON.
OJson stats_json(const TensorStats& s) {
  OJson sample = OJson::array();
  for (float v : s.sample) sample.push_back(f32_json(v));
  return {{"shape", s.shape},
          {"sample", std::move(sample)},
          {"mean", f32_json(s.mean)},
          {"std", f32_json(s.std)},
          {"min", f32_json(s.min)},
          {"max", f32_json(s.max)},
          {"l2_norm", f32_json(s.l2_norm)},
          {"zero_ratio", f32_json(s.zero_ratio)}};
}

// A missing gradient or loss is written as null instead of being left out, so a reader finds the
// same keys in each trace line.
OJson trace_json(const Trace& trace) {
  OJson nodes = OJson::array();
  for (const NodeTrace& n : trace.node_traces)
    nodes.push_back({{"node_id", n.node_id},
                     {"activation", stats_json(n.activation)},
                     {"gradient", n.gradient ? stats_json(*n.gradient) : OJson(nullptr)},
                     {"intervened", n.intervened}});
  return {{"node_traces", std::move(nodes)},
          {"loss", trace.loss ? f32_json(*trace.loss) : OJson(nullptr)},
          {"step", trace.step}};
}

// Leaves the map as it is, so one batch can be asked for "x" and later for "targets". `file`
// serves only the error message.
Result<Tensor> tensor_named(const TensorMap& map, const std::string& name,
                            const std::string& file) {
  auto it = map.find(name);
  if (it == map.end()) return fail(cat(file, ": needs a tensor '", name, "'"));
  return it->second;
}

// The batch's class indices, stored as f32 values.
Result<Labels> targets_of(const TensorMap& batch, const std::string& file) {
  Tensor t = VESK_TRY(tensor_named(batch, "targets", file));
  Labels labels;
  for (float v : t.data()) {
    // The range test is negated so that NaN, which fails every comparison, is refused too.
    // 16777216 is 2^24, below which an f32 holds each whole number exactly. So 3.0 passes, while
    // -1, 2.5 and 16777216 are refused. Whether the index fits the model's class count is not
    // checked here.
    if (!(v >= 0.0f && v < 16777216.0f) || std::floor(v) != v)
      return fail(cat(file, ": 'targets' must hold class indices"));
    labels.push_back(static_cast<uint64_t>(v));
  }
  return labels;
}

// The model, its weights and the batch of a pass.
struct PassInputs {
  CpuEngine engine;
  TensorMap weights;
  Tensor x;
  // Kept whole after "x" is taken from it, because grad and adam still read "targets" from it.
  TensorMap batch;
};

// Takes positional[0] as the weights file and positional[1] as the batch file without checking
// that they exist, so the caller must have checked the count first. The first failure ends the
// work, in the order graph, engine, weights, batch, "x".
Result<PassInputs> pass_inputs(const Args& args) {
  ModelGraph graph = VESK_TRY(graph_of(args));
  PassInputs in;
  in.engine = VESK_TRY(engine_from_graph(graph, {}));
  in.weights = VESK_TRY(safetensors_load(args.positional[0])).tensors;
  in.batch = VESK_TRY(safetensors_load(args.positional[1])).tensors;
  in.x = VESK_TRY(tensor_named(in.batch, "x", args.positional[1]));
  return in;
}

// None means an unknown word after --trace, which is a usage error; leaving the option out is
// valid and gives Off.
std::optional<TraceMode> trace_mode(const Args& args) {
  if (!args.has("--trace")) return TraceMode::Off;
  if (args.get("--trace") == "inspect") return TraceMode::Inspect;
  if (args.get("--trace") == "fast") return TraceMode::Fast;
  return std::nullopt;
}

// Without --step the step is 0; a malformed number gives none, so that the caller can tell the two
// apart.
std::optional<uint64_t> step_of(const Args& args) {
  return args.has("--step") ? parse_u64(args.get("--step")) : std::optional<uint64_t>(0);
}

// Gives an exit code, not a Result: callers go on when it is 0 and return it otherwise. The digest
// that saving yields is dropped.
int write_map(const std::string& path, const TensorMap& map) {
  Result<std::string> digest = save_weights_file(path, map);
  if (!digest) return refuse(digest.error());
  return 0;
}

const std::set<std::string> kGraphOptions = {"--preset", "--graph"};

// parse_args refuses options it was not told about, so a verb that calls graph_of has to pass its
// own options through here.
std::set<std::string> with_graph(std::set<std::string> options) {
  options.insert(kGraphOptions.begin(), kGraphOptions.end());
  return options;
}

// The arguments of forward and grad: the three files, --step and --trace, and the pass's inputs.
struct PassRequest {
  // Kept beside the inputs because the verbs still need the output path in positional[2] and, in
  // forward, the --train flag.
  Args args;
  uint64_t step = 0;
  TraceMode mode = TraceMode::Off;
  PassInputs in;
};

// The request, or the exit code when the arguments or inputs are refused.
std::variant<PassRequest, int> pass_request(int argc, char** argv,
                                            const std::set<std::string>& flags) {
  // Arguments are checked in full before any file is opened. A bad command line therefore ends
  // with usage's exit code 2, and inputs that cannot be loaded with refuse's 1.
  std::optional<Args> args = parse_args(argc, argv, with_graph({"--step", "--trace"}), flags);
  if (!args || args->positional.size() != 3) return usage();
  std::optional<uint64_t> step = step_of(*args);
  std::optional<TraceMode> mode = trace_mode(*args);
  if (!step || !mode) return usage();
  Result<PassInputs> in = pass_inputs(*args);
  if (!in) return refuse(in.error());
  return PassRequest{std::move(*args), *step, *mode, std::move(*in)};
}

}  // namespace

int run_forward(int argc, char** argv) {
  // Only forward lists --train; grad passes no flags, so there the same option is unknown and ends
  // in the usage text.
  auto request = pass_request(argc, argv, {"--train"});
  if (const int* rc = std::get_if<int>(&request)) return *rc;
  // The names refer into `request`, not to copies, so `request` has to outlive them.
  auto& [args, step, mode, in] = std::get<PassRequest>(request);
  Result<EngineForward> f =
      engine_forward(in.engine, in.x, in.weights, step, mode, args.has("--train"));
  if (!f) return refuse(f.error());
  TensorMap out;
  out.emplace("logits", f->output);
  // The file is written before the trace is printed, so a failed write leaves nothing on stdout.
  if (int rc = write_map(args.positional[2], out)) return rc;
  if (f->trace) line(trace_json(*f->trace));
  return 0;
}

int run_grad(int argc, char** argv) {
  auto request = pass_request(argc, argv, {});
  if (const int* rc = std::get_if<int>(&request)) return *rc;
  auto& [args, step, mode, in] = std::get<PassRequest>(request);
  // Checked before the forward pass, so bad targets are refused without computing anything.
  Result<Labels> targets = targets_of(in.batch, args.positional[1]);
  if (!targets) return refuse(targets.error());
  Result<EngineForward> f = forward_train(in.engine, in.x, in.weights, step, mode);
  if (!f) return refuse(f.error());
  // Taken before `f` is moved into loss_and_backward, since f->output must not be read after that.
  Tensor logits = f->output;
  Result<EngineBackward> b = loss_and_backward(in.engine, std::move(*f), *targets, in.weights);
  if (!b) return refuse(b.error());
  TensorMap out;
  // An empty shape is a scalar and holds exactly one value, which is why the result is used
  // without a check.
  out.emplace("loss", *tensor_new({}, {b->loss}));
  out.emplace("logits", std::move(logits));
  // The prefix keeps parameter names apart from "loss" and "logits": the gradient of "fc.weight"
  // is stored as "grad.fc.weight". The tensors are moved out, so b->grads is spent afterwards,
  // while b->trace can still be printed.
  for (auto& [name, g] : b->grads) out.emplace("grad." + name, std::move(g));
  if (int rc = write_map(args.positional[2], out)) return rc;
  if (b->trace) line(trace_json(*b->trace));
  return 0;
}

// Trains on one fixed batch. Each pass reads the weights that the adam_step before it left in
// `in`, so the steps build on each other. With --steps 0 the weights are written back without an
// update and no line is printed.
int run_adam(int argc, char** argv) {
  std::optional<Args> args = parse_args(argc, argv, with_graph({"--lr", "--steps"}));
  if (!args || args->positional.size() != 3 || !args->has("--lr") || !args->has("--steps"))
    return usage();
  std::optional<float> lr = parse_f32(args->get("--lr"));
  std::optional<uint64_t> steps = parse_u64(args->get("--steps"));
  if (!lr || !steps) return usage();
  Result<PassInputs> in = pass_inputs(*args);
  if (!in) return refuse(in.error());
  Result<Labels> targets = targets_of(in->batch, args->positional[1]);
  if (!targets) return refuse(targets.error());
  // Lives outside the loop because Adam carries its moment estimates from step to step; a new
  // state in each round would reset them.
  AdamState adam(*lr);
  for (uint64_t v = 0; v < *steps; ++v) {
    Result<EngineForward> f = forward_train(in->engine, in->x, in->weights, v, TraceMode::Off);
    if (!f) return refuse(f.error());
    Result<EngineBackward> b = loss_and_backward(in->engine, std::move(*f), *targets, in->weights);
    if (!b) return refuse(b.error());
    Status stepped = adam_step(adam, in->weights, b->grads);
    if (!stepped) return refuse(stepped.error());
    // The loss was computed before this step's update, so the line for step 0 shows the loss of
    // the weights as loaded. Lines already printed stay when a later step fails.
    line({{"step", v}, {"loss", f32_json(b->loss)}});
  }
  // Reached only when each step succeeded; after a failed step no weights are written.
  return write_map(args->positional[2], in->weights);
}

namespace {

// KIND as the dataset verb and --dataset name it; DIR for the file-based ones.
Result<InMemoryDataset> build_dataset(const std::string& kind,
                                      const std::optional<std::string>& dir, uint64_t seed) {
  // The two groups decide whether a folder is needed. A new kind has to join one of them, or it is
  // refused as unknown before the choice below.
  bool files = kind == "mnist19" || kind == "mnist09" || kind == "cifar10";
  bool synthetic = kind == "synthetic19" || kind == "synthetic09" || kind == "synthcifar";
  if (!files && !synthetic) return fail(cat("unknown dataset '", kind, "'"));
  // True for a mismatch either way: "mnist19" without a folder or "synthetic19" with one. Past
  // this point the file-based kinds have a folder, which the *dir uses below rely on.
  if (files != dir.has_value())
    return fail(files ? cat("dataset '", kind, "' needs a folder")
                      : cat("dataset '", kind, "' takes no folder"));
  if (kind == "mnist19") return load_mnist_1_9(*dir, seed);
  if (kind == "mnist09") return load_mnist_0_9(*dir, seed);
  if (kind == "cifar10") return load_cifar10(*dir, seed);
  if (kind == "synthetic19") return build_synthetic_digits_1_9(seed);
  if (kind == "synthetic09") return build_synthetic_digits_0_9(seed);
  // Only "synthcifar" is left here, as the other five kinds have returned.
  return build_synthetic_cifar10(seed);
}

OJson epoch_json(const EpochRecord& r) {
  return {{"epoch", r.epoch},
          {"step", r.step},
          {"elapsed_ms", r.elapsed_ms},
          {"train_loss", f32_json(r.train_loss)},
          {"val_loss", f32_json(r.val_loss)},
          {"val_acc", f32_json(r.val_acc)}};
}

}  // namespace

int run_dataset(int argc, char** argv) {
  std::optional<Args> args = parse_args(argc, argv, {"--seed"});
  // One positional argument is the kind, a second one its folder; build_dataset judges whether the
  // two go together.
  if (!args || args->positional.empty() || args->positional.size() > 2 || !args->has("--seed"))
    return usage();
  std::optional<uint64_t> seed = parse_u64(args->get("--seed"));
  if (!seed) return usage();
  std::optional<std::string> dir;
  if (args->positional.size() == 2) dir = args->positional[1];
  Result<InMemoryDataset> d = build_dataset(args->positional[0], dir, *seed);
  if (!d) return refuse(d.error());
  std::printf("%s\n", dataset_descriptor(*d).c_str());
  return 0;
}

// Checks the options, then builds graph, dataset, engine and weights, each able to refuse the run
// before it starts. Once started, the run is followed by reading its status until it has ended.
int run_train(int argc, char** argv) {
  std::optional<Args> args =
      parse_args(argc, argv,
                 with_graph({"--dataset", "--epochs", "--batch", "--lr", "--seed",
                             "--cancel-after-batches", "--split"}));
  if (!args || !args->positional.empty()) return usage();
  for (const char* required : {"--dataset", "--epochs", "--batch", "--lr", "--seed"})
    if (!args->has(required)) return usage();
  std::optional<uint64_t> epochs = parse_u64(args->get("--epochs"));
  std::optional<uint64_t> batch = parse_u64(args->get("--batch"));
  std::optional<uint64_t> seed = parse_u64(args->get("--seed"));
  std::optional<float> lr = parse_f32(args->get("--lr"));
  // Stays empty when the option is absent, which means no cancelling; a malformed number is a
  // usage error instead.
  std::optional<uint64_t> cancel_after;
  if (args->has("--cancel-after-batches") &&
      !(cancel_after = parse_u64(args->get("--cancel-after-batches"))))
    return usage();
  if (!epochs || !batch || !seed || !lr) return usage();
  if (args->has("--split") && args->get("--split") != "holdout") return usage();

  Result<ModelGraph> graph = graph_of(*args);
  if (!graph) return refuse(graph.error());
  const std::string& spec = args->get("--dataset");
  // Only the first colon separates, so a folder may contain more: "mnist19:/data/a:b" gives the
  // kind "mnist19" and the folder "/data/a:b". "synthetic19:" still counts as having a folder, an
  // empty one, and is refused.
  size_t colon = spec.find(':');
  std::optional<std::string> dir;
  if (colon != std::string::npos) dir = spec.substr(colon + 1);
  Result<InMemoryDataset> dataset = build_dataset(spec.substr(0, colon), dir, *seed);
  if (!dataset) return refuse(dataset.error());
  // The split the run would read: only Train passes the guard.
  DatasetSplit split = args->has("--split") ? DatasetSplit::HoldoutTest : DatasetSplit::Train;
  if (Status guarded = guard_split(split); !guarded) return refuse(guarded.error());
  Result<CpuEngine> engine = engine_from_graph(*graph, {});
  if (!engine) return refuse(engine.error());
  // The one --seed goes to the dataset, to these first weights and to the job, so changing it
  // changes all three.
  Result<WeightsSnapshot> weights = init_graph_weights(*graph, *seed);
  if (!weights) return refuse(weights.error());

  // Weights, engine and dataset are moved into the job, so the three locals must not be read from
  // here on.
  TrainingJob job{WorkingWeights(std::move(*weights)),
                  std::move(*engine),
                  std::make_shared<const InMemoryDataset>(std::move(*dataset)),
                  TrainingHandles::make(),
                  *epochs,
                  *batch,
                  *seed,
                  *lr,
                  nullptr};
  if (cancel_after) {
    // The callback holds its own share of the flag because `job` is moved into start_training; a
    // reference to `job` would not stay valid.
    std::shared_ptr<std::atomic<bool>> cancel = job.handles.cancel;
    uint64_t limit = *cancel_after;
    job.after_batch = [cancel, limit](uint64_t batches) {
      // Compares with >=, so a limit of 0 asks for the stop at the first call, just as 1 does if
      // counting starts at 1.
      if (batches >= limit) cancel->store(true);
    };
  }
  Result<TrainingRun> run = start_training(std::move(job), "sess_0000", "model");
  if (!run) return refuse(run.error());

  // Epoch records as they appear, then the final state.
  size_t shown = 0;
  // `shown` carries over between rounds, so each record is printed once. New records are printed
  // before the state is tested, both from the same status, so epochs that arrive together with the
  // end still come before the final line.
  for (;;) {
    TrainingStatus status = run->status->get();
    for (; shown < status.history.size(); ++shown) line(epoch_json(status.history[shown]));
    if (status.state != TrainingState::Running) {
      line({{"state", training_state_text(status.state)},
            {"step", status.step},
            {"weights_sha256",
             status.weights_sha256 ? OJson(*status.weights_sha256) : OJson(nullptr)},
            {"error", status.error ? OJson(*status.error) : OJson(nullptr)}});
      break;
    }
    // Keeps the loop from spinning; epochs shorter than this wait may be printed several at a
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run->join();
  // Also the exit code of a run that was cancelled or failed once started; the state and error of
  // the last line tell these apart.
  return 0;
}

int run_frame_tensor(int argc, char** argv) {
  std::optional<Args> args = parse_args(argc, argv, {"--size", "--format", "--stride", "--spec"});
  if (!args || args->positional.size() != 2) return usage();
  for (const char* required : {"--size", "--format", "--stride", "--spec"})
    if (!args->has(required)) return usage();
  VideoFrame frame;
  // The parts are views into the string held by `args`, which lives to the end of the function.
  std::vector<std::string_view> size = vesk_pal::split(args->get("--size"), 'x');
  // The count is tested before indexing, so "640" or "1x2x3" gives none and ends in the usage
  // text, while "640x480" gives 640 and 480.
  std::optional<uint64_t> width = size.size() == 2 ? parse_u64(size[0]) : std::nullopt;
  std::optional<uint64_t> height = size.size() == 2 ? parse_u64(size[1]) : std::nullopt;
  std::optional<uint64_t> stride = parse_u64(args->get("--stride"));
  if (!width || !height || !stride) return usage();
  frame.width = *width;
  frame.height = *height;
  // Taken as given, not worked out from width and format, so rows may carry padding: an rgb8 frame
  // 4 pixels wide uses 12 bytes a row, and with a stride of 16 the other 4 are filler.
  frame.stride_bytes = *stride;
  const std::string& format = args->get("--format");
  if (format == "rgb8") {
    frame.format = VideoPixelFormat::Rgb8;
  } else if (format == "bgr8") {
    frame.format = VideoPixelFormat::Bgr8;
  } else if (format == "gray8") {
    frame.format = VideoPixelFormat::Gray8;
  } else if (format == "rgba8") {
    frame.format = VideoPixelFormat::Rgba8;
  } else {
    return usage();
  }
  // C,H,W,MEAN,STD[,flatten]
  std::vector<std::string_view> spec_parts = vesk_pal::split(args->get("--spec"), ',');
  // A sixth part is accepted only as the word "flatten", so the count alone sets the flag in the
  // spec below.
  if (spec_parts.size() != 5 && !(spec_parts.size() == 6 && spec_parts[5] == "flatten"))
    return usage();
  std::optional<uint64_t> c = parse_u64(spec_parts[0]), h = parse_u64(spec_parts[1]),
                          w = parse_u64(spec_parts[2]);
  std::optional<float> mean = parse_f32(spec_parts[3]), std_dev = parse_f32(spec_parts[4]);
  if (!c || !h || !w || !mean || !std_dev) return usage();
  // The single MEAN and STD are repeated for three channels, whatever C is; separate values for
  // each channel cannot be given here.
  FrameTensorSpec spec{
      *c, *h, *w, {*mean, *mean, *mean}, {*std_dev, *std_dev, *std_dev}, spec_parts.size() == 6};
  Result<std::string> bytes = read_bytes(args->positional[0]);
  if (!bytes) return refuse(bytes.error());
  // The file is raw pixels without a header: each byte goes into the frame unchanged.
  frame.pixels.assign(bytes->begin(), bytes->end());
  Result<Tensor> x = video_frame_to_tensor(frame, spec);
  if (!x) return refuse(x.error());
  TensorMap out;
  // "x" is the name that pass_inputs looks up, so the file can serve directly as the batch of
  // forward. grad and adam also need "targets", which is not written here.
  out.emplace("x", std::move(*x));
  return write_map(args->positional[1], out);
}

}  // namespace tolva_ai
