// Reading the point table, and the value codec between JSON values and register words.
#include "vesk-comm/modbus/tags.h"

#include <bit>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "../numbers.h"
#include "vesk-comm/convert.h"
#include "vesk-fm/literal.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

constexpr double kTwo63 = 9223372036854775808.0;

std::optional<ModbusArea> area_keyword(std::string_view word) {
  const std::string w = vesk_pal::ascii_lower(vesk_pal::trim_unicode(word));
  if (w == "coil" || w == "coils" || w == "do") return ModbusArea::Coil;
  if (w == "di" || w == "discrete" || w == "input_status") return ModbusArea::Di;
  if (w == "ir" || w == "input" || w == "input_register") return ModbusArea::Ir;
  if (w == "hr" || w == "holding" || w == "register") return ModbusArea::Hr;
  return std::nullopt;
}

std::optional<ModbusDataType> type_keyword(std::string_view word) {
  const std::string w = vesk_pal::ascii_lower(vesk_pal::trim_unicode(word));
  if (w == "bool" || w == "bit") return ModbusDataType::Bool;
  if (w == "int16" || w == "int" || w == "short") return ModbusDataType::Int16;
  if (w == "uint16" || w == "word") return ModbusDataType::Uint16;
  if (w == "int32" || w == "dint" || w == "long") return ModbusDataType::Int32;
  if (w == "uint32" || w == "dword") return ModbusDataType::Uint32;
  if (w == "float" || w == "float32" || w == "real") return ModbusDataType::Float;
  return std::nullopt;
}

ModbusDataType default_type(ModbusArea area) {
  return area == ModbusArea::Coil || area == ModbusArea::Di ? ModbusDataType::Bool
                                                            : ModbusDataType::Int16;
}

Result<ModbusTag> check_tag(ModbusTag tag) {
  if (!vesk_fm::fm_is_identifier(tag.name))
    return fail(cat("Modbus 点位“", tag.name, "”：名字要是标识符"));
  if (tag.address < 0 || tag.address > 65535)
    return fail(cat("Modbus 点位 ", tag.name, "：地址超出范围"));
  if ((tag.area == ModbusArea::Coil || tag.area == ModbusArea::Di) &&
      tag.type != ModbusDataType::Bool)
    return fail(cat("Modbus 点位 ", tag.name, "：线圈和离散输入只能是 bool"));
  if (tag.scale == 0) tag.scale = 1;
  return tag;
}

// A field of the object form as text: strings trimmed, missing and null empty, anything
// else its compact JSON text.
std::string object_field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  if (it->is_string()) return std::string(vesk_pal::trim_unicode(it->get_ref<const std::string&>()));
  return compact_json(*it);
}

Result<ModbusTag> parse_tag_object(const Json& object) {
  ModbusTag tag;
  tag.name = object_field(object, "name");
  tag.area = area_keyword(object_field(object, "area")).value_or(ModbusArea::Hr);
  const auto written = vesk_pal::parse_i64(object_field(object, "address"));
  if (!written) return fail(cat("Modbus 点位 ", tag.name, "：没有地址"));
  tag.address = modbus_zero_based_address(tag.area, *written);
  tag.type = type_keyword(object_field(object, "type")).value_or(default_type(tag.area));
  tag.scale = vesk_pal::parse_f64(object_field(object, "scale")).value_or(1.0);
  tag.unit = object_field(object, "unit");
  tag.word_order = vesk_pal::ascii_iequals(object_field(object, "word_order"), "cdab");
  return check_tag(std::move(tag));
}

Result<std::vector<ModbusTag>> parse_text_table(std::string_view text) {
  std::string clean(text);
  vesk_pal::replace_all(clean, "\r", "");
  std::vector<ModbusTag> tags;
  for (std::string_view line : vesk_pal::split(clean, '\n'))
    for (std::string_view piece : vesk_pal::split(line, ';')) {
      piece = vesk_pal::trim_unicode(piece);
      if (piece.empty() || piece.starts_with('#')) continue;
      tags.push_back(VESK_TRY(parse_modbus_tag_line(piece)));
    }
  return tags;
}

Result<std::vector<ModbusTag>> parse_any(const Json& value) {
  if (value.is_null()) return std::vector<ModbusTag>{};
  if (value.is_string()) {
    const std::string_view text = vesk_pal::trim_unicode(value.get_ref<const std::string&>());
    if (!text.starts_with('[')) return parse_text_table(text);
    Json parsed;
    try {
      parsed = Json::parse(text);
    } catch (const Json::exception& e) {
      return fail(cat("Modbus 点位：不是合法的 JSON 列表（", e.what(), "）"));
    }
    return parse_any(parsed);
  }
  if (!value.is_array()) return fail(cat("Modbus 点位：不认识 ", compact_json(value)));
  std::vector<ModbusTag> tags;
  for (const Json& item : value) {
    if (item.is_string())
      tags.push_back(VESK_TRY(parse_modbus_tag_line(item.get_ref<const std::string&>())));
    else if (item.is_object())
      tags.push_back(VESK_TRY(parse_tag_object(item)));
    else
      return fail(cat("Modbus 点位：不认识 ", compact_json(item)));
  }
  return tags;
}

uint32_t joined_words(const ModbusTag& tag, std::span<const uint16_t> words, size_t index) {
  const uint32_t a = index < words.size() ? words[index] : 0;
  const uint32_t b = index + 1 < words.size() ? words[index + 1] : 0;
  return tag.word_order ? (b << 16) | a : (a << 16) | b;
}

double power_of_ten(int k) {
  double p = 1, base = 10;
  for (unsigned n = static_cast<unsigned>(k < 0 ? -k : k); n; n >>= 1, base *= base)
    if (n & 1) p *= base;
  return k < 0 ? 1 / p : p;
}

// Twelve significant digits, so a scaled register reads 123.4 rather than 123.40000000000001.
double round_significant(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  const double exponent = std::floor(std::log10(std::fabs(x)));
  const double k = std::clamp(11.0 - exponent, -300.0, 300.0);
  const double p = power_of_ten(static_cast<int>(k));
  return std::round(x * p) / p;
}

Json number_json(double v) {
  return std::isfinite(v) ? Json(v) : Json();
}

void push_word(Bytes& pdu, uint16_t w) {
  pdu.push_back(static_cast<uint8_t>(w >> 8));
  pdu.push_back(static_cast<uint8_t>(w));
}

}  // namespace

bool modbus_is_32bit(ModbusDataType type) {
  return type == ModbusDataType::Int32 || type == ModbusDataType::Uint32 ||
         type == ModbusDataType::Float;
}

int64_t modbus_round_i64(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= kTwo63) return std::numeric_limits<int64_t>::max();
  if (r < -kTwo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int64_t modbus_zero_based_address(ModbusArea area, int64_t written) {
  if (area == ModbusArea::Coil) return written - 1;
  const int64_t base = area == ModbusArea::Di ? 10000 : area == ModbusArea::Ir ? 30000 : 40000;
  if (written > 10 * base) return written - 10 * base - 1;
  if (written > base) return written - base - 1;
  return written - 1;
}

Result<ModbusTag> parse_modbus_tag_line(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos)
    return fail(cat("Modbus 点位“", line, "”：写成 名字 = 区 地址 [类型] ..."));
  ModbusTag tag;
  tag.name = std::string(vesk_pal::trim_unicode(line.substr(0, eq)));
  const auto words = vesk_pal::split_unicode_whitespace(line.substr(eq + 1));
  const auto area = words.size() >= 2 ? area_keyword(words[0]) : std::nullopt;
  const auto written = area ? vesk_pal::parse_i64(words[1]) : std::nullopt;
  if (!written) return fail(cat("Modbus 点位“", line, "”：要写区（coil、di、ir、hr）和地址"));
  tag.area = *area;
  tag.address = modbus_zero_based_address(*area, *written);
  tag.type = default_type(*area);
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string word = vesk_pal::ascii_lower(words[i]);
    if (word == "scale" && i + 1 < words.size()) {
      tag.scale = vesk_pal::parse_f64(words[++i]).value_or(1.0);
    } else if (word == "unit" && i + 1 < words.size()) {
      tag.unit = std::string(words[++i]);
    } else if (word == "cdab" || word == "swap") {
      tag.word_order = true;
    } else if (word == "abcd") {
      tag.word_order = false;
    } else if (auto type = type_keyword(word)) {
      tag.type = *type;
    } else {
      return fail(cat("Modbus 点位 ", tag.name, "：不认识“", words[i], "”"));
    }
  }
  return check_tag(std::move(tag));
}

Result<std::vector<ModbusTag>> parse_modbus_tags(const Json& value) {
  std::vector<ModbusTag> tags = VESK_TRY(parse_any(value));
  for (size_t j = 1; j < tags.size(); ++j)
    for (size_t i = 0; i < j; ++i)
      if (vesk_pal::ascii_iequals(tags[i].name, tags[j].name))
        return fail(cat("Modbus 点位 ", tags[j].name, " 声明了两次"));
  return tags;
}

Json decode_modbus_value(const ModbusTag& tag, std::span<const uint16_t> words, size_t index) {
  const uint16_t w = index < words.size() ? words[index] : 0;
  double raw = 0;
  switch (tag.type) {
    case ModbusDataType::Bool: return Json(w != 0);
    case ModbusDataType::Int16: raw = static_cast<int16_t>(w); break;
    case ModbusDataType::Uint16: raw = w; break;
    case ModbusDataType::Int32: raw = static_cast<int32_t>(joined_words(tag, words, index)); break;
    case ModbusDataType::Uint32: raw = joined_words(tag, words, index); break;
    case ModbusDataType::Float:
      raw = widen_single(std::bit_cast<float>(joined_words(tag, words, index)));
      break;
  }
  if (tag.type != ModbusDataType::Float && tag.scale == 1) return Json(modbus_round_i64(raw));
  return number_json(round_significant(raw * tag.scale));
}

Result<double> modbus_value_to_number(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (auto v = vesk_pal::parse_f64(vesk_pal::trim_unicode(text))) return *v;
    return fail(cat("Modbus：“", text, "”不是数"));
  }
  return fail("Modbus：要给一个值");
}

Result<ModbusWrite> encode_modbus_write(const ModbusTag& tag, double value) {
  if (tag.area == ModbusArea::Di || tag.area == ModbusArea::Ir)
    return fail(cat("Modbus 点位 ", tag.name, " 是只读的（", modbus_area_name(tag.area), "）"));
  const uint16_t address = static_cast<uint16_t>(tag.address);
  ModbusWrite out;
  const bool on = value != 0;  // NaN is not 0
  if (tag.area == ModbusArea::Coil || tag.type == ModbusDataType::Bool) {
    out.pdu = tag.area == ModbusArea::Coil ? modbus_pdu(0x05, address, on ? 0xFF00 : 0x0000)
                                           : modbus_pdu(0x06, address, on ? 1 : 0);
    out.stored = on;
    return out;
  }
  const double raw = value / tag.scale;
  if (modbus_is_32bit(tag.type)) {
    const uint32_t bits = tag.type == ModbusDataType::Float
                              ? std::bit_cast<uint32_t>(nearest_single(raw))
                              : static_cast<uint32_t>(modbus_round_i64(raw));
    const uint16_t high = static_cast<uint16_t>(bits >> 16), low = static_cast<uint16_t>(bits);
    out.pdu = modbus_pdu(0x10, address, 2);
    out.pdu.push_back(4);
    push_word(out.pdu, tag.word_order ? low : high);
    push_word(out.pdu, tag.word_order ? high : low);
  } else {
    out.pdu = modbus_pdu(0x06, address, static_cast<uint16_t>(modbus_round_i64(raw)));
  }
  if (tag.type != ModbusDataType::Float && tag.scale == 1)
    out.stored = modbus_round_i64(value);
  else
    out.stored = number_json(value);
  return out;
}

}  // namespace vesk_comm
