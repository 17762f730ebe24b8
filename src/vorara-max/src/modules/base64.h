// The base64 module: Base64 and Base16 codecs over bytes, with Python's argument kinds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"

namespace vorara_max::base64_module {

std::vector<uint8_t> b64_encode_bytes(std::span<const uint8_t> data);
// binascii.Error for malformed input.
VmResult<std::vector<uint8_t>> b64_decode_bytes(std::span<const uint8_t> text, bool validate);
// Bytes, bytearray or an ASCII str.
VmResult<std::vector<uint8_t>> base64_text_arg(const Heap& heap, Value v);
// None or absent: no translation; otherwise exactly two bytes, else AssertionError.
VmResult<std::optional<std::array<uint8_t, 2>>> altchars_arg(const Heap& heap, std::optional<Value> v);

NativeModuleRow row();

}  // namespace vorara_max::base64_module
