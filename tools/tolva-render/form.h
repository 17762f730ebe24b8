// The form verb: draws a `.fm` form as a window frame into a PNG and optionally dumps its state.
#pragma once

#include <string>
#include <vector>

namespace tolva_render {

// args: FORM.fm OUT.png [--size WxH] [--scale S] [--design] [--set NAME.PROP=JSON]... [--input STEPS.json]
// [--dump-state] [--snapshot] [--frame NAME FILE W H STRIDE FORMAT]... [--overlay NAME TEXT]...
// [--ticks N --dt S] [--no-3d]: without --no-3d the 3D controls are rendered first and drawn from
// their pictures, with it they draw their software pictures or placeholders. Exit 0, 1 for a form that cannot be read or is refused, 2 for bad arguments.
int run_form(const std::vector<std::string>& args);

}  // namespace tolva_render
