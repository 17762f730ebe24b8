// The environment variables the runtime holds as secrets: the device service's endpoint (it
// carries the service's token) and every variable an AI client may read its key from. Children
// never inherit them and scripts never see them; a child that needs one is handed that one.
#pragma once

#include <string_view>

namespace vesk_pal {

// Compared without regard to ASCII case (Windows names variables so): TOLVA_VORARA_SERVICE,
// every …_API_KEY, and every TOLVA_AI_… but the client's plain settings (TOLVA_AI_BASE_URL,
// TOLVA_AI_MODEL, TOLVA_AI_CONFIRM_WAIT, TOLVA_AI_MAX_CONTEXT_TOKENS, TOLVA_AI_MAX_TOOL_CALLS).
bool is_secret_variable_name(std::string_view name);

}  // namespace vesk_pal
