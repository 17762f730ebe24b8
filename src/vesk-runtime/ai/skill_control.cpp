// The VeskSkill control: composes one prompt from a skill, its target control and the script's
// input, and hands it to an AI client of the form.
#include "vesk-runtime/ai_form.h"

namespace vesk_runtime {

std::optional<Json> veskskill_method(DesktopBody&, const MethodCall&) { return std::nullopt; }

}  // namespace vesk_runtime
