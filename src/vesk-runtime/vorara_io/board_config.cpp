// Reading a control's properties, program values to and from JSON, and pin names.
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-runtime/vorara_io.h"

namespace vesk_runtime {
namespace {

using nlohmann::ordered_json;
using vorara::debug::PublicValue;

// Translates between loosely typed JSON and the exact types a board needs. parse_board_config
// brings each property to text through property_text, so 115200 and "115200" read alike, and falls
// back to defaults. json_to_program_value is strict instead: it fails rather than wrap or round a
// number into an integer type. The functions keep no state between calls.
std::string property_text(const ordered_json& props, const char* key) {
  if (!props.is_object()) return {};
  const auto it = props.find(key);
  if (it == props.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

// An unsigned 32-bit decimal with an optional leading "+"; anything else is none.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // A lone "+" ends up here too.
  if (s.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so n cannot overflow 64 bits however long the text is.
    if (n > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

BoardConfig parse_board_config(const ordered_json& properties) {
  BoardConfig c;
  c.debug_port = property_text(properties, "debug_port");
  if (std::string p = property_text(properties, "profile"); !p.empty()) c.profile = std::move(p);
  // Text that parse_u32 refuses, such as "9600.0", also gives 115200.
  c.baud = parse_u32(property_text(properties, "baud_rate")).value_or(115200);
  // An exact match: "Device" leaves this false, and open_board then uses the virtual MCU.
  c.device = property_text(properties, "debug_mode") == "device";
  c.download_on_run = equals_ignoring_ascii_case(property_text(properties, "download_on_run"), "true");
  return c;
}

std::string_view program_type_name(uint8_t type) {
  // Checked before the cast, so an unknown number is named like None.
  return vorara::type_name(type <= 7 ? static_cast<vorara::StaticType>(type) : vorara::StaticType::None);
}

vesk_pal::Result<PublicValue> json_to_program_value(const ordered_json& value, uint8_t type) {
  switch (type) {
    case 1:
      if (value.is_boolean()) return PublicValue::boolean(value.get<bool>());
      // Integers 0 and 1 pass for a boolean; 1.0 and 2 do not.
      if (value.is_number_integer() && (value == 0 || value == 1)) return PublicValue::boolean(value == 1);
      break;
    // Types 2 and 3 share one range and differ only in the kind of the result.
    case 2:
    case 3:
      // Unsigned comes first because is_number_integer holds for it too: 18446744073709551615 read
      // as int64_t would become -1 and pass the range check.
      if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= INT32_MAX)
          return PublicValue::integer(static_cast<int32_t>(value.get<uint64_t>()),
                                      type == 2 ? PublicValue::Kind::Int : PublicValue::Kind::I32);
      } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v >= INT32_MIN && v <= INT32_MAX)
          return PublicValue::integer(static_cast<int32_t>(v), type == 2 ? PublicValue::Kind::Int : PublicValue::Kind::I32);
      }
      break;
    case 4:
      if (value.is_number()) return PublicValue::f32(static_cast<float>(value.get<double>()));
      break;
    case 5:
      if (value.is_number()) return PublicValue::f64(value.get<double>());
      break;
    default:
      break;
  }
  return vesk_pal::fail(vesk_pal::cat("要求 ", program_type_name(type), " 类型"));
}

ordered_json program_value_to_json(const PublicValue& value) {
  switch (value.kind) {
    case PublicValue::Kind::Bool:
      return value.slot != 0;
    case PublicValue::Kind::Int:
    case PublicValue::Kind::I32:
      return value.as_int();
    case PublicValue::Kind::F32:
      // Widened as it is, so 0.1f appears as 0.10000000149011612.
      return static_cast<double>(value.as_f32());
    case PublicValue::Kind::Float:
      return value.as_f64();
    case PublicValue::Kind::Str:
      break;
  }
  return nullptr;
}

bool program_value_finite(const PublicValue& value) {
  if (value.kind == PublicValue::Kind::F32) return std::isfinite(value.as_f32());
  if (value.kind == PublicValue::Kind::Float) return std::isfinite(value.as_f64());
  return true;
}

std::string fault_message(const vorara::debug::FaultInfo& fault, const std::vector<vorara::FunctionDebugRecord>* debug) {
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"OverflowError", "OVERFLOW"}, {"ZeroDivisionError", "ZERO_DIV"}, {"ValueError", "VALUE"}, {"PortError", "PORT"},
      {"RecursionError", "STACK"},   {"BadCode", "BAD_CODE"},           {"MemoryError", "MEMORY"}};
  const size_t kind = static_cast<size_t>(fault.fault);
  // Fault numbers start at 1 and the table at 0; a number outside 1 to 7 is reported as BadCode.
  const auto [name, code] = kind >= 1 && kind <= 7 ? kNames[kind - 1] : std::pair{"BadCode", "BAD_CODE"};
  std::string place;
  if (debug && fault.func < debug->size()) {
    const vorara::FunctionDebugRecord& f = (*debug)[fault.func];
    uint32_t line = 0;
    for (const vorara::LineEntry& e : f.lines) {
      if (e.pc > fault.pc) break;
      line = e.line;
    }
    place = vesk_pal::cat("在 ", f.name, " 第 ", line, " 行");
  } else {
    place = vesk_pal::cat("在函数 ", fault.func, " 偏移 ", fault.pc);
  }
  return vesk_pal::cat("VoraRa 程序故障：", name, "（", code, "）", place);
}

// The result is port * 16 + pin: PA0 is 0, PB5 is 21, PC13 is 45. Lower case is accepted.
vesk_pal::Result<uint8_t> parse_pin_name(std::string_view name) {
  std::string up(name);
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto refuse = [&] {
    return vesk_pal::fail(vesk_pal::cat("没有引脚 ", name,
                                        "：写 PA0–PA10、PB0–PB2、PB5–PB15、PC13 这样的名字（docs/vorara/README.md）"));
  };
  // The length is tested first, which keeps the indexing in range and leaves one or two digits.
  if (up.size() < 3 || up.size() > 4 || up[0] != 'P' || up[1] < 'A' || up[1] > 'C') return refuse();
  const std::string_view digits = std::string_view(up).substr(2);
  // Allows one spelling per pin: PA5 passes, PA05 does not.
  if (digits.size() == 2 && digits[0] == '0') return refuse();
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return refuse();
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 15) return refuse();
  return static_cast<uint8_t>((up[1] - 'A') * 16 + n);
}

}  // namespace vesk_runtime
