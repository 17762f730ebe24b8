// The one checked entry for property writes while a project runs or is designed: form layers
// and every control's layer_name, the parameters a 3D scene declares for its parts, and for a
// Region its checker, the geometry conversion when it is bound, unbound or its picture changed
// size, and the restart of its effect. Every check runs before anything is stored.
#include <algorithm>
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/scene3d.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/model.h"

namespace vesk_ui {

using vesk_pal::fail;
using vesk_render::Point;

bool layer_list_contains(const std::vector<FormLayer>& layers, std::string_view name) {
  for (const FormLayer& l : layers)
    if (l.name == name) return true;
  return false;
}

// Walks the subtree parent first and returns the message for the first control whose layer_name is
// not in the list. A control without a layer_name, or with one that is not a string, passes.
std::optional<std::string> check_layer_names(const ControlNode& subtree, const std::vector<FormLayer>& layers) {
  if (auto it = subtree.props.find("layer_name"); it != subtree.props.end() && it->second.is_string() &&
                                                  !layer_list_contains(layers, it->second.get<std::string>()))
    return subtree.name + " 引用了未知图层：" + it->second.get<std::string>();
  for (const ControlNode& child : subtree.children)
    if (auto message = check_layer_names(child, layers)) return message;
  return std::nullopt;
}

namespace {

// The keys every scene object takes whatever its device declares.
constexpr std::string_view kObjectProps[] = {"position", "rotation", "scale",   "yaw",     "visible", "pickable",
                                             "tag",      "public",   "dimensions", "on",   "beside",  "align",
                                             "snap",     "follow",   "on_plan", "source",  "object"};

// The bound is narrowed to float before printing, so the message shows the short float form and
// not the digits of the double.
std::string bound_text(std::optional<double> bound, const char* missing) {
  return bound ? shortest_f32_text(static_cast<float>(*bound)) : std::string(missing);
}

}  // namespace

// Returns a message when the write must be refused. An empty result means either that the value
// fits or that there is nothing to check it against: no such control, no compiled scene that
// declares it, or a key common to scene objects.
std::optional<std::string> check_scene_part_prop(const FormState& form, const Catalog& catalog,
                                                 std::string_view control, std::string_view key,
                                                 const Json& value) {
  auto path = find_control_path(form, control);
  if (!path) return std::nullopt;
  const ControlNode& node = control_at_path(form, *path);
  const vesk3d::NodeKind kind = node.type_name == "Part" ? vesk3d::NodeKind::Part : vesk3d::NodeKind::Device3D;
  // The scene that declares the device; the compiled scene is kept alive while it is read.
  SharedCompiledScene scene;
  const vesk3d::SceneDevice* device = nullptr;
  // Depth-first search with an explicit stack. A Scene3D is compiled and asked for the control by
  // name, and its children are not walked; the loop stops at the first scene that knows the
  // control.
  std::vector<const ControlNode*> pending{&form.root};
  while (!pending.empty() && !device) {
    const ControlNode* n = pending.back();
    pending.pop_back();
    if (n->type_name == "Scene3D") {
      // Assigning here may release the scene of the previous round, which is fine because device
      // is still null then: the loop ends as soon as it points into a scene.
      scene = build_scene3d(form, catalog, *n);
      if (scene) device = vesk3d::scene_find_device(scene->devices, control);
      continue;
    }
    for (const ControlNode& child : n->children) pending.push_back(&child);
  }
  if (!device) return std::nullopt;

  // The key is folded to its canonical name before both lookups, while the messages below quote
  // the key as the caller wrote it.
  const std::string canonical = vesk3d::canonical_prop_name(kind, key);
  if (std::find(std::begin(kObjectProps), std::end(kObjectProps), canonical) != std::end(kObjectProps))
    return std::nullopt;
  const vesk3d::ParamDecl* decl = nullptr;
  // Parameters are searched before states and the first match is kept, so a name declared in both
  // takes its type and range from the parameter.
  for (const auto* decls : {&device->params, &device->states})
    for (const vesk3d::ParamDecl& p : *decls)
      if (!decl && p.name == canonical) decl = &p;
  const std::string name(control);
  if (!decl) {
    std::vector<std::string> candidates;
    for (const auto* decls : {&device->params, &device->states})
      for (const vesk3d::ParamDecl& p : *decls) candidates.push_back(p.name);
    candidates.insert(candidates.end(), std::begin(kObjectProps), std::end(kObjectProps));
    candidates.emplace_back("states");
    candidates.emplace_back("effect");
    // The hint stays empty when no candidate is close enough, and the message then just says that
    // the property does not exist.
    std::string hint;
    if (auto nearest = vesk3d::closest_name(key, candidates)) hint = "；是不是 " + *nearest + "？";
    return name + " 没有属性 " + std::string(key) + hint;
  }
  const auto converted = param_value_from_json(value, decl->type);
  if (!converted)
    return name + "." + std::string(key) + " 要写成" + vesk3d::param_type_name(decl->type) +
           "，得到 " + value.dump();
  // The range applies to values that convert to a number; other kinds have passed once their type
  // fits.
  if (converted->kind() == vesk3d::ExprKind::Number) {
    const double v = converted->as_number_unchecked();
    // Written as a negated comparison so that NaN fails as well. With min 0 and max 100, a value
    // of 120 is refused and the message ends in "[0, 100]"; a missing bound prints as infinity.
    if ((decl->min && !(v >= *decl->min)) || (decl->max && !(v <= *decl->max)))
      return name + "." + std::string(key) + " 的值 " + value.dump() + " 超出范围 [" + bound_text(decl->min, "-∞") +
             ", " + bound_text(decl->max, "∞") + "]";
  }
  return std::nullopt;
}

namespace {

// Builds a separate list and leaves the form alone, so a failure at a late entry changes nothing.
// The current layer is not part of the JSON; control_apply_props settles it when it stores the
// list.
vesk_pal::Result<FormLayers> parse_layer_list(const Json& value) {
  if (!value.is_array()) return fail("Form.layers 必须是图层列表");
  FormLayers out;
  for (size_t i = 0; i < value.size(); ++i) {
    const Json& e = value[i];
    const std::string at = "Form.layers[" + std::to_string(i) + "]";
    if (!e.is_object()) return fail(at + " 必须是对象");
    // Unknown fields are refused before required ones are looked up, so a misspelt "visibel" is
    // reported as a field that is not allowed and not as a missing "visible".
    for (const auto& [k, v] : e.items())
      if (k != "name" && k != "visible" && k != "locked") return fail(at + " 只允许 name、visible、locked 字段");
    auto name = e.find("name");
    if (name == e.end() || !name->is_string()) return fail(at + ".name 必须是字符串");
    auto visible = e.find("visible");
    if (visible == e.end() || !visible->is_boolean()) return fail(at + ".visible 必须是布尔值");
    auto locked = e.find("locked");
    if (locked == e.end() || !locked->is_boolean()) return fail(at + ".locked 必须是布尔值");
    out.layers.push_back({name->get<std::string>(), visible->get<bool>(), locked->get<bool>()});
  }
  VESK_TRY(validate_form_layers(out));
  return out;
}

double number_or(const PropMap& m, std::string_view key, double fallback) {
  auto it = m.find(key);
  return it != m.end() && it->second.is_number() ? it->second.get<double>() : fallback;
}

std::vector<Point> scaled(std::vector<Point> points, float sx, float sy) {
  for (Point& p : points) p = {p.x * sx, p.y * sy};
  return points;
}

// Converts the Region's geometry into M when its picture binding changes or must be renewed; true
// when it did.
vesk_pal::Result<bool> adjust_registration(const FormState& form, const Catalog& catalog, const ControlPath& path,
                                     const PropMap& props, PropMap& m) {
  // Here props is what the caller asked for and m is its validated form, which this function
  // extends. Nothing is written to the form; apply_region stores m later.
  const ControlNode& n = control_at_path(form, path);
  const std::string old_name = prop_text(n, "target_image");
  std::string new_name = old_name;
  if (auto it = m.find("target_image"); it != m.end() && it->second.is_string()) new_name = it->second.get<std::string>();
  const Size rs = control_effective_size(n, catalog);
  // A value the caller gave explicitly wins over the converted one.
  auto put_unset = [&](const char* key, double v) {
    if (!props.count(key)) m.insert_or_assign(key, v);
  };
  const std::string path_text = prop_text(n, "path");

  if (new_name != old_name) {
    // The rectangle is taken under the old binding, before anything is stored, so that the region
    // can keep its place on screen while its numbers change units.
    const ChildRect old = region_rect(form, catalog, path);
    ChildRect frame;
    float W = 0, H = 0;
    std::string size_text;
    // A bound region is measured in the picture's natural pixels inside the picture's displayed
    // frame. An unbound one is measured in the parent's own units, where W and H equal the frame
    // and the scale is 1.
    if (!new_name.empty()) {
      auto base = resolve_base_image(form, catalog, path, new_name);
      if (!base) return fail(base.error());
      frame = base->display;
      W = base->natural_width;
      H = base->natural_height;
      size_text = region_size_text(W, H);
    } else {
      ControlPath parent(path.begin(), path.end() - 1);
      frame = control_rect_at_path(form, catalog, parent);
      W = frame.width;
      H = frame.height;
    }
    // The negated test also catches NaN, which a plain "<= 0" would let through.
    if (!(old.width > 0) || !(old.height > 0)) return fail("旧底图关联已失效，请撤销删除或恢复底图后重新配准");
    float ox = 0, oy = 0, ow = 0, oh = 0;
    // The offset by which the layout moves or stretches the control away from its stored numbers.
    // With the parent at 10, a stored left of 40 and a laid-out left of 60, ox is 10; it is
    // subtracted below so that the layout does not add it twice.
    if (new_name.empty()) {
      const ChildRect layout = control_abs_rect(form, catalog, path);
      ox = layout.left - frame.left - prop_number(n, catalog, "left");
      oy = layout.top - frame.top - prop_number(n, catalog, "top");
      ow = layout.width - rs.width;
      oh = layout.height - rs.height;
    }
    // From screen to target units: a region 100 wide over a picture shown 400 wide with a natural
    // width of 1600 gets 100 * 1600 / 400 = 400.
    const float nh = old.height * H / frame.height - oh;
    const float nw = old.width * W / frame.width - ow;
    if (!(nh > 0) || !(nw > 0)) return fail("当前锚点与底图外框不兼容，请先调整锚点再解绑");
    const float nl = (old.left - frame.left) * W / frame.width - ox;
    const float nt = (old.top - frame.top) * H / frame.height - oy;
    put_unset("left", nl);
    put_unset("top", nt);
    put_unset("width", nw);
    put_unset("height", nh);
    if (!props.count("path")) {
      if (!path_text.empty()) {
        auto points = parse_point_list(path_text);
        if (!points) return fail(points.error());
        // The outline follows the final size, so a width or height supplied by the caller counts
        // here too. If the size goes from 200 to 400, the x coordinates double.
        const float w2 = static_cast<float>(number_or(m, "width", nw)), h2 = static_cast<float>(number_or(m, "height", nh));
        m.insert_or_assign("path", format_point_list(scaled(std::move(*points), w2 / rs.width, h2 / rs.height)));
      } else {
        // With no stored outline there is nothing to convert, and an entry in m that the caller
        // did not ask for is dropped.
        m.erase("path");
      }
    }
    // After unbinding size_text is empty, which clears the stored registration size.
    m.insert_or_assign("reference_size", size_text);
    return true;
  }
  if (new_name.empty()) return false;
  auto base = resolve_base_image(form, catalog, path, new_name);
  if (!base) return fail(base.error());
  const std::string current = region_size_text(base->natural_width, base->natural_height);
  if (current == prop_text(n, "reference_size")) return false;
  // The binding is unchanged but the picture has another size than the one registered. The
  // conversion runs when the caller writes target_image again, even with the same name; other
  // writes to the region fail until then.
  if (!props.count("target_image")) return fail("底图尺寸已改变，需要重新配准");
  auto stored = parse_point_list(prop_text(n, "reference_size"));
  if (!stored) return fail(stored.error());
  if (stored->empty()) return fail("缺少原始配准尺寸，无法自动重新配准");
  // reference_size is read as a point list whose first point holds width and height.
  const Point w0 = stored->front();
  if (!(w0.x > 0) || !(w0.y > 0)) return fail("原始配准尺寸非法");
  // Going from 800 x 600 to 1600 x 1200 makes both factors 2, so a left of 50 becomes 100 and a
  // width of 120 becomes 240.
  const float sx = base->natural_width / w0.x, sy = base->natural_height / w0.y;
  put_unset("left", sx * prop_number(n, catalog, "left"));
  put_unset("top", sy * prop_number(n, catalog, "top"));
  put_unset("width", sx * rs.width);
  put_unset("height", sy * rs.height);
  if (!props.count("path") && !path_text.empty()) {
    auto points = parse_point_list(path_text);
    if (!points) return fail(points.error());
    m.insert_or_assign("path", format_point_list(scaled(std::move(*points), sx, sy)));
  }
  m.insert_or_assign("reference_size", current);
  return true;
}

// Reads the effect settings the region has now; with m given, values of the right type in m
// replace them, which yields the settings after the write.
RegionEffectProps effect_props(const ControlNode& n, const Catalog& catalog, const PropMap* m) {
  RegionEffectProps p;
  p.effect = prop_text_or_default(n, catalog, "effect");
  p.period = prop_number(n, catalog, "period");
  p.intensity = prop_number(n, catalog, "intensity");
  if (!m) return p;
  if (auto it = m->find("effect"); it != m->end() && it->second.is_string()) p.effect = it->second.get<std::string>();
  p.period = number_or(*m, "period", p.period);
  p.intensity = number_or(*m, "intensity", p.intensity);
  return p;
}

vesk_pal::Status apply_region(FormState& form, const Catalog& catalog, const ControlPath& path,
                              const PropMap& props) {
  const ControlNode& n = control_at_path(form, path);
  auto first = validate_region_props(catalog, n, props);
  if (!first) return fail(first.error());
  PropMap m = std::move(*first);
  auto adjusted = adjust_registration(form, catalog, path, props, m);
  if (!adjusted) return fail(adjusted.error());
  // What the conversion wrote is checked again; the registration size is written here, not by the
  // caller, so the checker sees the rest.
  if (*adjusted) {
    PropMap checked_part = m;
    checked_part.erase("reference_size");
    auto second = validate_region_props(catalog, n, checked_part);
    if (!second) return fail(second.error());
    // The second result replaces the first key by key. reference_size was removed from the copy
    // alone, so m still carries it to the store below.
    for (auto& [k, v] : *second) m.insert_or_assign(k, std::move(v));
  }
  // Both sets are computed before the properties are stored, because "before" is read from the
  // node itself.
  const RegionEffectProps before = effect_props(n, catalog, nullptr), after = effect_props(n, catalog, &m);
  region_effect_state_put(form, n.name, before, after);
  ControlNode& node = control_at_path_mut(form, path);
  for (auto& [k, v] : m) node.props.insert_or_assign(k, std::move(v));
  // The caches are dropped after the new properties are in place, and the generation counter then
  // moves on to mark the change.
  region_caches_forget(form, node.name);
  ++form.props_generation;
  return {};
}

}  // namespace

vesk_pal::Status control_apply_props(FormState& form, const Catalog& catalog, std::string_view name,
                                     const PropMap& props) {
  auto path = find_control_path(form, name);
  if (!path) return fail("没有组件 " + std::string(name));
  // An empty path stands for the form itself, which decides whether "layers" or "layer_name" gets
  // its special check.
  const bool is_form = path->empty();
  const ControlNode& target = control_at_path(form, *path);
  std::optional<FormLayers> new_layers;
  for (const auto& [key, value] : props) {
    if (is_form && key == "layers") {
      auto parsed = parse_layer_list(value);
      if (!parsed) return fail(parsed.error());
      new_layers = std::move(*parsed);
    } else if (!is_form && key == "layer_name") {
      if (!value.is_string()) return fail("layer_name 必须是字符串");
      if (!form.layers) return fail("控件 layer_name 需要 Form.layers 图层列表");
      if (!layer_list_contains(form.layers->layers, value.get<std::string>()))
        return fail("未知图层：" + value.get<std::string>());
    }
  }
  // A new list must still contain the layers its controls refer to, so removing or renaming a
  // layer that is in use is refused here.
  if (new_layers)
    for (const ControlNode& child : form.root.children)
      if (auto message = check_layer_names(child, new_layers->layers)) return fail(*message);
  // The whole map is checked before the loop that writes, so one bad value does not leave the
  // earlier ones applied.
  if (target.type_name == "Part" || target.type_name == "Device3D")
    for (const auto& [key, value] : props)
      if (auto message = check_scene_part_prop(form, catalog, name, key, value)) return fail(*message);
  // A Region takes the whole map at once, since its geometry, picture and outline have to be
  // converted together.
  if (target.type_name == "Region") return apply_region(form, catalog, *path, props);
  for (const auto& [key, value] : props) set_control_property(form, catalog, name, key, value);
  if (new_layers) {
    // The parsed list has no current layer of its own. The form's present choice is carried over,
    // and the default name takes its place if the new list no longer contains it.
    if (form.layers) new_layers->current_layer = form.layers->current_layer;
    if (!layer_list_contains(new_layers->layers, new_layers->current_layer))
      new_layers->current_layer = std::string(kDefaultLayerName);
    form.layers = std::move(*new_layers);
  }
  return {};
}

}  // namespace vesk_ui
