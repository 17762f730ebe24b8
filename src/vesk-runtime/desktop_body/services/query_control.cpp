// Database and Query controls: a Database resolved to its file (confined to the session's data
// folder in a preview), an active Query run on the worker pool, its last rows kept and copied
// into the DataGrids that show it, and the scripts answered when they asked.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "vesk-pal/text.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/form_services.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

// A missing property and one that is not a string both read as empty text.
std::string text_prop(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, std::string_view object,
                      std::string_view property) {
  auto v = vesk_ui::form_get_object_prop(form, catalog, object, property);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Windows device names, which open a device instead of a file whatever the folder.
bool reserved_stem(std::string_view name) {
  // Only the part before the first dot counts, without trailing blanks, so "nul.db" and "NUL .txt"
  // are both caught.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && (stem.back() == ' ' || stem.back() == '\t')) stem.remove_suffix(1);
  const std::string upper = vesk_pal::ascii_upper(stem);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0)) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  // The port number is one digit or a superscript one, two or three in UTF-8, which takes two
  // bytes. COM1 is reserved, COM10 is not.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}

// The name must not be empty, since back() is called on it; preview_database_path skips empty
// pieces first. Refusing the colon rules out drive letters, and a trailing dot or space is refused
// because Windows drops it and would open another name.
bool plain_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  if (name.find_first_of("<>:\"|?*") != std::string_view::npos) return false;
  return !reserved_stem(name);
}

// The error goes to one place only: the script that asked, or the error output when none did.
void reply_or_stderr(DesktopBody& body, const std::optional<Json>& id, const std::string& error) {
  if (id) body_send_script_message(body, reply_error(*id, error));
  else body_emit_output(body, "stderr", error + "\n");
}

// Runs on the body's thread. The result is stored or erased before the refresh, because the
// refresh reads it from query_results; a failed query therefore empties its grids instead of
// leaving old rows. The script is answered last, when the grids are already up to date.
void query_done(DesktopBody& body, size_t form, const std::string& query, const std::optional<Json>& id,
                vesk_pal::Result<std::vector<Json>> result) {
  const ControlKey key{form, query};
  if (result) body.query_results[key] = std::move(*result);
  else body.query_results.erase(key);
  datagrid_refresh_from_query(body, form, query);
  if (id) {
    body_send_script_message(body, result ? reply_value(*id, Json(nullptr)) : reply_error(*id, result.error()));
  } else if (!result) {
    body_emit_output(body, "stderr", "Query “" + query + "”：" + result.error() + "\n");
  }
}

}  // namespace

// Builds the path piece by piece, splitting at both kinds of slash and checking each piece before
// going on. "sub\a.db" becomes sub/a.db under data_dir, "a//b.db" loses its empty piece, and
// "/a.db" or "../a.db" is refused. Nothing is created here.
vesk_pal::Result<std::filesystem::path> preview_database_path(const std::filesystem::path& data_dir,
                                                              std::string_view file) {
  const std::string refused = "预览数据库须使用会话内的相对文件路径：" + std::string(file);
  std::filesystem::path path = data_dir;
  size_t begin = 0;
  bool any = false;
  while (begin <= file.size()) {
    // For the last piece end is the text's length, so begin becomes one more than that and the
    // loop stops.
    const size_t end = std::min(file.find_first_of("/\\", begin), file.size());
    const std::string_view name = file.substr(begin, end - begin);
    begin = end + 1;
    if (name.empty()) {
      // An empty first piece means a leading slash or an empty text.
      if (end == 0) return vesk_pal::fail(refused);  // a root
      continue;
    }
    if (!plain_name(name)) return vesk_pal::fail(refused);
    path /= std::string(name);
    any = true;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and hide it. A piece that does
    // not exist is accepted, since the database may not have been created yet.
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return vesk_pal::fail("无法访问预览数据库 " + path.string() + "：" + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) return vesk_pal::fail(refused);
  }
  if (!any) return vesk_pal::fail(refused);
  return path;
}

// An open store is returned before file_name is looked at, so a changed file_name has no effect
// while the entry stays in body.databases. Queries on the same control share one store. The result
// is null when the form or control is missing, the control is not a Database, or its path is
// refused.
std::shared_ptr<vesk_store::SqlStore> database_open(DesktopBody& body, size_t form, std::string_view name) {
  const ControlKey key{form, std::string(name)};
  if (auto it = body.databases.find(key); it != body.databases.end()) return it->second;
  if (form >= body.forms.size() || !body.forms[form].state) return nullptr;
  const vesk_ui::FormState& state = *body.forms[form].state;
  auto path = vesk_ui::find_control_path(state, name);
  if (!path || path->empty()) return nullptr;
  const vesk_ui::ControlNode& node = vesk_ui::control_at_path(state, *path);
  if (node.type_name != "Database") return nullptr;
  std::string file(vesk_pal::trim_unicode(vesk_ui::prop_text(node, "file_name")));
  if (file.empty()) file = "data.db";
  std::filesystem::path resolved;
  if (body.external_services) {
    // Windows separators in the project's texts become the platform's.
    std::string native = file;
    for (char& c : native)
      if (c == '\\') c = '/';
    // An absolute file_name replaces data_dir here, as the path operator does; a relative one
    // lands inside it.
    resolved = body.data_dir / native;
  } else {
    auto confined = preview_database_path(body.data_dir, file);
    if (!confined) {
      body_emit_output(body, "stderr", confined.error() + "\n");
      return nullptr;
    }
    resolved = std::move(*confined);
  }
  // A project's SQL stays in its own file in every run: ATTACH and the file-moving pragmas are
  // refused by the store, whatever the mode.
  auto store = std::make_shared<vesk_store::SqlStore>(std::move(resolved), true);
  body.databases[key] = store;
  return store;
}

// Only starts the query: the rows arrive later through query_done. Inactive queries and setup
// errors are dealt with before anything reaches the pool.
void body_run_query_control(DesktopBody& body, size_t form, std::string_view query, std::optional<Json> id) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  const vesk_ui::FormState& state = *body.forms[form].state;
  const std::string q(query);
  const auto active = vesk_ui::form_get_object_prop(state, *body.catalogue, q, "active");
  // A missing or non-boolean "active" counts as inactive. That is no error: the rows are dropped,
  // the grids emptied and the script answered with null.
  if (!(active && active->is_boolean() && active->get<bool>())) {
    body.query_results.erase({form, q});
    datagrid_refresh_from_query(body, form, q);
    if (id) body_send_script_message(body, reply_value(*id, Json(nullptr)));
    return;
  }
  const std::string db(vesk_pal::trim_unicode(text_prop(state, *body.catalogue, q, "database")));
  if (db.empty()) return reply_or_stderr(body, id, "Query “" + q + "” 没有设置数据库");
  std::shared_ptr<vesk_store::SqlStore> store = database_open(body, form, db);
  if (!store) return reply_or_stderr(body, id, "Query “" + q + "”：窗体上没有叫 " + db + " 的 Database");
  std::string sql = text_prop(state, *body.catalogue, q, "sql");
  // The job runs on a worker, so it owns all it needs and does not touch the body. The shared
  // pointer keeps the store alive, and the form is kept as an index because it may be gone by the
  // time the rows arrive.
  auto job = [store, sql = std::move(sql), q, id, form, proxy = body.proxy.clone()] {
    auto rows = vesk_store::query_json_rows(*store, sql, {});
    (void)body_event_proxy_send(proxy, body_event::RunOnBody{[rows = std::move(rows), q, id, form](DesktopBody& b) mutable {
      query_done(b, form, q, id, std::move(rows));
    }});
  };
  // A stopped pool means quit has begun: nobody is left to see the rows.
  (void)body_workers(body).submit(std::move(job));
}

// Null becomes an empty cell and a string is shown without quotes. Other values are written as
// compact JSON, so 3.5 gives "3.5"; invalid UTF-8 inside them is replaced, where the default
// handler would throw.
std::string query_cell_text(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.contains("$bytes")) return "（二进制）";
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void datagrid_refresh_from_query(DesktopBody& body, size_t form, std::string_view query) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  const std::vector<Json>* rows = nullptr;
  if (auto it = body.query_results.find({form, std::string(query)}); it != body.query_results.end())
    rows = &it->second;
  Json columns = Json::array(), cells = Json::array();
  // The column names come from the first row alone, so a query without rows also clears the
  // headings.
  if (rows && !rows->empty() && rows->front().is_object())
    for (const auto& [name, value] : rows->front().items()) columns.push_back(name);
  if (rows)
    for (const Json& row : *rows) {
      // Cells match columns by position, not by name: a row needs the first row's keys in the same
      // order to line up. A row that is not an object becomes an empty line.
      Json line = Json::array();
      if (row.is_object())
        for (const auto& [name, value] : row.items()) line.push_back(query_cell_text(value));
      cells.push_back(std::move(line));
    }
  // Each grid showing this query gets the same columns and cells, and its scroll returns to the
  // top because the old offset may lie past the new rows.
  for (const auto& [name, type] : vesk_ui::form_list_controls(state)) {
    if (type != "DataGrid") continue;
    auto path = vesk_ui::find_control_path(state, name);
    if (!path || vesk_ui::prop_text(vesk_ui::control_at_path(state, *path), "data_source") != query) continue;
    vesk_ui::form_set_object_prop(state, *body.catalogue, name, "columns", columns);
    vesk_ui::form_set_object_prop(state, *body.catalogue, name, "rows", cells);
    vesk_ui::control_at_path_mut(state, *path).scroll = 0;
  }
  body_request_form_redraw(body, form);
}

}  // namespace vesk_runtime
