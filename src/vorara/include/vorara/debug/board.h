// Board commands over a BoardLink: their numbers, the HELLO answer and the download of a
// program image in pieces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/debug/link.h"

namespace vorara::debug {

namespace board_command {
inline constexpr uint8_t HELLO = 1;
inline constexpr uint8_t DOWNLOAD_BEGIN = 2;
inline constexpr uint8_t DOWNLOAD_DATA = 3;
inline constexpr uint8_t DOWNLOAD_END = 4;
inline constexpr uint8_t RUN = 5;
inline constexpr uint8_t STOP = 6;
inline constexpr uint8_t SET_BREAKPOINTS = 7;
inline constexpr uint8_t PAUSE = 8;
inline constexpr uint8_t RESUME = 9;
inline constexpr uint8_t STACK = 10;
inline constexpr uint8_t READ_LOCALS = 11;
inline constexpr uint8_t READ_GLOBALS = 12;
inline constexpr uint8_t POST_EVENT = 13;
inline constexpr uint8_t RESET = 14;
inline constexpr uint8_t STATUS = 15;
inline constexpr uint8_t RELOAD = 16;
inline constexpr uint8_t BYE = 17;
inline constexpr uint8_t IO_READ = 18;
inline constexpr uint8_t IO_WRITE = 19;
}  // namespace board_command

struct HelloPort {
  uint16_t id = 0;
  uint32_t signature = 0;
};

struct HelloInfo {
  uint8_t version = 0;
  uint32_t capabilities = 0;
  uint32_t download_capacity = 0;
  uint16_t frame_capacity = 0;
  uint16_t stack_capacity = 0;
  uint8_t event_capacity = 0;
  uint8_t state = 0;
  std::vector<HelloPort> ports;
  uint16_t features = 0;     // bit 0 pin access, bit 1 public access; 0 when absent
  uint32_t wiring_hash = 0;  // 0 when absent
};

// The data of a HELLO answer: "HELLO 应答太短" under 17 bytes, "HELLO 应答的端口表不完整"
// when the port table runs past it.
vesk_pal::Result<HelloInfo> parse_hello_info(std::span<const uint8_t> data);

inline constexpr size_t kDownloadPiece = 192;

// DOWNLOAD_BEGIN with the length, DOWNLOAD_DATA pieces of at most 192 bytes, DOWNLOAD_END with
// the CRC-32; the first failing command's text is the error. `end_status` receives the status
// byte of DOWNLOAD_END when the device refused the image there (0 otherwise).
vesk_pal::Status board_download(BoardLink& link, std::span<const uint8_t> image, uint8_t* end_status = nullptr);

}  // namespace vorara::debug
