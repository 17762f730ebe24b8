// The session frame in process: "ready", the first event, the interim loop and "exit" on
// every path, on the "vorara-host" thread.
#include "vorara-max/host/session.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <future>

#include "peer.h"
#include "vorara-max/host/starters.h"

namespace {

using vorara_max::Json;

struct Run {
  std::vector<Json> sent;
  int status;
};

// Runs the session on the calling thread. The inputs are queued and the sender is dropped
// beforehand, so a session that reads past the last input finds the link disconnected instead of
// waiting forever.
Run run_session(std::vector<const char*> inputs, bool cancelled = false) {
  host_link_test::Peer peer(cancelled ? std::make_shared<std::atomic<bool>>(true) : nullptr);
  for (const char* m : inputs) peer.send(m);
  peer.to_host.reset();
  int status = vorara_max::host_session_run(peer.link, peer.link->cancel, std::nullopt);
  return {peer.messages(), status};
}

// A message without "kind" shows up as an empty string, so it still spoils the comparison.
std::vector<std::string> kinds(const std::vector<Json>& sent) {
  std::vector<std::string> out;
  for (const Json& m : sent) out.push_back(m.value("kind", ""));
  return out;
}

using Kinds = std::vector<std::string>;

// A project held in the overlay, and the runtime's answers to "create_form" and "show_form".
constexpr const char* kProject =
    R"({"kind":"event","type":"project","paths":["p"],"startup":"s.py","overlay":{)"
    R"("s.py":"from main_form import MainForm\napp = Application()\nf = MainForm()\napp.run(f)\n",)"
    R"("p/main_form.py":"class MainForm(Form):\n    pass\n"}})";
// The ids fit a session whose first request is "create_form" and whose second is "show_form". A
// further request sent ahead of these would shift the ids and leave both replies unmatched.
constexpr const char* kCreated = R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form"}})";
constexpr const char* kShown = R"({"kind":"reply","id":2,"ok":true})";

TEST(HostSession, ReadyFirstAndExitLastOnEveryPath) {
  auto r = run_session({});
  EXPECT_EQ(kinds(r.sent), (Kinds{"ready", "exit"}));
  EXPECT_EQ(r.status, 0);
  // rfind with start 0 can match at the very beginning alone, which makes this a prefix test. The
  // rest of the path depends on where the test runs, so it stops at the leading slash.
  EXPECT_EQ(vorara_max::compact_json(r.sent[0]).rfind(R"({"kind":"ready","version":"VoraRa Dez 0.2","implementation":"vorara","executable":"/)", 0), 0u);
  EXPECT_EQ(r.sent[0]["init_us"], 0);

  // The debugger request does not count as the first event: the report quotes the ui event behind
  // it. It gets no debug_reply either, because the session ends before its loop starts.
  r = run_session({R"({"kind":"debug","seq":1})", R"({"kind":"event","type":"ui","form":"Main"})"});
  EXPECT_EQ(kinds(r.sent), (Kinds{"ready", "output", "exit"}));
  EXPECT_EQ(r.sent[1]["text"], "宿主收到的第一条不是工程信息：{\"kind\":\"event\",\"type\":\"ui\",\"form\":\"Main\"}\n");
  EXPECT_EQ(r.status, 1);
}

// While the runtime is stopping the host, a refused first event is not reported.
TEST(HostSession, CancelledHostSendsOnlyReadyAndExit) {
  auto r = run_session({R"({"kind":"event","type":"ui"})"}, /*cancelled=*/true);
  EXPECT_EQ(kinds(r.sent), (Kinds{"ready", "exit"}));
  // The same kind of first event gives status 1 when the host is not cancelled.
  EXPECT_EQ(r.status, 0);
}

TEST(HostSession, InterimLoopAnswersTheDebuggerAndStopsAtQuit) {
  // The first pause arrives before the project, yet its answer comes after both calls, since the
  // loop that answers it starts once the form is shown. The ui event produces no message here.
  // "stepIn" has no "seq" and is answered with 0, and the pause behind "quit" gets no answer.
  auto r = run_session({
      R"({"kind":"debug","seq":1,"command":"pause"})",
      kProject,
      kCreated,
      kShown,
      R"({"kind":"event","type":"ui","form":"Main"})",
      R"({"kind":"debug","command":"stepIn"})",
      R"({"kind":"event","type":"quit"})",
      R"({"kind":"debug","seq":3,"command":"pause"})",
  });
  EXPECT_EQ(kinds(r.sent), (Kinds{"ready", "call", "call", "debug_reply", "debug_reply", "exit"}));
  EXPECT_EQ(vorara_max::compact_json(r.sent[3]),
            R"({"ok":true,"kind":"debug_reply","seq":1,"command":"pause"})");
  EXPECT_EQ(vorara_max::compact_json(r.sent[4]),
            R"({"ok":false,"error":"当前没有暂停","kind":"debug_reply","seq":0,"command":"stepIn"})");
  EXPECT_EQ(r.status, 0);
}

TEST(InProcessHost, RunsOnItsNamedThreadAndReportsCompletion) {
  auto [tx, rx] = vorara_max::make_channel<Json>();
  auto sent = std::make_shared<std::vector<Json>>();
  auto mutex = std::make_shared<std::mutex>();
  auto thread_name = std::make_shared<std::string>();
  // Fulfilled by on_finished, so the wait below returns only if that callback runs. The promise is
  // captured by reference and outlives the host thread, which is joined first.
  std::promise<void> finished;
  vorara_max::InProcessHostStart start;
  // The sink is called on the host's thread, so asking for the current thread's name gives the
  // name the host runs under. The shared pointers are captured by value, which keeps the records
  // alive for as long as the sink exists.
  start.sink = [=](Json m) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(*mutex);
    *thread_name = name;
    sent->push_back(std::move(m));
    return true;
  };
  start.inbound = std::move(rx);
  start.cancel = std::make_shared<std::atomic<bool>>(false);
  start.working_directory = "/tmp";
  start.on_finished = [&] { finished.set_value(); };
  std::thread host = vorara_max::start_in_process_host(std::move(start));
  for (const char* m : {kProject, kCreated, kShown, R"({"kind":"event","type":"quit"})"}) tx.send(Json::parse(m));
  finished.get_future().wait();
  host.join();
  std::lock_guard lock(*mutex);
  EXPECT_EQ(kinds(*sent), (Kinds{"ready", "call", "call", "exit"}));
  EXPECT_EQ(*thread_name, "vorara-host");
  // The session dropped its end of the channel.
  EXPECT_FALSE(tx.send(Json(1)));
}

TEST(InProcessHost, CancelFlagStopsTheLoop) {
  auto [tx, rx] = vorara_max::make_channel<Json>();
  auto sent = std::make_shared<std::vector<Json>>();
  auto mutex = std::make_shared<std::mutex>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  vorara_max::InProcessHostStart start;
  start.sink = [=](Json m) {
    std::lock_guard lock(*mutex);
    sent->push_back(std::move(m));
    return true;
  };
  start.inbound = std::move(rx);
  start.cancel = cancel;
  std::thread host = vorara_max::start_in_process_host(std::move(start));
  for (const char* m : {kProject, kCreated, kShown}) tx.send(Json::parse(m));
  // Cancelled once the form is shown, while the loop waits.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(*mutex);
      // "ready" and the two calls make three messages. The lock is held for the check alone, so
      // the sink can add messages between rounds; the wait gives up after about 500 * 10 ms.
      if (sent->size() >= 3) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The third message shows that "show_form" was sent, not that its reply has been read. The pause
  // gives the host time to take the reply and wait in its loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cancel->store(true);
  // A cancel that comes while the channel is silent takes effect with the next message.
  tx.send(Json::parse(R"({"kind":"event","type":"ui"})"));
  // tx is still open and no "quit" was sent, so the thread's end must come from the cancel flag.
  host.join();
  std::lock_guard lock(*mutex);
  EXPECT_EQ(kinds(*sent), (Kinds{"ready", "call", "call", "exit"}));
}

}  // namespace
