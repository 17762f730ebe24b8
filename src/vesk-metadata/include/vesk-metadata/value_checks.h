// Type texts of catalogue properties and model fields, and the check of a default or
// visible_when value against its type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_metadata {

struct ComponentCatalog;

// Accepts Boolean, Integer, Float, String, Text, Color, Array, Spacing, PointList, Anchor, an
// enum or model name, Array<String>, Array<MODEL>, Set<ENUM>, Asset<Image> and Reference<TYPE>;
// otherwise fails with "{type} 没有声明".
vesk_pal::Status check_type_name(const ComponentCatalog& catalog, std::string_view type);

// Checks a value text against a type text that check_type_name accepted. The empty value and
// "Net Default" pass for every type.
vesk_pal::Status check_property_value(const ComponentCatalog& catalog, std::string_view type,
                                      std::string_view value);

// Reads a list value ("[a, b]") into its words; a non-list or nested item fails naming `type`.
vesk_pal::Result<std::vector<std::string>> parse_word_list(std::string_view value,
                                                           std::string_view type);

}  // namespace vesk_metadata
