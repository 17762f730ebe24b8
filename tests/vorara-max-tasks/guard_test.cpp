// Inside an AI tool call deferred UI calls and tv.start_thread are refused with nothing
// queued, while a threading.Thread keeps the call's context for every slice it runs.
#include "tasks_fixture.h"
#include "vorara-max/host/call_context.h"

namespace vm_tasks_test {
namespace {

TEST(VmThreadGuard, DeferredCallsAreRefusedDuringAnAiToolCall) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"try:\n    start_thread(print, 1)\nexcept RuntimeError as e:\n    print(e)",
       "AI 工具里不能用 tv.start_thread（后台线程会在工具结束以后接着写，绕过确认）\n"},
      {"try:\n    ui(print, 1)\nexcept RuntimeError as e:\n    print(e)",
       "AI 工具里不能用 tv.ui（会推迟到工具结束以后执行，绕过确认）\n"},
  };
  for (const Case& c : cases) {
    Script s;
    s.host->ai_call = true;
    ASSERT_TRUE(s.load(c.code));
    ASSERT_TRUE(run_module(s.m, s.module)) << c.code;
    EXPECT_EQ(s.host->out, c.error);
    EXPECT_TRUE(s.m.run_queue.empty());
    EXPECT_TRUE(s.m.ui_call_queue.empty());
    EXPECT_TRUE(s.m.finished_task_ids.empty());
  }
}

TEST(VmThreadGuard, ThreadsStartedInAToolCallRunInItsContext) {
  for (const char* start : {"threading.Thread(target=work)", "threading.Timer(0, work)"}) {
    Script s;
    auto call = std::make_shared<const HostCallContext>(HostCallContext{Json("c1")});
    s.host->ai_call = true;
    s.m.call_context = call;
    // The thread's own thread inherits the context too.
    ASSERT_TRUE(s.load(
        std::string("import threading\n"
                    "def inner():\n    print('inner')\n"
                    "def work():\n    threading.Thread(target=inner).start()\n    print('ran')\n"
                    "t = ") +
        start + "\nt.start()\n"));
    ASSERT_TRUE(run_module(s.m, s.module)) << start;
    ASSERT_EQ(s.m.run_queue.size(), 1u) << start;
    EXPECT_EQ(s.m.run_queue.front().call_context, call);

    // The call has ended; the tasks still run in its context, and the machine's own context
    // is back after each slice.
    s.host->ai_call = false;
    s.m.call_context.reset();
    while (!s.m.run_queue.empty()) {
      VmTask t = std::move(s.m.run_queue.front());
      s.m.run_queue.pop_front();
      run_task_slice(s.m, std::move(t));
      EXPECT_EQ(s.m.call_context, nullptr);
    }
    EXPECT_EQ(s.host->out, "ran\ninner\n") << start;
    ASSERT_EQ(s.host->switches.size(), 4u);
    for (const Switch& sw : s.host->switches) EXPECT_EQ(sw.context, call.get());
  }
  // Outside any call a thread has no context.
  Script s;
  EXPECT_EQ(s.run("import threading\nt = threading.Thread(target=print, "
                  "args=('ran',))\nt.start()\nt.join()\n"),
            "ran\n");
  ASSERT_FALSE(s.host->switches.empty());
  EXPECT_EQ(s.host->switches.front().context, nullptr);
}

}  // namespace
}  // namespace vm_tasks_test
