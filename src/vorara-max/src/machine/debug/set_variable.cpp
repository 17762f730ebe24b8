// Changing a variable of a stopped frame: a typed local or global slot, a closure cell, a list
// item, a dict entry or an instance's own field, with the new value evaluated in full mode.
#include <bit>
#include <charconv>
#include <cstdlib>

#include "../../cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/debugger.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {

namespace {

const char* kMemberNotWritable = "TypeError: 该对象不支持修改成员（仅支持 list / dict / 实例字段）";

std::string int32_overflow_error() { return "OverflowError: 整数超出 32 位范围"; }

// Steps inward from both ends one UTF-8 character at a time, so a multi-byte space is removed
// whole. Text that is empty or only spaces gives an empty view, which set_variable turns into its
// own error.
std::string_view trim_whitespace(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    if (!str_chars::is_space(vesk_pal::utf8_next(text, next))) break;
    start = next;
  }
  size_t end = text.size();
  while (end > start) {
    // Walks back from the last byte over continuation bytes (10xxxxxx) to the lead byte. For a
    // three-byte character, back drops by two before decoding, and end then moves down by three.
    size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    size_t pos = back;
    if (!str_chars::is_space(vesk_pal::utf8_next(text, pos))) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::optional<double> number_as_f64(Machine& m, Value v) {
  if (v.is_float()) return v.as_double();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  // A big integer goes through its decimal text; one beyond the range of a double comes out of
  // strtod as infinity, whereas int32_of reports overflow.
  if (const BigIntObject* big = heap_get<BigIntObject>(m.heap, v)) return std::strtod(big->value.to_decimal().c_str(), nullptr);
  return std::nullopt;
}

// The index found here doubles as the slot number of the variable, so the order of names must
// match the order of slots. With duplicate names the first wins.
std::optional<size_t> name_index(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// The 32-bit value of an integer, or the error text.
vesk_pal::Result<int32_t, std::string> int32_of(Machine& m, Value v) {
  int64_t n = 0;
  if (v.is_bool()) {
    n = v.as_bool() ? 1 : 0;
  } else if (v.is_small_int()) {
    n = v.as_small_int();
  } else if (const BigIntObject* big = heap_get<BigIntObject>(m.heap, v)) {
    const std::string text = big->value.to_decimal();
    // from_chars fails when the digits do not fit 64 bits, and that failure is reported as the
    // same overflow as the 32-bit check below. 2147483648 parses here and is refused there.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return vesk_pal::fail(int32_overflow_error());
  } else {
    return vesk_pal::fail(std::string("TypeError: 该变量需要整数"));
  }
  if (n < INT32_MIN || n > INT32_MAX) return vesk_pal::fail(int32_overflow_error());
  return static_cast<int32_t>(n);
}

// Writes the new value into a slot word of that type; `owned` is the slot's owned flag.
vesk_pal::Result<void, std::string> store_slot_value(Machine& m, uint8_t slot_type, uint64_t& word, uint8_t& owned,
                                                     Value v) {
  switch (slot_type) {
    case 1:
      // The word becomes exactly 0 or 1: a small integer 7 is stored as 1. Floats, strings and big
      // integers are refused.
      if (v.is_bool()) word = v.as_bool() ? 1 : 0;
      else if (v.is_small_int()) word = v.as_small_int() != 0 ? 1 : 0;
      else return vesk_pal::fail(std::string("TypeError: 该变量需要布尔值（True / False）"));
      return {};
    case 2:
    case 3: {
      auto n = int32_of(m, v);
      if (!n) return vesk_pal::fail(std::move(n).error());
      // The cast through uint32_t keeps the upper half of the word zero: -1 is stored as
      // 0x00000000FFFFFFFF.
      word = static_cast<uint32_t>(*n);
      return {};
    }
    case 4:
    case 5: {
      std::optional<double> d = number_as_f64(m, v);
      if (!d) return vesk_pal::fail(std::string("TypeError: 该变量需要数值"));
      // Type 4 holds the bits of a 32-bit float in the low half of the word, type 5 the bits of a
      // full double.
      word = slot_type == 4 ? std::bit_cast<uint32_t>(static_cast<float>(*d)) : std::bit_cast<uint64_t>(*d);
      return {};
    }
    case kObjectType: {
      const Value old = Value::from_bits(word);
      // The slot or cell gets a reference of its own, while the caller keeps and later releases
      // the one it holds. Counting up before the old value is released also covers storing the
      // very value already there.
      incref(m.heap, v);
      // A local shared with a closure holds a cell, so the value goes inside it and everything
      // sharing the cell sees the change. Overwriting the slot word would cut that link.
      if (CellObject* cell = heap_get<CellObject>(m.heap, old)) {
        const bool had = cell->present;
        const Value previous = cell->value;
        cell->present = true;
        cell->value = v;
        if (had) value_decref(m.heap, previous);
        return {};
      }
      word = v.bits;
      // The old flag must be read before it is set: a borrowed old value has no reference to give
      // back, and neither has the unbound marker.
      const bool owned_before = owned != 0;
      owned = 1;
      if (owned_before && !old.is_unbound()) value_decref(m.heap, old);
      return {};
    }
    default:
      return vesk_pal::fail(std::string("TypeError: 该槽位不可直接修改"));
  }
}

// A JSON path segment as a dict key, or none for an array or object.
std::optional<Value> json_key(Machine& m, const Json& j) {
  if (j.is_array() || j.is_object()) return std::nullopt;
  if (j.is_null()) return Value::none();
  if (j.is_boolean()) return Value::from_bool(j.get<bool>());
  // Unsigned is tested first because is_number_integer is also true for unsigned numbers.
  // 9223372036854775808 would not survive the int64_t branch.
  if (j.is_number_unsigned()) return bigint_to_value(m.heap, BigInt::from_uint64(j.get<uint64_t>()));
  if (j.is_number_integer()) return bigint_to_value(m.heap, BigInt(j.get<int64_t>()));
  if (j.is_number_float()) return Value::from_double(j.get<double>());
  return heap_new_str(m.heap, j.get<std::string>());
}

// Neither target nor v is consumed. A list or dict goes through set_item with a temporary key,
// while an instance has its attribute list written directly.
vesk_pal::Result<void, std::string> store_member(Machine& m, Value target, const Json& segment, Value v) {
  const HeapKind kind = heap_kind(m.heap, target);
  std::optional<Value> key;
  if (kind == HeapKind::List) {
    if (!segment.is_number_integer()) return vesk_pal::fail(std::string(kMemberNotWritable));
    key = json_key(m, segment);
  } else if (kind == HeapKind::Dict) {
    key = json_key(m, segment);
    if (!key) return vesk_pal::fail(std::string("ValueError: 字典键类型不支持"));
  } else if (InstanceObject* instance = heap_get<InstanceObject>(m.heap, target)) {
    if (!segment.is_string()) return vesk_pal::fail(std::string(kMemberNotWritable));
    // The attribute list keeps this reference; if the name was already there, the replaced value
    // comes back and is released.
    incref(m.heap, v);
    if (std::optional<Value> old =
            attr_list_set(instance->attrs, intern_name(m.heap, segment.get_ref<const std::string&>()), v))
      value_decref(m.heap, *old);
    return {};
  } else {
    return vesk_pal::fail(std::string(kMemberNotWritable));
  }
  VmResult<void> stored = set_item(m, target, *key, v);
  // The key made by json_key belongs to this function, so it is released whether or not the store
  // worked.
  value_decref(m.heap, *key);
  if (!stored) {
    std::string text = error_text(stored.error());
    discard_pyerr(m, stored.error());
    return vesk_pal::fail(std::move(text));
  }
  return {};
}

vesk_pal::Result<void, std::string> store_variable(Machine& m, DebugContext& ctx, const CallFrame& f,
                                                   std::string_view scope, std::string_view name, Value v) {
  // Function 0 uses the globals whatever scope was asked for; only other functions have the scope
  // checked.
  bool global = true;
  if (f.function != 0) {
    if (scope == "locals") global = false;
    else if (scope != "globals") return vesk_pal::fail(vesk_pal::cat("ValueError: 未知作用域 '", scope, "'"));
  }
  if (global) {
    CodeObject& code = *m.code_objects[f.module];
    std::optional<size_t> j = name_index(code.global_names, name);
    if (!j || *j >= code.globals.size()) return vesk_pal::fail(vesk_pal::cat("NameError: 全局变量 '", name, "' 不存在"));
    // The flag list may be shorter than the globals, and it must grow before the reference to its
    // element is taken. New flags are 0, so the old value of such a slot is not released.
    if (code.global_owned.size() < code.globals.size()) code.global_owned.resize(code.globals.size());
    const uint8_t type = *j < code.global_types.size() ? code.global_types[*j] : kObjectType;
    return store_slot_value(m, type, code.globals[*j].bits, code.global_owned[*j], v);
  }
  const std::vector<std::string>* names = ctx.local_names(f.module, f.function);
  std::optional<size_t> j = names ? name_index(*names, name) : std::nullopt;
  // Besides an unknown name, this stops a slot number that would reach past the end of the
  // machine's stack.
  if (!j || f.locals_start + *j >= kStackSlots)
    return vesk_pal::fail(vesk_pal::cat("NameError: 局部变量 '", name, "' 不存在"));
  const FunctionCode& code = m.code_objects[f.module]->functions[f.function];
  const uint8_t type = *j < code.local_types.size() ? code.local_types[*j] : kObjectType;
  const uint64_t at = f.locals_start + *j;
  return store_slot_value(m, type, m.stack_words[at], m.stack_owned[at], v);
}

}  // namespace

DebugResult set_variable(Machine& m, DebugContext& ctx, const Json& frame_id, std::string_view scope,
                         std::string_view name, const Json& path, std::string_view expression) {
  const std::string_view text = trim_whitespace(expression);
  if (text.empty()) return vesk_pal::fail(std::string("ValueError: 新值不能为空"));
  auto parsed = parse_debug_expression(text);
  if (!parsed) return vesk_pal::fail(std::move(parsed).error());

  // A negative id must be refused before the conversion, since -1 read as uint64_t would become a
  // huge number.
  const bool valid_id = frame_id.is_number_unsigned() || (frame_id.is_number_integer() && frame_id.get<int64_t>() >= 0);
  if (!valid_id) return vesk_pal::fail(std::string("ValueError: 栈帧不存在"));
  const uint64_t id = frame_id.get<uint64_t>();
  const std::vector<DebugFrameEntry> frames = collect_frames(m);
  // With three frames, id 3 is one past the last and stands for the startup objects when the
  // context has them; it gets its own refusal.
  if (id == frames.size() && !frames.empty() && ctx.has_startup())
    return vesk_pal::fail(std::string("PermissionError: 宿主对象帧不可直接修改"));
  if (id >= frames.size()) return vesk_pal::fail(std::string("ValueError: 栈帧不存在"));
  const DebugFrameSelector frame{false, frames[id].frame_index};

  VmResult<Value> evaluated = evaluate_watch(m, ctx, frame, *parsed, EvalMode::Full, text);
  if (!evaluated) {
    // The text is taken before the pending error is discarded.
    std::string error = error_text(evaluated.error());
    discard_pyerr(m, evaluated.error());
    return vesk_pal::fail(std::move(error));
  }
  // This function owns one reference to v from here on and releases it on both the failing and the
  // successful exit.
  const Value v = *evaluated;

  vesk_pal::Result<void, std::string> stored;
  const bool has_path = path.is_array() && !path.empty();
  if (has_path) {
    auto root = find_variable(m, ctx, frame_id, scope, name);
    if (!root) {
      stored = vesk_pal::fail(std::move(root).error());
    } else {
      Value target = *root;
      // Reads all segments but the last, which store_member then writes. For a path of "a", 0, "b"
      // it fetches child "a", then item 0 of that, and sets "b" on the result.
      for (size_t i = 0; i + 1 < path.size() && stored; ++i) {
        auto next = child_value(m, target, path[i]);
        value_decref(m.heap, target);
        if (!next) {
          stored = vesk_pal::fail(std::move(next).error());
          // The old target is already released, so None takes its place and the release after the
          // loop does not drop it twice.
          target = Value::none();
        } else {
          target = *next;
        }
      }
      if (stored) stored = store_member(m, target, path.back(), v);
      value_decref(m.heap, target);
    }
  } else {
    // Frames are re-read: evaluating the value may have run script code.
    stored = store_variable(m, ctx, m.frames[frame.frame_index], scope, name, v);
  }
  if (!stored) {
    value_decref(m.heap, v);
    return vesk_pal::fail(std::move(stored).error());
  }
  Json updated = Json::object();
  updated["name"] = std::string(name);
  updated["type"] = variable_type_text(m, ctx, v);
  updated["value"] = value_display_text(m, ctx, v, 0);
  value_decref(m.heap, v);
  return updated;
}

}  // namespace vorara_max
