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

namespace {

// The cached object of any builtin id, made on first use.
Value cached_builtin_object(Machine& m, BuiltinId id) {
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

}  // namespace

Value intern_builtin_object(Machine& m, BuiltinId id) {
  const bool by_variant = id.variant != Builtin::FromHex && id.variant != Builtin::Exc &&
                          id.variant != Builtin::Mod && id.variant != Builtin::Native;
  if (!by_variant) return cached_builtin_object(m, id);
  Value& kept = m.plain_builtins[static_cast<size_t>(id.variant)];
  if (!kept.is_handle()) {
    kept = cached_builtin_object(m, id);  // the caller's reference; the cache holds its own
    return kept;
  }
  incref(m.heap, kept);
  return kept;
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

namespace {

// A host value without children, converted; lists and dicts are the caller's.
Value host_scalar(Machine& m, HostValue& hv) {
  Heap& heap = m.heap;
  switch (hv.v.index()) {
    case 1:
      return Value::from_bool(std::get<bool>(hv.v));
    case 2:
      return bigint_to_value(heap, std::move(std::get<BigInt>(hv.v)));
    case 3:
      return Value::from_double(std::get<double>(hv.v));
    case 4:
      return heap_new_str(heap, std::move(std::get<std::string>(hv.v)));
    case 7:
      return intern_host_object(m, std::move(std::get<HostValue::Host>(hv.v).path));
    case 8:
      return heap_alloc(heap, BytesObject{std::move(std::get<HostValue::Bytes>(hv.v).data)});
    default:
      return Value::none();
  }
}

bool is_container(const HostValue& hv) {
  return std::holds_alternative<HostList>(hv.v) || std::holds_alternative<HostDict>(hv.v);
}

// A list or dict being converted: its children in order (a dict's as key, value, key, ...)
// and the values made of them so far.
struct Pending {
  HostValue* node;
  size_t children;
  std::vector<Value> done;
};

HostValue* child(HostValue& node, size_t i) {
  if (auto* list = std::get_if<HostList>(&node.v)) return &(*list)[i];
  HostDictEntry& e = std::get<HostDict>(node.v)[i / 2];
  return i % 2 == 0 ? &e.key : &e.value;
}

Pending open(HostValue& node) {
  size_t n = std::holds_alternative<HostList>(node.v) ? std::get<HostList>(node.v).size()
                                                      : std::get<HostDict>(node.v).size() * 2;
  Pending p{&node, n, {}};
  p.done.reserve(n);
  return p;
}

// Makes the VM value and empties the host node; its container children were emptied when
// they closed, so dropping it never recurses either.
Value close(Machine& m, Pending& p) {
  Heap& heap = m.heap;
  Value made;
  if (std::holds_alternative<HostList>(p.node->v)) {
    made = heap_new_list(heap, std::move(p.done));
  } else {
    std::vector<std::pair<Value, Value>> pairs;
    pairs.reserve(p.done.size() / 2);
    for (size_t i = 0; i + 1 < p.done.size(); i += 2) pairs.emplace_back(p.done[i], p.done[i + 1]);
    auto result = dict_from_pairs(heap, pairs);
    for (Value v : p.done) value_decref(heap, v);
    made = result ? *result : Value::none();
  }
  p.node->v = HostValue::None{};
  return made;
}

}  // namespace

// Converts with an explicit stack, so that a deeply nested value from the host cannot
// exhaust the native stack.
Value from_host_value(Machine& m, HostValue&& hv) {
  if (!is_container(hv)) return host_scalar(m, hv);
  std::vector<Pending> stack;
  stack.push_back(open(hv));
  for (;;) {
    Pending& top = stack.back();
    if (top.done.size() < top.children) {
      HostValue* c = child(*top.node, top.done.size());
      if (is_container(*c)) {
        stack.push_back(open(*c));
      } else {
        top.done.push_back(host_scalar(m, *c));
      }
      continue;
    }
    Value made = close(m, top);
    stack.pop_back();
    if (stack.empty()) return made;
    stack.back().done.push_back(made);
  }
}

}  // namespace vorara_max
