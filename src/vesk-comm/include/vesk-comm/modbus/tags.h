// The point table of a Modbus component: named points read from the "tags" setting (a text
// table, a JSON list of texts or of objects), register words decoded into JSON values, and
// values encoded into write requests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-comm/modbus/protocol.h"

namespace vesk_comm {

enum class ModbusDataType : uint8_t { Bool = 0, Int16 = 1, Uint16 = 2, Int32 = 3, Uint32 = 4, Float = 5 };

// Two registers for int32, uint32 and float.
bool modbus_is_32bit(ModbusDataType type);

struct ModbusTag {
  std::string name;         // an identifier, unique in its table ignoring ASCII case
  std::string unit;         // carried, never computed with
  int64_t address = 0;      // zero-based, 0 to 65535
  double scale = 1;         // never 0
  bool word_order = false;  // false "abcd" (high word first), true "cdab"
  ModbusArea area = ModbusArea::Hr;
  ModbusDataType type = ModbusDataType::Int16;
};

// The table of a "tags" setting (null: empty). The first error ends the reading.
vesk_pal::Result<std::vector<ModbusTag>> parse_modbus_tags(const Json& value);
// One point of the text form: "temp = hr 40001 float cdab scale 0.1 unit °C".
vesk_pal::Result<ModbusTag> parse_modbus_tag_line(std::string_view line);

// The protocol address of an address as written: one-based, in plain (1), five-digit (40001)
// or six-digit (400001) form; may fall outside 0 to 65535.
int64_t modbus_zero_based_address(ModbusArea area, int64_t written);

// The point's value from the words read, its first word at `index`: a boolean, an integer
// (integer types with scale 1) or a float rounded to 12 significant digits (null when not
// finite).
Json decode_modbus_value(const ModbusTag& tag, std::span<const uint16_t> words, size_t index);

// A number for a write: booleans 0 or 1, numbers, texts holding a decimal number.
vesk_pal::Result<double> modbus_value_to_number(const Json& value);

// The request that writes `value` to the point, and the value the point then holds.
struct ModbusWrite {
  Bytes pdu;
  Json stored;
};
vesk_pal::Result<ModbusWrite> encode_modbus_write(const ModbusTag& tag, double value);

// Halves away from zero, saturated at the signed 64-bit range; NaN gives 0.
int64_t modbus_round_i64(double v);

}  // namespace vesk_comm
