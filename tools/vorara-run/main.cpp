// vorara-run: compiles one VoraRa module and runs it on the VM with a console host.
//
//   vorara-run [--profile tiny|mini|max] [--stats] [--cancel-after-ms N] [--break LINE] FILE.py [ARGS]
//   vorara-run [options] -c CODE [ARGS]
//
// After the module body, queued background threads and tv.ui calls run until both queues
// are empty; a thread's uncaught exception is reported on stderr as "后台线程 NAME ...".
// --break LINE stops at each start of that line of the main module (stderr "stopped:
// breakpoint line N") and goes on.
//
// Exit codes: 0 the module ran; 1 compile errors, an uncaught exception, SystemExit with a
// text, or a host cancel; SystemExit's integer code; 2 usage or an unreadable file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_host.h"
#include "count_new.h"
#include "outcome.h"
#include "session.h"
#include "vesk-pal/allocator.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/tasks.h"

namespace {

constexpr const char* kUsage =
    "usage: vorara-run [--profile tiny|mini|max] [--stats] [--cancel-after-ms N] [--break LINE] FILE.py [ARGS]\n"
    "       vorara-run [--profile tiny|mini|max] [--stats] [--cancel-after-ms N] [--break LINE] -c CODE [ARGS]\n";

struct Options {
  std::string profile = "max";
  bool stats = false;
  int64_t cancel_after_ms = -1;
  std::vector<uint32_t> break_lines;
  bool inline_code = false;
  std::string target;               // the file, or the code of -c
  std::vector<std::string> script;  // sys.argv: the file (or "-c") and the script's arguments
};

int usage(const std::string& problem) {
  if (!problem.empty()) write_stderr("vorara-run: " + problem + "\n");
  write_stderr(kUsage);
  return 2;
}

// Options come before the file (or -c CODE); what follows it are the script's arguments,
// which it sees after its own name in sys.argv, as in Python.
bool parse_args(int argc, char** argv, Options& o, std::string& problem) {
  auto rest = [&](int from, std::string first) {
    o.script.push_back(std::move(first));
    for (int k = from; k < argc; ++k) o.script.emplace_back(argv[k]);
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        problem = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    if (arg == "--profile") {
      if (!value(o.profile)) return false;
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--cancel-after-ms") {
      std::string text;
      if (!value(text)) return false;
      auto n = vesk_pal::parse_i64(text);
      if (!n || *n < 0) {
        problem = "--cancel-after-ms needs a whole number of milliseconds, not '" + text + "'";
        return false;
      }
      o.cancel_after_ms = *n;
    } else if (arg == "--break") {
      std::string text;
      if (!value(text)) return false;
      auto n = vesk_pal::parse_i64(text);
      if (!n || *n < 1 || *n > UINT32_MAX) {
        problem = "--break needs a line number, not '" + text + "'";
        return false;
      }
      o.break_lines.push_back(static_cast<uint32_t>(*n));
    } else if (arg == "-c") {
      if (!value(o.target)) return false;
      o.inline_code = true;
      return rest(i + 1, "-c");
    } else if (arg == "-h" || arg == "--help") {
      return false;
    } else if (!arg.empty() && arg[0] == '-') {
      problem = "unknown option " + arg;
      return false;
    } else {
      o.target = arg;
      return rest(i + 1, arg);
    }
  }
  problem = "no file and no -c given";
  return false;
}

void print_stats(const vorara_max::Machine& m) {
  // The machine keeps no stack and frame peaks yet.
  write_stderr(vesk_pal::cat("stats: instructions=", std::to_string(m.instruction_counter),
                             " heap_allocs=", std::to_string(m.heap.allocations_total),
                             " cxx_allocs=", std::to_string(cxx_allocation_count()),
                             " collections=", std::to_string(m.heap.collections),
                             " nested_runs=", std::to_string(m.nested_runs),
                             " inline_cache_hits=", std::to_string(m.inline_cache_hits),
                             " inline_cache_misses=", std::to_string(m.inline_cache_misses),
                             " peak_stack=n/a peak_frames=n/a\n"));
}

const Session* g_session = nullptr;

void report_task_failures(const Session& s, vorara_max::Machine& m) {
  for (const vorara_max::TaskFailure& f : m.task_failures) write_stderr(task_failure_text(s, f));
  m.task_failures.clear();
}

// A failed tv.ui call: its error as a traceback would end, and the queue goes on.
void report_ui_error(vorara_max::Machine& m, const vorara_max::PyErr& e) {
  report_task_failures(*g_session, m);
  write_stderr(vesk_pal::cat("tv.ui: ", e.kind, e.message.empty() ? "" : ": ", e.message, "\n"));
}

int run(const Options& o) {
  Session session;
  session.profile = vorara::find_compile_profile(o.profile);
  if (!session.profile) return usage("没有这个档位：" + o.profile + "（可选 tiny、mini、max）");

  std::string source;
  std::string file;
  if (o.inline_code) {
    source = o.target;
    file = "<string>";
    session.base_dir = ".";
  } else {
    file = o.target;
    if (!read_text_file(file, source)) {
      write_stderr("vorara-run: 无法读取文件：" + file + "\n");
      return 2;
    }
    std::filesystem::path dir = std::filesystem::path(file).parent_path();
    session.base_dir = dir.empty() ? std::string(".") : dir.string();
  }

  auto machine = std::make_unique<vorara_max::Machine>();
  vorara_max::Machine& m = *machine;
  session.machine = &m;
  m.host = std::make_shared<ConsoleHost>(session);
  m.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  m.argv = o.script;

  int code = 0;
  auto loaded = compile_and_load(session, m, source, file, "__main__");
  if (!loaded) {
    // Compile diagnostics are already on stderr; a load error is not.
    if (loaded.error().find("无法装入程序") != std::string::npos) write_stderr(loaded.error() + "\n");
    code = 1;
  } else {
    for (uint32_t line : o.break_lines) add_line_breakpoints(session, m, *loaded, line);
    std::optional<CancelTimer> timer;
    if (o.cancel_after_ms >= 0) timer.emplace(m.cancel_flag, o.cancel_after_ms);
    auto ran = vorara_max::run_module(m, *loaded);
    report_task_failures(session, m);
    bool cancelled = false;
    if (!ran && ran.error().kind == "SystemExit" && ran.error().message == "host cancelled") cancelled = true;
    if (!cancelled) {
      g_session = &session;
      auto background = vorara_max::run_background_work(m, report_ui_error);
      report_task_failures(session, m);
      cancelled = !background || m.cancel_flag->load();
    }
    timer.reset();
    vorara_max::drop_background_work(m);
    RunOutcome outcome = run_outcome(session, m, ran);
    if (ran && cancelled) outcome = {1, "host cancelled\n"};
    if (!outcome.stderr_text.empty()) write_stderr(outcome.stderr_text);
    code = outcome.exit_code;
  }
  std::fflush(stdout);
  if (o.stats) print_stats(m);
  // The process ends with the run: its objects are not freed one by one.
  m.heap.slots.abandon_at_exit();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts make and drop texts, byte strings and lists of tens of megabytes (a file read
  // whole, a split, a join); handed back to the kernel on each free, every one of them is
  // faulted in and zeroed again page by page when the next is made. Freed blocks up to
  // 256 MiB stay in the heap for reuse instead.
  vesk_pal::keep_freed_blocks(size_t{256} << 20, size_t{256} << 20);
  Options o;
  std::string problem;
  if (!parse_args(argc, argv, o, problem)) return usage(problem);
  return run(o);
}
