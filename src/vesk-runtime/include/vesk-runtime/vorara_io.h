// A form's VoraRa control: its configuration read from the control's properties, the program
// built for it (image, port contract, pin bindings and their wiring hash), values converted
// between JSON and the program's types, and the search for its board on USB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"
#include "vorara/compiler/program.h"
#include "vorara/debug/access.h"
#include "vorara/debug/board.h"
#include "vorara/debug/fault.h"
#include "vorara/ports.h"

namespace vesk_runtime {

// The configuration of a control, read from its property map.
struct BoardConfig {
  std::string debug_port;   // a port name, "虚拟MCU", or empty / "自动" / "auto" for the search
  std::string profile = "mini";
  uint32_t baud = 115200;
  bool device = false;      // debug_mode "device" (exactly); otherwise the program is simulated
  bool download_on_run = false;
  bool operator==(const BoardConfig&) const = default;
};

// Each property is read as text: a string as it is, null or a missing key as "", anything
// else as its JSON text; values that do not parse take their defaults.
BoardConfig parse_board_config(const nlohmann::ordered_json& properties);

// The files of a control's program.
struct ProjectFiles {
  std::string program;   // main.vpy in the control's folder, or code_file in the project
  std::string contract;  // ports.fm beside it, or ports.json when only that one exists
  std::string bindings;  // mcu.bind beside it
};
// `code_file` joined to `project_dir`, or "main.vpy" in `control_dir` when it is empty.
ProjectFiles make_project_files(const std::string& project_dir, const std::string& control_dir,
                                const std::string& code_file);

// One line of mcu.bind: a contract port wired to a target of the board ("gpio.PA5").
struct BoardBinding {
  std::string port;
  std::string target;
  uint32_t line = 0;
  bool operator==(const BoardBinding&) const = default;
};

// The bindings of an mcu.bind text in file order; an error names the line (without the path).
vesk_pal::Result<std::vector<BoardBinding>> parse_board_bindings(std::string_view text,
                                                                 const vorara::PortContract& contract);
// "{port}={target}\n" per binding, sorted by bytes, and its 32-bit FNV-1a (0 becomes 1, since a
// board that reports 0 has no wiring to check).
std::string wiring_text(const std::vector<BoardBinding>& bindings);
uint32_t wiring_hash(const std::vector<BoardBinding>& bindings);

struct BoardProgram {
  vorara::CompiledProgram compiled;  // the image, its capability flags and port table
  vorara::PortContract contract;
  std::optional<std::vector<BoardBinding>> bindings;  // device mode, when mcu.bind exists
  std::vector<BoardBinding> simulation_bindings;       // every contract port → "sim.default"
};

vesk_pal::Result<BoardProgram> build_board_program(const ProjectFiles& files, const BoardConfig& config);
// Whether program access in simulate mode is served in process: a tiny or mini program that
// compiles, declares no hardware ports and has at least one public symbol.
bool qualifies_for_public_program(const ProjectFiles& files, std::string_view profile);

// Whether a board that answered HELLO with `hello` can take the program: protocol version 1,
// every port of the program's table with the same signature, the wiring of mcu.bind (when the
// board reports one), the capabilities the program needs and the download capacity. The
// message is without the board's label.
vesk_pal::Status check_board_program(const vorara::debug::HelloInfo& hello, const BoardProgram& program);

// Program values: the public symbols' type codes 0 none … 7 object, named in messages.
std::string_view program_type_name(uint8_t type);
// A JSON value as a value of `type` (1 bool … 5 float), or "要求 {type name} 类型".
vesk_pal::Result<vorara::debug::PublicValue> json_to_program_value(const nlohmann::ordered_json& value, uint8_t type);
nlohmann::ordered_json program_value_to_json(const vorara::debug::PublicValue& value);
// False for an f32 or float that is NaN or infinite (program access refuses those).
bool program_value_finite(const vorara::debug::PublicValue& value);

// The serial port of the one VoraRa board on USB (vendor 0483, product 5740), or the message
// that names none or all of them.
vesk_pal::Result<std::string> find_board_port();
// The same choice among ports already found.
vesk_pal::Result<std::string> choose_board_port(const std::vector<std::string>& found);

// The message of a device program's fault: "VoraRa 程序故障：ZeroDivisionError（ZERO_DIV）" and
// the place, "在 {function} 第 {line} 行" from the host's debug records of the program, or
// "在函数 {index} 偏移 {pc}" without them.
std::string fault_message(const vorara::debug::FaultInfo& fault,
                          const std::vector<vorara::FunctionDebugRecord>* debug);

// The pin id of a name like "PB2" or "pc13" ((letter − 'A') × 16 + number), or the message.
vesk_pal::Result<uint8_t> parse_pin_name(std::string_view name);

}  // namespace vesk_runtime
