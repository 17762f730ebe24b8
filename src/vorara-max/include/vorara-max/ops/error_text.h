// Error texts that come back from the runtime ("ValueError: bad number") as PyErrs, and the
// release of a pending exception whose error is dropped.
#pragma once

#include <string_view>

#include "vorara-max/errors.h"

namespace vorara_max {

struct Machine;

// "Name: message" with Name a builtin exception class (IOError and EnvironmentError read as
// OSError) gives that class; any other text is a RuntimeError carrying the whole text.
PyErr pyerr_from_error_text(std::string_view text);
// As pyerr_from_error_text, but a text that repeats the pending exception ("{type}: {str}")
// gives the pending marker, so the same exception object is raised again. In attribute mode
// a text without a known class name is an AttributeError.
PyErr pyerr_from_host_error(const Machine& m, std::string_view text, bool attribute_mode);
PyErr attribute_error_from_text(std::string_view text);
// Releases the pending exception when `err` stands for it; the message is dropped.
void discard_pyerr(Machine& m, const PyErr& err);

}  // namespace vorara_max
