// The form pass's walk over the top-level statements: the functions to register (module defs,
// with internal names for repeated ones, and methods of ordinary classes) and the call
// signatures recorded for the host.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../passes.h"

namespace vorara {

// (short name, function number) for every host-callable entry with a dotted name whose full
// name the index holds, in entry order.
std::vector<std::pair<std::string, uint16_t>> host_callable_short_names(
    const std::vector<ModuleFunctionEntry>& entries, const std::unordered_map<std::string, uint16_t>& function_index);
// "Class.method", or "Class.prop.setter" / "Class.prop.deleter" for a property's setter/deleter.
std::string method_qualified_name(std::string_view class_name, std::string_view method,
                                  const std::vector<ast::AstDecorator>& decorators);
// The JSON text of a literal (None, True/False, numbers, strings, lists and tuples of them).
std::optional<std::string> literal_json(const ast::AstExpr& expr);

}  // namespace vorara
