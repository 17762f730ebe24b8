// Board link frames: the frame layout and its CRC, the reader's resynchronisation on damage,
// routing into the reply and event queues, and link_transact over a scripted transport.
#include <gtest/gtest.h>

#include <deque>

#include "vorara/debug/board.h"
#include "vorara/debug/link.h"

namespace {

using namespace vorara::debug;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes frame(uint8_t kind, const Bytes& payload) { return build_link_frame(kind, payload); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A transport that returns queued chunks (one per read) and answers writes from a script.
struct Scripted final : BoardTransport {
  // Both queues belong to the test and are only borrowed, so it can refill and inspect them after
  // the link has taken over the transport.
  std::deque<Bytes>* reads;
  std::vector<Bytes>* written;
  // Runs inside write, so a scripted answer appears only once the request is out and cannot be
  // mistaken for an old one.
  std::function<void(const Bytes&)> on_write;
  Scripted(std::deque<Bytes>* r, std::vector<Bytes>* w) : reads(r), written(w) {}
  vesk_pal::Status write(std::span<const uint8_t> bytes) override {
    written->emplace_back(bytes.begin(), bytes.end());
    if (on_write) on_write(written->back());
    return {};
  }
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds) override {
    // Zero bytes means that nothing has arrived. The call returns at once and ignores its timeout,
    // so the caller's own deadline has to end the wait.
    if (reads->empty()) return size_t{0};
    Bytes& front = reads->front();
    // A chunk of the single byte 0xEE plays a failing port. It is not removed, so each later read
    // fails as well, and the test using it comes last.
    if (front.size() == 1 && front[0] == 0xEE && buffer.size() > 0) return vesk_pal::fail("串口：读取失败");
    // A chunk larger than the buffer is handed out in pieces, and the remainder stays at the front
    // for the next read.
    const size_t n = std::min(front.size(), buffer.size());
    std::copy(front.begin(), front.begin() + n, buffer.begin());
    front.erase(front.begin(), front.begin() + n);
    if (front.empty()) reads->pop_front();
    return n;
  }
};

TEST(link, FrameLayoutAndCrc) {
  // CRC-16/CCITT-FALSE check value of "123456789".
  const std::string check = "123456789";
  EXPECT_EQ(crc16_ccitt_false(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(check.data()), check.size())),
            0x29B1);
  EXPECT_EQ(frame(1, {}), (Bytes{'V', 'P', 1, 0, 0, 0xAC, 0xFB}));
  const Bytes payload(256, 0x55);
  const Bytes big = frame(0x83, payload);
  // Five header bytes, 256 of payload and two of checksum. The length is stored low byte first, so
  // 256 appears as 00 01.
  ASSERT_EQ(big.size(), 263u);
  EXPECT_EQ(big[3], 0x00);
  EXPECT_EQ(big[4], 0x01);
}

TEST(link, ReaderResynchronisesAndRoutes) {
  BoardLink link;
  const Bytes reply = frame(0x81, {0, 7});
  Bytes bad_crc = frame(0x82, {0, 1});
  // Index 6 is the second payload byte, after the five header bytes. Changing it leaves the old
  // checksum in place, which no longer fits.
  bad_crc[6] ^= 0xFF;
  // A false sync pair inside a payload, a length above 256 and a bad checksum each cost two
  // bytes; the good frames after them are delivered.
  const Bytes false_sync = frame(0xC1, {'V', 'P', 0xFF, 0xFF});
  // In "V V P" the second V starts a header whose length bytes 01 01 mean 257, one above the
  // limit. Further on, a pause with reason 4, a pause of two bytes, a fault of kind 8 and the kind
  // 0x40 are well framed but yield no event. That leaves one reply and four events.
  const Bytes stream = cat({{0x00, 'x', 'V', 'V'}, {'P', 0x85, 0x01, 0x01}, bad_crc, reply, false_sync,
                            frame(0xC2, {1, 3, 0, 17, 0}), frame(0xC2, {4, 0, 0, 0, 0}),
                            frame(0xC2, {1, 0}), frame(0xC3, {2, 1, 0, 2, 0, 5, 0, 9, 0, 0, 0}),
                            frame(0xC3, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), frame(0x40, {}),
                            frame(0xC4, {0xE4, 0xB8, 0xAD, 0xFF})});
  feed_link(link, stream);
  ASSERT_EQ(link.replies.size(), 1u);
  // The reply flag 0x80 is removed, so frame kind 0x81 is stored as command 1.
  EXPECT_EQ(link.replies[0].command, 1);
  EXPECT_EQ(link.replies[0].payload, (Bytes{0, 7}));
  const auto events = pop_events(link);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, LinkEvent::Kind::Print);
  // Each invalid byte 0xFF becomes one replacement character, the bytes EF BF BD, so device text
  // is valid UTF-8 when it reaches the event.
  EXPECT_EQ(events[0].text, std::string("VP\xEF\xBF\xBD\xEF\xBF\xBD"));
  EXPECT_EQ(events[1].kind, LinkEvent::Kind::Paused);
  EXPECT_EQ(events[1].reason, 1);
  EXPECT_EQ(events[1].func, 3);
  EXPECT_EQ(events[1].pc, 17);
  EXPECT_EQ(events[2].kind, LinkEvent::Kind::Fault);
  EXPECT_EQ(debug_text(events[2].fault), "FaultInfo { fault: ZeroDiv, func: 1, pc: 2, import: Some(5), host_code: 9 }");
  EXPECT_EQ(events[3].kind, LinkEvent::Kind::Text);
  EXPECT_EQ(events[3].text, "中\xEF\xBF\xBD");
  EXPECT_TRUE(link.receive.empty());
  EXPECT_TRUE(pop_events(link).empty());
}

TEST(link, PartialFramesWaitForTheirBytes) {
  BoardLink link;
  const Bytes f = frame(0x81, {0, 1, 2, 3});
  // Garbage that ends with the first sync byte keeps it: the frame split after its "V".
  feed_link(link, Bytes{1, 2, 3, 'V'});
  EXPECT_EQ(link.receive, Bytes{'V'});
  // The frame has 11 bytes: the V is already there, these five complete the header and add one
  // payload byte, and the last five finish it.
  feed_link(link, Bytes(f.begin() + 1, f.begin() + 6));
  EXPECT_TRUE(link.replies.empty());
  feed_link(link, Bytes(f.begin() + 6, f.end()));
  ASSERT_EQ(link.replies.size(), 1u);
  // Garbage alone leaves nothing behind.
  feed_link(link, Bytes(1000, 'x'));
  EXPECT_TRUE(link.receive.empty());
}

TEST(link, QueuesStayBounded) {
  BoardLink link;
  Bytes flood;
  for (int i = 0; i < 200; ++i) {
    // The index in the payload tells the replies apart. The check for 199 below shows that a full
    // queue keeps the newest reply and drops older ones.
    const Bytes r = frame(0x8F, {0, uint8_t(i)});
    flood.insert(flood.end(), r.begin(), r.end());
  }
  for (size_t i = 0; i < kMaxQueuedEvents + 10; ++i) {
    const Bytes e = frame(0xC1, {'x'});
    flood.insert(flood.end(), e.begin(), e.end());
  }
  feed_link(link, flood);
  EXPECT_EQ(link.replies.size(), kMaxQueuedReplies);
  EXPECT_EQ(link.replies.back().payload[1], 199);
  EXPECT_EQ(link.events.size(), kMaxQueuedEvents);
}

TEST(link, TransactAnswersAndFailures) {
  std::deque<Bytes> reads;
  std::vector<Bytes> written;
  BoardLink link;
  // The link owns the transport after the reset; this pointer is kept only to change the script
  // between commands.
  auto* t = new Scripted(&reads, &written);
  link.transport.reset(t);
  link.answer_timeout = 200ms;

  // An answer of an earlier command left in the queue is dropped; this command's answer is
  // found behind an answer to another command and an event.
  link.replies.push_back({15, {0, 9}});
  t->on_write = [&](const Bytes&) {
    reads.push_back(cat({frame(0x82, {0}), frame(0xC1, {'h', 'i'}), frame(0x8F, {0, 1, 2})}));
  };
  auto ok = link_transact(link, 15, {});
  ASSERT_TRUE(ok) << ok.error();
  // The leading 0 is the status and is cut off: the answer 0, 1, 2 gives 1, 2.
  EXPECT_EQ(*ok, (Bytes{1, 2}));
  EXPECT_EQ(written.back(), frame(15, {}));
  // The event that arrived during the wait stays queued for whoever reads events next.
  EXPECT_EQ(pop_events(link).size(), 1u);

  struct Case {
    Bytes answer;
    std::string error;
  };
  // An answer needs at least its status byte, so an empty one is an error of its own; a nonzero
  // status is turned into the device error text.
  for (const Case& c : {Case{{}, "设备应答为空"}, Case{{0x27}, "命令的参数不对"}, Case{{0x2A}, "设备错误 0x2a"}}) {
    t->on_write = [&](const Bytes&) { reads.push_back(frame(0x8F, c.answer)); };
    auto r = link_transact(link, 15, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  t->on_write = nullptr;
  const auto start = std::chrono::steady_clock::now();
  auto silent = link_transact(link, 15, {});
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), "设备没有应答（检查串口、波特率与固件）");
  // Silence is reported only after the whole answer timeout, measured here on the real clock,
  // which is why it was set to 200 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  t->on_write = [&](const Bytes&) { reads.push_back({0xEE}); };
  auto broken = link_transact(link, 15, {});
  ASSERT_FALSE(broken);
  // A failing read ends the command with the transport's own message, not with the one for a
  // silent device.
  EXPECT_EQ(broken.error(), "串口：读取失败");
}

TEST(link, HelloAnswers) {
  Bytes hello = {1, 0x83, 0, 0, 0, 0, 0x40, 0, 0, 16, 0, 0, 1, 8, 0, 0, 0};
  auto plain = parse_hello_info(hello);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->features, 0);
  EXPECT_EQ(plain->wiring_hash, 0u);
  // Byte 15 is the low byte of the port count at the end. Raising it to 1 announces an entry that
  // does not follow, so the table is incomplete.
  hello[15] = 1;
  EXPECT_EQ(parse_hello_info(hello).error(), "HELLO 应答的端口表不完整");
  // Sixteen bytes are one short of the smallest complete answer, the 17-byte one above with no
  // ports.
  EXPECT_EQ(parse_hello_info(Bytes(16, 0)).error(), "HELLO 应答太短");
}

}  // namespace
