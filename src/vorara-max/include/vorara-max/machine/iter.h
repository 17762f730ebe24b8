// The iteration protocol: iterators of values (__iter__, the _vp_iter_ class hook, builtin
// iterators, file lines), one step of any iterator (generators, __next__, builtin iterators),
// StopIteration with a generator's return value, and script iterables turned into lists for
// the builtins that take them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

// One step: a produced value (a new reference) or the end. `changed` (nothing produced) marks
// a builtin iterator whose dict or set changed size since it was made: the caller raises
// changed_during_iteration's error.
struct IterStep {
  bool produced = false;
  bool changed = false;
  Value value = Value::none();
};

// The iterator of a value; a new reference.
VmResult<Value> get_iter(Machine& m, Value v);
// The line iterator of a file object: the rest of a text file's lines at once.
VmResult<Value> iter_file(Machine& m, Value file);
// __next__ of an instance, exception or class with a metaclass: none when not applicable (no
// such method, or another kind of value); StopIteration counts as the end.
std::optional<VmResult<IterStep>> next_via_dunder(Machine& m, Value v);
// One step of a builtin iterator (the Iterator kind); `changed` set for a dict or set whose
// size changed since the iterator was made.
IterStep native_iter_step(Machine& m, Value iterator);
// The RuntimeError of a step that found `changed`.
PyErr changed_size_error(const Machine& m, Value iterator);
// One step of any iterator: a generator is resumed with None.
VmResult<IterStep> iter_next(Machine& m, Value iterator);
// Every item of any iterable, in order, each a new reference.
VmResult<std::vector<Value>> iterate_all(Machine& m, Value v);
// Raises StopIteration carrying the machine's stop value (taken and cleared) when it is not
// None; returns the error that stands for it.
PyErr raise_stop_iteration(Machine& m);
// The same for an error that goes straight to the run loop's unwinding, which builds the
// message from the exception object itself: the error's own text stays empty.
PyErr raise_stop_iteration_for_loop(Machine& m);

// Values replaced by lists of their items: generators, and with `script_iterables` also
// values whose class defines __iter__ and classes defining _vp_iter_.
struct Materialized {
  std::vector<Value> values;  // borrowed, except the lists below
  std::vector<Value> lists;   // made here: one reference each, for the caller to release
};
// None when no value needs work (the caller keeps its own values).
VmResult<std::optional<Materialized>> materialize_iterables(Machine& m,
                                                            std::span<const Value> values,
                                                            bool script_iterables);
void release_materialized(Machine& m, Materialized& made);
// materialize_iterables for callers that own what they get: every returned value holds one
// reference of its own; none when nothing was replaced.
VmResult<std::optional<std::vector<Value>>> materialise_iterable_args(Machine& m,
                                                                      std::span<const Value> args,
                                                                      bool ordinary);

// The form the method dispatcher uses: generators only (the flag clear), owned values.
VmResult<std::optional<std::vector<Value>>> materialize_iterables(Machine& m,
                                                                  std::span<const Value> args);

// The builtins iter(x) and next(it[, default]); arguments borrowed, result a new reference.
VmResult<Value> builtin_iter(Machine& m, std::span<const Value> args);
VmResult<Value> builtin_next(Machine& m, std::span<const Value> args);

}  // namespace vorara_max
