// The one path of every Trend sample: the chart's ring, the limit alarms with their on_limit
// event, the historian; and the sampler's tick that reads the series bound to object points.
#include <chrono>
#include <cmath>

#include "vesk-core/equipment/write_gate.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/object_model.h"
#include "vesk-store/historian.h"
#include "vesk-ui/form.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/trend.h"

namespace vesk_runtime {

// The limits are read from the property on every sample, but parsed again only when the
// property's value changed: parsing ten limits costs more than the rest of the sample path.
struct TrendLimitCache {
  std::map<ControlKey, std::pair<Json, std::vector<vesk_ui::TrendLimit>>> by_trend;
};

namespace {

const std::vector<vesk_ui::TrendLimit>& trend_limits(DesktopBody& body, size_t form_index,
                                                     const vesk_ui::FormState& form, const std::string& trend) {
  static const std::vector<vesk_ui::TrendLimit> kNone;
  auto path = vesk_ui::find_control_path(form, trend);
  if (!path || path->empty()) return kNone;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(form, *path);
  const Json* value = vesk_ui::prop_resolved(node, *body.catalogue, "limits");
  if (!value) return kNone;
  ControlServices& services = body_control_services(body);
  if (!services.limit_cache) services.limit_cache = std::make_shared<TrendLimitCache>();
  auto [it, made] = services.limit_cache->by_trend.try_emplace({form_index, trend});
  if (made || it->second.first != *value) it->second = {*value, vesk_ui::trend_limits_from_value(value)};
  return it->second.second;
}

// Times within a series never go back; a NaN on either side gives way to the other.
double adopted_time(const vesk_ui::TrendSeries& series, double time) {
  if (series.samples.empty() || std::isnan(series.samples.back().time)) return time;
  const double last = series.samples.back().time;
  if (std::isnan(time)) return last;
  return std::max(time, last);
}

std::vector<LimitEvent> check_limits(std::map<std::pair<std::string, std::string>, bool>& states,
                                     const std::vector<vesk_ui::TrendLimit>& limits, const std::string& series,
                                     double value) {
  std::vector<LimitEvent> events;
  for (const vesk_ui::TrendLimit& limit : limits) {
    if (!limit.series.empty() && !vesk_pal::ascii_iequals(limit.series, series)) continue;
    // Strict on both sides: a value at the limit is within it, and NaN is within every limit.
    const bool violated = limit.kind == "low" ? value < limit.value : value > limit.value;
    auto [it, inserted] = states.try_emplace({series, limit.name}, violated);
    const bool changed = inserted ? violated : it->second != violated;
    it->second = violated;
    if (changed) events.push_back({series, limit.name, limit.kind, limit.value, value, violated});
  }
  return events;
}

vesk_store::HistorianHandle* body_historian(DesktopBody& body) {
  ControlServices& services = body_control_services(body);
  // A body without a project (tools, tests) keeps no history: there is no .runtime to write to.
  if (!services.historian && !body.project_dir.empty()) {
    vesk_store::HistorianOptions options;
    options.log = [](std::string_view line) { vesk_platform::log_line(line); };
    services.historian =
        std::make_shared<vesk_store::HistorianHandle>(body.project_dir / ".runtime" / "history.db", std::move(options));
  }
  return services.historian.get();
}

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

double trend_limit_alarms(DesktopBody& body, size_t form_index, const std::string& trend, const std::string& series,
                          double time, bool has_value, double value) {
  OpenForm& open = form_at_index(body, form_index);
  if (!open.state) return time;
  vesk_ui::FormState& form = *open.state;
  const std::vector<vesk_ui::TrendLimit>& limits = trend_limits(body, form_index, form, trend);

  double adopted = time;
  std::vector<LimitEvent> events;
  if (vesk_ui::TrendState* chart = vesk_ui::trend_state_get_or_create(form, trend)) {
    vesk_ui::TrendSeries& s = chart->series[vesk_ui::trend_series_find_or_add(*chart, series)];
    adopted = adopted_time(s, time);
    s.samples.push_back({adopted, has_value ? std::optional<double>(value) : std::nullopt});
    while (s.samples.size() > chart->capacity) s.samples.pop_front();
    if (has_value) events = check_limits(body_control_services(body).limit_states[{form_index, trend}], limits,
                                         series, value);
  }

  vesk_store::HistorianHandle* historian = body_historian(body);
  if (historian) {
    vesk_store::HistorianSample sample;
    if (has_value) sample.value = value;
    sample.form = form.name;
    sample.trend = trend;
    sample.series = series;
    sample.time = adopted;
    vesk_store::historian_send(*historian, std::move(sample));
  }
  for (const LimitEvent& e : events) {
    if (historian) {
      vesk_store::historian_send(*historian, vesk_store::HistorianAlarm{vesk_core::utc_now_iso8601(), form.name, trend,
                                                                        e.series, e.limit_name, e.kind,
                                                                        e.raised ? "raised" : "cleared",
                                                                        e.limit_value, e.value});
    }
    if (!e.raised) continue;
    vesk_ui::form_set_object_prop(form, *body.catalogue, trend, "last_limit", e.limit_name);
    vesk_ui::form_set_object_prop(form, *body.catalogue, trend, "last_series", e.series);
    vesk_ui::form_set_object_prop(form, *body.catalogue, trend, "last_value", finite_or_null(e.value));
    Json state = Json::object();
    state["last_limit"] = e.limit_name;
    state["last_series"] = e.series;
    state["last_value"] = finite_or_null(e.value);
    Json message = body_ui_event(form.name, trend, "on_limit");
    message["state"] = std::move(state);
    body_send_script_message(body, message);
  }
  body_request_form_redraw(body, form_index);
  return adopted;
}

void body_trend_sample(DesktopBody& body, size_t form_index, const std::string& trend) {
  // While the debugger holds the scripts the plant picture stands still: no sample is taken. A
  // form that is not on screen takes none either; one shown in a panel of another form is.
  if (body.paused || form_index >= body.forms.size() || !body.forms[form_index].state) return;
  if (!body.forms[form_index].window_slot && !body.embedded_forms.count(form_index)) return;
  vesk_ui::FormState& form = *body.forms[form_index].state;
  vesk_ui::TrendState* chart = vesk_ui::trend_state_get_or_create(form, trend);
  if (!chart) return body_request_form_redraw(body, form_index);

  const auto interval_prop = vesk_ui::form_get_object_prop(form, *body.catalogue, trend, "sample_interval");
  double interval = interval_prop && interval_prop->is_number() ? interval_prop->get<double>() : 1.0;
  if (std::isnan(interval)) interval = 1.0;
  interval = std::max(interval, 0.05);
  const double now = form.trend_now.value_or(vesk_ui::unix_time_secs_f64());

  // The sampler wakes at least every half second; each bound series takes a sample once its
  // newest one is an interval old (within a little scheduling slack), so a series that a script
  // or a history load fed recently waits for its own turn.
  struct Reading {
    std::string series;
    std::optional<double> value;
  };
  std::vector<Reading> readings;
  for (const vesk_ui::TrendSeries& s : chart->series) {
    if (s.source.empty()) continue;
    if (!s.samples.empty() && now - s.samples.back().time < 0.95 * interval) continue;
    const size_t dot = s.source.find('.');
    if (dot == std::string::npos) continue;
    const std::string_view object = vesk_pal::trim_unicode(std::string_view(s.source).substr(0, dot));
    const std::string_view point = vesk_pal::trim_unicode(std::string_view(s.source).substr(dot + 1));
    Reading& r = readings.emplace_back(Reading{s.name, std::nullopt});
    // A series whose point cannot be read now gets a sample without a value: the chart and the
    // history show the gap. The main thread never waits for the model: a busy one is such a gap.
    if (!body.objects || object.empty() || point.empty()) continue;
    std::unique_lock lock(body.objects->mutex, std::try_to_lock);
    if (!lock.owns_lock()) continue;
    auto read = vesk_core::equipment_read_point(body.objects->model, object, point);
    if (!read) continue;
    // A value kept from before the device went away is no reading either.
    const auto quality = vesk_core::equipment_point_quality(body.objects->model, object, point);
    if (quality && *quality != vesk_core::TagQuality::Good) continue;
    if (read->is_number()) r.value = read->get<double>();
    else if (read->is_boolean()) r.value = read->get<bool>() ? 1.0 : 0.0;
  }
  for (const Reading& r : readings)
    trend_limit_alarms(body, form_index, trend, r.series, now, r.value.has_value(), r.value.value_or(0));
  body_request_form_redraw(body, form_index);
}

void body_close_historian(DesktopBody& body) {
  if (!body.control_services || !body.control_services->historian) return;
  body.control_services->historian->close();
}

}  // namespace vesk_runtime
