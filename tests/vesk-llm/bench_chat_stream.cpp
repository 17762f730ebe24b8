// scripts/bench chat_stream: a 50 MB stream of small deltas from the chat stub read through the
// transport and the stream reader, beside `curl -sN -o /dev/null` of the same stream from the
// same stub; and the size estimate of a 200-message history, cold and cached.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "peer_process.h"
#include "vesk-llm/stream.h"

namespace {

using vesk_llm::Json;

// One server-sent event carrying one delta; the blank line at its end is what closes the event.
constexpr const char* kUnit = "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"液位正常\"}}]}\n\n";
constexpr size_t kStreamBytes = 50u << 20;

// Serves both stream benchmarks from one child process. The transcript names the unit and a repeat
// count, so the file stays tiny while the stream is about 50 MB.
struct Stub {
  std::string transcript = "/tmp/tolva-bench-chat-stream.json";
  std::unique_ptr<tolva_test::PeerProcess> peer;
  std::string url;
  Stub() {
    // The size is in UTF-8 bytes without the terminator. Division rounds down, so the stream holds
    // whole events and may be slightly shorter than kStreamBytes.
    const size_t count = kStreamBytes / std::string_view(kUnit).size();
    Json body = Json::array({Json{{"repeat", kUnit}, {"count", count}}, "data: [DONE]\n\n"});
    Json t{{"responses", Json::array({Json{{"status", 200}, {"body", body}}})}};
    // The temporary stream closes at the end of this statement, so the transcript is complete on
    // disk before the process that reads it starts.
    std::ofstream(transcript) << t.dump();
    peer = std::make_unique<tolva_test::PeerProcess>(std::vector<std::string>{
        "python3", TOLVA_SOURCE_DIR "/tests/peers/chat_stub.py", transcript, "--lifetime", "600"});
    // The first five characters of the stub's first line are dropped; the rest is used as the
    // port.
    url = "http://127.0.0.1:" + peer->first_line().substr(5) + "/v1/chat/completions";
  }
  ~Stub() { std::remove(transcript.c_str()); }
};

// Built on the first call and then shared, so a run of the estimate benchmarks alone starts no
// process.
Stub& stub() {
  static Stub s;
  return s;
}

// Each piece from the transport is counted and passed to the reader, which reports deltas through
// the callback.
void BM_StreamRead(benchmark::State& state) {
  auto transport = vesk_llm::https_chat_transport();
  size_t bytes = 0, deltas = 0;
  for (auto _ : state) {
    // Accumulator and reader hold the state of one stream, so each pass needs new ones.
    vesk_llm::StreamAccumulator acc;
    vesk_llm::StreamReader reader(acc, [&](std::string_view) { ++deltas; }, nullptr);
    auto status = transport->post(stub().url, "Content-Type: application/json\r\n", "{}", 30,
                                  [&](std::span<const uint8_t> piece) {
                                    bytes += piece.size();
                                    return reader.sse_read_events(piece);
                                  });
    // Status is tested before it is dereferenced, and a stream that did not finish must not count
    // as a timing.
    if (!status || *status != 200 || !reader.done()) state.SkipWithError("stream not read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["deltas"] = static_cast<double>(deltas) / static_cast<double>(state.iterations());
}
// Real time, because much of the work is done in another process, which this process's CPU time
// would miss.
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The reference: curl reading the same stream into /dev/null.
void BM_CurlReference(benchmark::State& state) {
  // Building the command calls stub(), so the server is up before the timed loop.
  const std::string command = "curl -sN -o /dev/null -X POST -d '{}' " + stub().url;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  // Dividing and multiplying again is deliberate: it gives the bytes of the whole events sent, not
  // the rounded-up target.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kStreamBytes / std::string_view(kUnit).size() * std::string_view(kUnit).size()));
}
BENCHMARK(BM_CurlReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

vesk_llm::ChatSession session_of_200() {
  vesk_llm::ChatSession s;
  s.system_prompt = std::string(2000, 'p');
  for (int i = 0; i < 8; ++i)
    s.tools.push_back({"tool" + std::to_string(i), "读一个设备对象的语义：设备、状态、值、故障、报警",
                       Json::parse(R"({"type":"object","properties":{"device":{"type":"string","enum":["pump1","pump2"]}}})")});
  // Two messages a pass make 200. Odd passes add a 300-byte answer, even ones a tool call with
  // null content, so both shapes enter the estimate.
  for (int i = 0; i < 100; ++i) {
    s.history.push_back(Json{{"role", "user"}, {"content", "一号泵的液位现在是多少？出水压力正常吗？" + std::to_string(i)}});
    Json call{{"id", "call_" + std::to_string(i)}, {"type", "function"},
              {"function", {{"name", "read_point"}, {"arguments", R"({"object":"plc1","point":"level"})"}}}};
    s.history.push_back(i % 2 ? Json{{"role", "assistant"}, {"content", std::string(300, 'a')}}
                              : Json{{"role", "assistant"}, {"content", nullptr}, {"tool_calls", Json::array({call})}});
  }
  return s;
}

void BM_EstimateCold(benchmark::State& state) {
  vesk_llm::ChatSession s = session_of_200();
  for (auto _ : state) benchmark::DoNotOptimize(vesk_llm::estimate_request_size(s));
}
BENCHMARK(BM_EstimateCold)->Unit(benchmark::kMicrosecond);

void BM_EstimateCached(benchmark::State& state) {
  vesk_llm::ChatSession s = session_of_200();
  s.size_cache_valid = true;
  // Marks the first 199 messages as already counted, which leaves one outside the cache. The token
  // figure is simply set, not measured.
  s.size_cache_count = s.history.size() - 1;
  s.size_cache_tokens = 30000;
  for (auto _ : state) benchmark::DoNotOptimize(vesk_llm::estimate_request_size(s));
}
BENCHMARK(BM_EstimateCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
