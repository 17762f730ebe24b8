// The device endpoint: the context, the frame receiver and sender, the board commands, the
// service step and the virtual pins.
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "device_internal.h"
#include "vorara/debug/link.h"

namespace veskvm_sys {

using namespace device;

namespace {

// Output waiting for the transport: log lines stop being queued beyond the first limit, so a
// program that writes ports in a tight loop cannot grow it without bound; replies and state
// notifications stop at the second, which only a host that never reads can reach.
constexpr size_t kLogOutputLimit = 64 * 1024;
constexpr size_t kOutputLimit = 1024 * 1024;

// Board command kinds.
enum : uint8_t {
  // Numbering runs from HELLO = 1 to IO_WRITE = 19, so a new board command has no free number
  // before the public range starts at 20. Kinds 20 to 31 are passed whole to handle_public, which
  // sorts out the ones it knows.
  HELLO = 1, DOWNLOAD_BEGIN, DOWNLOAD_DATA, DOWNLOAD_END, RUN, STOP, SET_BREAKPOINTS, PAUSE,
  RESUME, STACK, READ_LOCALS, READ_GLOBALS, POST_EVENT, RESET, STATUS, RELOAD, BYE, IO_READ,
  IO_WRITE, PUBLIC_FIRST = 20, PUBLIC_LAST = 31,
};

// A reply holds 256 bytes: one status byte, one count byte, then 4 bytes an entry. 63 entries make
// 254 bytes; 64 would make 258 and be cut off by reply.
constexpr uint8_t kMaxStackEntries = 63;
// The same limit with 9 bytes a slot (type and value): 28 slots make 254 bytes with status and
// count, 29 would make 263.
constexpr uint8_t kMaxSlotsRead = 28;

uint16_t crc16(const uint8_t* p, size_t n) {
  return vorara::debug::crc16_ccitt_false(std::span<const uint8_t>(p, n));
}

// Appends one whole frame to the context's output buffer or drops it whole, so the host does not
// see half a frame. Nothing tells the caller about a drop. Live bytes lie between out_head and
// out_length.
void transmit_to_output(void* user, const uint8_t* bytes, size_t n, bool notification) {
  VeskVmContext* ctx = static_cast<VeskVmContext*>(user);
  const size_t pending = ctx->out_length - ctx->out_head;
  // With 65,500 bytes pending, a 100-byte log frame would reach 65,600, pass the 65,536 limit and
  // be dropped, while a reply of the same size is still queued.
  if (pending + n > (notification ? kLogOutputLimit : kOutputLimit)) return;
  // Space already taken by the reader is reclaimed before the buffer grows. memmove is needed
  // because the old and new positions can overlap.
  if (ctx->out_head > 0 && ctx->out_length + n > ctx->out_capacity) {
    std::memmove(ctx->out, ctx->out + ctx->out_head, pending);
    ctx->out_head = 0;
    ctx->out_length = pending;
  }
  if (ctx->out_length + n > ctx->out_capacity) {
    // Adding n before doubling makes the new size sufficient even from an empty buffer: capacity 0
    // and an 8-byte frame give 16.
    const size_t capacity = 2 * (ctx->out_capacity + n);
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated; the pending output then stays intact and only this frame is lost.
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(ctx->out, capacity));
    if (!grown) return;
    ctx->out = grown;
    ctx->out_capacity = capacity;
  }
  std::memcpy(ctx->out + ctx->out_length, bytes, n);
  ctx->out_length += n;
}

// The virtual board's pins: id = port × 16 + number with ports A, B, C as 0, 1, 2.
bool pin_exists(uint8_t pin) {
  // Checked first, so port is at most 2 below and the last line speaks for port C alone. For
  // example, id 19 is port 1 number 3 and does not exist, while id 45 is port 2 number 13 and
  // does.
  if (pin >= kPinCount) return false;
  const uint8_t port = pin / 16, number = pin % 16;
  if (port == 0) return number <= 10;
  if (port == 1) return number <= 2 || number >= 5;
  return number == 13;
}

// The PinAccess callback for the in-memory board. On a read, mode and level are outputs; on a
// drive, level is an input and mode is left alone.
uint8_t virtual_pin(void* user, uint8_t op, uint8_t pin, uint8_t* mode, uint8_t* level) {
  VeskVmContext* ctx = static_cast<VeskVmContext*>(user);
  // Release comes before the pin check because it ignores the pin argument. Only pins in mode 1
  // are freed, so a pin the program configured as an input keeps its mode and level.
  if (op == 2) {
    for (uint8_t i = 0; i < kPinCount; ++i) {
      if (ctx->pin_mode[i] == 1) {
        ctx->pin_mode[i] = 0;
        ctx->pin_level[i] = 0;
      }
    }
    return 0;
  }
  if (!pin_exists(pin)) return kStatusNoPin;
  if (op == 0) {
    *mode = ctx->pin_mode[pin];
    *level = ctx->pin_level[pin];
    return 0;
  }
  if (*level > 1) return kStatusBadRequest;
  // The program's input pins are refused here, so mode 3 is not overwritten by a host write.
  if (ctx->pin_mode[pin] == 3) return kStatusInputPin;
  ctx->pin_mode[pin] = 1;
  ctx->pin_level[pin] = *level;
  return 0;
}

// Replies carry the request's kind with bit 7 set, a status byte and the data.
void reply(VvmEndpoint* ep, uint8_t kind, uint8_t status, const uint8_t* data = nullptr, size_t n = 0) {
  uint8_t buf[kMaxPayload];
  buf[0] = status;
  // The status byte takes one of the 256 payload bytes, so at most 255 data bytes go out and
  // longer data is cut without an error.
  if (n > kMaxPayload - 1) n = kMaxPayload - 1;
  if (n) std::memcpy(buf + 1, data, n);
  send_frame(ep, static_cast<uint8_t>(kind | 0x80), buf, n + 1, false);
}

// Only the flags change; the core and its arena keep their contents until the next vvm_load. Call
// generation_step first, since end_session cancels a queued call only while loaded is still set.
void unload(VvmEndpoint* ep) {
  ep->loaded = false;
  ep->started = false;
}

// Shared path for downloaded and stored images; returns 0 or a load result. With the generation
// exhausted it returns before unload, so the current program stays. A failure after that leaves no
// program loaded. Success ends in the loaded state, and RUN is still needed to start it.
uint8_t install(VvmEndpoint* ep, const uint8_t* image, size_t length) {
  if (!generation_step(ep)) return vvm_load_result::kCapability;
  unload(ep);
  // A load starts from a zeroed core; the device clock goes on where it was, so a lease or a
  // delay taken before the next clock update is measured from now and not from 0.
  const uint32_t now = ep->core->clock_ms;
  const int r = vvm_load(ep->core, image, length, ep->ports, ep->port_count, ep->arena,
                         ep->arena_size, ep->profile);
  vvm_set_time_ms(ep->core, now);
  if (r != vvm_load_result::kOk) return static_cast<uint8_t>(r);
  if (!load_symbols(ep, image, length)) return vvm_load_result::kMalformed;
  // The digests are taken only after load_symbols has succeeded, because the second one covers the
  // symbol table that the session then points to. Both are handed to clients when a session opens.
  SHA256(image, length, ep->session.image_digest);
  SHA256(ep->session.symbols, ep->session.symbols_length, ep->session.symbols_digest);
  ep->loaded = true;
  if (ep->after_load) ep->after_load(ep->transmit_user);
  // The new state becomes the baseline for vvm_device_poll, which notifies the host only when the
  // state differs from this value.
  ep->reported_state = device_state(ep);
  return 0;
}

// Lets a command refuse before its other checks, without ending the session as a successful
// generation_step would.
bool generation_exhausted(const VvmEndpoint* ep) { return ep->session.generation == 0xFFFFFFFFu; }

// Answers with the device's limits, state and port table. The data takes 28 bytes plus 6 for each
// port, so 37 ports (250 bytes) are the most that fit into one reply's 255 data bytes.
void hello(VvmEndpoint* ep) {
  uint8_t d[kMaxPayload];
  size_t n = 0;
  d[n++] = 1;
  wr32(d + n, kVvmCapabilities);
  n += 4;
  wr32(d + n, ep->download ? static_cast<uint32_t>(ep->download_size) : 0);
  n += 4;
  wr16(d + n, ep->profile.max_frames);
  n += 2;
  wr16(d + n, ep->profile.max_stack);
  n += 2;
  d[n++] = ep->profile.max_events;
  d[n++] = device_state(ep);
  wr16(d + n, ep->port_count);
  n += 2;
  for (uint16_t i = 0; i < ep->port_count; ++i) {
    wr16(d + n, ep->ports[i].id);
    wr32(d + n + 2, ep->ports[i].signature);
    n += 6;
  }
  // Bit 0 tells the host whether IO_READ and IO_WRITE are available; bit 1 is set in every answer.
  wr16(d + n, static_cast<uint16_t>((ep->pin ? 1 : 0) | 2));
  n += 2;
  wr32(d + n, ep->wiring_hash);
  n += 4;
  static const uint8_t kTrailer[5] = {1, 3, 0, 0, 0};
  for (uint8_t b : kTrailer) d[n++] = b;
  // From here until BYE, log text and the pause and fault notifications are let through; without a
  // HELLO they are not sent. Replies do not depend on this flag.
  ep->connected = true;
  reply(ep, HELLO, 0, d, n);
}

// The request is a frame index and a first slot for locals, or a 16-bit first slot for globals,
// followed in both cases by a count. The reply's own count can be smaller than the one asked for,
// and is 0 with a success status when no program is loaded.
void read_slots(VvmEndpoint* ep, uint8_t kind, const uint8_t* p, size_t n) {
  if (n < 3) return reply(ep, kind, kStatusBadRequest);
  uint8_t d[1 + kMaxSlotsRead * 9];
  uint8_t count = 0;
  const uint8_t want = p[2] < kMaxSlotsRead ? p[2] : kMaxSlotsRead;
  for (uint8_t i = 0; i < want && ep->loaded; ++i) {
    uint64_t value = 0;
    // Computed in 32 bits so that running past the last slot is noticed instead of wrapping to
    // slot 0: from 0xFFFE, the third step gives 0x10000 and ends the list after at most two
    // entries.
    const uint32_t slot = kind == READ_LOCALS ? uint32_t{p[1]} + i : uint32_t{rd16(p)} + i;
    if (slot > 0xFFFF) break;
    const int type = kind == READ_LOCALS ? vvm_get_local(ep->core, p[0], static_cast<uint16_t>(slot), &value)
                                         : vvm_get_global(ep->core, static_cast<uint16_t>(slot), &value);
    // The first slot the core refuses ends the list; the slots read so far are still returned.
    if (type < 0) break;
    d[1 + 9 * count] = static_cast<uint8_t>(type);
    put_value(d + 2 + 9 * count, static_cast<uint8_t>(type), value);
    ++count;
  }
  d[0] = count;
  reply(ep, kind, 0, d, 1 + 9 * size_t{count});
}

// Runs one checked command. Each path sends exactly one reply, and p points into the endpoint's
// receive buffer, so the payload has to be used before more bytes are received.
void handle_frame(VvmEndpoint* ep, uint8_t kind, const uint8_t* p, size_t n) {
  VvmCore* core = ep->core;
  switch (kind) {
    case HELLO: return hello(ep);
    case DOWNLOAD_BEGIN: {
      if (n < 4) return reply(ep, kind, kStatusBadRequest);
      if (!ep->download) return reply(ep, kind, kStatusNoBuffer);
      const uint32_t total = rd32(p);
      if (total > ep->download_size) return reply(ep, kind, kStatusTooBig);
      // The checks above change nothing. From here the session ends and the old program is
      // unloaded, which must come before DOWNLOAD_DATA may write over a buffer it could be running
      // from.
      if (!generation_step(ep)) return reply(ep, kind, vvm_load_result::kCapability);
      unload(ep);
      ep->loaded_from_download = false;
      // This announced length bounds the following data chunks and is the exact range that
      // DOWNLOAD_END checksums and installs.
      ep->download_length = total;
      return reply(ep, kind, 0);
    }
    case DOWNLOAD_DATA: {
      if (n < 4 || !ep->download) return reply(ep, kind, kStatusBadRequest);
      const uint32_t offset = rd32(p);
      // The range test below subtracts instead of adding offset and size, which could overflow.
      // With length 1000, 20 bytes at offset 990 are refused because only 10 remain. Chunks may
      // arrive in any order or repeat; a gap is left for the checksum to find.
      const size_t bytes = n - 4;
      // The buffer of a program installed from it holds verified code: it changes only after
      // the next DOWNLOAD_BEGIN has unloaded that program.
      if (offset > ep->download_length || bytes > ep->download_length - offset ||
          (ep->loaded && ep->loaded_from_download))
        return reply(ep, kind, kStatusOffset);
      std::memcpy(ep->download + offset, p + 4, bytes);
      return reply(ep, kind, 0);
    }
    case DOWNLOAD_END: {
      if (generation_exhausted(ep)) return reply(ep, kind, vvm_load_result::kCapability);
      if (n < 4 || !ep->download) return reply(ep, kind, kStatusBadRequest);
      // Checked before install, so a damaged transfer does not cost a generation.
      if (detail::crc32(ep->download, ep->download_length) != rd32(p)) return reply(ep, kind, kStatusCrc);
      const uint8_t r = install(ep, ep->download, ep->download_length);
      // Set only on success; it locks the buffer against DOWNLOAD_DATA, since the program is
      // installed from it in place.
      if (r == 0) ep->loaded_from_download = true;
      return reply(ep, kind, r);
    }
    case RUN:
      if (generation_exhausted(ep)) return reply(ep, kind, vvm_load_result::kCapability);
      if (!ep->loaded) return reply(ep, kind, kStatusNoProgram);
      // The result can be ignored because exhaustion was ruled out above. The step ends the public
      // session, so a client has to open a new one after each RUN.
      generation_step(ep);
      vvm_start(core);
      ep->started = true;
      return reply(ep, kind, 0);
    case STOP:
      // Stepping before unload lets end_session cancel a queued call. After STOP, a program has to
      // be installed again before RUN is accepted.
      if (!generation_step(ep)) return reply(ep, kind, vvm_load_result::kCapability);
      unload(ep);
      return reply(ep, kind, 0);
    case SET_BREAKPOINTS: {
      // Tested before the length so that too many breakpoints get their own status; it also keeps
      // the loop within pairs. Three pairs need 13 payload bytes, and a count of 0 passes an empty
      // list.
      if (n >= 1 && p[0] > kVvmMaxBreakpoints) return reply(ep, kind, kStatusBreakpoints);
      if (n < 1 || n < 1 + 4 * size_t{p[0]}) return reply(ep, kind, kStatusBadRequest);
      VvmBreakpoint pairs[kVvmMaxBreakpoints];
      for (uint8_t i = 0; i < p[0]; ++i) pairs[i] = VvmBreakpoint{rd16(p + 1 + 4 * i), rd16(p + 3 + 4 * i)};
      vvm_set_breakpoints(core, pairs, p[0]);
      return reply(ep, kind, 0);
    }
    case PAUSE:
      // This only asks for a pause. The reply goes out at once, and the host learns of the pause
      // itself from the notification sent by vvm_device_poll.
      vvm_request_pause(core);
      return reply(ep, kind, 0);
    case RESUME: {
      if (n < 9) return reply(ep, kind, kStatusBadRequest);
      const VvmStepRequest step{p[0], rd16(p + 1), rd16(p + 3), rd16(p + 5), rd16(p + 7)};
      // A first byte of 0 resumes without a step request, but the full 9 bytes are required in
      // either case.
      vvm_resume(core, p[0] ? &step : nullptr);
      // Without this, a step that pauses again within the next slice would look unchanged to
      // vvm_device_poll, and the host would get no notification.
      ep->reported_state = device_state(ep);
      return reply(ep, kind, 0);
    }
    case STACK: {
      uint8_t d[1 + 4 * kMaxStackEntries];
      uint8_t count = 0;
      const int frames = ep->loaded ? vvm_frame_count(core) : 0;
      // Frames are listed from index 0. The frame that a pause notification reports has the
      // highest index, so it comes last, and a stack deeper than 63 frames is cut at that end.
      for (int i = 0; i < frames && count < kMaxStackEntries; ++i) {
        uint16_t func = 0, pc = 0;
        vvm_frame_at(core, static_cast<uint16_t>(i), &func, &pc);
        wr16(d + 1 + 4 * count, func);
        wr16(d + 3 + 4 * count, pc);
        ++count;
      }
      d[0] = count;
      return reply(ep, kind, 0, d, 1 + 4 * size_t{count});
    }
    case READ_LOCALS:
    case READ_GLOBALS:
      return read_slots(ep, kind, p, n);
    case POST_EVENT: {
      // The length must match exactly: two arguments need 3 + 16 = 19 bytes. The count is tested
      // first, which also bounds the args array.
      if (n < 3 || p[2] > kVvmMaxEventArgs || n != 3 + 8 * size_t{p[2]}) return reply(ep, kind, kStatusBadRequest);
      if (!ep->loaded) return reply(ep, kind, kStatusNoProgram);
      uint64_t args[kVvmMaxEventArgs];
      for (uint8_t i = 0; i < p[2]; ++i) args[i] = rd64(p + 3 + 8 * i);
      // The core's verdict travels as a data byte under status 0, so a host must look at both to
      // know whether the event was accepted.
      const uint8_t r = static_cast<uint8_t>(vvm_post_event_by_id(core, rd16(p), args, p[2]));
      return reply(ep, kind, 0, &r, 1);
    }
    case RESET:
      if (ep->loaded) {
        vvm_reset(core);
        ep->reported_state = device_state(ep);
      } else {
        ep->reported_state = vvm_device_state::kNoProgram;
      }
      return reply(ep, kind, 0);
    case STATUS: {
      // Layout: state, 11 bytes of fault record, pause reason at 12 and dropped events from 13, 17
      // bytes in all. Everything after the state stays zero when no program is loaded.
      uint8_t d[17] = {};
      d[0] = device_state(ep);
      if (ep->loaded) {
        vvm_pack_fault(vvm_fault_record(core), d + 1);
        d[12] = vvm_pause_reason(core);
        wr32(d + 13, vvm_dropped_events(core));
      }
      return reply(ep, kind, 0, d, sizeof d);
    }
    case RELOAD: {
      if (!ep->stored_program) return reply(ep, kind, kStatusNoProgram);
      const uint8_t r = install(ep, ep->stored_program, ep->stored_length);
      ep->loaded_from_download = false;
      return reply(ep, kind, r);
    }
    case BYE:
      reply(ep, kind, 0);
      ep->connected = false;
      // Pins driven by the host are let go when it leaves; the program and any public session
      // carry on.
      if (ep->pin) {
        uint8_t mode = 0, level = 0;
        ep->pin(ep->pin_user, 2, 0, &mode, &level);
      }
      return;
    case IO_READ: {
      // A board without pin access answers as if the command did not exist, matching the feature
      // bit in HELLO.
      if (!ep->pin) return reply(ep, kind, kStatusUnknown);
      if (n < 1) return reply(ep, kind, kStatusBadRequest);
      uint8_t mode = 0, level = 0;
      const uint8_t r = ep->pin(ep->pin_user, 0, p[0], &mode, &level);
      if (r) return reply(ep, kind, r);
      const uint8_t d[3] = {p[0], mode, level};
      return reply(ep, kind, 0, d, 3);
    }
    case IO_WRITE: {
      if (!ep->pin) return reply(ep, kind, kStatusUnknown);
      if (n < 2 || p[1] > 1) return reply(ep, kind, kStatusBadRequest);
      uint8_t mode = 0, level = p[1];
      return reply(ep, kind, ep->pin(ep->pin_user, 1, p[0], &mode, &level));
    }
    default:
      if (kind >= PUBLIC_FIRST && kind <= PUBLIC_LAST) return handle_public(ep, kind, p, n);
      return reply(ep, kind, kStatusUnknown);
  }
}

// Feeds the frame receiver one byte at a time, so input may be split anywhere. rx holds kind,
// length, payload and checksum, without the "VP" marker.
void receive_byte(VvmEndpoint* ep, uint8_t b) {
  switch (ep->rx_state) {
    case 0:
      if (b == 'V') ep->rx_state = 1;
      return;
    case 1:
      // A repeated "V" keeps the state, so the sequence "VVP" still starts a frame.
      if (b == 'P') {
        ep->rx_state = 2;
        ep->rx_count = 0;
      } else if (b != 'V') {
        ep->rx_state = 0;
      }
      return;
    default:
      break;
  }
  ep->rx[ep->rx_count++] = b;
  if (ep->rx_count == 3) {
    const uint16_t length = rd16(ep->rx + 1);
    // Refusing the length here keeps rx_count inside rx, whose 261 bytes hold exactly the longest
    // frame. The receiver then hunts for the next marker.
    if (length > kMaxPayload) {
      ep->rx_state = 0;
      return;
    }
    ep->rx_expected = static_cast<uint16_t>(length + 5);
  }
  // Before the third byte, rx_expected still belongs to the previous frame, hence the separate
  // test for 3. A 10-byte payload is complete at 15 bytes.
  if (ep->rx_count < 3 || ep->rx_count < ep->rx_expected) return;
  ep->rx_state = 0;
  const size_t length = ep->rx_expected - 5u;
  // A frame with a wrong checksum is dropped without a reply, so the host can notice it only by
  // the missing answer.
  if (crc16(ep->rx, 3 + length) != rd16(ep->rx + 3 + length)) return;
  handle_frame(ep, ep->rx[0], ep->rx + 3, length);
}

}  // namespace

namespace device {

// Builds the wire frame: "VP", kind, 16-bit little-endian length, payload, checksum. The checksum
// starts at the kind, just as receive_byte verifies it, and the frame is 7 bytes longer than its
// payload.
void send_frame(VvmEndpoint* ep, uint8_t kind, const uint8_t* payload, size_t length, bool notification) {
  if (length > kMaxPayload) length = kMaxPayload;
  uint8_t frame[5 + kMaxPayload + 2];
  frame[0] = 'V';
  frame[1] = 'P';
  frame[2] = kind;
  wr16(frame + 3, static_cast<uint16_t>(length));
  if (length) std::memcpy(frame + 5, payload, length);
  wr16(frame + 5 + length, crc16(frame + 2, 3 + length));
  ep->transmit(ep->transmit_user, frame, 7 + length, notification);
}

uint8_t device_state(const VvmEndpoint* ep) {
  if (!ep->loaded) return vvm_device_state::kNoProgram;
  if (!ep->started) return vvm_device_state::kLoaded;
  // A fault outranks a pause, so a core with both set is reported as faulted.
  if (ep->core->fault.fault) return vvm_device_state::kFaulted;
  if (ep->core->pause_reason) return vvm_device_state::kPaused;
  return vvm_device_state::kRunning;
}

bool generation_step(VvmEndpoint* ep) {
  // The counter stops at its maximum instead of wrapping, so a generation number seen earlier does
  // not come back for a different run.
  if (ep->session.generation == 0xFFFFFFFFu) return false;
  end_session(ep);
  ++ep->session.generation;
  return true;
}

}  // namespace device

// Creates a context with the in-memory board and output queue, or returns null on bad arguments or
// lack of memory. The ports table is kept by pointer, so it must outlive the context.
VeskVmContext* vvm_device_create(const VvmHostPort* ports, uint16_t count) {
  if (count > kMaxBoardPorts || (count && !ports)) return nullptr;
  VeskVmContext* ctx = new (std::nothrow) VeskVmContext{};
  if (!ctx) return nullptr;
  VvmEndpoint& ep = ctx->endpoint;
  ep.transmit = transmit_to_output;
  ep.transmit_user = ctx;
  ep.ports = ports;
  ep.port_count = count;
  ep.arena = ctx->arena;
  ep.arena_size = sizeof ctx->arena;
  ep.profile = kDeviceProfile;
  ep.download = ctx->download;
  ep.download_size = sizeof ctx->download;
  ep.pin = virtual_pin;
  ep.pin_user = ctx;
  // Exactly 12 characters fill device_id, leaving no terminator; it must be handled as bytes and
  // not as a C string.
  std::memcpy(ep.device_id, "VeskVM-USB01", 12);
  ep.core = &ctx->core;
  // Result ids start at 1 because 0 means that no result is on offer.
  ep.session.next_result_id = 1;
  if (ep.stored_program) {
    const uint8_t r = install(&ep, ep.stored_program, ep.stored_length);
    (void)r;
  }
  return ctx;
}

void vvm_device_destroy(VeskVmContext* ctx) {
  if (!ctx) return;
  std::free(ctx->out);
  delete ctx;
}

void vvm_device_receive(VeskVmContext* ctx, const uint8_t* bytes, size_t length) {
  if (!ctx || !bytes) return;
  for (size_t i = 0; i < length; ++i) receive_byte(&ctx->endpoint, bytes[i]);
}

// One service step: expire the session, check the waiting call, run the program for a slice,
// record call progress, then notify the host. It returns 0 without running anything unless a
// program is loaded and started.
int vvm_device_poll(VeskVmContext* ctx, uint32_t budget) {
  if (!ctx) return 0;
  VvmEndpoint* ep = &ctx->endpoint;
  VvmCore* core = &ctx->core;
  // Done before the slice, so a call still queued by an expired session is cancelled instead of
  // being run.
  end_idle_session(ep);
  service_call(ep, false);
  if (!ep->loaded || !ep->started) return 0;
  // While a call is waiting, running or holding a result, slices are kept short so that deadlines
  // and completion are checked often: a budget of 50000 becomes 10000.
  if ((ep->call.state != 0 || core->call_pending || core->in_call) && budget > 10000) budget = 10000;
  const int status = vvm_run(core, budget);
  service_call(ep, true);
  const uint8_t state = device_state(ep);
  if (state != ep->reported_state && ep->connected) {
    if (state == vvm_device_state::kPaused) {
      uint8_t d[5] = {vvm_pause_reason(core), 0, 0, 0, 0};
      const int frames = vvm_frame_count(core);
      if (frames > 0) {
        uint16_t func = 0, pc = 0;
        vvm_frame_at(core, static_cast<uint16_t>(frames - 1), &func, &pc);
        wr16(d + 1, func);
        wr16(d + 3, pc);
      }
      // Not flagged as a notification, so it gets the larger output limit and is not lost just
      // because log lines filled the smaller one.
      send_frame(ep, 0xC2, d, sizeof d, false);
    } else if (state == vvm_device_state::kFaulted) {
      uint8_t d[11];
      vvm_pack_fault(vvm_fault_record(core), d);
      send_frame(ep, 0xC3, d, sizeof d, false);
    }
  }
  // Updated even while no host is connected; a host that arrives later gets the current state from
  // HELLO and not an old change.
  ep->reported_state = state;
  return status;
}

// Session leases and call deadlines are measured on this clock, so neither can expire unless the
// embedding program keeps it moving.
void vvm_device_set_time_ms(VeskVmContext* ctx, uint32_t now_ms) {
  if (ctx) vvm_set_time_ms(&ctx->core, now_ms);
}

// Hands over up to capacity bytes in order. A frame may be split between two calls, so the reader
// has to join the pieces.
size_t vvm_device_take_output(VeskVmContext* ctx, uint8_t* buffer, size_t capacity) {
  if (!ctx || !buffer) return 0;
  const size_t pending = ctx->out_length - ctx->out_head;
  const size_t n = pending < capacity ? pending : capacity;
  if (n == 0) return 0;
  std::memcpy(buffer, ctx->out + ctx->out_head, n);
  ctx->out_head += n;
  // Once everything is read, both positions return to 0 and the next frame can use the whole
  // buffer without moving data.
  if (ctx->out_head == ctx->out_length) ctx->out_head = ctx->out_length = 0;
  return n;
}

const VvmCore* vvm_device_core(const VeskVmContext* ctx) { return ctx ? &ctx->core : nullptr; }

VvmEndpoint* vvm_device_endpoint(VeskVmContext* ctx) { return ctx ? &ctx->endpoint : nullptr; }

// Collects text for one log frame. Characters past 160 are discarded until the line is flushed,
// and nothing is collected before HELLO.
void vvm_device_log_append(VvmEndpoint* ep, const char* text) {
  if (!ep || !text || !ep->connected) return;
  while (*text && ep->log_length < kLogLine) ep->log[ep->log_length++] = *text++;
}

void vvm_device_log_flush(VvmEndpoint* ep) {
  if (!ep || !ep->connected) return;
  // An empty line sends no frame.
  if (ep->log_length)
    send_frame(ep, 0xC1, reinterpret_cast<const uint8_t*>(ep->log), ep->log_length, true);
  ep->log_length = 0;
}

}  // namespace veskvm_sys
