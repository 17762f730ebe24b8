// Host requests and the link's receive step against an in-process peer: which replies answer,
// what failures say, what is kept for later and when the link counts as gone.
#include "vorara-max/host/host_request.h"

#include <gtest/gtest.h>

#include <thread>

#include "peer.h"

namespace {

using host_link_test::Peer;
using vorara_max::host_request;
using vorara_max::Json;

// The replies are queued before the request is made, so host_request has to pass over six misfits
// to reach its own. The returned text tells which reply was taken: "stale" would mean the id was
// not compared, "float id" that 5.0 was taken for 5. The array holds a fitting reply but is no
// object itself, and it is skipped too.
TEST(HostRequest, OnlyItsOwnIdAsAJsonIntegerAnswers) {
  Peer peer;
  peer.link->request_counter = 4;  // this request is 5
  peer.send(R"({"kind":"reply","id":4,"ok":true,"value":"stale"})");
  peer.send(R"({"kind":"reply","id":5.0,"ok":true,"value":"float id"})");
  peer.send(R"({"kind":"reply","id":"5","ok":true,"value":"text id"})");
  peer.send(R"({"kind":"reply","id":-5,"ok":true,"value":"negative id"})");
  peer.send(R"({"kind":"reply","ok":true,"value":"no id"})");
  peer.send(R"([{"kind":"reply","id":5,"ok":true}])");
  peer.send(R"({"kind":"reply","id":5,"ok":true,"value":"mine"})");
  auto r = host_request(*peer.link, "get", nullptr);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "mine");
}

// Each case gets a fresh Peer, whose first request has id 1, so that the id spliced in below fits.
TEST(HostRequest, ReplyOutcomes) {
  struct Case {
    const char* reply_fields;
    const char* value;  // null: an error
    const char* error;
  };
  // Success takes a JSON true in "ok": the text "true", the number 1 and a missing field are
  // refusals. A success without "value" gives null. A "denied" of true turns RuntimeError into
  // PermissionError, while "yes" does not, and an "error" that is no string, such as 7, gives way
  // to the default text.
  const Case cases[] = {
      {R"("ok":true)", "null", nullptr},
      {R"("ok":true,"value":{"a":[1]})", R"({"a":[1]})", nullptr},
      {R"("ok":"true","value":1)", nullptr, "RuntimeError: 运行时拒绝了请求"},
      {R"("ok":1,"value":1)", nullptr, "RuntimeError: 运行时拒绝了请求"},
      {R"("value":1)", nullptr, "RuntimeError: 运行时拒绝了请求"},
      {R"("ok":false,"denied":true)", nullptr, "PermissionError: 运行时拒绝了请求"},
      {R"("ok":false,"denied":true,"error":"不许")", nullptr, "PermissionError: 不许"},
      {R"("ok":false,"error":"x")", nullptr, "RuntimeError: x"},
      {R"("ok":false,"denied":"yes","error":7)", nullptr, "RuntimeError: 运行时拒绝了请求"},
  };
  for (const Case& c : cases) {
    Peer peer;
    // The fields are spliced in behind a fixed head: the first case becomes
    // {"kind":"reply","id":1,"ok":true}.
    peer.to_host.send(Json::parse(std::string(R"({"kind":"reply","id":1,)") + c.reply_fields + "}"));
    auto r = host_request(*peer.link, "op", nullptr);
    if (c.value) {
      ASSERT_TRUE(r) << c.reply_fields << ": " << r.error();
      EXPECT_EQ(*r, Json::parse(c.value)) << c.reply_fields;
    } else {
      ASSERT_FALSE(r) << c.reply_fields;
      EXPECT_EQ(r.error(), c.error) << c.reply_fields;
    }
  }
}

TEST(HostRequest, MessageFrameAndIds) {
  Peer peer;
  peer.send(R"({"kind":"reply","id":1,"ok":true})");
  peer.send(R"({"kind":"reply","id":2,"ok":true})");
  ASSERT_TRUE(host_request(*peer.link, "show_form", Json::parse(R"({"id":99,"form":"Main"})")));
  // Set between the two requests, so the first message goes out without "ai_call" and the second
  // carries it last.
  peer.link->ai_call = Json::parse(R"({"call":"c1"})");
  ASSERT_TRUE(host_request(*peer.link, "get", nullptr));
  auto sent = peer.messages();
  ASSERT_EQ(sent.size(), 2u);
  // The caller's own keys come first; an "id" of its own is overwritten in place.
  EXPECT_EQ(vorara_max::compact_json(sent[0]), R"({"id":1,"form":"Main","kind":"call","op":"show_form"})");
  // The compact text of a signed and an unsigned 1 is the same, so the number kind needs a check
  // of its own.
  EXPECT_TRUE(sent[0]["id"].is_number_unsigned());
  EXPECT_EQ(vorara_max::compact_json(sent[1]), R"({"kind":"call","op":"get","id":2,"ai_call":{"call":"c1"}})");
}

// While host_request waits for its reply, events are kept for next_event. A debugger request goes
// to debug_queue and leaves a placeholder event in its place, so its position among the events is
// not lost. The "mystery" message is dropped, and the second reply to id 1 never surfaces as an
// event.
TEST(HostRequest, EventsAndDebuggerRequestsWaitInArrivalOrder) {
  Peer peer;
  peer.send(R"({"kind":"event","type":"ui","form":"Main","event":"on_a"})");
  peer.send(R"({"kind":"debug","seq":1,"command":"pause"})");
  peer.send(R"({"kind":"mystery"})");
  peer.send(R"({"kind":"event","type":"ui","form":"Main","event":"on_b"})");
  peer.send(R"({"kind":"reply","id":1,"ok":true,"value":3})");
  peer.send(R"({"kind":"reply","id":1,"ok":true,"value":"late duplicate"})");
  peer.send(R"({"kind":"event","type":"ui","form":"Main","event":"on_c"})");
  auto r = host_request(*peer.link, "get", nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 3);
  ASSERT_EQ(peer.link->debug_queue.size(), 1u);
  EXPECT_EQ(peer.link->debug_queue.front()["seq"], 1);
  const char* expected[] = {"on_a", nullptr, "on_b", "on_c"};  // null: the debugger placeholder
  for (const char* name : expected) {
    auto e = vorara_max::next_event(*peer.link);
    ASSERT_TRUE(e);
    if (name) {
      EXPECT_EQ((*e)["event"], name);
    } else {
      EXPECT_EQ(*e, Json::parse(R"({"kind":"event","type":"debug"})"));
    }
  }
  // With the sender gone and the kept events used up, next_event comes back empty instead of
  // waiting.
  peer.to_host.reset();
  EXPECT_FALSE(vorara_max::next_event(*peer.link));
}

TEST(HostRequest, LostLinkAndCancelFlag) {
  {
    Peer peer;
    peer.to_host.reset();
    auto r = host_request(*peer.link, "show_form", nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "运行时已断开连接");
    EXPECT_TRUE(peer.link->closed);
  }
  {
    // A set cancel flag reads as disconnected even with messages queued.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    Peer peer(cancel);
    peer.send(R"({"kind":"reply","id":1,"ok":true})");
    auto got = vorara_max::receive_message(*peer.link);
    EXPECT_EQ(got.status, vorara_max::ReceiveStatus::Disconnected);
    EXPECT_TRUE(peer.link->closed);
    EXPECT_FALSE(host_request(*peer.link, "get", nullptr));
  }
  {
    // Cancelled while the message was on its way: it is dropped.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    Peer peer(cancel);
    // The flag is set before the message is sent, so whoever receives the message can already see
    // the cancel. The delay makes it likely that host_request is waiting by then, but the expected
    // error is the same if it starts later.
    std::thread runtime([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      cancel->store(true);
      peer.send(R"({"kind":"reply","id":1,"ok":true})");
    });
    auto r = host_request(*peer.link, "get", nullptr);
    // Joined before the assertion, because a failing ASSERT returns at once and destroying a
    // joinable std::thread ends the process.
    runtime.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "运行时已断开连接");
  }
}

// "YQ" lacks its padding and fails, while "aGk=" decodes to the bytes 104 and 105. The failed
// conversion has still used up reply 1, so the second call goes out as id 2 and finds its own
// reply.
TEST(HostRequest, ReplyValueConversion) {
  Peer peer;
  peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"$bytes":"YQ"}})");
  peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"$bytes":"aGk="}})");
  auto bad = vorara_max::host_request_value(*peer.link, "bundle_file", nullptr);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "ValueError: \"$bytes\" 不是有效的 base64：Incorrect padding");
  auto good = vorara_max::host_request_value(*peer.link, "bundle_file", nullptr);
  ASSERT_TRUE(good);
  EXPECT_EQ(std::get<vorara_max::HostValue::Bytes>(good->v).data, (std::vector<uint8_t>{104, 105}));
}

TEST(HostLink, RefusingCallbackClosesAndTimedReceiveTimesOut) {
  // The sink returns false for each message it gets, which is how a callback refuses. The message
  // is recorded all the same.
  Peer peer(nullptr, /*accept=*/false);
  vorara_max::send_host_message(*peer.link, Json::parse(R"({"kind":"exit"})"));
  EXPECT_TRUE(peer.link->closed);
  auto start = std::chrono::steady_clock::now();
  // Closing by refusal does not cut the inbound side: the peer's sender is still alive, so the
  // wait runs its full 30 ms and ends as TimedOut, not Disconnected.
  auto got = vorara_max::receive_message(*peer.link, std::chrono::milliseconds(30));
  EXPECT_EQ(got.status, vorara_max::ReceiveStatus::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // A limit too far away to represent waits without one.
  peer.send(R"({"kind":"event","type":"quit"})");
  // Adding this limit to the current time would overflow the clock's range. The event is queued
  // beforehand, so the unlimited wait has something to return.
  got = vorara_max::receive_message(*peer.link, std::chrono::nanoseconds::max());
  EXPECT_EQ(got.status, vorara_max::ReceiveStatus::Message);
}

}  // namespace
