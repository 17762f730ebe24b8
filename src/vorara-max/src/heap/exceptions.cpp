// The builtin exception classes in their fixed order, each with its parent's name.
#include "vorara-max/exceptions.h"

namespace vorara_max {

// Holds the builtin exception hierarchy as a flat table in which a row's position is the class's
// numeric index and its parent is given by name. One function turns a name into an index by
// scanning the rows; the other climbs from a class to its ancestors by using that same scan on
// each parent name. Moving a row changes the index of every row it passes, and a parent must match
// another row's name exactly or the climb stops there. The empty parent of BaseException marks the
// root.
const std::array<BuiltinExceptionRow, kBuiltinExceptionCount> kBuiltinExceptionTable = {{
    {"BaseException", ""},
    {"Exception", "BaseException"},
    {"ArithmeticError", "Exception"},
    {"ZeroDivisionError", "ArithmeticError"},
    {"OverflowError", "ArithmeticError"},
    {"LookupError", "Exception"},
    {"IndexError", "LookupError"},
    {"KeyError", "LookupError"},
    {"ValueError", "Exception"},
    {"UnicodeError", "ValueError"},
    {"UnicodeEncodeError", "UnicodeError"},
    {"UnicodeDecodeError", "UnicodeError"},
    {"TypeError", "Exception"},
    {"AttributeError", "Exception"},
    {"NameError", "Exception"},
    {"UnboundLocalError", "NameError"},
    {"RuntimeError", "Exception"},
    {"RecursionError", "RuntimeError"},
    {"NotImplementedError", "RuntimeError"},
    {"StopIteration", "Exception"},
    {"OSError", "Exception"},
    {"ConnectionError", "OSError"},
    {"TimeoutError", "OSError"},
    {"FileNotFoundError", "OSError"},
    {"PermissionError", "OSError"},
    {"FileExistsError", "OSError"},
    {"IsADirectoryError", "OSError"},
    {"NotADirectoryError", "OSError"},
    {"InterruptedError", "OSError"},
    {"BlockingIOError", "OSError"},
    {"BrokenPipeError", "ConnectionError"},
    {"ConnectionResetError", "ConnectionError"},
    {"ConnectionRefusedError", "ConnectionError"},
    {"ConnectionAbortedError", "ConnectionError"},
    {"SyntaxError", "Exception"},
    {"IndentationError", "SyntaxError"},
    {"EOFError", "Exception"},
    {"BufferError", "Exception"},
    {"FloatingPointError", "ArithmeticError"},
    {"GeneratorExit", "BaseException"},
    {"AssertionError", "Exception"},
    {"ImportError", "Exception"},
    {"ModuleNotFoundError", "ImportError"},
    {"MemoryError", "Exception"},
    {"SystemError", "Exception"},
    {"KeyboardInterrupt", "BaseException"},
    {"SystemExit", "BaseException"},
    {"struct.error", "Exception"},
    {"binascii.Error", "ValueError"},
    {"re.error", "Exception"},
    {"zlib.error", "Exception"},
    {"socket.gaierror", "OSError"},
    {"urllib.error.URLError", "OSError"},
    {"urllib.error.HTTPError", "urllib.error.URLError"},
    {"StopAsyncIteration", "Exception"},
    {"Warning", "Exception"},
    {"UserWarning", "Warning"},
    {"DeprecationWarning", "Warning"},
    {"PendingDeprecationWarning", "Warning"},
    {"SyntaxWarning", "Warning"},
    {"RuntimeWarning", "Warning"},
    {"FutureWarning", "Warning"},
    {"ImportWarning", "Warning"},
    {"UnicodeWarning", "Warning"},
    {"BytesWarning", "Warning"},
    {"ResourceWarning", "Warning"},
    {"EncodingWarning", "Warning"},
    {"TabError", "IndentationError"},
    {"ProcessLookupError", "OSError"},
    {"ChildProcessError", "OSError"},
    {"ReferenceError", "Exception"},
    {"UnicodeTranslateError", "UnicodeError"},
}};

// Compares whole names, case and dots included, so "struct.error" is found but "error" is not. The
// result fits uint8_t only while the table has at most 256 rows.
std::optional<uint8_t> builtin_exception_index(std::string_view name) {
  for (size_t i = 0; i < kBuiltinExceptionTable.size(); ++i)
    if (kBuiltinExceptionTable[i].name == name) return static_cast<uint8_t>(i);
  // An unknown name must stay distinct from index 0, which is BaseException.
  return std::nullopt;
}

// For ZeroDivisionError (3) and Exception (1) the walk visits 3, 2, 1 and answers true; for
// LookupError (5) it visits 3, 2, 1, 0 and answers false.
bool exc_is_subclass(uint8_t index, uint8_t ancestor) {
  // An index outside the table has no row to read, so it is a subclass of nothing, not even of
  // itself.
  if (index >= kBuiltinExceptionCount || ancestor >= kBuiltinExceptionCount) return false;
  // Parents always come earlier in the table, so the walk ends.
  for (std::optional<uint8_t> i = index; i;) {
    // Tested before moving to the parent, so a class counts as its own subclass.
    if (*i == ancestor) return true;
    std::string_view parent = kBuiltinExceptionTable[*i].parent;
    i = parent.empty() ? std::nullopt : builtin_exception_index(parent);
  }
  return false;
}

}  // namespace vorara_max
