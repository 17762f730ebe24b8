// tolva-ai lab: a JSON-lines script of AIModel method calls run against one lab state, one reply
// line per script line.
#include "lab_verb.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli.h"
#include "platform-stdio/executable.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk-fm/document.h"
#include "vesk-runtime-ai-lab/observer.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/view_frames.h"

namespace tolva_ai {

namespace {

namespace lab = vesk_runtime::ai_lab;

// Pause between two polls of a poll_until line. It also bounds how late the timeout is noticed,
// apart from the time the poll itself takes.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

// Gives results of the lab and refused calls one common form, so a reader of the output can test
// "ok" first and then take "value" or "error".
OJson reply_line(const lab::Result<OJson>& reply) {
  if (reply) return {{"ok", true}, {"value", *reply}};
  return {{"ok", false}, {"error", reply.error()}};
}

// The member's text, or `fallback` when it is missing or not a text.
std::string text_member(const OJson& object, const char* key, const char* fallback = "") {
  // On a value that is not an object, find returns end(), so the fallback comes back there as
  // well.
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Builds the call from a script line or from the inner object of poll_until. Members of the wrong
// type do not fail here: a control that is no text becomes "", and args that are no array become
// an empty list.
lab::AiModelCall call_of(const OJson& line, std::string action) {
  std::string control = text_member(line, "control");
  std::vector<OJson> args;
  if (auto it = line.find("args"); it != line.end() && it->is_array())
    for (const OJson& a : *it) args.push_back(a);
  // The line is const, so operator[] cannot add a missing key and requires it to be there;
  // contains makes sure of that.
  OJson props = line.contains("props") ? line["props"] : OJson::object();
  // Without a form there is no dataset control to name: "dataset" carries its source kind.
  std::string kind = props.is_object() ? text_member(props, "dataset") : std::string();
  return lab::ai_model_call_from_props(std::move(control), std::move(action), std::move(args),
                                       props, std::move(kind));
}

// {"edit_file": path in the project, "line_starts": text, "text": replacement}: every line whose
// text after leading blanks starts with "line_starts" becomes "text" (a script stands in for a
// user editing a stored file between two calls).
OJson edit_file(const std::string& project, const OJson& line) {
  std::string relative = text_member(line, "edit_file");
  std::filesystem::path rel(relative);
  // The path must be non-empty, relative and without any ".." part. The test goes part by part:
  // "a/../b" is refused even though it would end inside the project, while a name such as "a..b"
  // passes.
  bool inside = !relative.empty() && rel.is_relative();
  for (const auto& part : rel)
    if (part == "..") inside = false;
  if (!inside) return {{"ok", false}, {"error", "edit_file needs a path inside the project"}};
  const std::string path = project + "/" + relative;
  // Binary mode leaves line ends untouched. In a CRLF file the lines that are kept still carry
  // their '\r', while a replaced line ends the way "text" does.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{"ok", false}, {"error", "cannot read " + relative}};
  const std::string starts = text_member(line, "line_starts");
  const std::string replacement = text_member(line, "text");
  std::string out, text;
  uint64_t replaced = 0;
  while (std::getline(in, text)) {
    size_t first = text.find_first_not_of(" \t");
    // On a blank line first is npos, and compare would throw for a start beyond the end, so that
    // test comes first. For "    width = 5" and "width", first is 4 and the text matches. An empty
    // "line_starts" matches nothing.
    if (!starts.empty() && first != std::string::npos && text.compare(first, starts.size(), starts) == 0) {
      // The whole line goes, leading blanks included, so the script has to supply the indentation
      // in "text".
      text = replacement;
      ++replaced;
    }
    out += text + "\n";
  }
  // The full new content is in out by now; the reader is closed before the same path is opened
  // again and truncated.
  in.close();
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the next
  // script line reads the new content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
  return {{"ok", true}, {"value", {{"replaced", replaced}}}};
}

// The keys are tried in the order sleep_ms, poll_until, edit_file, action, and the first one
// present decides. A line with both "sleep_ms" and "action" just sleeps.
OJson run_line(lab::AiModelState& state, const std::string& project, const OJson& line) {
  if (!line.is_object()) return {{"ok", false}, {"error", "script line is not a JSON object"}};
  if (auto sleep = line.find("sleep_ms"); sleep != line.end()) {
    if (!sleep->is_number_unsigned()) return {{"ok", false}, {"error", "sleep_ms needs a count"}};
    std::this_thread::sleep_for(std::chrono::milliseconds(sleep->get<uint64_t>()));
    return {{"ok", true}, {"value", nullptr}};
  }
  if (auto until = line.find("poll_until"); until != line.end()) {
    if (!until->is_object()) return {{"ok", false}, {"error", "poll_until needs an object"}};
    std::string state_not = text_member(*until, "state_not", "running");
    auto timeout = until->find("timeout_ms");
    // A timeout that is missing or not a non-negative integer falls back to 10 seconds without an
    // error.
    uint64_t timeout_ms =
        timeout != until->end() && timeout->is_number_unsigned() ? timeout->get<uint64_t>() : 10000;
    lab::AiModelCall call = call_of(*until, "poll");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      lab::Result<OJson> reply = lab::dispatch(state, call);
      // Waiting ends on an error, on a reply without a "state", or on a state other than
      // state_not. Without the first tests a refused poll would be repeated until the timeout.
      bool done = !reply || !reply->is_object() || !reply->contains("state") ||
                  (*reply)["state"] != state_not;
      // The deadline is tested after the poll, so even a timeout of 0 polls once. With 250 ms and
      // quick replies the polls fall at about 0, 100, 200 and 300 ms, and the last one returns. A
      // timeout returns that last reply with "ok" true, so the script's reader has to look at its
      // "state".
      if (done || std::chrono::steady_clock::now() >= deadline) return reply_line(reply);
      std::this_thread::sleep_for(kPollPeriod);
    }
  }
  if (auto edit = line.find("edit_file"); edit != line.end()) return edit_file(project, line);
  if (!line.contains("action") || !line["action"].is_string())
    return {{"ok", false}, {"error", "script line needs \"action\""}};
  return reply_line(lab::dispatch(state, call_of(line, text_member(line, "action"))));
}

// A form holding one AIObserver "observer" whose properties are those of an "observer" line,
// so that they are read as the form's would be.
vesk_ui::FormState observer_form(const OJson& p) {
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto doc = vesk_fm::fm_parse_document("Form Observer:\n    AIObserver observer:\n        width = 800\n");
  vesk_ui::FormState form = vesk_ui::form_from_definition(catalog, "Observer", *doc, std::nullopt);
  if (auto path = vesk_ui::find_control_path(form, "observer"); path && p.is_object()) {
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(form, *path);
    // Members of the line win over the definition above: a "width" in the line replaces the 800.
    for (const auto& [key, value] : p.items()) node.props[key] = value;
  }
  return form;
}

OJson ids_json(const std::vector<uint32_t>& ids) { return OJson(ids); }

// What the frame builder is handed for the observer of `line`, and how many attention lines
// the drawn frame carries.
OJson observer_line(const lab::AiModelState& state, const OJson& line) {
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  const vesk_ui::FormState form = observer_form(line["observer"]);
  auto path = vesk_ui::find_control_path(form, "observer");
  if (!path) return {{"ok", false}, {"error", "no observer control"}};
  const lab::ObserverProps props = lab::observer_props(vesk_ui::control_at_path(form, *path), catalog);
  vesk_ui::ViewportJob entry;
  entry.name = "observer";
  entry.type = "AIObserver";
  entry.rect = {0, 0, 800, 600};
  // The default of 800 by 600 stays unless "viewport" is an array of exactly two non-negative
  // integers; [1024.5, 600] is ignored without an error.
  if (auto it = line.find("viewport"); it != line.end() && it->is_array() && it->size() == 2 &&
                                        (*it)[0].is_number_unsigned() && (*it)[1].is_number_unsigned()) {
    entry.rect.width = (*it)[0].get<float>();
    entry.rect.height = (*it)[1].get<float>();
  }
  const lab::ObserverViewport viewport{entry.rect.width, entry.rect.height, false, 0};
  std::optional<lab::ObserverPlan> plan = lab::observer_plan(state, props, viewport);
  // No plan is a valid answer and is reported as a null value with "ok" true.
  if (!plan) return {{"ok", true}, {"value", nullptr}};
  OJson layers = OJson::array();
  for (const auto& l : plan->layers) {
    OJson labels = OJson::array();
    // A missing label becomes null instead of being left out, so labels keep their positions.
    for (const auto& text : l.labels) labels.push_back(text ? OJson(*text) : OJson(nullptr));
    OJson values = OJson::array();
    // At most the first four values are printed, which keeps the line short for wide layers.
    for (size_t i = 0; i < std::min<size_t>(l.values.size(), 4); ++i) values.push_back(f32_json(l.values[i]));
    layers.push_back({{"name", l.name}, {"count", l.count}, {"kind", l.kind}, {"values", values},
                      {"labels", labels}, {"dimmed", ids_json(l.dimmed)},
                      {"highlighted", ids_json(l.highlighted)}, {"marked", l.marked},
                      {"selected", l.selected}});
  }
  // Counts the links per pair of layers; the map's ordering makes the output sorted. Links 0-1,
  // 1-2 and 0-1 give 2 lines for 0 to 1, then 1 line for 1 to 2.
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> per_connection;
  for (const auto& link : plan->links) ++per_connection[{link.from_layer, link.to_layer}];
  OJson links = OJson::array();
  for (const auto& [pair, n] : per_connection)
    links.push_back({{"from", pair.first}, {"to", pair.second}, {"lines", n}});
  // A new cache for each observer line, so no frame of an earlier line is carried into this one.
  // It is read below under the name given to entry.
  lab::NeuralViewCache cache;
  lab::ai_observer_state(state, form, catalog, false, entry, cache);
  OJson value{{"model", plan->model},
              {"language_model", plan->language_model},
              {"max_lines", plan->max_lines},
              {"per_pair", plan->per_pair},
              {"aspect", f32_json(plan->aspect)},
              {"live_training", plan->live_training},
              {"layers", layers},
              {"links", links},
              {"highlights", plan->highlights.size()},
              {"attention_lines",
               plan->language_model
                   ? OJson(lab::observer_attention_lines(*plan, vesk3d::neural_layout(plan->layers)).size())
                   : OJson(nullptr)},
              {"frame_labels", cache["observer"].labels.size()}};
  return {{"ok", true}, {"value", value}};
}

// Runs the script in file order. The observer flag adds two kinds of line, "observer" and
// "forget_traces", which are tested before the ordinary ones; without it such lines go to run_line
// like any other.
int run_script(int argc, char** argv, bool observer) {
  std::optional<Args> args = parse_args(argc, argv, {"--search-root"});
  if (!args || args->positional.size() != 2) return usage();
  std::string search_root;
  if (args->has("--search-root")) {
    search_root = args->get("--search-root");
  } else {
    search_root = std::filesystem::path(platform_stdio::executable_path()).parent_path().string();
  }
  std::ifstream script(args->positional[1]);
  if (!script) return refuse("cannot read " + args->positional[1]);
  // One state serves the whole script, so a later line sees what the earlier calls did.
  lab::AiModelState state(args->positional[0], search_root);
  std::string text;
  while (std::getline(script, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // The last argument turns exceptions off: bad text gives a discarded value instead. An empty
    // line is bad text too and gets its own error reply, which keeps replies and script lines in
    // step.
    OJson request = OJson::parse(text, nullptr, false);
    if (request.is_discarded()) {
      tolva_ai::line({{"ok", false}, {"error", "script line is not JSON"}});
      continue;
    }
    if (observer && request.is_object() && request.contains("observer")) {
      tolva_ai::line(observer_line(state, request));
    } else if (observer && request.is_object() && request.contains("forget_traces")) {
      // Stands in for a language model whose attention has not been pictured yet.
      auto it = state.lm_states.find(text_member(request, "forget_traces"));
      // The entry itself stays and loses its traces. If the name is not in the map, nothing
      // changes and the reply has "ok" false.
      if (it != state.lm_states.end()) it->second.traces.clear();
      tolva_ai::line({{"ok", it != state.lm_states.end()}, {"value", nullptr}});
    } else {
      tolva_ai::line(run_line(state, args->positional[0], request));
    }
    // Output to a pipe is usually held back in blocks; flushing lets a reader see this reply
    // before the next line runs, which may sleep or poll for long.
    std::fflush(stdout);
  }
  // Failed calls do not change the exit code; they show up as "ok" false in their own reply lines.
  return 0;
}

}  // namespace

int run_observer(int argc, char** argv) { return run_script(argc, argv, true); }

int run_lab(int argc, char** argv) { return run_script(argc, argv, false); }

}  // namespace tolva_ai
