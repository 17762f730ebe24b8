// Builtin and host object interning, native module ids and conversion of host values.
#include "vorara-max/machine.h"

#include <array>

#include "heap/siphash.h"
#include "vorara-max/dict.h"

namespace vorara_max {
namespace {

// Packs the fields that the variant compares, so equal ids give equal words.
uint64_t builtin_cache_key(BuiltinId id) {
  uint64_t key = static_cast<uint64_t>(id.variant);
  switch (id.variant) {
    case Builtin::FromHex:
    case Builtin::Exc:
      key |= uint64_t{id.byte} << 8;
      break;
    case Builtin::Mod:
      key |= uint64_t{id.first} << 16;
      break;
    case Builtin::Native:
      key |= uint64_t{id.first} << 16 | uint64_t{id.second} << 32;
      break;
    default:
      break;
  }
  return key;
}

constexpr std::array<std::string_view, 17> kNativeModules = {
    "_collections", "copy",           "struct",       "base64",    "time",   "random",
    "re",           "zlib",           "datetime",     "pathlib",   "socket", "urllib",
    "urllib.parse", "urllib.request", "urllib.error", "threading", "vesk3d"};

}  // namespace

size_t HostPathHash::operator()(const HostPath& path) const {
  SipHasher13 h(process_sip_key());
  h.write_u64(path.size());
  for (const std::string& name : path) {
    h.write_u64(name.size());
    h.write(name.data(), name.size());
  }
  return static_cast<size_t>(h.finish());
}

Value intern_builtin_object(Machine& m, BuiltinId id) {
  uint64_t key = builtin_cache_key(id);
  auto it = m.builtin_cache.find(key);
  if (it != m.builtin_cache.end()) {
    incref(m.heap, it->second);
    return it->second;
  }
  Value v = heap_alloc_object(m.heap, BuiltinObject{id});
  incref(m.heap, v);  // the cache's reference
  m.builtin_cache.emplace(key, v);
  return v;
}

Value intern_host_object(Machine& m, HostPath path) {
  auto it = m.host_cache.find(path);
  if (it != m.host_cache.end()) {
    incref(m.heap, it->second);
    return it->second;
  }
  Value v = heap_alloc_object(m.heap, HostObjectData{path});
  incref(m.heap, v);
  m.host_cache.emplace(std::move(path), v);
  return v;
}

std::optional<uint16_t> find_native_module(std::string_view name) {
  for (size_t i = 0; i < kNativeModules.size(); ++i)
    if (kNativeModules[i].size() == name.size() && kNativeModules[i] == name)
      return static_cast<uint16_t>(i);
  return std::nullopt;
}

Value from_host_value(Machine& m, HostValue&& hv) {
  Heap& heap = m.heap;
  switch (hv.v.index()) {
    case 0:
      return Value::none();
    case 1:
      return Value::from_bool(std::get<bool>(hv.v));
    case 2:
      return bigint_to_value(heap, std::move(std::get<BigInt>(hv.v)));
    case 3:
      return Value::from_double(std::get<double>(hv.v));
    case 4:
      return heap_new_str(heap, std::move(std::get<std::string>(hv.v)));
    case 5: {
      HostList& list = std::get<HostList>(hv.v);
      std::vector<Value> items;
      items.reserve(list.size());
      for (HostValue& item : list) items.push_back(from_host_value(m, std::move(item)));
      return heap_new_list(heap, std::move(items));
    }
    case 6: {
      HostDict& dict = std::get<HostDict>(hv.v);
      std::vector<std::pair<Value, Value>> pairs;
      pairs.reserve(dict.size());
      for (HostDictEntry& e : dict) {
        Value key = from_host_value(m, std::move(e.key));
        Value value = from_host_value(m, std::move(e.value));
        pairs.emplace_back(key, value);
      }
      auto result = dict_from_pairs(heap, pairs);
      for (auto& [k, v] : pairs) {
        value_decref(heap, k);
        value_decref(heap, v);
      }
      return result ? *result : Value::none();
    }
    case 7:
      return intern_host_object(m, std::move(std::get<HostValue::Host>(hv.v).path));
    case 8: {
      auto& bytes = std::get<HostValue::Bytes>(hv.v).data;
      return heap_alloc_object(heap, BytesObject{std::move(bytes)});
    }
  }
  return Value::none();
}

}  // namespace vorara_max
