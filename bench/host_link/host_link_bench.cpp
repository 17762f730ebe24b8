// Host link throughput and latency: host_request round trips against a peer thread (beside a
// bare two-queue ping-pong of the same values), messages through the line pump and the writer
// sink over pipes (beside CPython's json.loads/json.dumps over the same pipes), and whole
// sessions: a click whose handler sets a label, in process and through `--vp-host`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform-stdio/line_reader.h"
#include "platform-stdio/line_writer.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/json.h"
#include "vorara-max/host/starters.h"
#include "../support/click_session.h"

namespace {

using vorara_max::Json;
using Clock = std::chrono::steady_clock;

// A typical method call and its answer.
const char* kRequestArgs = R"({"form":"Main","object":"trend1","method":"add_point","args":[1,2.5,"温度",true,null]})";
const char* kReplyValue = R"({"ok":1,"points":[12.5,13.25,14.0],"label":"温度 ℃"})";
const char* kEventLine =
    R"({"kind":"event","type":"ui","form":"Main","object":"btnStart","event":"on_click","args":[1,2.5,"开始"],"state":{"value":42}})";

// Filled by the benchmarks and read by main for the closing table. A repeated run of the same
// benchmark overwrites its entry.
std::map<std::string, double> g_rate;  // messages/s by benchmark name

// Works on the caller's vector and leaves it reordered, which does no harm to the callers here:
// they need just percentiles and a sum. With 101 samples, p = 0.5 picks index 50.
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t i = static_cast<size_t>(p * (v.size() - 1));
  std::nth_element(v.begin(), v.begin() + i, v.end());
  return v[i];
}

void report_latencies(benchmark::State& state, std::vector<double>& us, const char* name) {
  state.counters["p50_us"] = percentile(us, 0.50);
  state.counters["p99_us"] = percentile(us, 0.99);
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // This rate divides by the sum of the measured trips, so loop overhead between them is left out:
  // 4 trips of 20 microseconds give 4 / 0.00008 = 50000 per second. The counter above uses the
  // library's own elapsed time.
  g_rate[name] = state.iterations() / (std::accumulate(us.begin(), us.end(), 0.0) / 1e6);
}

// In process: the callback hands each call to a peer thread that answers with the same id.
void BM_InProcessRequest(benchmark::State& state) {
  auto [to_host, host_in] = vorara_max::make_channel<Json>();
  auto [to_peer, peer_in] = vorara_max::make_channel<Json>();
  const Json value = Json::parse(kReplyValue);
  // The peer thread takes over the receiving end of one channel and the sending end of the other.
  // When it returns, its sender goes with it.
  std::thread peer([&, peer_in = std::move(peer_in), to_host = std::move(to_host)]() mutable {
    Json call;
    while (peer_in.receive(call) == vorara_max::ReceiveStatus::Message) {
      Json reply = Json::object();
      reply["kind"] = "reply";
      // The answer carries the id of the call, which ties it to the request that is waiting.
      reply["id"] = call["id"];
      reply["ok"] = true;
      reply["value"] = value;
      to_host.send(std::move(reply));
    }
  });
  auto link = std::make_shared<vorara_max::HostLink>(
      vorara_max::HostCallback([tx = std::move(to_peer)](Json m) mutable { return tx.send(std::move(m)); }),
      std::move(host_in));
  const Json args = Json::parse(kRequestArgs);
  std::vector<double> us;
  // Room for about a million samples up front keeps the vector from being moved in the middle of a
  // run.
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = vorara_max::host_request(*link, "method", args);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(r);
  }
  link.reset();  // drops the callback and its sender: the peer sees the end
  // Must follow the reset of the link; with the callback's sender still alive, the peer would wait
  // for another call and the join would not return.
  peer.join();
  report_latencies(state, us, "in_process_request");
}

// Reference: the same values bounced through two bare queues.
void BM_TwoQueuePingPong(benchmark::State& state) {
  // Nothing here adds ids, wraps the value or goes through a HostLink, so the gap to the benchmark
  // above is what host_request costs on top of two queue transfers and two thread switches.
  auto [to_host, host_in] = vorara_max::make_channel<Json>();
  auto [to_peer, peer_in] = vorara_max::make_channel<Json>();
  const Json value = Json::parse(kReplyValue);
  std::thread peer([&, peer_in = std::move(peer_in), to_host = std::move(to_host)]() mutable {
    Json call;
    while (peer_in.receive(call) == vorara_max::ReceiveStatus::Message) to_host.send(value);
  });
  const Json args = Json::parse(kRequestArgs);
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    to_peer.send(args);
    Json reply;
    host_in.receive(reply);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(reply);
  }
  // Drops the last sender to the peer, which ends its receive loop and lets the join return.
  to_peer.reset();
  peer.join();
  report_latencies(state, us, "two_queue_ping_pong");
}

// Divisible by 64, the number of lines in a block: 200000 / 64 = 3125 blocks with no rest.
constexpr int kPipeMessages = 200000;

// Into the host: lines written to a pipe, parsed by the pump, received from the channel.
void BM_PumpThroughPipe(benchmark::State& state) {
  std::string block;
  // Lines are written in blocks of 64, so the cost of the write calls stays small beside that of
  // parsing.
  for (int i = 0; i < 64; ++i) (block += kEventLine) += '\n';
  double seconds = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    auto [tx, rx] = vorara_max::make_channel<Json>();
    auto t0 = Clock::now();
    // The writer runs on its own thread because the pipe holds far less than all the lines.
    // Closing its end is what stops the chain: the pump sees the end of the input, gives up its
    // sender, and the receive loop below finishes.
    std::thread writer([&, wfd = fds[1]] {
      for (int i = 0; i < kPipeMessages / 64; ++i) platform_stdio::write_all(wfd, block);
      ::close(wfd);
    });
    std::thread pump(vorara_max::host_line_pump, fds[0], std::move(tx));
    Json v;
    int64_t n = 0;
    while (rx.receive(v) == vorara_max::ReceiveStatus::Message) ++n;
    // Taken when the channel has ended, so every line has been parsed and received by then.
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    pump.join();
    ::close(fds[0]);
    benchmark::DoNotOptimize(n);
  }
  const double msgs = static_cast<double>(state.iterations()) * (kPipeMessages / 64 * 64);
  state.counters["msgs/s"] = msgs / seconds;
  g_rate["pump_in"] = msgs / seconds;
}

// Out of the host: messages through the writer sink to a pipe drained line by line.
void BM_WriterThroughPipe(benchmark::State& state) {
  const Json message = Json::parse(kEventLine);
  double seconds = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    auto [tx, rx] = vorara_max::make_channel<Json>();
    vorara_max::HostLink link(vorara_max::HostWriterSink{fds[1]}, std::move(rx));
    int64_t lines = 0;
    // Something must drain the pipe during the sends, or the writer sink would block once the pipe
    // is full.
    std::thread reader([&, rfd = fds[0]] {
      platform_stdio::LineReader r(rfd);
      std::string line;
      while (r.read_line(line) == platform_stdio::ReadLineStatus::Line) ++lines;
    });
    auto t0 = Clock::now();
    for (int i = 0; i < kPipeMessages; ++i) vorara_max::send_host_message(link, message);
    ::close(fds[1]);
    // The write end is closed just before this, which gives the reader its end of input. Joining
    // before taking the time makes the figure include the lines still in the pipe.
    reader.join();
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fds[0]);
    benchmark::DoNotOptimize(lines);
  }
  const double msgs = static_cast<double>(state.iterations()) * kPipeMessages;
  state.counters["msgs/s"] = msgs / seconds;
  g_rate["writer_out"] = msgs / seconds;
}

// CPython over the same pipes: seconds to move `count` lines, start-up excluded by timing a
// run of 1 line as well.
double python_seconds(bool into_python, int count) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return -1;
  auto t0 = Clock::now();
  pid_t pid = ::fork();
  // The child puts the pipe ends on its standard streams and closes all the originals. If it kept
  // its copy of in[1], it would hold its own input open and never see the end of it.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
    std::string n = std::to_string(count);
    if (into_python) {
      ::execlp("python3", "python3", HOST_LINK_REF, "in", nullptr);
    } else {
      ::execlp("python3", "python3", HOST_LINK_REF, "out", n.c_str(), kEventLine, nullptr);
    }
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (into_python) {
    std::string block;
    for (int i = 0; i < 64; ++i) (block += kEventLine) += '\n';
    // Whole blocks are written, so `count` should be a multiple of 64; a smaller count would send
    // nothing.
    for (int i = 0; i < count / 64; ++i) platform_stdio::write_all(in[1], block);
    ::close(in[1]);
    char buf[4096];
    // Reads until the child closes its output, which it does at the latest when it exits, so the
    // time covers all of its parsing.
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
  } else {
    ::close(in[1]);
    platform_stdio::LineReader r(out[0]);
    std::string line;
    while (r.read_line(line) == platform_stdio::ReadLineStatus::Line) {
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A python3 that could not be started exits with 127 and lands here as well, so the caller gets
  // -1 and not a very fast time.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double python_rate(bool into_python) {
  // The baseline is a run of 64 messages, one block, which is almost entirely interpreter
  // start-up.
  double startup = python_seconds(into_python, 64);
  double full = python_seconds(into_python, kPipeMessages);
  if (startup < 0 || full < 0) return 0;
  // The messages of the baseline are subtracted together with its time. With 0.05 s for the short
  // run and 0.45 s for the long one, 199936 messages in 0.4 s give 499840 per second. The lower
  // bound keeps the divisor above zero.
  return (kPipeMessages - 64) / std::max(1e-6, full - startup);
}


// --- end to end: a "ui" event whose handler sets a label, timed until its "set" arrives -----

using bench_support::InProcessEnd;
using bench_support::RuntimeEnd;

// A child process speaking JSON lines on its standard streams.
class ChildEnd final : public RuntimeEnd {
 public:
  // If a pipe cannot be made the object stays without a reader, and receive() reports the end at
  // once.
  explicit ChildEnd(std::vector<const char*> argv) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    // execvp finds the end of the argument list by a null pointer.
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[0]); ::close(in[1]); ::close(out[0]); ::close(out[1]);
      ::execvp(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    write_fd_ = in[1];
    read_fd_ = out[0];
    reader_ = std::make_unique<platform_stdio::LineReader>(read_fd_);
  }
  ~ChildEnd() override {
    // The order matters: closing the input tells the child to finish, draining its output keeps it
    // from blocking on a full pipe, and just then can waitpid collect it without hanging.
    if (write_fd_ >= 0) ::close(write_fd_);
    while (receive()) {
    }
    if (read_fd_ >= 0) ::close(read_fd_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  void send(const Json& message) override {
    std::string line = vorara_max::compact_json(message);
    line += '\n';
    platform_stdio::write_all(write_fd_, line);
  }
  std::optional<Json> receive() override {
    std::string line;
    // Lines that do not parse as a host message are skipped, so other output of the child does not
    // end the session.
    while (reader_ && reader_->read_line(line) == platform_stdio::ReadLineStatus::Line) {
      if (auto m = vorara_max::parse_host_json(line)) return m;
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int write_fd_ = -1;
  int read_fd_ = -1;
  std::unique_ptr<platform_stdio::LineReader> reader_;
};

void click_round_trips(benchmark::State& state, RuntimeEnd& runtime, const char* name) {
  // The form must be running before the first click; the start is not part of the timing.
  if (!runtime.start()) {
    state.SkipWithError("the host did not start the form");
    return;
  }
  Json click = bench_support::click_event({});
  click["state"]["text"] = "开始";
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    runtime.send(click);
    std::optional<Json> m;
    // Other messages that come before the "set" are read and dropped. Those that follow it stay
    // queued and are passed over in the next round, so they count towards that round's time.
    while ((m = runtime.receive()) && (*m)["kind"] != "set") {
    }
    if (!m) {
      state.SkipWithError("the host ended");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  // Comes after the last sample, so the end of the session does not enter the latencies.
  runtime.finish();
  report_latencies(state, us, name);
}

void BM_ClickInProcess(benchmark::State& state) {
  InProcessEnd runtime;
  click_round_trips(state, runtime, "click_in_process");
}

void BM_ClickVpHost(benchmark::State& state) {
  ChildEnd runtime({TOLVA_RUNTIME_EXE, "--vp-host"});
  click_round_trips(state, runtime, "click_vp_host");
}

// Reference for the child: the event line bounced through `cat` over the same kind of pipes.
void BM_PipeEcho(benchmark::State& state) {
  // cat has no form to start, so the echo is used without start(): one line goes out and the same
  // line comes back.
  ChildEnd echo({"cat"});
  Json click = bench_support::click_event({});
  click["state"]["text"] = "开始";
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    echo.send(click);
    auto m = echo.receive();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    benchmark::DoNotOptimize(m);
  }
  report_latencies(state, us, "pipe_echo");
}

}  // namespace

BENCHMARK(BM_InProcessRequest)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TwoQueuePingPong)->UseRealTime()->MinTime(2.0);
// Three iterations are enough, as each one already moves 200000 messages.
BENCHMARK(BM_PumpThroughPipe)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterThroughPipe)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickInProcess)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClickVpHost)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PipeEcho)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
  // Writing to a child that has ended would otherwise raise SIGPIPE and kill the whole program
  // before the table is printed.
  platform_stdio::ignore_broken_pipe_signal();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // True feeds lines into Python, the counterpart of the line pump; false lets Python produce
  // them, the counterpart of the writer sink.
  const double py_in = python_rate(true);
  const double py_out = python_rate(false);
  // Gives 0 for a benchmark that a filter left out, and the ratios below test their divisor for
  // the same reason.
  auto rate = [](const char* k) { return g_rate.count(k) ? g_rate[k] : 0.0; };
  std::printf("\nhost link, messages/s (target >= 50000 per transport and direction)\n");
  std::printf("  in process host_request round trips  %10.0f   bare two-queue ping-pong %10.0f   ratio %.2f\n",
              rate("in_process_request"), rate("two_queue_ping_pong"),
              rate("two_queue_ping_pong") > 0 ? rate("in_process_request") / rate("two_queue_ping_pong") : 0);
  std::printf("  pipe into the host (line pump)       %10.0f   CPython json.loads       %10.0f   ratio %.2f\n",
              rate("pump_in"), py_in, py_in > 0 ? rate("pump_in") / py_in : 0);
  std::printf("  pipe out of the host (writer sink)   %10.0f   CPython json.dumps       %10.0f   ratio %.2f\n",
              rate("writer_out"), py_out, py_out > 0 ? rate("writer_out") / py_out : 0);
  std::printf("\nui event to its \"set\", events/s (target >= 50000 per transport, p99 <= 1 ms in process)\n");
  // The in-process click is set against a plain host_request round trip, so the ratio shows the
  // share that running the handler adds.
  std::printf("  in process host session              %10.0f   host_request round trip  %10.0f   ratio %.2f\n",
              rate("click_in_process"), rate("in_process_request"),
              rate("in_process_request") > 0 ? rate("click_in_process") / rate("in_process_request") : 0);
  std::printf("  TolvaRuntime --vp-host               %10.0f   pipe echo through cat    %10.0f   ratio %.2f\n",
              rate("click_vp_host"), rate("pipe_echo"), rate("pipe_echo") > 0 ? rate("click_vp_host") / rate("pipe_echo") : 0);
  return 0;
}
