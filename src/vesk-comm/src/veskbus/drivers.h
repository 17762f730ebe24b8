// The four PLC drivers, their address parsers, and the request frames the frames tool shows.
#pragma once

#include <memory>
#include <string_view>

#include "vesk-comm/veskbus/driver.h"

namespace vesk_comm {

// A driver that can also build, without sending it, the next request it would send.
class PlcDriver : public BusDriver {
 public:
  // "connect", "read" or "write"; counters advance as for a request really sent.
  virtual BusResult<Bytes> request_frame(std::string_view op, std::string_view address,
                                         std::string_view data_type, const Json& value) = 0;
};

std::unique_ptr<PlcDriver> make_vplc_driver(const Json& settings);
std::unique_ptr<PlcDriver> make_fins_driver(const Json& settings);
std::unique_ptr<PlcDriver> make_mc_driver(const Json& settings);
std::unique_ptr<PlcDriver> make_s7_driver(const Json& settings);

// VPLC: "X", "Y", "AI", "D" followed by a number, and the "SYS." registers.
enum class VplcArea : uint8_t { DiscreteInput, Coil, InputRegister, HoldingRegister };
struct VplcAddress {
  uint16_t number = 0;
  VplcArea area = VplcArea::HoldingRegister;
  bool read_only = false;
  friend bool operator==(const VplcAddress&, const VplcAddress&) = default;
};
BusResult<VplcAddress> parse_vplc_address(std::string_view text);

// FINS: "DM"/"D", "CIO", "WR"/"W", "HR"/"H" with a word, or word.bit.
struct FinsAddress {
  uint16_t word = 0;
  uint16_t count = 1;
  uint8_t area = 0;
  uint8_t bit = 0;
  bool is_bit = false;
  friend bool operator==(const FinsAddress&, const FinsAddress&) = default;
};
BusResult<FinsAddress> parse_fins_address(std::string_view text, std::string_view data_type);

// MC: X, Y, M, B (bits) and D, W, R (words); X and Y octal when `xy_octal`.
struct McAddress {
  uint32_t number = 0;
  uint16_t points = 1;
  uint8_t device_code = 0;
  bool is_bit = false;
  friend bool operator==(const McAddress&, const McAddress&) = default;
};
BusResult<McAddress> parse_mc_address(std::string_view text, std::string_view data_type,
                                      bool xy_octal);

// S7: DBn.DBX/DBB/DBW/DBD/DBS members and M, I, Q bytes, words, double words and bits;
// `capacity` is the string capacity of a DBB address typed "string".
struct S7Address {
  uint32_t offset = 0;
  uint16_t db = 0;
  uint16_t count = 1;
  uint8_t bit = 0;
  uint8_t area = 0;
  uint8_t transport = 0x02;
  friend bool operator==(const S7Address&, const S7Address&) = default;
};
BusResult<S7Address> parse_s7_address(std::string_view text, std::string_view data_type,
                                      uint64_t capacity);

}  // namespace vesk_comm
