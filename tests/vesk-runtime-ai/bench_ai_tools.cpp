// The AI tools' costs: db_query of 10,000 rows on a 100 MB database (the 100 returned), against
// `sqlite3 -json` of the same query run in the same process run; ui_inspect of a 200-control
// form; and a tool job's round trip from the ask worker through a main thread and back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

using namespace vesk_runtime;
using namespace std::chrono_literals;

// The table's ids run from 1 to 200000, so `id <= 10000` matches exactly 10,000 rows. The text has
// to stay free of single quotes, because the sqlite3 reference below wraps it in a pair of them
// for the shell.
const char* const kQuery = "SELECT id, name, value FROM t WHERE id <= 10000 ORDER BY id";

// Made once per run, removed at exit.
const std::filesystem::path* const kBenchDir =
    new std::filesystem::path(std::filesystem::temp_directory_path() /
                              ("tolva_bench_ai_tools_" + std::to_string(::getpid())));

// The static local is initialised on the first call, which builds the file; later calls return the
// stored path. Both benchmarks that use it call it before their timed loop, so the build is not
// measured.
std::filesystem::path database() {
  static const std::filesystem::path file = [] {
    std::filesystem::create_directories(*kBenchDir);
    auto path = *kBenchDir / "plant.db";
    vesk_store::SqlStore store(path, false);
    // About 200,000 rows of 500 bytes: a 100 MB file.
    (void)vesk_store::sql_execute(store,
                                  "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                                  "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, value REAL, filler BLOB);"
                                  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<200000) "
                                  "INSERT INTO t SELECT x, 'pump' || x, x * 0.5, randomblob(480) FROM c;",
                                  {});
    // The lambda captures nothing, as `atexit` requires, and reaches the directory through
    // `kBenchDir`. That path is heap-allocated and not deleted, so it is still valid when exit
    // handlers run.
    std::atexit([] { std::filesystem::remove_all(*kBenchDir); });
    return path;
  }();
  return file;
}

// The text must parse and must declare its form as `station`, the name requested here. Both
// results are dereferenced without a check.
std::shared_ptr<vesk_ui::FormState> form_from_text(const std::string& text) {
  auto document = vesk_fm::fm_parse_document(text);
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "station", *document);
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

struct Rig {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  explicit Rig(const std::string& fm) { body->forms.push_back(OpenForm{form_from_text(fm), FormWindowSlot{}, true}); }
  // Runs before the members are destroyed, so the services are released while the body and its
  // queue still exist.
  ~Rig() { body_release_services(*body); }
  // Calls the tool directly on the calling thread, with no trip through the queue, and takes its
  // answer from the reply channel. If no reply comes within 60 seconds the result is an empty
  // string.
  std::string run(void (*tool)(DesktopBody&, ToolJob), const std::string& name, const Json& args) {
    auto [tx, rx] = tool_reply_channel();
    tool(*body, ToolJob{std::move(tx), name, args, 0, BodyClock::now() + 60s, BodyClock::now() + 55s});
    return rx.wait_until(std::chrono::steady_clock::now() + 60s).value_or("");
  }
};

void BM_db_query_10000_rows(benchmark::State& state) {
  Rig rig("Form station:\n    Database plant:\n        file_name = \"" + database().string() + "\"\n");
  const Json args{{"sql", kQuery}};
  for (auto _ : state) {
    std::string answer = rig.run(run_data_tool, "db_query", args);
    // `rfind` with position 0 tests only the start of the answer. It confirms that all 10,000 rows
    // were counted and 100 returned, so an error reply is not timed as a success.
    if (answer.rfind("{\"total_rows\":10000,\"returned\":100,", 0) != 0) state.SkipWithError(answer.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_db_query_10000_rows)->Unit(benchmark::kMillisecond);

// The reference: the sqlite3 shell printing the same query's rows as JSON.
void BM_reference_sqlite3_json(benchmark::State& state) {
  const std::string command = "sqlite3 -json '" + database().string() + "' '" + kQuery + "'";
  for (auto _ : state) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
      state.SkipWithError("sqlite3 did not start");
      break;
    }
    // The output is read to its end, so the child can write every row without stalling on a full
    // pipe, and `pclose` then waits for it to finish. Each iteration therefore includes starting
    // the process.
    char buf[65536];
    size_t total = 0;
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) total += n;
    ::pclose(p);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_reference_sqlite3_json)->Unit(benchmark::kMillisecond);

// Cycles through five kinds and lays the controls out 20 to a row, 30 units apart. For i = 47 the
// kind is index 2, `CheckBox`, named `c47`, with left 7 * 30 = 210 and top 2 * 30 = 60.
std::string form_of_200_controls() {
  std::string fm = "Form station:\n    title = \"二百个控件\"\n";
  const char* const kinds[] = {"Label", "TextBox", "CheckBox", "Gauge", "Button"};
  for (int i = 0; i < 200; ++i) {
    const char* kind = kinds[i % 5];
    fm += std::string("    ") + kind + " c" + std::to_string(i) + ":\n        text = \"值 " + std::to_string(i) +
          "\"\n        left = " + std::to_string(i % 20 * 30) + "\n        top = " + std::to_string(i / 20 * 30) + "\n";
  }
  return fm;
}

void BM_ui_inspect_200_controls(benchmark::State& state) {
  Rig rig(form_of_200_controls());
  for (auto _ : state) benchmark::DoNotOptimize(rig.run(run_data_tool, "ui_inspect", Json::object()));
}
BENCHMARK(BM_ui_inspect_200_controls)->Unit(benchmark::kMicrosecond);

// The executor on this thread as the ask worker; a second thread serves the body as its main
// thread does, taking each posted job as it arrives.
void BM_tool_job_round_trip(benchmark::State& state) {
  Rig rig("Form station:\n    AIClient assistant:\n        model = \"m\"\n");
  std::atomic<bool> stop{false};
  std::thread main_thread([&] {
    while (!stop) {
      // The 5 ms limit lets the loop look at `stop` again even when nothing is posted. The inner
      // loop then drains every waiting event before the next wait.
      rig.queue->wait_for_post(std::chrono::steady_clock::now() + 5ms);
      while (auto e = body_event_take(*rig.queue)) body_user_event(*rig.body, nullptr, std::move(*e));
    }
  });
  AskJob job;
  // Matches the name of the `AIClient` declared in the form text above.
  job.client = "assistant";
  job.permission = "read";
  job.proxy = rig.body->proxy.clone();
  RuntimeToolExecutor exec(job);
  // `arguments` is a string holding JSON, not a nested object.
  const Json call = Json::parse(R"({"id":"c","type":"function","function":{"name":"remote_inspect","arguments":"{}"}})");
  for (auto _ : state) {
    auto out = exec(call);
    if (out.text.rfind("{\"project_root\"", 0) != 0) state.SkipWithError(out.text.c_str());
  }
  // The thread uses `stop` and `rig` by reference, so it must be stopped and joined before either
  // goes out of scope.
  stop = true;
  main_thread.join();
}
BENCHMARK(BM_tool_job_round_trip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
