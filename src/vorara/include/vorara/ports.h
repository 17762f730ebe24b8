// Port contracts: the commands, events and states a board program may use, read from `ports.fm`
// or `ports.json`, with the lookups, declaration texts and signature hashes built on them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/static_type.h"

namespace vorara {

// The one-byte codes of a port, as an image stores them. Each is an unscoped enum inside a
// struct so that the codes compare and convert as bytes while keeping their names scoped.
struct PortKind {
  enum Value : uint8_t { Event = 1, State = 2, Command = 3 };
};
struct PortAccess {
  enum Value : uint8_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
};
struct PortPermission {
  enum Value : uint8_t { Observe = 0, Control = 1, Danger = 2 };
};
struct PortRebind {
  enum Value : uint8_t { Startup = 0, SafePoint = 1 };
};

// A command argument or an event payload value: type 1 (bool) to 5 (float).
struct PortParam {
  std::string name;
  StaticType type = StaticType::Int;
  std::optional<std::string> unit;
};

struct PortEntry {
  uint16_t id = 0;   // 1 … 65535, unique in the contract
  std::string name;  // dotted identifier, unique, never a whole-segment prefix of another
  PortKind::Value kind = PortKind::Event;
  std::vector<PortParam> params;              // empty for states
  StaticType value_type = StaticType::None;  // a state's value, a command's result, none for events
  std::optional<std::string> unit;           // states and commands
  PortAccess::Value access = PortAccess::None;  // states only
  PortPermission::Value permission = PortPermission::Control;
  PortRebind::Value rebind = PortRebind::SafePoint;
  std::optional<std::string> doc;
};

// Lets the name indexes be searched with a string_view without building a string.
struct PortNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using PortNameIndex = std::unordered_map<std::string, uint16_t, PortNameHash, std::equal_to<>>;

// A loaded contract; it does not change after loading, and callers hold it by reference.
struct PortContract {
  std::vector<PortEntry> ports;  // file order
  PortNameIndex by_name;         // name → position
  std::unordered_map<uint16_t, uint16_t> by_id;       // id → position
  // Every proper dotted prefix of a name ("a", "a.b" of "a.b.c") → the first port having it, so
  // that adding a port checks the prefix rule without walking the list.
  PortNameIndex prefix_owner;
};

// Reads a contract file: an extension "fm" in any letter case is a form file, anything else
// JSON. A failure is one message: "读取 {path} 失败：…" when the file cannot be read, else the
// path, "：" and the first failing check; nothing of a failing contract is returned.
vesk_pal::Result<PortContract> load_port_contract(const std::string& path);
// The same readers over a text; messages without the path.
vesk_pal::Result<PortContract> parse_port_contract_json(std::string_view text);
vesk_pal::Result<PortContract> parse_port_contract_fm(std::string_view text);

// Appends a checked entry: ids and names must be new, and no name may be a whole-segment prefix
// of another ("motor" and "motor.speed" conflict, "motor.speed" and "motor.speedup" do not).
vesk_pal::Status add_port(PortContract& contract, PortEntry entry);

const PortEntry* find_port(const PortContract& contract, std::string_view name);
std::optional<uint16_t> find_port_index(const PortContract& contract, std::string_view name);
// True when a port that is not an event has `name` as the part of its name before the first ".".
bool port_name_clash(const std::vector<PortEntry>& ports, std::string_view name);

// "command motor.start(speed: int[rpm], ramp: f32) -> none", as hints show a port.
std::string port_entry_text(const PortEntry& port);
// "vp0|command|motor.start|-|control|(int[rpm],f32)|none": the canonical text of a port.
std::string port_signature_text(const PortEntry& port);
// 32-bit FNV-1a over the signature text; an image records it for every port it uses.
uint32_t port_signature_hash(const PortEntry& port);
std::vector<StaticType> param_type_codes(const std::vector<PortParam>& params);

// The words of codes in messages and signature texts.
const char* port_kind_name(PortKind::Value kind);        // "event", "state", "command"
const char* port_access_name(PortAccess::Value access);  // "read", "write", "readwrite" (any other code)
const char* port_permission_name(PortPermission::Value permission);

// Whether a text is an identifier: a first character that is an ASCII letter, "_" or Unicode
// alphabetic, then ASCII letters, digits, "_" or Unicode alphabetic or numeric characters.
bool is_port_identifier(std::string_view text);

}  // namespace vorara
