// "$bytes" values and the argument and setting readers.
#include "vesk-comm/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr double kTwo63 = 9223372036854775808.0;

const Json* arg_at(std::span<const Json> args, size_t index) {
  return index < args.size() ? &args[index] : nullptr;
}

const Json* setting_at(const Json& settings, std::string_view key) {
  if (!settings.is_object()) return nullptr;
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &*it;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Saturating conversion of an already rounded or truncated value; NaN gives 0.
int64_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= kTwo63) return kMax;
  if (v < -kTwo63) return kMin;
  return static_cast<int64_t>(v);
}

Bytes text_bytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::optional<uint64_t> parse_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '-') return std::nullopt;
  uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Json bytes_to_json(std::span<const uint8_t> bytes) {
  return Json{{"$bytes", base64_encode(bytes)}};
}

vesk_pal::Result<Bytes> bytes_arg(std::span<const Json> args, size_t index) {
  const Json* v = arg_at(args, index);
  if (!v) return vesk_pal::fail("缺少数据参数");
  if (v->is_null()) return Bytes{};
  if (v->is_string()) return text_bytes(v->get_ref<const std::string&>());
  if (v->is_object()) {
    auto it = v->find("$bytes");
    if (it != v->end()) {
      if (!it->is_string()) return Bytes{};
      const std::string& text = it->get_ref<const std::string&>();
      Bytes out;
      out.reserve(text.size() / 4 * 3 + 3);
      uint32_t acc = 0;
      int bits = 0;
      for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '=') continue;
        const int d = base64_value(c);
        if (d < 0) return vesk_pal::fail("bytes 数据不是合法的 base64");
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
          bits -= 8;
          out.push_back(static_cast<uint8_t>(acc >> bits));
          acc &= (1u << bits) - 1;
        }
      }
      return out;
    }
  }
  return text_bytes(compact_json(*v));
}

int64_t int_arg(std::span<const Json> args, size_t index, int64_t fallback) {
  const Json* v = arg_at(args, index);
  if (!v) return fallback;
  if (v->is_string())
    return vesk_pal::parse_i64(vesk_pal::trim_unicode(v->get_ref<const std::string&>()))
        .value_or(fallback);
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (v->is_number_float()) return saturate(std::round(v->get<double>()));
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  return fallback;
}

bool bool_arg(std::span<const Json> args, size_t index) {
  const Json* v = arg_at(args, index);
  if (!v) return false;
  if (v->is_string()) {
    const std::string t =
        vesk_pal::ascii_lower(vesk_pal::trim_unicode(v->get_ref<const std::string&>()));
    return t == "true" || t == "1";
  }
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_boolean()) return v->get<bool>();
  return false;
}

std::string method_arg_text(std::span<const Json> args, size_t index, std::string_view fallback) {
  const Json* v = arg_at(args, index);
  if (!v || v->is_null()) return std::string(fallback);
  if (v->is_string()) return v->get<std::string>();
  return compact_json(*v);
}

std::string setting_text(const Json& settings, std::string_view key, std::string_view fallback) {
  const Json* v = setting_at(settings, key);
  if (!v || v->is_null()) return std::string(fallback);
  if (v->is_string()) return std::string(vesk_pal::trim_unicode(v->get_ref<const std::string&>()));
  return compact_json(*v);
}

int64_t setting_int(const Json& settings, std::string_view key, int64_t fallback) {
  const Json* v = setting_at(settings, key);
  if (!v) return fallback;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    return u > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(u);
  }
  if (v->is_number_float()) return saturate(std::trunc(v->get<double>()));
  if (v->is_string())
    return vesk_pal::parse_i64(vesk_pal::trim_unicode(v->get_ref<const std::string&>()))
        .value_or(fallback);
  return fallback;
}

bool setting_flag(const Json& settings, std::string_view key, bool fallback) {
  const Json* v = setting_at(settings, key);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) {
    const std::string t =
        vesk_pal::ascii_lower(vesk_pal::trim_unicode(v->get_ref<const std::string&>()));
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
  }
  return fallback;
}

bool setting_bool(const Json& settings, std::string_view key, bool fallback) {
  const Json* v = setting_at(settings, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

uint64_t setting_u64(const Json& settings, std::string_view key, uint64_t fallback) {
  const Json* v = setting_at(settings, key);
  if (!v) return fallback;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer())
    return v->get<int64_t>() < 0 ? 0 : static_cast<uint64_t>(v->get<int64_t>());
  if (v->is_string()) return parse_u64(v->get_ref<const std::string&>()).value_or(fallback);
  return fallback;
}

std::string setting_str_nonempty(const Json& settings, std::string_view key,
                                 std::string_view fallback) {
  const Json* v = setting_at(settings, key);
  if (v && v->is_string() && !v->get_ref<const std::string&>().empty())
    return v->get<std::string>();
  return std::string(fallback);
}

}  // namespace vesk_comm
