// The catalogue as JSON, for tools and tests that inspect it from outside.
#pragma once

#include <string>
#include <string_view>

#include "vesk-pal/result.h"

namespace vesk_metadata {

// {"types": {...in type order}, "enums": {...}, "models": {...}, "aliases": {...}}, each type
// with its own members only.
std::string catalogue_json();

// One type (a legacy name is resolved first) with its base chain and its effective members
// after inheritance; fails with "没有 Type X" for a name that is not a type.
vesk_pal::Result<std::string> catalogue_type_json(std::string_view type);

}  // namespace vesk_metadata
