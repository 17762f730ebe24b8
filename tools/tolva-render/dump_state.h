// The state dump of a form (its view, focus, hover and press, animation clocks and every
// control's rectangle, own properties, face geometry and text selection) as one JSON value;
// shared by tolva-render and tolva-window.
#pragma once

#include <optional>

#include "vesk-ui/form.h"

namespace tolva_render {

// Whole numbers as integers, others as the shortest f32 text, through arrays and objects.
void tidy_numbers(vesk_ui::Json& v);
vesk_ui::Json dump_state(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                         std::optional<bool> needs_frame);

}  // namespace tolva_render
