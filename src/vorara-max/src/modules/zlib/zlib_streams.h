// The zlib module's stream objects, Compress and Decompress, and their constructors.
#pragma once

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct BoundArgs;

// "compressobj(level=-1, method=8, wbits=15, memLevel=8, strategy=0, zdict=None)"
VmResult<Value> zlib_compressobj(Machine& m, const BoundArgs& args);
// "decompressobj(wbits=15, zdict=b'')"
VmResult<Value> zlib_decompressobj(Machine& m, const BoundArgs& args);

}  // namespace vorara_max
