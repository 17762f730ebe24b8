// The Database control's methods, each run as one job off the main thread on the control's
// own connection.
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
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
  if (form >= body.forms.size() || !body.forms[form].state) return nullptr;
  const ControlKey key{form, std::string(name)};
  if (auto it = body.databases.find(key); it != body.databases.end()) return it->second;
  const vesk_ui::FormState& state = *body.forms[form].state;
  std::optional<vesk_ui::ControlPath> path = vesk_ui::find_control_path(state, name);
  if (!path || path->empty()) return nullptr;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(state, *path);
  if (node.type_name != "Database") return nullptr;
  const std::string file = vesk_ui::prop_text_or_default(node, *body.catalogue, "file_name");
  std::filesystem::path where(file.empty() ? std::string("data.db") : file);
  // "file:" names and ":memory:" are SQLite's own; only a plain relative name is the project's.
  const bool sqlite_name = file.rfind("file:", 0) == 0 || file == ":memory:";
  if (!sqlite_name && where.is_relative() && body.run) where = body.run->project_folder / where;
  auto store = std::make_shared<vesk_store::SqlStore>(where, true);
  body.databases.emplace(key, store);
  return store;
}

void database_job(Json args, std::string method, Json id, std::shared_ptr<vesk_store::SqlStore> store,
                  BodyEventProxy proxy) {
  Json reply = database_call(*store, method, args, id);
  (void)body_event_proxy_send(proxy, body_event::ToHost{std::move(reply)});
}

}  // namespace vesk_runtime
