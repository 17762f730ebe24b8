/*
 * Reads single fields out of a parsed JSON tree and turns a missing or mistyped one into a
 * fallback or an empty optional. The readers share one lookup, which gives a null pointer for an
 * absent key, and test the type before they convert. Integers go through the 64-bit reader, which
 * the 32-bit one narrows, and object handles are put together from both.
 */
#include "params.h"

#include <limits>

namespace vesk3d::action {

namespace {

const Json* field(const Json& p, const char* key) {
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

}  // namespace

float number(const Json& p, const char* key, float fallback) {
  const Json* v = field(p, key);
  return v && v->is_number() ? v->get<float>() : fallback;
}

std::optional<uint64_t> u64(const Json& p, const char* key) {
  const Json* v = field(p, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  // A signed value is accepted once it is known not to be negative, so the cast keeps its value;
  // -1 gives none.
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  return std::nullopt;
}

std::optional<uint32_t> u32(const Json& p, const char* key) {
  auto v = u64(p, key);
  // 4294967296 is one above the limit and gives none instead of wrapping to 0.
  if (!v || *v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<Vec3> vec3(const Json& p, const char* key) {
  const Json* v = field(p, key);
  if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
  Vec3 out;
  for (size_t i = 0; i < 3; ++i) {
    if (!(*v)[i].is_number()) return std::nullopt;
    out[i] = (*v)[i].get<float>();
  }
  return out;
}

Vec4 color(const Json& p, const char* key, const Vec4& fallback) {
  const Json* v = field(p, key);
  if (!v || !v->is_array() || (v->size() != 3 && v->size() != 4)) return fallback;
  Vec4 out = fallback;
  // Three elements mean opaque, whatever alpha the fallback has.
  if (v->size() == 3) out[3] = 1.0f;
  for (size_t i = 0; i < v->size(); ++i)
    if ((*v)[i].is_number()) out[i] = (*v)[i].get<float>();
  return out;
}

bool boolean(const Json& p, const char* key, bool fallback) {
  const Json* v = field(p, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string string(const Json& p, const char* key, const char* fallback) {
  const Json* v = field(p, key);
  return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

std::optional<ObjectId> handle(const Json& p) {
  auto index = u32(p, "index"), generation = u32(p, "generation");
  // Half a pair, such as an index without a generation, is ignored and the packed id is tried.
  if (index && generation) return ObjectId{*index, *generation};
  if (auto id = u64(p, "id")) return ObjectId::from_packed(*id);
  return std::nullopt;
}

}  // namespace vesk3d::action
