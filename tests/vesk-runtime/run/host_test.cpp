// The choice of the script host, the pipe threads of a child host, the bounded outbox, and
// ending a child's whole process group.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "events.h"
#include "platform-process/child_process.h"
#include "vesk-runtime/script_host.h"

using namespace vesk_runtime;

namespace {

// Whether a live (not yet ended) process is left in the group; ended ones may wait as zombies
// for a reaper the test does not control.
bool group_has_live_member(pid_t group) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

TEST(HostChoice, KindTable) {
  struct Case {
    const char* sub;
    const char* python;
    bool in_child, cpython, bundle;
    HostKind kind;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, false, false, HostKind::InProcess},
      {"", nullptr, false, false, false, HostKind::InProcess},
      {"", nullptr, true, false, false, HostKind::ChildRuntime},  // empty: the run's default
      {nullptr, nullptr, true, false, false, HostKind::ChildRuntime},
      {"0", nullptr, true, false, false, HostKind::InProcess},
      {"00", nullptr, false, false, false, HostKind::ChildRuntime},
      {"false", nullptr, false, false, false, HostKind::ChildRuntime},
      {"1", nullptr, false, false, false, HostKind::ChildRuntime},
      {nullptr, "", false, false, false, HostKind::InProcess},  // empty TOLVA_PYTHON is unset
      {nullptr, "/usr/bin/python3", false, false, false, HostKind::PythonFromEnvironment},
      {"0", "/usr/bin/python3", false, false, false, HostKind::PythonFromEnvironment},
      // A bundle whose engine is not CPython ignores TOLVA_PYTHON.
      {nullptr, "/usr/bin/python3", false, false, true, HostKind::InProcess},
      {"1", "/usr/bin/python3", false, false, true, HostKind::ChildRuntime},
      {nullptr, "/usr/bin/python3", false, true, true, HostKind::PythonFromEnvironment},
      {nullptr, nullptr, false, true, false, HostKind::PythonDiscovered},
      {nullptr, nullptr, false, true, true, HostKind::PythonDiscovered},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_host_kind({c.sub, c.python, c.in_child, c.cpython, c.bundle}), c.kind)
        << (c.sub ? c.sub : "unset") << " " << (c.python ? c.python : "unset") << " " << c.in_child << c.cpython
        << c.bundle;
}

TEST(HostOutbox, ChildOutboxHoldsAtMost1024) {
  BoundedOutbox outbox;
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(outbox.send(Json(i)));
  EXPECT_FALSE(outbox.send(Json(1024)));
  EXPECT_EQ(outbox.receive(), Json(0));
  EXPECT_TRUE(outbox.send(Json(1024)));
  outbox.close();
  EXPECT_FALSE(outbox.send(Json(0)));
  int left = 0;
  while (outbox.receive()) ++left;
  EXPECT_EQ(left, 1024);
}

TEST(HostPipes, AChildThatExitsAtOnce) {
  platform_process::SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "printf 'first\\r\\nsecond\\n' >&2; echo plain words; echo '{\"kind\":\"ready\"}'; exit 0"};
  auto child = platform_process::spawn_child(spec);
  ASSERT_TRUE(child) << child.error();
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto state = std::make_shared<BodyLoopState>();
  auto outbox = std::make_shared<BoundedOutbox>();
  start_host_pipe_threads(child->take_stdin(), child->take_stdout(), child->take_stderr(), outbox,
                          BodyEventProxy(state, queue));
  std::vector<Json> stderr_lines, messages;
  int ended = 0;
  while (!ended) {
    auto e = project_run_test::next_event(*queue);
    ASSERT_TRUE(e) << "no host-ended event";
    if (std::holds_alternative<body_event::HostEnded>(*e)) {
      ++ended;
    } else if (auto* m = std::get_if<body_event::FromHost>(&*e)) {
      (m->message.value("kind", "") == "output" ? stderr_lines : messages).push_back(m->message);
    }
  }
  EXPECT_EQ(child->wait(), 0);
  ASSERT_EQ(stderr_lines.size(), 2u);
  EXPECT_EQ(stderr_lines[0].dump(), R"({"kind":"output","stream":"stderr","text":"first\n"})");
  EXPECT_EQ(stderr_lines[1]["text"], "second\n");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].dump(), R"({"kind":"raw","text":"plain words"})");
  EXPECT_EQ(messages[1].dump(), R"({"kind":"ready"})");
  // The writer ends quietly once the outbox closes: nothing was written, so no second end.
  outbox->close();
  EXPECT_EQ(vesk_runtime::body_event_take(*queue), nullptr);
}

TEST(ChildProcess, EndingTheGroupTakesItsGrandchildren) {
  platform_process::SpawnSpec spec;
  spec.program = "tests/fixtures/run/stubborn_host.sh";
  auto child = platform_process::spawn_child(spec);
  ASSERT_TRUE(child) << child.error();
  EXPECT_FALSE(child->wait_for(std::chrono::milliseconds(50), std::chrono::milliseconds(10)));
  const pid_t group = child->pid();
  child->end_group();
  EXPECT_EQ(child->wait(), 128 + SIGKILL);  // it ignored SIGTERM
  // The group is gone once its last member is: poll for it instead of sleeping a fixed time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (group_has_live_member(group) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(group_has_live_member(group));

  spec.program = "/nonexistent/host";
  auto missing = platform_process::spawn_child(spec);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}
