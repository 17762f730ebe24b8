// tolva-mcu: the MCU VM for tests and benchmarks. Runs an image on a bare core, prints link
// frames and float texts, serves a device endpoint over standard input and output (a fake
// board behind a socat pty), and drives a board over a BoardLink from the host side.
//
// Exit codes: 0 done, 1 a failure (printed as {"error":…}, or a faulted run), 2 usage.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tool.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "veskvm-sys/vvm_device.h"
#include "vorara/debug/link.h"
#include "vorara/debug/number_text.h"
#include "vorara/num.h"

namespace tolva_mcu {

namespace {

// Picks a verb from the first argument and hands it the remaining words. The run verb loads an
// image into a core in this process and drives it with a simulated clock until it idles, faults or
// pauses. The frame and float verbs convert their arguments and print one line. The device verb
// shuttles raw bytes between standard input and output and a virtual MCU until the other end
// closes, and board passes control to board_console. Wrong arguments end in the usage text and
// exit code 2.
constexpr const char* kUsage =
    "usage: tolva-mcu run IMAGE.vbc [--ports PORTS] [--budget N] [--clock-step MS]\n"
    "       tolva-mcu frame KIND HEX\n"
    "       tolva-mcu float TEXT\n"
    "       tolva-mcu device --ports PORTS --stdio\n"
    "       tolva-mcu board --port NAME [--baud B] [--ports PORTS] CMD...\n"
    "         CMD: hello | download FILE | run | stop | status | io-read PIN |\n"
    "              io-write PIN LEVEL | post ID VALUE...   (NAME 虚拟MCU: the virtual MCU of PORTS)\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

// The value of a core slot as JSON by its type code.
Json slot_json(int type, uint64_t slot) {
  // Narrow types use only the low 32 bits of the slot: 0xFFFFFFFF as an int is -1, and a bool is
  // true when that half is not zero. A type code outside these cases becomes null.
  switch (type) {
    case veskvm_sys::vvm_type::kBool: return static_cast<uint32_t>(slot) != 0;
    case veskvm_sys::vvm_type::kInt:
    case veskvm_sys::vvm_type::kI32: return static_cast<int32_t>(static_cast<uint32_t>(slot));
    case veskvm_sys::vvm_type::kF32: return static_cast<double>(vorara::f32_of_word(slot));
    case veskvm_sys::vvm_type::kF64: return vorara::f64_of_word(slot);
    default: return nullptr;
  }
}

int run_image(const std::vector<std::string>& args) {
  std::string image_path, ports;
  uint32_t budget = 10000, clock_step = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that is the last word has no value, fails this test and, because it starts with a
    // dash, ends in usage.
    if ((a == "--ports" || a == "--budget" || a == "--clock-step") && i + 1 < args.size()) {
      const std::string& v = args[++i];
      if (a == "--ports") {
        ports = v;
        continue;
      }
      const auto n = vesk_pal::parse_i64(v);
      if (!n || *n < 0 || *n > 0xFFFFFFFFll) return usage();
      (a == "--budget" ? budget : clock_step) = static_cast<uint32_t>(*n);
    } else if (!a.empty() && a[0] != '-' && image_path.empty()) {
      image_path = a;
    } else {
      return usage();
    }
  }
  // The budget is handed to each vvm_run call in the loop below, so zero is refused here.
  if (image_path.empty() || budget == 0) return usage();
  const auto image = read_file(image_path);
  if (!image) return print_error(image.error());
  const auto contract = load_contract(ports);
  if (!contract) return print_error(contract.error());
  veskvm_sys::VirtualPorts host(*contract, [](std::string_view line) { std::cerr << line << "\n"; });

  // Frame, stack and event capacity, in that order. The sizing call and vvm_load must get the same
  // profile, or the arena would not match what the load needs.
  constexpr veskvm_sys::VvmProfile kMini{16, 256, 8};
  const size_t need = veskvm_sys::vvm_memory_required(image->data(), image->size(), kMini);
  // 64-bit words keep the arena aligned to 8 bytes. The extra word covers a remainder: 20 bytes
  // need 20 / 8 + 1 = 3 words, or 24 bytes. It also keeps the vector from being empty.
  std::vector<uint64_t> arena(need / 8 + 1);
  veskvm_sys::VvmCore core;
  const int loaded = veskvm_sys::vvm_load(&core, image->data(), image->size(), host.host_ports(),
                                          host.host_port_count(), arena.data(), arena.size() * 8, kMini);
  if (loaded != veskvm_sys::vvm_load_result::kOk)
    return print_error(veskvm_sys::load_error(&core, loaded).display());
  veskvm_sys::vvm_start(&core);
  uint32_t clock = 0;
  int status;
  for (;;) {
    // The core's time is set before each slice and comes only from this counter, so results don't
    // depend on how fast the host runs.
    veskvm_sys::vvm_set_time_ms(&core, clock);
    status = veskvm_sys::vvm_run(&core, budget);
    if (status == veskvm_sys::vvm_status::kIdle || status == veskvm_sys::vvm_status::kFaulted ||
        status == veskvm_sys::vvm_status::kPaused)
      break;
    // Only a delay moves the clock, by one step a round and without real waiting. A slice that
    // merely used up its budget goes on at the same time.
    if (status == veskvm_sys::vvm_status::kDelayed) clock += clock_step;
  }
  Json globals = Json::array();
  for (uint16_t g = 0; g < core.global_count; ++g) {
    uint64_t slot = 0;
    const int type = veskvm_sys::vvm_get_global(&core, g, &slot);
    globals.push_back(slot_json(type, slot));
  }
  Json out = Json::object();
  out["status"] = status;
  out["fault"] = fault_json(veskvm_sys::fault_info(&core));
  out["instructions"] = veskvm_sys::vvm_instruction_count(&core);
  out["globals"] = std::move(globals);
  print_json(out);
  // Faulted and paused runs also print their status, fault and globals, but exit with 1.
  return status == veskvm_sys::vvm_status::kIdle ? 0 : 1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int print_frame(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage();
  const auto kind = parse_number(args[0]);
  if (!kind || *kind < 0 || *kind > 255) return usage();
  const std::string& hex = args[1];
  // Two digits make a byte, so an odd length is refused. Empty text passes and gives a frame with
  // an empty payload.
  if (hex.size() % 2 != 0 || hex.size() / 2 > vorara::debug::kMaxFramePayload) return usage();
  std::vector<uint8_t> payload;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return usage();
    // "a5" gives 10 * 16 + 5 = 165.
    payload.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  std::cout << hex_text(vorara::debug::build_link_frame(static_cast<uint8_t>(*kind), payload)) << "\n";
  return 0;
}

int print_float(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage();
  const auto value = vorara::debug::parse_float_text(args[0]);
  // Text that does not parse prints "fail" and still exits with 0, so a caller must look at the
  // output.
  std::cout << (value ? vorara::py_float_repr(*value) : std::string("fail")) << "\n";
  return 0;
}

// Writes all of `bytes` to a file descriptor; false when the reader has gone.
bool write_all(int fd, const uint8_t* bytes, size_t n) {
  // A pipe or pty may take only part of the bytes, so the loop moves on by what was written and
  // repeats. A call interrupted by a signal is retried; with n at 0 nothing is written and the
  // result is true.
  while (n) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

int serve_device(const std::vector<std::string>& args) {
  std::string ports;
  bool stdio = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--ports" && i + 1 < args.size()) ports = args[++i];
    else if (args[i] == "--stdio") stdio = true;
    else return usage();
  }
  if (!stdio) return usage();
  const auto contract = load_contract(ports);
  // Standard output carries the device's bytes in this verb, so errors go to standard error to
  // keep JSON out of the stream.
  if (!contract) return print_error(contract.error(), std::cerr);
  auto mcu = veskvm_sys::create_virtual_mcu(*contract);
  if (!mcu) return print_error(mcu.error(), std::cerr);
  uint8_t buffer[4096];
  for (;;) {
    pollfd in{0, POLLIN, 0};
    // Waits at most 1 ms for input, so the device's output below is still collected when the host
    // is silent, and the loop does not spin.
    const int ready = ::poll(&in, 1, 1);
    if (ready > 0) {
      const ssize_t n = ::read(0, buffer, sizeof buffer);
      // End of input or a lasting read error ends the service with 0; an interrupted or not yet
      // ready read is tried again on the next round.
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return 0;
      if (n > 0) (void)(*mcu)->write(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    }
    // The zero timeout leaves the pacing to the poll above. A failed or empty read writes nothing,
    // and a failed write means the reader has gone.
    const auto out = (*mcu)->read(std::span<uint8_t>(buffer, sizeof buffer), std::chrono::milliseconds(0));
    if (out && *out && !write_all(1, buffer, *out)) return 0;
  }
}

}  // namespace

}  // namespace tolva_mcu

int main(int argc, char** argv) {
  if (argc < 2) return tolva_mcu::usage();
  const std::string verb = argv[1];
  // With only a verb given, both pointers are equal and the list is empty.
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (verb == "run") return tolva_mcu::run_image(args);
  if (verb == "frame") return tolva_mcu::print_frame(args);
  if (verb == "float") return tolva_mcu::print_float(args);
  if (verb == "device") return tolva_mcu::serve_device(args);
  if (verb == "board") return tolva_mcu::board_console(args);
  return tolva_mcu::usage();
}
