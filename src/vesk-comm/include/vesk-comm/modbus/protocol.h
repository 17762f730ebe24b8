// The Modbus master engine: request PDUs and their checks, the two transports (Modbus TCP
// with the MBAP header; RTU frames with a CRC on a serial line or tunnelled through TCP), and
// the link that serialises a component's transactions, connects on demand and counts
// consecutive failures to report the device online or offline.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "vesk-comm/comm.h"
#include "vesk-pal/result.h"

namespace vesk_comm {

// Why a transaction failed. An exception is a good answer (the device is alive); the other
// kinds count as failures of the link.
enum class ModbusErrorKind : uint8_t { Exception, Timeout, Protocol, Io };

struct ModbusError {
  ModbusErrorKind kind = ModbusErrorKind::Io;
  std::string text;
};

template <class T>
using ModbusResult = vesk_pal::Result<T, ModbusError>;

// The four data areas, in the order a poll visits them.
enum class ModbusArea : uint8_t { Coil = 0, Di = 1, Ir = 2, Hr = 3 };

// "coil", "di", "ir" or "hr".
std::string_view modbus_area_name(ModbusArea area);

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001); sent low byte first.
uint16_t modbus_crc16(std::span<const uint8_t> bytes);

// "illegal data address（没有这个地址）" …, "code N" for codes without a name.
std::string modbus_exception_text(uint8_t code);

// The reply to `request` is accepted when it carries the request's function code; the code
// with 0x80 is the device's exception.
ModbusResult<void> check_modbus_reply(std::span<const uint8_t> request,
                                      std::span<const uint8_t> reply);

// A request of a function code and two words: address and value (0x05, 0x06), or address and
// quantity (the head of 0x10, whose byte count and words follow).
Bytes modbus_pdu(uint8_t code, uint16_t address, uint16_t value);

// The silence before an RTU frame: 3.5 characters of 11 bits at the line's real rate (at least
// 50 baud), never less than 1750 µs.
uint64_t modbus_rtu_silence_us(uint32_t baud_rate);

// One way of carrying PDUs to a device.
class ModbusTransport {
 public:
  virtual ~ModbusTransport() = default;
  virtual ModbusResult<void> connect() = 0;
  virtual void close() = 0;
  virtual bool is_connected() const = 0;
  // The reply PDU (function code to the end of the data) of one request.
  virtual ModbusResult<Bytes> transact(uint8_t unit_id, std::span<const uint8_t> pdu) = 0;
  // Called once after a failed transaction, before the next one: reconnect or resynchronise.
  virtual void recover(const ModbusError& error) = 0;
};

// ModbusTcpTransport: every failure closes the socket, so a late answer is never taken for
// the answer to a later request.
std::unique_ptr<ModbusTransport> make_modbus_tcp_transport(std::string host, uint16_t port,
                                                           uint64_t timeout_ms);
// ModbusRtuTransport: RTU frames on a COM port, or through TCP for a port written
// "tcp://host:port".
std::unique_ptr<ModbusTransport> make_modbus_rtu_transport(std::string port, std::string parity,
                                                           uint32_t baud_rate, uint8_t data_bits,
                                                           uint8_t stop_bits, uint64_t timeout_ms);

// One component's device link. Transactions run one at a time under `mutex`; `online` turns
// true with the first good answer and false on the third consecutive failure, each change
// reported once through `sink` as Connected or Disconnected.
struct ModbusLink {
  std::mutex mutex;
  std::unique_ptr<ModbusTransport> transport;  // under `mutex`
  uint32_t failures = 0;                       // under `mutex`
  uint8_t unit_id = 1;
  std::atomic<bool> online{false};
  CommEventSink sink;
};

ModbusResult<Bytes> modbus_link_transact(ModbusLink& link, std::span<const uint8_t> pdu);

// Closes the transport under the link's lock.
void modbus_link_close(ModbusLink& link);

// One value per register, or 0/1 per bit, of `count` items from `start`.
ModbusResult<std::vector<uint16_t>> modbus_read_range(ModbusLink& link, ModbusArea area,
                                                      uint16_t start, uint16_t count);

}  // namespace vesk_comm
