// The number of C++ heap allocations made through operator new in this process.
#pragma once

#include <cstdint>

uint64_t cxx_allocation_count();
