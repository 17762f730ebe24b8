// The history rules and the size estimate.
#include <algorithm>

#include "vesk-llm/chat.h"
#include "vesk-pal/text.h"

namespace vesk_llm {
namespace {

using vesk_pal::cat;

// The pointer leads into the object itself, so it holds only while that object stays unchanged. A
// missing key and a value that is no object both give null, which leaves callers one test instead
// of two.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing member and one of another type both become the empty string. validate_messages builds
// on this: an empty role fails its role check, and an empty tool_call_id matches no open call.
std::string string_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool non_empty_string(const Json* v) { return v && v->is_string() && !v->get_ref<const std::string&>().empty(); }

bool valid_part(const Json& part) {
  const Json* type = member(part, "type");
  if (!type || !type->is_string()) return false;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "text") {
    const Json* text = member(part, "text");
    return text && text->is_string();
  }
  if (t == "image_url") {
    const Json* image = member(part, "image_url");
    // An "image_url" given as a plain string is refused here, because member finds no "url" in
    // anything but an object.
    return image && non_empty_string(member(*image, "url"));
  }
  return false;
}

// Null passes for every role, so an assistant reply may consist of tool calls alone. Parts are for
// user entries only, and an empty array of them is refused.
bool valid_content(const Json& content, bool user) {
  if (content.is_null() || content.is_string()) return true;
  if (!user || !content.is_array() || content.empty()) return false;
  return std::all_of(content.begin(), content.end(), valid_part);
}

std::string joined(const std::vector<std::string>& ids) { return vesk_pal::join(ids, "、"); }

}  // namespace

std::optional<std::string> validate_messages(const std::vector<ChatMessage>& history) {
  // Ids of calls still waiting for a result. After an assistant entry with calls a and b it holds
  // [a, b]; a tool entry for b leaves [a], one for a empties it. Results may come in any order,
  // but all must precede the next user or assistant entry.
  std::vector<std::string> open;
  for (size_t i = 0; i < history.size(); ++i) {
    const Json& entry = history[i];
    const size_t n = i + 1;
    const std::string role = string_member(entry, "role");
    if (const Json* content = member(entry, "content"); content && !valid_content(*content, role == "user"))
      return cat("第 ", n, " 条的 content 格式无效，user 可以包含文字和图片");
    if (role == "system") return cat("第 ", n, " 条是 system：系统提示写在 system_prompt 里");
    if (role != "user" && role != "assistant" && role != "tool")
      return cat("第 ", n, " 条的 role 是“", role, "”，只认 user、assistant、tool");
    if (n == 1 && role != "user") return cat("第 1 条要是 user，不是 ", role);
    if (role == "tool") {
      const std::string id = string_member(entry, "tool_call_id");
      auto it = std::find(open.begin(), open.end(), id);
      if (it == open.end())
        return cat("第 ", n, " 条 tool 的 tool_call_id “", id, "” 对不上紧挨着的前面的工具调用");
      // Removes a single occurrence, so two calls that share an id need two results.
      open.erase(it);
      continue;
    }
    if (!open.empty()) return cat("第 ", n, " 条前面的工具调用 ", joined(open), " 没有结果");
    if (role == "assistant") {
      const Json* calls = member(entry, "tool_calls");
      if (!calls || !calls->is_array()) continue;
      for (const Json& call : *calls) {
        const Json* id = member(call, "id");
        const Json* function = member(call, "function");
        if (!non_empty_string(id) || !function || !non_empty_string(member(*function, "name")))
          return cat("第 ", n, " 条的工具调用要有 id 和 function.name");
        open.push_back(id->get<std::string>());
      }
    }
  }
  if (!open.empty()) return cat("最后的工具调用 ", joined(open), " 没有结果");
  return std::nullopt;
}

std::string_view first_chars(std::string_view text, size_t count) {
  size_t pos = 0;
  // Stepping by whole characters keeps the cut from landing inside a multi-byte sequence; a
  // shorter text comes back whole.
  for (size_t i = 0; i < count && pos < text.size(); ++i) vesk_pal::utf8_next(text, pos);
  return text.substr(0, pos);
}

void clear_history(ChatSession& session) {
  session.history.clear();
  session.committed_len = 0;
  // Without this reset, a history that grew back to size_cache_count entries would be sized with
  // the tokens of the old conversation.
  session.size_cache_valid = false;
}

uint64_t estimate_value_size(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: return vesk_pal::utf8_length(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      uint64_t n = 2;
      for (const Json& e : value) n += estimate_value_size(e);
      return n;
    }
    case Json::value_t::object: {
      // GCC 12 at -O3 follows the temporary JSON string of the comparison into the wrong
      // alternative and reports an out-of-bounds read (a false positive of its middle end).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
      // A flat charge that never looks at the "url", so an image embedded as long data does not
      // count by its length.
      if (const Json* type = member(value, "type"); type && type->is_string() && *type == "image_url") return 2048;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      uint64_t n = 4;
      // Example: {"role":"user","content":"hi"} gives 4 + (4 + 4) + (7 + 2) = 21.
      for (auto it = value.begin(); it != value.end(); ++it) n += it.key().size() + estimate_value_size(it.value());
      return n;
    }
    case Json::value_t::null: return 4;
    case Json::value_t::boolean: return value.get<bool>() ? 4 : 5;
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
    case Json::value_t::number_float: return value.dump().size();
    default: return 0;
  }
}

uint64_t estimate_request_size(const ChatSession& session) {
  const auto& h = session.history;
  uint64_t n = 0;
  size_t from = 0;
  // The cached figure already covers prompt and tools, so only later entries are added: with 4
  // entries cached at 1200 tokens and 6 in the history, entries 5 and 6 go on top of 1200. A
  // history cut below the cached count is measured from scratch.
  if (session.size_cache_valid && session.size_cache_count <= h.size()) {
    n = session.size_cache_tokens;
    from = session.size_cache_count;
  } else {
    n = vesk_pal::utf8_length(session.system_prompt);
    for (const ToolSchema& tool : session.tools)
      n += tool.name.size() + vesk_pal::utf8_length(tool.description) + estimate_value_size(tool.parameters);
  }
  for (size_t i = from; i < h.size(); ++i) n += estimate_value_size(h[i]);
  return n;
}

}  // namespace vesk_llm
