// Public access: the host end of reading and writing a running board program's public
// variables and calling its public functions, in requests carried by the board link.
//
// Each request is addressed to a session (id, generation) with a sequence number; a lost
// answer is asked for once more with the same number (the device answers a repeated number
// with its stored answer), a busy device is retried for a second with fresh numbers, and a
// failure that leaves the outcome unknown kills the session for good: its sticky error answers
// every later request without touching the link.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/debug/link.h"

namespace vorara::debug {

namespace public_op {
inline constexpr uint8_t SYMBOLS = 0x14;
inline constexpr uint8_t READ = 0x15;
inline constexpr uint8_t WRITE = 0x16;
inline constexpr uint8_t CALL = 0x17;
inline constexpr uint8_t FETCH = 0x19;
inline constexpr uint8_t SESSION = 0x1D;
inline constexpr uint8_t ACK = 0x1E;
inline constexpr uint8_t RESULT_GET = 0x1F;
}  // namespace public_op

// A value of the board program: the MCU VM's kinds 0..5 (bool, int, i32, f32, float, string
// reference), its bits in `slot` (a bool 0 or 1; int and i32 as the low 32 bits of the
// two's-complement value; f32 its 32 bits; float its 64 bits; a string reference its number).
struct PublicValue {
  enum class Kind : uint8_t { Bool, Int, I32, F32, Float, Str };
  Kind kind = Kind::Int;
  uint64_t slot = 0;

  static PublicValue boolean(bool v);
  static PublicValue integer(int32_t v, Kind kind = Kind::Int);
  static PublicValue f32(float v);
  static PublicValue f64(double v);
  int32_t as_int() const { return static_cast<int32_t>(static_cast<uint32_t>(slot)); }
  float as_f32() const;
  double as_f64() const;
  // The SYMBOLS type code of the value (kind + 1).
  uint8_t type_code() const { return static_cast<uint8_t>(kind) + 1; }
  bool operator==(const PublicValue&) const = default;
};

// The 9-byte wire form: none for tag 0.
vesk_pal::Result<std::optional<PublicValue>> decode_public_value(std::span<const uint8_t> bytes);
vesk_pal::Result<std::array<uint8_t, 9>> encode_public_value(const PublicValue& value);
// "0"/"1", decimal, "0x" and the IEEE bits in lower-case hex, "nan", "s" and the reference.
std::string port_value_text(const PublicValue& value);
// A value of SYMBOLS type `type` (1 bool … 5 float) read from its text form, or nothing.
std::optional<PublicValue> parse_port_value_text(uint8_t type, std::string_view text);

struct PublicParam {
  std::string name;
  uint8_t type = 0;
};

struct PublicSymbol {
  std::string name;
  std::vector<PublicParam> params;
  uint16_t index = 0;
  bool is_function = false;
  bool read_only = false;
  uint8_t type = 0;  // 0 none (a function's return only), 1 bool, 2 int, 3 i32, 4 f32, 5 float
};

// The SYMBOLS table of a program (count, then the entries), checked entry by entry.
vesk_pal::Result<std::vector<PublicSymbol>> parse_public_symbols(std::span<const uint8_t> table);

// The time a session runs on: the steady clock and real sleeps, or a test's own.
struct PublicClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: sleep this thread
};

struct PublicSession {
  std::optional<std::string> sticky;  // once set, every later request fails with it
  std::chrono::steady_clock::time_point last_reply{};
  uint64_t id = 0;
  std::array<uint8_t, 32> program_sha{}, symbols_sha{};
  std::array<char, 12> device{};
  uint32_t generation = 0, debug_id = 0, meta_84 = 0;
  uint32_t next_seq = 1;
  uint16_t lease_ms = 0;
  uint8_t meta_90 = 0, meta_91 = 0, meta_92 = 0;
  std::vector<PublicSymbol> symbols;
  PublicClock clock;
};

struct PublicReply {
  uint8_t status = 0;
  std::vector<uint8_t> data;
};

// One envelope round trip with one resend of the same frame.
vesk_pal::Result<PublicReply> public_exchange(BoardLink& link, uint8_t op, uint64_t session, uint32_t generation,
                                              uint16_t seq, std::span<const uint8_t> body,
                                              const PublicClock& clock = {});
// The request executor: sticky check, sequence numbers, busy retry, status texts. Gives the
// sequence number used and the reply data.
vesk_pal::Result<std::pair<uint16_t, std::vector<uint8_t>>> public_request(BoardLink& link, PublicSession& session,
                                                                           uint8_t op, std::span<const uint8_t> body);
// Opens a session on the program whose VBC image the host holds and reads its SYMBOLS.
vesk_pal::Result<PublicSession> open_public_session(BoardLink& link, std::span<const uint8_t> image,
                                                    PublicClock clock = {});
vesk_pal::Status close_public_session(BoardLink& link, PublicSession& session);
// Keeps the lease: nothing before 10 s without a reply, then one SYMBOLS page; a whole lease
// without a reply kills the session.
vesk_pal::Status public_heartbeat(BoardLink& link, PublicSession& session);

// The variable's value (none when the device answered without one).
vesk_pal::Result<std::optional<PublicValue>> read_public(BoardLink& link, PublicSession& session,
                                                         const PublicSymbol& symbol);
vesk_pal::Status write_public(BoardLink& link, PublicSession& session, const PublicSymbol& symbol,
                              const PublicValue& value);
// The function's return value (none when it returns nothing).
vesk_pal::Result<std::optional<PublicValue>> call_public(BoardLink& link, PublicSession& session,
                                                         const PublicSymbol& function,
                                                         std::span<const PublicValue> args);

// The text of a nonzero status byte.
std::string public_status_text(uint8_t status);

}  // namespace vorara::debug
