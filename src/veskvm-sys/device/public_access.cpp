// The device side of public access: sessions with their lease, the sequence rule with its
// cached reply, SYMBOLS pages, READ, WRITE, CALL with its result record (FETCH, ACK,
// RESULT_GET), and the call record the service step advances.
#include <cstring>

#include "device_internal.h"

namespace veskvm_sys::device {

namespace {

// Each request starts with version, kind, session id (8 bytes at 2), generation (4 at 10) and
// sequence (2 at 14); its own data begins at 16.
constexpr size_t kEnvelope = 16;
constexpr uint8_t kSymbolsPage = 0x14, kRead = 0x15, kWrite = 0x16, kCall = 0x17, kFetch = 0x19,
                  kSession = 0x1D, kAck = 0x1E, kResultGet = 0x1F;
constexpr uint8_t kMaxPageBytes = 210;
// 24 values of 9 bytes plus 18 bytes of header and count give 234, within the 256-byte reply.
constexpr uint8_t kMaxReads = 24;
// Limited by the request size: 20 entries of 11 bytes after 17 header bytes make 237 of the
// allowed 240, and 21 would make 248.
constexpr uint8_t kMaxWrites = 20;
constexpr uint8_t kRecordTag = 0xC6;

// A reply under construction: the echoed envelope, the status and the data.
struct Reply {
  uint8_t bytes[kMaxPayload];
  size_t length = 0;

  // Accepts a request of any length, because handle_public builds the reply before checking the
  // size. Envelope bytes that did not arrive are echoed as zeros, and the status starts as 0 for
  // success.
  Reply(uint8_t kind, const uint8_t* request, size_t n) {
    bytes[0] = 1;
    bytes[1] = static_cast<uint8_t>(kind + 0x80);
    std::memset(bytes + 2, 0, 14);
    if (n > 2) std::memcpy(bytes + 2, request + 2, n - 2 < 14 ? n - 2 : 14);
    bytes[16] = 0;
    length = 17;
  }
  // Also drops data appended so far, so an error reply carries no partial result. Details such as
  // the index in write_request must be added after this call.
  Reply& status(uint8_t s) {
    bytes[16] = s;
    length = 17;
    return *this;
  }
  void u8(uint8_t v) {
    // Bytes beyond the payload size are silently ignored, so the request limits above have to keep
    // each reply within it.
    if (length < kMaxPayload) bytes[length++] = v;
  }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void append(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(p[i]);
  }
};

void send(VvmEndpoint* ep, uint8_t kind, const Reply& r) {
  send_frame(ep, static_cast<uint8_t>(kind | 0x80), r.bytes, r.length, false);
}

// The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 is 512
// ms. Id 0 means no session, which has no lease to lose.
bool lease_over(const VvmEndpoint* ep) {
  return ep->session.id != 0 && ep->core->clock_ms - ep->session.last_activity >= kSessionLeaseMs;
}

// A 9-byte public value converted for a slot of `target`; false when it does not convert.
bool convert_value(const uint8_t* v, uint8_t target, uint64_t* slot) {
  const uint8_t tag = v[0];
  if (tag < vvm_type::kBool || tag > vvm_type::kF64) return false;
  // The 32-bit types must leave the upper four bytes zero, and a bool must be 0 or 1, so each of
  // their values has a single accepted encoding.
  if (tag <= vvm_type::kF32 && rd32(v + 5) != 0) return false;
  if (tag == vvm_type::kBool && rd32(v + 1) > 1) return false;
  if (tag == target) {
    *slot = tag == vvm_type::kF64 ? rd64(v + 1) : rd32(v + 1);
    return true;
  }
  // The one conversion between types is f64 to f32, which may round. An int for a float slot, for
  // example, is refused.
  if (tag == vvm_type::kF64 && target == vvm_type::kF32) {
    const uint64_t bits = rd64(v + 1);
    double d;
    std::memcpy(&d, &bits, 8);
    const float f = static_cast<float>(d);
    uint32_t fb;
    std::memcpy(&fb, &f, 4);
    *slot = fb;
    return true;
  }
  return false;
}

// Public indexes are positions in the parsed symbol table, and the core's own slot or function
// number is the entry's index field. Null means the position is not in the table.
const SymbolEntry* symbol_at(const VvmEndpoint* ep, uint16_t index) {
  return index < ep->symbol_count ? &ep->symbols[index] : nullptr;
}

void session_metadata(const VvmEndpoint* ep, Reply& r) {
  const Session& s = ep->session;
  r.append(reinterpret_cast<const uint8_t*>(ep->device_id), 12);
  // A session can be opened with no program loaded, and the generation is then 0. Other requests
  // are refused in that state, and a later load ends the session, so the client must open it
  // again.
  r.u32(ep->loaded ? s.generation : 0);
  r.u32(ep->loaded ? rd32(ep->core->image + 20) : 0);
  static const uint8_t kZeros[32] = {};
  r.append(ep->loaded ? s.image_digest : kZeros, 32);
  r.append(ep->loaded ? s.symbols_digest : kZeros, 32);
  r.u32(3);
  r.u16(static_cast<uint16_t>(kSessionLeaseMs));
  r.u8(1);
  r.u8(1);
  r.u8(0);
}

// Opens (last byte 0) or closes (1) the single session. The generation and sequence fields must be
// zero. These requests skip the sequence rule and the reply cache, so a repeat is simply handled
// again.
void handle_session(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  Session& s = ep->session;
  const uint64_t id = rd64(p + 2);
  if (n != 17 || id == 0 || rd32(p + 10) != 0 || rd16(p + 14) != 0 || p[16] > 1) {
    r.status(kStatusBadRequest);
    return;
  }
  if (p[16] == 1) {
    if (s.id == 0 || id != s.id) {
      r.status(kPublicSession);
      return;
    }
    // The prepared reply already says success, so closing adds no data.
    end_session(ep);
    return;
  }
  // One client at a time: another id is turned away until the session is closed, its lease runs
  // out or the generation changes.
  if (s.id != 0 && id != s.id) {
    r.status(kPublicCapacity);
    return;
  }
  if (s.id == 0) {
    // The id that ended last cannot be opened again, so a delayed resend of its open request does
    // not revive it. Only one old id is remembered.
    if (id == s.previous) {
      r.status(kPublicSession);
      return;
    }
    s.id = id;
    s.next_result_id = 1;
  }
  // An open of the session already open (a resend whose first answer was lost) answers the
  // same metadata again.
  s.last_activity = ep->core->clock_ms;
  session_metadata(ep, r);
}

void symbols_page(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n != 19) return (void)r.status(kStatusBadRequest);
  const uint16_t offset = rd16(p + 16);
  const uint8_t max = p[18];
  const uint32_t total = ep->session.symbols_length;
  // An offset equal to the total is allowed and gives an empty page.
  if (max < 1 || max > kMaxPageBytes || offset > total) return (void)r.status(kStatusBadRequest);
  // Taking the smaller value keeps the count within 210, so it fits one byte. A 500-byte table
  // read with max 210 comes as 210, 210 and 80 bytes.
  const uint8_t count = static_cast<uint8_t>(total - offset < max ? total - offset : max);
  r.u16(static_cast<uint16_t>(total));
  r.u16(offset);
  r.u8(count);
  r.append(ep->session.symbols + offset, count);
}

// Compares each index with those before it. The stride is 2 for READ and 11 for WRITE, where the
// value follows the index.
bool repeated_index(const uint8_t* first, uint8_t count, size_t stride) {
  for (uint8_t i = 0; i < count; ++i)
    for (uint8_t j = 0; j < i; ++j)
      if (rd16(first + stride * i) == rd16(first + stride * j)) return true;
  return false;
}

void read_request(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n < 17) return (void)r.status(kStatusBadRequest);
  const uint8_t count = p[16];
  if (count < 1 || count > kMaxReads || n != 17 + 2 * size_t{count}) return (void)r.status(kStatusBadRequest);
  const uint8_t* ids = p + 17;
  if (repeated_index(ids, count, 2)) return (void)r.status(kStatusBadRequest);
  // All indexes are checked before the first value is added, so one bad index refuses the whole
  // request.
  for (uint8_t i = 0; i < count; ++i) {
    const SymbolEntry* e = symbol_at(ep, rd16(ids + 2 * i));
    if (!e || e->kind != 1) return (void)r.status(kPublicNotPublic);
  }
  // The core does not run while the request is handled, so the values returned together come from
  // the same moment.
  if (!vvm_is_idle(ep->core)) return (void)r.status(kPublicBusy);
  r.u8(count);
  for (uint8_t i = 0; i < count; ++i) {
    const SymbolEntry* e = symbol_at(ep, rd16(ids + 2 * i));
    uint64_t slot = 0;
    vvm_get_global(ep->core, e->index, &slot);
    uint8_t value[9];
    value[0] = e->type;
    put_value(value + 1, e->type, slot);
    r.append(value, 9);
  }
}

void write_request(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n < 17) return (void)r.status(kStatusBadRequest);
  const uint8_t count = p[16];
  if (count < 1 || count > kMaxWrites || n != 17 + 11 * size_t{count}) return (void)r.status(kStatusBadRequest);
  const uint8_t* entries = p + 17;
  if (repeated_index(entries, count, 11)) return (void)r.status(kStatusBadRequest);
  // All values are converted here before the first one is stored, so a refused request changes no
  // variable.
  uint64_t slots[kMaxWrites];
  for (uint8_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + 11 * i;
    const uint16_t index = rd16(entry);
    const SymbolEntry* e = symbol_at(ep, index);
    uint8_t status = 0;
    if (!e || e->kind != 1) status = kPublicNotPublic;
    else if (e->flags & 1) status = kPublicReadOnly;
    else if (!convert_value(entry + 2, e->type, &slots[i])) status = kPublicType;
    if (status) {
      r.status(status);
      // The index of the first entry that failed follows the status, telling the client which
      // write to correct.
      r.u16(index);
      return;
    }
  }
  if (!vvm_is_idle(ep->core)) return (void)r.status(kPublicBusy);
  // symbol_at cannot return null here, as the loop above has checked the same indexes. With no
  // index repeated, the order of the stores does not matter.
  for (uint8_t i = 0; i < count; ++i) vvm_set_global(ep->core, symbol_at(ep, rd16(entries + 11 * i))->index, slots[i]);
}

// Queues a call and answers at once; the program runs it in a later slice, and the client collects
// the outcome with FETCH or RESULT_GET.
void call_request(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n < 21) return (void)r.status(kStatusBadRequest);
  const uint16_t index = rd16(p + 16);
  const uint16_t ttl = rd16(p + 18);
  const uint8_t nargs = p[20];
  if (nargs > kVvmMaxEventArgs || n != 21 + 9 * size_t{nargs} || ttl < 1 || ttl > 60000)
    return (void)r.status(kStatusBadRequest);
  const SymbolEntry* e = symbol_at(ep, index);
  if (!e || e->kind != 2) return (void)r.status(kPublicNotPublic);
  if (nargs != e->param_count) return (void)r.status(kPublicType);
  uint64_t args[kVvmMaxEventArgs];
  for (uint8_t i = 0; i < nargs; ++i)
    if (!convert_value(p + 21 + 9 * i, e->params[i], &args[i])) return (void)r.status(kPublicType);
  Session& s = ep->session;
  // There is one call record, and a finished call keeps it until ACK, so a second CALL is refused
  // even after the first has returned. A next_result_id of 0 means the 32-bit ids have wrapped and
  // are used up.
  if (ep->call.state != 0 || s.next_result_id == 0) return (void)r.status(kPublicCapacity);
  const VvmCore* core = ep->core;
  if (!ep->started || core->fault.fault || core->pause_reason || core->pause_request)
    return (void)r.status(kPublicBusy);
  const int q = vvm_queue_call(ep->core, e->index, args, nargs);
  if (q == 2) return (void)r.status(kPublicCapacity);
  if (q != 0) return (void)r.status(kPublicBusy);
  // The record is reset only after the core has accepted the call, so a refusal leaves it
  // untouched.
  ep->call = CallRecord{};
  ep->call.state = 1;
  ep->call.result_type = e->type;
  s.call_sequence = rd16(p + 14);
  // The time limit covers waiting for the start, not the run itself. The sum may wrap, which
  // service_call allows for by comparing the signed difference.
  s.call_deadline = core->clock_ms + ttl;
  r.u8(0);
}

void fetch_request(VvmEndpoint* ep, size_t n, Reply& r) {
  if (n != 16) return (void)r.status(kStatusBadRequest);
  Session& s = ep->session;
  const CallRecord& call = ep->call;
  if (call.state != 3) {
    r.u8(0);
    r.u16(0);
    return;
  }
  // The id is given out on the first fetch and kept until ACK, so fetching again after a lost
  // reply returns the same record with the same id.
  if (s.offered_id == 0) s.offered_id = s.next_result_id++;
  r.u8(1);
  // The tag, id, sequence and outcome take 8 bytes. A returned call adds 9 for a total of 17, a
  // fault adds 11 for 19, and the other outcomes add nothing.
  r.u16(static_cast<uint16_t>(8 + call.result_length));
  r.u8(kRecordTag);
  r.u32(s.offered_id);
  r.u16(s.call_sequence);
  r.u8(call.outcome);
  r.append(call.result, call.result_length);
}

void ack_request(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n != 20) return (void)r.status(kStatusBadRequest);
  Session& s = ep->session;
  const uint32_t id = rd32(p + 16);
  if (id == 0) return (void)r.status(kStatusBadRequest);
  // Acknowledging the last id again succeeds and does nothing, so a repeated ACK cannot clear the
  // record of a newer call.
  if (id == s.acked_id) return;
  if (id != s.offered_id) return (void)r.status(kStatusBadRequest);
  s.acked_id = id;
  s.offered_id = 0;
  // Clearing the record is what lets the next CALL in.
  ep->call = CallRecord{};
}

// Looks a call up by the sequence number of its CALL request. Unlike FETCH it assigns no result
// id, and it does not release the record.
void result_get(VvmEndpoint* ep, const uint8_t* p, size_t n, Reply& r) {
  if (n != 18) return (void)r.status(kStatusBadRequest);
  const CallRecord& call = ep->call;
  if (call.state == 0 || rd16(p + 16) != ep->session.call_sequence) return (void)r.status(kPublicNoResult);
  // Sends 0 for queued, 1 for running and 2 for finished; the outcome byte after it has a meaning
  // only with 2.
  r.u8(static_cast<uint8_t>(call.state - 1));
  r.u8(call.state == 3 ? call.outcome : 0);
  if (call.state == 3) r.append(call.result, call.result_length);
}

// Turns the call into a finished record that outlives the core's own state. A fault stores its 11
// packed bytes, a return stores type and value in 9, and timed-out or lost calls store nothing.
void finish_call(VvmEndpoint* ep, uint8_t outcome) {
  ep->call.state = 3;
  ep->call.outcome = outcome;
  ep->call.result_length = 0;
  if (outcome == 1) {
    vvm_pack_fault(vvm_fault_record(ep->core), ep->call.result);
    ep->call.result_length = 11;
  } else if (outcome == 0) {
    const uint8_t type = ep->call.result_type;
    ep->call.result[0] = type;
    put_value(ep->call.result + 1, type, type ? ep->core->call_result : 0);
    ep->call.result_length = 9;
  }
}

}  // namespace

// Clears everything tied to the client but keeps the generation, symbols and digests, which belong
// to the loaded image. Calling it without a session does nothing.
void end_session(VvmEndpoint* ep) {
  Session& s = ep->session;
  if (s.id == 0) return;
  // Only a call that has not started is cancelled. One already running goes on in the core, but
  // its result is dropped with the record.
  if (ep->call.state == 1 && ep->loaded) vvm_cancel_calls(ep->core);
  s.previous = s.id;
  s.id = 0;
  ep->call = CallRecord{};
  s.next_result_id = 1;
  s.offered_id = 0;
  s.acked_id = 0;
  s.call_deadline = 0;
  s.last_sequence = 0;
  s.call_sequence = 0;
  s.last_activity = 0;
  s.cached = false;
  s.request_length = 0;
  s.reply_length = 0;
}

void end_idle_session(VvmEndpoint* ep) {
  if (lease_over(ep)) end_session(ep);
}

// Moves the call record along by looking at the core's flags. Before a slice it finds calls that
// timed out or vanished; after a slice it notes starts, returns and faults.
void service_call(VvmEndpoint* ep, bool after_slice) {
  CallRecord& call = ep->call;
  const VvmCore* core = ep->core;
  if (!after_slice) {
    if (call.state == 1) {
      // No longer pending means that it started, if the core is in the call or has finished it;
      // otherwise the core has lost it and the client is told so with outcome 3.
      if (!core->call_pending) {
        if (core->in_call || core->call_done) call.state = 2;
        else finish_call(ep, 3);
      } else if (static_cast<int32_t>(core->clock_ms - ep->session.call_deadline) >= 0) {
        // Reached when the signed time difference is zero or more, which also works across a clock
        // wrap: deadline 0xFFFFFFFB and clock 5 give 10. Cancelling first ensures that a call
        // reported as timed out does not run afterwards.
        vvm_cancel_calls(ep->core);
        finish_call(ep, 2);
      }
    } else if (call.state == 2 && !core->in_call && !core->call_done && !core->fault.fault) {
      finish_call(ep, 3);
    }
    return;
  }
  if (call.state == 1) {
    if (core->call_pending) {
      // The program faulted before reaching this call, so it counts as lost and not as faulted
      // itself.
      if (core->fault.fault) {
        vvm_cancel_calls(ep->core);
        finish_call(ep, 3);
      }
      return;
    }
    // No return here: a call that starts and ends within one slice passes from queued through
    // running to finished in this single pass.
    call.state = 2;
  }
  if (call.state == 2) {
    if (core->fault.fault) finish_call(ep, 1);
    else if (core->call_done && !core->in_call) finish_call(ep, 0);
  }
}

// Checks a request in a fixed order: size, version, kind, session, generation, sequence. Only then
// does the handler run, and its reply is stored for resends.
void handle_public(VvmEndpoint* ep, uint8_t kind, const uint8_t* p, size_t n) {
  Reply r(kind, p, n);
  if (n < kEnvelope || n > kMaxPublicRequest) return send(ep, kind, r.status(kStatusBadRequest));
  if (p[0] != 1) return send(ep, kind, r.status(kPublicVersion));
  if (p[1] != kind) return send(ep, kind, r.status(kStatusBadRequest));
  // Also done here and not only in the service step, so an expired session is not revived by a
  // request that arrives before the next poll.
  end_idle_session(ep);
  if (kind == kSession) {
    handle_session(ep, p, n, r);
    return send(ep, kind, r);
  }
  Session& s = ep->session;
  if (s.id == 0 || rd64(p + 2) != s.id) return send(ep, kind, r.status(kPublicSession));
  if (!ep->loaded || rd32(p + 10) != s.generation) return send(ep, kind, r.status(kPublicGeneration));
  // Any request with the right session and generation renews the lease, including a resend or one
  // refused below for its sequence.
  s.last_activity = ep->core->clock_ms;
  const uint16_t sequence = rd16(p + 14);
  // Numbers may skip ahead but not go back: after 5, 9 is accepted and 7 is then refused. They do
  // not wrap, so after 65535 a client needs a new session.
  if (sequence == 0 || sequence < s.last_sequence) return send(ep, kind, r.status(kPublicSequenceExpired));
  if (sequence == s.last_sequence) {
    // A resend: the same request gets the same answer, without running it again.
    if (s.cached && s.request_length == n && std::memcmp(s.request, p, n) == 0)
      return send_frame(ep, static_cast<uint8_t>(kind | 0x80), s.reply, s.reply_length, false);
    // The same number with different bytes is a client error and is not run.
    return send(ep, kind, r.status(kPublicConflict));
  }
  s.last_sequence = sequence;
  switch (kind) {
    case kSymbolsPage: symbols_page(ep, p, n, r); break;
    case kRead: read_request(ep, p, n, r); break;
    case kWrite: write_request(ep, p, n, r); break;
    case kCall: call_request(ep, p, n, r); break;
    case kFetch: fetch_request(ep, n, r); break;
    case kAck: ack_request(ep, p, n, r); break;
    case kResultGet: result_get(ep, p, n, r); break;
    default: r.status(kStatusUnknown); break;
  }
  // Refusals are stored as well, so resending a request that was answered as busy returns busy
  // again; a real retry needs a new sequence number.
  std::memcpy(s.request, p, n);
  s.request_length = static_cast<uint16_t>(n);
  std::memcpy(s.reply, r.bytes, r.length);
  s.reply_length = static_cast<uint16_t>(r.length);
  s.cached = true;
  send(ep, kind, r);
}

}  // namespace veskvm_sys::device
