// The document tree of a parsed `.fm` text as JSON, for inspection and tests.
#pragma once

#include <nlohmann/json.hpp>

namespace vesk_fm {
struct FmDocument;
}

namespace fmtool {

nlohmann::ordered_json document_to_json(const vesk_fm::FmDocument& document);

}  // namespace fmtool
