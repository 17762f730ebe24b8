// The builtin name table, the module function table and builtin_name.
#include "vorara-max/binding/builtin_names.h"

#include <array>

#include "vorara-max/binding/native_table.h"
#include "vorara-max/exceptions.h"

namespace vorara_max {
namespace {

using B = Builtin;

// Read in both directions: builtin_from_name takes the first row with a given name, and
// kVariantNames keeps the first row of a given variant. A variant with two spellings therefore
// shows the earlier one in messages, so the order of such rows matters.
constexpr std::array<BuiltinNameRow, kBuiltinNameCount> kNames{{
    {"print", B::Print}, {"len", B::Len}, {"str", B::Str}, {"int", B::Int},
    {"float", B::Float}, {"bool", B::Bool}, {"abs", B::Abs}, {"min", B::Min},
    {"max", B::Dez}, {"round", B::Round}, {"isinstance", B::Isinstance}, {"msg", B::Msg},
    {"list", B::List}, {"tuple", B::Tuple}, {"dict", B::Dict}, {"set", B::Set},
    {"range", B::Range}, {"sorted", B::Sorted}, {"sum", B::Sum}, {"enumerate", B::Enumerate},
    {"zip", B::Zip}, {"any", B::Any}, {"all", B::All}, {"reversed", B::Reversed},
    {"repr", B::Repr}, {"format", B::Format}, {"map", B::Map}, {"filter", B::Filter},
    {"next", B::Next}, {"iter", B::Iter}, {"getattr", B::Getattr}, {"setattr", B::Setattr},
    {"hasattr", B::Hasattr}, {"type", B::Type}, {"divmod", B::Divmod}, {"chr", B::Chr},
    {"ord", B::Ord}, {"hex", B::Hex}, {"bin", B::Bin}, {"oct", B::Oct},
    {"callable", B::Callable}, {"NotImplemented", B::NotImplemented},
    {"Ellipsis", B::Ellipsis}, {"slice", B::Slice}, {"pow", B::Pow}, {"object", B::Object},
    {"id", B::Id}, {"hash", B::Hash}, {"__typename__", B::TypeName},
    {"__unbound__", B::Unbound}, {"delattr", B::Delattr}, {"vars", B::Vars}, {"dir", B::Dir},
    {"__raise_from__", B::RaiseFrom}, {"ascii", B::Ascii}, {"Equipment", B::Object},
    {"__import__", B::Import}, {"compile", B::Compile}, {"globals", B::Globals},
    {"__unpack_ex__", B::UnpackEx}, {"open", B::Open}, {"bytes", B::Bytes},
    {"bytearray", B::ByteArray}, {"__apply__", B::Apply}, {"__defaults__", B::Defaults},
    {"__kwdefaults__", B::KwDefaults}, {"__closure__", B::Closure}, {"__class__", B::ClassNew},
    {"__baseinit__", B::BaseInit}, {"staticmethod", B::StaticMethod},
    {"classmethod", B::ClassMethod}, {"property", B::Property}, {"super", B::Super},
    {"issubclass", B::Issubclass}, {"__merge__", B::Merge}, {"__form__", B::Form},
    {"_call", B::TvCall},
}};

// A row's position is the number stored in a module function's id: json.dumps is row 30, and
// builtin_name reads row 30 back for it. Inserting or moving a row renumbers those after it.
constexpr std::array<ModuleFunctionRow, kModuleFunctionCount> kModuleFunctions{{
    {"math", "sqrt"}, {"math", "floor"}, {"math", "ceil"}, {"math", "trunc"},
    {"math", "fabs"}, {"math", "exp"}, {"math", "log"}, {"math", "log10"},
    {"math", "log2"}, {"math", "pow"}, {"math", "sin"}, {"math", "cos"},
    {"math", "tan"}, {"math", "asin"}, {"math", "acos"}, {"math", "atan"},
    {"math", "atan2"}, {"math", "sinh"}, {"math", "cosh"}, {"math", "tanh"},
    {"math", "hypot"}, {"math", "radians"}, {"math", "degrees"}, {"math", "isnan"},
    {"math", "isinf"}, {"math", "isfinite"}, {"math", "copysign"}, {"math", "fmod"},
    {"math", "gcd"}, {"math", "isclose"}, {"json", "dumps"}, {"json", "loads"},
    {"os", "getcwd"}, {"os", "makedirs"}, {"os", "remove"}, {"os", "listdir"},
    {"os", "getenv"}, {"os", "rename"}, {"os", "replace"}, {"os", "rmdir"},
    {"os", "mkdir"}, {"os", "chdir"}, {"os", "getpid"}, {"os", "_stat"},
    {"os", "putenv"}, {"os", "unsetenv"}, {"os.path", "join"}, {"os.path", "exists"},
    {"os.path", "isfile"}, {"os.path", "isdir"}, {"os.path", "dirname"},
    {"os.path", "basename"}, {"os.path", "abspath"}, {"os.path", "expanduser"},
    {"os.path", "splitext"}, {"os.path", "getsize"}, {"sys", "exit"}, {"sys", "exc_info"},
    {"sys", "exception"}, {"sys", "_set_stdout"}, {"gc", "collect"}, {"gc", "enable"},
    {"gc", "disable"}, {"gc", "isenabled"},
}};

// Indexed by the module number of a Native id (`id.first`), so "random" answers for module 5. The
// order has to agree with the numbering of the native table.
constexpr std::array<std::string_view, 17> kNativeModuleNames{
    "_collections", "copy",          "struct",         "base64",       "time",
    "random",       "re",            "zlib",           "datetime",     "pathlib",
    "socket",       "urllib",        "urllib.parse",   "urllib.request", "urllib.error",
    "threading",    "vesk3d",
};

// The first name-table row of each variant, built once.
struct VariantNames {
  // Indexed by the variant's numeric value; a variant without a row in kNames keeps an empty view,
  // which builtin_name turns into "?".
  std::array<std::string_view, kBuiltinCount> names{};
  constexpr VariantNames() {
    for (const BuiltinNameRow& row : kNames) {
      auto& slot = names[static_cast<size_t>(row.variant)];
      // A filled slot is left alone, so Object stays "object" although the "Equipment" row maps to
      // it later.
      if (slot.empty()) slot = row.name;
    }
  }
};
// Being constexpr, the table is built by the compiler, and a row whose variant lay outside the
// array would stop the build.
constexpr VariantNames kVariantNames;

}  // namespace

// The span views static storage, so callers may keep it for the whole run.
std::span<const BuiltinNameRow> builtin_name_table() {
  return kNames;
}
std::span<const ModuleFunctionRow> module_function_table() {
  return kModuleFunctions;
}

// The name table is searched before the exception names, so a name present in both would give the
// table's variant. None means the name is no builtin at all.
std::optional<BuiltinId> builtin_from_name(std::string_view name) {
  for (const BuiltinNameRow& row : kNames)
    if (row.name == name) return BuiltinId::of(row.variant);
  // Both old spellings share the id of OSError, so the spelling that was asked for cannot be
  // recovered from the id.
  if (name == "EnvironmentError" || name == "IOError") name = "OSError";
  // The test is on the optional being filled, not on the number, so the exception at index 0 is
  // found too.
  if (auto index = builtin_exception_index(name)) return BuiltinId::exc(*index);
  return std::nullopt;
}

// Both parts must match exactly, and "os.path" is a module name of its own: ("os.path", "join") is
// found, ("os", "join") is not.
std::optional<BuiltinId> module_function_from_name(std::string_view module,
                                                   std::string_view function) {
  for (size_t i = 0; i < kModuleFunctions.size(); ++i)
    if (kModuleFunctions[i].module == module && kModuleFunctions[i].function == function)
      return BuiltinId::module_function(static_cast<uint16_t>(i));
  return std::nullopt;
}

// Gives the name messages show, and never an error: numbers outside the tables fall back to a
// placeholder. The variants with their own case have no row in kNames, so the default branch could
// not name them.
std::string_view builtin_name(const BuiltinId& id) {
  switch (id.variant) {
    case B::MakeTrans: return "maketrans";
    case B::BaseNew:
    case B::ObjectNew: return "__new__";
    case B::FromHex: return "fromhex";
    case B::IntFromBytes: return "from_bytes";
    case B::ObjectSetattr: return "__setattr__";
    case B::ObjectGetattribute: return "__getattribute__";
    case B::Mod:
      return id.first < kModuleFunctions.size() ? kModuleFunctions[id.first].function
                                                 : std::string_view("?");
    // The entry's own name comes first; when that is empty the module's name stands in, and "?"
    // covers a module number past the list.
    case B::Native: {
      const std::string_view entry = native_function_name(id.first, id.second);
      if (!entry.empty()) return entry;
      return id.first < kNativeModuleNames.size() ? kNativeModuleNames[id.first]
                                                   : std::string_view("?");
    }
    // An index past the exception table reads as the general "Exception".
    case B::Exc:
      return id.byte < kBuiltinExceptionCount ? kBuiltinExceptionTable[id.byte].name
                                               : std::string_view("Exception");
    // The variant indexes the array unchecked, so it must be below kBuiltinCount. A new variant
    // needs a row in kNames or a case above to show anything but "?".
    default: {
      std::string_view n = kVariantNames.names[static_cast<size_t>(id.variant)];
      return n.empty() ? std::string_view("?") : n;
    }
  }
}

}  // namespace vorara_max
