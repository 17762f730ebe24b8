// Reads a terminal's settings as the kernel holds them (termios2 cannot share a file with the
// C library's termios header).
#pragma once

#include <cstdint>
#include <string>

namespace comm_test {

struct LineProbe {
  bool ok = false;
  uint32_t speed = 0;
  bool any_speed = false;  // BOTHER
  bool odd = false, input_check = false, two_stop = false, raw = false;
};
LineProbe probe_line(const std::string& path);

}  // namespace comm_test
