// The model workspace: model folders, manifests, audit logs and the creation of a model's
// first revision from a preset.
#include "veskai-core/workspace.h"

#include <filesystem>

#include "file_io.h"
#include "fm_lines.h"
#include "vesk-pal/text.h"
#include "veskai-core/init.h"
#include "veskai-core/presets.h"
#include "veskai-core/validate.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The carriage return is stripped at the back only, so a line from a CRLF file reads the same as
// one ending in a plain newline. The result is a view into the caller's text and lives no longer
// than that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Puts a model's entry, with its one revision, into the map in place of any older one.
ModelEntry* install_model(Workspace& ws, const std::string& model_id, WeightsSnapshot weights,
                          ModelManifest manifest, ModelGraph graph, RecipeRevision recipe,
                          const std::string& weights_file) {
  // The id is copied out first because the recipe that holds it is moved into the entry before the
  // id is used as the key for its weights file.
  const std::string rev = recipe.rev_id;
  ModelEntry entry(std::move(weights));
  entry.manifest = std::move(manifest);
  entry.graph = std::move(graph);
  entry.revisions.push_back(std::move(recipe));
  entry.revision_weights.emplace(rev, weights_file);
  // `emplace` leaves an existing key as it is, so the old entry has to go first. Erasing it ends
  // every pointer to that entry handed out earlier; the pointer returned here stays good until the
  // model is installed again or removed, since map nodes do not move.
  ws.models.erase(model_id);
  return &ws.models.emplace(model_id, std::move(entry)).first->second;
}

// Writes the files of a model's first revision and puts the entry into the map.
Result<ModelEntry*> create_model(Workspace& ws, const std::string& model_id, ModelGraph graph,
                                 std::string summary, uint64_t seed) {
  // Both checks come before any path is built or file written, so a refused id or graph leaves the
  // disk and the map as they were.
  VESK_TRY(check_model_id(model_id));
  VESK_TRY(graph_validate(graph));
  WeightsSnapshot weights = VESK_TRY(init_graph_weights(graph, seed));
  std::string rev = next_rev_id(ws, model_id);
  // The recipe takes copies of the nodes, edges and submodels, because the graph itself is moved
  // into the entry at the end.
  RecipeRevision recipe{rev,         std::move(summary), model_id, graph.nodes,
                        graph.edges, graph.submodels,    {},       std::nullopt,
                        1,           true};
  const std::string dir = model_dir(ws.project_root, model_id);
  const std::string weights_file = "weights/w_" + rev + ".safetensors";
  // The manifest goes last since it names the revision and the weights file: by then both exist. A
  // failure on the way returns before `install_model`, so the map never shows a half-written
  // model. If the weights fail to save, no recipe exists yet and the next attempt gets the same
  // revision id.
  std::string digest = VESK_TRY(save_weights_file(dir + "/" + weights_file, *weights.weights));
  VESK_TRY(write_recipe(recipe, dir + "/recipes/" + rev + ".fm"));
  ModelManifest manifest;
  manifest.model_id = model_id;
  manifest.current_rev = rev;
  manifest.baseline_weights_file = weights_file;
  manifest.baseline_weights_sha256 = digest;
  manifest.publish = default_publish_rules();
  VESK_TRY(write_manifest(dir + "/manifest.fm", manifest));

  return install_model(ws, model_id, std::move(weights), std::move(manifest), std::move(graph),
                       std::move(recipe), weights_file);
}

}  // namespace

// Creation and restoring both start from these rules, with the first list empty and the second
// holding path patterns. `read_manifest` does not collect rules, so a restored model gets this set
// whatever its manifest file says.
PublishRules default_publish_rules() {
  return {{}, {"ai/datasets/**", "ai/models/*/traces/**", "ai/models/*/experiments/**"}};
}

// The last argument of each call is the nesting level: the rules block sits one level inside the
// manifest, and its lists one level deeper. The keys `backend`, `current_rev` and the two baseline
// ones must keep their spelling, because `read_manifest` looks them up by name.
std::string manifest_text(const ModelManifest& m) {
  FmLines w;
  w.header("ModelManifest", m.model_id, 0);
  w.number("schema_version", m.schema_version, 1);
  w.text("backend", m.backend, 1);
  w.text("current_rev", m.current_rev, 1);
  w.text("baseline_weights_file", m.baseline_weights_file, 1);
  w.text("baseline_weights_sha256", m.baseline_weights_sha256, 1);
  w.header("Publish", "rules", 1);
  w.list("publishable_files", m.publish.publishable_files, 2);
  w.list("design_only_globs", m.publish.design_only_globs, 2);
  return std::move(w).take();
}

Status write_manifest(const std::string& path, const ModelManifest& manifest) {
  return write_file_atomic(path, manifest_text(manifest));
}

// A line reader, not a full parser: it ignores nesting and unknown keys, and skips lines without
// an equals sign, such as block headers. A key that is absent leaves its field empty, and when a
// key occurs twice the later line wins.
ManifestFields read_manifest(std::string_view text) {
  ManifestFields fields;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // The last line may lack a newline; the rest then becomes empty, which ends the loop. Adding
    // one to `npos` would wrap to zero and read the same text again for ever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Only the first equals sign splits the line, so a value may contain more of them. For
    // `current_rev = "rev_0002"` the key is current_rev and the value, once its quotes are gone,
    // rev_0002.
    std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (key == "current_rev") fields.current_rev = value;
    if (key == "baseline_weights_file") fields.baseline_weights_file = value;
    if (key == "baseline_weights_sha256") fields.baseline_weights_sha256 = value;
    if (key == "backend") fields.backend = value;
  }
  return fields;
}

std::string audit_log_text(const AuditLog& log) {
  FmLines w;
  w.header("AuditLog", log.id, 0);
  w.number("schema_version", log.schema_version, 1);
  w.text("proposal_id", log.proposal_id, 1);
  w.text("model_id", log.model_id, 1);
  w.flag("approved_by_user", log.approved_by_user, 1);
  w.text("parent_rev", log.parent_rev, 1);
  w.text("new_rev", log.new_rev, 1);
  w.text("experiment_id", log.experiment_id, 1);
  w.text("baseline_sha256_before", log.baseline_sha256_before, 1);
  w.text("baseline_sha256_after", log.baseline_sha256_after, 1);
  // An accuracy that was not measured is left out altogether, so a reader can tell it from a
  // measured 0.
  if (log.before_val_acc) w.real("before_val_acc", *log.before_val_acc, 1);
  if (log.after_val_acc) w.real("after_val_acc", *log.after_val_acc, 1);
  w.flag("rolled_back", log.rolled_back, 1);
  w.text("summary", log.summary, 1);
  return std::move(w).take();
}

Status write_audit_log(const AuditLog& log, const std::string& path) {
  return write_file_atomic(path, audit_log_text(log));
}

Status check_model_id(std::string_view id) {
  // The id becomes one folder name below the models folder, so separators and the two dot names
  // are refused. The explicit length 3 keeps the zero byte in the search set; without it the
  // literal would end before that byte.
  bool unsafe = id.empty() || id == "." || id == ".." ||
                id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
  if (unsafe) return fail(cat("模型名称不能用作文件夹名：", id));
  return {};
}

namespace {

// `inner` is `outer` or lies below it (both normal and absolute, compared by components).
bool path_within(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  // Comparing whole components keeps `/a/m2` from counting as inside `/a/m`, which a plain text
  // prefix would allow.
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

}  // namespace

// Turns a file name relative to the model folder into a full path, or fails. The name is tested
// three times: as text, after the dots are folded away, and after links are followed. The file
// need not exist yet.
Result<std::string> model_file_path(const std::string& dir, std::string_view file) {
  namespace fs = std::filesystem;
  const std::string refused = cat("模型文件必须在模型目录里：", file);
  const bool drive = file.size() >= 2 && file[1] == ':';
  if (file.empty() || drive || file.front() == '/' || file.front() == '\\' ||
      file.find('\0') != std::string_view::npos)
    return fail(refused);
  std::string relative(file);
  // Where the backslash is an ordinary character, `..\x` would be one odd name; as a slash it
  // splits into components that the checks below can see.
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::error_code ec;
  const fs::path root = fs::absolute(dir, ec).lexically_normal();
  if (ec) return fail(refused);
  const fs::path joined = (root / relative).lexically_normal();
  // With root `/p/m`, the name `weights/../../x` folds to `/p/x`, which is `../x` from the root
  // and is refused. A name such as `weights/..` folds to the folder itself, gives a single dot and
  // is refused as well.
  const fs::path inside = joined.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == ".." || !path_within(root, joined))
    return fail(refused);
  // A link may point anywhere: what it reaches must be inside the model's own folder too.
  const fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return fail(refused);
  const fs::path real = fs::weakly_canonical(joined, ec);
  if (ec || !path_within(real_root, real)) return fail(refused);
  return joined.string();
}

// The id should have passed `check_model_id`: joining an absolute path with this operator drops
// everything before it.
std::string model_dir(const std::string& project_root, const std::string& model_id) {
  // An empty root is the current folder, never the file system's root.
  return (std::filesystem::path(project_root) / "ai" / "models" / model_id).string();
}

ModelEntry* workspace_model_get(std::map<std::string, ModelEntry>& models, const std::string& id) {
  auto it = models.find(id);
  return it == models.end() ? nullptr : &it->second;
}

// Pads to at least four digits and never cuts: 7 gives 0007 and 12345 stays as it is. Ids
// therefore sort as text only up to 9999.
std::string numbered_id(std::string_view prefix, uint64_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return cat(prefix, digits);
}

std::string bracketed_list(const std::vector<uint64_t>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += cat(i ? ", " : "", values[i]);
  return out + "]";
}

// Starts one past the number of revisions in memory, then steps over recipe files already on disk.
// With two revisions loaded and rev_0003.fm present the answer is rev_0004. Nothing is reserved:
// the id counts as taken only once its recipe is written or the revision is in the map.
std::string next_rev_id(const Workspace& ws, const std::string& model_id) {
  auto it = ws.models.find(model_id);
  uint64_t n = it == ws.models.end() ? 1 : it->second.revisions.size() + 1;
  const std::string recipes = model_dir(ws.project_root, model_id) + "/recipes/";
  for (;; ++n) {
    std::string candidate = numbered_id("rev_", n);
    if (!path_exists(recipes + candidate + ".fm")) return candidate;
  }
}

Result<PresetModel> mlp_model_preset(const std::string& model_id,
                                     const std::vector<uint64_t>& hidden,
                                     const OpKind& activation) {
  ModelGraph graph = VESK_TRY(mlp_preset(model_id, hidden, activation));
  return PresetModel{std::move(graph), cat("Initial MLP 784->", bracketed_list(hidden), "->9")};
}

// Builds the graph and its summary without touching the workspace or the disk. One channel of 28
// by 28, convolutions 8 and 16 and 10 classes give the summary "Initial CNN (1x28x28)->[8,
// 16]->10".
Result<PresetModel> cnn_model_preset(const std::string& model_id, uint64_t channels,
                                     uint64_t height, uint64_t width,
                                     const std::vector<uint64_t>& conv_channels, uint64_t classes,
                                     const OpKind& activation) {
  ModelGraph graph =
      VESK_TRY(cnn_preset(model_id, channels, height, width, conv_channels, classes, activation));
  return PresetModel{std::move(graph),
                     cat("Initial CNN (", channels, "x", height, "x", width, ")->",
                         bracketed_list(conv_channels), "->", classes)};
}

Result<ModelEntry*> create_mlp_model(Workspace& ws, const std::string& model_id,
                                     const std::vector<uint64_t>& hidden, const OpKind& activation,
                                     uint64_t seed) {
  PresetModel preset = VESK_TRY(mlp_model_preset(model_id, hidden, activation));
  return create_model(ws, model_id, std::move(preset.graph), std::move(preset.summary), seed);
}

Result<ModelEntry*> create_cnn_model(Workspace& ws, const std::string& model_id, uint64_t channels,
                                     uint64_t height, uint64_t width,
                                     const std::vector<uint64_t>& conv_channels, uint64_t classes,
                                     const OpKind& activation, uint64_t seed) {
  PresetModel preset = VESK_TRY(
      cnn_model_preset(model_id, channels, height, width, conv_channels, classes, activation));
  return create_model(ws, model_id, std::move(preset.graph), std::move(preset.summary), seed);
}

// Puts a model whose files already exist back into the map and writes nothing. The graph comes
// from the preset and the weights from the caller; the manifest fields supply only the revision,
// the backend and the weights file name.
Result<ModelEntry*> restore_saved_model(Workspace& ws, const std::string& model_id,
                                        PresetModel preset, const ManifestFields& fields,
                                        WeightsSnapshot weights,
                                        const std::string& file_sha256) {
  VESK_TRY(check_model_id(model_id));
  VESK_TRY(graph_validate(preset.graph));
  // A manifest without a revision is taken to be at the first one.
  const std::string rev = fields.current_rev.empty() ? "rev_0001" : fields.current_rev;
  RecipeRevision recipe{rev,
                        std::move(preset.summary),
                        model_id,
                        preset.graph.nodes,
                        preset.graph.edges,
                        preset.graph.submodels,
                        {},
                        std::nullopt,
                        1,
                        false};
  ModelManifest manifest;
  manifest.model_id = model_id;
  // An empty backend keeps the default that a new `ModelManifest` carries.
  if (!fields.backend.empty()) manifest.backend = fields.backend;
  manifest.current_rev = rev;
  manifest.baseline_weights_file = fields.baseline_weights_file;
  // The hash recorded is the one passed in by the caller, not the one listed in the manifest
  // fields.
  manifest.baseline_weights_sha256 = file_sha256;
  manifest.publish = default_publish_rules();

  return install_model(ws, model_id, std::move(weights), std::move(manifest),
                       std::move(preset.graph), std::move(recipe), fields.baseline_weights_file);
}

// Returns true when the workspace had no dataset before. The new one gets its own shared pointer,
// so code still holding the old pointer keeps the old data unchanged.
bool set_dataset(Workspace& ws, InMemoryDataset dataset) {
  bool first = ws.dataset == nullptr;
  ws.dataset = std::make_shared<const InMemoryDataset>(std::move(dataset));
  return first;
}

}  // namespace veskai_core
