// The Database control's methods, each run as one job off the main thread on the control's
// own connection.
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/form_services.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

Json database_call(vesk_store::SqlStore& store, std::string_view method, const Json& args, const Json& id) {
  std::string sql;
  std::vector<Json> params;
  if (args.is_array() && !args.empty()) {
    if (args[0].is_string()) sql = args[0].get<std::string>();
    params.assign(args.begin() + 1, args.end());
  }
  if (method == "execute") {
    auto changed = vesk_store::sql_execute(store, sql, params);
    return changed ? reply_value(id, *changed) : reply_error(id, changed.error());
  }
  if (method == "query" || method == "query_one") {
    auto rows = vesk_store::query_json_rows(store, sql, params);
    if (!rows) return reply_error(id, rows.error());
    if (method == "query") return reply_value(id, Json(std::move(*rows)));
    return reply_value(id, rows->empty() ? Json(nullptr) : std::move(rows->front()));
  }
  return reply_error(id, "Database 没有方法 " + std::string(method));
}

std::shared_ptr<vesk_store::SqlStore> body_database_for_control(DesktopBody& body, size_t form,
                                                                std::string_view name) {
  // One store per control, opened as the form services open it (the preview confinement with it).
  return database_open(body, form, name);
}

void database_job(Json args, std::string method, Json id, std::shared_ptr<vesk_store::SqlStore> store,
                  BodyEventProxy proxy) {
  Json reply = database_call(*store, method, args, id);
  (void)body_event_proxy_send(proxy, body_event::ToHost{std::move(reply)});
}

}  // namespace vesk_runtime
