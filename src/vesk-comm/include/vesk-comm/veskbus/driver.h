// The PLC bus drivers behind the VeskBus components: the error every driver reports, the
// shapes in which tags and writes go in and results come out, the ring that captures the raw
// frames on the wire, and the driver interface itself.
//
// A driver is owned by one component and called only under that component's mutex, so it
// keeps no lock of its own. Problems of one tag (an address that does not parse, a reply that
// does not decode, an error code of the device) stay in that tag's result; any other failure
// of a transaction ends the whole read or write with one BusError.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform-net/net.h"
#include "vesk-comm/comm.h"
#include "vesk-comm/serial.h"

namespace vesk_comm {

enum class BusErrorKind : uint8_t {
  Config = 0,
  Address = 1,
  NotConnected = 2,
  Timeout = 3,
  Protocol = 4,
  PermissionDenied = 5,
  Unsupported = 6,
  Io = 7,
};

// "配置错误：", "地址错误：", "未连接：", "通信超时：", "协议错误：", "权限拒绝：", "不支持：",
// "IO 错误：".
std::string_view bus_error_prefix(BusErrorKind kind);

struct BusError {
  BusErrorKind kind = BusErrorKind::Io;
  std::string message;
  // The kind's prefix followed by the message.
  std::string display() const;
  friend bool operator==(const BusError&, const BusError&) = default;
};

template <class T>
using BusResult = vesk_pal::Result<T, BusError>;

inline vesk_pal::Failure<BusError> bus_fail(BusErrorKind kind, std::string message) {
  return vesk_pal::fail(BusError{kind, std::move(message)});
}

// A failed socket or system call: Timeout for a time-out or would-block, else Io, with the
// system's text.
BusError bus_error_from_io(const platform_net::NetError& error);

// One tag handed to `read`.
struct BusTagRead {
  std::string name;
  std::string address;
  std::string data_type;
  uint64_t string_len = 32;
};

struct TagReadResult {
  std::string name;
  BusResult<Json> value;
};

struct WriteRequest {
  std::string name;
  std::string address;
  std::string data_type;
  Json value;
  uint64_t op_id = 0;
};

// Names as reported: "Pending", "Acknowledged", "Verified", "Failed", "Unknown".
enum class WriteState : uint8_t { Pending, Acknowledged, Verified, Failed, Unknown };
std::string_view write_state_name(WriteState state);

struct WriteOutcome {
  BusResult<void> result;
  std::string name;
  uint64_t op_id = 0;
  WriteState state = WriteState::Pending;
};

// Raw frames of one component, shared by the component (which switches the capture on and
// dumps it) and its driver (which pushes). `enabled` is read without the lock, so a disabled
// ring costs a driver one load per frame.
struct TraceRing {
  explicit TraceRing(size_t capacity) : capacity(capacity) {}
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  const size_t capacity;
  std::mutex mutex;
  std::deque<TraceFrame> frames;  // under `mutex`
  std::atomic<bool> enabled{false};
};

inline constexpr size_t kTraceFrameMax = 512;

// Appends a frame (its first 512 bytes) when the ring is enabled, dropping the oldest when
// the ring is full. A null ring does nothing.
void trace_ring_push(TraceRing* ring, bool is_rx, std::span<const uint8_t> bytes);
// The captured frames, oldest first; the capture is kept.
std::vector<TraceFrame> trace_ring_frames(TraceRing& ring);

using BusDuration = std::chrono::nanoseconds;

class BusDriver {
 public:
  virtual ~BusDriver() = default;
  virtual std::string_view name() const = 0;
  virtual BusResult<void> parse_address(std::string_view address, std::string_view data_type) = 0;
  virtual BusResult<void> connect(BusDuration limit) = 0;
  virtual void disconnect() = 0;
  virtual bool is_connected() const = 0;
  // One result per tag, in the order given.
  virtual BusResult<std::vector<TagReadResult>> read(std::span<const BusTagRead> tags,
                                                     BusDuration limit) = 0;
  // One outcome per request processed, in the order given.
  virtual BusResult<std::vector<WriteOutcome>> write(std::span<const WriteRequest> requests,
                                                     BusDuration limit) = 0;
  virtual void set_trace(std::shared_ptr<TraceRing> trace) = 0;
};

// The driver of a VeskBus control type ("VeskBusPlc", "VeskBusS7", "VeskBusMc",
// "VeskBusFins") made from the control's settings; none for any other type.
std::unique_ptr<BusDriver> make_bus_driver(std::string_view type_name, const Json& settings);

// The first request frame the driver named `driver_name` ("veskbus.plc", "veskbus.s7",
// "veskbus.mc", "veskbus.fins"), made fresh from `settings`, would send for `op`: "connect"
// (the connection request, where the protocol has one), "read" of the address and data type,
// or "write" of `value` there. Nothing is opened.
BusResult<Bytes> bus_request_frame(std::string_view driver_name, const Json& settings,
                                   std::string_view op, std::string_view address,
                                   std::string_view data_type, const Json& value);

}  // namespace vesk_comm
