// Reading a streamed reply: server-sent "data:" lines become reply text, tool calls and usage;
// a reply that was not streamed is understood as one completion object; an unsuccessful status
// becomes its Chinese sentence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-llm/chat.h"

namespace vesk_llm {

using DeltaSink = std::function<void(std::string_view text)>;
using CancelCheck = std::function<bool()>;

// A tool-call position at or above this is refused (the chunk is skipped): positions are
// filled up to the index, so a hostile index would be an unbounded allocation.
inline constexpr uint64_t kMaxStreamToolCalls = 256;
// The raw body is kept while it is at most this long (for error details and unstreamed replies).
inline constexpr size_t kRawBodyKeep = 1048575;

struct StreamToolCall {
  std::string id, name, arguments;
};

struct StreamAccumulator {
  std::optional<std::pair<uint64_t, uint64_t>> usage;  // (prompt, completion)
  std::string content;
  std::vector<StreamToolCall> tool_calls;  // by the chunks' "index"
};

// Applies one chunk (or one whole completion object) to the accumulator.
void parse_stream_delta(StreamAccumulator& acc, const Json& chunk, const DeltaSink& on_delta);

class ChunkView;

// The reader of one request attempt, given to the transport as its data sink.
class StreamReader {
 public:
  StreamReader(StreamAccumulator& acc, DeltaSink on_delta, CancelCheck cancel);
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  // Takes the complete lines out of the bytes so far and applies their payloads; answers
  // whether to go on (false once the turn is cancelled). Malformed lines are skipped.
  bool sse_read_events(std::span<const uint8_t> chunk);
  const std::string& raw_body() const { return raw_; }
  bool done() const { return done_; }

 private:
  void line(std::string_view bytes);
  StreamAccumulator& acc_;
  DeltaSink on_delta_;
  CancelCheck cancel_;
  std::string raw_;
  std::string pending_;
  std::unique_ptr<ChunkView> view_;
  bool done_ = false;
};

// The sentence an unsuccessful status ends the turn with; the detail is read from the body.
std::string http_status_text(uint16_t status, std::string_view body_text);
// Whether a 400 or 422 body says the service does not know "stream_options".
bool rejects_stream_options(uint16_t status, std::string_view body_text);

// A 200 reply completed: the unstreamed case is read as one completion object. Fails with
// "模型服务的回答看不懂：…" when such a body is not JSON.
vesk_pal::Status finish_reply(StreamAccumulator& acc, const StreamReader& reader,
                              const DeltaSink& on_delta);

}  // namespace vesk_llm
