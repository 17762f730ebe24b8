// vorara-run's session and console host inside the process: how run results become exit
// codes and stderr text, cancellation of a running loop, tracebacks from line tables, and the
// module lookup of imports.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "console_host.h"
#include "outcome.h"
#include "session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/library.h"
#include "vorara-max/machine/load.h"
#include "vorara/compiler/profile.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace {

using vorara_max::Machine;
using vorara_max::RunError;

vesk_pal::Result<void, RunError> failed(std::string kind, std::string message, uint64_t pc = 0) {
  RunError e;
  e.kind = std::move(kind);
  e.message = std::move(message);
  e.pc = pc;
  return vesk_pal::fail(std::move(e));
}

// An integer message of SystemExit becomes the exit code, cut to its low eight bits: -1 gives 255
// and 256 gives 0. An empty message and None give 0; other text goes to stderr with a newline and
// gives 1. The other error kinds give 1 and a traceback, whose last line drops the colon when the
// message is empty.
TEST(RunOutcome, SystemExitAndErrors) {
  Session s;
  Machine m;
  struct Row {
    vesk_pal::Result<void, RunError> result;
    int exit_code;
    std::string err;
  };
  const Row rows[] = {
      {vesk_pal::Result<void, RunError>{}, 0, ""},
      {failed("SystemExit", "3"), 3, ""},
      {failed("SystemExit", "0"), 0, ""},
      {failed("SystemExit", "-1"), 255, ""},
      {failed("SystemExit", "256"), 0, ""},
      {failed("SystemExit", ""), 0, ""},
      {failed("SystemExit", "None"), 0, ""},
      {failed("SystemExit", "停止运行"), 1, "停止运行\n"},
      // A script's own SystemExit("host cancelled") is an ordinary text exit, with the same look.
      {failed("SystemExit", "host cancelled"), 1, "host cancelled\n"},
      {failed("ValueError", "bad"), 1,
       "Traceback (most recent call last):\n  File \"<unknown>\", line 0, in <module>\nValueError: bad\n"},
      {failed("KeyboardInterrupt", ""), 1,
       "Traceback (most recent call last):\n  File \"<unknown>\", line 0, in <module>\nKeyboardInterrupt\n"},
  };
  for (const Row& r : rows) {
    RunOutcome o = run_outcome(s, m, r.result);
    EXPECT_EQ(o.exit_code, r.exit_code) << r.err;
    EXPECT_EQ(o.stderr_text, r.err);
  }
}

TEST(RunOutcome, TracebackNamesTheFunctionAndTheLineOfThePc) {
  Session s;
  LoadedModule mod;
  mod.file = "demo.py";
  // The error below names function 1, so the debug table needs an entry at that index.
  mod.debug.resize(2);
  mod.debug[0].name = "<module>";
  mod.debug[1].name = "divide";
  mod.debug[1].first_line = 1;
  mod.debug[1].lines = {{0, 2}, {6, 3}, {12, 5}};
  s.modules[4] = mod;
  RunError e;
  e.kind = "ZeroDivisionError";
  e.message = "division by zero";
  e.module = 4;
  e.function = 1;
  for (auto [pc, line] : {std::pair<uint64_t, int>{0, 2}, {5, 2}, {6, 3}, {11, 3}, {40, 5}}) {
    e.pc = pc;
    EXPECT_EQ(traceback_text(s, e), "Traceback (most recent call last):\n  File \"demo.py\", line " +
                                        std::to_string(line) + ", in divide\nZeroDivisionError: division by zero\n")
        << pc;
  }
}

// An error raised inside a library module that the machine compiled on import is placed in
// that module's source: its file, the line of the raise and the function.
TEST(RunOutcome, TracebackOfAnErrorInALibraryModule) {
  Session s;
  s.profile = vorara::find_compile_profile("max");
  Machine m;
  // traceback_text receives only the session and the error, while the statistics module is
  // compiled inside the machine, so the session is given a pointer to it.
  s.machine = &m;
  auto loaded = compile_and_load(s, m, "import statistics\n\nstatistics.mean([])\n", "main.py", "__main__");
  ASSERT_TRUE(loaded);
  auto ran = vorara_max::run_module(m, *loaded);
  ASSERT_FALSE(ran);
  std::string_view source;
  // Without a match source stays empty, the find below returns npos, and the assertion ends the
  // test.
  for (const vorara_max::EmbeddedSource& e : vorara_max::embedded_library())
    if (e.name == "statistics") source = e.source;
  const size_t at = source.find("raise StatisticsError(\"mean requires");
  ASSERT_NE(at, std::string_view::npos);
  const auto line = std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
  EXPECT_EQ(traceback_text(s, ran.error()), "Traceback (most recent call last):\n  File \"<vorara>/statistics.py\", line " +
                                                std::to_string(line) +
                                                ", in mean\nStatisticsError: mean requires at least one data point\n");
}

// ASSERT macros need a function that returns void, so a failed assembly is recorded with EXPECT
// and the caller gets an empty vector.
std::vector<uint8_t> image(std::string_view text) {
  auto img = vorara::assemble_vbc(text);
  EXPECT_TRUE(img) << (img ? "" : img.error());
  return img ? vorara::write_vbc(*img) : std::vector<uint8_t>{};
}

// A loop that never ends, once bare and once inside a handler that would catch anything:
// the cancel timer stops both, and the run ends as "host cancelled".
TEST(RunOutcome, CancelTimerStopsAnEndlessLoop) {
  // In the second program the jump stays inside the protected range of h. If cancellation arrived
  // as a catchable error, h would pop it and return, and the run would end without an error.
  for (std::string_view text : {"func max_stack=1\nloop:\n JUMP loop\n RET\nend\n",
                                "caps EXC\nfunc max_stack=1\n TRY_BEGIN h\nloop:\n JUMP loop\nh:\n POP\n RET\nend\n"}) {
    Session s;
    Machine m;
    m.cancel_flag = std::make_shared<std::atomic<bool>>(false);
    auto mod = vorara_max::load_program(m, image(text), "__main__", {}, {});
    ASSERT_TRUE(mod) << mod.error().display();
    vesk_pal::Result<void, RunError> ran;
    {
      // The timer shares the flag with the machine. The result is declared outside this block
      // because it has to outlive the timer.
      CancelTimer timer(m.cancel_flag, 50);
      ran = vorara_max::run_module(m, *mod);
    }
    RunOutcome o = run_outcome(s, m, ran);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.stderr_text, "host cancelled\n");
  }
}

// The inner block destroys the timer long before its delay has passed; destruction must not set
// the flag itself.
TEST(RunOutcome, TimerThatDoesNotFireLeavesTheFlagClear) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  { CancelTimer timer(flag, 60000); }
  EXPECT_FALSE(flag->load());
}

TEST(RunOutcome, GeneratorsNestedOnAHostsSmallThread) {
  // A host may run the machine on a thread of its own with a small stack: the guard measures
  // that thread, not the main one.
  struct Run {
    // Stays empty when compilation fails, so the comparison at the end reports that too.
    std::string kind;
    static void* body(void* self) {
      Session s;
      s.profile = vorara::find_compile_profile("max");
      Machine m;
      // tree(n) delegates to tree(n + 1) before it yields a value, so the for loop waits for a
      // first item while the generators nest deeper, until the guard raises RecursionError.
      auto mod = compile_and_load(s, m,
                                  "def tree(n):\n    yield from tree(n + 1)\nfor x in tree(0):\n    pass\n",
                                  "deep.py", "__main__");
      if (!mod) return nullptr;
      auto ran = vorara_max::run_module(m, *mod);
      static_cast<Run*>(self)->kind = ran ? "ok" : ran.error().kind;
      return nullptr;
    }
  } run;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &Run::body, &run), 0);
  // The thread writes into run, which lives on this stack frame, so it has to finish before kind
  // is read.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.kind, "RecursionError");
}

// The parts between dots must be non-empty identifiers that do not start with a digit. Letters
// outside ASCII are accepted, but the lone byte \xff is not valid UTF-8. Path characters are
// refused, which keeps ../x from becoming a file lookup.
TEST(ConsoleHost, ModuleNames) {
  struct Row {
    const char* name;
    bool ok;
  };
  const Row rows[] = {{"helper", true},  {"pkg.inner", true}, {"_x9", true},     {"模块", true},
                      {"", false},       {"9lives", false},   {"a..b", false},   {".a", false},
                      {"a.", false},     {"../x", false},     {"a/b", false},    {"a-b", false},
                      {"a b", false},    {"\xff", false}};
  for (const Row& r : rows) EXPECT_EQ(is_dotted_module_name(r.name), r.ok) << r.name;
}

TEST(ConsoleHost, ImportsLoadFilesBesideTheMainFileOnce) {
  Session s;
  s.profile = vorara::find_compile_profile("max");
  s.base_dir = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vorara-run/imports";
  Machine m;
  ConsoleHost host(s);
  auto first = host.import_host_module(m, "quiet.empty");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(m.code_objects[*first]->module_name, "quiet.empty");
  EXPECT_TRUE(m.code_objects[*first]->initialised);
  auto again = host.import_host_module(m, "quiet.empty");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // The second import returned the index of the first instead of adding an object, and importing
  // quiet.empty did not load the package quiet as an object of its own.
  EXPECT_EQ(m.code_objects.size(), 1u);

  for (const char* missing : {"no_such_module", "quiet.none", "../imports/helper", "quiet.empty.x"}) {
    auto r = host.import_host_module(m, missing);
    ASSERT_FALSE(r) << missing;
    EXPECT_EQ(r.error(), std::string("No module named '") + missing + "'");
  }
  // A folder is a package: an empty module when it has no __init__.py.
  auto package = host.import_host_module(m, "quiet");
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(m.code_objects[*package]->module_name, "quiet");
}

TEST(ConsoleHost, AModuleWhoseBodyFailsIsLoadedAgain) {
  Session s;
  s.profile = vorara::find_compile_profile("max");
  s.base_dir = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vorara-run/imports";
  Machine m;
  m.host = std::make_shared<ConsoleHost>(s);
  // The failed module's code object stays in the machine but is not reused: the first attempt
  // leaves one object, the second leaves two.
  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    auto r = m.host->import_host_module(m, "raising");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "ValueError: x");
    EXPECT_EQ(m.code_objects.size(), attempt);
  }
}

TEST(ConsoleHost, RuntimeOperationsFailAsWithoutAHost) {
  Session s;
  Machine m;
  ConsoleHost host(s);
  auto call = host.call_function(m, "f", {});
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error(), "RuntimeError: 没有宿主");
  EXPECT_FALSE(host.get_attribute(m, {"form"}, "x"));
  EXPECT_FALSE(host.call_object_method_kw(m, {"form"}, "show", {}, {}));
  // Unlike the calls above, this one succeeds with an empty optional, so a caller must test the
  // result and the value inside it separately.
  auto native = host.call_native_method(m, {"form"}, "show", {}, {});
  ASSERT_TRUE(native);
  EXPECT_FALSE(native->has_value());
}

}  // namespace
