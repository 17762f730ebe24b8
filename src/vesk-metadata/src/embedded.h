// The .fm texts compiled into the program (generated from metadata/*.fm at build time).
#pragma once

#include <string_view>

namespace vesk_metadata::embedded {

std::string_view components_fm();
std::string_view names_zh_fm();
std::string_view keywords_zh_fm();

}  // namespace vesk_metadata::embedded
