// tolva-mcu board: a host-side console over a BoardLink to a serial board or the virtual MCU.
// Every answer is one JSON line; each text the device prints (0xC1) is {"print": text}.
#include <chrono>
#include <cstring>

#include "tool.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"
#include "veskvm-sys/vvm_device.h"
#include "vorara/debug/board.h"
#include "vorara/debug/link.h"
#include "vorara/debug/number_text.h"

namespace tolva_mcu {

namespace {

namespace bc = vorara::debug::board_command;
using vorara::debug::BoardLink;

// Runs the board verb: it reads the options, opens a virtual or serial transport, exchanges HELLO,
// then carries out the command words from left to right over one link. Console holds what the
// commands share: the link, the HELLO reply that download checks against, and the port contract
// that gives post its value types. Each command leaves a Result, which the loop prints as a JSON
// line followed by the device texts gathered so far. The first failure ends the run, so later
// commands are not sent. After the last command the link is polled a little longer for late texts.
constexpr const char* kVirtualLabel = "虚拟MCU";
// How long the console still listens for device texts after its last command.
constexpr auto kSettle = std::chrono::milliseconds(100);

void print_events(BoardLink& link) {
  for (const vorara::debug::LinkEvent& e : vorara::debug::pop_events(link)) {
    // Both kinds come out under the same "print" key; other events are skipped without a line.
    if (e.kind != vorara::debug::LinkEvent::Kind::Print && e.kind != vorara::debug::LinkEvent::Kind::Text) continue;
    Json j = Json::object();
    j["print"] = e.text;
    print_json(j);
  }
}

Json ok_json() {
  Json j = Json::object();
  j["ok"] = true;
  return j;
}

Json hello_json(const vorara::debug::HelloInfo& h) {
  Json ports = Json::array();
  // Each port is an [id, signature] pair, so the order of the HELLO reply is kept.
  for (const auto& p : h.ports) ports.push_back(Json::array({p.id, p.signature}));
  Json j = Json::object();
  j["version"] = h.version;
  j["capabilities"] = h.capabilities;
  j["download_capacity"] = h.download_capacity;
  j["frame_capacity"] = h.frame_capacity;
  j["stack_capacity"] = h.stack_capacity;
  j["event_capacity"] = h.event_capacity;
  j["state"] = h.state;
  j["ports"] = std::move(ports);
  j["features"] = h.features;
  j["wiring"] = h.wiring_hash;
  return j;
}

// "PA5", "PB12", "PC13" or a pin number.
std::optional<uint8_t> parse_pin(const std::string& text) {
  // Sixteen pins per port letter: PA5 is 0 * 16 + 5 = 5, PB12 is 1 * 16 + 12 = 28 and PC13 is 2 *
  // 16 + 13 = 45. Text with another letter falls through to the plain number below.
  if (text.size() >= 3 && text[0] == 'P' && text[1] >= 'A' && text[1] <= 'C') {
    const auto n = vesk_pal::parse_i64(text.substr(2));
    if (!n || *n < 0 || *n > 15) return std::nullopt;
    return static_cast<uint8_t>((text[1] - 'A') * 16 + *n);
  }
  // A plain number may be decimal or 0x hexadecimal and is bounded only by the one byte it takes
  // in the payload, so it can go beyond 47, the value of PC15.
  const auto n = parse_number(text);
  if (!n || *n < 0 || *n > 255) return std::nullopt;
  return static_cast<uint8_t>(*n);
}

// Low byte first: 0x0102 is appended as 02 01 and six zero bytes.
void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One event value as its 8-byte slot, by the parameter type the contract gives (int without).
std::optional<uint64_t> event_value(const std::string& text, vorara::StaticType type) {
  if (type == vorara::StaticType::F32 || type == vorara::StaticType::Float) {
    const auto d = vorara::debug::parse_float_text(text);
    if (!d) return std::nullopt;
    // Float keeps all 64 bits of the double, so 1.0 becomes 0x3FF0000000000000. F32 is narrowed
    // first and sits in the low half with the high half zero, so 1.0 becomes 0x3F800000.
    if (type == vorara::StaticType::Float) {
      uint64_t bits;
      std::memcpy(&bits, &*d, 8);
      return bits;
    }
    const float f = static_cast<float>(*d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  const auto n = parse_number(text);
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
  // The cast through uint32_t stops sign extension: -1 becomes 0x00000000FFFFFFFF, not eight FF
  // bytes. The range test before it refuses 4294967295, though it would give the same bits.
  return static_cast<uint32_t>(static_cast<int32_t>(*n));
}

// State of one console run. The transport, contract and hello must be filled in before a command
// method is called; without --ports the contract is empty and post treats its values as Int.
struct Console {
  BoardLink link;
  vorara::debug::HelloInfo hello;
  vorara::PortContract contract;

  vesk_pal::Result<Json> download(const std::string& path) {
    const auto image = VESK_TRY(read_file(path));
    // Zero lies outside the 1 to 9 tested below, so a failure that sets no end status is reported
    // with the link's own error.
    uint8_t end_status = 0;
    const auto done = vorara::debug::board_download(link, image, &end_status);
    if (!done) {
      // A load result of the device: the same loader on this side names what it refused.
      if (end_status >= 1 && end_status <= 9) {
        std::vector<veskvm_sys::BoardPort> ports;
        for (const auto& p : hello.ports) ports.push_back(veskvm_sys::BoardPort{p.id, p.signature});
        // The limits come from the device's HELLO, so the check on this side runs with the board's
        // capacities and ports rather than with local defaults.
        const veskvm_sys::VvmProfile profile{hello.frame_capacity, hello.stack_capacity, hello.event_capacity};
        const auto why = veskvm_sys::board_load_check(image, ports, profile);
        // Kinds count from 0 and end statuses from 1, so kind 0 answers status 1. If the local
        // check passes or finds another reason, the device's refusal is reported through the
        // link's error instead of a wrong explanation.
        if (why && static_cast<int>(why->kind) + 1 == end_status) return vesk_pal::fail(why->display());
      }
      return vesk_pal::fail(done.error());
    }
    Json j = Json::object();
    j["downloaded"] = image.size();
    return j;
  }

  vesk_pal::Result<Json> status() {
    const auto d = VESK_TRY(vorara::debug::link_transact(link, bc::STATUS, {}));
    // The reads below reach index 16: state at 0, eleven fault bytes at 1 to 11, the pause reason
    // at 12 and the dropped count at 13 to 16.
    if (d.size() < 17) return vesk_pal::fail("STATUS 应答太短");
    Json j = Json::object();
    j["state"] = d[0];
    j["fault"] = fault_json(vorara::debug::decode_fault_payload(std::span<const uint8_t>(d.data() + 1, 11)));
    j["pause_reason"] = d[12];
    // Little-endian: 01 02 00 00 is 1 + 2 * 256 = 513. Each byte is widened to uint32_t before its
    // shift, because a high byte shifted by 24 as a plain int could run into the sign bit.
    j["dropped"] = static_cast<uint32_t>(d[13]) | (static_cast<uint32_t>(d[14]) << 8) |
                   (static_cast<uint32_t>(d[15]) << 16) | (static_cast<uint32_t>(d[16]) << 24);
    return j;
  }

  // Sends id (two bytes, low first), a count byte and eight bytes per value, so two values make 3
  // + 16 = 19 bytes. The caller limits the number of values to 4, which keeps the count within its
  // byte.
  vesk_pal::Result<Json> post(uint16_t id, const std::vector<std::string>& values) {
    // Values start as Int, and only an event port with this id changes that. Values beyond its
    // declared parameters stay Int and are still sent.
    std::vector<vorara::StaticType> types(values.size(), vorara::StaticType::Int);
    for (const auto& p : contract.ports) {
      if (p.id != id || p.kind != vorara::PortKind::Event) continue;
      for (size_t i = 0; i < types.size() && i < p.params.size(); ++i) types[i] = p.params[i].type;
    }
    std::vector<uint8_t> payload{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                 static_cast<uint8_t>(values.size())};
    for (size_t i = 0; i < values.size(); ++i) {
      const auto v = event_value(values[i], types[i]);
      if (!v) return vesk_pal::fail(vesk_pal::cat("事件值 ", values[i], " 不合法"));
      put_u64(payload, *v);
    }
    const auto d = VESK_TRY(vorara::debug::link_transact(link, bc::POST_EVENT, payload));
    Json j = Json::object();
    // An empty reply gives -1, which no reply byte can equal.
    j["result"] = d.empty() ? -1 : d[0];
    return j;
  }
};

}  // namespace

int board_console(const std::vector<std::string>& args) {
  std::string port, ports;
  uint32_t baud = 115200;
  size_t i = 0;
  // Options must come before the commands: the first word that is not an option with its value
  // stops this loop, and i stays on it as the first command.
  for (; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) port = args[++i];
    else if (args[i] == "--ports" && i + 1 < args.size()) ports = args[++i];
    else if (args[i] == "--baud" && i + 1 < args.size()) {
      const auto b = vesk_pal::parse_i64(args[++i]);
      if (!b || *b <= 0 || *b > 0xFFFFFFFFll) {
        std::cerr << "tolva-mcu: bad --baud\n";
        return 2;
      }
      baud = static_cast<uint32_t>(*b);
    } else {
      break;
    }
  }
  if (port.empty() || i == args.size()) {
    std::cerr << "usage: tolva-mcu board --port NAME [--baud B] [--ports PORTS] CMD...\n";
    return 2;
  }
  Console console;
  auto contract = load_contract(ports);
  if (!contract) return print_error(contract.error());
  console.contract = std::move(*contract);
  // The baud rate matters only to the serial branch; the virtual MCU is built from the contract,
  // which is why the contract is loaded first.
  if (vesk_pal::trim(port) == kVirtualLabel) {
    auto mcu = veskvm_sys::create_virtual_mcu(console.contract);
    if (!mcu) return print_error(mcu.error());
    console.link.transport = std::move(*mcu);
  } else {
    auto serial = veskvm_sys::open_serial_transport(port, baud);
    if (!serial) return print_error(serial.error());
    console.link.transport = std::move(*serial);
  }
  // HELLO first: it tells the board a host is there (and so to send its texts).
  const auto hello = vorara::debug::link_transact(console.link, bc::HELLO, {});
  if (!hello) return print_error(hello.error());
  auto info = vorara::debug::parse_hello_info(*hello);
  if (!info) return print_error(info.error());
  console.hello = std::move(*info);

  for (; i < args.size(); ++i) {
    const std::string& cmd = args[i];
    // Counts from the command word and gives null past the end. A command short of arguments
    // therefore matches no branch and ends as an unknown command with exit code 2. It reads i by
    // reference, so arguments must be fetched before i is moved.
    const auto arg = [&](size_t k) -> const std::string* { return i + k < args.size() ? &args[i + k] : nullptr; };
    vesk_pal::Result<Json> answer = Json();
    if (cmd == "hello") {
      // Answers from the reply stored at connection; nothing is sent again.
      answer = hello_json(console.hello);
    } else if (cmd == "download" && arg(1)) {
      answer = console.download(*arg(1));
      i += 1;
    } else if (cmd == "run" || cmd == "stop") {
      const auto r = vorara::debug::link_transact(console.link, cmd == "run" ? bc::RUN : bc::STOP, {});
      answer = r ? vesk_pal::Result<Json>(ok_json()) : vesk_pal::fail(r.error());
    } else if (cmd == "status") {
      answer = console.status();
    } else if (cmd == "io-read" && arg(1)) {
      const auto pin = parse_pin(*arg(1));
      i += 1;
      // i has already moved, so args[i] is now the pin text.
      if (!pin) return print_error(vesk_pal::cat("引脚 ", args[i], " 不合法"));
      const uint8_t payload[1] = {*pin};
      const auto r = vorara::debug::link_transact(console.link, bc::IO_READ, payload);
      if (r && r->size() >= 3) {
        Json j = Json::object();
        j["pin"] = (*r)[0];
        j["mode"] = (*r)[1];
        j["level"] = (*r)[2];
        answer = std::move(j);
      } else {
        answer = vesk_pal::fail(r ? std::string("IO_READ 应答太短") : r.error());
      }
    } else if (cmd == "io-write" && arg(2)) {
      const auto pin = parse_pin(*arg(1));
      const auto level = vesk_pal::parse_i64(*arg(2));
      i += 2;
      if (!pin || !level || *level < 0 || *level > 255) return print_error("io-write 的引脚或电平不合法");
      const uint8_t payload[2] = {*pin, static_cast<uint8_t>(*level)};
      const auto r = vorara::debug::link_transact(console.link, bc::IO_WRITE, payload);
      answer = r ? vesk_pal::Result<Json>(ok_json()) : vesk_pal::fail(r.error());
    } else if (cmd == "post" && arg(1)) {
      const auto id = parse_number(*arg(1));
      std::vector<std::string> values;
      size_t k = 2;
      // Takes words for as long as they read as numbers, so the next command word ends the list.
      // In "post 3 1 2.5 status", k stops at 4 with two values.
      for (; arg(k) && (parse_number(*arg(k)) || vorara::debug::parse_float_text(*arg(k))); ++k)
        values.push_back(*arg(k));
      // The loop's own ++i adds the last step: with k at 4, i moves 3 to "2.5" and then on to
      // "status".
      i += k - 1;
      if (!id || *id < 0 || *id > 0xFFFF || values.size() > 4) return print_error("post 的端口或参数不合法");
      answer = console.post(static_cast<uint16_t>(*id), values);
    } else {
      std::cerr << "tolva-mcu: unknown board command " << cmd << "\n";
      return 2;
    }
    if (!answer) {
      // Texts the device sent before the failure are printed ahead of the error line, which is the
      // last output.
      print_events(console.link);
      return print_error(answer.error());
    }
    print_json(*answer);
    print_events(console.link);
  }
  const auto until = std::chrono::steady_clock::now() + kSettle;
  // Polls in slices of 10 ms until the settle time is over, and stops early when poll_link gives a
  // false result. The steady clock keeps the wait unaffected by changes to the system time.
  while (std::chrono::steady_clock::now() < until) {
    if (!vorara::debug::poll_link(console.link, std::chrono::milliseconds(10))) break;
  }
  print_events(console.link);
  return 0;
}

}  // namespace tolva_mcu
