// A "%(key)s" or "{key}" format over an object's own attributes (its __dict__), in one native
// pass: what logging's formatters do for every record. The attributes the format names are
// gathered and the % operator's or str.format's own formatting writes the text. Each answers
// False
// when the object is no instance of a script class, a named attribute is missing (defaults
// and the KeyError are the script's), a value's text would be script code (an object with
// __str__ or __repr__ of its own), or the formatting itself fails: the script then takes its
// own path, which stays the reference for every result and message.
#include <string>
#include <string_view>
#include <vector>

#include "modules/collections.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/dict.h"
#include "vorara-max/format/percent.h"
#include "vorara-max/heap.h"
#include "vorara-max/host.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"

namespace vorara_max::collections_module {

namespace {

Value declined() { return Value::from_bool(false); }

// Values whose str and repr the % operator writes itself, with no script code.
bool plain_text_value(const Heap& heap, Value v) {
  return v.is_none() || v.is_bool() || v.is_small_int() || v.is_float() ||
         heap_get<StrObject>(heap, v) || heap_get<BigIntObject>(heap, v);
}

const AttrEntry* own_attr(const AttrList& attrs, std::string_view name) {
  for (const AttrEntry& e : attrs)
    if (*e.name == name) return &e;
  return nullptr;
}

// The instance of a script class behind `v`, or null.
const InstanceObject* script_instance(const Heap& heap, Value v) {
  const auto* object = heap_get<InstanceObject>(heap, v);
  return object && heap_slot(heap, object->cls) ? object : nullptr;
}

}  // namespace

VmResult<Value> percent_record(Machine& m, const BoundArgs& a) {
  Heap& heap = m.heap;
  const auto* format = heap_get<StrObject>(heap, *a.slots[0]);
  const InstanceObject* object = script_instance(heap, *a.slots[1]);
  if (!format || !object) return declined();
  const std::string_view text = format->text;

  // The named attributes, each once, under the names' shared strs and kept hashes.
  DictTable table;
  bool usable = true;
  for (size_t i = text.find("%("); i != std::string_view::npos; i = text.find("%(", i)) {
    // "%%(" is a literal percent sign followed by text.
    size_t run = 0;
    for (size_t j = i; j > 0 && text[j - 1] == '%'; --j) ++run;
    const size_t close = text.find(')', i + 2);
    if (close == std::string_view::npos) break;  // the formatting reports it
    if (run % 2 == 1) {
      i += 2;
      continue;
    }
    const std::string_view key = text.substr(i + 2, close - i - 2);
    i = close + 1;
    if (key == "__vp_value__") {
      usable = false;
      break;
    }
    const AttrEntry* e = own_attr(object->attrs, key);
    if (!e || !plain_text_value(heap, e->value)) {
      usable = false;
      break;
    }
    const Value name = attr_name_str(heap, e->name);  // also keeps the name's hash
    if (table.find_str_pos(*e->name, e->name->index_hash) != DictTable::npos) {
      value_decref(heap, name);
      continue;
    }
    incref(heap, e->value);
    table.append(DictKey{KeyStr{*e->name}}, e->name->index_hash, name, e->value);
  }
  const Value mapping = heap_alloc(heap, DictObject{std::move(table)});
  std::string out;
  if (usable) {
    VmResult<std::string> text_out = percent_format_text(heap, text, mapping);
    if (text_out) out = std::move(*text_out);
    else usable = false;
  }
  value_decref(heap, mapping);
  if (!usable) return declined();
  return heap_new_str(heap, std::move(out));
}

VmResult<Value> brace_record(Machine& m, const BoundArgs& a) {
  const Heap& heap = m.heap;
  const auto* format = heap_get<StrObject>(heap, *a.slots[0]);
  const InstanceObject* object = script_instance(heap, *a.slots[1]);
  if (!format || !object) return declined();
  const std::string_view text = format->text;

  // The fields' names, each once, with the attributes' values; "{{" is a literal brace. A
  // field of another form (an index, an attribute, a number) is left to the script.
  std::vector<ValueKeyword> fields;
  for (size_t i = text.find('{'); i != std::string_view::npos; i = text.find('{', i)) {
    if (i + 1 < text.size() && text[i + 1] == '{') {
      i += 2;
      continue;
    }
    const size_t end = text.find_first_of("!:}[.{", i + 1);
    if (end == std::string_view::npos) return declined();
    const char stop = text[end];
    if (stop == '[' || stop == '.' || stop == '{') return declined();
    const std::string_view name = text.substr(i + 1, end - i - 1);
    i = end;
    if (name.empty() || name == "__vp_value__" || (name[0] >= '0' && name[0] <= '9') ||
        name[0] == '+')
      return declined();
    const AttrEntry* e = own_attr(object->attrs, name);
    if (!e || !plain_text_value(heap, e->value)) return declined();
    bool seen = false;
    for (const ValueKeyword& f : fields) seen = seen || f.name == name;
    if (!seen) fields.push_back(ValueKeyword{std::string(name), e->value});
  }
  // Plain values only: nothing formatted here runs script code, and an error (a bad spec,
  // an unknown conversion) is the script's to raise.
  VmResult<Value> out = format_str(m, text, {}, fields);
  if (!out) return declined();
  return *out;
}

}  // namespace vorara_max::collections_module
