// What the scheduler and the slice share inside the machine.
#pragma once

#include "vorara-max/machine.h"

namespace vorara_max {

// Releases every reference a task record holds (start request, saved stack, wait object).
void release_task(Machine& m, VmTask& t);

}  // namespace vorara_max
