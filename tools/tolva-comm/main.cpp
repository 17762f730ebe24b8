// tolva-comm: drives one comm component from the command line.
//
//   tolva-comm run TYPE SETTINGS STEPS   make the component, start it, play the steps, shut it down
//   tolva-comm ports                     the serial port list as a JSON array
//   tolva-comm trace HEX --rx|--tx --ms N  the trace line of one frame
//   tolva-comm frames DRIVER OP ADDRESS TYPE [VALUE_JSON] [--SETTING VALUE ...]
//                                        the request frame a PLC driver would send, in hex
//
// frames: DRIVER is "veskbus.plc", "veskbus.s7", "veskbus.mc" or "veskbus.fins"; OP is
// "connect" (no ADDRESS or TYPE then), "read" or "write"; "--rack 1" and the like set the
// driver's settings ("-" in a name reads "_"; a value that reads as JSON is taken as JSON).
//
// SETTINGS (an object) and STEPS (an array) are inline JSON when they begin with "{" or "[",
// else the paths of files holding it. Steps: {"call": M, "args": [...]}, {"wait_ms": N},
// {"wait_event": KIND, "timeout_ms": N} (each waits for the next event of that kind not yet
// waited for), {"wait_file": PATH, "timeout_ms": N} (waits until a peer has made that file).
// One compact JSON line is printed per call result and per event, in the order
// they happen. Exit codes: 0 done, 1 an awaited event did not come or the input was refused,
// 2 usage.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "steps.h"
#include "vesk-comm/comm.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/serial.h"
#include "vesk-comm/veskbus/driver.h"

namespace {

using vesk_comm::Json;

constexpr const char* kUsage =
    "usage: tolva-comm run TYPE SETTINGS STEPS\n"
    "       tolva-comm ports\n"
    "       tolva-comm trace HEX --rx|--tx --ms N\n"
    "       tolva-comm frames DRIVER connect|read|write [ADDRESS TYPE [VALUE_JSON]] [--SETTING V]...\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int run(const std::string& type, const std::string& settings_arg, const std::string& steps_arg) {
  return tolva_tools::play_component_steps(
      "tolva-comm", settings_arg, steps_arg,
      [&](const Json& settings, vesk_comm::CommEventSink sink) -> std::shared_ptr<vesk_comm::CommComponent> {
        auto c = vesk_comm::make_comm_component(type, settings, std::move(sink));
        if (!c) std::fprintf(stderr, "tolva-comm: %s has no comm component\n", type.c_str());
        return c;
      });
}

int trace(int argc, char** argv) {
  vesk_comm::TraceFrame frame;
  bool direction = false;
  const std::string hex = argv[2];
  if (hex.size() % 2) return usage();
  auto digit = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return usage();
    frame.data.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rx" || a == "--tx") {
      frame.is_rx = a == "--rx";
      direction = true;
    } else if (a == "--ms" && i + 1 < argc) {
      frame.elapsed_ms = std::strtoull(argv[++i], nullptr, 10);
    } else {
      return usage();
    }
  }
  if (!direction) return usage();
  std::printf("%s\n", vesk_comm::format_trace_line(frame).c_str());
  return 0;
}

int frames(int argc, char** argv) {
  std::vector<std::string> words;
  Json settings = Json::object();
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--") && a.size() > 2) {
      if (i + 1 >= argc) return usage();
      std::string key = a.substr(2);
      for (char& c : key)
        if (c == '-') c = '_';
      const std::string value = argv[++i];
      Json parsed = Json::parse(value, nullptr, false);
      settings[key] = parsed.is_discarded() ? Json(value) : parsed;
    } else {
      words.push_back(a);
    }
  }
  if (words.size() < 2) return usage();
  const std::string& op = words[1];
  if (op != "connect" && words.size() < 4) return usage();
  Json value;
  if (words.size() >= 5) {
    value = Json::parse(words[4], nullptr, false);
    if (value.is_discarded()) {
      std::fprintf(stderr, "tolva-comm: VALUE_JSON is no JSON\n");
      return 2;
    }
  }
  auto frame = vesk_comm::bus_request_frame(words[0], settings, op, words.size() > 2 ? words[2] : "",
                                            words.size() > 3 ? words[3] : "", value);
  if (!frame) {
    std::printf("%s\n", frame.error().display().c_str());
    return 1;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  for (uint8_t b : *frame) {
    if (!line.empty()) line += ' ';
    line += kHex[b >> 4];
    line += kHex[b & 15];
  }
  std::printf("%s\n", line.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode == "run" && argc == 5) return run(argv[2], argv[3], argv[4]);
  if (mode == "ports" && argc == 2) {
    auto ports = platform_serial::list_serial_ports();
    if (!ports) {
      std::printf("%s\n", ports.error().c_str());
      return 1;
    }
    std::printf("%s\n", vesk_comm::compact_json(Json(*ports)).c_str());
    return 0;
  }
  if (mode == "trace" && argc >= 4) return trace(argc, argv);
  if (mode == "frames" && argc >= 4) return frames(argc, argv);
  return usage();
}
