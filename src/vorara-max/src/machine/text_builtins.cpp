// print, str, repr, ascii and format; the dispatcher of the object builtins and its helpers.
#include <cstdio>

#include "machine/object_builtins_internal.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {
namespace object_builtins {

// Turns values into text for the printing and formatting builtins, running script-defined text
// methods where a value has them. object_builtin_body offers a call to text_body, type_body and
// host_body in turn, and an empty optional means the id belongs to another group; a failure is a
// present result that holds an error. object_builtin_special is a filter in front of it: it looks
// at the arguments and hands the call back unanswered when they need no special handling. Returned
// values carry a reference that the caller must release.
PyErr arity(std::string_view name, size_t given, size_t min, size_t max) {
  // Two arguments to str, with min 0 and max 1, read "str() takes 0 to 1 arguments (2 given)".
  // Equal bounds give the "exactly" form, with no plural s for 1.
  std::string what = min == max ? "exactly " + std::to_string(min) + " argument" + (min == 1 ? "" : "s")
                                : std::to_string(min) + " to " + std::to_string(max) + " arguments";
  return pyerr_new("TypeError", std::string(name) + "() takes " + what + " (" +
                                    std::to_string(given) + " given)");
}

PyErr type_error(std::string message) {
  return pyerr_new("TypeError", std::move(message));
}

// Returns a copy, which stays valid after the object is gone; a value that is not a str gives an
// empty optional.
std::optional<std::string> str_text(const Heap& heap, Value v) {
  const StrObject* s = heap_get<StrObject>(heap, v);
  return s ? std::optional<std::string>(s->text) : std::nullopt;
}

// Compares the address of the kind text, not its letters, so an unrelated error of the same kind
// leaves the pending exception alone. The machine's fields are cleared before the reference goes.
void discard_error(Machine& m, const PyErr& err) {
  if (m.has_pending_exception && err.kind.data() == m.pending_marker.data()) {
    m.has_pending_exception = false;
    const Value pending = m.pending_exception;
    m.pending_exception = Value::none();
    m.pending_marker = {};
    value_decref(m.heap, pending);
  }
}

namespace {

// The str() text of an argument, through __str__ / __repr__ where it has them.
VmResult<std::string> arg_text(Machine& m, const ObjectCalls& calls, Value v) {
  // Plain values skip the call layer, so they can be written even when calls has no call_special.
  if (needs_special_text(m, v)) return value_text_special(m, calls, v, false);
  return value_str(m.heap, v);
}

VmResult<Value> print_body(Machine& m, const ObjectCalls& calls, Args args, Keywords kwargs) {
  std::string sep = " ";
  std::string end = "\n";
  std::optional<Value> file;
  for (const ValueKeyword& k : kwargs) {
    if (k.name == "sep" || k.name == "end") {
      // None keeps the default. Other values, strings or not, go through value_str.
      if (!k.value.is_none()) (k.name == "sep" ? sep : end) = value_str(m.heap, k.value);
    } else if (k.name == "file") {
      if (!k.value.is_none()) file = k.value;
    } else if (k.name != "flush") {
      // flush is accepted and has no effect here; other unknown names are refused before anything
      // is written.
      return vesk_pal::fail(type_error("print() got an unexpected keyword argument '" + k.name + "'"));
    }
  }
  // The whole line is built first, so an argument whose text fails leaves nothing half printed.
  // print(1, 2, sep="-") gives "1-2" and the line end in one write.
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += sep;
    VmResult<std::string> piece = arg_text(m, calls, args[i]);
    if (!piece) return vesk_pal::fail(std::move(piece.error()));
    text += *piece;
  }
  text += end;
  // An explicit file wins over the redirect; file=None counts as not given.
  if (!file && m.stdout_redirect) file = *m.stdout_redirect;
  if (file) {
    if (!calls.call_method) return vesk_pal::fail(missing_service("call_method"));
    const Value target = *file;
    incref(m.heap, target);  // write() may drop the redirect that holds it
    const Value line = heap_new_str(m.heap, std::move(text));
    VmResult<Value> r = calls.call_method(m, target, "write", std::span<const Value>(&line, 1), {});
    value_decref(m.heap, line);
    value_decref(m.heap, target);
    // Checked after both references are released, so a failing write() does not leak them.
    if (!r) return r;
    value_decref(m.heap, *r);
    return Value::none();
  }
  if (m.host) m.host->write_output(text);
  return Value::none();
}

// \xhh, \uhhhh or \Uhhhhhhhh for every character from U+0080 on.
std::string ascii_escape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    // The bound on i + k stops a sequence cut off at the end of the text from reading past it; i
    // then moves beyond the size and the loop ends.
    for (int k = 1; k < len && i + k < text.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // The longest form, \U with eight digits, takes 11 bytes with its terminator.
    char buf[16];
    if (cp < 0x100)
      std::snprintf(buf, sizeof buf, "\\x%02x", cp);
    else if (cp < 0x10000)
      std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    else
      std::snprintf(buf, sizeof buf, "\\U%08x", cp);
    out += buf;
  }
  return out;
}

}  // namespace

// The lookup goes to the value's class, so for a class object it is the metaclass that counts: a
// __format__ defined in class C serves instances of C, not C itself.
bool defines_format(const Heap& heap, Value v) {
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, v); i)
    return class_lookup(heap, i->cls, "__format__").has_value();
  if (const ExceptionObject* e = heap_get<ExceptionObject>(heap, v); e && e->record)
    return class_lookup(heap, e->record->cls, "__format__").has_value();
  if (const ClassRecord* r = class_payload(heap, v))
    return class_lookup(heap, r->metaclass, "__format__").has_value();
  return false;
}

namespace {

VmResult<Value> format_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.empty() || args.size() > 2) return vesk_pal::fail(type_error("format() 需要 1 到 2 个参数"));
  if (defines_format(m.heap, args[0])) {
    if (!calls.call_special) return vesk_pal::fail(missing_service("call_special_method"));
    // format(x) is x.__format__("").
    const Value empty = args.size() == 1 ? heap_new_str(m.heap, std::string()) : Value::none();
    std::optional<VmResult<Value>> r =
        calls.call_special(m, args[0], "__format__", args.size() == 2 ? args.subspan(1) : Args(&empty, 1));
    value_decref(m.heap, empty);
    // An empty optional means that no method answered, so the built-in formatting below takes
    // over.
    if (r) return std::move(*r);
  }
  std::string spec;
  if (args.size() == 2)
    if (std::optional<std::string> t = str_text(m.heap, args[1])) spec = *t;
  Value v = args[0];
  Value replaced = Value::none();
  // A value with its own text methods is formatted as its str text, so a width or alignment in the
  // spec applies to that text.
  if (needs_special_text(m, v)) {
    VmResult<std::string> text = value_text_special(m, calls, v, false);
    if (!text) return vesk_pal::fail(std::move(text.error()));
    replaced = heap_new_str(m.heap, std::move(*text));
    v = replaced;
  }
  VmResult<Value> result = Value::none();
  // A str with no spec is returned as the same object with one more reference. If it is the
  // replacement made above, its count goes from 1 to 2 here and back to 1 at the decref below,
  // which leaves the caller's reference.
  if (spec.empty() && heap_kind(m.heap, v) == HeapKind::Str) {
    incref(m.heap, v);
    result = v;
  } else {
    VmResult<std::string> text = format_value(m.heap, v, spec);
    result = text ? VmResult<Value>(heap_new_str(m.heap, std::move(*text)))
                  : VmResult<Value>(vesk_pal::fail(std::move(text.error())));
  }
  value_decref(m.heap, replaced);
  return result;
}

VmResult<Value> text_of(Machine& m, const ObjectCalls& calls, Value v, bool repr_mode) {
  return value_text_special_str(m, calls, v, repr_mode);
}

}  // namespace

std::optional<VmResult<Value>> text_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs) {
  switch (id.variant) {
    case Builtin::Print:
      return print_body(m, calls, args, kwargs);
    case Builtin::Str:
      if (args.size() > 1) return VmResult<Value>(vesk_pal::fail(arity("str", args.size(), 0, 1)));
      if (args.empty()) return VmResult<Value>(heap_new_str(m.heap, std::string()));
      return text_of(m, calls, args[0], false);
    case Builtin::Repr:
      if (args.size() != 1)
        return VmResult<Value>(vesk_pal::fail(type_error("repr() takes exactly one argument")));
      return text_of(m, calls, args[0], true);
    case Builtin::Ascii: {
      if (args.size() != 1)
        return VmResult<Value>(vesk_pal::fail(type_error(
            "ascii() takes exactly one argument (" + std::to_string(args.size()) + " given)")));
      // ascii() is the repr with its non-ASCII characters escaped, so script-defined __repr__
      // methods run first and their output is escaped too.
      VmResult<std::string> text = value_text_special(m, calls, args[0], true);
      if (!text) return VmResult<Value>(vesk_pal::fail(std::move(text.error())));
      return VmResult<Value>(heap_new_str(m.heap, ascii_escape(*text)));
    }
    case Builtin::Format:
      return format_body(m, calls, args);
    default:
      return std::nullopt;
  }
}

}  // namespace object_builtins

std::optional<VmResult<Value>> object_builtin_body(Machine& m, const ObjectCalls& calls,
                                                   BuiltinId id, std::span<const Value> args,
                                                   Keywords kwargs) {
  // An empty optional passes the call on, while an error is a present value and ends the search
  // here. What host_body answers is returned as it is.
  if (auto r = object_builtins::text_body(m, calls, id, args, kwargs)) return r;
  if (auto r = object_builtins::type_body(m, calls, id, args, kwargs)) return r;
  return object_builtins::host_body(m, calls, id, args, kwargs);
}

std::optional<VmResult<Value>> object_builtin_special(Machine& m, const ObjectCalls& calls,
                                                      BuiltinId id, std::span<const Value> args,
                                                      Keywords kwargs) {
  switch (id.variant) {
    case Builtin::Print:
    case Builtin::Msg:
      // One argument in need of special text sends the whole call through the body, since the
      // pieces have to be joined into one line.
      for (Value a : args)
        if (needs_special_text(m, a)) return object_builtin_body(m, calls, id, args, kwargs);
      return std::nullopt;
    case Builtin::Str:
    case Builtin::Repr:
      // A wrong argument count is not reported here; the call is handed back unanswered.
      if (args.size() == 1 && needs_special_text(m, args[0]))
        return object_builtin_body(m, calls, id, args, kwargs);
      return std::nullopt;
    case Builtin::Format:
      if (!args.empty() && (needs_special_text(m, args[0]) ||
                            (args.size() == 2 && object_builtins::defines_format(m.heap, args[0]))))
        return object_builtin_body(m, calls, id, args, kwargs);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace vorara_max
