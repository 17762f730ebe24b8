// Port contracts of a large board (10,000 ports) read from JSON and from a form file, port
// lookups, and port trace lines read against the contract.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "vorara/port_trace.h"
#include "vorara/ports.h"

namespace {

// The port names looked up below use the indices 4242 and 7777, so this must stay above 7777.
constexpr int kPorts = 10000;

// The text is built on the first call and kept for the whole run, so later calls cost only a
// reference.
const std::string& json_text() {
  static const std::string text = [] {
    std::string t = "{\"vorara_ports\": 0, \"ports\": [";
    for (int i = 0; i < kPorts; ++i) {
      const std::string n = std::to_string(i);
      if (i) t += ",";
      // Odd indices become states and even ones commands with two parameters. Names count from 0
      // but ids from 1: index 7777 gives line7777.speed with id 7778.
      if (i % 2)
        t += "{\"id\": " + std::to_string(i + 1) + ", \"name\": \"line" + n + ".speed\", \"kind\": \"state\", \"type\": \"f32\", \"access\": \"readwrite\"}";
      else
        t += "{\"id\": " + std::to_string(i + 1) + ", \"name\": \"line" + n + ".start\", \"kind\": \"command\", \"params\": "
             "[{\"name\": \"speed\", \"type\": \"int\", \"unit\": \"rpm\"}, {\"name\": \"ramp\", \"type\": \"f32\"}]}";
    }
    return t + "]}";
  }();
  return text;
}

// Every port here is a state, unlike the half-command JSON text, so the two load benchmarks do not
// read equal contracts.
const std::string& fm_text() {
  static const std::string text = [] {
    std::string t = "Ports:\n    version = 0\n";
    for (int i = 0; i < kPorts; ++i)
      t += "    State line" + std::to_string(i) + ".speed:\n        id = " + std::to_string(i + 1) +
           "\n        type = f32\n        access = readwrite\n";
    return t;
  }();
  return text;
}

// Parsed once from the JSON text and kept until exit, so entries found in it stay valid. A failed
// parse aborts, as no benchmark could run without the contract.
const vorara::PortContract& contract() {
  static const vorara::PortContract c = [] {
    auto r = vorara::parse_port_contract_json(json_text());
    if (!r) std::abort();
    return std::move(r).value();
  }();
  return c;
}

void BM_LoadJsonContract(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vorara::parse_port_contract_json(json_text()));
  // Counts ports rather than whole contracts, so the reported rate is ports per second.
  state.SetItemsProcessed(state.iterations() * kPorts);
}
BENCHMARK(BM_LoadJsonContract)->Unit(benchmark::kMillisecond);

void BM_LoadFormFileContract(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vorara::parse_port_contract_fm(fm_text()));
  state.SetItemsProcessed(state.iterations() * kPorts);
}
BENCHMARK(BM_LoadFormFileContract)->Unit(benchmark::kMillisecond);

void BM_FindPort(benchmark::State& state) {
  const vorara::PortContract& c = contract();
  for (auto _ : state) benchmark::DoNotOptimize(vorara::find_port(c, "line7777.speed"));
}
BENCHMARK(BM_FindPort);

void BM_ParseTraceLine(benchmark::State& state) {
  // Fetched before the loop, which keeps building the contract out of the timing. In the trace
  // line, 1500 and 2.5 fill the int speed and the f32 ramp, in declared order.
  const vorara::PortContract& c = contract();
  for (auto _ : state) benchmark::DoNotOptimize(vorara::parse_port_trace(c, "call line4242.start 1500 2.5"));
}
BENCHMARK(BM_ParseTraceLine);

void BM_SignatureHash(benchmark::State& state) {
  // The dereference relies on the port existing: 4242 is even, so the JSON text declares
  // line4242.start. Looking it up here leaves only the hash timed.
  const vorara::PortEntry& p = *vorara::find_port(contract(), "line4242.start");
  for (auto _ : state) benchmark::DoNotOptimize(vorara::port_signature_hash(p));
}
BENCHMARK(BM_SignatureHash);

}  // namespace

BENCHMARK_MAIN();
