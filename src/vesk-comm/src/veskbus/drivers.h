// The four PLC drivers, their address parsers, and the request frames the frames tool shows.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-comm/veskbus/driver.h"

namespace vesk_comm {

// A driver that can also build, without sending it, the next request it would send.
class PlcDriver : public BusDriver {
 public:
  // "connect", "read" or "write"; counters advance as for a request really sent.
  virtual BusResult<Bytes> request_frame(std::string_view op, std::string_view address,
                                         std::string_view data_type, const Json& value) = 0;
};

// The outcome of one tag or one write request: its own result inside (a value, or an error
// that stays with that tag or request), a failure of the transaction outside.
template <class T>
using StepResult = BusResult<BusResult<T>>;
template <class T>
StepResult<T> own(BusResult<T> result) {
  return StepResult<T>(std::move(result));
}

// The rules of every driver's `read`: one result per tag, in order, each from `step`; a
// failed transaction ends the whole read and drops what was gathered, disconnecting first
// when it is an Io error.
template <class Step, class Disconnect>
BusResult<std::vector<TagReadResult>> read_each_tag(std::span<const BusTagRead> tags, Step step,
                                                    Disconnect disconnect) {
  std::vector<TagReadResult> out;
  out.reserve(tags.size());
  for (const BusTagRead& tag : tags) {
    StepResult<Json> r = step(tag);
    if (!r) {
      if (r.error().kind == BusErrorKind::Io) disconnect();
      return vesk_pal::fail(std::move(r).error());
    }
    out.push_back({tag.name, std::move(*r)});
  }
  return out;
}

// The rules of every driver's `write`: a request `step` refuses or the device rejects is
// Failed, one it confirms Acknowledged; a transaction that timed out is Unknown (the device
// may have applied it) and the next request follows; any other failed transaction
// disconnects and ends the whole write.
template <class Step, class Disconnect>
BusResult<std::vector<WriteOutcome>> write_each_request(std::span<const WriteRequest> requests,
                                                        Step step, Disconnect disconnect) {
  std::vector<WriteOutcome> out;
  for (const WriteRequest& r : requests) {
    StepResult<void> s = step(r);
    if (!s && s.error().kind == BusErrorKind::Timeout) {
      out.push_back({vesk_pal::fail(std::move(s).error()), r.name, r.op_id, WriteState::Unknown});
      continue;
    }
    if (!s) {
      disconnect();
      return vesk_pal::fail(std::move(s).error());
    }
    const WriteState state = *s ? WriteState::Acknowledged : WriteState::Failed;
    out.push_back({std::move(*s), r.name, r.op_id, state});
  }
  return out;
}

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

// What the VPLC driver is made with. Over TCP the serial fields keep their defaults; over a
// serial line ("rtu", "serial" or "rs485") the host is empty and the port 0, and RS-485 mode is
// on for "rs485" and otherwise follows the "rs485" flag (on unless written false).
struct VplcSettings {
  bool serial = false;
  std::string host;
  uint16_t port = 0;
  std::string serial_port;
  uint32_t baud_rate = 115200;
  std::string parity = "none";
  uint8_t data_bits = 8;
  uint8_t stop_bits = 1;
  bool rs485 = false;
  uint8_t unit_id = 1;
};
VplcSettings vplc_settings(const Json& settings);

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
