// value_str and value_repr as one walk over an explicit task stack, and the quoting helpers.
//
// A container being written is kept in `open_` until its closing text is written, so the
// same container met inside itself shows as "[...]" instead of recursing forever; a nesting
// of a million lists costs heap memory for the tasks, never native stack.
#include "vorara-max/ops/text.h"

#include <cstdio>
#include <vector>

#include "ops/path_set.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara/num.h"

namespace vorara_max {
namespace {

// Turns a value into its str or repr text without recursion. Each step either appends finished
// text to the output or pushes tasks for the parts of a container, and the loop in run pops tasks
// until none are left. Because the stack hands back the last task first, everything is pushed in
// reverse of the order it must be written. A container is marked open together with a close task
// lying beneath its items, so the mark lasts exactly until its last item is out. The quoting
// helpers after the class do the escaping for strings and bytes.
class TextWriter {
 public:
  explicit TextWriter(const Heap& heap) : heap_(heap) {}

  // A writer is good for one run, since the output string is moved out at the end.
  std::string run(Value v, bool repr) {
    write(v, repr);
    while (!tasks_.empty()) {
      // The task is copied before the pop because write pushes new tasks, which may reallocate the
      // vector.
      Task t = tasks_.back();
      tasks_.pop_back();
      switch (t.kind) {
        case Task::Kind::Value: write(t.value, t.repr); break;
        case Task::Kind::Text: out_ += t.text; break;
        case Task::Kind::Close:
          out_ += t.text;
          // Close tasks come off in the reverse order of the opens, so the container popped here
          // is the innermost one still open.
          open_.pop();
          break;
      }
    }
    return std::move(out_);
  }

 private:
  struct Task {
    enum class Kind : uint8_t { Value, Text, Close } kind;
    bool repr = true;
    Value value;
    // A view, not a copy: the text must outlive the task, which holds for the string literals
    // pushed in this class.
    std::string_view text;
  };

  void push_value(Value v, bool repr) { tasks_.push_back({Task::Kind::Value, repr, v, {}}); }
  void push_text(std::string_view s) { tasks_.push_back({Task::Kind::Text, true, Value{}, s}); }

  // Opens `v`, or writes `again` and answers false when it is already open on this path.
  bool open(Value v, std::string_view again, std::string_view close) {
    // Only nesting counts as a repeat. A list a that holds itself prints as [[...]], while [b, b]
    // with an empty list b prints as [[], []], because the first b is closed before the second is
    // written.
    if (!open_.insert({v.bits, 0})) {
      out_ += again;
      return false;
    }
    tasks_.push_back({Task::Kind::Close, true, v, close});
    return true;
  }

  // Pushes the items (written in order, as repr, joined by ", ") above the close task.
  void push_items(std::span<const Value> items) {
    // For the items 1 and 2 this pushes 2, then the comma, then 1, which come off as "1, 2". The
    // first item gets no separator, and an empty span pushes nothing.
    for (size_t i = items.size(); i-- > 0;) {
      push_value(items[i], true);
      if (i > 0) push_text(", ");
    }
  }

  // Values held directly in the Value are handled first; the rest need their heap slot. Scalars
  // are appended at once, containers only write their opening text and leave the rest to tasks.
  void write(Value v, bool repr) {
    if (v.is_float()) {
      out_ += vorara::py_float_repr(v.as_double());
      return;
    }
    if (v.is_none()) {
      out_ += "None";
      return;
    }
    if (v.is_bool()) {
      out_ += v.as_bool() ? "True" : "False";
      return;
    }
    if (v.is_small_int()) {
      out_ += int_to_decimal(v.as_small_int());
      return;
    }
    const HeapSlot* slot = heap_slot(heap_, v);
    // A value with no slot still gets a neutral text, so writing never fails.
    if (!slot) {
      out_ += "<object>";
      return;
    }
    const HeapObject& o = slot->object;
    switch (slot->kind()) {
      case HeapKind::Str: {
        // Only a string met at the top or passed on as str goes out raw; inside a container it is
        // written as repr, so ['a'] keeps its quotes.
        const std::string& s = std::get<StrObject>(o).text;
        if (repr)
          out_ += str_repr(s);
        else
          out_ += s;
        return;
      }
      case HeapKind::Bytes:
      case HeapKind::ByteArray: {
        bool ba = slot->kind() == HeapKind::ByteArray;
        const auto& d = ba ? std::get<ByteArrayObject>(o).data : std::get<BytesObject>(o).data;
        out_ += bytes_repr({reinterpret_cast<const char*>(d.data()), d.size()}, ba);
        return;
      }
      case HeapKind::BigInt: out_ += std::get<BigIntObject>(o).value.to_decimal(); return;
      case HeapKind::Builtin: write_builtin(std::get<BuiltinObject>(o).id); return;
      case HeapKind::List:
        if (open(v, "[...]", "]")) {
          out_ += "[";
          push_items(std::get<ListObject>(o).items);
        }
        return;
      case HeapKind::Tuple: {
        const auto& items = std::get<TupleObject>(o).items;
        // A tuple of one item closes with ",)" so that (1,) differs from a bracketed 1. An empty
        // tuple prints as ().
        if (open(v, "(...)", items.size() == 1 ? ",)" : ")")) {
          out_ += "(";
          push_items(items);
        }
        return;
      }
      case HeapKind::Dict: {
        const DictTable& t = std::get<DictObject>(o).table;
        if (!open(v, "{...}", "}")) return;
        out_ += "{";
        const auto& es = t.entries();
        // Each entry is pushed value, colon, key and then the comma that goes before it, so {1: 2,
        // 3: 4} comes off the stack in reading order.
        for (size_t i = es.size(); i-- > 0;) {
          push_value(es[i].value, true);
          push_text(": ");
          push_value(es[i].key, true);
          if (i > 0) push_text(", ");
        }
        return;
      }
      case HeapKind::Set: {
        const DictTable& t = std::get<SetObject>(o).table;
        // An empty set has no brace form, since {} is the empty dict.
        if (t.empty()) {
          out_ += "set()";
          return;
        }
        if (!open(v, "{...}", "}")) return;
        out_ += "{";
        const auto& es = t.entries();
        for (size_t i = es.size(); i-- > 0;) {
          push_value(es[i].key, true);
          if (i > 0) push_text(", ");
        }
        return;
      }
      case HeapKind::Range: {
        const auto& r = std::get<RangeObject>(o);
        out_ += "range(" + int_to_decimal(r.start) + ", " + int_to_decimal(r.stop);
        // The step shows only when it is not 1: range(0, 5), but range(0, 9, 2).
        if (r.step != 1) out_ += ", " + int_to_decimal(r.step);
        out_ += ")";
        return;
      }
      case HeapKind::Slice: {
        const auto& s = std::get<SliceObject>(o);
        if (!open(v, "slice(...)", ")")) return;
        out_ += "slice(";
        // The array may go out of scope before the tasks run, because push_items copies each Value
        // into its task. Absent parts show as None, as in slice(None, 3, None).
        const Value parts[] = {s.start, s.stop, s.step};
        push_items(parts);
        return;
      }
      case HeapKind::Iterator: out_ += "<iterator>"; return;
      case HeapKind::Generator: out_ += "<generator object>"; return;
      case HeapKind::HostObject: {
        out_ += "<";
        const auto& path = std::get<HostObjectData>(o).path;
        for (size_t i = 0; i < path.size(); ++i) {
          if (i) out_ += ".";
          out_ += path[i];
        }
        out_ += ">";
        return;
      }
      case HeapKind::Instance: write_instance(v, std::get<InstanceObject>(o), repr); return;
      case HeapKind::Exception: write_exception(v, std::get<ExceptionObject>(o), repr); return;
      case HeapKind::Function: {
        const auto& r = std::get<FunctionObject>(o).record;
        out_ += "<function " + std::to_string(r ? r->function_index : 0) + ">";
        return;
      }
      case HeapKind::Cell: out_ += "<cell>"; return;
      case HeapKind::File: {
        const auto& r = std::get<FileObject>(o).record;
        std::string path = r ? r->path : std::string();
        // Binary files show their type name and path only; text files also show mode and encoding.
        // A file without a record takes the text form with an empty path and mode.
        if (r && r->binary) {
          out_ += "<_io.";
          out_ += type_name(heap_, v);
          out_ += " name=" + str_repr(path) + ">";
        } else {
          out_ += "<_io.TextIOWrapper name=" + str_repr(path) +
                  " mode=" + str_repr(r ? r->mode : std::string()) + " encoding='utf-8'>";
        }
        return;
      }
      case HeapKind::Module:
        out_ += "<module '" + std::get<ModuleObject>(o).name + "'>";
        return;
      case HeapKind::ScriptModule: {
        const auto& r = std::get<ScriptModuleObject>(o).record;
        out_ += "<module '" + (r ? r->name : std::string()) + "'>";
        return;
      }
      case HeapKind::Class: {
        const auto& r = std::get<ClassObject>(o).record;
        out_ += "<class '" + (r ? r->name : std::string()) + "'>";
        return;
      }
      case HeapKind::BoundMethod: out_ += "<bound method>"; return;
      case HeapKind::Descriptor:
      case HeapKind::Super:
        out_ += "<";
        out_ += type_name(heap_, v);
        out_ += " object>";
        return;
      case HeapKind::Native: {
        const auto& n = std::get<NativeHeapObject>(o).object;
        if (!n) {
          out_ += "<object>";
          return;
        }
        // For str the object's own format is tried first; an object that offers none falls through
        // to its repr.
        if (!repr) {
          if (auto f = n->format("")) {
            if (f->has_value()) out_ += f->value();
            return;
          }
        }
        out_ += n->repr();
        return;
      }
      case HeapKind::Free: out_ += "<object>"; return;
    }
  }

  // NotImplemented and Ellipsis are single values, so they print as their bare names and not as
  // functions.
  void write_builtin(const BuiltinId& id) {
    if (builtin_is_class(id)) {
      out_ += "<class '";
      out_ += builtin_name(id);
      out_ += "'>";
    } else if (id.variant == Builtin::NotImplemented) {
      out_ += "NotImplemented";
    } else if (id.variant == Builtin::Ellipsis) {
      out_ += "Ellipsis";
    } else {
      out_ += "<built-in function ";
      out_ += builtin_name(id);
      out_ += ">";
    }
  }

  // An instance whose class is a live heap object is either a wrapper, written as the value it
  // wraps, or a plain "<name object>". Without such a class the text comes from the instance's
  // record, where the host name is preferred to the plain name.
  void write_instance(Value v, const InstanceObject& inst, bool repr) {
    if (heap_slot(heap_, inst.cls)) {
      const Value* w = wrapped_vp_value(heap_, v);
      if (w && *w != v) {
        // A wrapped value that leads back here shows as "...".
        if (open(v, "...", "")) push_value(*w, repr);
        return;
      }
      out_ += "<";
      out_ += type_name(heap_, v);
      out_ += " object>";
      return;
    }
    const InstanceRecord* r = &inst.info();
    if (r && r->form_marker == 0 && r->name == "object") {
      out_ += "<object object>";
      return;
    }
    out_ += "<Form ";
    if (r) out_ += r->host_name.empty() ? r->name : r->host_name;
    out_ += ">";
  }

  // An OSError made with its errno and strerror: "[Errno {errno}] {strerror}", then ": " and the
  // filename's repr, then " -> " and filename2's repr, when it has them. False for any other.
  bool write_os_error(Value v, const ExceptionRecord& r) {
    // The index is looked up once and kept for later calls.
    static const uint8_t os_error = *builtin_exception_index("OSError");
    // Fields read from a host error's text leave that text (the one argument) as it is.
    if (r.args.size() < 2 || r.attrs.empty() || !exc_is_subclass(r.exc_index, os_error)) return false;
    const auto field = [&r](std::string_view name) -> std::optional<Value> {
      for (const auto& [n, value] : r.attrs)
        if (n == name) return value;
      return std::nullopt;
    };
    const std::optional<Value> code = field("errno"), reason = field("strerror");
    // Both parts are required; if one is missing or None, the caller falls back to the ordinary
    // argument forms.
    if (!code || !reason || code->is_none() || reason->is_none()) return false;
    // Answers true here as well, because "..." has already been written and the caller must add
    // nothing.
    if (!open(v, "...", "")) return true;
    out_ += "[Errno ";
    // The tasks run last pushed first.
    if (const std::optional<Value> name = field("filename"); name && !name->is_none()) {
      // The second name is considered only when the first is present. With errno 2, strerror
      // "gone" and the names a and b, the result is [Errno 2] gone: 'a' -> 'b'.
      if (const std::optional<Value> name2 = field("filename2"); name2 && !name2->is_none()) {
        push_value(*name2, true);
        push_text(" -> ");
      }
      push_value(*name, true);
      push_text(": ");
    }
    push_value(*reason, false);
    push_text("] ");
    push_value(*code, false);
    return true;
  }

  void write_exception(Value v, const ExceptionObject& exc, bool repr) {
    const ExceptionRecord* r = exc.record.get();
    // A named empty vector lets the reference below bind without copying the arguments, also when
    // there is no record.
    static const std::vector<Value> kNoArgs;
    const std::vector<Value>& args = r ? r->args : kNoArgs;
    // The repr form is the type name with its arguments, as in ValueError('x'); a single argument
    // gets no trailing comma.
    if (repr) {
      std::string_view name = type_name(heap_, v);
      if (!open(v, "...", ")")) return;
      out_ += name;
      out_ += "(";
      push_items(args);
      return;
    }
    if (r && write_os_error(v, *r)) return;
    if (args.empty()) return;
    // One argument stands for the whole message, none gives an empty text, and two or more print
    // like a tuple.
    if (args.size() == 1) {
      // A KeyError shows its key as repr, so a missing key 'a' keeps its quotes and an empty
      // string key stays visible.
      bool key_error = r && r->exc_index == kKeyErrorExceptionIndex;
      if (open(v, "...", "")) push_value(args[0], key_error);
      return;
    }
    if (!open(v, "...", ")")) return;
    out_ += "(";
    push_items(args);
  }

  const Heap& heap_;
  std::string out_;
  std::vector<Task> tasks_;
  PathSet open_;
};

// The caller's predicate decides which further bytes become \x escapes; tab, newline, carriage
// return and backslash are handled before it is asked.
template <class Escape>
std::string quoted(std::string_view s, Escape&& escape) {
  bool has_apos = s.find('\'') != std::string_view::npos;
  bool has_dquote = s.find('"') != std::string_view::npos;
  // Double quotes are used only if the text has an apostrophe and no double quote: it's becomes
  // "it's". With both kinds present, single quotes are used and each apostrophe gets a backslash.
  char q = has_apos && !has_dquote ? '"' : '\'';
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back(q);
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c == q) {
      out.push_back('\\');
      out.push_back(c);
    } else if (escape(static_cast<unsigned char>(c))) {
      // Four characters such as \x1f plus the terminating zero. The cast to unsigned char keeps a
      // byte like 0xFF from being sign-extended into more digits.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  out.push_back(q);
  return out;
}

}  // namespace

std::string value_str(const Heap& heap, Value v) {
  return TextWriter(heap).run(v, false);
}

std::string value_repr(const Heap& heap, Value v) {
  return TextWriter(heap).run(v, true);
}

// Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 characters stay readable.
std::string str_repr(std::string_view text) {
  return quoted(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// Here bytes above 0x7E are escaped too, so the result is pure ASCII. A bytearray wraps the same
// text: bytearray(b'a').
std::string bytes_repr(std::string_view bytes, bool is_bytearray) {
  std::string body =
      vesk_pal::cat("b", quoted(bytes, [](unsigned char c) { return c < 0x20 || c > 0x7E; }));
  return is_bytearray ? vesk_pal::cat("bytearray(", body, ")") : body;
}

std::string int_to_decimal(int64_t v) {
  return std::to_string(v);
}

std::string bigint_to_decimal(const BigInt& v) {
  return v.to_decimal();
}

std::string unhashable_element_message(const Heap& heap, Value v) {
  std::string t(type_name(heap, v));
  return "cannot use '" + t + "' as a set element (unhashable type: '" + t + "')";
}

// A value that wraps nothing comes back unchanged, so callers need no check of their own. No
// reference is added to the result.
Value unwrap_vp_value(const Heap& heap, Value v) {
  const Value* w = wrapped_vp_value(heap, v);
  return w ? *w : v;
}

}  // namespace vorara_max
