// The text codecs: UTF-8, ASCII, Latin-1 and GBK, with the fixed set of error handlers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"

namespace vorara_max {

struct TextCodec {
  enum class Kind : uint8_t { Utf8, Ascii, Latin1, Gbk } kind = Kind::Utf8;
  std::string_view name = "utf-8";  // as messages report it
};

// LookupError "unknown encoding: {name}" with the name as given.
VmResult<TextCodec> lookup_encoding(std::string_view name);
// The bytes of UTF-8 `text` in the encoding; UnicodeEncodeError or LookupError.
VmResult<std::string> encode_str(std::string_view text, std::string_view encoding,
                                 std::string_view errors);
// The same, as the buffer of a bytes object.
VmResult<std::vector<uint8_t>> encode_to_bytes(std::string_view text, std::string_view encoding,
                                               std::string_view errors);
// The UTF-8 text of `data`; UnicodeDecodeError or LookupError.
VmResult<std::string> decode_bytes(std::string_view data, std::string_view encoding,
                                   std::string_view errors);
// One bad span of `length` bytes at `pos`: appends the handler's replacement to `out`, or
// the error that ends decoding.
VmResult<void> decode_error_action(std::string_view errors, const TextCodec& codec,
                                   std::string_view input, std::string& out, size_t pos,
                                   size_t length, std::string_view reason);

}  // namespace vorara_max
