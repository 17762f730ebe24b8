// libFuzzer target: any bytes as what a client sends first on the Studio TCP link. They are taken
// byte by byte as the link takes them, up to the line's end or its size limit, and the line is
// judged against a fixed token. Nothing may read outside the input, a line is never kept past the
// limit, and a line is accepted only when it is an auth message whose token is exactly the token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vesk-protocol/json_line.h"
#include "vesk-protocol/studio_auth.h"

namespace {
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace vp = vesk_protocol;
  std::string line;
  bool whole = false;
  for (size_t i = 0; i < size && !whole; ++i) {
    switch (vp::take_auth_byte(line, static_cast<char>(data[i]))) {
      case vp::AuthLineStep::More:
        if (line.size() > vp::kMaxAuthLineBytes) __builtin_trap();
        break;
      case vp::AuthLineStep::Line:
        whole = true;
        break;
      case vp::AuthLineStep::TooLong:
        return 0;  // the client is refused without its line being read
    }
  }
  if (!whole) return 0;
  const bool accepted = vp::auth_line_accepted(line, kToken);
  if (accepted) {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const vp::Json j = vp::frame_json_line(text);
    if (!j.is_object() || j.value("kind", std::string()) != "auth" || j.value("token", std::string()) != kToken)
      __builtin_trap();
  }
  // No token, or the right token given for another one, authenticates no one.
  if (vp::auth_line_accepted(line, "")) __builtin_trap();
  if (accepted && vp::auth_line_accepted(line, "0123456789abcdef0123456789abcdeF")) __builtin_trap();
  return 0;
}
