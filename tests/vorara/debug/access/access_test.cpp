// Public access: values and SYMBOLS, the executor's resend, busy retry and sticky errors and
// the heartbeat on a scripted device with a fake clock, then whole sessions on the virtual MCU.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>

#include "../../../veskvm-sys/board_programs.h"
#include "veskvm-sys/transport.h"
#include "vorara/debug/access.h"
#include "vorara/debug/board.h"

namespace {

using namespace vorara::debug;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// ---- values and SYMBOLS ----

TEST(Access, PublicValues) {
  // One encoded value is nine bytes: a type byte, then eight bytes for the value.
  struct Case {
    Bytes wire;
    const char* error;  // nullptr: decodes
  };
  // The rows separate errors that look alike. For type 0, a nonzero byte 1 is an invalid none
  // value, while a nonzero byte 5 lies in the upper half and is reported as padding. Type 5 fills
  // all eight bytes, so 1 to 8 decode without a padding check. Type 6 is refused as a value, type
  // 8 as a type.
  std::vector<Case> cases = {
      {{1, 2, 0, 0, 0, 0, 0, 0, 0}, "invalid public value"},
      {{0, 0, 0, 0, 0, 1, 0, 0, 0}, "invalid public value padding"},
      {{0, 1, 0, 0, 0, 0, 0, 0, 0}, "invalid none value"},
      {{8, 0, 0, 0, 0, 0, 0, 0, 0}, "invalid public value type"},
      {{6, 0, 0, 0, 0, 0, 0, 0, 0}, "invalid public value"},
      {{2, 0, 0, 0}, "invalid public value length"},
      {{5, 1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    auto v = decode_public_value(c.wire);
    if (c.error) {
      ASSERT_FALSE(v);
      EXPECT_EQ(v.error(), c.error);
    } else {
      EXPECT_TRUE(v);
    }
  }
  // Two layers are involved: the star opens a successful result, and the optional inside it is
  // empty. A none value is thus a success without a value, not an error.
  EXPECT_FALSE(*decode_public_value(Bytes(9, 0)));  // none
  for (PublicValue v : {PublicValue::boolean(true), PublicValue::integer(-7), PublicValue::integer(9, PublicValue::Kind::I32),
                        PublicValue::f32(1.5f), PublicValue::f64(-2.25)}) {
    auto wire = encode_public_value(v);
    ASSERT_TRUE(wire);
    // The first star opens the result and the second the optional, so the comparison covers both
    // kind and value after a full round trip.
    EXPECT_EQ(**decode_public_value(*wire), v);
  }
  // A Str value can be printed, as "s12" below, but has no encoding to send.
  EXPECT_EQ(encode_public_value({PublicValue::Kind::Str, 3}).error(), "unsupported public value type");
  // An f32 is printed as its bit pattern, so 1.0 reads 0x3f800000, while an f64 is printed as a
  // number or nan.
  EXPECT_EQ(port_value_text(PublicValue::f32(1.0f)), "0x3f800000");
  EXPECT_EQ(port_value_text(PublicValue::f64(std::nan(""))), "nan");
  EXPECT_EQ(port_value_text(PublicValue{PublicValue::Kind::Str, 12}), "s12");
  EXPECT_EQ(port_value_text(PublicValue::integer(-5)), "-5");
  // Type 4 is read back from hex bits, with a plus sign after 0x and upper-case digits both
  // accepted.
  EXPECT_EQ(parse_port_value_text(4, "0x+3F800000")->as_f32(), 1.0f);
  EXPECT_EQ(parse_port_value_text(5, "2.5")->as_f64(), 2.5);
  EXPECT_EQ(parse_port_value_text(1, "True"), PublicValue::boolean(true));
  // Each text just misses its type: a sign without digits, 2147483648 as one more than the largest
  // int32, a hex value needing 33 bits, a bool that is neither 0 nor 1, and a number followed by a
  // letter.
  for (auto [type, text] : {std::pair{2, "-"}, {2, "2147483648"}, {4, "0x100000000"}, {1, "2"}, {3, "1x"}})
    EXPECT_FALSE(parse_port_value_text(static_cast<uint8_t>(type), text)) << text;
}

// The prefix counts UTF-8 bytes, not characters, and no terminator follows: "温度" is written as 6
// and then six bytes.
Bytes name(const std::string& n) {
  Bytes b(n.size() + 1);
  b[0] = static_cast<uint8_t>(n.size());
  std::copy(n.begin(), n.end(), b.begin() + 1);
  return b;
}
// The count is a separate argument and need not match the entries. That lets a test announce 65
// symbols with none present, or one symbol with bytes left over.
Bytes table(uint16_t count, std::vector<Bytes> entries) {
  Bytes t{static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  for (const auto& e : entries) t.insert(t.end(), e.begin(), e.end());
  return t;
}
// Layout: kind 1, flags, index as two bytes low first, type, name. The high index byte is fixed at
// 0, so the helper can express indexes up to 255.
Bytes var(const std::string& n, uint8_t type, uint16_t index = 1, uint8_t flags = 0) {
  Bytes e{1, flags, static_cast<uint8_t>(index), 0, type};
  auto nm = name(n);
  e.insert(e.end(), nm.begin(), nm.end());
  return e;
}
// Unlike a variable, a function puts its own name last, after the return type, the parameter count
// and each parameter's type and name. A parser has to walk all parameters before it knows what the
// function is called.
Bytes fn(const std::string& n, uint8_t ret, std::vector<std::pair<uint8_t, std::string>> params, uint16_t index = 1) {
  Bytes e{2, 0, static_cast<uint8_t>(index), 0, ret, static_cast<uint8_t>(params.size())};
  for (auto& [t, pn] : params) {
    e.push_back(t);
    auto nm = name(pn);
    e.insert(e.end(), nm.begin(), nm.end());
  }
  auto nm = name(n);
  e.insert(e.end(), nm.begin(), nm.end());
  return e;
}

TEST(Access, SymbolsTable) {
  auto good = parse_public_symbols(table(2, {var("count", 2, 3, 1), fn("add", 2, {{2, "a"}, {2, "b"}}, 4)}));
  ASSERT_TRUE(good) << good.error();
  ASSERT_EQ(good->size(), 2u);
  // The fourth argument of var set flag bit 0, which is what marks the symbol read-only.
  EXPECT_TRUE((*good)[0].read_only);
  EXPECT_EQ((*good)[1].params[1].name, "b");
  EXPECT_TRUE(parse_public_symbols(table(1, {var("温度", 4)})));
  struct Case {
    Bytes t;
    const char* error;
  };
  // Each row breaks one rule. The 65-symbol table holds no entries, so the limit must be checked
  // before any entry is read, or the error would be a truncated table. Type 9 is unknown, whereas
  // 6 and 0 are known types that a variable may not have. The two variables called x differ in
  // type and index, so the name alone makes a duplicate.
  std::vector<Case> cases = {
      {table(65, {}), "too many SYMBOLS"},
      {table(1, {var("pub", 2)}), "invalid SYMBOLS identifier"},
      {table(1, {var(std::string(64, 'a'), 2)}), "invalid SYMBOLS identifier"},
      {table(1, {var("while", 2)}), "invalid SYMBOLS identifier"},
      {table(1, {var("a.b", 2)}), "invalid SYMBOLS identifier"},
      {table(1, {var("\xff", 2)}), "invalid SYMBOLS UTF8"},
      {table(1, {var("x", 9)}), "unknown SYMBOLS type"},
      {table(1, {var("x", 6)}), "invalid SYMBOLS type"},
      {table(1, {var("x", 0)}), "invalid SYMBOLS type"},
      {table(1, {Bytes{3, 0, 1, 0, 2, 1, 'x'}}), "invalid SYMBOLS kind/flags/index"},
      {table(1, {fn("f", 0, {}, 0)}), "invalid SYMBOLS kind/flags/index"},
      {table(1, {fn("f", 0, {{2, "a"}, {2, "b"}, {2, "c"}, {2, "d"}, {2, "e"}})}), "too many public parameters"},
      {table(1, {fn("f", 0, {{2, "a"}, {3, "a"}})}), "duplicate public parameter"},
      {table(2, {var("x", 2), var("x", 3, 2)}), "duplicate public symbol"},
      {table(1, {Bytes{1, 0, 1}}), "truncated SYMBOLS"},
      {table(1, {var("x", 2), Bytes{0}}), "trailing SYMBOLS data"},
  };
  for (const auto& c : cases) {
    auto r = parse_public_symbols(c.t);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

// ---- the executor on a scripted device ----

struct Request {
  uint8_t op;
  uint64_t session;
  uint32_t generation;
  uint16_t seq;
  Bytes body;
};

// A device that answers each request frame through `answer` (none: stays silent), on a clock
// that moves only when the host waits or sleeps.
struct ScriptedDevice final : BoardTransport {
  // Points at the clock in the Rig, which the session's sleep moves as well, so waiting and
  // sleeping add up on one time line.
  Time* now;
  // Complete frames waiting to be read, oldest first. Tests also push here directly to place a
  // foreign answer ahead of the real one.
  std::deque<Bytes> out;
  std::vector<Request> seen;
  std::function<std::optional<std::pair<uint8_t, Bytes>>(const Request&)> answer;
  Bytes in;

  explicit ScriptedDevice(Time* clock) : now(clock) {}
  vesk_pal::Status write(std::span<const uint8_t> bytes) override {
    // One write is taken as one whole frame and replaces the previous one; the device does not
    // join partial writes.
    in.assign(bytes.begin(), bytes.end());
    // "VP", kind, len u16, payload, crc
    const Bytes p(in.begin() + 5, in.end() - 2);
    // The payload header is 16 bytes: byte 1 is the operation, then come 8 bytes of session, 4 of
    // generation and 2 of sequence, low byte first. Session 77 arrives as 0x4D and seven zeros.
    // What follows is the body.
    Request r{p[1], 0, 0, 0, Bytes(p.begin() + 16, p.end())};
    for (int i = 0; i < 8; ++i) r.session |= uint64_t{p[2 + i]} << (8 * i);
    for (int i = 0; i < 4; ++i) r.generation |= uint32_t{p[10 + i]} << (8 * i);
    r.seq = static_cast<uint16_t>(p[14] | (p[15] << 8));
    // Recorded before the script runs, so requests that get no answer are counted too; the timeout
    // tests depend on that.
    seen.push_back(r);
    // The script runs before its reply is queued. Frames that it pushes to the queue itself
    // therefore reach the host first.
    if (auto a = answer(r)) out.push_back(reply(r, a->first, a->second));
    return {};
  }
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) override {
    // An empty queue costs the full timeout on the fake clock and no real time, so timeouts of
    // seconds run out at once.
    if (out.empty()) {
      *now += timeout;
      return size_t{0};
    }
    Bytes f = std::move(out.front());
    out.pop_front();
    std::copy(f.begin(), f.end(), buffer.begin());
    return f.size();
  }
  // Session, generation and sequence are echoed from the request, because the host matches answers
  // by them. A status byte follows that header, then the data. Bit 0x80 is set both in the
  // payload's operation and in the frame kind.
  static Bytes reply(const Request& r, uint8_t status, const Bytes& data) {
    Bytes p{1, static_cast<uint8_t>(r.op | 0x80)};
    for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(r.session >> (8 * i)));
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(r.generation >> (8 * i)));
    p.push_back(static_cast<uint8_t>(r.seq));
    p.push_back(static_cast<uint8_t>(r.seq >> 8));
    p.push_back(status);
    p.insert(p.end(), data.begin(), data.end());
    return build_link_frame(static_cast<uint8_t>(0x80 | r.op), p);
  }
};

// A ready session without a handshake. The device and both clock lambdas hold pointers into this
// object, so a Rig must stay where it was built.
struct Rig {
  Time now{};
  ScriptedDevice* device;
  BoardLink link;
  PublicSession session;
  Rig() {
    auto d = std::make_unique<ScriptedDevice>(&now);
    // Taken before the move: the link owns the device from then on, and the tests still need
    // access to its script and its record of requests.
    device = d.get();
    link.transport = std::move(d);
    session.id = 77;
    session.generation = 3;
    session.lease_ms = 30000;
    session.clock.now = [this] { return now; };
    session.clock.sleep = [this](std::chrono::milliseconds d) { now += d; };
    // The lease is measured from the last reply, so it starts at the fake clock's current time.
    session.last_reply = now;
  }
};

const Bytes kSymbolPage = {2, 0, 0, 0, 1, 0};

TEST(Access, ResendBusyAndSticky) {
  {  // The first send goes unanswered, the resend (same sequence number) is answered.
    Rig rig;
    int sends = 0;
    rig.device->answer = [&](const Request&) -> std::optional<std::pair<uint8_t, Bytes>> {
      if (++sends == 1) return std::nullopt;
      return std::pair{uint8_t{0}, Bytes{}};
    };
    const Bytes body{1, 2, 0};
    ASSERT_TRUE(public_request(rig.link, rig.session, public_op::WRITE, body));
    ASSERT_EQ(rig.device->seen.size(), 2u);
    EXPECT_EQ(rig.device->seen[0].seq, rig.device->seen[1].seq);
  }
  {  // Two timeouts of a WRITE: the outcome is unknown, and the session is dead.
    Rig rig;
    rig.device->answer = [](const Request&) { return std::optional<std::pair<uint8_t, Bytes>>(); };
    // The request was sent but never answered, so a write may or may not have taken effect. That
    // is why the error forbids a replay, and why the session cannot simply carry on.
    auto r = public_request(rig.link, rig.session, public_op::WRITE, Bytes{});
    ASSERT_FALSE(r);
    const std::string want = "public result unknown: public result unknown: public response timeout; do not replay";
    EXPECT_EQ(r.error(), want);
    const size_t sent = rig.device->seen.size();
    // The first failure is stored and returned word for word by each later operation, closing
    // included, before anything is sent.
    EXPECT_EQ(public_request(rig.link, rig.session, public_op::READ, Bytes{}).error(), want);
    EXPECT_EQ(public_heartbeat(rig.link, rig.session).error(), want);
    EXPECT_EQ(close_public_session(rig.link, rig.session).error(), want);
    EXPECT_EQ(rig.device->seen.size(), sent);  // nothing more on the wire
  }
  {  // Busy for a whole second: fresh sequence numbers each time, then "public access busy".
    Rig rig;
    rig.device->answer = [](const Request&) { return std::optional(std::pair{uint8_t{0x2A}, Bytes{}}); };
    auto r = public_request(rig.link, rig.session, public_op::READ, Bytes{});
    EXPECT_EQ(r.error(), "public access busy");
    // The device answers at once, so the fake time can pass only in the session's own sleeps. More
    // than 50 sends within one second means an average pause below 20 ms.
    EXPECT_GT(rig.device->seen.size(), 50u);
    // A busy answer ends that request, so the retry takes the next number. A resend after silence
    // keeps its number instead.
    EXPECT_EQ(rig.device->seen[1].seq, rig.device->seen[0].seq + 1);
    EXPECT_FALSE(rig.session.sticky);
  }
  {  // Sequence 0xFFFF answered busy: the sequence space is used up.
    Rig rig;
    // 0xFFFF is the last 16-bit number. A busy retry would need a new one, and counting on would
    // wrap to 0, so the session ends instead.
    rig.session.next_seq = 0xFFFF;
    rig.device->answer = [](const Request&) { return std::optional(std::pair{uint8_t{0x2A}, Bytes{}}); };
    EXPECT_EQ(public_request(rig.link, rig.session, public_op::READ, Bytes{}).error(),
              "public sequence exhausted; open a new session");
    EXPECT_EQ(*rig.session.sticky, "public sequence exhausted; open a new session");
  }
  {  // Statuses: some leave the session usable, some kill it (wrapped for a WRITE).
    Rig rig;
    uint8_t status = 0x2C;
    // The lambda captures status by reference, so the assignments below change what this one
    // device answers.
    rig.device->answer = [&](const Request&) { return std::optional(std::pair{status, Bytes{}}); };
    EXPECT_EQ(public_request(rig.link, rig.session, public_op::WRITE, Bytes{}).error(), "public symbol is readonly");
    status = 0x27;
    // That this request gets an error of its own shows that 0x2C before it did not end the
    // session; the next one shows the same for 0x27.
    EXPECT_EQ(public_request(rig.link, rig.session, public_op::READ, Bytes{}).error(), "public status 0x27");
    status = 0x30;
    // Status 0x30 comes last because it ends the session: any request after it would only return
    // the stored error.
    EXPECT_EQ(public_request(rig.link, rig.session, public_op::WRITE, Bytes{}).error(),
              "public result unknown; public generation changed (do not replay)");
    EXPECT_TRUE(rig.session.sticky);
  }
}

TEST(Access, RepliesOfOtherRequestsAreKeptOrPurged) {
  Rig rig;
  // A stale answer of an earlier READ is waiting; another request's answer (seq 999) arrives
  // first and stays queued; then the right one.
  Request stale{public_op::READ, 77, 3, 500, {}};
  rig.device->out.push_back(ScriptedDevice::reply(stale, 0, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Moves the stale frame from the device into the link's reply queue, so that it is already
  // waiting there when the new request starts.
  ASSERT_TRUE(poll_link(rig.link, 1ms));
  rig.device->answer = [&](const Request& r) -> std::optional<std::pair<uint8_t, Bytes>> {
    Request other = r;
    other.seq = 999;
    // Queued while the script still runs, so sequence 999 arrives ahead of the matching answer,
    // which the device appends after the return.
    rig.device->out.push_back(ScriptedDevice::reply(other, 0, {9}));
    return std::pair{uint8_t{0}, Bytes{4}};
  };
  auto r = public_request(rig.link, rig.session, public_op::READ, Bytes{});
  ASSERT_TRUE(r) << r.error();
  // Braces make this one byte of value 4, not four zero bytes.
  EXPECT_EQ(r->second, Bytes{4});
  ASSERT_EQ(rig.link.replies.size(), 1u);  // the stale one was purged, seq 999 kept
}

TEST(Access, HeartbeatKeepsTheLease) {
  Rig rig;
  rig.device->answer = [](const Request&) { return std::optional(std::pair{uint8_t{0}, kSymbolPage}); };
  const Time start = rig.now;
  // With a lease of 30 s, 9.9 s after the last reply is still too early and sends nothing; at 10
  // s, a third of the lease, the heartbeat goes out.
  rig.now = start + 9900ms;
  ASSERT_TRUE(public_heartbeat(rig.link, rig.session));
  EXPECT_TRUE(rig.device->seen.empty());
  rig.now = start + 10s;
  ASSERT_TRUE(public_heartbeat(rig.link, rig.session));
  ASSERT_EQ(rig.device->seen.size(), 1u);
  EXPECT_EQ(rig.device->seen[0].op, public_op::SYMBOLS);
  EXPECT_EQ(rig.device->seen[0].body, (Bytes{0, 0, 1}));
  // Counted from the reply to the heartbeat, which renewed the lease, not from the start. Exactly
  // 30 s already counts as expired.
  rig.now = rig.session.last_reply + 30s;
  EXPECT_EQ(public_heartbeat(rig.link, rig.session).error(), "public session lease expired; open a fresh session");
}

TEST(Access, CallPollsForItsOwnResult) {
  Rig rig;
  // Accept, then RESULT_GET done; FETCH first shows another call's record, later ours.
  int fetches = 0;
  // Kept from the CALL request, because result records name their call by its sequence number.
  uint16_t call_seq = 0;
  std::vector<uint8_t> acked;
  rig.device->answer = [&](const Request& r) -> std::optional<std::pair<uint8_t, Bytes>> {
    // A record is 0xC6, a four-byte id (7 here), the call's sequence number, the outcome and the
    // value bytes. It is wrapped in a leading 1 and a two-byte length. The ACK must send back
    // exactly those four id bytes.
    auto record = [](uint16_t seq, uint8_t outcome, Bytes rest) {
      Bytes rec{0xC6, 7, 0, 0, 0, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), outcome};
      rec.insert(rec.end(), rest.begin(), rest.end());
      Bytes f{1, static_cast<uint8_t>(rec.size()), 0};
      f.insert(f.end(), rec.begin(), rec.end());
      return f;
    };
    switch (r.op) {
      case public_op::CALL: call_seq = r.seq; return std::pair{uint8_t{0}, Bytes{0}};
      case public_op::RESULT_GET: return std::pair{uint8_t{0}, Bytes{2, 0}};
      case public_op::FETCH:
        // Fetches 1 and 2 return a record whose number is 100 too high; the third carries the
        // call's own number. The host has to skip the foreign records and fetch again, not take
        // the first one that it sees.
        if (++fetches < 3) return std::pair{uint8_t{0}, record(static_cast<uint16_t>(call_seq + 100), 0, Bytes(9, 0))};
        {
          auto five = *encode_public_value(PublicValue::integer(5));
          return std::pair{uint8_t{0}, record(call_seq, 0, Bytes(five.begin(), five.end()))};
        }
      case public_op::ACK: acked = r.body; return std::pair{uint8_t{0}, Bytes{}};
    }
    return std::nullopt;
  };
  PublicSymbol add{"add", {{"a", 2}, {"b", 2}}, 4, true, false, 2};
  const PublicValue args[] = {PublicValue::integer(2), PublicValue::integer(3)};
  auto r = call_public(rig.link, rig.session, add, args);
  ASSERT_TRUE(r) << r.error();
  // The result holds an optional, since a function may return none; hence two stars.
  EXPECT_EQ(**r, PublicValue::integer(5));
  EXPECT_EQ(fetches, 3);
  EXPECT_EQ(acked, (Bytes{7, 0, 0, 0}));
  // Only other calls' records: the 3 s run out and the outcome is unknown.
  Rig quiet;
  // The counter is raised before the comparison, so the first 1002 fetches stay below 3 and return
  // foreign records, enough to outlast the time limit.
  fetches = -1000;
  // The copied script still refers to the same local counter and sequence number, so the reset
  // above takes effect for the second device too.
  quiet.device->answer = rig.device->answer;
  EXPECT_EQ(call_public(quiet.link, quiet.session, add, args).error(),
            "public CALL result unknown (timeout); do not replay");
}

// ---- whole sessions on the virtual MCU ----

TEST(Access, SessionOnTheVirtualMcu) {
  auto images = board_programs::images();
  ASSERT_EQ(images.size(), board_programs::sources().size());
  const Bytes& image = images.back();  // count (rw), add and div (call)
  auto mcu = veskvm_sys::create_virtual_mcu(board_programs::contract());
  ASSERT_TRUE(mcu);
  BoardLink link;
  link.transport = std::move(*mcu);
  // Download and RUN both come before the session is opened, since the session talks to the
  // running program.
  ASSERT_TRUE(board_download(link, image));
  ASSERT_TRUE(link_transact(link, board_command::RUN, {}));

  auto session = open_public_session(link, image);
  ASSERT_TRUE(session) << session.error();
  // Only the first 12 characters are compared, with an explicit length, so no terminator is needed
  // after them.
  EXPECT_EQ(std::string(session->device.data(), 12), "VeskVM-USB01");
  EXPECT_EQ(session->lease_ms, 30000);
  ASSERT_EQ(session->symbols.size(), 3u);
  const PublicSymbol* count = nullptr;
  const PublicSymbol* add = nullptr;
  const PublicSymbol* div = nullptr;
  // Symbols are found by name, so the test does not depend on their order. The pointers refer into
  // the session's own list and are valid only while the session exists.
  for (const auto& s : session->symbols) {
    if (s.name == "count") count = &s;
    if (s.name == "add") add = &s;
    if (s.name == "div") div = &s;
  }
  ASSERT_TRUE(count && add && div);
  ASSERT_TRUE(write_public(link, *session, *count, PublicValue::integer(41)));
  auto read = read_public(link, *session, *count);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, PublicValue::integer(41));
  const PublicValue two_three[] = {PublicValue::integer(2), PublicValue::integer(3)};
  auto sum = call_public(link, *session, *add, two_three);
  ASSERT_TRUE(sum) << sum.error();
  EXPECT_EQ(**sum, PublicValue::integer(5));
  const PublicValue by_zero[] = {PublicValue::integer(1), PublicValue::integer(0)};
  auto fault = call_public(link, *session, *div, by_zero);
  ASSERT_FALSE(fault);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the fault details open.
  EXPECT_EQ(fault.error().rfind("public CALL fault: Some(", 0), 0u) << fault.error();
  EXPECT_FALSE(session->sticky);  // a fault is an answer, the session lives on
  ASSERT_TRUE(close_public_session(link, *session));
  // Closing is final on the host side too: a later read returns a fixed error.
  EXPECT_EQ(read_public(link, *session, *count).error(), "public session closed");

  // Another program's image on the host: the device's SHA-256 does not match.
  auto other = open_public_session(link, images.front());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "public program SHA256 mismatch");
}

}  // namespace
