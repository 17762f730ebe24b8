// Event handlers of form classes: which control and event a method names, which parameter list
// it must have, which parameter stands for the control that fired the event, and how many
// leading parameters the event dispatcher fills itself.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../passes.h"

namespace vorara {

struct SenderBinding {
  std::string parameter;
  std::string control;
};

struct HandlerDecision {
  std::optional<SenderBinding> sender;
  uint8_t implicit_params = 0;
};

// Whether the event of a control type hands data to its handler.
bool event_carries_data(std::string_view type_name, std::string_view event);

// The rule for one method of class `class_name`, reporting its findings.
HandlerDecision choose_handler_rule(CompilerContext& ctx, std::string_view class_name,
                                    const ast::stmt::FunctionDef& def, bool current_form_class);

// The generic rule: () or one parameter (the form when named self, else the control).
HandlerDecision check_plain_handler(CompilerContext& ctx, std::string_view class_name, const ast::stmt::FunctionDef& def,
                                    const std::optional<std::string>& control, bool current_form_class);

// The ports whose name, with "." as "_", equals the event text, in port order.
std::vector<std::string> find_ports_by_handler_name(const std::map<std::string, std::vector<std::string>>& ports,
                                                    std::string_view event);

}  // namespace vorara
