// Green tasks on a fake clock: slices and their budget, parking waits and their results, the
// main program's idle waits, task failures and host cancel.
#include <algorithm>

#include "tasks_fixture.h"
#include "vorara-max/machine/run.h"

namespace vm_tasks_test {
namespace {

// Both threads need more than one budget, so neither can finish before the other has had a turn.
// The switches logged by the host give the order of the slices and their lengths.
TEST(VmTasks, BusyTasksAlternateEveryTwentyThousandInstructions) {
  Script s;
  // About 2.5 slices of work each.
  ASSERT_EQ(s.run("import threading\n"
                  "def spin(n):\n"
                  "    k = 0\n"
                  "    while k < n:\n"
                  "        k += 1\n"
                  "a = threading.Thread(target=spin, args=(4500,))\n"
                  "b = threading.Thread(target=spin, args=(4500,))\n"
                  "a.start()\n"
                  "b.start()\n"
                  "a.join()\n"
                  "b.join()\n"
                  "print('done')\n"),
            "done\n");
  const auto& sw = s.host->switches;
  std::vector<uint64_t> order;
  std::vector<uint32_t> lengths;
  // Switches come in pairs, one on entering a slice and one on leaving it, so the loop advances by
  // two and the bound keeps i + 1 inside the log.
  for (size_t i = 0; i + 1 < sw.size(); i += 2) {
    ASSERT_TRUE(sw[i].entering);
    ASSERT_FALSE(sw[i + 1].entering);
    order.push_back(sw[i].task);
    // The counter runs on across slices, so a slice's length is the difference between its two
    // readings. The subtraction is unsigned and stays right if the counter wraps once in between.
    lengths.push_back(sw[i + 1].instructions - sw[i].instructions);
  }
  // Strict alternation: a task that uses up its budget goes behind the other one. At about 2.5
  // budgets of work, each task takes three slices.
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 2, 1, 2, 1, 2}));
  // Every slice but each task's last one runs out its budget.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lengths[i], kSliceBudget) << i;
  // Index 4 is the third slice of task 1, which has only about half a budget of work left.
  EXPECT_LT(lengths[4], kSliceBudget);
}

TEST(VmTasks, SleepParksTheTaskWhileAnotherRuns) {
  Script s;
  // The main program joins just a, yet b's entry is in the log: b runs while a is parked, long
  // before the 0.5 s are over. The log order therefore shows that a sleeping task does not hold up
  // the queue.
  ASSERT_EQ(s.run("import threading\n"
                  "log = []\n"
                  "t0 = now()\n"
                  "def sleeper():\n"
                  "    log.append('sleep')\n"
                  "    sleep(0.5)\n"
                  "    log.append(('woke', now() - t0 >= 0.5))\n"
                  "def other():\n"
                  "    log.append(('other', now() - t0 < 0.5))\n"
                  "a = threading.Thread(target=sleeper)\n"
                  "b = threading.Thread(target=other)\n"
                  "a.start()\n"
                  "b.start()\n"
                  "a.join()\n"
                  "print(log)\n"),
            "['sleep', ('other', True), ('woke', True)]\n");
  // The main program idled in steps of at most 10 ms until the sleeper woke.
  EXPECT_GE(s.clock->slept_ns(), 500'000'000u);
  // The upper bound leaves room for less than two further 10 ms steps after the wake time, so a
  // join that idles on after the sleeper is done fails here.
  EXPECT_LT(s.clock->slept_ns(), 520'000'000u);
}

// The same waiter is run with and without a setter. Its log entry pairs the result of wait with
// the time it took, so a right answer that arrives too late fails as well.
TEST(VmTasks, EventWaitInATaskSeesASetOrTimesOut) {
  const std::string body =
      "import threading\n"
      "e = threading.Event()\n"
      "log = []\n"
      "t0 = now()\n"
      "def waiter():\n"
      "    r = e.wait(1)\n"
      "    log.append((r, round(now() - t0, 2)))\n"
      "def setter():\n"
      "    sleep(0.2)\n"
      "    e.set()\n"
      "w = threading.Thread(target=waiter)\n"
      "w.start()\n";
  Script set;
  // The setter wakes at 0.2 s and sets the event, well inside the waiter's limit of 1 s, so wait
  // returns True at 0.2 and does not sit out its timeout.
  EXPECT_EQ(set.run(body + "threading.Thread(target=setter).start()\nw.join()\nprint(log)\n"),
            "[(True, 0.2)]\n");
  Script unset;
  // Nobody sets the event here, so the waiter resumes at its own deadline of 1 s with False.
  EXPECT_EQ(unset.run(body + "w.join()\nprint(log)\n"), "[(False, 1.0)]\n");
}

TEST(VmTasks, SetAndClearedBeforeTheWaiterRunsKeepsItWaiting) {
  Script s;
  // The waiter is queued ahead of flicker, so it is already waiting when the event changes. Both
  // set() and clear() fit in one slice, and by the time the waiter is looked at again the event is
  // clear. It keeps waiting until its 0.3 s are over and logs False; a wake-up triggered by set()
  // alone would have logged True.
  EXPECT_EQ(s.run("import threading\n"
                  "e = threading.Event()\n"
                  "log = []\n"
                  "def waiter():\n"
                  "    log.append(e.wait(0.3))\n"
                  "def flicker():\n"
                  "    e.set()\n"
                  "    e.clear()\n"
                  "w = threading.Thread(target=waiter)\n"
                  "w.start()\n"
                  "w.join(0)\n"
                  "threading.Thread(target=flicker).start()\n"
                  "w.join()\n"
                  "print(log)\n"),
            "[False]\n");
}

TEST(VmTasks, MainProgramWaitsWithoutTasksEndAfterOneIdleStep) {
  Script s;
  // No timeout is given and no task exists that could set the event. The wait must give up with
  // False, as it would otherwise idle forever.
  EXPECT_EQ(s.run("import threading\n"
                  "print(threading.Event().wait())\n"),
            "False\n");
  EXPECT_GT(s.clock->slept_ns(), 0u);
  // Above zero and at most 10 ms together mean that the main program did idle, but for no longer
  // than one step.
  EXPECT_LE(s.clock->slept_ns(), 10'000'000u);

  // A lock the main program holds itself: nobody is left to release it.
  Script lock;
  EXPECT_EQ(lock.run("import threading\n"
                     "l = threading.Lock()\n"
                     "l.acquire()\n"
                     "print(l.acquire())\n"),
            "False\n");
  EXPECT_LE(lock.clock->slept_ns(), 10'000'000u);
}

TEST(VmTasks, ParkedLockAcquireIsRewrittenWhenTheTaskResumes) {
  Script s;
  // The main program holds the lock while both tasks ask for it, and its sleep(0.3) gives them
  // time to run. The timed acquire gives up at 0.1 s and logs False first, although taker asked
  // earlier. The release at 0.3 s then lets taker resume with True, and its own release leaves the
  // lock free.
  EXPECT_EQ(s.run("import threading\n"
                  "l = threading.Lock()\n"
                  "log = []\n"
                  "def taker():\n"
                  "    log.append(('got', l.acquire()))\n"
                  "    l.release()\n"
                  "def timed():\n"
                  "    log.append(('timed', l.acquire(True, 0.1)))\n"
                  "l.acquire()\n"
                  "a = threading.Thread(target=taker)\n"
                  "b = threading.Thread(target=timed)\n"
                  "a.start()\n"
                  "b.start()\n"
                  "sleep(0.3)\n"
                  "l.release()\n"
                  "a.join()\n"
                  "b.join()\n"
                  "print(log, l.locked())\n"),
            "[('timed', False), ('got', True)] False\n");
}

TEST(VmTasks, JoinTimersAndCancel) {
  struct Case {
    const char* code;
    const char* out;
  };
  // Times are rounded to two decimals and taken from the fake clock, so waits cost no real time. A
  // delay of -5 fires at once, and 1e9 s is cut to 86400 s, the same one-day limit that vm_sleep
  // has. In the last case active_count() is 2 because the main program counts too; it has ident 1
  // and the first thread has ident 2.
  const Case cases[] = {
      // join with a timeout returns while the task still sleeps.
      {"def f():\n    sleep(1)\nt = threading.Thread(target=f)\nt.start()\nt.join(0.1)\n"
       "print(t.is_alive(), round(now() - t0, 2))\nt.join()\nprint(t.is_alive(), round(now() - t0, 2))\n",
       "True 0.1\nFalse 1.0\n"},
      {"t = threading.Timer(0.2, log.append, args=('fired',))\nt.start()\nt.join()\n"
       "print(log, round(now() - t0, 2))\n",
       "['fired'] 0.2\n"},
      {"t = threading.Timer(-5, log.append, args=('now',))\nt.start()\nt.join()\n"
       "print(log, round(now() - t0, 2))\n",
       "['now'] 0.0\n"},
      {"t = threading.Timer(0.2, log.append, args=('never',))\nt.start()\nt.cancel()\nt.join()\n"
       "sleep(0.5)\nprint(log, t.is_alive())\n",
       "[] False\n"},
      {"t = threading.Timer(1e9, log.append, args=('day',))\nt.start()\nt.join()\n"
       "print(log, round(now() - t0))\n",
       "['day'] 86400\n"},
      // A cancel after the timer began does not stop it.
      {"def slow():\n    sleep(0.2)\n    log.append('finished')\n"
       "t = threading.Timer(0, slow)\nt.start()\nt.join(0.1)\nt.cancel()\nt.join()\nprint(log)\n",
       "['finished']\n"},
      {"def who():\n    log.append((threading.get_ident(), threading.current_thread().name,"
       " threading.active_count()))\n"
       "t = threading.Thread(target=who, name='w')\nt.start()\nt.join()\n"
       "print(log, threading.get_ident(), t.ident)\n",
       "[(2, 'w', 2)] 1 2\n"},
  };
  for (const Case& c : cases) {
    Script s;
    // The shared first lines give every case an empty log and a start time t0, and a new Script
    // per case keeps thread idents and the clock from carrying over.
    EXPECT_EQ(s.run(std::string("import threading\nlog = []\nt0 = now()\n") + c.code), c.out) << c.code;
  }
}

TEST(VmTasks, AnExceptionEndsItsOwnTaskOnly) {
  Script s;
  // The expected text has no "error: " part, which run() would append if the exception reached the
  // main program or the background work. Joining the failed thread returns normally, and good
  // still gets its turn.
  EXPECT_EQ(s.run("import threading\n"
                  "log = []\n"
                  "def bad():\n"
                  "    log.append('bad')\n"
                  "    1 / 0\n"
                  "def good():\n"
                  "    log.append('good')\n"
                  "a = threading.Thread(target=bad, name='boom')\n"
                  "b = threading.Thread(target=good)\n"
                  "a.start()\n"
                  "b.start()\n"
                  "a.join()\n"
                  "b.join()\n"
                  "print(log, a.is_alive())\n"),
            "['bad', 'good'] False\n");
  // The exception is kept here for the host, with the thread's name and the place where it was
  // raised.
  ASSERT_EQ(s.m.task_failures.size(), 1u);
  const TaskFailure& f = s.m.task_failures[0];
  EXPECT_EQ(f.kind, "ZeroDivisionError");
  EXPECT_EQ(f.message, "division by zero");
  EXPECT_EQ(f.task_name, "boom");
  EXPECT_EQ(f.location.module, s.module);
  // Function 0 is the module body, so any other number places the failure inside a function.
  EXPECT_NE(f.location.function, 0);
  // A pending exception left behind by the failed task would surface in whatever code runs next on
  // this machine.
  EXPECT_FALSE(s.m.has_pending_exception);
}

TEST(VmTasks, ASliceLeavesTheStackAndFramesAsItFoundThem) {
  Script s;
  // The three functions cover three ways to leave a slice: spin runs out of budget, sleepy parks
  // inside a try block with a live local, and bad ends by an exception.
  ASSERT_TRUE(s.load("import threading\n"
                     "def spin():\n"
                     "    k = 0\n"
                     "    while k < 50000:\n"
                     "        k += 1\n"
                     "def sleepy():\n"
                     "    x = [1, 2]\n"
                     "    try:\n"
                     "        sleep(0.01)\n"
                     "        x.append(3)\n"
                     "    finally:\n"
                     "        pass\n"
                     "def bad():\n"
                     "    raise KeyError('k')\n"
                     "for f in (spin, sleepy, bad):\n"
                     "    threading.Thread(target=f).start()\n"));
  // The body starts the threads without joining them, so they are still queued when it returns and
  // the test can run them slice by slice.
  ASSERT_TRUE(run_module(s.m, s.module));
  // Slots of an outer program below the slices: they must survive untouched.
  const Value kept = heap_new_str(s.m.heap, "kept");
  // One word is pushed as an owned value and the next as a plain number that is not owned, so both
  // kinds lie beneath the slices.
  ASSERT_TRUE(push_owned(s.m, kept));
  ASSERT_TRUE(push_value(s.m, 7, false));
  const uint64_t top = s.m.top;
  const size_t frames = s.m.frames.size();
  int slices = 0;
  while (!s.m.run_queue.empty()) {
    // A false result means that no task was ready to run, which happens while sleepy is parked.
    // The clock then has to be moved by hand, or the loop would never end; 10 ms is just the
    // length of that sleep.
    if (!run_next_task(s.m)) s.clock->advance_ns(10'000'000);
    else ++slices;
    ASSERT_EQ(s.m.top, top);
    ASSERT_EQ(s.m.frames.size(), frames);
  }
  // At the rate of the alternation test, where 4500 rounds take about 2.5 slices, 50000 rounds
  // take about 28. More than four slices thus proves that spin was interrupted repeatedly.
  EXPECT_GT(slices, 4);
  EXPECT_EQ(s.m.stack_words[top - 1], 7u);
  EXPECT_EQ(s.m.stack_words[top - 2], kept.bits);
  // The task that failed counts as finished too, so there are three ids but one failure.
  EXPECT_EQ(s.m.finished_task_ids.size(), 3u);
  ASSERT_EQ(s.m.task_failures.size(), 1u);
  EXPECT_EQ(s.m.task_failures[0].kind, "KeyError");
  truncate_stack(s.m, top - 2);
}

TEST(VmTasks, HostCancelEndsWaitsAndSlices) {
  // A main program waiting on a sleeping task.
  Script waiting;
  ASSERT_TRUE(waiting.load("import threading\n"
                           "def f():\n"
                           "    sleep(100)\n"
                           "t = threading.Thread(target=f)\n"
                           "t.start()\n"
                           "t.join()\n"));
  // The flag is raised before the body runs, so the join on a 100 s sleeper has to notice it
  // within its first idle step. The sleeper itself is left over and is dropped by the Script
  // destructor.
  waiting.m.cancel_flag->store(true);
  auto r = run_module(waiting.m, waiting.module);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind + ": " + r.error().message, "SystemExit: host cancelled");
  EXPECT_LE(waiting.clock->slept_ns(), 10'000'000u);

  // A spinning task: its slice ends with SystemExit that no except clause catches.
  Script spinning;
  // The try block sits inside the endless loop, so a cancel that script code could catch would be
  // swallowed and the task would spin on.
  ASSERT_TRUE(spinning.load("import threading\n"
                            "def spin():\n"
                            "    while True:\n"
                            "        try:\n"
                            "            pass\n"
                            "        except BaseException:\n"
                            "            pass\n"
                            "threading.Thread(target=spin).start()\n"));
  ASSERT_TRUE(run_module(spinning.m, spinning.module));
  ASSERT_TRUE(run_next_task(spinning.m));
  // The first slice used up its budget and the task went back into the queue. Raising the flag now
  // tests a cancel that arrives between two slices.
  ASSERT_EQ(spinning.m.run_queue.size(), 1u);
  spinning.m.cancel_flag->store(true);
  // The result is still true because a slice did run; the cancel shows up as a task failure and an
  // empty queue, not as a failed call.
  ASSERT_TRUE(run_next_task(spinning.m));
  EXPECT_TRUE(spinning.m.run_queue.empty());
  ASSERT_EQ(spinning.m.task_failures.size(), 1u);
  EXPECT_EQ(spinning.m.task_failures[0].kind + ": " + spinning.m.task_failures[0].message,
            "SystemExit: host cancelled");
}

TEST(VmTasks, UiCallsRunInOrderOutsideAnyTask) {
  Script s;
  ASSERT_TRUE(s.load("import threading\n"
                     "def show(x):\n"
                     "    print('ui', x, threading.current_thread().name)\n"
                     "def worker():\n"
                     "    ui(show, 'from task')\n"
                     "print(ui(show, 1))\n"
                     "ui(show, 2)\n"
                     "threading.Thread(target=worker).start()\n"
                     "print('body done')\n"));
  ASSERT_TRUE(run_module(s.m, s.module));
  // ui() returns None at once and only queues its call, so none of the show lines may appear
  // before the body has ended.
  EXPECT_EQ(s.host->out, "None\nbody done\n");
  // Work is already waiting, so the next wake time is the present moment and a host that sleeps
  // until then does not delay it.
  EXPECT_EQ(next_wake_time(s.m), s.clock->now_ns());
  ASSERT_TRUE(run_background_work(s.m));
  // The worker's call comes last because it is queued only when the worker runs. It still reports
  // MainThread, which shows that it did not run as part of the worker's task.
  EXPECT_EQ(s.host->out, "None\nbody done\nui 1 MainThread\nui 2 MainThread\nui from task MainThread\n");
}

TEST(VmTasks, ThreadAndTvErrors) {
  struct Case {
    const char* code;
    const char* out;
  };
  // A NaN timeout is refused by the threading calls, although vm_sleep takes NaN as no wait. Bad
  // kwargs are refused when a Thread is built, while a Timer accepts them at that point and can
  // still be cancelled.
  const Case cases[] = {
      {"threading.Thread(kwargs=[1])", "TypeError kwargs 要是 dict"},
      {"threading.Timer(1, print, kwargs=[1]).cancel(); print('ok')", "ok"},
      {"threading.Lock().acquire(True, float('nan'))", "ValueError Invalid value NaN (not a number)"},
      {"threading.Event().wait(float('nan'))", "ValueError Invalid value NaN (not a number)"},
      {"threading.Timer(float('nan'), print)", "ValueError Invalid value NaN (not a number)"},
      {"t = threading.Thread(target=print)\nt.start()\nt.join(float('nan'))",
       "ValueError Invalid value NaN (not a number)"},
      {"threading.Lock().acquire(True, 'x')", "TypeError"},
      {"bare_start_thread()", "TypeError tv.start_thread() 要一个函数"},
      {"bare_ui()", "TypeError tv.ui() 要一个函数"},
      {"t = start_thread(print, 'bg')\nprint(repr(t))", "<Thread(Thread-1, started daemon)>"},
  };
  for (const Case& c : cases) {
    Script s;
    // The case is placed inside a try block, so each newline in it is followed by four more
    // spaces; without them a case of several lines would not compile.
    const std::string code = std::string("import threading\ntry:\n") + "    " +
                             [&] {
                               std::string body = c.code, out;
                               for (char ch : body) {
                                 out += ch;
                                 if (ch == '\n') out += "    ";
                               }
                               return out;
                             }() +
                             "\nexcept Exception as e:\n    print(type(e).__name__, e)\n";
    std::string out = s.run(code);
    // Just the start of the output is compared. A bare "TypeError" leaves the message open, and
    // the last case prints "bg" from its background thread after the expected text.
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << c.code << "\n" << out;
  }
}

}  // namespace
}  // namespace vm_tasks_test
