// Small services of the machine that the interpreter, generators, the debugger and the class
// builtins share: finishing a generator, handing a value over as the pending exception,
// operand reads, attribute-list lookup, a value's method order and source lines of offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/objects.h"

namespace vorara_max {

struct Machine;
struct Heap;

// Marks a generator finished and releases what its saved stack owns; other values: nothing.
void generator_finish(Machine& m, Value v);
// Takes over the caller's reference to `v`: it becomes the pending exception, and the PyErr
// standing for it (kind: its interned type name, message: its text) is returned.
PyErr set_pending_exception(Machine& m, Value v);
// The little-endian 16-bit number at `position`; none when it does not lie in `code`.
std::optional<uint16_t> code_read_u16(std::span<const uint8_t> code, size_t position);
// The first entry named `name` (the same shared name, or the same bytes).
std::optional<Value> attr_list_get(std::span<const AttrEntry> attrs, std::string_view name);
// The value, then, for a class, its method order (borrowed values).
std::vector<Value> class_with_mro(const Heap& heap, Value v);

// One row of a function's line table: from `offset` on, the code belongs to `line`.
struct LineRow {
  uint32_t offset = 0;
  uint32_t line = 0;
};
// Per module id, per function, its rows in increasing offset order.
using LineTables = std::unordered_map<uint16_t, std::vector<std::vector<LineRow>>>;
// The line of the last row at or before `offset`; none before the first row or without one.
std::optional<uint32_t> code_line_at(const LineTables& tables, uint16_t module,
                                     uint16_t function, uint64_t offset);

}  // namespace vorara_max
