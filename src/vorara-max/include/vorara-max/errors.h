// PyErr: the error result of VM operations (an exception class name and a message), and
// intern_str, the process-wide set that gives class-name texts their run-long lifetime.
#pragma once

#include <string>
#include <string_view>

#include "vesk-pal/result.h"

namespace vorara_max {

// `kind` names the exception class; it always points at text that lives for the whole run
// (a literal or an intern_str result), so that the pending-exception marker can be recognised
// by address.
struct PyErr {
  std::string message;
  std::string_view kind;
};

// A copy of `text` that lives for the whole process; equal texts give the identical copy.
std::string_view intern_str(std::string_view text);

// Interns `kind`; code that names a class by a literal may also build PyErr{message, "..."}.
PyErr pyerr_new(std::string_view kind, std::string message);

template <class T>
using VmResult = vesk_pal::Result<T, PyErr>;

}  // namespace vorara_max
