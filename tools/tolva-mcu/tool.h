// Helpers shared by the verbs of tolva-mcu.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"
#include "vorara/debug/fault.h"
#include "vorara/ports.h"

namespace tolva_mcu {

using Json = nlohmann::ordered_json;

vesk_pal::Result<std::vector<uint8_t>> read_file(const std::string& path);
// The contract of PORTS, or an empty one when no file is named.
vesk_pal::Result<vorara::PortContract> load_contract(const std::string& path);
// A decimal or 0x-prefixed hexadecimal integer.
std::optional<int64_t> parse_number(const std::string& text);
std::string hex_text(const std::vector<uint8_t>& bytes);

void print_json(const Json& value, std::ostream& out = std::cout);
// Prints {"error": text} and returns 1.
int print_error(const std::string& text, std::ostream& out = std::cout);
// {"fault":2,"name":"ZeroDiv","func":…,"pc":…,"import":null,"host_code":0}, or null.
Json fault_json(const std::optional<vorara::debug::FaultInfo>& fault);

int board_console(const std::vector<std::string>& args);

}  // namespace tolva_mcu
