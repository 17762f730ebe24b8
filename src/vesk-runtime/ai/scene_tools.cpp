// The Scene3D tools on the main thread: the devices the form's 3D views show, where they are and
// their live values, and highlighting devices with the camera turned to them. Only what the
// views show changes, never a device.
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-ui/form.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// Lists or highlights the devices shown by a form's Scene3D views. run_scene_tool first has
// select_views pick the views and ask each for a dump of its items, then hands that selection to
// scene_devices or scene_highlight. All contact with the views goes through one command callback
// taken from the body's tool state, and a failed command ends the call with its error text as the
// answer. Devices are matched by the path string in their item, which scene_devices gives out as
// the name and scene_highlight expects back.
std::string compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The separator is added only once some text is there, so leading empty parts leave no mark: "",
// "a", "b" joined with "、" gives "a、b".
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : std::string(sep)) + p;
  return out;
}

// The view is kept beside the item because the same path may turn up in more than one view, and
// highlighting has to know which view holds it.
struct Device {
  std::string view;
  Json item;
  std::string path() const {
    auto it = item.find("path");
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
  }
};

// Any non-empty string counts as true, even "0" or "false"; null, arrays and objects count as
// false.
bool truthy(const Json& v) {
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

double coordinate(const Json& item, const char* corner, size_t axis) {
  auto it = item.find(corner);
  // The size is tested before the element is read, as indexing a const JSON array past its end is
  // undefined. Anything missing or not a number counts as 0.
  if (it == item.end() || !it->is_array() || it->size() <= axis || !(*it)[axis].is_number()) return 0;
  return (*it)[axis].get<double>();
}

Json member_or_null(const Json& item, const char* key) {
  auto it = item.find(key);
  return it == item.end() ? Json(nullptr) : *it;
}

// Both tools' common part: the views used and their devices, or the answer that ends the call.
struct SceneSelection {
  std::vector<std::string> views;
  std::vector<Device> devices;
};

// The form index must already be checked, as it is used here without a test. One view that fails
// its dump fails the whole selection, while a form with no Scene3D gives an empty selection and no
// error.
vesk_pal::Result<SceneSelection> select_views(DesktopBody& body, size_t form, const Json& args,
                                              const SceneViewCommand& command) {
  std::vector<std::string> all;
  // Without the views' own code no Scene3D of the form can answer, so none is listed.
  if (command)
    for (const auto& [name, type] : vesk_ui::form_list_controls(*body.forms[form].state))
      if (type == "Scene3D") all.push_back(name);
  SceneSelection out;
  std::string wanted;
  if (args.is_object())
    if (auto v = args.find("view"); v != args.end() && v->is_string()) wanted = v->get<std::string>();
  if (!wanted.empty()) {
    if (std::find(all.begin(), all.end(), wanted) == all.end())
      return vesk_pal::fail(cat("窗体上没有三维视图 ", wanted, "（有：", joined(all, "、"), "）"));
    out.views = {wanted};
  } else {
    out.views = all;
  }
  for (const std::string& view : out.views) {
    auto dump = command(body, form, view, "dump", Json::array({1}));
    if (!dump) return vesk_pal::fail(dump.error());
    // On a value that is not an object find returns end, so looking before the type test does no
    // harm. A dump without an items array simply adds no devices.
    if (auto items = dump->find("items"); dump->is_object() && items != dump->end() && items->is_array())
      for (const Json& item : *items) out.devices.push_back(Device{view, item});
  }
  return out;
}

std::string scene_devices(const SceneSelection& scene, const Json& args) {
  std::string state;
  if (args.is_object())
    if (auto s = args.find("state"); s != args.end() && s->is_string()) state = s->get<std::string>();
  Json devices = Json::array();
  for (const Device& d : scene.devices) {
    // With a state given, a device stays only if its values hold that key with a truthy value; a
    // device with no values object is dropped.
    if (!state.empty()) {
      auto values = d.item.find("values");
      if (values == d.item.end() || !values->is_object()) continue;
      auto v = values->find(state);
      if (v == values->end() || !truthy(*v)) continue;
    }
    Json at = Json::array();
    // The position is the middle of the min and max corners, rounded to three decimals: 0.1234 and
    // 0.5678 give 0.3456, shown as 0.346.
    for (size_t axis = 0; axis < 3; ++axis)
      at.push_back(std::round((coordinate(d.item, "min", axis) + coordinate(d.item, "max", axis)) * 0.5 * 1000) /
                   1000);
    Json entry = Json::object();
    entry["view"] = d.view;
    entry["name"] = member_or_null(d.item, "path");
    entry["tag"] = member_or_null(d.item, "tag");
    entry["at"] = std::move(at);
    entry["size"] = member_or_null(d.item, "size");
    entry["values"] = member_or_null(d.item, "values");
    devices.push_back(std::move(entry));
  }
  return compact(Json{{"devices", std::move(devices)}});
}

std::string scene_highlight(DesktopBody& body, size_t form, const SceneSelection& scene, const Json& args,
                            const SceneViewCommand& command) {
  std::vector<std::string> names;
  bool focus = true;
  if (args.is_object()) {
    if (auto d = args.find("devices"); d != args.end() && d->is_array())
      for (const Json& e : *d)
        if (e.is_string()) names.push_back(e.get<std::string>());
    // Only an explicit false turns focusing off; a missing or mistyped value leaves it on.
    if (auto f = args.find("focus"); f != args.end() && f->is_boolean() && !f->get<bool>()) focus = false;
  }
  std::vector<std::string> missing, paths;
  for (const Device& d : scene.devices) paths.push_back(d.path());
  for (const std::string& n : names)
    if (std::find(paths.begin(), paths.end(), n) == paths.end()) missing.push_back(n);
  // All names are checked before any command is sent, so one unknown device leaves every view as
  // it was.
  if (!missing.empty()) return cat("三维视图里没有设备 ", joined(missing, "、"), "（有：", joined(paths, "、"), "）");

  std::vector<std::string> phrases;
  for (const std::string& view : scene.views) {
    std::vector<std::string> matched;
    // Names form the outer loop so that the result keeps the caller's order, and the break takes a
    // name once per view even if several items share the path.
    for (const std::string& n : names)
      for (const Device& d : scene.devices)
        if (d.view == view && d.path() == n) {
          matched.push_back(n);
          break;
        }
    // The list is wrapped in an array to travel as one argument. A view without a match gets an
    // empty list, which is how a call with no devices takes the highlight off.
    auto lit = command(body, form, view, "highlight", Json::array({Json(matched)}));
    if (!lit) return lit.error();
    // With focus off the camera stays put only where something matched; a view with no match is
    // still sent an empty focus list.
    if (focus || matched.empty()) {
      auto aimed = command(body, form, view, "focus", Json::array({focus ? Json(matched) : Json::array()}));
      if (!aimed) return aimed.error();
    }
    if (!matched.empty()) phrases.push_back(cat(view, " 里的 ", joined(matched, "、")));
  }
  if (phrases.empty()) return "取消了高亮，镜头回到原来的位置";
  return cat("已经高亮", joined(phrases, "，"), focus ? "，镜头对准了它们" : "");
}

}  // namespace

void run_scene_tool(DesktopBody& body, ToolJob job) {
  if (job.form >= body.forms.size() || !body.forms[job.form].state) {
    job.reply.send("窗体已经关了");
    return;
  }
  const SceneViewCommand command = ai_tool_state(body).scene;
  std::string answer;
  // The command may be empty, but it is then never called: select_views lists no view, so the
  // loops over views do not run and a view asked for by name is an error.
  if (auto scene = select_views(body, job.form, job.args, command); !scene)
    answer = scene.error();
  else if (job.tool == "scene_devices")
    answer = scene_devices(*scene, job.args);
  else if (job.tool == "scene_highlight")
    answer = scene_highlight(body, job.form, *scene, job.args, command);
  else
    answer = cat("未知三维视图 AI 工具 ", job.tool);
  body_request_form_redraw(body, job.form);
  job.reply.send(std::move(answer));
}

}  // namespace vesk_runtime
