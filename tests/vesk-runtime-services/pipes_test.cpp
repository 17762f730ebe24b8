// The pipe threads over a real `sh -c` child: line framing of both streams, the error stream
// complete before the host's end, the writer's end when the child stops reading, and the cut of
// an over-long line.
#include <signal.h>
#include <unistd.h>

#include "platform-process/child_process.h"
#include "services_fixture.h"
#include "vesk-runtime/script_host.h"

namespace vesk_runtime {
namespace {

using body_services_test::next_event;

struct Child {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::shared_ptr<BodyLoopState> state = std::make_shared<BodyLoopState>();
  std::shared_ptr<BoundedOutbox> outbox = std::make_shared<BoundedOutbox>();
  std::optional<platform_process::ChildProcess> process;

  explicit Child(const std::string& script) {
    platform_process::SpawnSpec spec;
    spec.program = "/bin/sh";
    spec.args = {"-c", script};
    auto child = platform_process::spawn_child(spec);
    EXPECT_TRUE(child) << child.error();
    if (!child) return;
    start_host_pipe_threads(child->take_stdin(), child->take_stdout(), child->take_stderr(), outbox,
                            BodyEventProxy(state, queue));
    process.emplace(std::move(*child));
  }
  ~Child() {
    outbox->close();
    if (process) (void)process->wait();
  }

  // Every event up to and including the first host end: host messages as they are, the end as
  // {"ended":true}.
  std::vector<Json> until_ended() {
    std::vector<Json> out;
    for (;;) {
      auto e = next_event(*queue);
      EXPECT_TRUE(e) << "no host-ended event";
      if (!e) return out;
      if (std::holds_alternative<body_event::HostEnded>(*e)) {
        out.push_back(Json{{"ended", true}});
        return out;
      }
      out.push_back(std::get<body_event::FromHost>(*e).message);
    }
  }
};

std::vector<std::string> dumps(const std::vector<Json>& v) {
  std::vector<std::string> out;
  for (const Json& j : v) out.push_back(j.dump());
  return out;
}

TEST(Pipes, LinesOfBothStreamsBecomeMessages) {
  struct Case {
    const char* script;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"printf 'hello\\n'", {R"({"kind":"raw","text":"hello"})", R"({"ended":true})"}},
      {R"(printf '{"kind":"ready"}\r\n')", {R"({"kind":"ready"})", R"({"ended":true})"}},
      {"printf 'a\\r\\r\\n'", {R"({"kind":"raw","text":"a\r"})", R"({"ended":true})"}},
      {"printf 'first\\nlast'", {R"({"kind":"raw","text":"first"})", R"({"kind":"raw","text":"last"})",
                                 R"({"ended":true})"}},
      {"printf '\\n'", {R"({"kind":"raw","text":""})", R"({"ended":true})"}},
      {"printf '\\n' >&2", {R"({"kind":"output","stream":"stderr","text":"\n"})", R"({"ended":true})"}},
      {"printf 'oops\\r\\n' >&2", {R"({"kind":"output","stream":"stderr","text":"oops\n"})", R"({"ended":true})"}},
      {"printf 'p\\n'; printf 'x\\n' >&2; printf 'q'",
       {R"({"kind":"raw","text":"p"})", R"({"kind":"output","stream":"stderr","text":"x\n"})",
        R"({"kind":"raw","text":"q"})", R"({"ended":true})"}},
      {"printf '12\\n'", {"12", R"({"ended":true})"}},  // a line that is JSON is the message as it is
  };
  for (const Case& c : cases) {
    Child child(c.script);
    std::vector<std::string> got = dumps(child.until_ended());
    if (std::string(c.script).find(">&2; printf 'q'") != std::string::npos) {
      // Lines of the two streams interleave in the order their threads post them.
      std::sort(got.begin(), got.end() - 1);
      std::vector<std::string> want = c.expected;
      std::sort(want.begin(), want.end() - 1);
      EXPECT_EQ(got, want) << c.script;
    } else {
      EXPECT_EQ(got, c.expected) << c.script;
    }
  }
}

TEST(Pipes, ErrorTextWrittenJustBeforeExitAllArrivesBeforeTheEnd) {
  Child child("i=0; while [ $i -lt 300 ]; do echo \"line $i\" >&2; i=$((i+1)); done; exit 3");
  std::vector<Json> events = child.until_ended();
  ASSERT_EQ(events.size(), 301u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(events[i]["text"], "line " + std::to_string(i) + "\n");
  EXPECT_TRUE(events.back().contains("ended"));
  EXPECT_EQ(child.process->wait(), 3);
}

TEST(Pipes, WriterEndsTheHostWhenTheChildStopsReading) {
  ::signal(SIGPIPE, SIG_IGN);  // as the runtime does: a departed reader is a failed write
  Child child("read line; echo \"$line\"");
  ASSERT_TRUE(child.outbox->send(Json{{"kind", "ping"}, {"text", "温度"}}));
  auto echoed = next_event(*child.queue);
  ASSERT_TRUE(echoed);
  EXPECT_EQ(std::get<body_event::FromHost>(*echoed).message.dump(), R"({"kind":"ping","text":"温度"})");
  // The output reader's end comes once the child has exited; then its input is surely closed.
  auto ended = next_event(*child.queue);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(std::holds_alternative<body_event::HostEnded>(*ended));
  ASSERT_TRUE(child.outbox->send(Json{{"kind", "late"}}));
  auto second = next_event(*child.queue);
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<body_event::HostEnded>(*second));
  EXPECT_FALSE(child.outbox->send(Json{{"kind", "after"}}));  // the writer has closed the outbox
}

TEST(Pipes, OverLongLineIsCutAtItsLimitAndTheRestDropped) {
  // 22 bytes, then "é" (two bytes), the rest of that line, then a normal line. A cut inside
  // "é" ends the line before it; a cut just after it keeps it.
  const std::string text = std::string(22, 'a') + "é" + std::string(40, 'b') + "\nnext\n";
  for (const auto& [limit, head] : {std::pair<size_t, std::string>{23, std::string(22, 'a')},
                                    std::pair<size_t, std::string>{24, std::string(22, 'a') + "é"}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&, fd = fds[1]] {
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    });
    HostLineReader reader(fds[0], limit);
    std::string line;
    EXPECT_EQ(reader.read_line(line), HostLineReader::Status::Cut);
    EXPECT_EQ(line, head);
    EXPECT_EQ(reader.read_line(line), HostLineReader::Status::Line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(reader.read_line(line), HostLineReader::Status::End);
    writer.join();
    ::close(fds[0]);
  }
}

}  // namespace
}  // namespace vesk_runtime
