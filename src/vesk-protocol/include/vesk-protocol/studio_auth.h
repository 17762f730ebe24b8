// The first line a Studio client sends on the TCP control link: {"kind":"auth","token":…}. It is
// judged before anything else the client sends is read, so it is kept small and its judging
// cheap whatever the client puts in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk_protocol {

// The first line carries only its token: a few hundred bytes at most. A longer one is refused
// before anything is parsed.
inline constexpr size_t kMaxAuthLineBytes = 4096;

// Where a first line stands after one more byte of it.
enum class AuthLineStep {
  More,     // the byte was kept; the line goes on
  Line,     // the byte was the line's "\n": the line is whole (without it)
  TooLong,  // the line would pass kMaxAuthLineBytes: the client is refused
};
AuthLineStep take_auth_byte(std::string& line, char byte);

// Whether a whole first line (without its "\n"; one final "\r" is allowed) is an auth message
// with `token`. Text that is not UTF-8 or not such a message authenticates no one.
bool auth_line_accepted(std::string_view line, std::string_view token);

// Compares in time that depends only on the lengths; an empty expected token matches nothing.
bool session_token_matches(std::string_view expected, std::string_view given);

}  // namespace vesk_protocol
