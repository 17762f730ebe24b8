// The Trend methods scripts call: add, add_points, clear, pause, resume and show_range.
#include <chrono>
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-runtime/control_services.h"
#include "vesk-ui/form.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/trend.h"

namespace vesk_runtime {

namespace {

constexpr std::string_view kAddUsage = "Trend.add(系列名, 值, 时间=None) 或 Trend.add(值, 时间=None)：参数无效";
constexpr double kLongestRange = 31536000;  // 365 days

// Seconds since 1970 with the fraction the system clock gives; a form whose Trend clock is
// fixed (tools, tests) answers that.
double trend_now(const vesk_ui::FormState& form) {
  if (form.trend_now) return *form.trend_now;
  // The clock is read in ticks of 100 ns and divided back into seconds: 15000000 ticks are 1.5 s.
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<double>(ticks.count()) / 1e7;
}

// Gives null for an argument that was not passed, which the readers below treat like a value they
// cannot use.
const Json* arg(const Json& args, size_t i) { return i < args.size() ? &args[i] : nullptr; }

// Anything but text in first place gives an empty name, which trend_clear takes to mean all
// series.
std::string series_text(const Json& args) {
  const Json* first = arg(args, 0);
  return first && first->is_string() ? first->get<std::string>() : std::string();
}

// JSON has no NaN or infinity, so such a time is sent as null.
Json time_value(double t) { return std::isfinite(t) ? Json(t) : Json(nullptr); }

ControlCallOutcome reply_ok(const Json& id, Json value) {
  return ControlCallOutcome::replied(call_reply_ok(id, std::move(value)));
}
ControlCallOutcome reply_error(const Json& id, std::string text) {
  return ControlCallOutcome::replied(call_reply_error(id, std::move(text)));
}

// Accepts two forms, told apart by the type of the first argument: add(21.5) draws on the series
// "Value", and add("temp", 21.5) names its own.
ControlCallOutcome trend_add(DesktopBody& body, size_t form_index, const std::string& trend, const Json& args,
                             const Json& id) {
  const vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  const Json* first = arg(args, 0);
  std::string series;
  std::optional<double> value, time;
  // A boolean is not a JSON number, so add(True) ends in the usage error, although add("pump",
  // True) plots 1.
  if (first && first->is_number()) {
    series = "Value";
    value = first->get<double>();
    // A missing time, or one that is not a number, leaves this empty and the current time is used
    // below.
    time = json_value_number_or_bool(arg(args, 1));
  } else if (first && first->is_string() && !first->get_ref<const std::string&>().empty()) {
    // An empty name never gets here; the condition above sends it to the usage error.
    series = first->get<std::string>();
    value = json_value_number_or_bool(arg(args, 1));
    // No value (or None) is a gap in the line; a value that is no number would be a gap too,
    // and a time stamp returned for it would hide that nothing was drawn.
    if (const Json* given = arg(args, 1); !value && given && !given->is_null())
      return reply_error(id, vesk_pal::cat("Trend.add：", series, " 的值要是数字，收到 ",
                                           given->dump(-1, ' ', false, Json::error_handler_t::replace),
                                           "（文字先用 float(…) 转成数字）"));
    time = json_value_number_or_bool(arg(args, 2));
  } else {
    return reply_error(id, std::string(kAddUsage));
  }
  // The reply carries the time that trend_limit_alarms returns, which need not be the one passed
  // in. A gap is passed as "no value" with 0 as a filler.
  const double t = trend_limit_alarms(body, form_index, trend, series, time ? *time : trend_now(form),
                                      value.has_value(), value.value_or(0));
  return reply_ok(id, time_value(t));
}

// Adds a list of values to one series, each through the same limit check as a single add, and
// replies with null instead of the times.
ControlCallOutcome trend_add_points(DesktopBody& body, size_t form_index, const std::string& trend,
                                    const Json& args, const Json& id) {
  static const Json kNone = Json::array();
  const Json* v = arg(args, 1);
  // Values that are not a list count as an empty one: nothing is added and the call still
  // succeeds.
  const Json& values = v && v->is_array() ? *v : kNone;
  const Json* t = arg(args, 2);
  const Json* times = t && t->is_array() ? t : nullptr;
  // The counts are compared before the loop, so a mismatch adds no points at all.
  if (times && times->size() != values.size()) return reply_error(id, "add_points：时间和值的个数要一样");
  const std::string series = series_text(args);
  // Read once for the whole call, so all points without a usable time share the same stamp.
  const double now = trend_now(*form_at_index(body, form_index).state);
  for (size_t i = 0; i < values.size(); ++i) {
    const double time = times ? json_value_number_or_bool(&(*times)[i]).value_or(now) : now;
    // Unlike add, an entry that is not a number is not refused here but becomes a gap in the line.
    const std::optional<double> value = json_value_number_or_bool(&values[i]);
    trend_limit_alarms(body, form_index, trend, series, time, value.has_value(), value.value_or(0));
  }
  return reply_ok(id, nullptr);
}

// Empties one series, or every series when no name is given. A name that matches nothing still
// gets a successful reply.
ControlCallOutcome trend_clear(DesktopBody& body, size_t form_index, const std::string& trend, const Json& args,
                               const Json& id) {
  vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  const std::string series = series_text(args);
  if (vesk_ui::TrendState* chart = vesk_ui::trend_state_get_or_create(form, trend)) {
    for (vesk_ui::TrendSeries& s : chart->series) {
      if (!series.empty() && s.name != series) continue;
      // Both stores of points are emptied, but the series itself stays in the chart.
      s.samples.clear();
      s.history.clear();
    }
    // The remembered limit states go with the points; otherwise the next point would be judged
    // against a state left by data that is no longer there. The key of each entry begins with the
    // series name, which is what the filter compares.
    auto& states = body_control_services(body).limit_states;
    if (auto it = states.find({form_index, trend}); it != states.end()) {
      std::erase_if(it->second, [&](const auto& entry) { return series.empty() || entry.first.first == series; });
    }
  }
  body_request_form_redraw(body, form_index);
  return reply_ok(id, nullptr);
}

// Serves both pause and resume. The chart state is fetched or created before "paused" is set, so
// it exists by the time the property changes.
ControlCallOutcome trend_pause(DesktopBody& body, size_t form_index, const std::string& trend, bool paused,
                               const Json& id) {
  vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  vesk_ui::trend_state_get_or_create(form, trend);
  vesk_ui::form_set_object_prop(form, *body.catalogue, trend, "paused", paused);
  body_request_form_redraw(body, form_index);
  return reply_ok(id, nullptr);
}

// Shows a fixed stretch of time and pauses the chart, so that new points do not move the window
// on.
ControlCallOutcome trend_show_range(DesktopBody& body, size_t form_index, const std::string& trend,
                                    const Json& args, const Json& id) {
  const auto start = json_value_number_or_bool(arg(args, 0));
  const auto end = json_value_number_or_bool(arg(args, 1));
  if (!start || !end) return reply_error(id, "Trend.show_range(开始, 结束)：开始和结束是 time.time() 那样的秒数");
  // Equal times are refused as well, since they leave no range to show. NaN needs the explicit
  // test because every ordered comparison with it is false.
  if (!std::isfinite(*start) || !std::isfinite(*end) || *start >= *end) {
    return reply_error(id, "show_range：结束要晚于开始，收到 " + vesk_pal::double_to_text(*start) + " 到 " +
                               vesk_pal::double_to_text(*end));
  }
  vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  auto path = vesk_ui::find_control_path(form, trend);
  // The path is needed again below to set the property, so a missing control is reported before
  // any chart state is created.
  if (!path) return reply_error(id, "没有 " + trend);
  vesk_ui::TrendState* chart = vesk_ui::trend_state_get_or_create(form, trend);
  if (!chart) return reply_error(id, trend + " 不是趋势图");
  chart->view_end = *end;
  // The end stays as given and the span is held between 1 s and 365 days: 999.75 to 1000 gets a
  // span of 1 s, and a two-year range is cut to 365 days.
  chart->zoom_span = std::clamp(*end - *start, 1.0, kLongestRange);
  // Straight into the property map: the pause hook would pin the window where it ends now.
  vesk_ui::control_at_path_mut(form, *path).props["paused"] = true;
  body_request_form_redraw(body, form_index);
  return reply_ok(id, nullptr);
}

}  // namespace

// Arguments arrive here as an array, because control_method_call has replaced anything else. Each
// method sends its own reply, and an unknown name is answered with an error.
ControlCallOutcome trend_method(DesktopBody& body, size_t form_index, const std::string& object,
                                const std::string& method, const Json& args, const Json& id) {
  if (method == "add") return trend_add(body, form_index, object, args, id);
  if (method == "add_points") return trend_add_points(body, form_index, object, args, id);
  if (method == "clear") return trend_clear(body, form_index, object, args, id);
  if (method == "pause" || method == "resume") return trend_pause(body, form_index, object, method == "pause", id);
  if (method == "show_range") return trend_show_range(body, form_index, object, args, id);
  return reply_error(id, "Trend 没有方法 " + method);
}

}  // namespace vesk_runtime
