// The parameter readers of the JSON actions: every field is optional and falls back to its
// default when it is absent or of the wrong type, so a payload never throws. They are written
// once over two payload forms, the nlohmann tree and the text reader's flat fields, through the
// small set of value questions below, so both forms read every field alike.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text_payload.h"
#include "vesk3d/world/world.h"

namespace vesk3d::action {

using Json = nlohmann::json;

// --- the tree -------------------------------------------------------------------------------------

inline const Json* field(const Json& p, std::string_view key) {
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}
inline bool is_number(const Json& v) { return v.is_number(); }
inline float to_float(const Json& v) { return v.get<float>(); }
inline std::optional<uint64_t> to_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}
inline std::optional<size_t> array_size(const Json& v) {
  return v.is_array() ? std::optional<size_t>(v.size()) : std::nullopt;
}
inline const Json& element(const Json& v, size_t i) { return v[i]; }
inline std::optional<bool> to_bool(const Json& v) {
  return v.is_boolean() ? std::optional<bool>(v.get<bool>()) : std::nullopt;
}
inline std::optional<std::string_view> as_string(const Json& v) {
  return v.is_string() ? std::optional<std::string_view>(v.get_ref<const std::string&>()) : std::nullopt;
}

// --- the text reader's fields ---------------------------------------------------------------------

inline const TextField* field(const TextPayload& p, std::string_view key) { return p.find(key); }
inline bool is_number(const TextValue& v) { return v.is_number(); }
inline bool is_number(const TextField& f) { return f.value.is_number(); }
inline float to_float(const TextValue& v) { return v.to_float(); }
inline float to_float(const TextField& f) { return f.value.to_float(); }
inline std::optional<uint64_t> to_u64(const TextField& f) {
  if (f.value.type == TextValue::Type::Unsigned) return f.value.unsigned_integer;
  if (f.value.type == TextValue::Type::Integer && f.value.integer >= 0) return static_cast<uint64_t>(f.value.integer);
  return std::nullopt;
}
inline std::optional<size_t> array_size(const TextField& f) {
  return f.value.type == TextValue::Type::Array ? std::optional<size_t>(f.array_size) : std::nullopt;
}
// Only asked below the sizes the readers accept, which the field keeps.
inline const TextValue& element(const TextField& f, size_t i) { return f.elements[i]; }
inline std::optional<bool> to_bool(const TextField& f) {
  return f.value.type == TextValue::Type::Boolean ? std::optional<bool>(f.value.boolean) : std::nullopt;
}
inline std::optional<std::string_view> as_string(const TextField& f) {
  return f.value.type == TextValue::Type::String ? std::optional<std::string_view>(f.value.string) : std::nullopt;
}

// --- the readers ----------------------------------------------------------------------------------

// Any JSON number, as f32.
template <class P>
float number(const P& p, std::string_view key, float fallback) {
  const auto* v = field(p, key);
  return v && is_number(*v) ? to_float(*v) : fallback;
}

// A JSON integer that fits the type; none otherwise.
template <class P>
std::optional<uint64_t> u64(const P& p, std::string_view key) {
  const auto* v = field(p, key);
  return v ? to_u64(*v) : std::nullopt;
}

template <class P>
std::optional<uint32_t> u32(const P& p, std::string_view key) {
  auto v = u64(p, key);
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// An array of exactly three numbers.
template <class P>
std::optional<Vec3> vec3(const P& p, std::string_view key) {
  const auto* v = field(p, key);
  if (!v || array_size(*v) != size_t{3}) return std::nullopt;
  Vec3 out;
  for (size_t i = 0; i < 3; ++i) {
    if (!is_number(element(*v, i))) return std::nullopt;
    out[i] = to_float(element(*v, i));
  }
  return out;
}

// Three numbers (alpha 1) or four; an element that is not a number takes the fallback's
// component; any other value gives the fallback.
template <class P>
Vec4 color(const P& p, std::string_view key, const Vec4& fallback) {
  const auto* v = field(p, key);
  const std::optional<size_t> n = v ? array_size(*v) : std::nullopt;
  if (n != size_t{3} && n != size_t{4}) return fallback;
  Vec4 out = fallback;
  if (n == size_t{3}) out[3] = 1.0f;
  for (size_t i = 0; i < *n; ++i)
    if (is_number(element(*v, i))) out[i] = to_float(element(*v, i));
  return out;
}

// A JSON boolean; none otherwise.
template <class P>
std::optional<bool> boolean(const P& p, std::string_view key) {
  const auto* v = field(p, key);
  return v ? to_bool(*v) : std::nullopt;
}

template <class P>
bool boolean(const P& p, std::string_view key, bool fallback) {
  return boolean(p, key).value_or(fallback);
}

// A JSON string, viewed in the payload.
template <class P>
std::string_view string(const P& p, std::string_view key, std::string_view fallback) {
  const auto* v = field(p, key);
  return (v ? as_string(*v) : std::nullopt).value_or(fallback);
}

// {"index", "generation"} when both are integers, else {"id"}; none when neither is there.
template <class P>
std::optional<ObjectId> handle(const P& p) {
  auto index = u32(p, "index"), generation = u32(p, "generation");
  if (index && generation) return ObjectId{*index, *generation};
  if (auto id = u64(p, "id")) return ObjectId::from_packed(*id);
  return std::nullopt;
}

}  // namespace vesk3d::action
