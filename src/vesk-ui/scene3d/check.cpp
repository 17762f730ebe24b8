// The check report of a Scene3D control: the scene language's compile problems and check
// findings as the JSON objects scripts and the assistant read.
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/scene/check.h"

namespace vesk_ui {

Json scene3d_check_report(const FormState& form, std::string_view control, const vesk3d::CompiledScene& scene) {
  float time = 0;
  if (auto it = form.scene3d.controls.find(std::string(control)); it != form.scene3d.controls.end() && it->second.motion)
    time = it->second.motion->time;
  const vesk3d::ExprVars vars = build_scene_vars(form, scene.devices, time);
  Json out = Json::array();
  for (const vesk3d::SceneProblem& p : vesk3d::run_scene_checks(scene, vars)) {
    Json o = Json::object();
    o["severity"] = p.severity == vesk3d::Severity::Error ? "error" : "warning";
    o["code"] = vesk3d::problem_code_text(p.code);
    o["node"] = p.node;
    o["line"] = p.line;
    o["message"] = p.message;
    o["hint"] = p.hint ? Json(*p.hint) : Json(nullptr);
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace vesk_ui
