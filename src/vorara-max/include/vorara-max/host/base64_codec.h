// Standard base64 encoding and decoding, shared by the host link's "$bytes" form and the
// script module `base64`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vorara_max {

// Base64 of `bytes` in the standard alphabet, padded with "="; empty for no bytes.
std::string base64_encode_bytes(std::span<const uint8_t> bytes);
// The same text appended to `out`.
void append_base64(std::string& out, std::span<const uint8_t> bytes);
// The length of that text, and the text written at `out`, which must hold that many chars.
size_t base64_encoded_size(size_t bytes);
void base64_encode_into(char* out, std::span<const uint8_t> bytes);

// Decodes `text`. With `validate` off, bytes outside the alphabet are skipped and decoding
// stops after the first complete padded group; with it on they are errors. The error is the
// message of a `binascii.Error` ("Incorrect padding", ...).
vesk_pal::Result<std::vector<uint8_t>> base64_decode_text(std::string_view text, bool validate);

}  // namespace vorara_max
