// The board contract and the programs behind the device tests, the MCU VM fuzzers and their
// seeds.
#pragma once

#include <string>
#include <vector>

#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/ports.h"

namespace board_programs {

// Supplies a port contract as text, Python sources written against it, and the images compiled
// from them. The parsed contract and the source list are built once on first use and shared by
// reference, while the images are compiled anew at each call.
inline const char* kContract = R"(Ports:
    version = 0
    State io.led:
        id = 1
        type = bool
        access = readwrite
    State io.temp:
        id = 2
        type = f32
        access = read
    Command pump.start:
        id = 3
        result = int
        params:
            "speed":
                type = int
    Event button:
        id = 4
        params:
            "count":
                type = int
)";

// Each program exercises a different area: integer arithmetic in a loop, port writes between
// delays, an event handler with a port read and call, float floor division and modulo, and
// published names.
inline const std::vector<std::string>& sources() {
  static const std::vector<std::string> all = {
      "s = 0\nfor i in range(100):\n    s = s + i * i % 7\n",
      "from vorara import delay\nfor i in range(3):\n    io.led = True\n    delay(5)\n    io.led = False\n    delay(5)\n",
      "from vorara import event\nn = 0\n@event(\"button\")\ndef on(k: int):\n    global n\n    n = n + k\n"
      "t = io.temp\nr = pump.start(n)\n",
      "x = 1.5\ny = 0.25\nz = x // y + x % y\nw = int(z * 3.0)\n",
      "count = 5\ndef add(a: int, b: int) -> int:\n    return a + b\ndef div(a: int, b: int) -> int:\n"
      "    return a // b\npub = {\"count\": \"rw\", \"add\": \"call\", \"div\": \"call\"}\nwhile count > 0:\n"
      "    count = count - 1\n",
  };
  return all;
}

inline const vorara::PortContract& contract() {
  static const vorara::PortContract c = *vorara::parse_port_contract_fm(kContract);
  return c;
}

inline std::vector<std::vector<uint8_t>> images() {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& s : sources()) {
    auto r = vorara::compile_program(s, "fuzz.py", contract(), vorara::mini_profile());
    // A source that doesn't compile is left out, so positions in the result need not match those
    // in sources().
    if (r) out.push_back(r->image);
  }
  return out;
}

}  // namespace board_programs
