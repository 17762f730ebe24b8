// tolva-ai: the AI core from the command line, for tests and benchmarks: random draws, matrix
// products of weight files, safetensors writing and dumping, model graphs (presets, edits,
// validation, recipes and initial weights), datasets, forward and backward passes, Adam steps,
// training runs and video frames as input.
//
// Exit codes: 0 done, 1 the input was refused (the error text), 2 usage.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "engine_verbs.h"
#include "graph_json.h"
#include "lab_verb.h"
#include "transformer_verb.h"
#include "vesk-pal/strict_json.h"
#include "vesk-pal/text.h"
#include "veskai-core/edit.h"
#include "veskai-core/init.h"
#include "veskai-core/kernels.h"
#include "veskai-core/presets.h"
#include "veskai-core/random.h"
#include "veskai-core/recipe.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/tensor.h"
#include "veskai-core/weights.h"

namespace {

using namespace veskai_core;
using namespace tolva_ai;
using OJson = nlohmann::ordered_json;
using vesk_pal::cat;
using vesk_pal::fail;

// Goes to stderr when the arguments are wrong and to stdout for --help. The verbs listed here are
// matched by name in main, so a new verb needs an entry in both places.
constexpr const char* kUsage =
    "usage: tolva-ai rng SEED N [--uniform|--normal]\n"
    "       tolva-ai matmul IN.safetensors OUT.safetensors [--nt|--tn] [--lanes 4|8] [--threads "
    "N]\n"
    "       tolva-ai st-write IN.json OUT.safetensors\n"
    "       tolva-ai st-dump FILE [--values]\n"
    "       tolva-ai graph (--preset mlp:H1,H2,...[:sigmoid] | --preset "
    "cnn:C,H,W,K:W1,W2,...[:sigmoid]\n"
    "                      | --graph G.json) [--edit E.json]... [--recipe OUT.fm --rev REV]\n"
    "                      [--init SEED OUT.safetensors]\n"
    "       tolva-ai dataset KIND [DIR] --seed S\n"
    "       tolva-ai forward GRAPH WEIGHTS.st BATCH.st OUT.st [--train] [--step N] [--trace "
    "inspect|fast]\n"
    "       tolva-ai grad GRAPH WEIGHTS.st BATCH.st OUT.st [--step N] [--trace inspect|fast]\n"
    "       tolva-ai adam GRAPH WEIGHTS.st BATCH.st --lr L --steps N OUT.st\n"
    "       tolva-ai train GRAPH --dataset KIND[:DIR] --epochs E --batch B --lr L --seed S\n"
    "                      [--cancel-after-batches N] [--split holdout]\n"
    "       tolva-ai frame-tensor FRAME.raw --size WxH --format rgb8|bgr8|gray8|rgba8 --stride "
    "N\n"
    "                      --spec C,H,W,MEAN,STD[,flatten] OUT.st\n"
    "       tolva-ai lab PROJECT SCRIPT.jsonl [--search-root DIR]\n"
    "       tolva-ai transformer CFG --init SEED OUT.st\n"
    "       tolva-ai transformer CFG WEIGHTS.st --tokens I1,I2,... [--grad OUT.st]\n"
    "       tolva-ai observer PROJECT SCRIPT.jsonl [--search-root DIR]\n"
    "       tolva-ai --help\n";

// Printed directly after kUsage, hence the empty first line. It is written with fputs, so the % in
// "%.9g" stays as it is; a printf would take it for a conversion. The field names and defaults
// repeat what graph_json.cpp reads and have to be kept in step with it.
constexpr const char* kHelp =
    "\n"
    "rng      prints N draws of SplitMix64 from SEED: u64 as 0x and 16 hex digits, or uniform or\n"
    "         normal f32 draws with %.9g.\n"
    "matmul   multiplies the tensors \"a\" and \"b\" of IN into \"c\" of OUT: a @ b, a @ b^T "
    "(--nt)\n"
    "         or a^T @ b (--tn), on the 4- or 8-lane path and with at most N threads; prints\n"
    "         the digest of OUT.\n"
    "st-write writes the tensors of IN.json, {\"name\": {\"shape\": [...], \"data\": [...]}, ...}\n"
    "         with an optional \"__metadata__\": {\"key\": \"text\"}, and prints the digest.\n"
    "st-dump  prints {\"sha256\", \"metadata\", \"tensors\": {name: shape}}; with --values each\n"
    "         tensor is {\"shape\", \"data\"} (non-finite values as null). Errors on stderr.\n"
    "graph    prints one JSON line per step: the validation of the graph ({\"order\", \"shapes\",\n"
    "         \"param_count\"}), each edit's outcome ({\"edit\": debug text,\n"
    "         \"invalidated_param_nodes\", \"requires_retrain\", \"params_before\", "
    "\"params_after\"}),\n"
    "         {\"recipe\": path} and {\"weights\": path, \"sha256\": digest}; a failed step "
    "prints\n"
    "         {\"error\": text} and ends the run with exit 1. Presets use the model id \"model\".\n"
    "         The recipe is revision REV of the final graph: with no edit the first revision\n"
    "         (summary \"Initial MLP 784->[...]->9\" or \"Initial CNN (CxHxW)->[...]->K\", needs\n"
    "         training); after edits the last edit's debug text, with the edits' invalidated\n"
    "         nodes and retrain flag.\n"
    "dataset  prints the descriptor of a dataset built with split seed S. KIND: mnist19, mnist09\n"
    "         and cifar10 read DIR; synthetic19, synthetic09 and synthcifar are generated.\n"
    "forward  runs the batch's \"x\" through the model and writes \"logits\"; --train switches\n"
    "         dropout on, --step N seeds the random layers; with --trace prints the trace.\n"
    "grad     a training pass (dropout on) and its backward pass against the batch's \"x\" and\n"
    "         \"targets\" (class indices as f32): writes \"loss\", \"logits\" and "
    "\"grad.<param>\";\n"
    "         with --trace prints the trace with its gradient statistics.\n"
    "adam     N training steps (step values 0 … N-1) of Adam on the one batch; prints\n"
    "         {\"step\", \"loss\"} per step and writes the parameters.\n"
    "train    trains initial weights of seed S on the dataset (split and shuffle seed S) on a\n"
    "         training thread; prints one JSON line per epoch record and a final {\"state\",\n"
    "         \"step\", \"weights_sha256\", \"error\"}. --cancel-after-batches cancels the run\n"
    "         after N batches; --split holdout asks to train on the HoldoutTest split, which the\n"
    "         leakage guard refuses.\n"
    "frame-tensor converts a raw frame to the input tensor \"x\" (one MEAN and STD for every\n"
    "         channel).\n"
    "lab      runs the AIModel method calls of SCRIPT against one lab state whose project folder\n"
    "         is PROJECT and whose dataset search folder is DIR (default: this program's\n"
    "         folder). Each line is {\"control\", \"action\", \"args\": [...], \"props\": {...}}\n"
    "         (missing props take the AIModel defaults; \"dataset\" is the dataset's source\n"
    "         kind), {\"poll_until\": {\"control\", \"state_not\": \"running\", \"timeout_ms\"}}\n"
    "         (\"poll\" every 100 ms while the state is state_not), {\"sleep_ms\": N} or\n"
    "         {\"edit_file\": PATH in PROJECT, \"line_starts\": TEXT, \"text\": LINE} (every line\n"
    "         starting with TEXT after its blanks becomes LINE); each\n"
    "         prints one line, {\"ok\": true, \"value\": reply} or {\"ok\": false, \"error\"}.\n"
    "GRAPH    --preset SPEC or --graph G.json.\n"
    "\n"
    "G.json   {\"schema_version\": 1, \"model_id\": \"m\", \"nodes\": [NODE...], \"edges\": "
    "[EDGE...],\n"
    "          \"submodels\": [{\"group_id\", \"label\", \"folded\"}...]}\n"
    "NODE     {\"id\", \"kind\": KIND, \"layout_2d\": [x, y], \"submodel_group\": \"g\" or null}\n"
    "EDGE     {\"id\", \"from_node\", \"from_port\": \"out\", \"to_node\", \"to_port\": \"in\"}\n"
    "KIND     {\"op\": VARIANT, fields...}: Input features; InputImage channels, height, width;\n"
    "         Output; Linear in_features, out_features; Conv2d in_channels, out_channels,\n"
    "         kernel_size, stride, padding; MaxPool2d and AvgPool2d kernel_size, stride;\n"
    "         Flatten; Dropout p, seed; Relu; Sigmoid; GaussianNoise std, seed; NeuronMask\n"
    "         ratio, indices, seed; ActivationScale factor, neuron_index (optional)\n"
    "E.json   {\"edit\": VARIANT, fields...}: InsertOnEdge edge_id, new_node (NODE), new_edge_id;\n"
    "         ReplaceOp node_id, new_kind (KIND); RemovePassThrough node_id; ShapeLinearWidth\n"
    "         node_id, new_out_features; MoveLayout node_id, pos [x, y]; AddEdge edge (EDGE);\n"
    "         GroupSubModel group_id, label, node_ids; UngroupSubModel group_id;\n"
    "         SetSubModelFolded group_id, folded\n"
    "Missing optional fields take: layout_2d [0, 0], ports \"out\"/\"in\", label \"\", folded\n"
    "false, model_id \"model\", schema_version 1.\n";

// Both numbers must parse before anything is printed. A count of 0 prints nothing and still
// succeeds.
int run_rng(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  std::optional<uint64_t> seed = parse_u64(argv[0]), count = parse_u64(argv[1]);
  if (!seed || !count) return usage();
  std::string mode = argc == 3 ? argv[2] : "";
  if (!mode.empty() && mode != "--uniform" && mode != "--normal") return usage();
  // The generator carries its state from draw to draw, so the same seed, mode and count print the
  // same lines.
  SplitMix64 rng{*seed};
  for (uint64_t i = 0; i < *count; ++i) {
    if (mode == "--uniform") {
      // Nine significant digits are enough to get exactly the same f32 back when the text is read.
      std::printf("%.9g\n", static_cast<double>(uniform(rng)));
    } else if (mode == "--normal") {
      std::printf("%.9g\n", static_cast<double>(normal(rng)));
    } else {
      // Padded to 16 digits, so every line has the same width: 255 prints as 0x00000000000000ff.
      std::printf("0x%016" PRIx64 "\n", next_u64(rng));
    }
  }
  return 0;
}

// Options are parsed completely before any file is touched, so a usage error leaves no output. The
// product is then built in memory and saved as the single tensor "c".
int run_matmul(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string in = argv[0], out = argv[1];
  // A later --nt or --tn replaces an earlier one.
  enum { Plain, Nt, Tn } form = Plain;
  // 0 stands for "not given" here and in threads: no lane width is forced then, and the 0 is
  // handed on as the thread count.
  int lanes = 0;
  unsigned threads = 0;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--nt") {
      form = Nt;
    } else if (a == "--tn") {
      form = Tn;
    } else if (a == "--lanes" && i + 1 < argc) {
      std::optional<uint64_t> v = parse_u64(argv[++i]);
      // An empty optional differs from both numbers, so text that does not parse is turned away by
      // the same test and *v below always has a value.
      if (v != 4u && v != 8u) return usage();
      lanes = static_cast<int>(*v);
    } else if (a == "--threads" && i + 1 < argc) {
      std::optional<uint64_t> v = parse_u64(argv[++i]);
      if (!v || *v == 0 || *v > 1024) return usage();
      threads = static_cast<unsigned>(*v);
    } else {
      return usage();
    }
  }
  // Has to happen before the product, as it chooses the path the kernels take. A width the
  // processor lacks is refused, so a test of one path cannot quietly run on another.
  if (lanes != 0 && !force_kernel_lanes(lanes))
    return refuse(cat("the ", lanes, "-lane path is not available on this processor"));
  Result<LoadedSafetensors> loaded = safetensors_load(in);
  if (!loaded) return refuse(loaded.error());
  auto a = loaded->tensors.find("a"), b = loaded->tensors.find("b");
  if (a == loaded->tensors.end() || b == loaded->tensors.end())
    return refuse(in + ": needs tensors 'a' and 'b'");
  // The form picks one of three kernels; the a^T @ b one takes no thread count. Fitting shapes are
  // not tested here, an error from the kernel is reported below.
  Result<Tensor> c = form == Nt   ? matmul_2d_nt(a->second, b->second, threads)
                     : form == Tn ? matmul_2d_tn(a->second, b->second)
                                  : matmul_2d(a->second, b->second, threads);
  if (!c) return refuse(c.error());
  TensorMap result;
  result.emplace("c", std::move(*c));
  Result<std::string> digest = save_weights_file(out, result);
  if (!digest) return refuse(digest.error());
  std::printf("%s\n", digest->c_str());
  return 0;
}

int run_st_write(int argc, char** argv) {
  if (argc != 2) return usage();
  Result<Json> j = read_json(argv[0]);
  if (!j) return refuse(j.error());
  if (!j->is_object()) return refuse(cat(argv[0], ": expected an object of tensors"));
  TensorMap map;
  // Stays empty unless the key is present, so "__metadata__": {} is passed on as metadata without
  // entries and a missing key as no metadata.
  std::optional<SafetensorsMetadata> metadata;
  for (const auto& [name, value] : j->items()) {
    // This name is reserved: its value is taken as texts, and the continue below keeps it from
    // being read as a tensor.
    if (name == "__metadata__") {
      if (!value.is_object()) return refuse("__metadata__ must be an object of strings");
      metadata.emplace();
      for (const auto& [key, v] : value.items()) {
        if (!v.is_string()) return refuse("__metadata__ must be an object of strings");
        (*metadata)[key] = v.get<std::string>();
      }
      continue;
    }
    // The value is const, so operator[] needs an existing key; is_object and contains are asked
    // first. A missing member becomes a null pointer, and one test below covers missing members
    // and wrong types together.
    const Json* shape = value.is_object() && value.contains("shape") ? &value["shape"] : nullptr;
    const Json* data = value.is_object() && value.contains("data") ? &value["data"] : nullptr;
    if (!shape || !data || !shape->is_array() || !data->is_array())
      return refuse(cat("tensor '", name, "': expected {\"shape\": [...], \"data\": [...]}"));
    Shape dims;
    for (const Json& d : *shape) {
      // Negative and fractional dimensions are refused here. An empty shape passes this loop and
      // goes to tensor_new as it is.
      if (!d.is_number_unsigned()) return refuse(cat("tensor '", name, "': bad shape"));
      dims.push_back(d.get<uint64_t>());
    }
    std::vector<float> values;
    for (const Json& v : *data) {
      // A null is not a number and is refused, so the nulls that st-dump prints for non-finite
      // values cannot be used as data here.
      if (!v.is_number()) return refuse(cat("tensor '", name, "': data must be numbers"));
      values.push_back(static_cast<float>(v.get<double>()));
    }
    // The number of values is not compared with the shape in this function; an error from
    // tensor_new ends the run.
    Result<Tensor> t = tensor_new(std::move(dims), std::move(values));
    if (!t) return refuse(t.error());
    map.emplace(name, std::move(*t));
  }
  Result<std::string> digest = save_weights_file(argv[1], map, metadata);
  if (!digest) return refuse(digest.error());
  std::printf("%s\n", digest->c_str());
  return 0;
}

int run_st_dump(int argc, char** argv) {
  if (argc < 1 || argc > 2) return usage();
  bool values = argc == 2;
  if (values && std::string(argv[1]) != "--values") return usage();
  Result<LoadedSafetensors> loaded = safetensors_load(argv[0]);
  if (!loaded) return refuse(loaded.error());
  // Written member by member: the names come in order and unique from the map, and an ordered
  // JSON object would look each new one up among all before it.
  OJson doc = {{"sha256", loaded->sha256}, {"metadata", loaded->metadata}};
  // The text ends with the closing brace of the document. Removing it lets the tensors be appended
  // as one more member: {"sha256":"ab","metadata":{}} becomes {"sha256":"ab","metadata":{} and
  // goes on with ,"tensors":{.
  std::string text = doc.dump();
  text.pop_back();
  text += ",\"tensors\":{";
  bool first = true;
  for (const auto& [name, t] : loaded->tensors) {
    // exchange returns the old value and stores false, so the comma is left out before the first
    // tensor and written before the others.
    if (!std::exchange(first, false)) text += ',';
    // Going through a JSON value adds the quotes and escapes characters in the name that could not
    // stand in a JSON string.
    text += OJson(name).dump() + ':';
    if (!values) {
      text += OJson(t.shape()).dump();
      continue;
    }
    OJson data = OJson::array();
    for (float v : t.data()) data.push_back(f32_json(v));
    text += OJson{{"shape", t.shape()}, {"data", std::move(data)}}.dump();
  }
  // Closes "tensors" and then the document, whose own brace was removed above. A file without
  // tensors still gives a complete "tensors":{}}.
  text += "}}";
  std::printf("%s\n", text.c_str());
  return 0;
}

// --- graph ----------------------------------------------------------------------------------

int step_failed(const std::string& error) {
  line({{"error", error}});
  return 1;
}

// The steps run in a fixed order whatever the order of the options: build or read the graph,
// validate it, apply the edits, write the recipe, write the weights. A failed step ends the run;
// lines already printed and files already written stay.
int run_graph(int argc, char** argv) {
  std::string preset, graph_path, recipe, rev, init_out;
  std::vector<std::string> edits;
  std::optional<uint64_t> init_seed;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and moves i onto it, so the loop does not read
    // it as an option itself. It returns false when the option was the last argument.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--preset") {
      if (!value(preset)) return usage();
    } else if (a == "--graph") {
      if (!value(graph_path)) return usage();
    } else if (a == "--edit") {
      std::string e;
      if (!value(e)) return usage();
      // Edits add up in command-line order. The other options keep their last value when repeated.
      edits.push_back(e);
    } else if (a == "--recipe") {
      if (!value(recipe)) return usage();
    } else if (a == "--rev") {
      if (!value(rev)) return usage();
    } else if (a == "--init") {
      std::string seed;
      // The || chain runs left to right, so the seed is taken before the output path and parsed
      // last. The optional, and not the number, is tested: a seed of 0 is valid.
      if (!value(seed) || !value(init_out) || !(init_seed = parse_u64(seed))) return usage();
    } else {
      return usage();
    }
  }
  // Two equal emptiness tests mean both or neither of --preset and --graph, which is refused:
  // exactly one is needed. Two unequal ones mean --recipe without --rev or the reverse, refused as
  // well. An empty value counts as not given.
  if (preset.empty() == graph_path.empty() || recipe.empty() != rev.empty()) return usage();

  ModelGraph graph;
  // Stays for a graph read from a file. A preset brings its own summary, and an edit replaces
  // either.
  std::string summary = "Initial graph";
  if (!preset.empty()) {
    auto built = preset_graph(preset);
    if (!built) return step_failed(built.error());
    graph = std::move(built->first);
    summary = std::move(built->second);
  } else {
    Result<Json> j = read_json(graph_path);
    if (!j) return step_failed(j.error());
    Result<ModelGraph> g = tolva_ai::graph_from_json(*j);
    if (!g) return step_failed(g.error());
    graph = std::move(*g);
  }
  // Checked before any edit is applied, so a graph that fails prints its error as the first line
  // and no edit file is opened.
  Result<GraphCheck> check = graph_validate(graph);
  if (!check) return step_failed(check.error());
  line(tolva_ai::check_to_json(*check));

  // Without edits this is the first revision, which counts as needing training. With edits it
  // starts false and stays true once one edit asks for it: false, true, false ends as true.
  bool requires_retrain = edits.empty();
  // Collects the ids over all edits in the order they first appear, without repeats: fc1 from one
  // edit, then fc2 and fc1 from the next, give fc1, fc2.
  std::vector<std::string> invalidated;
  for (const std::string& path : edits) {
    Result<Json> j = read_json(path);
    if (!j) return step_failed(j.error());
    Result<GraphEdit> e = tolva_ai::edit_from_json(*j);
    if (!e) return step_failed(e.error());
    Result<EditOutcome> outcome = graph_apply_edit(graph, *e);
    if (!outcome) return step_failed(outcome.error());
    // Overwritten by each edit, so the recipe carries the text of the last one, whereas the
    // retrain flag and the ids cover all of them.
    summary = debug_text(*e);
    requires_retrain = requires_retrain || outcome->requires_retrain;
    for (const std::string& id : outcome->invalidated_param_nodes)
      if (std::find(invalidated.begin(), invalidated.end(), id) == invalidated.end())
        invalidated.push_back(id);
    // Shows what this one edit did, not the running totals that go into the recipe.
    line({{"edit", summary},
          {"invalidated_param_nodes", outcome->invalidated_param_nodes},
          {"requires_retrain", outcome->requires_retrain},
          {"params_before", outcome->params_before},
          {"params_after", outcome->params_after}});
    // The next edit works on this result, so it can name nodes and edges that an earlier one
    // added.
    graph = std::move(outcome->graph);
  }

  if (!recipe.empty()) {
    // The values are matched to the record's fields by position, so a change in the order of
    // RecipeRevision's fields must be followed here.
    RecipeRevision r{rev,         summary,         graph.model_id, graph.nodes,
                     graph.edges, graph.submodels, invalidated,    std::nullopt,
                     1,           requires_retrain};
    Status written = write_recipe(r, recipe);
    if (!written) return step_failed(written.error());
    line({{"recipe", recipe}});
  }
  // Comes after the edits so that the weights belong to the final graph. The optional tells "no
  // --init" from a seed of 0.
  if (init_seed) {
    Result<WeightsSnapshot> weights = init_graph_weights(graph, *init_seed);
    if (!weights) return step_failed(weights.error());
    Result<std::string> digest = save_weights_file(init_out, *weights->weights);
    if (!digest) return step_failed(digest.error());
    line({{"weights", init_out}, {"sha256", *digest}});
  }
  return 0;
}

}  // namespace

namespace tolva_ai {

// Returns the exit code so that a verb can end with return usage(). It stands outside the unnamed
// namespace because verbs in other source files, such as lab, call it too.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace tolva_ai

int main(int argc, char** argv) {
  // Without a verb there is no argv[1] to read below.
  if (argc < 2) return usage();
  std::string verb = argv[1];
  // Asked-for help goes to stdout with exit code 0, so it can be piped; the usage text after a
  // mistake goes to stderr with 2.
  if (verb == "--help" || verb == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Program name and verb are cut off, so a verb finds its first argument in argv[0]: for
  // "tolva-ai rng 7 3" run_rng gets argc 2 and argv[0] "7". The verb's return value becomes the
  // exit code.
  if (verb == "rng") return run_rng(argc - 2, argv + 2);
  if (verb == "matmul") return run_matmul(argc - 2, argv + 2);
  if (verb == "st-write") return run_st_write(argc - 2, argv + 2);
  if (verb == "st-dump") return run_st_dump(argc - 2, argv + 2);
  if (verb == "graph") return run_graph(argc - 2, argv + 2);
  if (verb == "dataset") return run_dataset(argc - 2, argv + 2);
  if (verb == "forward") return run_forward(argc - 2, argv + 2);
  if (verb == "grad") return run_grad(argc - 2, argv + 2);
  if (verb == "adam") return run_adam(argc - 2, argv + 2);
  if (verb == "train") return run_train(argc - 2, argv + 2);
  if (verb == "frame-tensor") return run_frame_tensor(argc - 2, argv + 2);
  if (verb == "lab") return run_lab(argc - 2, argv + 2);
  if (verb == "observer") return run_observer(argc - 2, argv + 2);
  if (verb == "transformer") return run_transformer(argc - 2, argv + 2);
  return usage();
}
