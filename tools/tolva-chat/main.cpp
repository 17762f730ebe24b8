// tolva-chat: the chat-completions client from the command line, for tests and benchmarks.
//
//   tolva-chat request --base-url U --model M [--key-env VAR] QUESTION
//       prints the URL, the header lines (the key as ***), an empty line and the body of the
//       first round of QUESTION, without sending anything
//   tolva-chat ask --base-url U --model M [--key-env VAR] [--tools TOOLS.json] [--history H.json]
//                  [--max-tool-calls N] [--cancel-after-ms N] QUESTION...
//       one turn per QUESTION on one session; each tool call is answered from TOOLS.json
//       ({name: result text}, whose names are also offered to the model). Prints one JSON line
//       per reply piece {"delta"}, per tool call {"tool","arguments"} and, per question,
//       {"ok","error","history","prompt_tokens","turn_tokens"}
//   tolva-chat tools FORM.fm [--permission read|suggest] [--objects OBJECTS.fm]
//       the tool names offered for the form's first AIClient, one a line
//
// The key is read from the variable named by --key-env (TOLVA_AI_KEY by default), under the
// same rule as an AIClient's key variable. Exit: 0 done, 1 a question failed, 2 usage or input.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-llm/turn.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

using vesk_llm::Json;

constexpr const char* kUsage =
    "usage: tolva-chat request --base-url U --model M [--key-env VAR] QUESTION\n"
    "       tolva-chat ask --base-url U --model M [--key-env VAR] [--tools TOOLS.json] [--history H.json]\n"
    "                      [--max-tool-calls N] [--cancel-after-ms N] QUESTION...\n"
    "       tolva-chat tools FORM.fm [--permission read|suggest] [--objects OBJECTS.fm]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<Json> read_json(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  Json j = Json::parse(*text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

void print(const Json& j) { std::cout << j.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl; }

struct Options {
  std::map<std::string, std::string> values;
  std::vector<std::string> words;
};

// "--name value" pairs among plain words; false on a name without a value or one not in `names`.
bool parse_options(const std::vector<std::string>& args, size_t from, std::initializer_list<std::string_view> names,
                   Options& out) {
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      out.words.push_back(a);
      continue;
    }
    const std::string name = a.substr(2);
    if (std::find(names.begin(), names.end(), name) == names.end() || i + 1 >= args.size()) return false;
    out.values[name] = args[++i];
  }
  return true;
}

std::string option(const Options& o, const std::string& name, std::string fallback = {}) {
  auto it = o.values.find(name);
  return it == o.values.end() ? fallback : it->second;
}

std::optional<uint64_t> option_number(const Options& o, const std::string& name) {
  auto it = o.values.find(name);
  if (it == o.values.end()) return std::nullopt;
  auto v = vesk_pal::parse_i64(it->second);
  if (!v || *v < 0) return std::nullopt;
  return static_cast<uint64_t>(*v);
}

// The session of `request` and `ask`: service settings and the key variable.
vesk_llm::ChatSession session_from(const Options& o) {
  vesk_llm::ChatSession s;
  s.base_url = option(o, "base-url");
  s.model = option(o, "model");
  const std::string key_env = option(o, "key-env", "TOLVA_AI_KEY");
  if (!vesk_runtime::ai_key_variable_allowed(key_env)) {
    std::fprintf(stderr, "tolva-chat: 密钥变量 %s 没有读取：只读取 TOLVA_AI_KEY、TOLVA_AI_… 或 …_API_KEY\n",
                 key_env.c_str());
  } else if (const char* key = std::getenv(key_env.c_str())) {
    s.api_key = key;
  }
  return s;
}

int run_request(const Options& o) {
  if (o.words.size() != 1) return usage();
  vesk_llm::ChatSession s = session_from(o);
  Json user = Json::object();
  user["role"] = "user";
  user["content"] = o.words[0];
  s.history.push_back(std::move(user));
  std::cout << vesk_llm::request_url(s) << "\n";
  std::string headers = vesk_llm::request_header_text(s);
  const std::string bearer = "Authorization: Bearer ";
  for (std::string_view line : vesk_pal::split(headers, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    std::cout << (line.starts_with(bearer) ? bearer + "***" : std::string(line)) << "\n";
  }
  std::cout << "\n" << vesk_llm::request_body(s) << std::endl;
  return 0;
}

int run_ask(const Options& o) {
  if (o.words.empty()) return usage();
  vesk_llm::ChatSession s = session_from(o);
  std::map<std::string, std::string> answers;
  if (o.values.count("tools")) {
    std::optional<Json> tools = read_json(option(o, "tools"));
    if (!tools || !tools->is_object()) {
      std::fprintf(stderr, "tolva-chat: %s is not a JSON object\n", option(o, "tools").c_str());
      return 2;
    }
    for (auto it = tools->begin(); it != tools->end(); ++it) {
      answers[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
      s.tools.push_back({it.key(), "", Json{{"type", "object"}, {"properties", Json::object()}}});
    }
  }
  if (o.values.count("history")) {
    std::optional<Json> history = read_json(option(o, "history"));
    if (!history || !history->is_array()) {
      std::fprintf(stderr, "tolva-chat: %s is not a JSON array\n", option(o, "history").c_str());
      return 2;
    }
    for (const Json& m : *history) s.history.push_back(m);
    s.committed_len = vesk_llm::validate_messages(s.history) ? 0 : s.history.size();
  }
  if (auto n = option_number(o, "max-tool-calls")) s.max_tool_calls = *n;
  const std::optional<uint64_t> cancel_after = option_number(o, "cancel-after-ms");

  const vesk_llm::DeltaSink on_delta = [](std::string_view text) { print(Json{{"delta", std::string(text)}}); };
  const vesk_llm::ToolExecutor execute = [&answers](const vesk_llm::ToolCall& call) {
    const std::string name = call["function"].value("name", std::string());
    print(Json{{"tool", name}, {"arguments", call["function"].value("arguments", std::string())}});
    auto it = answers.find(name);
    return vesk_llm::ToolOutcome{it != answers.end() ? it->second : "工具 " + name + " 已经不存在"};
  };
  int status = 0;
  for (const std::string& question : o.words) {
    const auto deadline = vesk_llm::TurnClock::now() + std::chrono::milliseconds(cancel_after.value_or(0));
    const vesk_llm::CancelCheck cancel = [&] { return cancel_after && vesk_llm::TurnClock::now() >= deadline; };
    auto r = vesk_llm::chat_run(s, Json(question), on_delta, execute, cancel);
    Json out = Json::object();
    out["ok"] = r.has_value();
    out["error"] = r ? Json(nullptr) : Json(r.error());
    out["history"] = Json(s.history);
    out["prompt_tokens"] = s.prompt_tokens ? Json(*s.prompt_tokens) : Json(nullptr);
    out["turn_tokens"] = s.turn_tokens ? Json(*s.turn_tokens) : Json(nullptr);
    print(out);
    if (!r) status = 1;
  }
  return status;
}

int run_tools(const Options& o) {
  if (o.words.size() != 1) return usage();
  const std::string path = o.words[0];
  auto text = read_file(path);
  if (!text) {
    std::fprintf(stderr, "tolva-chat: %s cannot be read\n", path.c_str());
    return 2;
  }
  auto document = vesk_fm::fm_parse_document(*text);
  if (!document) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), document.error().c_str());
    return 2;
  }
  vesk_runtime::DesktopBody body;
  auto loaded = vesk_ui::load_form_layers(*body.catalogue, std::filesystem::path(path).stem().string(), *document);
  if (!loaded) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.error().c_str());
    return 2;
  }
  if (o.values.count("objects")) {
    auto objects_text = read_file(option(o, "objects"));
    vesk_pal::Result<vesk_fm::FmDocument> objects = vesk_pal::fail("cannot be read");
    if (objects_text) objects = vesk_fm::fm_parse_document(*objects_text);
    if (!objects) {
      std::fprintf(stderr, "%s: %s\n", option(o, "objects").c_str(), objects.error().c_str());
      return 2;
    }
    body.objects = std::make_shared<vesk_runtime::SharedObjectModel>();
    body.objects->model = vesk_core::load_object_model(&*objects, false, {});
  }
  auto state = std::make_shared<vesk_ui::FormState>(std::move(*loaded));
  std::string client;
  for (const auto& [name, type] : vesk_ui::form_list_controls(*state))
    if (type == "AIClient") {
      client = name;
      break;
    }
  body.forms.push_back(vesk_runtime::OpenForm{state, std::nullopt, false});
  for (const auto& t : vesk_runtime::builtin_tool_schemas(body, 0, client, option(o, "permission", "suggest")).schemas)
    std::cout << t.name << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  Options o;
  if (args[0] == "request") {
    if (!parse_options(args, 1, {"base-url", "model", "key-env"}, o)) return usage();
    return run_request(o);
  }
  if (args[0] == "ask") {
    if (!parse_options(args, 1,
                       {"base-url", "model", "key-env", "tools", "history", "max-tool-calls", "cancel-after-ms"}, o))
      return usage();
    return run_ask(o);
  }
  if (args[0] == "tools") {
    if (!parse_options(args, 1, {"permission", "objects"}, o)) return usage();
    return run_tools(o);
  }
  return usage();
}
