// The plant controls' frame tick (flow phases, device clocks) and their inspector snapshots,
// both built from the functions the drawing uses so that they describe the drawn frame.
#include <cmath>
#include <cstdio>

#include "../util.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

// Pre-order over the control tree: the order of the form's control list.
template <class F>
void each_control(const ControlNode& node, ControlPath& path, F&& f) {
  // The starting node itself is not visited, only its descendants, each before its own children.
  // One path object is shared by the whole walk: the index pushed here makes it name the child
  // while the callback runs, and the pop after the recursion restores it for the next sibling. A
  // callback that wants to keep the path must copy it.
  for (size_t i = 0; i < node.children.size(); ++i) {
    path.push_back(i);
    f(node.children[i], path);
    each_control(node.children[i], path, f);
    path.pop_back();
  }
}

Json rounded(float v) {
  // lround has no usable result for NaN or infinity, so those become null first. Halves round away
  // from zero: 2.5 gives 3 and -2.5 gives -3.
  if (!std::isfinite(v)) return nullptr;
  return static_cast<int64_t>(std::lround(v));
}

Json number(float v) {
  if (!std::isfinite(v)) return nullptr;
  // Whole values are stored as integers, so a width of 12.0 appears as 12 while 12.5 stays a
  // double. The magnitude bound keeps the cast inside the int64_t range.
  if (v == std::trunc(v) && std::fabs(v) < 1e15f) return static_cast<int64_t>(v);
  return static_cast<double>(v);
}

}  // namespace

std::string argb_text(ArgbColor color) {
  // The text takes ten bytes with its terminator: the dollar sign, eight hex digits and the zero.
  // Opaque red 0xFFFF0000 becomes "$FFFF0000".
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", color);
  return buf;
}

std::vector<std::pair<std::string, Json>> snapshot_pipes(const FormState& form, const Catalog& catalog) {
  // A vector of pairs rather than a JSON object keeps the order of the walk, and two pipes with
  // the same name both stay in the list.
  std::vector<std::pair<std::string, Json>> out;
  ControlPath path;
  each_control(form.root, path, [&](const ControlNode& node, const ControlPath& p) {
    if (node.type_name != "Pipe") return;
    // The route needs the path, not just the node, because bend points are relative to the
    // parent's corner. The style needs only the node.
    const PipeRoute route = pipe_route_points(form, catalog, p);
    const PipeDrawStyle s = pipe_style_resolve(form, catalog, node);
    Json points = Json::array();
    for (const vesk_render::Point& pt : route.points) points.push_back(Json::array({rounded(pt.x), rounded(pt.y)}));
    out.emplace_back(node.name, Json{{"route", std::move(points)},
                                     {"broken", Json::array({route.start_broken, route.end_broken})},
                                     {"flow", s.flowing},
                                     {"phase", number(pipe_flow_offset(form, node.name))},
                                     {"color", argb_text(s.color)},
                                     {"width", number(s.width)}});
  });
  return out;
}

std::vector<std::pair<std::string, Json>> snapshot_devices(const FormState& form, const Catalog& catalog) {
  std::vector<std::pair<std::string, Json>> out;
  ControlPath path;
  each_control(form.root, path, [&](const ControlNode& node, const ControlPath& p) {
    if (node.type_name != "Device") return;
    std::string state = prop_text(node, "state");
    // The appearance lookup gets the state text as written, even when it is empty. The "stopped"
    // fallback is applied only to the reported text further down.
    const DeviceAppearance look = device_state_appearance(state, prop_own(node, "states"));
    const auto [lit, frame] = device_anim_frame(form, node, look);
    const ChildRect r = device_image_rect(form, catalog, node, control_rect_at_path(form, catalog, p));
    Json ports = Json::object();
    // If the property is missing or is not an array, the snapshot still carries "ports", as an
    // empty object.
    if (const Json* list = prop_resolved(node, catalog, "ports"); list && list->is_array())
      for (const Json& e : *list) {
        // Entries that are not objects or have no name are passed over, since the name is the key
        // of the output.
        if (!e.is_object() || !e.contains("name")) continue;
        const std::string name = json_member_text(e, "name");
        // A port whose position cannot be found is left out instead of being reported as null. If
        // two entries share a name, the later one overwrites the earlier.
        if (auto pt = device_port_point(form, catalog, p, name))
          ports[name] = Json::array({rounded(pt->x), rounded(pt->y)});
      }
    out.emplace_back(node.name,
                     Json{{"state", state.empty() ? std::string("stopped") : state},
                          {"effect", look.effect},
                          {"color", argb_text(look.color)},
                          {"blink_on", lit},
                          {"frame", frame},
                          {"ticking", device_needs_tick(form, catalog, node)},
                          {"image_rect", Json::array({rounded(r.left), rounded(r.top), rounded(r.width), rounded(r.height)})},
                          {"ports", std::move(ports)}});
  });
  return out;
}

}  // namespace vesk_ui

namespace vesk_ui {

namespace {

// Unlike number(), this keeps a whole value as a double, so axis bounds and times do not change
// JSON type from one snapshot to the next.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

std::vector<std::pair<std::string, Json>> snapshot_trends(const FormState& form, const Catalog&) {
  std::vector<std::pair<std::string, Json>> out;
  ControlPath path;
  each_control(form.root, path, [&](const ControlNode& node, const ControlPath&) {
    if (node.type_name != "Trend") return;
    // Runtime state is looked up by control name. A Trend with no state entry yet is missing from
    // the result altogether, so a reader cannot expect one item per Trend control.
    auto it = form.trend_states.find(node.name);
    if (it == form.trend_states.end()) return;
    const TrendState& s = it->second;
    Json series = Json::object();
    for (const TrendSeries& t : s.series) {
      // The pair holds the begin and end of the history part of the samples, and their difference
      // is reported as "history". "points" counts all samples, including that part.
      const auto [hb, he] = trend_history_prefix(t);
      series[t.name] = {{"visible", t.visible},      {"color", argb_text(t.color)},
                        {"unit", t.unit},            {"points", t.samples.size()},
                        {"history", he - hb},        {"style", t.style}};
    }
    // Paused and zoomed are not stored flags: they follow from whether view_end and zoom_span hold
    // a value.
    Json o = {{"mode", trend_mode_text(node)},
              {"paused", s.view_end.has_value()},
              {"zoomed", s.zoom_span.has_value()},
              {"loading", s.loading},
              {"history_from", s.history_from ? finite_or_null(*s.history_from) : Json(nullptr)},
              {"series", std::move(series)}};
    // The geometry keys exist only once a layout has been recorded. Before that, "start",
    // "groups", "legend" and the rest are absent, not null, so readers must test for them.
    if (const auto& r = s.last_layout) {
      o["start"] = finite_or_null(r->start);
      o["end"] = finite_or_null(r->end);
      o["span"] = finite_or_null(r->end - r->start);
      o["plot"] = {r->plot_left, r->plot_top, r->plot_width, r->plot_height};
      o["lanes"] = r->lanes;
      Json groups = Json::array();
      for (const TrendGroup& g : r->groups) {
        Json names = Json::array();
        // The group stores indexes into s.series, and operator[] does not check them. The recorded
        // layout must therefore belong to the present series list; code that removes or reorders
        // series has to keep the two in step.
        for (size_t i : g.series) names.push_back(s.series[i].name);
        // Lane mode takes precedence in "side": with lanes on, a group reports "lane" even if
        // right_axis is set.
        groups.push_back({{"unit", g.unit},
                          {"side", r->lanes ? "lane" : g.right_axis ? "right" : "left"},
                          {"rect", {g.x, g.y, g.width, g.height}},
                          {"lo", finite_or_null(g.lo)},
                          {"hi", finite_or_null(g.hi)},
                          {"series", std::move(names)}});
      }
      o["groups"] = std::move(groups);
      Json legend = Json::object();
      for (const TrendLegendChip& c : r->legend) legend[c.series] = {c.x, c.y, c.width, c.height};
      o["legend"] = std::move(legend);
      // The chip's height is the constant 18, not a layout field, so it has to change together
      // with the height used for drawing.
      o["chip"] = r->chip_drawn ? Json{r->chip_x, r->chip_y, r->chip_width, 18} : Json(nullptr);
      o["readout"] = r->readout;
    }
    out.emplace_back(node.name, std::move(o));
  });
  return out;
}

}  // namespace vesk_ui
