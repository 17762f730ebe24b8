// Frames, scopes, variable lists, expansion and display texts of a stopped machine, and the
// breakpoints of a module made from file lines.
#include <algorithm>
#include <bit>
#include <cmath>

#include "../../cont/str_chars.h"
#include "vesk-pal/text.h"
#include "vorara-max/dict.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/debug_hook.h"
#include "vorara-max/machine/debugger.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// The byte length of the first `chars` characters of the text.
size_t prefix_bytes(std::string_view text, size_t chars) {
  // Counts characters but returns bytes, so a cut cannot split a character. In "aé中" two
  // characters take 1 + 2 = 3 bytes. A shorter text gives its full size, which is how callers see
  // that nothing was cut.
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < text.size(); ++n) vesk_pal::utf8_next(text, pos);
  return pos;
}

// The repr with "…" before its closing quote when the value was cut.
std::string quoted_cut(std::string repr, bool cut) {
  // Both callers pass a repr that ends in its quote, so the position before the last byte is
  // inside the quotes: 'abc' becomes 'abc…'.
  if (cut && !repr.empty()) repr.insert(repr.size() - 1, "…");
  return repr;
}

// Cuts the finished repr, unlike the string and bytes cases, which cut the raw data first. It
// serves numbers and other values without a closing quote to preserve.
std::string cut_repr(std::string repr) {
  const size_t keep = prefix_bytes(repr, kDisplayChars);
  if (keep < repr.size()) {
    repr.resize(keep);
    repr += "…";
  }
  return repr;
}

// Adds a reference and returns the same value, so that a borrowed value can be handed out as an
// owned one in a single expression.
Value incref_value(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

// Errors in these functions are plain strings, so the kind is written into the text in the form
// error_text produces.
const char* kNoField = "ValueError: 字段不存在";
const char* kReadOnlyPath = "PermissionError: 只允许读取内置容器索引和对象实例字段";

// A JSON integer as a machine integer (a big int beyond 48 bits).
Value json_integer_value(Machine& m, const Json& j) {
  // The JSON library keeps parsed non-negative integers as unsigned, so values above the int64_t
  // range arrive here. Reading them as int64_t would turn them negative; they become big integers
  // instead.
  if (j.is_number_unsigned()) {
    const uint64_t u = j.get<uint64_t>();
    if (u <= static_cast<uint64_t>(Value::kSmallIntMax)) return Value::small_int(static_cast<int64_t>(u));
    return bigint_to_value(m.heap, BigInt::from_uint64(u));
  }
  return bigint_to_value(m.heap, BigInt(j.get<int64_t>()));
}

// Shows the type and the last part of the path. An object at Form1, Text1 whose type the context
// does not know reads "<object Text1>"; an empty path leaves the name blank.
std::string host_object_text(const DebugContext& ctx, const HostObjectData& host) {
  const std::string type = ctx.host_type_name(host.path).value_or("object");
  return "<" + type + " " + (host.path.empty() ? std::string() : host.path.back()) + ">";
}

// Both conditions are needed: no class value in cls, and a host name in the info. Such objects are
// shown by their info's name and host name rather than by the general instance text.
bool is_form_object(const InstanceObject& o) {
  return o.cls.bits == 0 && !o.info().host_name.empty();
}

}  // namespace

// --- frames --------------------------------------------------------------------------------

std::vector<DebugFrameEntry> collect_frames(const Machine& m) {
  // Lists the frames from the innermost outwards. Frames without a source line are left out, so a
  // position in the result can differ from the index in m.frames; each entry keeps that index as
  // k.
  std::vector<DebugFrameEntry> out;
  for (size_t k = m.frames.size(); k-- > 0;) {
    const CallFrame& f = m.frames[k];
    const bool innermost = k + 1 == m.frames.size();
    // The innermost frame is stopped at pc itself. An outer frame is waiting for a call and its pc
    // is taken to be past it, so pc - 1 gives the line of the call and not of the statement after
    // it. The test for 0 keeps the unsigned subtraction from wrapping.
    const uint64_t pos = innermost || f.pc == 0 ? f.pc : f.pc - 1;
    const uint32_t line = debug_line_of(m, CodeLocation{f.module, f.function, pos});
    if (line == 0) continue;
    out.push_back(DebugFrameEntry{f.module, f.function, f.pc, k, line});
  }
  return out;
}

// Builds the stack for display. An id is just the position in collect_frames, and select_frame
// computes that list again, so ids hold only while the machine stays stopped at the same place.
Json stack_frames(const Machine& m, const DebugContext& ctx) {
  Json out = Json::array();
  const std::vector<DebugFrameEntry> frames = collect_frames(m);
  for (size_t i = 0; i < frames.size(); ++i) {
    const DebugFrameEntry& e = frames[i];
    const std::string* path = ctx.source_path(e.module);
    const std::string* qualified = ctx.function_name(e.module, e.function);
    std::string name;
    if (qualified) {
      // Keeps the part after the last dot: "Form1.Click" is shown as "Click", and a name without a
      // dot stays whole.
      const size_t dot = qualified->rfind('.');
      name = dot == std::string::npos ? *qualified : qualified->substr(dot + 1);
    }
    Json frame = Json::object();
    frame["id"] = i;
    frame["file"] = path ? *path : std::string();
    frame["line"] = e.line;
    frame["name"] = std::move(name);
    out.push_back(std::move(frame));
  }
  // The startup code has no machine frame, so it is added as the outermost entry with the next
  // free id. select_frame applies the same conditions; a change to one has to be made in the
  // other.
  if (ctx.has_startup() && !frames.empty()) {
    Json frame = Json::object();
    frame["id"] = frames.size();
    frame["file"] = ctx.startup_path();
    frame["line"] = ctx.run_line();
    frame["name"] = "<module>";
    out.push_back(std::move(frame));
  }
  return out;
}

std::optional<DebugFrameSelector> select_frame(const Machine& m, const DebugContext& ctx, const Json& frame_id) {
  if (!frame_id.is_number_integer()) return std::nullopt;
  // A negative id has to be caught before the unsigned read below, where -1 would become a huge
  // number.
  if (frame_id.is_number_integer() && !frame_id.is_number_unsigned() && frame_id.get<int64_t>() < 0)
    return std::nullopt;
  const uint64_t id = frame_id.get<uint64_t>();
  const std::vector<DebugFrameEntry> frames = collect_frames(m);
  // With three machine frames, ids 0 to 2 select them and id 3 selects the startup code if there
  // is any. The selector carries the index in m.frames, not the id.
  if (id < frames.size()) return DebugFrameSelector{false, frames[id].frame_index};
  if (id == frames.size() && !frames.empty() && ctx.has_startup()) return DebugFrameSelector{true, 0};
  return std::nullopt;
}

// --- scopes --------------------------------------------------------------------------------

std::optional<Value> slot_value(Machine& m, uint8_t slot_type, uint64_t word) {
  // Decodes a raw slot word by its type code. Nothing is returned for an unbound variable, which
  // callers treat as absent. Heap values are returned with an added reference, so the caller must
  // release the result.
  switch (slot_type) {
    case 1:
      return Value::from_bool(static_cast<uint32_t>(word) != 0);
    case 2:
    case 3:
      // The value is in the low 32 bits and is signed: 0xFFFFFFFF reads as -1. The upper half of
      // the word is ignored.
      return Value::small_int(static_cast<int32_t>(static_cast<uint32_t>(word)));
    case 4:
      // A float occupies the low 32 bits; its bits are reinterpreted before widening, since a
      // numeric cast of the word would give a different number.
      return Value::from_double(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(word))));
    case 5: {
      const double d = std::bit_cast<double>(word);
      return Value::from_double(std::isnan(d) ? std::bit_cast<double>(Value::kCanonicalNan) : d);
    }
    case kObjectType: {
      const Value v = Value::from_bits(word);
      if (v.is_unbound()) return std::nullopt;
      // A variable kept in a cell is shown by its content, not as the cell. An empty cell counts
      // as unbound.
      if (const CellObject* cell = heap_get<CellObject>(m.heap, v)) {
        if (!cell->present) return std::nullopt;
        return incref_value(m, cell->value);
      }
      return incref_value(m, v);
    }
    default:
      return Value::none();
  }
}

// Decides which slots a variable list shows. "x1" and "_x" pass; "__x", "1x" and names with
// characters no identifier has do not. Letters are judged per decoded character, so non-ASCII
// names pass as well.
bool is_listed_name(std::string_view name) {
  if (name.empty() || name.starts_with("__")) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    const char32_t c = vesk_pal::utf8_next(name, pos);
    const bool ok = c == U'_' || str_chars::is_alpha(c) || (!first && str_chars::is_numeric(c));
    if (!ok) return false;
    first = false;
  }
  return true;
}

// Collects the variables of one scope as owned references, which the caller gives back through
// release_variables. Unbound variables are left out, and a missing code object or name list gives
// an empty result.
std::vector<std::pair<std::string, Value>> scope_variables(Machine& m, DebugContext& ctx, DebugFrameSelector frame,
                                                           bool globals) {
  std::vector<std::pair<std::string, Value>> out;
  // The startup code has one set of names, so the globals flag is not consulted and both scopes
  // show the same variables.
  if (frame.startup) {
    for (const std::string& name : ctx.startup_names())
      if (std::optional<Value> v = ctx.resolve_name(m, std::nullopt, name)) out.emplace_back(name, *v);
    return out;
  }
  const CallFrame& f = m.frames[frame.frame_index];
  // Module code falls through to the globals for either scope, so its locals and globals are the
  // same list.
  if (!globals && f.function != 0) {
    const std::vector<std::string>* names = ctx.local_names(f.module, f.function);
    if (!names || f.module >= m.code_objects.size() || !m.code_objects[f.module]) return out;
    const FunctionCode& code = m.code_objects[f.module]->functions[f.function];
    for (size_t j = 0; j < names->size(); ++j) {
      const std::string& name = (*names)[j];
      if (!is_listed_name(name) || j >= code.local_types.size()) continue;
      // Several slots may carry the same name. The check looks at what was already added, so the
      // first bound slot is shown and an unbound one does not hide a later one.
      if (std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == name; })) continue;
      if (std::optional<Value> v = slot_value(m, code.local_types[j], m.stack_words[f.locals_start + j]))
        out.emplace_back(name, *v);
    }
    return out;
  }
  if (f.module >= m.code_objects.size() || !m.code_objects[f.module]) return out;
  const CodeObject& code = *m.code_objects[f.module];
  for (size_t j = 0; j < code.global_names.size(); ++j) {
    const std::string& name = code.global_names[j];
    if (!is_listed_name(name) || j >= code.global_types.size() || j >= code.globals.size()) continue;
    if (std::optional<Value> v = slot_value(m, code.global_types[j], code.globals[j].bits)) out.emplace_back(name, *v);
  }
  return out;
}

// Drops the references taken by scope_variables or expand_variable. Clearing the list makes a
// second call harmless.
void release_variables(Machine& m, std::vector<std::pair<std::string, Value>>& vars) {
  for (auto& [name, v] : vars) value_decref(m.heap, v);
  vars.clear();
}

// Gathers, renders and releases one scope before starting the next. The entries hold text, so
// nothing in the returned JSON depends on the values staying alive. An unknown frame gives
// nothing.
std::optional<Json> frame_variables(Machine& m, DebugContext& ctx, const Json& frame_id) {
  std::optional<DebugFrameSelector> frame = select_frame(m, ctx, frame_id);
  if (!frame) return std::nullopt;
  Json out = Json::object();
  for (const bool globals : {false, true}) {
    auto vars = scope_variables(m, ctx, *frame, globals);
    out[globals ? "globals" : "locals"] = variable_entries(m, ctx, vars);
    release_variables(m, vars);
  }
  return out;
}

// Borrows the values and renders each from depth 0; releasing them stays with the caller.
Json variable_entries(Machine& m, const DebugContext& ctx, const std::vector<std::pair<std::string, Value>>& vars) {
  Json out = Json::array();
  for (const auto& [name, v] : vars) {
    Json entry = Json::object();
    entry["name"] = name;
    entry["type"] = variable_type_text(m, ctx, v);
    entry["value"] = value_display_text(m, ctx, v, 0);
    out.push_back(std::move(entry));
  }
  return out;
}

// --- variables and paths -------------------------------------------------------------------

vesk_pal::Result<Value, std::string> find_variable(Machine& m, DebugContext& ctx, const Json& frame_id,
                                                   std::string_view scope, std::string_view name) {
  std::optional<DebugFrameSelector> frame = select_frame(m, ctx, frame_id);
  if (!frame) return vesk_pal::fail(std::string("ValueError: 栈帧不存在"));
  // Checked explicitly because the comparison below would otherwise treat a misspelled scope as
  // locals.
  if (scope != "locals" && scope != "globals") return vesk_pal::fail(std::string("ValueError: 变量不存在"));
  // Searching the listed variables means a name can be found here exactly when the variable list
  // shows it.
  auto vars = scope_variables(m, ctx, *frame, scope == "globals");
  std::optional<Value> found;
  for (auto& [n, v] : vars) {
    if (n == name) {
      // The extra reference has to be taken before release_variables drops the list's own.
      found = incref_value(m, v);
      break;
    }
  }
  release_variables(m, vars);
  if (!found) return vesk_pal::fail(std::string("ValueError: 变量不存在"));
  return *found;
}

// Takes one step of a path. v stays with the caller and the result is a new reference. Lists,
// tuples and dicts go through get_item, instances through their stored fields, so no property
// runs; other kinds cannot be entered.
vesk_pal::Result<Value, std::string> child_value(Machine& m, Value v, const Json& segment) {
  const HeapKind kind = heap_kind(m.heap, v);
  std::optional<Value> key;
  if (kind == HeapKind::List || kind == HeapKind::Tuple) {
    // A string and another wrong type give different errors: "name" on a list means a missing
    // field, while true or 1.5 is a path that is not allowed.
    if (segment.is_string()) return vesk_pal::fail(std::string(kNoField));
    if (!segment.is_number_integer()) return vesk_pal::fail(std::string(kReadOnlyPath));
    key = json_integer_value(m, segment);
  } else if (kind == HeapKind::Dict) {
    // A dict segment has to be a scalar. null, booleans, numbers and strings become the matching
    // key value, so the segment 1 and the segment "1" look up different keys.
    if (segment.is_array() || segment.is_object()) return vesk_pal::fail(std::string("ValueError: 索引类型不安全"));
    if (segment.is_null()) key = Value::none();
    else if (segment.is_boolean()) key = Value::from_bool(segment.get<bool>());
    else if (segment.is_number_integer()) key = json_integer_value(m, segment);
    else if (segment.is_number_float()) key = Value::from_double(segment.get<double>());
    else key = heap_new_str(m.heap, segment.get<std::string>());
  } else if (kind == HeapKind::Instance) {
    if (!segment.is_string()) return vesk_pal::fail(std::string(kReadOnlyPath));
    for (const AttrEntry& a : heap_get<InstanceObject>(m.heap, v)->attrs)
      if (*a.name == segment.get_ref<const std::string&>()) return incref_value(m, a.value);
    return vesk_pal::fail(std::string(kNoField));
  } else {
    if (segment.is_string()) return vesk_pal::fail(std::string(kNoField));
    return vesk_pal::fail(std::string(kReadOnlyPath));
  }
  VmResult<Value> item = get_item(m, v, *key);
  // The key was made for this lookup and is released whether or not it succeeded.
  value_decref(m.heap, *key);
  if (!item) {
    // The text is copied out before discard_pyerr disposes of the error.
    std::string text = error_text(item.error());
    discard_pyerr(m, item.error());
    return vesk_pal::fail(std::move(text));
  }
  return *item;
}

// Finds the variable, follows the path and lists the direct children of the value reached. A value
// that has none of the handled kinds gives an empty list rather than an error.
DebugResult expand_variable(Machine& m, DebugContext& ctx, const Json& frame_id, std::string_view scope,
                            std::string_view name, const Json& path) {
  auto root = find_variable(m, ctx, frame_id, scope, name);
  if (!root) return vesk_pal::fail(std::move(root).error());
  Value v = *root;
  // A path that is not an array is treated like an empty one, so the variable itself is expanded.
  if (path.is_array()) {
    for (const Json& segment : path) {
      auto next = child_value(m, v, segment);
      // The parent can go once the step is done, because child_value returned a reference of its
      // own. Releasing here, before the error test, also covers the failing step.
      value_decref(m.heap, v);
      if (!next) return vesk_pal::fail(std::move(next).error());
      v = *next;
    }
  }
  std::vector<std::pair<std::string, Value>> children;
  // Children are borrowed from their container, so each gets a reference to match the one
  // release_variables drops.
  auto add = [&](std::string child_name, Value child) { children.emplace_back(std::move(child_name), incref_value(m, child)); };
  if (const ListObject* list = heap_get<ListObject>(m.heap, v)) {
    for (size_t i = 0; i < list->items.size() && i < kExpandChildren; ++i) add(std::to_string(i), list->items[i]);
  } else if (const TupleObject* tuple = heap_get<TupleObject>(m.heap, v)) {
    for (size_t i = 0; i < tuple->items.size() && i < kExpandChildren; ++i) add(std::to_string(i), tuple->items[i]);
  } else if (const DictObject* dict = heap_get<DictObject>(m.heap, v)) {
    const auto& entries = dict->table.entries();
    // The child's name is the display text of the key, not the key: the string key a is listed
    // with its quotes, and a long key is cut. A path segment has to be the key's own JSON value.
    for (size_t i = 0; i < entries.size() && i < kExpandChildren; ++i)
      add(value_display_text(m, ctx, entries[i].key, 0), entries[i].value);
  } else if (const SetObject* set = heap_get<SetObject>(m.heap, v)) {
    const auto& entries = set->table.entries();
    // Set elements are numbered by their position in the table. These numbers are labels;
    // child_value has no case for sets, so a path cannot continue through one.
    for (size_t i = 0; i < entries.size() && i < kExpandChildren; ++i) add(std::to_string(i), entries[i].key);
  } else if (const InstanceObject* instance = heap_get<InstanceObject>(m.heap, v)) {
    const auto& attrs = instance->attrs;
    for (size_t i = 0; i < attrs.size() && i < kExpandChildren; ++i) add(*attrs[i].name, attrs[i].value);
  }
  Json out = variable_entries(m, ctx, children);
  release_variables(m, children);
  value_decref(m.heap, v);
  return out;
}

// Like the display text, but strings and bytes get the larger limit kLongValueChars. Other kinds
// are shown as in the variable list.
vesk_pal::Result<std::string, std::string> long_value(Machine& m, DebugContext& ctx, const Json& frame_id,
                                                      std::string_view scope, std::string_view name) {
  auto found = find_variable(m, ctx, frame_id, scope, name);
  if (!found) return vesk_pal::fail(std::move(found).error());
  const Value v = *found;
  std::string out;
  if (const StrObject* s = heap_get<StrObject>(m.heap, v)) {
    // The limit applies to the raw text before quoting, so escapes added by the repr do not count
    // against it. Here the "…" follows the closing quote.
    const size_t keep = prefix_bytes(s->text, kLongValueChars);
    out = str_repr(std::string_view(s->text).substr(0, keep));
    if (keep < s->text.size()) out += "…";
  } else if (const BytesObject* b = heap_get<BytesObject>(m.heap, v)) {
    const size_t keep = std::min(b->data.size(), kLongValueChars);
    out = bytes_repr(std::string_view(reinterpret_cast<const char*>(b->data.data()), keep), false);
    if (keep < b->data.size()) out += "…";
  } else {
    out = value_display_text(m, ctx, v, 0);
  }
  value_decref(m.heap, v);
  return out;
}

// --- display -------------------------------------------------------------------------------

std::string variable_type_text(Machine& m, const DebugContext& ctx, Value v) {
  if (const HostObjectData* host = heap_get<HostObjectData>(m.heap, v)) return ctx.host_type_name(host->path).value_or("object");
  if (const InstanceObject* instance = heap_get<InstanceObject>(m.heap, v); instance && is_form_object(*instance))
    return instance->info().name;
  return std::string(type_name(m.heap, v));
}

// Renders a value without calling script code: an instance gets a fixed text, not its own
// __repr__. Containers recurse with depth + 1 and are summarized from depth 2, which also ends a
// list that contains itself. If a holds just a, the text is "[[<list，1 项>]]".
std::string value_display_text(Machine& m, const DebugContext& ctx, Value v, int depth) {
  const HeapSlot* slot = heap_slot(m.heap, v);
  // Values without a heap slot, such as small integers, have nothing to switch on below, and big
  // integers are cut by their digits.
  if (!slot || slot->kind() == HeapKind::BigInt) return cut_repr(value_repr(m.heap, v));
  auto items_text = [&](const auto& items, const char* open, const char* close) {
    std::string out = open;
    // Items past kDisplayItems are left out of the text; the dict and set cases apply the same
    // limit.
    for (size_t i = 0; i < items.size() && i < kDisplayItems; ++i) {
      if (i) out += ", ";
      out += value_display_text(m, ctx, items[i], depth + 1);
    }
    return out + close;
  };
  auto summary = [&](std::string_view type, size_t n) {
    return vesk_pal::cat("<", type, "，", std::to_string(n), " 项>");
  };
  switch (slot->kind()) {
    case HeapKind::Str: {
      const std::string& text = std::get<StrObject>(slot->object).text;
      // Cutting before quoting keeps an escape sequence from being split and leaves a closing
      // quote for quoted_cut to insert before.
      const size_t keep = prefix_bytes(text, kDisplayChars);
      return quoted_cut(str_repr(std::string_view(text).substr(0, keep)), keep < text.size());
    }
    case HeapKind::Bytes: {
      const auto& data = std::get<BytesObject>(slot->object).data;
      const size_t keep = std::min(data.size(), kDisplayChars);
      return quoted_cut(bytes_repr(std::string_view(reinterpret_cast<const char*>(data.data()), keep), false),
                        keep < data.size());
    }
    case HeapKind::List: {
      const auto& items = std::get<ListObject>(slot->object).items;
      return depth >= 2 ? summary("list", items.size()) : items_text(items, "[", "]");
    }
    case HeapKind::Tuple: {
      const auto& items = std::get<TupleObject>(slot->object).items;
      return depth >= 2 ? summary("tuple", items.size()) : items_text(items, "(", ")");
    }
    case HeapKind::Dict: {
      const DictTable& table = std::get<DictObject>(slot->object).table;
      if (depth >= 2) return summary("dict", table.size());
      std::string out = "{";
      const auto& entries = table.entries();
      for (size_t i = 0; i < entries.size() && i < kDisplayItems; ++i) {
        if (i) out += ", ";
        out += value_display_text(m, ctx, entries[i].key, depth + 1);
        out += ": ";
        out += value_display_text(m, ctx, entries[i].value, depth + 1);
      }
      return out + "}";
    }
    case HeapKind::Set: {
      const DictTable& table = std::get<SetObject>(slot->object).table;
      if (depth >= 2) return summary("set", table.size());
      std::string out = "{";
      const auto& entries = table.entries();
      for (size_t i = 0; i < entries.size() && i < kDisplayItems; ++i) {
        if (i) out += ", ";
        out += value_display_text(m, ctx, entries[i].key, depth + 1);
      }
      return out + "}";
    }
    case HeapKind::HostObject:
      return host_object_text(ctx, std::get<HostObjectData>(slot->object));
    case HeapKind::Instance: {
      const InstanceObject& o = std::get<InstanceObject>(slot->object);
      // Other instances leave the switch and get the general text with their type name.
      if (is_form_object(o)) return "<" + o.info().name + " " + o.info().host_name + ">";
      break;
    }
    default:
      break;
  }
  return vesk_pal::cat("<", type_name(m.heap, v), " 对象>");
}

// --- breakpoints ---------------------------------------------------------------------------

void set_module_breakpoints(Machine& m, uint16_t code_id, const std::vector<uint32_t>& lines) {
  // The lines replace the module's earlier breakpoints, so an empty list clears them. Breakpoints
  // of other modules stay.
  std::erase_if(m.breakpoints, [&](const CodeLocation& at) { return at.module == code_id; });
  if (auto it = m.line_tables.find(code_id); it != m.line_tables.end()) {
    // The table is indexed by function, and each entry pairs a code offset with its line. Every
    // matching offset gets a breakpoint, so a line with code in two functions stops in both. A
    // line without code matches nothing and is passed over silently.
    for (size_t f = 0; f < it->second.size(); ++f)
      for (const auto& [offset, line] : it->second[f])
        if (std::find(lines.begin(), lines.end(), line) != lines.end())
          m.breakpoints.insert(CodeLocation{code_id, static_cast<uint16_t>(f), offset});
  }
  // Called after the set is final, and also when breakpoints were merely removed, so the machine
  // learns of both kinds of change.
  debugger_changed(m);
}

}  // namespace vorara_max
