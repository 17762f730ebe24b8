// The rule for names of public symbols and their parameters.
#pragma once

#include <string_view>

namespace vorara::detail {

// True when `name` is 1 to 63 bytes, not "pub", and reads as one bare VoraRa name: an
// identifier by the lexer's rule (a letter or "_", then letters, digits or "_", Unicode
// Alphabetic and numeric characters included) that is neither an English nor a Chinese keyword.
bool is_public_name(std::string_view name);

}  // namespace vorara::detail
