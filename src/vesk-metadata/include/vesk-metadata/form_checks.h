// The properties written in a form document checked against the catalogue: names the control's
// type does not have, and literal values its property type does not accept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_fm {
struct FmDocument;
}

namespace vesk_metadata {

// One problem per property, in document order, each "第 N 行：TYPE NAME 没有 KEY；是不是 …？" or
// "第 N 行：TYPE NAME 的 KEY 要写…". Documents that are not forms ("Form NAME" root), blocks of
// types the catalogue does not know, extension controls and what sits inside 3D views give none.
std::vector<std::string> check_form_properties(const vesk_fm::FmDocument& document);

// A text a script stores into a property of catalogue type `type`, refused when the control would
// read it as 0 or false: a number property ("Integer", "Float") needs a number text or Auto, a flag
// ("Boolean") exactly true or false. Gives the reason ("要写数字或 Auto", "只能是 true 或 false").
std::optional<std::string> refused_property_text(std::string_view type, std::string_view text);

}  // namespace vesk_metadata
