// Conversions between HostValue and the host link's JSON, with the "$bytes" form of bytes and
// the link's nesting limit.
#include "vorara-max/host/host_value_json.h"

#include <cmath>

#include "vorara-max/host/base64_codec.h"

namespace vorara_max {

namespace {

// Beyond this, a value that came from the runtime in process (the line reader bounds its own
// input) is refused before the conversion could exhaust the stack.
constexpr const char* kIncomingTooDeep = "ValueError: 运行时发来的值嵌套超过 127 层";

// Here depth is the number of containers around the value, so kHostJsonMaxDepth nested containers
// pass and one more is refused, the same count the link's reader keeps. Scalars are accepted at
// the deepest level. A failure inside any item abandons the whole conversion.
HostResult<HostValue> from_json(const Json& j, int depth) {
  switch (j.type()) {
    case Json::value_t::null: return HostValue{HostValue::None{}};
    case Json::value_t::boolean: return HostValue{j.get<bool>()};
    case Json::value_t::number_integer:
      return HostValue{BigInt(j.get<Json::number_integer_t>())};
    case Json::value_t::number_unsigned: {
      uint64_t u = j.get<Json::number_unsigned_t>();
      // Integers above INT64_MAX become doubles and may be rounded: 18446744073709551615 turns
      // into 18446744073709551616.0. Testing first keeps the cast below from wrapping to a
      // negative number.
      if (u > static_cast<uint64_t>(INT64_MAX)) return HostValue{static_cast<double>(u)};
      return HostValue{BigInt(static_cast<int64_t>(u))};
    }
    case Json::value_t::number_float: return HostValue{j.get<double>()};
    case Json::value_t::string: return HostValue{j.get<std::string>()};
    case Json::value_t::array: {
      if (depth >= kHostJsonMaxDepth) return vesk_pal::fail(kIncomingTooDeep);
      HostList list;
      list.reserve(j.size());
      for (const Json& item : j) {
        auto v = from_json(item, depth + 1);
        if (!v) return vesk_pal::fail(std::move(v).error());
        list.push_back(std::move(v).value());
      }
      return HostValue{std::move(list)};
    }
    case Json::value_t::object: {
      if (depth >= kHostJsonMaxDepth) return vesk_pal::fail(kIncomingTooDeep);
      // Bytes are recognised only when "$bytes" is the sole member and holds a string.
      // {"$bytes":5} or an object with a second member stays an ordinary dict, while a sole string
      // that does not decode is an error.
      if (j.size() == 1) {
        auto it = j.begin();
        if (it.key() == "$bytes" && it->is_string()) {
          auto bytes = base64_decode_text(it->get_ref<const std::string&>(), false);
          if (!bytes) {
            return vesk_pal::fail("ValueError: \"$bytes\" 不是有效的 base64：" + bytes.error());
          }
          return HostValue{HostValue::Bytes{std::move(bytes).value()}};
        }
      }
      HostDict dict;
      dict.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        auto v = from_json(it.value(), depth + 1);
        if (!v) return vesk_pal::fail(std::move(v).error());
        dict.push_back(HostDictEntry{HostValue{it.key()}, std::move(v).value()});
      }
      return HostValue{std::move(dict)};
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: break;
  }
  // The binary and discarded kinds end up here and read as None.
  return HostValue{HostValue::None{}};
}

// Declared ahead because ToJson's list and dict cases call back into it for their items.
HostResult<Json> to_json(const HostValue& value, int depth);

// Visitor with one overload for each kind of HostValue. A fresh one is made for each nested value,
// so depth describes that value's own nesting and siblings do not add to it.
struct ToJson {
  int depth;

  HostResult<Json> operator()(const HostValue::None&) const { return Json(nullptr); }
  HostResult<Json> operator()(bool b) const { return Json(b); }
  HostResult<Json> operator()(const BigInt& i) const {
    // An integer outside 64 bits is sent as decimal text rather than rounded: 9223372036854775808
    // becomes the string "9223372036854775808", and reading it back gives a string.
    if (i.fits_int64()) return Json(static_cast<Json::number_integer_t>(i.to_int64()));
    return Json(i.to_decimal());
  }
  HostResult<Json> operator()(double d) const {
    // JSON has no NaN or infinity, so these are sent as null.
    if (!std::isfinite(d)) return Json(nullptr);
    return Json(d);
  }
  HostResult<Json> operator()(const std::string& s) const { return Json(s); }
  HostResult<Json> operator()(const HostList& list) const {
    if (depth >= kHostJsonMaxDepth) return vesk_pal::fail(kHostValueTooDeep);
    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    items.reserve(list.size());
    for (const HostValue& item : list) {
      auto j = to_json(item, depth + 1);
      if (!j) return j;
      items.push_back(std::move(j).value());
    }
    return out;
  }
  HostResult<Json> operator()(const HostDict& dict) const {
    if (depth >= kHostJsonMaxDepth) return vesk_pal::fail(kHostValueTooDeep);
    Json out = Json::object();
    for (const HostDictEntry& e : dict) {
      auto v = to_json(e.value, depth + 1);
      if (!v) return v;
      // String keys are used as they are; any other key becomes its compact JSON text, so 1
      // becomes "1" and True becomes "true". Two keys with the same text share one member, and the
      // later entry's value stays.
      if (const auto* s = std::get_if<std::string>(&e.key.v)) {
        out[*s] = std::move(v).value();
        continue;
      }
      auto k = to_json(e.key, depth + 1);
      if (!k) return k;
      out[compact_json(*k)] = std::move(v).value();
    }
    return out;
  }
  // A host object is sent as its path joined with dots: the parts "a" and "b" give "a.b".
  // Converted back, it is a plain string.
  HostResult<Json> operator()(const HostValue::Host& h) const {
    std::string path;
    for (size_t i = 0; i < h.path.size(); ++i) {
      if (i) path += '.';
      path += h.path[i];
    }
    return Json(std::move(path));
  }
  HostResult<Json> operator()(const HostValue::Bytes& b) const {
    // Bytes are written as an object, so they use up one nesting level although nothing recurses
    // here. Without this test the output could be one level deeper than the reader accepts.
    if (depth >= kHostJsonMaxDepth) return vesk_pal::fail(kHostValueTooDeep);
    Json out = Json::object();
    out["$bytes"] = base64_encode_bytes(b.data);
    return out;
  }
};

HostResult<Json> to_json(const HostValue& value, int depth) {
  return std::visit(ToJson{depth}, value.v);
}

// Same text as the compact writer except for a space after each comma and colon: [1,{"a":2}] is
// shown as [1, {"a": 2}]. Keys and scalars go through the compact writer, so quoting and escapes
// agree.
void display(std::string& out, const Json& j) {
  if (j.is_array()) {
    out += '[';
    bool first = true;
    for (const Json& item : j) {
      if (!first) out += ", ";
      first = false;
      display(out, item);
    }
    out += ']';
  } else if (j.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      append_compact_json(out, Json(it.key()));
      out += ": ";
      display(out, it.value());
    }
    out += '}';
  } else {
    append_compact_json(out, j);
  }
}

}  // namespace

HostResult<HostValue> json_to_host_value(const Json& json) { return from_json(json, 0); }

HostResult<Json> host_value_to_json(const HostValue& value) { return to_json(value, 0); }

std::string json_to_display_text(const Json& json) {
  std::string out;
  display(out, json);
  return out;
}

HostResult<std::string> host_value_to_text(const HostValue& value) {
  // A top-level string is returned bare, without quotes; strings inside a list or dict keep
  // theirs, so a list holding a reads ["a"].
  if (const auto* s = std::get_if<std::string>(&value.v)) return *s;
  auto j = host_value_to_json(value);
  if (!j) return vesk_pal::fail(std::move(j).error());
  return compact_json(*j);
}

}  // namespace vorara_max
