// The `.fm` writer: value texts that the parser reads back, and whole documents.
#pragma once

#include <string>
#include <string_view>

namespace vesk_fm {

struct FmValue;
struct FmDocument;

// The right-hand side of "name = value": bare when it reads back as the same literal kind
// (identifier, number, bool, null), quoted otherwise.
std::string fm_write_scalar(std::string_view text);
bool fm_is_bare_scalar(std::string_view text);

// A double-quoted text with LF, CR, double quote and backslash escaped.
std::string fm_quote(std::string_view text);

// A list or map literal (or a scalar) on one line.
std::string fm_write_value(const FmValue& value);

// The document as `.fm` text: the root line, then one entry per line indented by 4 spaces per
// level, every line ended by LF. Parsing the result gives the same tree (comments, blank lines
// and the interleaving of properties, events, bindings and children are not kept).
std::string fm_write_document(const FmDocument& document);

}  // namespace vesk_fm
