// tolva-store: one statement through the SQL store, or a run of the historian.
//
//   tolva-store sql DB.db [--restricted] SQL [PARAMS_JSON]
//   tolva-store historian DB.db --samples N [--alarms M]
//
// sql prints the rows as one compact JSON array. A store made here is unrestricted unless
// --restricted is given (projects always get restricted stores). historian sends N samples
// (and M alarms, spread among them) through historian_send from this thread, closes the
// historian and prints {"samples":N,"alarms":M,"send_ns":…,"elapsed_s":…,"records_per_s":…}:
// the producer's mean time per record and the time until every record was written. Errors:
// the text on stderr, exit 1; usage: exit 2.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vesk-pal/text.h"
#include "vesk-store/historian.h"
#include "vesk-store/sql_store.h"

namespace {

int usage() {
  std::fputs("usage: tolva-store sql DB.db [--restricted] SQL [PARAMS_JSON]\n"
             "       tolva-store historian DB.db --samples N [--alarms M]\n",
             stderr);
  return 2;
}

int historian(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  std::optional<int64_t> samples, alarms = 0;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    auto n = vesk_pal::parse_i64(args[i + 1]);
    if (!n || *n < 0) return usage();
    if (args[i] == "--samples") samples = n;
    else if (args[i] == "--alarms") alarms = n;
    else return usage();
  }
  if (!samples) return usage();
  vesk_store::HistorianOptions options;
  options.log = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); };
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  vesk_store::HistorianHandle handle(args[1], std::move(options));
  const auto sending = Clock::now();
  const int64_t total = *samples + *alarms;
  int64_t sent_alarms = 0;
  for (int64_t i = 0; i < *samples; ++i) {
    vesk_store::HistorianSample s;
    s.value = static_cast<double>(i % 1000) / 10;
    s.form = "Main";
    s.trend = "t1";
    s.series = i % 2 ? "温度" : "压力";
    s.time = 1.7e9 + static_cast<double>(i) / 100;
    vesk_store::historian_send(handle, std::move(s));
    // The alarms go among the samples, evenly.
    while (sent_alarms < *alarms && sent_alarms * *samples <= i * *alarms) {
      vesk_store::historian_send(handle, vesk_store::HistorianAlarm{"2026-12-28T00:00:00Z", "Main", "t1", "温度",
                                                                    "high 80", "high", sent_alarms % 2 ? "cleared" : "raised",
                                                                    80, 81});
      ++sent_alarms;
    }
  }
  for (; sent_alarms < *alarms; ++sent_alarms)
    vesk_store::historian_send(handle, vesk_store::HistorianAlarm{"2026-12-28T00:00:00Z", "Main", "t1", "温度", "high 80",
                                                                  "high", "raised", 80, 81});
  const auto sent = Clock::now();
  handle.close();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double send_ns = total ? std::chrono::duration<double, std::nano>(sent - sending).count() / total : 0;
  std::printf("{\"samples\":%lld,\"alarms\":%lld,\"send_ns\":%.1f,\"elapsed_s\":%.3f,\"records_per_s\":%.0f}\n",
              static_cast<long long>(*samples), static_cast<long long>(*alarms), send_ns, elapsed,
              elapsed > 0 ? total / elapsed : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "historian") return historian(args);
  if (args.size() < 3 || args[0] != "sql") return usage();
  const std::string db = args[1];
  size_t next = 2;
  bool restricted = false;
  if (args[next] == "--restricted") {
    restricted = true;
    ++next;
  }
  if (next >= args.size() || args.size() - next > 2) return usage();
  const std::string sql = args[next];
  vesk_store::Json params = vesk_store::Json::array();
  if (next + 1 < args.size()) {
    params = vesk_store::Json::parse(args[next + 1], nullptr, false);
    if (params.is_discarded() || !params.is_array()) {
      std::fputs("tolva-store: PARAMS_JSON is no JSON array\n", stderr);
      return 2;
    }
  }
  vesk_store::SqlStore store(db, restricted);
  auto rows = vesk_store::query_json_rows(store, sql, params.get_ref<const vesk_store::Json::array_t&>());
  if (!rows) {
    std::fprintf(stderr, "%s\n", rows.error().c_str());
    return 1;
  }
  vesk_store::Json out(std::move(*rows));
  std::printf("%s\n", out.dump(-1, ' ', false, vesk_store::Json::error_handler_t::replace).c_str());
  return 0;
}
