// Character classes and case mappings of code points (Unicode properties through ICU).
#pragma once

#include <string>
#include <string_view>

namespace vorara_max::str_chars {

bool is_space(char32_t c);
bool is_alpha(char32_t c);
bool is_numeric(char32_t c);
bool is_upper(char32_t c);
bool is_lower(char32_t c);
// Full mappings of the whole text; lower applies the final-sigma rule.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// Full mapping of one character appended to `out`.
void append_upper(std::string& out, char32_t c);
void append_lower(std::string& out, char32_t c);

}  // namespace vorara_max::str_chars
