// The --input steps of the form verb: a JSON list of pointer, wheel, text and key steps played
// through the form's input handlers on a scripted clock.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"

namespace tolva_render {

// Empty when the steps are well formed, else the reason.
std::string check_input_steps(const vesk_ui::Json& steps);
// Plays checked steps; every raised event is written to `out` as one JSON line, events without
// arguments first within each step. A "tick" step leaves its result in `needs_frame`.
void play_input_steps(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                      vesk_ui::TextSystem text, const vesk_ui::Json& steps, std::ostream& out,
                      std::optional<bool>& needs_frame);

}  // namespace tolva_render
