// "$bytes" values and the argument and setting readers.
#include "vesk-comm/convert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "vesk-pal/base64.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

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

bool json_values_equal(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) {
    // Non-negative integers may be held signed or unsigned; the value decides.
    if (a.is_number_unsigned() != b.is_number_unsigned()) {
      const Json& u = a.is_number_unsigned() ? a : b;
      const Json& i = a.is_number_unsigned() ? b : a;
      return i.get<int64_t>() >= 0 && static_cast<uint64_t>(i.get<int64_t>()) == u.get<uint64_t>();
    }
    return a.is_number_unsigned() ? a.get<uint64_t>() == b.get<uint64_t>()
                                  : a.get<int64_t>() == b.get<int64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float: return a.get<double>() == b.get<double>();
    case Json::value_t::array:
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (!json_values_equal(a[i], b[i])) return false;
      return true;
    case Json::value_t::object:
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_values_equal(*it, *other)) return false;
      }
      return true;
    default: return a == b;
  }
}

std::string base64_encode(std::span<const uint8_t> bytes) {
  return vesk_pal::base64_encode(bytes);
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
      // Line breaks, blanks and padding are allowed; any other stray character is refused.
      for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '=' && vesk_pal::base64_digit(c) < 0)
          return vesk_pal::fail("bytes 数据不是合法的 base64");
      return vesk_pal::base64_decode_lenient(text);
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
