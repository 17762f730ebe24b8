// The parameter readers of the JSON actions: every field is optional and falls back to its
// default when it is absent or of the wrong type, so a payload never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vesk3d/world/world.h"

namespace vesk3d::action {

using Json = nlohmann::json;

// Any JSON number, as f32.
float number(const Json& p, const char* key, float fallback);
// A JSON integer that fits the type; none otherwise.
std::optional<uint32_t> u32(const Json& p, const char* key);
std::optional<uint64_t> u64(const Json& p, const char* key);
// An array of exactly three numbers.
std::optional<Vec3> vec3(const Json& p, const char* key);
// Three numbers (alpha 1) or four; an element that is not a number takes the fallback's
// component; any other value gives the fallback.
Vec4 color(const Json& p, const char* key, const Vec4& fallback);
bool boolean(const Json& p, const char* key, bool fallback);
std::string string(const Json& p, const char* key, const char* fallback);
// {"index", "generation"} when both are integers, else {"id"}; none when neither is there.
std::optional<ObjectId> handle(const Json& p);

}  // namespace vesk3d::action
