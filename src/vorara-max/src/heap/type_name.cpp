// Per-kind type names of values.
#include "vorara-max/type_name.h"

#include "vorara-max/binding/native_table.h"
#include "vorara-max/exceptions.h"

namespace vorara_max {

// Names the type of a value as scripts see it, first from the value itself when it is a float,
// None, bool or small int, then from the kind of its heap slot. builtin_is_class supports this by
// telling builtins that are classes, which are named "type", from those that are plain functions.
// Names come back as string views that own nothing, so one taken from a class record or a native
// object must not be assumed to outlive it.
bool builtin_is_class(const BuiltinId& id) {
  switch (id.variant) {
    case Builtin::Str:
    case Builtin::Int:
    case Builtin::Float:
    case Builtin::Bool:
    case Builtin::List:
    case Builtin::Tuple:
    case Builtin::Dict:
    case Builtin::Set:
    case Builtin::Range:
    case Builtin::Type:
    case Builtin::Object:
    case Builtin::Slice:
    case Builtin::Bytes:
    case Builtin::ByteArray:
    case Builtin::Exc:
      return true;
    // property, staticmethod and classmethod make descriptors but are functions themselves.
    case Builtin::Native:
      // For natives the answer depends on the id's two parts, so the native table decides.
      return native_is_class(id.first, id.second);
    default:
      return false;
  }
}

std::string_view type_name(const Heap& heap, Value v) {
  if (v.is_float()) return "float";
  if (v.is_none()) return "NoneType";
  if (v.is_bool()) return "bool";
  if (v.is_small_int()) return "int";
  const HeapSlot* slot = heap_slot(heap, v);
  // A value that resolves to no slot still gets a name instead of failing.
  if (!slot) return "object";
  const HeapObject& o = slot->object;
  switch (slot->kind()) {
    case HeapKind::Str:
      return "str";
    case HeapKind::Bytes:
      return "bytes";
    case HeapKind::ByteArray:
      return "bytearray";
    case HeapKind::BigInt:
      // The same name as for small ints, so the storage used for an integer does not show.
      return "int";
    case HeapKind::Builtin: {
      const BuiltinId& id = std::get<BuiltinObject>(o).id;
      // The builtin str itself is named "type", whereas a str object is named "str" above.
      if (builtin_is_class(id)) return "type";
      if (id.variant == Builtin::Ellipsis) return "ellipsis";
      if (id.variant == Builtin::NotImplemented) return "NotImplementedType";
      return "builtin_function_or_method";
    }
    case HeapKind::List:
      return "list";
    case HeapKind::Tuple:
      return "tuple";
    case HeapKind::Dict:
      return "dict";
    case HeapKind::Set:
      return "set";
    case HeapKind::Range:
      return "range";
    case HeapKind::Slice:
      return "slice";
    case HeapKind::Iterator:
      return "iterator";
    case HeapKind::Generator:
      return "generator";
    case HeapKind::HostObject:
      return "object";
    case HeapKind::Instance: {
      const InstanceObject& inst = std::get<InstanceObject>(o);
      // Both the class and its record must exist. Without them the instance's form marker decides
      // between "Form" and "object".
      if (const auto* cls = heap_get<ClassObject>(heap, inst.cls); cls && cls->record)
        return cls->record->name;
      if (inst.info().form_marker == 1) return "Form";
      return "object";
    }
    case HeapKind::Exception: {
      const auto& r = std::get<ExceptionObject>(o).record;
      if (!r) return "Exception";
      if (const auto* cls = heap_get<ClassObject>(heap, r->cls); cls && cls->record)
        return cls->record->name;
      // Used when no class supplies a name. The bound check keeps an index outside the builtin
      // table from being read and gives "Exception" instead.
      return r->exc_index < kBuiltinExceptionCount ? kBuiltinExceptionTable[r->exc_index].name
                                                   : std::string_view("Exception");
    }
    case HeapKind::Function:
      return "function";
    case HeapKind::Cell:
      return "cell";
    case HeapKind::File: {
      const auto& r = std::get<FileObject>(o).record;
      // A file without a record counts as text. For binary files any 'r' in the mode selects the
      // reader, so "rb+" gives "BufferedReader" and "wb" gives "BufferedWriter".
      if (!r || !r->binary) return "TextIOWrapper";
      return r->mode.find('r') != std::string::npos ? "BufferedReader" : "BufferedWriter";
    }
    case HeapKind::Module:
    case HeapKind::ScriptModule:
      return "module";
    case HeapKind::Class:
      return "type";
    case HeapKind::BoundMethod:
      return "method";
    case HeapKind::Descriptor:
      switch (std::get<DescriptorObject>(o).sort) {
        case DescriptorSort::StaticMethod:
          return "staticmethod";
        case DescriptorSort::ClassMethod:
          return "classmethod";
        case DescriptorSort::Property:
          return "property";
      }
      // Reached only if sort holds none of the three values listed.
      return "property";
    case HeapKind::Super:
      return "super";
    case HeapKind::Native: {
      const auto& n = std::get<NativeHeapObject>(o).object;
      return n ? n->type_name() : std::string_view("object");
    }
    case HeapKind::Free:
      // Leaves the switch for the shared "object" fallback. With no default here, a compiler that
      // checks enum switches can point out a kind that lacks a case.
      break;
  }
  return "object";
}

}  // namespace vorara_max
