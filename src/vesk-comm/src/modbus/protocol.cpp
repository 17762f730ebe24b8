// Reply checks, exception texts, the CRC, range reads and the link's failure counting.
#include "vesk-comm/modbus/protocol.h"

#include <algorithm>

#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// The link's verdict on a device that keeps failing.
constexpr uint32_t kFailuresOffline = 3;

uint8_t read_code(ModbusArea area) {
  switch (area) {
    case ModbusArea::Coil: return 0x01;
    case ModbusArea::Di: return 0x02;
    case ModbusArea::Ir: return 0x04;
    case ModbusArea::Hr: return 0x03;
  }
  return 0x03;
}

void emit(const CommEventSink& sink, CommEvent e) {
  if (sink) sink(std::move(e));
}

}  // namespace

std::string_view modbus_area_name(ModbusArea area) {
  switch (area) {
    case ModbusArea::Coil: return "coil";
    case ModbusArea::Di: return "di";
    case ModbusArea::Ir: return "ir";
    case ModbusArea::Hr: return "hr";
  }
  return "hr";
}

uint16_t modbus_crc16(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::string modbus_exception_text(uint8_t code) {
  switch (code) {
    case 1: return "illegal function（不支持的功能码）";
    case 2: return "illegal data address（没有这个地址）";
    case 3: return "illegal data value（值不对）";
    case 4: return "device failure（设备故障）";
    case 5: return "acknowledge";
    case 6: return "device busy（设备忙）";
    case 10: return "gateway path unavailable";
    case 11: return "gateway target did not respond";
    default: return cat("code ", static_cast<unsigned>(code));
  }
}

ModbusResult<void> check_modbus_reply(std::span<const uint8_t> request,
                                      std::span<const uint8_t> reply) {
  if (reply.empty()) return fail(ModbusError{ModbusErrorKind::Protocol, "Modbus：空回答"});
  const uint8_t code = request.empty() ? 0 : request[0];
  if (reply[0] == (code | 0x80)) {
    const uint8_t exception = reply.size() > 1 ? reply[1] : 0;
    return fail(ModbusError{ModbusErrorKind::Exception,
                            cat("Modbus 设备回答：", modbus_exception_text(exception))});
  }
  if (reply[0] != code) return fail(ModbusError{ModbusErrorKind::Protocol, "Modbus：回答的功能码不对"});
  // A write is answered with its own address and value (or quantity): anything else is not
  // the confirmation of this write.
  const bool single = code == 0x05 || code == 0x06;
  if ((single || code == 0x10) && request.size() >= 5 &&
      (reply.size() != 5 || !std::equal(reply.begin(), reply.end(), request.begin())))
    return fail(ModbusError{ModbusErrorKind::Protocol, "Modbus：写入的回答与请求不符"});
  return {};
}

Bytes modbus_pdu(uint8_t code, uint16_t address, uint16_t value) {
  return {code, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

uint64_t modbus_rtu_silence_us(uint32_t baud_rate) {
  return std::max<uint64_t>(38'500'000 / std::max<uint32_t>(baud_rate, 50), 1750);
}

ModbusResult<Bytes> modbus_link_transact(ModbusLink& link, std::span<const uint8_t> pdu) {
  std::unique_lock lock(link.mutex);
  ModbusResult<Bytes> result = Bytes{};
  if (!link.transport->is_connected()) {
    if (auto c = link.transport->connect(); !c) result = fail(std::move(c.error()));
  }
  if (result) result = link.transport->transact(link.unit_id, pdu);
  if (result || result.error().kind == ModbusErrorKind::Exception) {
    link.failures = 0;
    lock.unlock();
    if (!link.online.exchange(true)) emit(link.sink, event::Connected{});
    return result;
  }
  link.transport->recover(result.error());
  ++link.failures;
  const bool offline = link.failures >= kFailuresOffline;
  lock.unlock();
  if (offline && link.online.exchange(false)) emit(link.sink, event::Disconnected{});
  return result;
}

void modbus_link_close(ModbusLink& link) {
  std::lock_guard lock(link.mutex);
  link.transport->close();
}

ModbusResult<std::vector<uint16_t>> modbus_read_range(ModbusLink& link, ModbusArea area,
                                                      uint16_t start, uint16_t count) {
  const Bytes reply = VESK_TRY(modbus_link_transact(link, modbus_pdu(read_code(area), start, count)));
  const bool bits = area == ModbusArea::Coil || area == ModbusArea::Di;
  const size_t need = bits ? 2 + (size_t{count} + 7) / 8 : 2 + 2 * size_t{count};
  if (reply.size() < need) return fail(ModbusError{ModbusErrorKind::Protocol, "Modbus：回答太短"});
  // The byte count must be the one the quantity asked for, and the answer must end with it:
  // a longer answer or another count is an answer to some other request.
  // The message names what the answer got wrong: its declared count, or else what it carried.
  if (reply[1] != need - 2)
    return fail(ModbusError{ModbusErrorKind::Protocol,
                            cat("Modbus：回答的字节数不对（要 ", need - 2, "，收到 ", unsigned{reply[1]}, "）")});
  if (reply.size() != need)
    return fail(ModbusError{ModbusErrorKind::Protocol,
                            cat("Modbus：回答的字节数不对（要 ", need - 2, "，收到 ", reply.size() - 2, "）")});
  std::vector<uint16_t> values(count);
  for (size_t i = 0; i < count; ++i)
    values[i] = bits ? (reply[2 + i / 8] >> (i % 8)) & 1
                     : static_cast<uint16_t>((reply[2 + 2 * i] << 8) | reply[3 + 2 * i]);
  return values;
}

}  // namespace vesk_comm
