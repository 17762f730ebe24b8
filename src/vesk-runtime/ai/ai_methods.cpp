// The script methods of the AI controls (AIClient, AIChat), of the form itself and of the
// AIModel control, and the local key store in which a script keeps its service key.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

#include "platform-process/child_env.h"
#include "vesk-llm/chat.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"
#include "platform-window/window.h"
#include "vesk-project/project.h"
#include "vesk-project/settings.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/validate.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;
using vesk_pal::cat;

constexpr std::string_view kPlainPreview = "普通预览已禁用外部设备和服务";
// One reply for a tool call and for every rejected path, so the caller cannot tell a missing file
// from a forbidden one.
constexpr std::string_view kForbiddenDocument = "文档不存在或调用不允许";

Json ok(const MethodCall& c, Json value) { return host_reply_ok(c.id, std::move(value)); }
Json error(const MethodCall& c, std::string_view text) { return host_reply_error(c.id, std::string(text)); }

// A missing argument and one that is not a string both read as empty text; methods that need a
// value refuse the empty string themselves.
std::string arg_text(const MethodCall& c, size_t i) {
  return i < c.args.size() && c.args[i].is_string() ? c.args[i].get<std::string>() : std::string();
}

// Makes no check of its own: ai_control_method has already turned away an index out of range and a
// closed form.
vesk_ui::FormState& form_state(DesktopBody& body, size_t form) { return *body.forms[form].state; }

// Unlike ai_session_get_or_create it adds no session, so asking for the history or clearing leaves
// an unused client without one.
AIClientSession* find_session(DesktopBody& body, size_t form, std::string_view client) {
  AiBodyState& ai = ai_state(body);
  auto it = ai.sessions.find({form, std::string(client)});
  return it == ai.sessions.end() ? nullptr : &it->second;
}

// Empties both copies of the history: the one the worker uses, under its lock, and the one that
// history() returns. Callers refuse a busy session first.
void clear_conversation(AIClientSession& s) {
  {
    std::lock_guard lock(s.conversation->mutex);
    vesk_llm::clear_history(s.conversation->session);
  }
  s.history.clear();
}

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

// ---- key store -------------------------------------------------------------------------------

Json key_store(DesktopBody& body, const MethodCall& c) {
  if (!body.external_services) return error(c, kPlainPreview);
  // Tool calls made by the model are turned away before the name is even read, so a conversation
  // cannot obtain or replace a key.
  if (c.ai_call) return error(c, "AI 工具不能读取或修改本机密钥");
  const std::string name = arg_text(c, 0);
  // The name becomes part of a file name, so it is checked before either store function sees it.
  if (!ai_key_name_valid(name)) return error(c, "密钥存储名称无效");
  if (c.method == "load_key") {
    // A name with no stored key succeeds with an empty string; an error means the file could not
    // be read or opened up.
    auto key = ai_load_key(body, name);
    return key ? ok(c, *key) : error(c, key.error());
  }
  auto saved = ai_save_key(body, name, arg_text(c, 1));
  return saved ? ok(c, true) : error(c, saved.error());
}

// ---- AIClient and AIChat ---------------------------------------------------------------------

Json client_method(DesktopBody& body, const MethodCall& c, const std::string& text) {
  const std::string& m = c.method;
  if (m == "ask") {
    auto ticket = aiclient_ask(body, c.form, c.object, text);
    if (!ticket) return error(c, ticket.error());
    // The script receives the ticket wrapped in "$wait" and not the answer, which is still being
    // produced.
    return ok(c, Json{{"$wait", *ticket}});
  }
  if (m == "clear") {
    AIClientSession* s = find_session(body, c.form, c.object);
    // No session means nothing has been said yet, so clearing succeeds.
    if (!s) return ok(c, nullptr);
    if (s->busy) return error(c, "正在回答，先 cancel()");
    clear_conversation(*s);
    return ok(c, nullptr);
  }
  if (m == "cancel") {
    // Only raises the flag. The session stays busy until the worker's end is handled, so a clear()
    // straight after cancel() can still be refused.
    if (AIClientSession* s = find_session(body, c.form, c.object)) s->cancel->store(true);
    // Runs even without a session, so suggested actions of this client are withdrawn in either
    // case.
    withdraw_ai_actions(body, c.form, c.object);
    return ok(c, nullptr);
  }
  if (m == "context_text") return ok(c, ai_context_text(body, c.form, c.object));
  if (m == "history") {
    AIClientSession* s = find_session(body, c.form, c.object);
    // Reads the session's own copy, not the conversation the worker is using, so no lock is taken
    // here.
    return ok(c, s ? Json(s->history) : Json::array());
  }
  if (m == "set_history") {
    // Only the list itself is checked here; an entry that is not a message is named by the
    // history check below, with its position.
    const Json messages = c.args.empty() ? Json() : c.args[0];
    if (!messages.is_array()) return error(c, "set_history(messages)：要给一个列表，每条是一个 dict");
    AIClientSession& s = ai_session_get_or_create(body, c.form, c.object);
    if (s.busy) return error(c, "正在回答，先 cancel()");
    std::vector<Json> list(messages.begin(), messages.end());
    {
      std::lock_guard lock(s.conversation->mutex);
      // Validation comes before the first assignment, so a bad entry leaves the old history whole,
      // as the message tells the user.
      if (auto bad = vesk_llm::validate_messages(list)) return error(c, cat("set_history：", *bad, "（原来的历史没变）"));
      vesk_llm::ChatSession& session = s.conversation->session;
      session.history = list;
      // The whole new list counts as committed, and the cached size is dropped because it was
      // worked out for the old list.
      session.committed_len = list.size();
      session.size_cache_valid = false;
    }
    {
      std::lock_guard lock(s.conversation->mutex);
      // Copies back what the conversation now holds, so that history() returns the new list at
      // once.
      s.history = s.conversation->session.history;
    }
    return ok(c, nullptr);
  }
  // The key methods are reached through AIClient only; chat_method does not offer them.
  if (m == "load_key" || m == "save_key") return key_store(body, c);
  return error(c, cat("AIClient 没有方法 ", m));
}

Json chat_method(DesktopBody& body, const MethodCall& c, const std::string& text) {
  const std::string& m = c.method;
  vesk_ui::FormState& state = form_state(body, c.form);
  const vesk_ui::Catalog& catalog = *body.catalogue;
  if (m == "send") {
    auto sent = aichat_send(body, c.form, c.object, text);
    return sent ? ok(c, nullptr) : error(c, sent.error());
  }
  if (m == "clear") {
    // Clears the linked client's conversation along with the visible messages. The busy test
    // returns before either is touched; without a linked client only the messages on screen go.
    if (auto client = aichat_client(body, c.form, c.object))
      if (AIClientSession* s = find_session(body, c.form, *client)) {
        if (s->busy) return error(c, "正在回答，先停下");
        clear_conversation(*s);
      }
    vesk_ui::form_set_object_prop(state, catalog, c.object, "messages", Json::array());
    body_request_form_redraw(body, c.form);
    return ok(c, nullptr);
  }
  if (m == "replace_messages") {
    if (c.args.empty() || !c.args[0].is_array()) return error(c, "messages 必须是消息数组");
    // The path exists, because ai_control_method found this control before it called here.
    auto path = vesk_ui::find_control_path(state, c.object);
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(state, *path);
    const Json* own = vesk_ui::prop_own(node, "messages");
    // Scrolls to the far end only when the list differs, so sending the same messages again does
    // not move the reader.
    if (!own || *own != c.args[0]) {
      node.props["messages"] = c.args[0];
      node.scroll = FLT_MAX;
    }
    // A missing or non-boolean second argument means not busy.
    node.props["busy"] = c.args.size() > 1 && c.args[1].is_boolean() ? c.args[1].get<bool>() : false;
    body_request_form_redraw(body, c.form);
    return ok(c, nullptr);
  }
  return error(c, cat("AIChat 没有方法 ", m));
}

// ---- the form --------------------------------------------------------------------------------

bool runnable_document(const fs::path& path) {
  const std::string ext = vesk_pal::ascii_lower(path.extension().string());
  // Refused by extension even without an execute bit, since such files can still be launched by a
  // desktop's opener.
  if (ext == ".desktop" || ext == ".sh" || ext == ".appimage") return false;
  struct stat st {};
  // A folder, a device or a path that cannot be examined is refused as well.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // True means the file may be opened: a single execute bit for anyone rules it out, so mode 0644
  // passes and 0744 does not.
  return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;
}

// Only a regular, non-executable file inside the project folder is handed to the opener: the
// system's opener runs programs and scripts.
std::optional<fs::path> openable_document(const DesktopBody& body, const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::error_code ec;
  fs::path path(text);
  if (path.is_relative()) path = body.project_dir / path;
  // Resolves ".." and symbolic links, so a link inside the project that points outside is judged
  // by its target. A path that does not exist fails here.
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  const fs::path root = fs::canonical(body.project_dir, ec);
  if (ec || root.empty()) return std::nullopt;
  // Compares whole path components, not characters: with the root /p/app, the file /p/app2/x stops
  // at "app" and is refused, while /p/app/x uses up the root and passes.
  auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (r != root.end()) return std::nullopt;
  if (!runnable_document(real)) return std::nullopt;
  // Hands back the resolved path, so the opener gets the one that was checked and not the text the
  // script gave.
  return real;
}

vesk_pal::Status start_opener(const fs::path& path) {
  const std::string file = path.string();
  // The path travels as a single argument with no shell between, so spaces and quotes in it have
  // no effect. It is absolute, so it cannot be taken for an option.
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(file.c_str()), nullptr};
  pid_t pid = 0;
  std::vector<std::string> env = platform_process::child_environment();
  // The pointers refer to the strings in env, which therefore has to stay alive until the spawn
  // call returns.
  std::vector<char*> envp = platform_process::environment_pointers(env);
  // posix_spawnp returns the error number itself instead of setting errno. Success means that the
  // opener started, not that the document was shown.
  if (int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, envp.data()); rc != 0)
    return vesk_pal::fail(system_text(rc));
  // Reaped on a thread of its own: the caller does not wait for the opener.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

// An empty optional means the form has no such method, which differs from a method that ran and
// replied with an error.
std::optional<Json> form_method(DesktopBody& body, const MethodCall& c) {
  const std::string& m = c.method;
  if (m == "form_source") {
    const std::string name = arg_text(c, 0);
    if (body.run && body.run->project)
      for (const vesk_project::ProjectForm& f : body.run->project->forms) {
        if (f.name != name) continue;
        std::string text;
        // Each line brings its own terminator, so the text keeps mixed line endings and a last
        // line without one.
        for (const vesk_fm::FmLine& line : f.document.lines) text.append(line.text).append(line.terminator);
        return ok(c, text);
      }
    return error(c, cat("没有窗体 ", name));
  }
  if (m == "open_document") {
    if (!body.external_services) return error(c, kPlainPreview);
    if (c.ai_call) return error(c, kForbiddenDocument);
    const std::optional<fs::path> path = openable_document(body, arg_text(c, 0));
    if (!path) return error(c, kForbiddenDocument);
    auto started = start_opener(*path);
    return started ? ok(c, true) : error(c, started.error());
  }
  if (m == "toggle_fullscreen") {
    const OpenForm& record = body.forms[c.form];
    // A form without a window answers false instead of failing.
    if (!record.window_slot || !record.window_slot->surface || !record.window_slot->surface->window)
      return ok(c, false);
    platform_window::Window* window = record.window_slot->surface->window.get();
    const bool now = !window->is_fullscreen();
    if (now) window->set_fullscreen_desktop();
    else window->set_windowed();
    // Asks the window again rather than returning the wanted state, so the script learns whether
    // the switch took effect.
    return ok(c, window->is_fullscreen());
  }
  return std::nullopt;
}

// ---- AIModel ---------------------------------------------------------------------------------

Json object_props(const vesk_ui::ControlNode& node) {
  Json props = Json::object();
  for (const auto& [k, v] : node.props) props[k] = v;
  return props;
}

// The buffer bounds the text at 63 characters; a longer number is cut, not overrun. fixed(100.0 *
// 0.25, 0) gives "25".
std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The drawing's label and category of a graph node, by operation.
std::pair<std::string, std::string> node_label(const veskai_core::GraphNode& node) {
  namespace op = veskai_core::op;
  const std::string& id = node.id;
  // The second string is the category. "hook" has an effect beyond the drawing: fill_graph_parts
  // marks such nodes as hooked even when no intervention names them.
  return std::visit(
      [&](const auto& k) -> std::pair<std::string, std::string> {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, op::Input>) return {cat("Input (", k.features, ")"), "input"};
        else if constexpr (std::is_same_v<K, op::InputImage>)
          return {cat("Image ", k.channels, "×", k.height, "×", k.width), "input"};
        else if constexpr (std::is_same_v<K, op::Output>) return {"Output (Logits)", "output"};
        else if constexpr (std::is_same_v<K, op::Linear>)
          return {cat(id, " ", k.in_features, "→", k.out_features), "linear"};
        else if constexpr (std::is_same_v<K, op::Conv2d>)
          return {cat(id, " ", k.in_channels, "→", k.out_channels, " k", k.kernel_size), "linear"};
        else if constexpr (std::is_same_v<K, op::MaxPool2d>)
          return {cat("MaxPool ", k.kernel_size, "×", k.kernel_size, " s", k.stride), "act"};
        else if constexpr (std::is_same_v<K, op::AvgPool2d>)
          return {cat("AvgPool ", k.kernel_size, "×", k.kernel_size, " s", k.stride), "act"};
        else if constexpr (std::is_same_v<K, op::Flatten>) return {"Flatten", "act"};
        else if constexpr (std::is_same_v<K, op::Dropout>)
          return {cat("Dropout ", fixed(100.0 * k.p, 0), "%"), "hook"};
        else if constexpr (std::is_same_v<K, op::Relu>) return {cat(id, " ReLU"), "act"};
        else if constexpr (std::is_same_v<K, op::Sigmoid>) return {cat(id, " Sigmoid"), "act"};
        else if constexpr (std::is_same_v<K, op::GaussianNoise>) return {cat("Noise σ=", fixed(k.std, 2)), "hook"};
        else if constexpr (std::is_same_v<K, op::NeuronMask>) {
          // Without listed neurons the mask works by ratio, so 0.3 reads "Mask 30%"; with neurons
          // 2 and 5 it reads "Cut [2, 5]".
          if (k.indices.empty()) return {cat("Mask ", fixed(100.0 * k.ratio, 0), "%"), "hook"};
          std::string list = "[";
          for (size_t i = 0; i < k.indices.size(); ++i) list += cat(i ? ", " : "", k.indices[i]);
          return {cat("Cut ", list, "]"), "hook"};
        } else {
          // Makes an operation without a branch above a compile error, instead of letting it be
          // labelled as a scale.
          static_assert(std::is_same_v<K, op::ActivationScale>);
          if (k.neuron_index) return {cat("Boost #", *k.neuron_index, " ×", fixed(k.factor, 1)), "hook"};
          return {cat("Scale ×", fixed(k.factor, 2)), "hook"};
        }
      },
      node.kind);
}

std::string shape_text(const veskai_core::NodeShape* shape) {
  // A node for which no shape is known gets the same text as one without dimensions.
  if (!shape || shape->dims.empty()) return "[B]";
  std::string out = "[";
  for (size_t i = 0; i < shape->dims.size(); ++i)
    out += cat(i ? ", " : "", shape->dims[i] ? std::to_string(*shape->dims[i]) : std::string("B"));
  return out + "]";
}

// The graph parts of a snapshot: the model's nodes, edges and groups, the per-node records and
// the neurons and weights its active interventions change.
void fill_graph_parts(AIModelView& view, const veskai_core::ModelEntry& model) {
  using namespace veskai_core;
  const ModelGraph& graph = model.graph;
  // Disabled interventions do not count, neither here nor in the lists at the end.
  auto named_by_intervention = [&](const std::string& id) {
    return std::any_of(model.interventions.begin(), model.interventions.end(),
                       [&](const Intervention& iv) { return iv.enabled && iv.node_id == id; });
  };
  auto folded_group = [&](const std::optional<std::string>& group) {
    return group && std::any_of(graph.submodels.begin(), graph.submodels.end(),
                                [&](const SubModel& g) { return g.folded && g.group_id == *group; });
  };
  // A graph that fails validation leaves view.nodes empty, since there is no order or shape to
  // show; edges, groups and node states below are filled all the same.
  if (auto check = graph_validate(graph)) {
    for (const std::string& id : check->order) {
      const GraphNode* node = graph_find_node(graph.nodes, id);
      if (!node) continue;
      auto [label, category] = node_label(*node);
      auto shape = check->shapes.find(id);
      // Must be worked out before the push below, which moves the category away.
      const bool hooked = named_by_intervention(id) || category == "hook";
      view.nodes.push_back({id, std::move(label), shape_text(shape == check->shapes.end() ? nullptr : &shape->second),
                            std::move(category), node->submodel_group, node->layout_2d[0], node->layout_2d[1],
                            hooked});
    }
  }
  for (const GraphEdge& e : graph.edges) view.edges.push_back({e.id, e.from_node, e.to_node});
  for (const SubModel& g : graph.submodels) {
    // Nodes outside any group hold an empty optional, which equals no group id, so they are not
    // counted.
    const auto members = std::count_if(graph.nodes.begin(), graph.nodes.end(),
                                       [&](const GraphNode& n) { return n.submodel_group == g.group_id; });
    view.groups.push_back({g.group_id, g.label, static_cast<uint64_t>(members), g.folded});
  }
  for (const GraphNode& n : graph.nodes) {
    // Reads the traces already in the view, so the caller has to set them before it calls this
    // function.
    const bool traced = std::any_of(view.traces.begin(), view.traces.end(),
                                    [&](const NodeTrace& t) { return t.node_id == n.id; });
    view.node_states.push_back({n.id, std::string(op_name(n.kind)), n.submodel_group, named_by_intervention(n.id),
                                folded_group(n.submodel_group), traced});
  }
  for (const Intervention& iv : model.interventions) {
    if (!iv.enabled) continue;
    // One entry per listed neuron: a mask over three neurons adds three pairs, and a mask given
    // only as a ratio adds none.
    if (const auto* mask = std::get_if<hook::NeuronMask>(&iv.kind))
      for (uint64_t i : mask->indices) view.cut_neurons.emplace_back(iv.node_id, i);
    else if (const auto* scale = std::get_if<hook::ActivationScale>(&iv.kind); scale && scale->neuron_index)
      view.boosted_neurons.emplace_back(iv.node_id, *scale->neuron_index);
    else if (const auto* patch = std::get_if<hook::WeightPatch>(&iv.kind))
      view.patched_weights.push_back({iv.node_id, patch->row, patch->col, patch->value});
  }
}

// What the AIModel card and the AIObserver faces draw, from the snapshot. The fork tree's
// revisions are not part of the snapshot and stay as they were.
void show_model_view(const AIModelView& view, vesk_ui::AiModelState& out) {
  // Each list is emptied before it is refilled, because the same drawing state is used again after
  // every call.
  out.history.clear();
  for (const ai_lab::LossCurvePoint& p : view.history) out.history.push_back({p.epoch, p.train_loss, p.val_loss, p.val_acc});
  out.traces.clear();
  out.activation_records.clear();
  for (size_t i = 0; i < view.traces.size(); ++i) {
    const veskai_core::NodeTrace& t = view.traces[i];
    const veskai_core::TensorStats& a = t.activation;
    // The index i records the position of the trace, so the drawing can keep the order of the run.
    out.traces.push_back({t.node_id, i, a.mean, a.std, a.l2_norm, a.zero_ratio, t.intervened});
    // Flattens the samples into one list in which every value carries the id of its node.
    for (float v : a.sample) out.activation_records.emplace_back(t.node_id, v);
  }
  out.nodes.clear();
  for (const AIModelNode& n : view.nodes) out.nodes.push_back({n.id, n.category, n.label, n.group, n.hooked});
  out.edges.clear();
  for (const AIModelEdge& e : view.edges) out.edges.emplace_back(e.from, e.to);
  out.groups.clear();
  for (const AIModelGroup& g : view.groups) out.groups.push_back({g.id, g.label, g.members, g.folded});
  out.cuts.clear();
  out.boosts.clear();
  out.patches.clear();
  // Only the node id is kept, so a node with two cut neurons appears twice.
  for (const auto& cut : view.cut_neurons) out.cuts.push_back(cut.first);
  for (const auto& boost : view.boosted_neurons) out.boosts.push_back(boost.first);
  for (const AIModelWeightPatch& p : view.patched_weights) out.patches.push_back(p.node);
  out.pad = view.pad_pixels;
  out.predictions.clear();
  for (const auto& [label, p] : view.pad_results) out.predictions.push_back({label, p});
  out.predicted = view.pad_predicted;
  // An empty string in the snapshot means no label is known, which the drawing state expresses as
  // an empty optional.
  out.true_label = view.pad_truth.empty() ? std::nullopt : std::optional<std::string>(view.pad_truth);
  out.selected = view.selection;
}

Json ai_model_method(DesktopBody& body, const MethodCall& c) {
  if (!body.ai_model) return error(c, "没有 AI 模型实验室");
  ai_lab::AiModelState& lab = *body.ai_model;
  vesk_ui::FormState& state = form_state(body, c.form);
  const vesk_ui::Catalog& catalog = *body.catalogue;
  AiBodyState& ai = ai_state(body);
  const ControlKey key{c.form, c.object};
  // The pad the user paints and the selected node live in the form's drawing state; the
  // runtime's own snapshot stands in for a form that has none yet.
  const auto shown = state.views.ai_models.find(c.object);
  // The painted pad is copied into the lab before the dispatch, so the method works on what the
  // user sees. A pad that does not have 784 entries is passed over, and the last snapshot is tried
  // instead.
  if (shown != state.views.ai_models.end() && shown->second.pad.size() == 784) {
    ai_lab::DigitPad& pad = lab.digit_pads[c.object];
    pad.pixels = shown->second.pad;
    pad.truth = shown->second.true_label.value_or(std::string());
  } else if (auto view = ai.model_views.find(key); view != ai.model_views.end() && view->second.pad_pixels.size() == 784) {
    ai_lab::DigitPad& pad = lab.digit_pads[c.object];
    pad.pixels = view->second.pad_pixels;
    pad.truth = view->second.pad_truth;
  }
  auto path = vesk_ui::find_control_path(state, c.object);
  const Json props = object_props(vesk_ui::control_at_path(state, *path));
  std::string dataset_kind;
  // The dataset property names another control on the form, whose source_kind is passed on. If the
  // property is empty, the control is missing or the kind is not text, the kind stays empty.
  if (auto dataset = vesk_ui::form_get_object_prop(state, catalog, c.object, "dataset");
      dataset && dataset->is_string() && !dataset->get<std::string>().empty()) {
    const std::string name = dataset->get<std::string>();
    if (vesk_ui::find_control_path(state, name))
      if (auto kind = vesk_ui::form_get_object_prop(state, catalog, name, "source_kind"); kind && kind->is_string())
        dataset_kind = kind->get<std::string>();
  }
  std::vector<Json> args(c.args.begin(), c.args.end());
  const ai_lab::AiModelCall call =
      ai_lab::ai_model_call_from_props(c.object, c.method, std::move(args), props, std::move(dataset_kind));
  auto result = ai_lab::dispatch(lab, call);
  // A failed call returns before any property, snapshot or drawing is updated, so the form keeps
  // showing the last good state.
  if (!result) return error(c, result.error());
  auto set = [&](std::string_view prop, Json value) {
    vesk_ui::form_set_object_prop(state, catalog, c.object, prop, std::move(value));
  };
  const Json& r = *result;
  // The reply's form depends on the method, so a member is used only if the reply is an object
  // that holds it as text.
  auto text_member = [&](const char* name) -> std::optional<std::string> {
    if (!r.is_object() || !r.contains(name) || !r[name].is_string()) return std::nullopt;
    return r[name].get<std::string>();
  };
  if (c.method == "shape") {
    // New layers make the present training stale, hence the status; a reply without the layers
    // changes neither property.
    if (auto hidden = text_member("hidden_layers")) {
      set("hidden_layers", *hidden);
      set("status", "needs_retrain");
    }
  } else if (c.method == "train") {
    set("status", "training");
  } else if (c.method == "poll") {
    // Polling passes on the state the lab reports, and this is how the status moves on from
    // "training".
    if (auto s = text_member("state")) set("status", *s);
  } else if (c.method == "stop") {
    set("status", "cancelled");
  }
  std::optional<std::string> selection;
  // The snapshot is about to be replaced, so the selection is rescued first. A node selected in
  // the drawing is newer and wins over the one in the old snapshot.
  if (auto old = ai.model_views.find(key); old != ai.model_views.end()) selection = old->second.selection;
  if (auto drawn = state.views.ai_models.find(c.object); drawn != state.views.ai_models.end() && drawn->second.selected)
    selection = drawn->second.selected;
  AIModelView& view = ai.model_views[key] = ai_model_view_build(lab, c.object, std::move(selection));
  // Creates the drawing state if the control has none yet, so the next call finds the pad there.
  show_model_view(view, state.views.ai_models[c.object]);
  body_request_form_redraw(body, c.form);
  return ok(c, r);
}

}  // namespace

AIModelView ai_model_view_build(ai_lab::AiModelState& lab, const std::string& control,
                                std::optional<std::string> selection) {
  AIModelView view;
  view.selection = std::move(selection);
  // Anything the lab does not have for this control stays at its default, so a control without a
  // model still gets a valid, mostly empty view.
  if (auto curve = lab.loss_curves.find(control); curve != lab.loss_curves.end()) view.history = curve->second;
  if (auto traces = lab.node_views.find(control); traces != lab.node_views.end()) view.traces = traces->second;
  // Comes after the traces are set, because the graph parts record which nodes were traced.
  if (const veskai_core::ModelEntry* model = veskai_core::workspace_model_get(lab.models, control))
    fill_graph_parts(view, *model);
  if (auto pad = lab.digit_pads.find(control); pad != lab.digit_pads.end()) {
    view.pad_pixels = pad->second.pixels;
    view.pad_results = pad->second.probabilities;
    view.pad_predicted = pad->second.predicted;
    view.pad_truth = pad->second.truth;
  }
  // Searches from the end, so the last intervened node in trace order wins: with a and c
  // intervened among a, b, c, d, the result is c.
  for (auto t = view.traces.rbegin(); t != view.traces.rend(); ++t)
    if (t->intervened) {
      view.last_intervened_layer = t->node_id;
      break;
    }
  return view;
}

// Only ASCII letters, digits, "-" and "_" pass. With no dot or slash allowed, a name cannot lead
// out of the key folder or alter the file's extension.
bool ai_key_name_valid(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    const bool good = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                      ch == '_';
    if (!good) return false;
  }
  return true;
}

fs::path ai_key_folder(const DesktopBody& body) {
  const std::string app = vesk_platform::app_data_dir();
  std::string identity;
  // A project with its own data id keeps its keys when its folder is moved. Without one the
  // resolved path is the identity, so a moved project looks in a different folder and finds no
  // keys.
  if (body.settings && body.settings->runtimeDataId && !body.settings->runtimeDataId->empty()) {
    identity = *body.settings->runtimeDataId;
  } else {
    std::error_code ec;
    const fs::path folder = fs::canonical(body.project_dir, ec);
    // If the path cannot be resolved, the path as given serves as the identity.
    identity = ec ? body.project_dir.string() : folder.string();
  }
  // Sixteen hex digits are 64 bits of the hash: a short folder name of fixed length, whatever
  // characters the identity contains.
  const std::string project_key = veskai_core::sha256_hex(identity).substr(0, 16);
  return fs::path(app.empty() ? std::string("Tolva") : app) / "ai_keys" / project_key;
}

vesk_pal::Result<std::string> ai_load_key(const DesktopBody& body, std::string_view name) {
  const fs::path path = ai_key_folder(body) / cat(name, ".dpapi");
  std::error_code ec;
  // No stored key is an empty string and not an error; a failed existence test counts as absent
  // too.
  if (!fs::exists(path, ec)) return std::string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail(system_text(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string sealed = bytes.str();
  // The last argument gives the direction: false recovers the text here, true seals it in
  // ai_save_key.
  auto plain = vesk_platform::protect_secret(
      std::span(reinterpret_cast<const uint8_t*>(sealed.data()), sealed.size()), false);
  if (!plain) return vesk_pal::fail(plain.error());
  std::string text(plain->begin(), plain->end());
  // The text goes back to the script as JSON, whose strings must be UTF-8.
  if (!vesk_pal::is_valid_utf8(text)) return vesk_pal::fail("密钥不是有效的 UTF-8 文字");
  return text;
}

vesk_pal::Status ai_save_key(const DesktopBody& body, std::string_view name, std::string_view raw) {
  const std::string key(vesk_pal::trim_unicode(raw));
  // Surrounding white space, such as a newline from pasting, is already trimmed; a line break
  // inside the key is refused.
  if (key.empty() || key.find_first_of("\r\n") != std::string::npos) return vesk_pal::fail("请输入有效 API Key");
  auto sealed =
      vesk_platform::protect_secret(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()), true);
  // Sealing comes before any file is touched, so a failure here leaves the stored key as it was,
  // and the plain text is not written to disk.
  if (!sealed) return vesk_pal::fail(sealed.error());
  const fs::path folder = ai_key_folder(body);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return vesk_pal::fail(ec.message());
  // Only the user may list or open the key folders.
  ::chmod(folder.parent_path().c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  const fs::path final_path = folder / cat(name, ".dpapi");
  // Written beside the final file, so the rename stays within one file system.
  const fs::path temp = folder / cat(name, ".tmp");
  // O_NOFOLLOW makes the open fail if the temporary name is a symbolic link, and O_TRUNC discards
  // what an interrupted save left behind. The mode keeps the file to its owner from the moment it
  // is created.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return vesk_pal::fail(system_text(errno));
  ::fchmod(fd, 0600);
  const uint8_t* p = sealed->data();
  size_t left = sealed->size();
  // write may accept only part of the data, so the loop goes on from where it stopped; an
  // interruption by a signal is simply tried again.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close may overwrite errno.
      const int e = errno;
      ::close(fd);
      return vesk_pal::fail(system_text(e));
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the final name does not come to stand for content
  // that has not reached the disk.
  if (::fsync(fd) != 0 || ::close(fd) != 0) return vesk_pal::fail(system_text(errno));
  // Replaces the old key in one step: a reader finds either the old file or the new one, not a
  // half-written one.
  if (::rename(temp.c_str(), final_path.c_str()) != 0) return vesk_pal::fail(system_text(errno));
  return {};
}

// An empty optional tells the caller that the call is not for these controls, so it can look
// elsewhere. The checks on form and path made here are what the methods above rely on.
std::optional<Json> ai_control_method(DesktopBody& body, platform_window::EventLoop*, const MethodCall& c) {
  if (c.form >= body.forms.size() || !body.forms[c.form].state) return std::nullopt;
  const vesk_ui::FormState& state = *body.forms[c.form].state;
  // The form answers to its current and its declared name, and is tried before the controls, so a
  // control with the same name is not reached here.
  if (c.object == state.name || c.object == state.declared_name) return form_method(body, c);
  auto path = vesk_ui::find_control_path(state, c.object);
  if (!path || path->empty()) return std::nullopt;
  const std::string type = vesk_ui::control_at_path(state, *path).type_name;
  if (type == "AIModel") return ai_model_method(body, c);
  if (type != "AIClient" && type != "AIChat") return std::nullopt;
  // Keeps a tool call from starting another question, which could otherwise nest without end. It
  // covers both ways in: ask on the client and send on the chat.
  if (c.ai_call && (c.method == "ask" || c.method == "send")) return error(c, "AI 工具里不能再问 AI");
  const std::string text = arg_text(c, 0);
  return type == "AIClient" ? client_method(body, c, text) : chat_method(body, c, text);
}

}  // namespace vesk_runtime
