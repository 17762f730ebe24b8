// The HELLO answer and the download procedure of a program image.
#include "vorara/debug/board.h"

#include <zlib.h>

#include <algorithm>

namespace vorara::debug {

namespace {

// Decodes a device's HELLO answer and sends a program image to the device over the board link.
// Both directions use little-endian integers, read by u16 and u32 and written by put32. The
// readers do not check bounds, so parse_hello_info compares the size before it reads.
// board_download runs strictly in order: the image size, then the pieces with their offsets, then
// a CRC-32 over the whole image. The first failing step ends the download.
uint16_t u16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | (d[at + 1] << 8)); }
uint32_t u32(std::span<const uint8_t> d, size_t at) {
  return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
         (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

vesk_pal::Result<HelloInfo> parse_hello_info(std::span<const uint8_t> d) {
  if (d.size() < 17) return vesk_pal::fail("HELLO 应答太短");
  HelloInfo h;
  h.version = d[0];
  h.capabilities = u32(d, 1);
  h.download_capacity = u32(d, 5);
  h.frame_capacity = u16(d, 9);
  h.stack_capacity = u16(d, 11);
  h.event_capacity = d[13];
  h.state = d[14];
  const size_t n = u16(d, 15);
  // A port entry takes 6 bytes, a 16-bit value and then a 32-bit one. With n = 2 the table ends at
  // byte 29, so a shorter answer is refused before the loop reads it.
  if (d.size() < 17 + 6 * n) return vesk_pal::fail("HELLO 应答的端口表不完整");
  for (size_t i = 0; i < n; ++i) h.ports.push_back(HelloPort{u16(d, 17 + 6 * i), u32(d, 19 + 6 * i)});
  const size_t after = 17 + 6 * n;
  // The two trailing fields are optional, and an answer that ends early leaves them at their
  // defaults. With two ports, features needs 31 bytes and wiring_hash 35.
  if (d.size() >= after + 2) h.features = u16(d, after);
  if (d.size() >= after + 6) h.wiring_hash = u32(d, after + 2);
  return h;
}

vesk_pal::Status board_download(BoardLink& link, std::span<const uint8_t> image, uint8_t* end_status) {
  // Cleared first, so a nonzero value afterwards means the device itself refused the image at
  // DOWNLOAD_END, while a failure in an earlier step leaves 0.
  if (end_status) *end_status = 0;
  std::vector<uint8_t> payload;
  put32(payload, static_cast<uint32_t>(image.size()));
  VESK_TRY(link_transact(link, board_command::DOWNLOAD_BEGIN, payload));
  for (size_t offset = 0; offset < image.size(); offset += kDownloadPiece) {
    // The last piece may be shorter. An empty image sends no piece at all, only BEGIN and END.
    const size_t n = std::min(kDownloadPiece, image.size() - offset);
    payload.clear();
    put32(payload, static_cast<uint32_t>(offset));
    payload.insert(payload.end(), image.begin() + static_cast<std::ptrdiff_t>(offset),
                   image.begin() + static_cast<std::ptrdiff_t>(offset + n));
    VESK_TRY(link_transact(link, board_command::DOWNLOAD_DATA, payload));
  }
  payload.clear();
  put32(payload, static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), image.data(), image.size())));
  // The status of DOWNLOAD_END is the device's load result: the caller may explain it.
  const std::vector<uint8_t> end = VESK_TRY(link_exchange(link, board_command::DOWNLOAD_END, payload));
  if (end.empty()) return vesk_pal::fail("设备应答为空");
  if (end[0] != 0) {
    if (end_status) *end_status = end[0];
    return vesk_pal::fail(device_error_text(end[0]));
  }
  return {};
}

}  // namespace vorara::debug
