// A polling round of 100 tags: the S7 driver against the Python S7 fake and the VPLC driver
// against libmodbus's test slave, each beside a bare C++ loop that moves the same request and
// reply byte counts over a socketpair to an echo thread, so the ratio shows what the driver
// adds to the exchange itself.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstdio>
#include <map>

#include "figures.h"
#include "modbus_peers.h"
#include "veskbus_peers.h"

namespace {

using namespace veskbus_test;

constexpr int kTags = 100;
uint16_t g_s7_port = 0, g_modbus_port = 0;

std::vector<vesk_comm::BusTagRead> word_tags(const char* format) {
  std::vector<vesk_comm::BusTagRead> tags;
  char address[32];
  for (int i = 0; i < kTags; ++i) {
    std::snprintf(address, sizeof address, format, 2 * i);
    tags.push_back({address, address, "u16", 32});
  }
  return tags;
}

void round_of(benchmark::State& state, const char* type, Json settings, const char* format) {
  auto driver = vesk_comm::make_bus_driver(type, settings);
  if (!driver->connect(std::chrono::seconds(2))) return state.SkipWithError("no connection");
  const auto tags = word_tags(format);
  for (auto _ : state) {
    auto r = driver->read(tags, std::chrono::seconds(2));
    if (!r || r->size() != tags.size()) state.SkipWithError("read failed");
  }
}

void BM_S7Round(benchmark::State& state) {
  round_of(state, "VeskBusS7", Json{{"port", g_s7_port}}, "DB1.DBW%d");
}

void BM_VplcRound(benchmark::State& state) {
  round_of(state, "VeskBusPlc", Json{{"port", g_modbus_port}}, "D%d");
}

// 100 exchanges of `request` bytes out and `reply` bytes back through a socketpair echo.
void bare_round(benchmark::State& state, size_t request, size_t reply) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  std::thread echo([&] {
    std::vector<uint8_t> in(request), out(reply, 0x5A);
    for (;;) {
      size_t got = 0;
      while (got < request) {
        const ssize_t n = read(fds[1], in.data() + got, request - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
      }
      if (write(fds[1], out.data(), reply) != static_cast<ssize_t>(reply)) return;
    }
  });
  std::vector<uint8_t> req(request, 0xA5), rep(reply);
  for (auto _ : state)
    for (int i = 0; i < kTags; ++i) {
      if (write(fds[0], req.data(), request) != static_cast<ssize_t>(request)) state.SkipWithError("write");
      size_t got = 0;
      while (got < reply) {
        const ssize_t n = read(fds[0], rep.data() + got, reply - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
    }
  shutdown(fds[0], SHUT_RDWR);
  close(fds[0]);
  echo.join();
  close(fds[1]);
}

// Read Var of one word: 31 bytes out, 27 back; VPLC read of one register: 12 out, 11 back.
void BM_BareS7SizedRound(benchmark::State& state) { bare_round(state, 31, 27); }
void BM_BareVplcSizedRound(benchmark::State& state) { bare_round(state, 12, 11); }

}  // namespace

BENCHMARK(BM_S7Round)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareS7SizedRound)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_VplcRound)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareVplcSizedRound)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  FakePlc s7("s7_fake.py", {});
  modbus_test::LibmodbusServer modbus({"--hr", "0=1"});
  if (!s7.ready() || !modbus.ready()) {
    std::fprintf(stderr, "bench_veskbus: a peer did not start\n");
    return 1;
  }
  g_s7_port = s7.port();
  g_modbus_port = modbus.port();
  benchmark::Initialize(&argc, argv);
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();
  auto ms = [&](const char* k) { return figures.ns.count(k) ? figures.ns[k] / 1e6 : 0.0; };
  auto ratio = [&](const char* a, const char* b) { return ms(b) > 0 ? ms(a) / ms(b) : 0.0; };
  std::printf("\nVeskBus polling rounds of %d tags (references from the same run)\n", kTags);
  std::printf("  S7 against s7_fake.py, ms      %8.2f  bare loop %6.2f  ratio %6.1f  (target <= 50 ms)\n",
              ms("BM_S7Round"), ms("BM_BareS7SizedRound"), ratio("BM_S7Round", "BM_BareS7SizedRound"));
  std::printf("  VPLC against libmodbus, ms     %8.2f  bare loop %6.2f  ratio %6.1f\n", ms("BM_VplcRound"),
              ms("BM_BareVplcSizedRound"), ratio("BM_VplcRound", "BM_BareVplcSizedRound"));
  return 0;
}
