// Loading a Trend chart's stored history off the main thread and merging it in front of what
// the chart holds.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "vesk-runtime/body_services.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/form.h"

namespace vesk_runtime {

namespace {

std::optional<double> number_of(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

}  // namespace

TrendHistoryResult trend_history_load(const TrendHistoryRequest& request) {
  TrendHistoryResult out{request.form_name, request.trend, {}, request.form, request.t0};
  // The job reads what the historian wrote; it never makes a database of its own.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(request.database, ec)) return out;
  vesk_store::SqlStore store(request.database, true);
  const Json names_params[] = {Json(request.form_name), Json(request.trend)};
  auto names = vesk_store::query_json_rows(store, "select distinct series from samples where form = ?1 and trend = ?2",
                                           names_params);
  if (!names) return out;
  double loaded_from = request.t0;
  for (const Json& row : *names) {
    const Json name = row.is_object() && row.contains("series") ? row["series"] : Json();
    const Json params[] = {Json(request.form_name), Json(request.trend), name, Json(request.t0), Json(request.t1),
                           Json(static_cast<int64_t>(kTrendHistoryLimit))};
    auto rows = vesk_store::query_json_rows(
        store,
        "select time, value from samples where form = ?1 and trend = ?2 and series = ?3 and time >= ?4 and "
        "time < ?5 order by time desc limit ?6",
        params);
    if (!rows) {
      out.series.clear();
      return out;
    }
    std::vector<vesk_ui::TrendSample> samples;
    samples.reserve(rows->size());
    for (auto it = rows->rbegin(); it != rows->rend(); ++it)
      samples.push_back(vesk_ui::TrendSample{number_of((*it)["time"]).value_or(NAN), number_of((*it)["value"])});
    if (rows->size() == kTrendHistoryLimit && !samples.empty() && !std::isnan(samples.front().time))
      loaded_from = std::max(loaded_from, samples.front().time);  // older samples were left out
    out.series.emplace_back(name.is_string() ? name.get<std::string>() : name.dump(), std::move(samples));
  }
  out.loaded_from = loaded_from;
  return out;
}

void trend_history_job(TrendHistoryRequest request, BodyEventProxy proxy) {
  TrendHistoryResult result = trend_history_load(request);
  (void)body_event_proxy_send(proxy, body_event::RunOnBody{[result = std::move(result)](DesktopBody& body) mutable {
    trend_history_merge(body, std::move(result));
  }});
}

void trend_history_merge(DesktopBody& body, TrendHistoryResult result) {
  const size_t f = result.form;
  // The form closed while the job ran (or its slot holds another form now): leave it be, and
  // only ask for the frame, which finds nothing to draw or draws the form now there unchanged.
  if (f >= body.forms.size() || !body.forms[f].state || body.forms[f].state->name != result.form_name ||
      (!body.forms[f].window_slot && !body.embedded_forms.count(f)))
    return body_request_form_redraw(body, f);
  vesk_ui::FormState& form = *body.forms[f].state;
  auto found = form.trend_states.find(result.trend);
  if (found != form.trend_states.end()) {
    vesk_ui::TrendState& chart = found->second;
    chart.loading = false;
    double loaded_from = result.loaded_from;
    if (chart.history_from && (std::isnan(loaded_from) || *chart.history_from < loaded_from))
      loaded_from = *chart.history_from;
    chart.history_from = loaded_from;
    for (auto& entry : result.series) {
      const std::string& name = entry.first;
      auto& samples = entry.second;
      if (samples.empty()) continue;
      // The index first: adding a series may move the vector, so its begin() is taken after.
      const uint32_t at = vesk_ui::trend_series_find_or_add(chart, name);
      auto series = chart.series.begin() + static_cast<std::ptrdiff_t>(at);
      std::optional<double> first;
      if (!series->history.empty()) first = series->history.front().time;
      else if (!series->samples.empty()) first = series->samples.front().time;
      if (first) {
        // Only what is older than the chart's first sample goes in front of it.
        auto end = std::lower_bound(samples.begin(), samples.end(), *first,
                                    [](const vesk_ui::TrendSample& s, double t) { return s.time < t; });
        samples.erase(end, samples.end());
      }
      series->history.insert(series->history.begin(), samples.begin(), samples.end());
    }
  }
  body_request_form_redraw(body, f);
}

}  // namespace vesk_runtime
