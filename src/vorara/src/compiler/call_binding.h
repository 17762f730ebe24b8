// Arguments of a call bound to a fixed parameter list at compile time (port commands, natives).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vorara-parser/ast.h"
#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"

namespace vorara {

namespace ast = vorara_parser;

struct FixedParam {
  std::string name;
  StaticType type = StaticType::Object;
};

// Positional and keyword arguments matched to `params` and converted to their types; keywords
// written out of parameter order are evaluated as written and passed through temporaries. The
// messages name the callee by `description` ("命令 motor.start", "msg()").
std::optional<lowered::Call> bind_fixed_call_args(CompilerContext& ctx, const ast::expr::Call& call, SourceSpan span,
                                                  const std::vector<FixedParam>& params, const std::string& description,
                                                  lowered::CallKind kind, uint16_t index);

}  // namespace vorara
