// The data and device tools against the live form that holds the AI control: the database
// schema and read-only queries (run off the main thread on a read-only connection of their
// own), Trend statistics, the robot arm, VoraRa controllers, communication controls, the
// runtime's own state and the form's visible data.
#include <cmath>
#include <limits>

#include "vesk-pal/text.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-store/read_only.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/form.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/robot.h"
#include "vesk-ui/trend.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// The most rows a db_query answer carries; the answer gives the total beside the number returned,
// so a cut result can be recognised.
constexpr size_t kQueryRows = 100;
constexpr size_t kGridPreviewRows = 50;
constexpr size_t kRecentErrorChars = 1500;
// Used both by the quick check of the text and for a refusal by the read-only connection, so the
// model cannot tell which of the two stopped it.
constexpr const char* kPolicyRefusal = "安全策略限制：db_query 仅允许只读 SELECT/PRAGMA/WITH 查询";

// Invalid UTF-8 is replaced instead of throwing, which is what dump does by default. Values from
// databases and controls can hold arbitrary bytes, and the tool must still answer.
std::string compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }
std::string error_json(std::string text) { return compact(Json{{"error", std::move(text)}}); }

// A text argument: present and a string, else absent (empty).
std::string arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The model's SQL as the first line of defence sees it: one of four read-only openings, none of
// the writing words. The connection the SQL runs on is what makes it read-only; this only keeps
// the plain refusals quick and their answer the same.
bool passes_prefix_guard(std::string_view sql) {
  // Upper case makes the test independent of how the SQL is written. The words include a trailing
  // space, so "select updated from t" passes: "UPDATED " does not contain "UPDATE ".
  const std::string upper = vesk_pal::ascii_upper(sql);
  bool opening = false;
  // rfind with position 0 matches only at the very start. Leading blanks would fail the test,
  // which is why the caller trims the SQL first.
  for (std::string_view p : {"SELECT ", "PRAGMA ", "EXPLAIN ", "WITH "})
    if (upper.rfind(p, 0) == 0) opening = true;
  if (!opening) return false;
  for (std::string_view w : {"DROP ", "DELETE ", "UPDATE ", "INSERT ", "ALTER ", "CREATE ", "ATTACH ", "DETACH "})
    if (upper.find(w) != std::string::npos) return false;
  return true;
}

// The form's Database controls in control order, each with its file.
std::vector<std::pair<std::string, std::filesystem::path>> form_databases(DesktopBody& body, size_t form,
                                                                          std::string_view only) {
  // Dereferences the form's state without a check; run_data_tool has made sure that the form is
  // open. An empty `only` takes all Database controls, and a control without an open store is left
  // out.
  std::vector<std::pair<std::string, std::filesystem::path>> out;
  for (const auto& [name, type] : vesk_ui::form_list_controls(*body.forms[form].state)) {
    if (type != "Database" || (!only.empty() && name != only)) continue;
    if (auto store = body_database_for_control(body, form, name)) out.emplace_back(name, store->path());
  }
  return out;
}

std::string read_only_answer(const vesk_store::ReadOnlyError& e) {
  switch (e.kind) {
    case vesk_store::ReadOnlyFailure::Refused: return error_json(kPolicyRefusal);
    case vesk_store::ReadOnlyFailure::Interrupted: return error_json("查询超时，已中止");
    default: return error_json(e.text);
  }
}

// Runs on a worker thread and opens a connection of its own for this one query. The deadline is
// given at opening; running past it comes back as Interrupted and is answered as a time-out.
std::string db_query_on(const std::filesystem::path& file, const std::string& sql,
                        BodyClock::time_point deadline) {
  auto db = vesk_store::ReadOnlyDatabase::open(file, deadline);
  if (!db) return read_only_answer(db.error());
  auto result = (*db)->query(sql, kQueryRows);
  if (!result) return read_only_answer(result.error());
  Json out = Json::object();
  out["total_rows"] = result->total;
  // The row count must be read before the next statement moves the rows away.
  out["returned"] = result->rows.size();
  out["rows"] = Json(std::move(result->rows));
  return compact(out);
}

// A database that cannot be opened or listed still gets an entry, with an empty table list, so one
// bad file does not hide the schema of the others.
std::string db_schema_on(const std::vector<std::pair<std::string, std::filesystem::path>>& databases,
                         BodyClock::time_point deadline) {
  Json entries = Json::array();
  for (const auto& [name, file] : databases) {
    Json tables = Json::array();
    if (auto db = vesk_store::ReadOnlyDatabase::open(file, deadline)) {
      auto names = (*db)->query(
          "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
          std::numeric_limits<size_t>::max());
      // When the listing failed the loop runs over an empty vector. The conditional yields a
      // temporary, which the range-for keeps alive until the loop ends.
      for (const Json& row : names ? names->rows : std::vector<Json>{}) {
        auto n = row.find("name");
        if (n == row.end() || !n->is_string()) continue;
        const std::string table = n->get<std::string>();
        std::string escaped;
        for (char c : table) escaped += c == '"' ? std::string("\"\"") : std::string(1, c);
        Json columns = Json::array();
        if (auto info = (*db)->query(cat("PRAGMA table_info(\"", escaped, "\")"), std::numeric_limits<size_t>::max()))
          for (const Json& c : info->rows) {
            Json column = Json::object();
            column["name"] = c.contains("name") ? c["name"] : Json(nullptr);
            column["type"] = c.contains("type") ? c["type"] : Json(nullptr);
            columns.push_back(std::move(column));
          }
        tables.push_back(Json{{"table", table}, {"columns", std::move(columns)}});
      }
    }
    entries.push_back(Json{{"database", name}, {"tables", std::move(tables)}});
  }
  return compact(entries);
}

// The two database tools leave the main thread: the job's answer comes from the worker.
void run_database_tool(DesktopBody& body, ToolJob job) {
  // Everything that needs the body or the form is settled here on the main thread. The work handed
  // to the pool captures file paths, the SQL, the reply and the deadline, so it stays valid if the
  // form closes meanwhile.
  const std::string database = arg(job.args, "database");
  std::function<void()> work;
  if (job.tool == "db_schema") {
    auto databases = form_databases(body, job.form, database);
    if (databases.empty()) {
      job.reply.send(error_json("当前窗体没有已打开的 Database 连接"));
      return;
    }
    work = [databases = std::move(databases), reply = job.reply, deadline = job.query_deadline] {
      reply.send(db_schema_on(databases, deadline));
    };
  } else {
    // Trimmed before the guard, which looks for its openings at the first character.
    const std::string sql(vesk_pal::trim(arg(job.args, "sql")));
    if (!passes_prefix_guard(sql)) {
      job.reply.send(error_json(kPolicyRefusal));
      return;
    }
    auto databases = form_databases(body, job.form, database);
    if (databases.empty()) {
      job.reply.send(error_json("未找到已打开的 Database 连接"));
      return;
    }
    // A query runs on one database: the named one, or the first open one in control order when no
    // name is given.
    work = [file = databases.front().second, sql, reply = job.reply, deadline = job.query_deadline] {
      reply.send(db_query_on(file, sql, deadline));
    };
  }
  // A stopped pool drops the work, and with it the reply: the executor answers its own time-out.
  (void)body_workers(body).submit(std::move(work));
}

// An empty "trend" argument takes all Trend controls of the form. A name that matches none gives
// an empty array, not an error.
std::string trend_analyze(vesk_ui::FormState& form, const Json& args) {
  const std::string only = arg(args, "trend");
  Json out = Json::array();
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (type != "Trend" || (!only.empty() && name != only)) continue;
    vesk_ui::TrendState* state = vesk_ui::trend_state_get_or_create(form, name);
    if (!state) continue;
    Json series = Json::array();
    for (const vesk_ui::TrendSeries& s : state->series) {
      std::vector<double> values;
      // The infinite bounds make the window cover the whole series, not just the part on display.
      constexpr double kInf = std::numeric_limits<double>::infinity();
      vesk_ui::trend_for_each_window_sample(s, -kInf, kInf, [&](const vesk_ui::TrendSample& x) {
        // Samples without a value are skipped, so they count neither in "count" nor in the mean.
        if (x.value) values.push_back(*x.value);
      });
      Json entry = Json::object();
      entry["name"] = s.name;
      entry["count"] = values.size();
      // A series without values reports just its name and a count of 0; this also keeps the mean
      // from dividing by zero.
      if (!values.empty()) {
        double lo = values[0], hi = values[0], sum = 0;
        for (double v : values) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
          sum += v;
        }
        auto r3 = [](double v) { return std::round(v * 1000) / 1000; };
        entry["min"] = r3(lo);
        entry["max"] = r3(hi);
        entry["mean"] = r3(sum / static_cast<double>(values.size()));
        entry["latest"] = r3(values.back());
        // The difference between the last and first value visited, rounded after the subtraction.
        // Values 2, 5, 3 give min 2, max 5, mean 3.333, latest 3 and delta 1.
        entry["delta"] = r3(values.back() - values.front());
      }
      series.push_back(std::move(entry));
    }
    out.push_back(Json{{"trend", name}, {"series", std::move(series)}});
  }
  return compact(out);
}

// Without a name the first RobotArm3D in control order is used. A given name must belong to a
// control of that type, otherwise nothing is found.
std::optional<std::string> find_robot(const vesk_ui::FormState& form, std::string_view only) {
  for (const auto& [name, type] : vesk_ui::form_list_controls(form))
    if (type == "RobotArm3D" && (only.empty() || name == only)) return name;
  return std::nullopt;
}

constexpr const char* kNoRobot = "当前窗体上没有 RobotArm3D 机械臂控件";

std::string robot_inspect(DesktopBody& body, vesk_ui::FormState& form, const Json& args) {
  std::optional<std::string> robot = find_robot(form, arg(args, "robot"));
  if (!robot) return kNoRobot;
  auto r = vesk_ui::robot_command(form, *body.catalogue, *robot, "snapshot_fm", Json::array());
  if (!r) return r.error();
  // A text snapshot is returned as it is; passing it through compact would wrap it in quotes and
  // escape its line breaks.
  return r->is_string() ? r->get<std::string>() : compact(*r);
}

std::string robot_move(DesktopBody& body, size_t index, vesk_ui::FormState& form, const Json& args) {
  std::optional<std::string> robot = find_robot(form, arg(args, "robot"));
  if (!robot) return kNoRobot;
  const std::string method = arg(args, "method");
  // Arguments that are missing or not an array become an empty list, and the command itself
  // decides whether that is acceptable.
  Json call_args = Json::array();
  if (args.is_object())
    if (auto a = args.find("args"); a != args.end() && a->is_array()) call_args = *a;
  auto r = vesk_ui::robot_command(form, *body.catalogue, *robot, method, call_args);
  // A rejected command returns before the redraw and the snapshot.
  if (!r) return compact(Json{{"ok", false}, {"error", r.error()}});
  body_request_form_redraw(body, index);
  // Taken after the command, so the model sees the arm as the move left it. If the snapshot fails
  // the move still counts as done, and the field holds an empty string.
  auto snapshot = vesk_ui::robot_command(form, *body.catalogue, *robot, "snapshot_fm", Json::array());
  Json out = Json::object();
  out["ok"] = true;
  out["robot"] = *robot;
  out["method"] = method;
  out["result"] = *r;
  out["snapshot_fm"] = snapshot && snapshot->is_string() ? *snapshot : Json("");
  return compact(out);
}

// The pointer leads into the form's own control tree, so it may be used only while that tree is
// unchanged. An unknown name and an empty path both give null, which callers skip.
const vesk_ui::ControlNode* node_named(const vesk_ui::FormState& form, std::string_view name) {
  std::optional<vesk_ui::ControlPath> path = vesk_ui::find_control_path(form, name);
  if (!path || path->empty()) return nullptr;
  return &vesk_ui::control_at_path(form, *path);
}

std::string vorara_inspect(const vesk_ui::FormState& form, const Json& args) {
  const std::string only = arg(args, "controller");
  Json out = Json::array();
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (type != "VoraRa" || (!only.empty() && name != only)) continue;
    const vesk_ui::ControlNode* node = node_named(form, name);
    if (!node) continue;
    // prop_own gives null when the control does not set the property; "connected" is then reported
    // as false.
    const Json* connected = vesk_ui::prop_own(*node, "connected");
    Json entry = Json::object();
    entry["name"] = name;
    entry["debug_mode"] = vesk_ui::prop_text(*node, "debug_mode");
    entry["debug_port"] = vesk_ui::prop_text(*node, "debug_port");
    entry["program"] = vesk_ui::prop_text(*node, "program");
    entry["connected"] = connected ? *connected : Json(false);
    entry["status"] = vesk_ui::prop_text(*node, "status");
    out.push_back(std::move(entry));
  }
  return compact(out);
}

// Copies each named property the control sets, in the order given.
void copy_own(Json& out, const vesk_ui::ControlNode& node, std::initializer_list<std::string_view> names) {
  // Properties the control does not set are left out, not written as null, so the answer shows
  // what is really set.
  for (std::string_view p : names)
    if (const Json* v = vesk_ui::prop_own(node, p)) out[std::string(p)] = *v;
}

std::string comm_diagnose(const DesktopBody& body, size_t index, const vesk_ui::FormState& form) {
  static constexpr std::string_view kTypes[] = {"SerialPort", "ModbusRtu", "ModbusTcp",    "MqttClient",
                                                "TcpClient",  "UdpSocket", "VeskBusSerial"};
  Json out = Json::array();
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) continue;
    const vesk_ui::ControlNode* node = node_named(form, name);
    if (!node) continue;
    Json entry = Json::object();
    entry["name"] = name;
    entry["type"] = type;
    // Tells whether the body holds a device for this control on this form. It is looked up apart
    // from the control's properties, so it can be compared with the "is_open" and "connected"
    // copied below.
    entry["runtime_active"] = body.devices.count(ControlKey{index, name}) > 0;
    copy_own(entry, *node,
             {"port", "baud_rate", "host", "broker", "topic", "slave_id", "is_open", "connected", "last_error"});
    out.push_back(std::move(entry));
  }
  return compact(out);
}

// The last `count` characters (not bytes) of a text.
std::string last_chars(std::string_view text, size_t count) {
  // Walks forward over the characters to drop, so the cut never splits a multi-byte one. For
  // "温度高了" with count 2 it skips two characters of 3 bytes each and returns the text from byte 6,
  // "高了".
  const size_t total = vesk_pal::utf8_length(text);
  if (total <= count) return std::string(text);
  size_t pos = 0;
  for (size_t skip = total - count; skip > 0; --skip) (void)vesk_pal::utf8_next(text, pos);
  return std::string(text.substr(pos));
}

std::string remote_inspect(const DesktopBody& body, const vesk_ui::FormState& form) {
  Json out = Json::object();
  out["project_root"] = body.run ? body.run->project_folder.string() : std::string();
  out["entry_form"] = form.name;
  Json endpoint(nullptr);
  if (body.run && body.run->options.service_endpoint) {
    const std::string& e = *body.run->options.service_endpoint;
    // "abc#xyz" gives "abc". Without a '#' find returns npos and substr keeps the whole text.
    endpoint = e.substr(0, e.find('#'));  // the access token stays with the body
  }
  out["device_endpoint"] = std::move(endpoint);
  out["host_ready"] = body.host_ready;
  out["recent_errors"] = vesk_pal::utf8_lossy(last_chars(body.host_stderr, kRecentErrorChars));
  return compact(out);
}

std::string ui_inspect(const vesk_ui::FormState& form, const Json& args) {
  static constexpr std::string_view kTypes[] = {"Label",   "TextBox", "Memo",     "CheckBox",    "Switch",
                                                "ComboBox", "ListBox", "DataGrid", "ProgressBar", "Gauge"};
  const std::string only = arg(args, "control");
  Json controls = Json::array();
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    // The name filter comes before the type filter, so naming a control of an unlisted type gives
    // an empty list.
    if (!only.empty() && name != only) continue;
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) continue;
    const vesk_ui::ControlNode* node = node_named(form, name);
    if (!node) continue;
    Json entry = Json::object();
    entry["name"] = name;
    entry["type"] = type;
    if (type == "DataGrid") {
      const Json* columns = vesk_ui::prop_own(*node, "columns");
      const Json* rows = vesk_ui::prop_own(*node, "rows");
      entry["columns"] = columns ? *columns : Json(nullptr);
      Json preview = Json::array();
      // Stays 0 when the rows are unset or not an array, and the preview is then empty.
      size_t count = 0;
      if (rows && rows->is_array()) {
        count = rows->size();
        // A grid with 120 rows reports row_count 120 and previews the first 50, which keeps the
        // answer short while its true size stays visible.
        for (size_t i = 0; i < std::min(count, kGridPreviewRows); ++i) preview.push_back((*rows)[i]);
      }
      entry["row_count"] = count;
      entry["rows_preview"] = std::move(preview);
    } else {
      copy_own(entry, *node, {"text", "value", "checked", "selected", "selected_index"});
    }
    controls.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["form"] = form.name;
  out["title"] = vesk_ui::prop_text(form.root, "title");
  out["controls"] = std::move(controls);
  return compact(out);
}

}  // namespace

void run_data_tool(DesktopBody& body, ToolJob job) {
  // Must come before any dispatch: the tools use the form's state without checking it, and the
  // form may have closed since the job was made.
  if (job.form >= body.forms.size() || !body.forms[job.form].state) {
    job.reply.send("窗体已经关了");
    return;
  }
  // The job is moved away together with its reply, so this branch has to return without sending
  // anything itself.
  if (job.tool == "db_schema" || job.tool == "db_query") {
    run_database_tool(body, std::move(job));
    return;
  }
  vesk_ui::FormState& form = *body.forms[job.form].state;
  // The remaining tools run to the end right here and produce one text, sent once below. An
  // unknown tool name is answered as well, so the caller is not left waiting.
  std::string answer;
  if (job.tool == "trend_analyze")
    answer = trend_analyze(form, job.args);
  else if (job.tool == "robot_inspect")
    answer = robot_inspect(body, form, job.args);
  else if (job.tool == "robot_move")
    answer = robot_move(body, job.form, form, job.args);
  else if (job.tool == "vorara_inspect")
    answer = vorara_inspect(form, job.args);
  else if (job.tool == "comm_diagnose")
    answer = comm_diagnose(body, job.form, form);
  else if (job.tool == "remote_inspect")
    answer = remote_inspect(body, form);
  else if (job.tool == "ui_inspect")
    answer = ui_inspect(form, job.args);
  else
    answer = cat("未知平台 AI 工具 ", job.tool);
  job.reply.send(std::move(answer));
}

}  // namespace vesk_runtime
