// The decoders of glTF URIs: base64 data (both alphabets, padding optional) and percent escapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk3d/import/model.h"

namespace vesk3d {

// White space and "=" are dropped; "+"/"-" are 62 and "/"/"_" 63; none on any other character.
std::optional<Bytes> base64_decode(std::string_view text);
// "%" and two hex digits become that byte (other "%" stay); the result is read as UTF-8 with
// invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view text);

}  // namespace vesk3d
