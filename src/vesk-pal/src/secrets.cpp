#include "vesk-pal/secrets.h"

#include "vesk-pal/text.h"

namespace vesk_pal {

bool is_secret_variable_name(std::string_view name) {
  const std::string upper = ascii_upper(name);
  const std::string_view n = upper;
  if (n == "TOLVA_VORARA_SERVICE" || n.ends_with("_API_KEY")) return true;
  if (!n.starts_with("TOLVA_AI_")) return false;
  // An AI client may name any TOLVA_AI_… variable as its key; these are its settings instead.
  static constexpr std::string_view kSettings[] = {"TOLVA_AI_BASE_URL", "TOLVA_AI_MODEL", "TOLVA_AI_CONFIRM_WAIT",
                                                   "TOLVA_AI_MAX_CONTEXT_TOKENS", "TOLVA_AI_MAX_TOOL_CALLS"};
  for (std::string_view setting : kSettings)
    if (n == setting) return false;
  return true;
}

}  // namespace vesk_pal
