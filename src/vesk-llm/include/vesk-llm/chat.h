// The conversation of one AI client: its message history with the rules every history keeps,
// the session that holds it with the client's settings and limits, the request one round sends
// (URL, header text, body) and the size estimate that decides when the history is shortened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"

namespace vesk_llm {

using Json = nlohmann::ordered_json;

// One history entry: a user message, an assistant reply (with or without "tool_calls") or a
// tool result, keys in that order. The role "system" never appears in a history.
using ChatMessage = Json;
// {"id": …, "type": "function", "function": {"name": …, "arguments": the text as received}}
using ToolCall = Json;

// One tool offered to the model; `parameters` is {"type":"object","properties":{…}[,"required"]}.
struct ToolSchema {
  std::string name;
  std::string description;
  Json parameters;
};

// Receives each arriving piece of a response body; false stops the transfer.
using DataSink = std::function<bool(std::span<const uint8_t> piece)>;

// The POST of one round: the status code, or the transport's sentence naming the stage that
// failed. A sink that stops the transfer still gives the status.
class ChatTransport {
 public:
  virtual ~ChatTransport() = default;
  virtual vesk_pal::Result<uint16_t> post(std::string_view url, std::string_view header_text,
                                          std::string_view body, uint32_t timeout_seconds,
                                          const DataSink& sink) = 0;
};

// The transport over the runtime's HTTP layer (https, or http to this machine only).
std::shared_ptr<ChatTransport> https_chat_transport();

// What one AI client keeps between turns. Guarded by its owner's mutex; a turn holds it.
struct ChatSession {
  std::string base_url;
  std::string model;
  std::string api_key;
  uint32_t timeout_seconds = 0;  // used as at least 5
  // Usage of the last round of the last turn that reported it; turn_tokens sums every round
  // of the last turn and is unset when one of them reported none.
  std::optional<uint64_t> prompt_tokens;
  std::optional<uint64_t> completion_tokens;
  std::optional<uint64_t> turn_tokens;
  // The size estimate of the first size_cache_count entries (with prompt and tools), taken from
  // the service's own prompt_tokens.
  bool size_cache_valid = false;
  uint64_t size_cache_count = 0;
  uint64_t size_cache_tokens = 0;
  std::string system_prompt;
  std::vector<ToolSchema> tools;
  std::vector<ChatMessage> history;
  std::shared_ptr<ChatTransport> transport = https_chat_transport();
  uint64_t max_messages = 0;  // 0: no limit
  uint64_t max_tool_rounds = 8;
  uint64_t max_tool_calls = 16;
  uint64_t max_context_tokens = 64000;   // 0: no limit
  uint64_t max_tool_result_chars = 8000;  // 0: no limit
  uint64_t max_turn_seconds = 600;
  uint64_t committed_len = 0;  // entries known to form a complete, valid history
  bool stream_options_rejected = false;  // the service refused "stream_options"; kept for life
};

// The first violation of the history rules as its Chinese sentence, or none for a valid history.
std::optional<std::string> validate_messages(const std::vector<ChatMessage>& history);

// Empties the history (and what is known about it).
void clear_history(ChatSession& session);

// The request of one round.
std::string request_header_text(const ChatSession& session);
std::string request_url(const ChatSession& session);
std::string request_body(const ChatSession& session);

// Plain http carries the bearer key in clear, so it is allowed only to this machine (127.0.0.0/8,
// ::1, "localhost"); any other http base URL gives the refusal sentence.
std::optional<std::string> check_service_url(std::string_view base_url);

// The first `count` characters (Unicode scalar values) of a text, as the limits count them.
std::string_view first_chars(std::string_view text, size_t count);

// Stand-ins for token counts: characters of texts, 2048 for an image part.
uint64_t estimate_value_size(const Json& value);
uint64_t estimate_request_size(const ChatSession& session);

}  // namespace vesk_llm
