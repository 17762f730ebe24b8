// Standard base64 (RFC 4648 alphabet, "=" padding), the form byte data takes inside JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_pal {

std::string base64_encode(std::span<const uint8_t> bytes);

// Every character outside the alphabet ("=", white space, anything else) is skipped and bits
// left over at the end are dropped, so padded, unpadded and line-broken texts all decode and
// no input is an error.
std::vector<uint8_t> base64_decode_lenient(std::string_view text);
// The same decoding where only the characters in `skipped` are passed over; any other character
// outside the alphabet fails the whole text.
std::optional<std::vector<uint8_t>> base64_decode_skipping(std::string_view text,
                                                           std::string_view skipped);

// The value of one alphabet character, -1 for any other.
int base64_digit(char c);

}  // namespace vesk_pal
