// How a Simulator block's point entry is read: the loader and `fmtool check` share these, so
// that what the check calls unknown is exactly what the run reads as a default.
#pragma once

#include <optional>
#include <string_view>

#include "vesk-core/equipment/model.h"
#include "vesk-fm/document.h"

namespace vesk_core {

// An entry's first field of that name when it holds a literal; none when missing or when it
// holds a value block (only the first field of a name is read).
const vesk_fm::FmProperty* literal_field(const vesk_fm::FmItem& entry, std::string_view name);

// The point type a `type` word names (in any case), or none for a word the loader does not have.
std::optional<PointType> point_type_word(std::string_view text);

}  // namespace vesk_core
