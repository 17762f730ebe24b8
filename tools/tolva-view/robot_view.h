// The subcommands of tolva-view beside `call`: the form loader and step runner they share, the
// 3D viewport job of one control as JSON (`frame`), and the triangle counts of a robot model
// (`robot-mesh`), and the callout boxes a Scene3D's labels leave (`labels`).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vesk-ui/form.h"

namespace tolva_view {

// The form of an .fm file, its layers loaded; the reason goes to stderr when it fails.
std::optional<vesk_ui::FormState> load_form(const std::string& form_file);
// A checked JSON list of steps; the reason goes to stderr when it fails.
std::optional<vesk_ui::Json> read_steps(const std::string& steps_file);
// Runs the steps, printing their outputs; 0.
int run_steps(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, const vesk_ui::Json& steps);

// {"compiles":N}: the scene compiles made since the form was opened.
void print_stats(const vesk_ui::FormState& form);

int run_frame(const std::vector<std::string>& args);
int run_labels(const std::vector<std::string>& args);
int run_robot_mesh(const std::vector<std::string>& args);

}  // namespace tolva_view
