// The view steps of tolva-view call and of tolva-render --input: script method calls, frame
// ticks, game keys, property writes and reads, focus and design mode, each printing its outputs
// and the script events it raised as JSON lines.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "vesk-ui/form.h"
#include "vesk3d/world/frame.h"

namespace tolva_view {

// A step one of whose verbs this reader runs: "call", "tick", "ticks", "key" with [name, down],
// "set", "get", "focus" or "design".
bool is_view_step(const vesk_ui::Json& step);
// Empty when the view step is well formed, else the reason.
std::string check_view_step(const vesk_ui::Json& step);
// Runs a checked view step, writing one JSON line per output to `out`:
//   {"call":[control, method, [args…], surface?]} → {"result":value} or {"error":"text"}
//   {"tick":dt}, {"ticks":[n, dt]}               the frame tick (its last answer is returned)
//   {"key":[name, down]}                         the form's key route into its game views
//   {"set":[control, prop, value]}               a property write through the script path
//   {"get":[control, prop]}                      → {"value":v}
//   {"focus":control}, {"design":bool}
//   {"frame":control}                            → {"frame":summary} of a Scene3D's frame
// Script events print as {"event":[control, event, {props}]} in the order raised.
// Numbers rounded to 1e-4, whole ones printed without a fraction; NaN and infinities null.
vesk_ui::Json rounded_number(double v);
// What a Scene3D frame adds to a job summary: "colors" and "emissive" per draw item, the camera
// "distance" and the "labels" ({text, name}).
void add_scene_frame_fields(vesk_ui::Json& out, const vesk3d::RenderFrame& frame);
// {control, draws, eye, target, fov} and the fields above.
vesk_ui::Json scene_frame_json(const std::string& control, const vesk3d::RenderFrame& frame);

std::optional<bool> run_view_step(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                                  const vesk_ui::Json& step, std::ostream& out);

}  // namespace tolva_view
