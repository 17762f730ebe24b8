// Comm components against real peers on loopback, each figure beside its reference from the
// same run: QoS 0 publishes to mosquitto and messages delivered in order (paho-mqtt), 1 MiB
// each way through a socat pty pair (cat and head), TCP echo round trips (a bare socket on
// the same echo server), and a whole tolva-comm run of publishes (a paho script).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "peers.h"
#include "platform-net/net.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace {

using namespace comm_test;
using Clock = std::chrono::steady_clock;
namespace net = platform_net;
namespace ev = vesk_comm::event;
using vesk_pal::cat;

// Drives each component and its reference against peers that main sets up, and stores one figure
// per benchmark in g_figure. The globals g_broker, g_pty and g_echo_port must be filled before the
// benchmarks run, because the benchmark bodies read them without a check. State shared with
// component callbacks is held in atomics or under a mutex. After the run main measures the Python
// references and the whole tolva-comm program, then prints every pair with its ratio.
constexpr size_t kMiB = 1 << 20;
// One batch of the delivery benchmark. The order check takes its expected payload modulo this
// number, and the paho reference receives the same count.
constexpr int kDeliverCount = 10000;

// Both pointers refer to objects on main's stack, which outlive the benchmark run.
Mosquitto* g_broker = nullptr;
PtyPair* g_pty = nullptr;
uint16_t g_echo_port = 0;
// Each benchmark overwrites its entry, so when the library repeats a function with more iterations
// the last run's figure stays.
std::map<std::string, double> g_figure;  // by name: messages/s, MiB/s or microseconds

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes the vector by value because nth_element reorders it. The index is cut down to a whole
// number: with 20000 samples, p = 0.99 gives 0.99 * 19999 = 19799.01, so element 19799 of the
// sorted order.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(i), v.end());
  return v[i];
}

// Waits for a condition that a peer thread makes true, spinning briefly, then sleeping.
template <class F>
void await(F&& done) {
  // The first thousand or so checks run without a pause, so a short wait is not rounded up to the
  // sleep time. After that each check costs a sleep of at least 50 microseconds, which frees the
  // processor for the peer thread.
  for (int spin = 0; !done(); ++spin)
    if (spin > 1000) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

std::shared_ptr<vesk_comm::CommComponent> connected_mqtt(const std::string& id,
                                                         vesk_comm::CommEventSink sink,
                                                         Json extra = Json::object()) {
  std::atomic<bool> up{false};
  auto outer = [&up, sink](vesk_comm::CommEvent e) {
    if (std::holds_alternative<ev::Connected>(e)) up = true;
    if (sink) sink(std::move(e));
  };
  Json s = {{"host", "127.0.0.1"}, {"port", g_broker->port()}, {"client_id", id}};
  // Entries of `extra` are merged last, so they add settings such as "topics" and win over the
  // defaults of the same name.
  s.update(extra);
  auto c = vesk_comm::make_comm_component("MqttClient", s, outer);
  c->start();
  wait_until([&] { return up.load(); }, 5s);
  return c;
}

void BM_MqttPublishQos0(benchmark::State& state) {
  auto c = connected_mqtt("bench-pub", {});
  // The arguments are built once, outside the timed loop, so the figure covers the publish call
  // and not the making of JSON.
  const Json args = Json::array({"bench/q0", "0123456789abcdef", 0});
  const auto& a = args.get_ref<const Json::array_t&>();
  const auto t0 = Clock::now();
  for (auto _ : state)
    if (!c->call_method("publish", a)) state.SkipWithError("publish failed");
  // Publishes per second over the whole loop: 100000 iterations in 2 s give 50000.
  g_figure["publish"] = static_cast<double>(state.iterations()) / seconds_since(t0);
  state.SetItemsProcessed(state.iterations());
  c->shutdown();
}

void BM_MqttDeliveredInOrder(benchmark::State& state) {
  std::atomic<int> received{0};
  std::atomic<bool> in_order{true};
  auto sub = connected_mqtt("bench-sub",
                            [&](vesk_comm::CommEvent e) {
                              // Each batch publishes "0" to "9999", so the message that arrives
                              // after n others must carry n % 10000. After one full batch n is
                              // 10000 and the next payload must be "0" again. A lost or repeated
                              // message shifts the count and shows up as a wrong order too.
                              if (auto* m = std::get_if<ev::Message>(&e)) {
                                const int n = received.load();
                                if (std::string(m->payload.begin(), m->payload.end()) !=
                                    std::to_string(n % kDeliverCount))
                                  in_order = false;
                                // The count is stored after the order verdict, so once the
                                // benchmark thread sees the target reached, the verdict for those
                                // messages is already in place.
                                received = n + 1;
                              }
                            },
                            {{"topics", "bench/in 0"}});
  auto pub = connected_mqtt("bench-feed", {});
  // Gives the subscription time to reach the broker. A QoS 0 message published before it is in
  // place would not be delivered, and the first batch would never reach its target.
  std::this_thread::sleep_for(200ms);
  double total = 0;
  for (auto _ : state) {
    // The target is relative to what has arrived so far, since the counter runs on through all
    // iterations.
    const int target = received.load() + kDeliverCount;
    const auto t0 = Clock::now();
    for (int i = 0; i < kDeliverCount; ++i) {
      const Json args = Json::array({"bench/in", std::to_string(i), 0});
      (void)pub->call_method("publish", args.get_ref<const Json::array_t&>());
    }
    // The time runs until the last message is delivered, not until the last publish returns. The
    // limit of 30 s turns a loss into a reported error instead of an endless wait.
    if (!wait_until([&] { return received.load() >= target; }, 30s))
      state.SkipWithError("messages were lost");
    const double s = seconds_since(t0);
    total += s;
    // The benchmark is registered with UseManualTime, so this value is what the library counts for
    // the iteration.
    state.SetIterationTime(s);
  }
  if (!in_order) state.SkipWithError("messages out of order");
  g_figure["deliver"] = kDeliverCount * static_cast<double>(state.iterations()) / total;
  state.SetItemsProcessed(state.iterations() * kDeliverCount);
  pub->shutdown();
  sub->shutdown();
}

// Counts what arrives at the far end of the pty pair.
class FarReader {
 public:
  // Members are initialized in the order of their declaration. The thread is declared last, so the
  // descriptor, the stop flag and the counter are ready before run() touches them.
  FarReader() : fd_(g_pty->open_far()), thread_([this] { run(); }) {}
  ~FarReader() {
    // The flag and the join come before the close, so the thread never polls a closed descriptor.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  size_t count() const { return count_.load(); }

 private:
  void run() {
    std::vector<uint8_t> buf(65536);
    pollfd p{fd_, POLLIN, 0};
    while (!stop_) {
      // The 20 ms timeout bounds how long the destructor waits for the thread when no more data
      // comes. A timeout or a poll error just leads back to the check of the flag.
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = read(fd_, buf.data(), buf.size());
      if (n > 0) count_ += static_cast<size_t>(n);
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> count_{0};
  std::thread thread_;
};

void BM_SerialSend1MiB(benchmark::State& state) {
  FarReader far;
  auto c =
      vesk_comm::make_comm_component("SerialPort", Json{{"port", "COM7"}, {"timeout", 1000}}, {});
  if (!c->call_method("connect", {})) return state.SkipWithError("connect failed");
  // The 1 MiB payload is converted to its JSON form once, before the clock starts.
  const Json args = Json::array({vesk_comm::bytes_to_json(Bytes(kMiB, 0x5A))});
  double total = 0;
  for (auto _ : state) {
    // Read before the send, because the reader thread counts bytes while the send is still going
    // on. Reading it afterwards would set a target that is never reached.
    const size_t target = far.count() + kMiB;
    const auto t0 = Clock::now();
    if (!c->call_method("send", args.get_ref<const Json::array_t&>()))
      state.SkipWithError("send failed");
    // Stops the clock when the far end has read the last byte, so data still held in the pty's
    // buffers is not taken as sent.
    await([&] { return far.count() >= target; });
    total += seconds_since(t0);
  }
  // One iteration moves exactly 1 MiB, so iterations per second are MiB per second.
  g_figure["serial_send"] = static_cast<double>(state.iterations()) / total;
  state.SetBytesProcessed(state.iterations() * kMiB);
  c->shutdown();
}

void BM_SerialSendCat(benchmark::State& state) {
  FarReader far;
  const std::string file = g_pty->dir() + "/mib.bin";
  {
    // The inner scope closes the file, and so flushes it, before any cat reads it.
    std::ofstream f(file, std::ios::binary);
    f << std::string(kMiB, 'Z');
  }
  const std::string command = cat("cat ", file, " > ", g_pty->path_a());
  double total = 0;
  for (auto _ : state) {
    const size_t target = far.count() + kMiB;
    const auto t0 = Clock::now();
    // The time includes starting a shell and cat for every iteration, as well as the transfer
    // itself.
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    await([&] { return far.count() >= target; });
    total += seconds_since(t0);
  }
  g_figure["serial_send_cat"] = static_cast<double>(state.iterations()) / total;
  state.SetBytesProcessed(state.iterations() * kMiB);
}

// Writes 1 MiB into the far end for each iteration.
void write_far(int fd) {
  write_bytes(fd, std::string(kMiB, 'R'));
}

void BM_SerialReceive1MiB(benchmark::State& state) {
  std::atomic<size_t> got{0};
  std::atomic<int64_t> token{0};
  auto c = vesk_comm::make_comm_component("SerialPort", Json{{"port", "COM7"}, {"timeout", 1000}},
                                          [&](vesk_comm::CommEvent e) {
                                            if (auto* r = std::get_if<ev::Received>(&e)) {
                                              // The sender field of a received batch is read as a
                                              // number here. It is the token that "_ack_receive"
                                              // takes further down.
                                              got += r->data.size();
                                              token = std::stoll(r->sender);
                                            }
                                          });
  if (!c->call_method("connect", {})) return state.SkipWithError("connect failed");
  const int far = g_pty->open_far();
  int64_t acked = 0;
  double total = 0;
  for (auto _ : state) {
    const size_t target = got.load() + kMiB;
    const auto t0 = Clock::now();
    // The writing needs its own thread: 1 MiB does not fit into the pty's buffers, so a write from
    // this thread would block before the loop below could acknowledge anything.
    std::thread writer([&] { write_far(far); });
    // The consumer's part: each batch is acknowledged as soon as it is seen.
    await([&] {
      // Just the newest token is acknowledged: if batches 5, 6 and 7 arrive between two looks, one
      // call with 7 is made. Both values start at 0, so nothing is sent before the first batch.
      if (const int64_t t = token.load(); t != acked) {
        acked = t;
        const Json args = Json::array({t});
        (void)c->call_method("_ack_receive", args.get_ref<const Json::array_t&>());
      }
      return got.load() >= target;
    });
    // Taken before the join, so the end of the writer thread is not part of the figure.
    total += seconds_since(t0);
    writer.join();
  }
  g_figure["serial_receive"] = static_cast<double>(state.iterations()) / total;
  state.SetBytesProcessed(state.iterations() * kMiB);
  c->shutdown();
  close(far);
}

void BM_SerialReceiveHead(benchmark::State& state) {
  const int far = g_pty->open_far();
  // head stops by itself after 1048576 bytes, which ends the command without closing the far end.
  const std::string command = cat("head -c ", kMiB, " ", g_pty->path_a(), " > /dev/null");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::thread writer([&] {
      std::this_thread::sleep_for(5ms);  // head opens the line first
      write_far(far);
    });
    if (std::system(command.c_str()) != 0) state.SkipWithError("head failed");
    // Takes off the writer's 5 ms pause, so that a command of 25 ms counts as 20 ms. The start of
    // the shell and of head overlaps with that pause.
    total += seconds_since(t0) - 0.005;
    writer.join();
  }
  g_figure["serial_receive_head"] = static_cast<double>(state.iterations()) / total;
  state.SetBytesProcessed(state.iterations() * kMiB);
  close(far);
}

// An echo server on 127.0.0.1, one thread per connection.
void start_echo_server() {
  const net::Handle l = *net::open_socket(net::kAfInet, net::kSockStream);
  (void)net::bind_to(l, *net::parse_literal("127.0.0.1", 0));
  (void)net::listen_on(l, 8);
  // Binding to port 0 lets the system choose a free port, so the number can be read back only
  // after the bind.
  g_echo_port = net::local_address(l)->port;
  // Both the accepting thread and the connection threads are detached. The listening handle is
  // captured by value, as this function returns at once.
  std::thread([l] {
    for (;;) {
      auto a = net::accept_from(l);
      if (!a) return;
      std::thread([h = a->first] {
        (void)net::set_flag(h, net::Flag::NoDelay, true);
        uint8_t buf[4096];
        for (;;) {
          auto n = net::recv_some(h, buf);
          // A failed receive and a length of 0, the peer's orderly close, both end the
          // connection's loop.
          if (!n || *n == 0) break;
          (void)net::send_some(h, std::span(buf, *n));
        }
        net::close_socket(h);
      }).detach();
    }
  }).detach();
}

void BM_TcpEchoComponent(benchmark::State& state) {
  // The consumer waits on a condition variable that the sink signals, as an event loop would.
  std::mutex m;
  // The mutex, the condition variable and the two values are declared before the component whose
  // sink refers to them, so they are destroyed after it.
  std::condition_variable cv;
  uint64_t received = 0;
  bool up = false;
  auto c = vesk_comm::make_comm_component(
      "TcpClient", Json{{"host", "127.0.0.1"}, {"port", g_echo_port}}, [&](vesk_comm::CommEvent e) {
        // One lock covers both values, so the waiting thread cannot miss a change between testing
        // its condition and going to sleep.
        std::lock_guard lock(m);
        if (std::holds_alternative<ev::Connected>(e)) up = true;
        if (std::holds_alternative<ev::Received>(e)) ++received;
        cv.notify_one();
      });
  c->start();
  {
    std::unique_lock lock(m);
    cv.wait_for(lock, 5s, [&] { return up; });
  }
  const Json args = Json::array({"x"});
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    uint64_t target;
    {
      std::lock_guard lock(m);
      // Fixed before the send. The echo may arrive before the wait below begins; the condition is
      // then already true and the wait returns at once.
      target = received + 1;
    }
    (void)c->call_method("send", args.get_ref<const Json::array_t&>());
    std::unique_lock lock(m);
    // The payload is a single byte and cannot be split, so one more Received event means one
    // complete round trip.
    cv.wait(lock, [&] { return received >= target; });
    us.push_back(seconds_since(t0) * 1e6);
  }
  g_figure["tcp_p50"] = percentile(us, 0.5);
  state.counters["p50_us"] = g_figure["tcp_p50"];
  state.counters["p99_us"] = percentile(us, 0.99);
  c->shutdown();
}

void BM_TcpEchoSocket(benchmark::State& state) {
  // Uses the same echo server and also sets NoDelay, so the difference to the component's figure
  // is the component's own cost and its hand-over between threads.
  auto h = net::connect_within(*net::parse_literal("127.0.0.1", g_echo_port), 5s);
  if (!h) return state.SkipWithError("connect failed");
  (void)net::set_flag(*h, net::Flag::NoDelay, true);
  uint8_t b = 'x';
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    (void)net::send_some(*h, std::span(&b, 1));
    (void)net::recv_some(*h, std::span(&b, 1));
    us.push_back(seconds_since(t0) * 1e6);
  }
  // The median is kept as the figure because a few slow trips would pull a mean upwards.
  g_figure["tcp_socket_p50"] = percentile(us, 0.5);
  state.counters["p50_us"] = g_figure["tcp_socket_p50"];
  state.counters["p99_us"] = percentile(us, 0.99);
  net::close_socket(*h);
}

// Runs the reference script and reads its output as pairs of a name and a number, up to the first
// line that does not fit. If the script cannot be started the map is empty, and looking up a name
// in it gives 0. The width of 63 leaves room for the terminating zero in `name`.
std::map<std::string, double> paho(const std::string& mode, int count) {
  return [&] {
    std::map<std::string, double> out;
    FILE* p = popen(
        cat("/usr/bin/python3 ", COMM_REF, " ", mode, " ", g_broker->port(), " ", count).c_str(),
        "r");
    if (!p) return out;
    char name[64];
    double v;
    while (std::fscanf(p, "%63s %lf", name, &v) == 2) out[name] = v;
    pclose(p);
    return out;
  }();
}

// Seconds of one whole program run.
double timed(const std::string& command) {
  const auto t0 = Clock::now();
  // A failed command gives 0, which the report's ratio function treats as no reference when it is
  // the divisor.
  if (std::system(command.c_str()) != 0) return 0;
  return seconds_since(t0);
}

}  // namespace

BENCHMARK(BM_MqttPublishQos0)->UseRealTime()->MinTime(2.0);
// Manual time is needed here because each iteration reports its own interval. Five iterations
// deliver 50000 messages.
BENCHMARK(BM_MqttDeliveredInOrder)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialSend1MiB)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialSendCat)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialReceive1MiB)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialReceiveHead)->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpEchoComponent)->UseRealTime()->Iterations(20000);
BENCHMARK(BM_TcpEchoSocket)->UseRealTime()->Iterations(20000);

int main(int argc, char** argv) {
  Mosquitto broker;
  PtyPair pty;
  // The serial benchmarks dereference g_pty, so the program ends here without a working pair.
  if (!pty.ready()) {
    std::fprintf(stderr, "bench_comm: no socat pty pair\n");
    return 1;
  }
  g_broker = &broker;
  g_pty = &pty;
  start_echo_server();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The references run after the benchmarks, so they do not compete with them for the broker or
  // the processor.
  const double paho_publish = paho("publish", 100000)["publish"];
  const double paho_deliver = paho("deliver", kDeliverCount)["deliver"];
  constexpr int kWhole = 20000;
  const std::string steps = pty.dir() + "/steps.json";
  {
    // The first step waits for the connection, so the 20000 publishes that follow are not made
    // before the session is up.
    Json s = Json::array({Json{{"wait_event", "Connected"}}});
    for (int i = 0; i < kWhole; ++i)
      s.push_back(Json{{"call", "publish"}, {"args", {"bench/q0", "0123456789abcdef", 0}}});
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the program below reads it.
    std::ofstream(steps) << s.dump();
  }
  // The JSON settings stand in single quotes, which keeps the shell from touching the double
  // quotes inside.
  const double whole =
      timed(cat(TOLVA_COMM_EXE, " run MqttClient '{\"host\":\"127.0.0.1\",\"port\":", broker.port(),
                "}' ", steps, " > /dev/null"));
  const double whole_paho =
      timed(cat("/usr/bin/python3 ", COMM_REF, " whole ", broker.port(), " ", kWhole));

  // A benchmark left out by a command-line filter has no entry and is printed as 0. The count test
  // avoids adding an entry for it.
  auto f = [](const char* k) { return g_figure.count(k) ? g_figure[k] : 0.0; };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\ncomm components (reference from the same run)\n");
  std::printf(
      "  MQTT QoS 0 publishes/s      %10.0f  paho-mqtt %10.0f  ratio %5.2f  (target >= 20000/s)\n",
      f("publish"), 1e9 / std::max(paho_publish, 1.0),
      ratio(f("publish"), 1e9 / std::max(paho_publish, 1.0)));
  // The script's value is taken as nanoseconds per message: 25000 becomes 1e9 / 25000 = 40000
  // messages/s.
  std::printf(
      "  MQTT delivered in order/s   %10.0f  paho-mqtt %10.0f  ratio %5.2f  (target >= 10000/s)\n",
      f("deliver"), paho_deliver > 0 ? 1e9 / paho_deliver : 0.0,
      paho_deliver > 0 ? ratio(f("deliver"), 1e9 / paho_deliver) : 0.0);
  std::printf("  serial send, MiB/s          %10.1f  cat       %10.1f  ratio %5.2f\n",
              f("serial_send"), f("serial_send_cat"),
              ratio(f("serial_send"), f("serial_send_cat")));
  std::printf("  serial receive, MiB/s       %10.1f  head      %10.1f  ratio %5.2f\n",
              f("serial_receive"), f("serial_receive_head"),
              ratio(f("serial_receive"), f("serial_receive_head")));
  // This line and the next compare times, so a ratio below 1 favours the component. The lines
  // above compare rates, where above 1 does.
  std::printf("  TCP echo round trip p50, us %10.1f  socket    %10.1f  ratio %5.2f\n", f("tcp_p50"),
              f("tcp_socket_p50"), ratio(f("tcp_p50"), f("tcp_socket_p50")));
  std::printf("  tolva-comm run, %d publishes, s %6.3f  paho script %6.3f  ratio %5.2f\n", kWhole,
              whole, whole_paho, ratio(whole, whole_paho));
  return 0;
}
