// Background threads and deferred UI calls are refused inside an AI tool call, and nothing
// is queued.
#include "tasks_fixture.h"

namespace vm_tasks_test {
namespace {

TEST(VmThreadGuard, StartsAndUiCallsAreRefusedDuringAnAiToolCall) {
  struct Case {
    const char* code;
    const char* error;
  };
  const Case cases[] = {
      {"t = threading.Thread(target=print)\ntry:\n    t.start()\nexcept RuntimeError as e:\n    print(e)\nprint(repr(t))",
       "AI 工具里不能用 threading.Thread.start（后台线程会在工具结束以后接着写，绕过确认）\n"
       "<Thread(Thread-1, initial)>\n"},
      {"t = threading.Timer(0, print)\ntry:\n    t.start()\nexcept RuntimeError as e:\n    print(e)\nprint(repr(t))",
       "AI 工具里不能用 threading.Thread.start（后台线程会在工具结束以后接着写，绕过确认）\n"
       "<Thread(Thread-1, initial)>\n"},
      {"try:\n    start_thread(print, 1)\nexcept RuntimeError as e:\n    print(e)",
       "AI 工具里不能用 tv.start_thread（后台线程会在工具结束以后接着写，绕过确认）\n"},
      {"try:\n    ui(print, 1)\nexcept RuntimeError as e:\n    print(e)",
       "AI 工具里不能用 tv.ui（会推迟到工具结束以后执行，绕过确认）\n"},
  };
  for (const Case& c : cases) {
    Script s;
    s.host->ai_call = true;
    ASSERT_TRUE(s.load(std::string("import threading\n") + c.code));
    ASSERT_TRUE(run_module(s.m, s.module)) << c.code;
    EXPECT_EQ(s.host->out, c.error);
    EXPECT_TRUE(s.m.run_queue.empty());
    EXPECT_TRUE(s.m.ui_call_queue.empty());
    EXPECT_TRUE(s.m.finished_task_ids.empty());
  }
  // Outside the tool call the same thread starts.
  Script s;
  EXPECT_EQ(s.run("import threading\nt = threading.Thread(target=print, args=('ran',))\nt.start()\nt.join()\n"),
            "ran\n");
}

}  // namespace
}  // namespace vm_tasks_test
