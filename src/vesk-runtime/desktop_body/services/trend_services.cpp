// The Trend services of a shown form: one sampler thread per Trend pacing its TrendSample
// events, and the check after each frame that asks the history loader for samples older than
// what a paused or history Trend holds.
#include <algorithm>
#include <cmath>
#include <thread>

#include "vesk-runtime/body_services.h"
#include "vesk-runtime/form_services.h"
#include "vesk-ui/form.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

std::chrono::microseconds trend_sampler_period(const Json* sample_interval) {
  double seconds = 1.0;
  if (sample_interval && sample_interval->is_number()) seconds = static_cast<float>(sample_interval->get<double>());
  if (std::isnan(seconds)) seconds = 1.0;
  seconds = std::clamp(seconds, 0.05, 3600.0);
  // The event handler decides from the Trend's own settings what a tick records; a long interval
  // still wakes it every half second.
  seconds = std::min(seconds, 0.5);
  return std::chrono::microseconds(static_cast<int64_t>(std::llround(seconds * 1e6)));
}

void trend_sampler_loop(std::string trend, size_t form, std::chrono::microseconds period, StopFlag stop,
                        BodyEventProxy proxy) {
  while (!stop->load()) {
    if (!sleep_until_deadline(BodyClock::now() + period, stop) || stop->load()) return;
    if (body_event_proxy_send(proxy, body_event::TrendSample{trend, form})) return;
  }
}

void body_start_trend_samplers(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  for (const auto& [name, type] : vesk_ui::form_list_controls(state)) {
    if (type != "Trend") continue;
    ControlKey key{form, name};
    if (body.trend_samplers.count(key)) continue;
    vesk_ui::trend_state_get_or_create(state, name);
    const auto interval = vesk_ui::form_get_object_prop(state, *body.catalogue, name, "sample_interval");
    const auto period = trend_sampler_period(interval ? &*interval : nullptr);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    body.trend_samplers.emplace(key, stop);
    std::thread(trend_sampler_loop, name, form, period, stop, body.proxy.clone()).detach();
  }
}

void body_stop_trend_samplers(DesktopBody& body, size_t form) {
  for (auto it = body.trend_samplers.begin(); it != body.trend_samplers.end();) {
    if (it->first.first != form) {
      ++it;
      continue;
    }
    it->second->store(true);
    it = body.trend_samplers.erase(it);
  }
}

std::vector<TrendHistoryNeed> trend_history_needs(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                                                  double now) {
  std::vector<TrendHistoryNeed> needs;
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (type != "Trend") continue;
    auto path = vesk_ui::find_control_path(form, name);
    if (!path) continue;
    const auto [mode, span] = vesk_ui::trend_view_settings(form, catalog, *path);
    auto found = form.trend_states.find(name);
    if (found == form.trend_states.end() || found->second.history_requested) continue;
    vesk_ui::TrendState& chart = found->second;
    if (!chart.view_end && mode != "history") continue;
    const auto [start, end] = vesk_ui::trend_time_window(chart, mode, span, now);
    std::optional<double> oldest = chart.history_from;
    if (!oldest)
      for (const vesk_ui::TrendSeries& s : chart.series) {
        const vesk_ui::TrendSample* first = !s.history.empty()   ? &s.history.front()
                                            : !s.samples.empty() ? &s.samples.front()
                                                                 : nullptr;
        if (first && !std::isnan(first->time)) oldest = oldest ? std::min(*oldest, first->time) : first->time;
      }
    const double to = oldest.value_or(now);
    if (!(start < to)) continue;
    chart.history_requested = true;
    chart.loading = true;
    // One more window length into the past than the view shows.
    needs.push_back({name, start - (end - start), to});
  }
  return needs;
}

void body_trend_history_check(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  if (state.trend_states.empty()) return;
  const double now = state.trend_now.value_or(vesk_ui::unix_time_secs_f64());
  std::vector<TrendHistoryNeed> needs = trend_history_needs(state, *body.catalogue, now);
  if (needs.empty()) return;
  const std::filesystem::path database = body.project_dir / ".runtime" / "history.db";
  for (TrendHistoryNeed& need : needs) {
    TrendHistoryRequest request{database, state.name, std::move(need.trend), need.from, need.to, form};
    (void)body_workers(body).submit([request = std::move(request), proxy = body.proxy.clone()]() mutable {
      trend_history_job(std::move(request), std::move(proxy));
    });
  }
}

}  // namespace vesk_runtime
