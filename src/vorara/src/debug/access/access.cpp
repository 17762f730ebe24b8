// Public access over the board link: envelopes, the request executor, sessions, SYMBOLS and the
// four requests. Every answer of the board is outside input and is checked before use.
#include "vorara/debug/access.h"

#include <openssl/sha.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

#include "vesk-pal/text.h"
#include "vorara-parser/parser.h"
#include "vorara/vbc.h"

namespace vorara::debug {
namespace {

using vesk_pal::fail;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Version (1), operation (1), session (8), generation (4) and sequence (2) make 16 bytes. In a
// reply the status follows at offset 16 and the data starts at 17.
constexpr size_t kHeader = 16;
// Leaves 224 bytes for the body after the 16-byte header.
constexpr size_t kMaxRequest = 240;  // header + body stay under 241 bytes
constexpr uint8_t kBusy = 0x2A;
constexpr const char* kNoReplay = "; do not replay";

// Integers travel low byte first: 0x1234 is sent as 34 12. The wider writers build on this one, so
// the order holds for them too.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v));
  put16(b, static_cast<uint16_t>(v >> 16));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
  put32(b, static_cast<uint32_t>(v));
  put32(b, static_cast<uint32_t>(v >> 32));
}
// The readers do no bounds check; the caller must have verified that the field lies inside the
// span.
uint16_t get16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t get32(std::span<const uint8_t> b, size_t at) { return get16(b, at) | (uint32_t{get16(b, at + 2)} << 16); }
uint64_t get64(std::span<const uint8_t> b, size_t at) { return get32(b, at) | (uint64_t{get32(b, at + 4)} << 32); }

// Uses the sleep supplied with the clock, if there is one, so that waiting and the reading of time
// can be replaced together.
void pause(const PublicClock& clock, milliseconds d) {
  if (clock.sleep) clock.sleep(d);
  else std::this_thread::sleep_for(d);
}

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes) {
  std::array<uint8_t, 32> out{};
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

// Separates the requests that act on the program from those that merely fetch. After a lost answer
// to one of these, it is unknown whether the action took place.
bool is_write_or_call(uint8_t op) { return op == public_op::WRITE || op == public_op::CALL; }

// Stores `text` as the session's sticky error unless it has one; fails with the stored text.
vesk_pal::Failure<std::string> stick(PublicSession& s, std::string text) {
  // The first cause wins. A caller that passes a later text gets the earlier one back, so the
  // error that really ended the session is not hidden by its consequences.
  if (!s.sticky) s.sticky = std::move(text);
  return fail(*s.sticky);
}

// A public name: 1..63 bytes, not "pub", and read as an expression exactly one plain name
// equal to itself (no keyword, no punctuation).
bool valid_public_name(std::string_view name) {
  if (name.empty() || name.size() > 63 || name == "pub") return false;
  // Comparing the parsed name with the input also refuses text that the parser would accept after
  // dropping something, such as surrounding spaces.
  auto e = vorara_parser::parse_expression(name);
  if (!e) return false;
  const auto* n = e->as<vorara_parser::expr::Name>();
  return n && n->id == name;
}

}  // namespace

PublicValue PublicValue::boolean(bool v) { return {Kind::Bool, v ? 1u : 0u}; }
// Going through uint32_t keeps the upper half of the slot zero instead of sign-extending: -1 is
// stored as 0x00000000FFFFFFFF.
PublicValue PublicValue::integer(int32_t v, Kind kind) { return {kind, static_cast<uint32_t>(v)}; }
PublicValue PublicValue::f32(float v) { return {Kind::F32, std::bit_cast<uint32_t>(v)}; }
PublicValue PublicValue::f64(double v) { return {Kind::Float, std::bit_cast<uint64_t>(v)}; }
float PublicValue::as_f32() const { return std::bit_cast<float>(static_cast<uint32_t>(slot)); }
double PublicValue::as_f64() const { return std::bit_cast<double>(slot); }

// Reads one type tag and eight little-endian value bytes. Success with an empty optional means the
// none value and is distinct from failure. For example, 02 FF FF FF FF 00 00 00 00 is an Int
// holding -1.
vesk_pal::Result<std::optional<PublicValue>> decode_public_value(std::span<const uint8_t> b) {
  if (b.size() != 9) return fail("invalid public value length");
  const uint8_t tag = b[0];
  if (tag >= 8) return fail("invalid public value type");
  // Float uses all eight value bytes, so it must be handled before the padding check that applies
  // to the 32-bit types.
  if (tag == 5) return std::optional(PublicValue{PublicValue::Kind::Float, get64(b, 1)});
  if (b[5] || b[6] || b[7] || b[8]) return fail("invalid public value padding");
  const uint32_t v = get32(b, 1);
  switch (tag) {
    case 0:
      if (v != 0) return fail("invalid none value");
      return std::optional<PublicValue>();
    case 1:
      if (v > 1) return fail("invalid public value");
      return std::optional(PublicValue{PublicValue::Kind::Bool, v});
    case 2: return std::optional(PublicValue{PublicValue::Kind::Int, v});
    case 3: return std::optional(PublicValue{PublicValue::Kind::I32, v});
    case 4: return std::optional(PublicValue{PublicValue::Kind::F32, v});
    // Tags 6 and 7 pass the range check above but have no value form, so they end here.
    default: return fail("invalid public value");
  }
}

// Inverse of decode_public_value for the kinds other than Str. The none value has no PublicValue
// and so cannot be encoded.
vesk_pal::Result<std::array<uint8_t, 9>> encode_public_value(const PublicValue& v) {
  if (v.kind == PublicValue::Kind::Str) return fail("unsupported public value type");
  std::array<uint8_t, 9> out{};
  out[0] = v.type_code();
  // Masking to 32 bits keeps the upper four bytes zero, as the decoder demands of these types, and
  // a Bool is normalised to 0 or 1.
  const uint64_t bits = v.kind == PublicValue::Kind::Float ? v.slot
                        : v.kind == PublicValue::Kind::Bool ? (v.slot ? 1 : 0)
                                                            : (v.slot & 0xFFFFFFFFu);
  for (int i = 0; i < 8; ++i) out[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return out;
}

// Floats are written as their bit pattern, so parse_port_value_text restores them exactly: 1.0 as
// F32 gives 0x3f800000. NaNs all become "nan", which drops their payload bits.
std::string port_value_text(const PublicValue& v) {
  char buf[32];
  switch (v.kind) {
    case PublicValue::Kind::Bool: return v.slot ? "1" : "0";
    case PublicValue::Kind::Int:
    case PublicValue::Kind::I32: return std::to_string(v.as_int());
    case PublicValue::Kind::F32:
      if (std::isnan(v.as_f32())) return "nan";
      std::snprintf(buf, sizeof buf, "0x%08" PRIx32, static_cast<uint32_t>(v.slot));
      return buf;
    case PublicValue::Kind::Float:
      if (std::isnan(v.as_f64())) return "nan";
      std::snprintf(buf, sizeof buf, "0x%016" PRIx64, v.slot);
      return buf;
    case PublicValue::Kind::Str: return "s" + std::to_string(v.slot);
  }
  return {};
}

// The type numbers match the tags of decode_public_value: 1 Bool, 2 Int, 3 I32, 4 F32, 5 Float.
// Any other type, and any text not consumed to its end, gives nullopt.
std::optional<PublicValue> parse_port_value_text(uint8_t type, std::string_view t) {
  if (type == 1) {
    if (t == "1" || t == "True" || t == "true") return PublicValue::boolean(true);
    if (t == "0" || t == "False" || t == "false") return PublicValue::boolean(false);
    return std::nullopt;
  }
  if (type == 2 || type == 3) {
    std::string_view digits = t;
    // std::from_chars does not accept a leading plus, so it is removed first. The test on t[0]
    // further down then refuses "+-5", which would otherwise be read as -5.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    if (digits.empty() || digits == "-") return std::nullopt;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Values outside int32_t set ec, so 2147483648 is refused rather than wrapped.
    if (ec != std::errc() || end != digits.data() + digits.size() || (t[0] == '+' && digits[0] == '-'))
      return std::nullopt;
    return PublicValue::integer(v, type == 2 ? PublicValue::Kind::Int : PublicValue::Kind::I32);
  }
  if (type == 4 || type == 5) {
    // Hex text is a bit pattern and not a number: for type 4, "0x3f800000" means 1.0.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      std::string_view hex = t.substr(2);
      if (!hex.empty() && hex[0] == '+') hex.remove_prefix(1);
      if (hex.empty()) return std::nullopt;
      uint64_t bits = 0;
      auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
      if (ec != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
      if (type == 4) {
        // An F32 pattern must fit in 32 bits; a longer one is refused instead of being cut.
        if (bits > 0xFFFFFFFFu) return std::nullopt;
        return PublicValue{PublicValue::Kind::F32, bits};
      }
      return PublicValue{PublicValue::Kind::Float, bits};
    }
    // strtod needs a terminated string, which a string_view does not guarantee, hence the copy.
    std::string text(t);
    if (text.empty() || text == "+" || text == "-") return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    // strtod silently skips leading white space, so that is tested separately; trailing characters
    // show up as an end pointer short of the text's end.
    if (end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    if (type == 4) return PublicValue::f32(static_cast<float>(d));
    return PublicValue::f64(d);
  }
  return std::nullopt;
}

// Parses the table strictly: a 16-bit count, then for each symbol kind, flags, index and type, for
// functions the parameters, and last the name. One bad entry fails the whole table.
vesk_pal::Result<std::vector<PublicSymbol>> parse_public_symbols(std::span<const uint8_t> t) {
  if (t.size() < 2) return fail("truncated SYMBOLS");
  const uint16_t count = get16(t, 0);
  if (count > 64) return fail("too many SYMBOLS");
  size_t at = 2;
  auto byte = [&](uint8_t& out) {
    if (at >= t.size()) return false;
    out = t[at++];
    return true;
  };
  auto name = [&](std::string& out) -> vesk_pal::Status {
    uint8_t len;
    // The length byte is consumed before the remaining size is computed. Since `at` does not move
    // past the end, the subtraction here and in the loop cannot wrap.
    if (!byte(len) || t.size() - at < len) return fail("truncated SYMBOLS");
    out.assign(reinterpret_cast<const char*>(t.data() + at), len);
    at += len;
    if (!vesk_pal::is_valid_utf8(out)) return fail("invalid SYMBOLS UTF8");
    if (!valid_public_name(out)) return fail("invalid SYMBOLS identifier");
    return {};
  };
  // Type 0 is none and is allowed just as a function's result. Types 6 and 7 lie inside the tag
  // range but are refused for symbols, with a different message from unknown ones.
  auto type_ok = [](uint8_t type, bool none_allowed) -> vesk_pal::Status {
    if (type > 7) return fail("unknown SYMBOLS type");
    if (type >= 6 || (type == 0 && !none_allowed)) return fail("invalid SYMBOLS type");
    return {};
  };
  std::vector<PublicSymbol> out;
  for (uint16_t i = 0; i < count; ++i) {
    if (t.size() - at < 4) return fail("truncated SYMBOLS");
    PublicSymbol s;
    const uint8_t kind = t[at], flags = t[at + 1];
    s.index = get16(t, at + 2);
    at += 4;
    // Kind 1 is a variable and kind 2 a function. A function may carry neither the read-only flag
    // nor index 0.
    if ((kind != 1 && kind != 2) || flags > 1 || (kind == 2 && (flags == 1 || s.index == 0)))
      return fail("invalid SYMBOLS kind/flags/index");
    s.is_function = kind == 2;
    s.read_only = flags == 1;
    if (!byte(s.type)) return fail("truncated SYMBOLS");
    VESK_TRY(type_ok(s.type, s.is_function));
    if (s.is_function) {
      uint8_t n;
      if (!byte(n)) return fail("truncated SYMBOLS");
      if (n > 4) return fail("too many public parameters");
      for (uint8_t k = 0; k < n; ++k) {
        PublicParam p;
        if (!byte(p.type)) return fail("truncated SYMBOLS");
        VESK_TRY(type_ok(p.type, false));
        VESK_TRY(name(p.name));
        // Parameter names must be unique within their function, while symbol names below are
        // unique across variables and functions together. The limits of 4 and 64 keep these linear
        // searches short.
        for (const auto& q : s.params)
          if (q.name == p.name) return fail("duplicate public parameter");
        s.params.push_back(std::move(p));
      }
    }
    VESK_TRY(name(s.name));
    for (const auto& o : out)
      if (o.name == s.name) return fail("duplicate public symbol");
    out.push_back(std::move(s));
  }
  // Leftover bytes mean that the count and the content disagree, so the table is refused even
  // though each entry parsed.
  if (at != t.size()) return fail("trailing SYMBOLS data");
  return out;
}

std::string public_status_text(uint8_t status) {
  switch (status) {
    case 0: return "success";
    case 0x2A: return "public access busy";
    case 0x2B: return "symbol is not public";
    case 0x2C: return "public symbol is readonly";
    case 0x2D: return "public type mismatch";
    case 0x2E: return "public sequence expired";
    case 0x2F: return "public session invalid";
    case 0x30: return "public generation changed";
    case 0x31: return "public sequence conflict";
    case 0x32: return "public capacity exhausted";
    case 0x33: return "unsupported public version";
    case 0x34: return "public result missing";
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "public status 0x%02x", status);
      return buf;
    }
  }
}

// Performs one request and returns the board's status and data. A nonzero status is not an error
// at this level; failure means that no usable answer came. public_request adds the session rules,
// while SESSION requests call this directly.
vesk_pal::Result<PublicReply> public_exchange(BoardLink& link, uint8_t op, uint64_t session, uint32_t generation,
                                              uint16_t seq, std::span<const uint8_t> body, const PublicClock& clock) {
  std::vector<uint8_t> payload{1, op};
  put64(payload, session);
  put32(payload, generation);
  put16(payload, seq);
  payload.insert(payload.end(), body.begin(), body.end());
  if (payload.size() > kMaxRequest) return fail("public request too large");
  // Answers to earlier, abandoned requests of this operation are stale.
  std::erase_if(link.replies, [&](const LinkReply& r) { return r.command == op; });
  // The frame is built once, so a second attempt resends identical bytes with the same sequence
  // number, and a late answer to the first attempt satisfies the second.
  const std::vector<uint8_t> frame = build_link_frame(op, payload);

  auto attempt = [&]() -> vesk_pal::Result<std::vector<uint8_t>> {
    if (!link.transport) return fail("board link is closed");
    VESK_TRY(link.transport->write(frame));
    const auto deadline = clock.now() + link.answer_timeout;
    for (;;) {
      auto it = std::find_if(link.replies.begin(), link.replies.end(), [&](const LinkReply& r) {
        // A reply too short to hold a sequence number is also taken. It then fails the envelope
        // check at once instead of costing a full timeout.
        return r.command == op && (r.payload.size() < kHeader || get16(r.payload, 14) == seq);
      });
      if (it != link.replies.end()) {
        std::vector<uint8_t> reply = std::move(it->payload);
        link.replies.erase(it);
        return reply;
      }
      const auto now = clock.now();
      if (now >= deadline) return fail("public response timeout");
      auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
      // Polls in slices of at most 50 ms so that the reply list is looked at again. The lower
      // bound matters when less than a millisecond is left, as the cast would round it down to 0.
      VESK_TRY(poll_link(link, std::clamp(left, milliseconds(1), milliseconds(50))));
    }
  };
  auto reply = attempt();
  // Any failure of the first attempt leads to one repeat. Each attempt has its own deadline, so
  // the call can take about twice answer_timeout.
  if (!reply) {
    reply = attempt();
    if (!reply) return fail("public result unknown: " + reply.error());
  }
  const auto& r = *reply;
  // A reply needs the header and a status byte, 17 bytes at least, and repeats the operation with
  // its high bit set.
  if (r.size() < 17 || r.size() > 240 || r[0] != 1 || r[1] != (op | 0x80)) return fail("invalid public response envelope");
  if (get64(r, 2) != session || get32(r, 10) != generation) return fail("public session/generation mismatch");
  return PublicReply{r[16], std::vector<uint8_t>(r.begin() + 17, r.end())};
}

// Runs a request under the session's sequence numbering and returns the number used along with the
// data, since call_public needs it to find its result. Failures that leave the session's state in
// doubt become sticky; a plain refusal, such as a type mismatch, leaves the session usable.
vesk_pal::Result<std::pair<uint16_t, std::vector<uint8_t>>> public_request(BoardLink& link, PublicSession& s,
                                                                           uint8_t op, std::span<const uint8_t> body) {
  if (s.sticky) return fail(*s.sticky);
  const auto busy_deadline = s.clock.now() + std::chrono::seconds(1);
  for (;;) {
    // next_seq is allowed to reach 0x10000 so that exhaustion can be seen. Sequence numbers are
    // not reused within a session.
    if (s.next_seq > 0xFFFF) return stick(s, "public sequence exhausted; open a new session");
    const auto seq = static_cast<uint16_t>(s.next_seq);
    // Advanced before sending, so a busy retry goes out as a new request with a new number, unlike
    // the resend inside public_exchange.
    s.next_seq = seq + 1;
    auto reply = public_exchange(link, op, s.id, s.generation, seq, body, s.clock);
    if (!reply) {
      std::string text = reply.error();
      if (is_write_or_call(op)) text = "public result unknown: " + text + kNoReplay;
      return stick(s, std::move(text));
    }
    // Any well-formed answer counts, even one with an error status; public_heartbeat measures idle
    // time from here.
    s.last_reply = s.clock.now();
    const uint8_t status = reply->status;
    if (status == 0) return std::pair{seq, std::move(reply->data)};
    if (status == kBusy) {
      // Busy is retried every 10 ms for up to a second from the start of the request, and then
      // fails without ending the session.
      if (s.clock.now() < busy_deadline) {
        pause(s.clock, milliseconds(10));
        continue;
      }
      return fail("public access busy");
    }
    // Covers sequence expired, session invalid, generation changed and sequence conflict. None of
    // these can be cured by sending more requests in the same session.
    if (status >= 0x2E && status <= 0x31) {
      std::string text = public_status_text(status);
      if (is_write_or_call(op)) text = "public result unknown; " + text + " (do not replay)";
      return stick(s, std::move(text));
    }
    return fail(public_status_text(status));
  }
}

// Opens a session, proves that the local image is the program on the board, then downloads and
// checks the symbol table. The session is returned only when all of these steps succeed.
vesk_pal::Result<PublicSession> open_public_session(BoardLink& link, std::span<const uint8_t> image, PublicClock clock) {
  static std::atomic<uint64_t> openings{0};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  uint64_t ns = since_epoch.count() > 0 ? static_cast<uint64_t>(
                                              std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count())
                                        : 0;
  ns -= ns % 100;  // the system's 100-ns clock
  // The counter keeps ids apart when one process opens two sessions in the same clock tick, and
  // the process id separates processes doing so. Zero is replaced by 1.
  uint64_t id = ns ^ (static_cast<uint64_t>(::getpid()) << 32) ^ (openings.fetch_add(1) + 1);
  if (id == 0) id = 1;

  // A body of 0 opens and a body of 1 closes. Both go out with generation and sequence 0; the real
  // generation is learned from the reply.
  const uint8_t open_body[] = {0};
  auto opened = public_exchange(link, public_op::SESSION, id, 0, 0, open_body, clock);
  if (!opened) return fail(opened.error());
  if (opened->status != 0) return fail(public_status_text(opened->status));
  const auto& m = opened->data;
  // The fixed offsets read below end at byte 92, so this single check covers all of them.
  if (m.size() != 93) return fail("invalid SESSION metadata length");

  PublicSession s;
  // The clock is moved here, after its last use by the opening exchange; from now on s.clock must
  // be used.
  s.clock = std::move(clock);
  s.id = id;
  std::memcpy(s.device.data(), m.data(), 12);
  s.generation = get32(m, 12);
  s.debug_id = get32(m, 16);
  std::copy_n(m.begin() + 20, 32, s.program_sha.begin());
  std::copy_n(m.begin() + 52, 32, s.symbols_sha.begin());
  s.meta_84 = get32(m, 84);
  s.lease_ms = get16(m, 88);
  s.meta_90 = m[90];
  s.meta_91 = m[91];
  s.meta_92 = m[92];
  s.last_reply = s.clock.now();

  // From this point the board holds an open session, so a failure goes through the close routine.
  // Its outcome is ignored because the caller needs the reason why opening failed.
  auto give_up = [&](std::string why) -> vesk_pal::Result<PublicSession> {
    (void)close_public_session(link, s);
    return fail(std::move(why));
  };
  // The hash is compared before the image is parsed, so an image that differs from the board's
  // program is refused without reading it.
  if (sha256(image) != s.program_sha) return give_up("public program SHA256 mismatch");
  auto vbc = read_vbc(image);
  if (!vbc) return give_up(vbc.error().debug_text());
  if (vbc->debug_id != s.debug_id) return give_up("public program debug_id mismatch");

  std::vector<uint8_t> table;
  uint16_t total = 0;
  // Fetches the table in pages of up to 210 bytes. A table of 500 bytes arrives as 210 at offset
  // 0, 210 at 210 and 80 at 420. With its 5-byte page header and the envelope, a full page is 232
  // bytes and fits the 240-byte reply limit.
  for (uint16_t offset = 0;;) {
    std::vector<uint8_t> body;
    put16(body, offset);
    body.push_back(210);
    auto page = public_request(link, s, public_op::SYMBOLS, body);
    if (!page) return give_up(page.error());
    const auto& d = page->second;
    if (d.size() < 5) return give_up(*(s.sticky = s.sticky.value_or("invalid SYMBOLS page")));
    const uint16_t t = get16(d, 0), echoed = get16(d, 2);
    const uint8_t count = d[4];
    // A count of at least 1 guarantees progress, so the loop ends, and the 6144 limit keeps the
    // offset within 16 bits. The total must stay the same on every page; on the first there is
    // nothing to compare it with.
    bool bad = t < 2 || t > 6144 || (offset > 0 && t != total) || echoed != offset || count < 1 || count > 210 ||
               d.size() != size_t{count} + 5 || size_t{offset} + count > t;
    if (bad) return give_up(*(s.sticky = s.sticky.value_or("invalid SYMBOLS pagination")));
    total = t;
    table.insert(table.end(), d.begin() + 5, d.end());
    offset = static_cast<uint16_t>(offset + count);
    if (offset >= total) break;
  }
  // Checked over the joined pages before parsing, so a table changed or mixed up between pages is
  // not interpreted.
  if (sha256(table) != s.symbols_sha) return give_up(*(s.sticky = s.sticky.value_or("public SYMBOLS SHA256 mismatch")));
  auto symbols = parse_public_symbols(table);
  if (!symbols) return give_up(*(s.sticky = s.sticky.value_or(symbols.error())));
  s.symbols = std::move(*symbols);
  return s;
}

// Ends the session for good: whatever the board answers, the sticky text is set, so later requests
// and a second close fail without sending anything.
vesk_pal::Status close_public_session(BoardLink& link, PublicSession& s) {
  if (s.sticky) return fail(*s.sticky);
  const uint8_t body[] = {1};
  auto r = public_exchange(link, public_op::SESSION, s.id, 0, 0, body, s.clock);
  s.sticky = "public session closed";
  if (!r) return fail(r.error());
  if (r->status != 0) return fail(public_status_text(r->status));
  if (!r->data.empty() && r->data.size() != 93) return fail("invalid SESSION close reply");
  return {};
}

// Meant to be called repeatedly while the session is idle. With a lease of 30000 ms it does
// nothing 4 s after the last reply, sends a small request at 12 s, and at 31 s marks the session
// expired without asking the board.
vesk_pal::Status public_heartbeat(BoardLink& link, PublicSession& s) {
  if (s.sticky) return fail(*s.sticky);
  const auto now = s.clock.now();
  if (now < s.last_reply || now - s.last_reply < std::chrono::seconds(10)) return {};
  if (now - s.last_reply < milliseconds(s.lease_ms)) {
    // Asks for one byte of the symbol table at offset 0, a request without side effects. Its reply
    // renews last_reply inside public_request.
    const uint8_t body[] = {0, 0, 1};
    auto page = public_request(link, s, public_op::SYMBOLS, body);
    if (!page) return fail(page.error());
    const auto& d = page->second;
    // Five bytes of page header plus the single byte asked for.
    if (d.size() != 6 || get16(d, 0) < 2 || get16(d, 2) != 0 || d[4] != 1)
      return stick(s, "invalid public heartbeat page");
    return {};
  }
  return stick(s, "public session lease expired; open a fresh session");
}

// Reads one symbol: the request carries the count 1 and the index, and the reply must repeat the
// count before its 9-byte value. An empty optional is the none value, not an error.
vesk_pal::Result<std::optional<PublicValue>> read_public(BoardLink& link, PublicSession& s,
                                                         const PublicSymbol& symbol) {
  std::vector<uint8_t> body{1};
  put16(body, symbol.index);
  auto r = public_request(link, s, public_op::READ, body);
  if (!r) return fail(r.error());
  const auto& d = r->second;
  if (d.size() != 10 || d[0] != 1) return stick(s, "invalid READ length/count");
  auto v = decode_public_value(std::span(d).subspan(1));
  if (!v) return fail(v.error());
  return *v;
}

// The value is encoded before anything is sent, so an unsupported kind uses up no sequence number.
// Neither read_only nor the symbol's type is compared here; a refusal by the board comes back as a
// status and leaves the session usable.
vesk_pal::Status write_public(BoardLink& link, PublicSession& s, const PublicSymbol& symbol, const PublicValue& value) {
  auto encoded = encode_public_value(value);
  if (!encoded) return fail(encoded.error());
  std::vector<uint8_t> body{1};
  put16(body, symbol.index);
  body.insert(body.end(), encoded->begin(), encoded->end());
  auto r = public_request(link, s, public_op::WRITE, body);
  if (!r) return fail(r.error());
  if (!r->second.empty()) return stick(s, "invalid WRITE reply");
  return {};
}

// Sends the call, then polls until the record of this call appears, decodes it and acknowledges
// it. Once the call is accepted, any failure to learn its outcome ends the session, because the
// function may have run.
vesk_pal::Result<std::optional<PublicValue>> call_public(BoardLink& link, PublicSession& s, const PublicSymbol& function,
                                                         std::span<const PublicValue> args) {
  if (args.size() > 4) return fail("invalid CALL argument count/TTL");
  std::vector<uint8_t> body;
  put16(body, function.index);
  put16(body, 2000);
  body.push_back(static_cast<uint8_t>(args.size()));
  for (const auto& a : args) {
    auto e = encode_public_value(a);
    if (!e) return fail(e.error());
    body.insert(body.end(), e->begin(), e->end());
  }
  auto accepted = public_request(link, s, public_op::CALL, body);
  if (!accepted) return fail(accepted.error());
  // The sequence number of the accepted request identifies the call; both RESULT_GET and the match
  // on the fetched record use it.
  const uint16_t call_seq = accepted->first;
  const auto& a = accepted->second;
  // These codes are definite refusals, so the session goes on. Any other nonzero answer leaves it
  // open whether the call was taken and is made sticky.
  if (a.size() == 1 && (a[0] == 2 || a[0] == 3 || a[0] == 4))
    return fail("CALL rejected: [" + std::to_string(a[0]) + "]");
  if (a.size() != 1 || a[0] != 0) return stick(s, "public CALL result unknown: invalid acceptance reply; do not replay");

  // Limits when a new polling round may start; a round already begun can run past it by the
  // timeouts of its own requests.
  const auto deadline = s.clock.now() + std::chrono::seconds(3);
  auto unknown = [&](const std::string& why) { return stick(s, "public CALL result unknown: " + why); };
  while (s.clock.now() < deadline) {
    std::vector<uint8_t> rb;
    put16(rb, call_seq);
    auto state = public_request(link, s, public_op::RESULT_GET, rb);
    if (!state) return unknown(state.error());
    const auto& st = state->second;
    // The state is checked for form but does not steer the loop: a fetch follows in each round,
    // whichever state was reported.
    if (st.size() < 2 || st[0] > 2 || (st[0] != 2 && (st.size() != 2 || st[1] != 0)))
      return stick(s, "invalid RESULT_GET reply");
    auto fetched = public_request(link, s, public_op::FETCH, {});
    if (!fetched) return unknown(fetched.error());
    const auto& f = fetched->second;
    // At least three bytes are needed before the flag and the 16-bit length can be read.
    if (f.size() <= 2) return stick(s, "invalid FETCH reply");
    const uint8_t has = f[0];
    const uint16_t len = get16(f, 1);
    if (f.size() != size_t{len} + 3 || has > 1 || (has == 0 && len != 0) || (has == 1 && (len < 5 || len > 200)))
      return stick(s, "invalid FETCH record");
    std::span<const uint8_t> rec(f.data() + 3, len);
    // The record holds the marker 0xC6, a 32-bit id at 1, the call's sequence number at 5 and the
    // outcome at 7. The length test comes first because it guards these reads.
    const bool ours = has == 1 && len >= 8 && rec[0] == 0xC6 && get16(rec, 5) == call_seq;
    // An empty fetch or a record of another call is left unacknowledged, and polling goes on after
    // 50 ms.
    if (!ours) {
      pause(s.clock, milliseconds(50));
      continue;
    }
    const uint32_t record_id = get32(rec, 1);
    const uint8_t outcome = rec[7];
    std::span<const uint8_t> rest = rec.subspan(8);
    vesk_pal::Result<std::optional<PublicValue>> result = fail("invalid public CALL result");
    // Tells an unreadable record from a call that failed in a known way. Faults, expiry and aborts
    // are valid results and get acknowledged; an unreadable record ends the session without an
    // acknowledgement.
    bool known = true;
    if (outcome == 0 && rest.size() == 9) {
      auto v = decode_public_value(rest);
      if (v) result = *v;
      else known = false;
    } else if (outcome == 1 && rest.size() == kFaultPayloadSize) {
      result = fail("public CALL fault: " + debug_text(decode_fault_payload(rest)));
    } else if (outcome == 2 && rest.empty()) {
      result = fail("public CALL expired before execution");
    } else if (outcome == 3 && rest.empty()) {
      result = fail("public CALL program aborted");
    } else {
      known = false;
    }
    if (!known) return stick(s, "invalid public CALL result");
    std::vector<uint8_t> ack;
    put32(ack, record_id);
    // The acknowledgement names the record id, not the sequence number. The result is handed out
    // only after it succeeds, so even a decoded value is replaced by an error if this step fails.
    auto acked = public_request(link, s, public_op::ACK, ack);
    if (!acked) return unknown(acked.error());
    if (!acked->second.empty()) return stick(s, "invalid ACK reply");
    return result;
  }
  // No matching record appeared in time. The call may still run later, so the session is ended
  // rather than letting the caller simply try again.
  return stick(s, "public CALL result unknown (timeout); do not replay");
}

}  // namespace vorara::debug
