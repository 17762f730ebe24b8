// Modbus TCP transactions per second through a ModbusTcp component against libmodbus's test
// slave, beside libmodbus's own modbus_read_registers loop on the same slave; one poll cycle of
// an equipment model with 1,000 simulated points; query_json_rows over 100,000 rows of five
// columns, beside the sqlite3 shell printing the same query with -json.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdio>
#include <map>

#include "figures.h"
#include "modbus_peers.h"
#include "vesk-comm/modbus/component.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-pal/text.h"
#include "vesk-store/sql_store.h"

namespace {

using namespace modbus_test;
using Clock = std::chrono::steady_clock;
using vesk_pal::cat;

// Must equal the limit written into the insert statement of make_database, because
// BM_QueryJsonRows rejects any other row count.
constexpr int kRows = 100000;
constexpr int kPoints = 1000;

// Points at a local of main, which sets it before the benchmarks run and outlives them.
LibmodbusServer* g_server = nullptr;
std::string g_db;
// Transactions per second by name. The library may call a benchmark several times with growing
// iteration counts; each call overwrites the entry, so the last and longest run is the one
// printed.
std::map<std::string, double> g_figure;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ModbusComponentRead(benchmark::State& state) {
  auto m = vesk_comm::modbus_config_from_json(
      "ModbusTcp", Json{{"host", "127.0.0.1"}, {"port", g_server->port()}, {"poll_interval", 0}}, {});
  const std::vector<Json> args = {0, 10};
  // One read before the clock starts proves that the slave answers and keeps any first-call cost,
  // such as connecting, out of the rate.
  if (!m->call_method("read_holding", args)) return state.SkipWithError("no answer");
  const auto t0 = Clock::now();
  for (auto _ : state)
    if (!m->call_method("read_holding", args)) state.SkipWithError("read failed");
  g_figure["component"] = static_cast<double>(state.iterations()) / seconds_since(t0);
  state.SetItemsProcessed(state.iterations());
  m->shutdown();
}

// Reads the same ten registers from address 0 as the component does, one blocking request at a
// time, so the two rates compare like with like.
void BM_LibmodbusRead(benchmark::State& state) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", g_server->port());
  if (modbus_connect(ctx) != 0) return state.SkipWithError("libmodbus could not connect");
  uint16_t regs[10];
  const auto t0 = Clock::now();
  // The call returns the number of registers read, or -1 on failure, so anything but 10 is an
  // error.
  for (auto _ : state)
    if (modbus_read_registers(ctx, 0, 10, regs) != 10) state.SkipWithError("read failed");
  g_figure["libmodbus"] = static_cast<double>(state.iterations()) / seconds_since(t0);
  state.SetItemsProcessed(state.iterations());
  modbus_close(ctx);
  modbus_free(ctx);
}

// 1,000 points in ten simulators (sines, tanks and fixed points) and 100 pumps on them, each
// with a value, a running point and an alarm.
std::string plant_of_points() {
  std::string fm = "Objects:\n";
  for (int s = 0; s < 10; ++s) {
    fm += cat("    Simulator sim", s, ":\n        points:\n");
    // Ten simulators with 100 points each make up kPoints. The remainder of i by 3 picks the kind:
    // p0 is a sine, p1 a tank, p2 a writable bool, and so on.
    for (int i = 0; i < kPoints / 10; ++i) {
      fm += cat("            \"p", i, "\":\n");
      // Periods run from 2 to 8, so the sines do not all move in step.
      if (i % 3 == 0) fm += cat("                sim = sine\n                period = ", 2 + i % 7, "\n");
      if (i % 3 == 1) fm += "                sim = tank\n                initial = 50\n";
      if (i % 3 == 2) fm += "                type = bool\n                writable = true\n";
    }
  }
  // Since 99 is a multiple of 3, e * 3 % 99 lands on a sine point, while 2 + e % 33 * 3 lands on a
  // bool. Pump 40 takes its value from sim0.p21 and its running state from sim0.p23. Changing the
  // point kinds above means changing these formulas too.
  for (int e = 0; e < 100; ++e)
    fm += cat("    Equipment pump", e, ":\n        value_point = \"sim", e % 10, ".p", e * 3 % 99, "\"\n",
              "        running_point = \"sim", e % 10, ".p", 2 + e % 33 * 3, "\"\n",
              "        alarms:\n            \"高\":\n                when = \"sim", e % 10, ".p",
              e * 3 % 99, " > 90\"\n");
  return fm;
}

void BM_PollObjectModel(benchmark::State& state) {
  auto doc = vesk_fm::fm_parse_document(plant_of_points());
  if (!doc) return state.SkipWithError(doc.error().c_str());
  vesk_core::ObjectModel model = vesk_core::load_object_model(&*doc, false, {});
  // A plant that loaded only in part would make the poll look faster than it is, so the pump count
  // is checked before timing.
  if (model.equipment.size() != 100) return state.SkipWithError("the plant did not load");
  size_t updates = 0;
  for (auto _ : state) {
    auto r = vesk_core::poll_object_model(model, std::chrono::milliseconds(100));
    // Summed over the cycles and divided by their number below, to show how much change an average
    // poll carries.
    updates += r.updates.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["updates_per_cycle"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
}

// Shared by both query benchmarks. It is put between single quotes in a shell command, so it must
// not contain one itself.
constexpr const char* kQuery = "select id, x, name, data, flag from t";

void BM_QueryJsonRows(benchmark::State& state) {
  vesk_store::SqlStore store(g_db, true);
  for (auto _ : state) {
    // The rows are local to the iteration, so freeing 100,000 of them is part of the measured
    // time.
    auto rows = vesk_store::query_json_rows(store, kQuery, {});
    if (!rows || rows->size() != kRows) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rows);
  }
}

// Each iteration also pays for starting a shell and sqlite3 and for opening the file, whereas
// BM_QueryJsonRows opens its store once, before timing.
void BM_Sqlite3Json(benchmark::State& state) {
  const std::string command = cat("sqlite3 -json ", g_db, " '", kQuery, "' > /dev/null");
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
}

// The results are dropped here; a table that was not filled shows up as a wrong row count in
// BM_QueryJsonRows. The flag column mixes nulls and integers: rows 1 to 5 hold 1, 0, null, 0, 1.
void make_database() {
  vesk_store::SqlStore store(g_db, false);
  (void)vesk_store::query_json_rows(store, "create table t(id integer, x real, name text, data blob, flag)", {});
  (void)vesk_store::query_json_rows(
      store,
      "insert into t with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
      "select i, i * 0.25, '泵站-' || i, randomblob(8), case when i % 3 = 0 then null else i % 2 end from n",
      {});
}

}  // namespace

// Wall time is used because much of a transaction is spent waiting for the slave, which CPU time
// would not show.
BENCHMARK(BM_ModbusComponentRead)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LibmodbusRead)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PollObjectModel)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryJsonRows)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// The work happens in a child process, so this process's CPU time would miss nearly all of it.
BENCHMARK(BM_Sqlite3Json)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  LibmodbusServer server({"--hr", "0=1,1=2,2=3"});
  if (!server.ready()) {
    std::fprintf(stderr, "bench_modbus_store: modbus-test-server did not start\n");
    return 1;
  }
  g_server = &server;
  TempDir dir;
  g_db = dir.path() + "/rows.db";
  // Has to come before the benchmarks run, as both query benchmarks open the file named by g_db.
  make_database();
  benchmark::Initialize(&argc, argv);
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();

  // A benchmark left out by a filter has no entry and reads as 0, which the ratios below test for
  // before dividing.
  auto f = [&](const char* k) { return g_figure.count(k) ? g_figure[k] : 0.0; };
  auto ns = [&](const char* k) { return figures.ns.count(k) ? figures.ns[k] : 0.0; };
  std::printf("\nModbus and the SQL store (references from the same run)\n");
  // Here a higher ratio is better, as these are rates: 9,000 against 10,000 gives 0.90.
  std::printf("  Modbus TCP transactions/s   %9.0f  libmodbus %9.0f  ratio %5.2f  (target >= 5000/s, ratio >= 0.8)\n",
              f("component"), f("libmodbus"), f("libmodbus") > 0 ? f("component") / f("libmodbus") : 0.0);
  std::printf("  poll cycle, 1000 points, ms %9.3f  (target <= 2 ms)\n", ns("BM_PollObjectModel") / 1e6);
  // These are times, so a ratio below 1 means the store is faster than the sqlite3 shell.
  std::printf("  100000 rows x 5 columns, ms %9.1f  sqlite3 -json %7.1f  ratio %5.2f  (target <= 300 ms)\n",
              ns("BM_QueryJsonRows") / 1e6, ns("BM_Sqlite3Json") / 1e6,
              ns("BM_Sqlite3Json") > 0 ? ns("BM_QueryJsonRows") / ns("BM_Sqlite3Json") : 0.0);
  return 0;
}
