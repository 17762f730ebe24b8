// libFuzzer target: VoraRa source compiled under the max profile and run on the VM with its
// background threads, in a fresh machine without a host, within a time budget enforced through
// the machine's cancel flag.
//
// A run may end in any script exception; it must not crash, leak, trip a sanitizer or outlive
// its budget. Sources that could reach the host's files, processes or network (imports, open,
// dynamic attribute and name access, dunder names) are skipped, so that a mutation can never
// touch the machine the fuzzer runs on.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/tasks.h"
#include "vorara-parser/lexer.h"
#include "vorara/compiler/pipeline.h"

namespace {

// Programs that loop until cancelled settle in the corpus (each run lights more counters), and
// their mutants mostly loop as well: at 200 ms the 2 % of the corpus that ran to the budget took
// most of the time. A program that ignores the cancel flag still overruns libFuzzer's timeout.
constexpr int64_t kBudgetMs = 10;

// Sets the running input's cancel flag once its budget is spent: one thread serves every input
// instead of a timer thread started and joined for each.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) { thread_.detach(); }

  void arm(std::shared_ptr<std::atomic<bool>> flag, std::chrono::milliseconds budget) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flag_ = std::move(flag);
      deadline_ = std::chrono::steady_clock::now() + budget;
    }
    cv_.notify_one();
  }
  void disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_.reset();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!flag_) {
        cv_.wait(lock);
      } else if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && flag_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        flag_->store(true, std::memory_order_relaxed);
        flag_.reset();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<std::atomic<bool>> flag_;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

bool reaches_the_host(std::string_view source) {
  static constexpr std::string_view kNames[] = {
      "open", "compile", "exec", "eval", "input", "getattr", "setattr", "delattr", "hasattr", "vars",
      "dir", "globals", "locals", "breakpoint", "Equipment", "_call"};
  // After a dot the lexer reads the Chinese import keyword as a name (`从 . 导入 x`).
  static constexpr std::string_view kImportWord = "导入";
  // A token's text is a piece of the source: a source that holds none of the words, nor
  // "import" and "__", has none of the tokens, and most do not need lexing at all.
  bool any = source.find("import") != std::string_view::npos || source.find("__") != std::string_view::npos ||
             source.find(kImportWord) != std::string_view::npos;
  for (std::string_view n : kNames) any = any || source.find(n) != std::string_view::npos;
  if (!any) return false;
  for (const vorara_parser::LexToken& t : vorara_parser::lex(source).tokens) {
    if (t.kind == vorara_parser::TokenKind::KwImport) return true;
    if (t.kind != vorara_parser::TokenKind::Identifier) continue;
    const std::string_view name = source.substr(t.start, t.end - t.start);
    if (name.starts_with("__") || name == kImportWord) return true;
    for (std::string_view n : kNames)
      if (name == n) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  if (reaches_the_host(source)) return -1;
  static const vorara::PortContract contract;
  vorara::CompileResult compiled = vorara::compile_program(source, "fuzz.py", contract, vorara::max_profile());
  if (!compiled) {
    for (const auto& d : compiled.error())
      if (std::string_view(d.code).starts_with("VP_INTERNAL_")) {
        std::fprintf(stderr, "%s\n", vorara::diagnostic_render(d).c_str());
        std::abort();
      }
    return 0;
  }
  vorara_max::Machine m;
  m.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  const auto metadata = vorara_max::function_metadata_list(*compiled);
  auto loaded = vorara_max::load_program(m, compiled->image, "__main__", compiled->global_names, metadata);
  if (!loaded) {
    // The compiler's own image must load.
    std::fprintf(stderr, "load: %s\n", loaded.error().display().c_str());
    std::abort();
  }
  // Never destroyed: its thread outlives every input.
  static Watchdog& watchdog = *new Watchdog;
  watchdog.arm(m.cancel_flag, std::chrono::milliseconds(kBudgetMs));
  if (vorara_max::run_module(m, *loaded)) (void)vorara_max::run_background_work(m);
  watchdog.disarm();
  vorara_max::drop_background_work(m);
  return 0;
}
