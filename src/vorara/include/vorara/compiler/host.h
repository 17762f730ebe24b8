// What a caller hands the compiler besides the source: the port contract (ports and events a
// program may bind) and, for a form script, the host information.
#pragma once

#include "vorara/hostinfo.h"
#include "vorara/ports.h"
