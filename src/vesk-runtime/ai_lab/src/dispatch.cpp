// The lab's state, the call built from a control's properties, routing through the action
// table, and the steps several actions share.
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "actions.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"
#include "veskai-core/validate.h"

namespace vesk_runtime::ai_lab {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

struct ActionEntry {
  std::string_view name;
  detail::Action run;
};

// Compared in this order; the first match runs.
constexpr ActionEntry kActions[] = {
    {"bootstrap", detail::bootstrap},
    {"shape", detail::shape},
    {"train", detail::train},
    {"stop", detail::stop},
    {"poll", detail::poll},
    {"taste", detail::taste},
    {"clear_interventions", detail::clear_interventions},
    {"cut_neuron", detail::cut_neuron},
    {"boost_neuron", detail::boost_neuron},
    {"patch_weight", detail::patch_weight},
    {"insert_noise_on_edge", detail::insert_noise_on_edge},
    {"group_submodel", detail::group_submodel},
    {"toggle_submodel", detail::toggle_submodel},
    {"fork_tree", detail::fork_tree},
    {"checkout_revision", detail::checkout},
    {"undo", detail::undo},
    {"propose_remix", detail::propose_remix},
    {"approve_remix", detail::approve_remix},
    {"rollback_remix", detail::rollback_remix},
    {"select_backend", detail::select_backend},
    {"inspect_import", detail::inspect_import},
    {"analyze", detail::analyze},
    {"final_evaluate", detail::final_evaluate},
    {"clear_pad", detail::clear_pad},
    {"predict", detail::predict},
    {"sample_image", detail::sample_image},
    {"save", detail::save},
    {"load", detail::load},
    {"resolve_hf", detail::resolve_hf},
    {"env_action", detail::env_action},
    {"video_step", detail::video_step},
};

// A property as text: strings as they are, booleans "true"/"false", numbers in decimal.
std::string prop_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();
  return "";
}

// A property as a number: numbers, numeric texts (0 when they do not read) and booleans.
double prop_number(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The whole text must be used up: "0.01" reads as 0.01 and "1e3" as 1000, but "12px" and an
    // empty text give 0.
    return end != s.c_str() && *end == '\0' ? d : 0;
  }
  return 0;
}

// Fractions are cut off, so 32.9 becomes 32 and 0.5 becomes 0.
uint64_t saturating_u64(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  // The bound is 2^64, which a double holds exactly while the largest uint64_t does not fit one.
  // Casting a double at or above it would be undefined behaviour, hence the test before the cast.
  if (v >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

}  // namespace

AiModelState::AiModelState(std::string project_root_folder, std::string search_root_folder)
    : search_root(std::move(search_root_folder)) {
  // project_root belongs to the Workspace base, and a constructor's initializer list can name only
  // its own class's members, so it is assigned here.
  project_root = std::move(project_root_folder);
}

// The frame worker stops first; then every training run still going is cancelled and joined,
// so no thread outlives the state it was started from.
AiModelState::~AiModelState() { frame_worker.reset(); }

AiModelCall ai_model_call_from_props(std::string control, std::string action,
                                     std::vector<Json> args, const Json& props,
                                     std::string dataset_kind) {
  // A property that is present wins even when it is null, and then reads as an empty text or 0.
  // Only an absent name, or `props` that is not an object, leads to the catalogue default, which
  // passes through the same conversions. A name unknown to the catalogue gives null.
  auto prop = [&](const char* name) -> Json {
    if (props.is_object()) {
      auto it = props.find(name);
      if (it != props.end()) return *it;
    }
    const vesk_metadata::PropertyDef* def = vesk_metadata::metadata_find_property("AIModel", name);
    return def ? Json(def->default_value) : Json();
  };
  AiModelCall call;
  call.control = std::move(control);
  call.action = std::move(action);
  call.args = std::move(args);
  call.model_type = prop_text(prop("model_type"));
  call.dataset = std::move(dataset_kind);
  call.hidden_layers = prop_text(prop("hidden_layers"));
  call.activation = prop_text(prop("activation"));
  call.learning_rate = static_cast<float>(prop_number(prop("learning_rate")));
  call.batch_size = saturating_u64(prop_number(prop("batch_size")));
  call.epochs = saturating_u64(prop_number(prop("epochs")));
  call.seed = saturating_u64(prop_number(prop("seed")));
  return call;
}

std::vector<uint64_t> parse_hidden_layers(std::string_view text) {
  std::vector<uint64_t> widths = parse_size_list(text);
  if (widths.empty()) return {16, 64, 16};
  return widths;
}

// Order and duplicates are kept. For "128x64" the first piece is 128 and start moves to 4, the
// second is 64 and start moves to 7, which is past the size of 6 and ends the loop.
std::vector<uint64_t> parse_size_list(std::string_view text) {
  std::vector<uint64_t> widths;
  size_t start = 0;
  // start may equal the size after a trailing separator or for an empty text; substr accepts that
  // position and yields an empty piece, which is skipped. One further and it would throw.
  while (start <= text.size()) {
    size_t end = text.find_first_of(",xX ;", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    // Spaces are separators already, so this trimming matters for tabs and line breaks. The cast
    // is needed because isspace is undefined for negative char values.
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front())))
      piece.remove_prefix(1);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back())))
      piece.remove_suffix(1);
    uint64_t v = 0;
    // from_chars takes no sign and stops at the first foreign character. Comparing r.ptr with the
    // end therefore rejects "12a", and the error code rejects numbers beyond 64 bits.
    auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size() && v > 0)
      widths.push_back(v);
    start = end + 1;
  }
  return widths;
}

// The comparison is case sensitive, unlike that of the model type: "Sigmoid" gives Relu.
OpKind activation_op(std::string_view text) {
  if (text == "sigmoid") return op::Sigmoid{};
  return op::Relu{};
}

// Language-model controls branch off first, so the action table never sees their methods. For the
// others an unknown action is reported before the control name is checked, and both checks come
// before a handler runs.
Result<Json> dispatch(AiModelState& state, const AiModelCall& call) {
  const std::string unsupported = "AIModel 不支持方法 " + call.action;
  // A control keeps its language model after its type property changes.
  if (vesk_pal::ascii_iequals(call.model_type, "transformer") ||
      state.lm_states.contains(call.control)) {
    VESK_TRY(check_model_id(call.control));
    return detail::transformer_action(state, call);
  }
  detail::Action run = nullptr;
  for (const ActionEntry& entry : kActions)
    if (entry.name == call.action) {
      run = entry.run;
      break;
    }
  if (!run) return fail(unsupported);
  // The control name becomes a folder name below the project: refuse it before any file is
  // touched when it is not one plain path segment.
  VESK_TRY(check_model_id(call.control));
  // Worked out anew for each call from the current properties. Because of the fallback in
  // parse_hidden_layers, handlers get at least one width.
  detail::Derived derived{activation_op(call.activation), parse_hidden_layers(call.hidden_layers),
                          vesk_pal::ascii_iequals(call.model_type, "cnn")};
  return run(state, call, derived);
}

namespace detail {

// An empty string counts as present here; arg_text_or is the reader that treats it as missing.
std::optional<std::string> arg_text(const AiModelCall& call, size_t i) {
  if (i < call.args.size() && call.args[i].is_string()) return call.args[i].get<std::string>();
  return std::nullopt;
}

// A JSON integer may be stored signed, unsigned or as a float depending on how it was made, so all
// three are tried. 3 and 3.0 both give 3, while 3.5, -1 and "3" give nothing.
std::optional<uint64_t> arg_u64(const AiModelCall& call, size_t i) {
  if (i >= call.args.size()) return std::nullopt;
  const Json& v = call.args[i];
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The range test comes before the cast, which is undefined for values outside uint64_t; NaN
    // fails its first comparison.
    if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) return static_cast<uint64_t>(d);
  }
  return std::nullopt;
}

// A path that cannot be examined, for instance because it does not exist, gives false, as it does
// in is_regular_file.
bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<float> arg_f32(const AiModelCall& call, size_t i) {
  if (i < call.args.size() && call.args[i].is_number())
    return static_cast<float>(call.args[i].get<double>());
  return std::nullopt;
}

std::string arg_text_or(const AiModelCall& call, size_t i, const std::string& fallback) {
  std::optional<std::string> text = arg_text(call, i);
  return text && !text->empty() ? *text : fallback;
}

Json f32_json(const std::optional<float>& v) { return v ? f32_json(*v) : Json(nullptr); }

// Widening a float directly would expose its binary rounding: 0.1f would appear as
// 0.10000000149011612. Printing the shortest text that identifies the float and reading it back as
// a double gives 0.1.
Json f32_json(float v) {
  if (!std::isfinite(v)) return nullptr;
  char buf[64];
  // to_chars writes no terminator, so one is added for strtod. The shortest form of a float is far
  // below 64 characters, which leaves room for it.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  *r.ptr = '\0';
  return std::strtod(buf, nullptr);
}

// What exists already is kept: a loaded dataset is not replaced, and a model stays as it is even
// if the hidden widths, activation or seed given here differ from those it was built with.
Status ensure_mlp_ready(AiModelState& state, const std::string& control,
                        const std::vector<uint64_t>& hidden, const OpKind& activation,
                        uint64_t seed) {
  if (!state.dataset) set_dataset(state, build_synthetic_digits_1_9(seed));
  if (!state.models.contains(control))
    VESK_TRY(create_mlp_model(state, control, hidden, activation, seed));
  return {};
}

// Without a dataset the struct's defaults apply: 1 × 28 × 28 and 10 classes. A three-part input
// shape is read as channels, height, width; any other shape, such as a flat 784, keeps 1 × 28 × 28
// but takes the dataset's class count.
CnnGeometry cnn_geometry(const InMemoryDataset* dataset) {
  if (!dataset) return {};
  if (dataset->input_shape.size() == 3)
    return {dataset->input_shape[0], dataset->input_shape[1], dataset->input_shape[2],
            dataset->num_classes};
  return {1, 28, 28, dataset->num_classes};
}

Result<ModelEntry*> create_control_model(AiModelState& state, const AiModelCall& call,
                                         const Derived& derived) {
  if (derived.cnn) {
    CnnGeometry g = cnn_geometry(state.dataset.get());
    return create_cnn_model(state, call.control, g.channels, g.height, g.width, derived.hidden,
                            g.classes, derived.activation, call.seed);
  }
  return create_mlp_model(state, call.control, derived.hidden, derived.activation, call.seed);
}

// Runs a batch taste for the sake of its baseline trace. A failure is not reported: without a
// dataset, a result or a trace, the previous view stays. Unlike record_taste_views, it does not
// change the control's latest experiment.
void refresh_node_views(AiModelState& state, const std::string& control, uint64_t seed) {
  if (!state.dataset) return;
  Result<TasteResult> result =
      session_run_taste(state, control, RunKind::BatchTaste, {}, 0, 0, seed);
  if (result && result->baseline_trace)
    state.node_views[control] = result->baseline_trace->node_traces;
}

// The variant's trace is preferred, so the view shows the model with the change under test. With
// neither trace the old view remains, but the experiment id is still noted, and analyze looks the
// record up by that id.
void record_taste_views(AiModelState& state, const std::string& control,
                        const TasteResult& result) {
  if (result.variant_trace) {
    state.node_views[control] = result.variant_trace->node_traces;
  } else if (result.baseline_trace) {
    state.node_views[control] = result.baseline_trace->node_traces;
  }
  state.latest_experiments[control] = result.experiment_id;
}

// Erasing a control without entries does nothing. Live weights, training flags and the drawing pad
// are kept, and the experiments stored in the model remain, so analyze can still fall back to the
// newest of them.
void clear_view_caches(AiModelState& state, const std::string& control) {
  state.node_views.erase(control);
  state.loss_curves.erase(control);
  state.latest_experiments.erase(control);
}

}  // namespace detail
}  // namespace vesk_runtime::ai_lab
