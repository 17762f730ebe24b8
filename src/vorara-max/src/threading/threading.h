// The threading module's entries, its thread objects and the host script module's
// tv.start_thread and tv.ui.
#pragma once

#include <optional>
#include <string_view>

#include "vorara-max/binding/signature.h"
#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

VmResult<Value> threading_thread(Machine& m, const BoundArgs& args);
VmResult<Value> threading_timer(Machine& m, const BoundArgs& args);
VmResult<Value> threading_lock(Machine& m, const BoundArgs& args);
VmResult<Value> threading_rlock(Machine& m, const BoundArgs& args);
VmResult<Value> threading_event(Machine& m, const BoundArgs& args);
VmResult<Value> threading_current_thread(Machine& m, const BoundArgs& args);
VmResult<Value> threading_main_thread(Machine& m, const BoundArgs& args);
VmResult<Value> threading_get_ident(Machine& m, const BoundArgs& args);
VmResult<Value> threading_active_count(Machine& m, const BoundArgs& args);
// TIMEOUT_MAX.
std::optional<Value> threading_attr(Machine& m, std::string_view name);

// A timeout argument as the waits take it: absent or None is no deadline, a float or int is
// converted (negative: no deadline; longer than a day: a day; NaN refused).
VmResult<uint64_t> timeout_argument(Machine& m, std::optional<Value> v, std::string_view name);

}  // namespace vorara_max
