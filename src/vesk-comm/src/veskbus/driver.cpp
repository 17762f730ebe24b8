// Bus errors, write states, the trace ring, and the drivers by control type and by name.
#include <algorithm>
#include <cerrno>

#include "bus_socket.h"
#include "drivers.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"
#include "socket_io.h"

namespace vesk_comm {

// Turns error kinds and write states into text, records traced frames in a bounded ring, and picks
// a driver by name. Two sets of names lead to the same four factories: control type names through
// make_bus_driver, and the "veskbus." names through bus_request_frame, which builds a frame on a
// driver that was never connected. Pushing to the ring and copying from it take the same mutex.
std::string_view bus_error_prefix(BusErrorKind kind) {
  // The enumerator's value is the index, so this table must keep the enum's order, and a new kind
  // needs its prefix here.
  static constexpr std::string_view kPrefixes[] = {"配置错误：", "地址错误：", "未连接：",
                                                   "通信超时：", "协议错误：", "权限拒绝：",
                                                   "不支持：",   "IO 错误："};
  return kPrefixes[static_cast<size_t>(kind)];
}

std::string BusError::display() const {
  return vesk_pal::cat(bus_error_prefix(kind), message);
}

// The kind decides what the drivers do next: in a write, Timeout marks one request Unknown and
// goes on, while Io disconnects and ends the whole write.
BusError bus_error_from_io(const platform_net::NetError& error) {
  // A receive time-out reads as would-block on Linux; it is told as the time-out it is.
  if (is_timeout(error))
    return BusError{BusErrorKind::Timeout, net_error_text(platform_net::errno_error(ETIMEDOUT))};
  return BusError{BusErrorKind::Io, net_error_text(error)};
}

std::string_view write_state_name(WriteState state) {
  static constexpr std::string_view kNames[] = {"Pending", "Acknowledged", "Verified", "Failed",
                                                "Unknown"};
  return kNames[static_cast<size_t>(state)];
}

void trace_ring_push(TraceRing* ring, bool is_rx, std::span<const uint8_t> bytes) {
  if (!ring || !ring->enabled.load(std::memory_order_relaxed)) return;
  const auto elapsed = std::chrono::steady_clock::now() - ring->start;
  TraceFrame frame;
  // The copy is cut at kTraceFrameMax bytes and made before the lock is taken, so other threads
  // wait only for the queue work.
  frame.data.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), kTraceFrameMax));
  frame.elapsed_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  frame.is_rx = is_rx;
  std::lock_guard lock(ring->mutex);
  while (!ring->frames.empty() && ring->frames.size() >= ring->capacity) ring->frames.pop_front();
  ring->frames.push_back(std::move(frame));
}

std::vector<TraceFrame> trace_ring_frames(TraceRing& ring) {
  std::lock_guard lock(ring.mutex);
  return {ring.frames.begin(), ring.frames.end()};
}

namespace {

std::unique_ptr<PlcDriver> driver_by_name(std::string_view name, const Json& settings) {
  if (name == "veskbus.plc") return make_vplc_driver(settings);
  if (name == "veskbus.s7") return make_s7_driver(settings);
  if (name == "veskbus.mc") return make_mc_driver(settings);
  if (name == "veskbus.fins") return make_fins_driver(settings);
  return nullptr;
}

}  // namespace

std::unique_ptr<BusDriver> make_bus_driver(std::string_view type_name, const Json& settings) {
  if (type_name == "VeskBusPlc") return make_vplc_driver(settings);
  if (type_name == "VeskBusS7") return make_s7_driver(settings);
  if (type_name == "VeskBusMc") return make_mc_driver(settings);
  if (type_name == "VeskBusFins") return make_fins_driver(settings);
  return nullptr;
}

BusResult<Bytes> bus_request_frame(std::string_view driver_name, const Json& settings,
                                   std::string_view op, std::string_view address,
                                   std::string_view data_type, const Json& value) {
  // The driver is new for this call, so its counters start afresh: a FINS read built here carries
  // service id 2.
  auto driver = driver_by_name(driver_name, settings);
  if (!driver) return bus_fail(BusErrorKind::Config, vesk_pal::cat("没有驱动 ", driver_name));
  return driver->request_frame(op, address, data_type, value);
}

}  // namespace vesk_comm
