// The SQL store over SQLite: the lazy open, the authorizer, one statement run with bound
// parameters, and the conversions between JSON and SQL values.
#include "vesk-store/sql_store.h"

#include "columns.h"

#include <sqlite3.h>

#include <cmath>
#include <system_error>

#include "vesk-pal/base64.h"
#include "vesk-pal/text.h"

namespace vesk_store {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

// A statement that meets another connection's lock keeps retrying for up to 5 seconds before
// SQLite gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kFirstActionCode = SQLITE_CREATE_INDEX;  // 1
constexpr int kLastActionCode = SQLITE_RECURSIVE;      // 33

// SQLite calls this while it compiles a statement. SQLITE_DENY makes the whole compile fail with
// an error, where SQLITE_IGNORE would let the statement run in altered form.
int authorize(void*, int action, const char* arg1, const char*, const char*, const char*) {
  return deny_unsafe_sql(action, arg1) ? SQLITE_DENY : SQLITE_OK;
}

// Indent -1 writes everything on one line. The replace handler turns invalid UTF-8 into U+FFFD;
// with the default handler, dump would throw on such a string.
std::string compact(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Finalizes with the statement's owner, on every path.
struct Statement {
  // Stays null when nothing was compiled, and sqlite3_finalize accepts null, so the destructor
  // needs no test.
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Binds one value at a 1-based parameter index and returns SQLite's result code. The visitor has
// one overload for each alternative of SqlValue.
int bind(sqlite3_stmt* stmt, int index, const SqlValue& value) {
  struct Binder {
    sqlite3_stmt* s;
    int i;
    int operator()(std::monostate) const { return sqlite3_bind_null(s, i); }
    int operator()(int64_t v) const { return sqlite3_bind_int64(s, i, v); }
    int operator()(double v) const { return sqlite3_bind_double(s, i, v); }
    int operator()(const std::string& v) const {
      // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the value need not outlive
      // the statement. The explicit length keeps NUL bytes inside the text.
      return sqlite3_bind_text64(s, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    int operator()(const Bytes& v) const {
      // A blob without data would bind as NULL.
      if (v.empty()) return sqlite3_bind_zeroblob64(s, i, 0);
      return sqlite3_bind_blob64(s, i, v.data(), v.size(), SQLITE_TRANSIENT);
    }
  };
  return std::visit(Binder{stmt, index}, value);
}

// Compiles the first statement of `sql` (none for white space and comments alone). The rest
// must hold no statement: compiling it tells white space and comments apart from a second
// statement, which is refused rather than silently dropped.
vesk_pal::Status prepare_one(sqlite3* db, std::string_view sql, Statement& out) {
  const char* tail = nullptr;
  // The length is passed because a string_view need not end in a NUL.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &out.stmt, &tail) != SQLITE_OK)
    return fail(std::string(sqlite3_errmsg(db)));
  // SQLite leaves `tail` just past the first statement. For "SELECT 1; -- note" the rest is " --
  // note", which compiles to no statement and passes.
  if (tail && tail < sql.data() + sql.size()) {
    Statement second;
    const int n = static_cast<int>(sql.data() + sql.size() - tail);
    // The first statement is compiled but has not run yet. With no table t, "CREATE TABLE t(x);
    // INSERT INTO t VALUES(1)" therefore fails here with SQLite's own message about the missing
    // table, not with the one below.
    if (sqlite3_prepare_v2(db, tail, n, &second.stmt, nullptr) != SQLITE_OK)
      return fail(std::string(sqlite3_errmsg(db)));
    if (second.stmt) return fail("Multiple statements provided");
  }
  return {};
}

}  // namespace

// Converts one column of the current row by its stored type, with SQL NULL becoming JSON null. A
// blob takes the {"$bytes": base64} form that json_to_sql_values turns back into a blob.
Json column_json(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Json(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(stmt, i);
      // JSON has no way to write infinity, so such a value becomes null.
      return std::isfinite(v) ? Json(v) : Json();
    }
    case SQLITE_TEXT: {
      // The text is fetched before its byte count: the fetch may convert the value to UTF-8, and
      // the count must be that of the converted text.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      const std::string_view text(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
      return Json(vesk_pal::utf8_lossy(text));
    }
    case SQLITE_BLOB: {
      // SQLite returns a null pointer for a blob of length zero, which is encoded as an empty
      // span.
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt, i));
      return Json{{"$bytes", vesk_pal::base64_encode(std::span(p, p ? n : 0))}};
    }
    default: return Json();
  }
}

// Keeps the settings and touches no file; the database is opened by the first call of
// store_ensure_open.
SqlStore::SqlStore(std::filesystem::path path, bool restricted)
    : path_(std::move(path)), restricted_(restricted) {}

SqlStore::~SqlStore() {
  if (connection_) sqlite3_close_v2(connection_);
}

bool deny_unsafe_sql(int action, const char* arg1) {
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return true;
  if (action == SQLITE_PRAGMA && arg1 &&
      (vesk_pal::ascii_iequals(arg1, "temp_store_directory") ||
       vesk_pal::ascii_iequals(arg1, "data_store_directory")))
    return true;
  // Action codes outside the known range are refused rather than let through: 1 and 33 pass this
  // test, 0 and 34 do not.
  return action < kFirstActionCode || action > kLastActionCode;
}

// The unnamed lock parameter makes callers show that they hold a lock. The returned handle still
// belongs to the store, so callers must not close it.
Result<sqlite3*> store_ensure_open(SqlStore& store, const std::unique_lock<std::mutex>&) {
  if (store.connection_) return store.connection_;
  if (store.path_.has_parent_path()) {
    std::error_code ignored;
    // A failure here is not reported on its own, because opening the file below then fails and
    // gives the message with the path.
    std::filesystem::create_directories(store.path_.parent_path(), ignored);
  }
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so its users must take
  // turns through the store's lock.
  const int rc = sqlite3_open_v2(
      store.path_.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message and has to be closed. The
    // text is copied before the close, and a null handle falls back to the text for the code.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(cat("打不开数据库 ", store.path_.string(), "：", message));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The authorizer is in place before the connection is stored, so a restricted store hands out no
  // connection without it. An early return above leaves `connection_` null, and the next call
  // tries again.
  if (store.restricted_) sqlite3_set_authorizer(db, authorize, nullptr);
  store.connection_ = db;
  return db;
}

// Gives one SQL value per JSON value in the same order, so that position i binds to parameter i +
// 1. [true, "a", [1, 2]] becomes 1, "a" and the text "[1,2]".
std::vector<SqlValue> json_to_sql_values(std::span<const Json> values) {
  std::vector<SqlValue> out;
  out.reserve(values.size());
  for (const Json& v : values) {
    switch (v.type()) {
      case Json::value_t::boolean: out.emplace_back(int64_t{v.get<bool>() ? 1 : 0}); break;
      case Json::value_t::number_unsigned: {
        const uint64_t u = v.get<uint64_t>();
        // SQL integers are signed 64-bit. 9223372036854775807 stays an integer, while
        // 9223372036854775808 becomes a double and may lose low digits.
        if (u <= static_cast<uint64_t>(INT64_MAX))
          out.emplace_back(static_cast<int64_t>(u));
        else
          out.emplace_back(static_cast<double>(u));
        break;
      }
      case Json::value_t::number_integer: out.emplace_back(v.get<int64_t>()); break;
      case Json::value_t::number_float: out.emplace_back(v.get<double>()); break;
      case Json::value_t::string: out.emplace_back(v.get<std::string>()); break;
      case Json::value_t::array: out.emplace_back(compact(v)); break;
      case Json::value_t::object: {
        // The "$bytes" key alone marks an object as a blob, and other keys beside it are ignored.
        // Objects without it are bound as their JSON text.
        auto bytes = v.find("$bytes");
        if (bytes == v.end())
          out.emplace_back(compact(v));
        else if (bytes->is_string())
          out.emplace_back(vesk_pal::base64_decode_lenient(bytes->get_ref<const std::string&>()));
        else
          out.emplace_back(Bytes{});
        break;
      }
      default: out.emplace_back(std::monostate{}); break;
    }
  }
  return out;
}

// Runs a single statement and returns its rows as objects keyed by column name. The lock is held
// until the return, so the connection serves one call at a time.
Result<std::vector<Json>> query_json_rows(SqlStore& store, std::string_view sql,
                                          std::span<const Json> params) {
  auto held = store.lock();
  sqlite3* db = VESK_TRY(store_ensure_open(store, held));
  Statement first;
  VESK_TRY(prepare_one(db, sql, first));
  if (!first.stmt) {
    if (!params.empty())
      return fail(cat("Wrong number of parameters passed to query. Got ", params.size(), ", needed 0"));
    return std::vector<Json>{};
  }
  sqlite3_stmt* stmt = first.stmt;
  const int columns = sqlite3_column_count(stmt);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    // SQLite's name pointer may not survive later calls on the statement, so the names are copied
    // once before stepping.
    const char* name = sqlite3_column_name(stmt, i);
    names.emplace_back(name ? name : "");
  }
  const size_t needed = static_cast<size_t>(sqlite3_bind_parameter_count(stmt));
  // A surplus is reported as one more than needed: 5 values for 2 parameters read "Got 3, needed
  // 2", and 1 value reads "Got 1, needed 2".
  if (params.size() != needed)
    return fail(cat("Wrong number of parameters passed to query. Got ",
                    params.size() < needed ? params.size() : needed + 1, ", needed ", needed));
  const std::vector<SqlValue> values = json_to_sql_values(params);
  for (size_t i = 0; i < values.size(); ++i)
    if (bind(stmt, static_cast<int>(i + 1), values[i]) != SQLITE_OK)
      return fail(std::string(sqlite3_errmsg(db)));
  std::vector<Json> rows;
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(std::string(sqlite3_errmsg(db)));
    Json row = Json::object();
    // Rows are objects, so when two columns share a name the later one overwrites the earlier; an
    // alias in the SQL keeps both.
    for (int i = 0; i < columns; ++i) row[names[static_cast<size_t>(i)]] = column_json(stmt, i);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns the number of rows changed. Without parameters `sql` may be a script of several
// statements; with parameters it must be a single one.
Result<int64_t> sql_execute(SqlStore& store, std::string_view sql, std::span<const Json> params) {
  auto held = store.lock();
  sqlite3* db = VESK_TRY(store_ensure_open(store, held));
  // The connection's running total never resets between statements, so the difference from this
  // value is what the call itself changed.
  const sqlite3_int64 before = sqlite3_total_changes64(db);
  if (params.empty()) {
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The message is SQLite's allocation and is copied before being freed. Statements ahead of
      // the failing one have already run.
      std::string error = message ? message : sqlite3_errmsg(db);
      sqlite3_free(message);
      return fail(std::move(error));
    }
    return static_cast<int64_t>(sqlite3_total_changes64(db) - before);
  }
  Statement stmt;
  VESK_TRY(prepare_one(db, sql, stmt));
  if (!stmt.stmt) return int64_t{0};
  const size_t needed = static_cast<size_t>(sqlite3_bind_parameter_count(stmt.stmt));
  if (params.size() != needed)
    return fail(cat("Wrong number of parameters passed to query. Got ", params.size(), ", needed ", needed));
  const std::vector<SqlValue> values = json_to_sql_values(params);
  for (size_t i = 0; i < values.size(); ++i)
    if (bind(stmt.stmt, static_cast<int>(i + 1), values[i]) != SQLITE_OK)
      return fail(std::string(sqlite3_errmsg(db)));
  // Rows are thrown away, but stepping goes on to the end so that the statement completes.
  for (;;) {
    const int rc = sqlite3_step(stmt.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(std::string(sqlite3_errmsg(db)));
  }
  // The connection's count of the last change is left over from an earlier statement when this
  // one changed nothing (a query, a table made).
  if (sqlite3_total_changes64(db) == before) return int64_t{0};
  // This count leaves out changes made by triggers, which the running total includes. One inserted
  // row whose trigger inserts two more gives 1 here and 3 through the script branch.
  return static_cast<int64_t>(sqlite3_changes64(db));
}

}  // namespace vesk_store
