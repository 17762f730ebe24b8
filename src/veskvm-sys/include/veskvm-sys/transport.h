// Board transports and the host-side helpers over a core.
//
// A board link talks to a VeskVM board through a `BoardTransport`: the serial transport over a
// COM port, or the `VirtualMcu`, an in-process device endpoint that stands in for a board. The
// virtual board has no hardware: its data and call ports answer from one table of values, and
// every access is echoed to the host as a log line ("read motor.speed -> 0x3f800000",
// "write io.led 1", "call pump.start 3 -> 0"). The board runs only while the host reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"
#include "veskvm-sys/vvm_core.h"
#include "vorara/debug/fault.h"
#include "vorara/debug/link.h"
#include "vorara/ports.h"
#include "vorara/vbc.h"

namespace veskvm_sys {

using BoardTransport = vorara::debug::BoardTransport;

// A value of the virtual board's table: a type code (1 bool … 5 f64) and its slot (a bool as
// 0 or 1, the other 32-bit types in the low half).
struct PortValue {
  uint8_t type = vvm_type::kInt;
  uint64_t slot = 0;
  bool operator==(const PortValue&) const = default;
};

// The text form of a value: a bool as 0 or 1, int and i32 in decimal, f32 and f64 as "0x" and
// the 8 or 16 hex digits of their bits, a NaN as "nan".
std::string port_value_text(const PortValue& value);

// The ports of a virtual board: a host-port table for a core with an access callback behind
// every data and call port of the contract, answered from one shared value table; each access
// is handed to the sink as a log line.
class VirtualPorts {
 public:
  using LogSink = std::function<void(std::string_view line)>;

  VirtualPorts(const vorara::PortContract& contract, LogSink sink);
  ~VirtualPorts();
  VirtualPorts(const VirtualPorts&) = delete;
  VirtualPorts& operator=(const VirtualPorts&) = delete;

  const VvmHostPort* host_ports() const;
  uint16_t host_port_count() const;
  // The value stored under a port's name, if a program wrote one.
  std::optional<PortValue> value(std::string_view name) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// "端口契约有 {count} 个端口，VeskVM 板子最多 37 个": a HELLO answer cannot carry more.
std::string board_port_count_error(size_t count);

class VirtualMcu final : public BoardTransport {
 public:
  ~VirtualMcu() override;
  // Feeds the bytes to the device endpoint; always succeeds.
  vesk_pal::Status write(std::span<const uint8_t> bytes) override;
  // Runs the board in slices of 5,000 instructions against its clock until it has output
  // (returned at once) or the timeout has passed (0); at least one slice runs.
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) override;
  const VirtualPorts& ports() const;

  struct State;

 private:
  friend vesk_pal::Result<std::unique_ptr<VirtualMcu>> create_virtual_mcu(const vorara::PortContract&);
  explicit VirtualMcu(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A virtual board over the contract's ports, its clock starting at 0 now. Fails with
// board_port_count_error for more than 37 ports, or "虚拟 MCU 分配失败".
vesk_pal::Result<std::unique_ptr<VirtualMcu>> create_virtual_mcu(const vorara::PortContract& contract);

// A serial port opened for a board: 8 data bits, no parity, 1 stop bit, reads of at most 5 ms.
// Failures are the serial layer's texts with "串口：" in place of "ModbusRtu：".
vesk_pal::Result<std::unique_ptr<BoardTransport>> open_serial_transport(std::string_view port, uint32_t baud);

// The core's fault as FaultInfo; none without a fault (codes 0 and 8 or more).
std::optional<vorara::debug::FaultInfo> fault_info(const VvmCore* core);
// vvm_run with the statuses in the runtime's order: idle 0, budget 1, delay 2, fault 3, pause 4.
int run_status(VvmCore* core, uint32_t budget);
// The VbcLoadError of a refused vvm_load (its result and the core's load detail).
vorara::VbcLoadError load_error(const VvmCore* core, int result);
// What a board offering `ports` (id, signature) with `profile` would say of the image: none
// when its loader accepts it.
struct BoardPort {
  uint16_t id = 0;
  uint32_t signature = 0;
};
std::optional<vorara::VbcLoadError> board_load_check(std::span<const uint8_t> image,
                                                     std::span<const BoardPort> ports, VvmProfile profile);
// The image's public symbol named `name` (byte for byte): the reader's error text, or
// "没有公开符号 " followed by the name.
vesk_pal::Result<vorara::PublicSymbol> find_public_symbol(std::span<const uint8_t> image, std::string_view name);

}  // namespace veskvm_sys
