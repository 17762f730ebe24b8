// Server-sent events into reply text, tool calls and usage; status sentences; the reply that
// was not streamed.
#include <algorithm>

#include "vesk-llm/stream.h"
#include "vesk-pal/text.h"

namespace vesk_llm {
namespace {

constexpr int kMaxDepth = 128;

// Whether the brackets of a JSON text nest at most `limit` deep (strings skipped), so that the
// parser never meets a hostile depth.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<Json> parse_json(std::string_view text) {
  if (!nesting_within(text, kMaxDepth)) return std::nullopt;
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

const Json* at(const Json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

const Json* first_choice(const Json& chunk) {
  const Json* choices = at(chunk, "choices");
  return choices && choices->is_array() && !choices->empty() ? &(*choices)[0] : nullptr;
}

const std::string* string_at(const Json* v) {
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::string first_chars(std::string_view text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < text.size(); ++i) vesk_pal::utf8_next(text, pos);
  return std::string(text.substr(0, pos));
}

}  // namespace

void parse_stream_delta(StreamAccumulator& acc, const Json& chunk, const DeltaSink& on_delta) {
  const Json* choice = first_choice(chunk);
  const Json* delta = choice ? at(*choice, "delta") : nullptr;
  if (!delta && choice) delta = at(*choice, "message");
  const Json* calls = delta ? at(*delta, "tool_calls") : nullptr;
  if (calls && !calls->is_array()) calls = nullptr;

  // A position past the cap refuses the whole chunk, before anything of it is applied.
  if (calls) {
    uint64_t next = acc.tool_calls.size();
    for (const Json& call : *calls) {
      const Json* index = at(call, "index");
      const uint64_t position = index && index->is_number_unsigned() ? index->get<uint64_t>() : next;
      if (position >= kMaxStreamToolCalls) return;
      next = std::max<uint64_t>(next, position + 1);
    }
  }

  if (const Json* usage = at(chunk, "usage"); usage && usage->is_object()) {
    const Json* p = at(*usage, "prompt_tokens");
    const Json* c = at(*usage, "completion_tokens");
    if (p && c && p->is_number_unsigned() && c->is_number_unsigned())
      acc.usage = std::make_pair(p->get<uint64_t>(), c->get<uint64_t>());
  }
  if (!delta) return;
  if (const std::string* content = string_at(at(*delta, "content")); content && !content->empty()) {
    acc.content += *content;
    if (on_delta) on_delta(*content);
  }
  if (!calls) return;
  for (const Json& element : *calls) {
    const Json* index = at(element, "index");
    const size_t position = index && index->is_number_unsigned() ? index->get<size_t>() : acc.tool_calls.size();
    if (acc.tool_calls.size() <= position) acc.tool_calls.resize(position + 1);
    StreamToolCall& call = acc.tool_calls[position];
    if (const std::string* id = string_at(at(element, "id"))) call.id = *id;
    if (const Json* function = at(element, "function")) {
      if (const std::string* name = string_at(at(*function, "name"))) call.name += *name;
      if (const std::string* args = string_at(at(*function, "arguments"))) call.arguments += *args;
    }
  }
}

bool StreamReader::sse_read_events(std::span<const uint8_t> chunk) {
  const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  if (raw_.size() <= kRawBodyKeep) raw_.append(bytes);
  pending_.append(bytes);
  size_t start = 0;
  for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
    line(std::string_view(pending_).substr(start, nl + 1 - start));
  pending_.erase(0, start);
  return !(cancel_ && cancel_());
}

void StreamReader::line(std::string_view bytes) {
  std::string lossy;
  std::string_view text = bytes;
  if (!vesk_pal::is_valid_utf8(bytes)) {
    lossy = vesk_pal::utf8_lossy(bytes);
    text = lossy;
  }
  text = vesk_pal::trim_unicode(text);
  if (!text.starts_with("data:")) return;
  const std::string_view payload = vesk_pal::trim_unicode(text.substr(5));
  if (payload == "[DONE]") {
    done_ = true;
    return;
  }
  if (std::optional<Json> chunk = parse_json(payload)) parse_stream_delta(acc_, *chunk, on_delta_);
}

std::string http_status_text(uint16_t status, std::string_view body_text) {
  std::string detail;
  if (std::optional<Json> body = parse_json(body_text)) {
    const Json* error = at(*body, "error");
    if (const std::string* message = error ? string_at(at(*error, "message")) : nullptr) detail = *message;
    else if (const std::string* text = string_at(error)) detail = *text;
    else detail = first_chars(body_text, 200);
  } else {
    detail = first_chars(body_text, 200);
  }
  using vesk_pal::cat;
  switch (status) {
    case 401:
    case 403: return cat("模型服务拒绝了密钥（HTTP ", status, "）：", detail);
    case 404: return cat("模型服务没有这个地址或模型（HTTP 404）：", detail);
    case 429: return cat("模型服务忙或额度用完（HTTP 429）：", detail);
    default: return cat("模型服务出错（HTTP ", status, "）：", detail);
  }
}

bool rejects_stream_options(uint16_t status, std::string_view body_text) {
  return (status == 400 || status == 422) && (body_text.find("stream_options") != std::string_view::npos ||
                                                body_text.find("include_usage") != std::string_view::npos);
}

vesk_pal::Status finish_reply(StreamAccumulator& acc, const StreamReader& reader, const DeltaSink& on_delta) {
  if (reader.done() || !acc.content.empty() || !acc.tool_calls.empty()) return {};
  const std::string body = vesk_pal::utf8_lossy(reader.raw_body());
  std::optional<Json> whole = parse_json(body);
  if (!whole) return vesk_pal::fail(vesk_pal::cat("模型服务的回答看不懂：", first_chars(body, 200)));
  parse_stream_delta(acc, *whole, on_delta);
  return {};
}

}  // namespace vesk_llm
