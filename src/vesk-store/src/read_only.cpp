// The read-only connection: opened read-only, query_only on, one statement checked by SQLite,
// an allow-list authorizer and a progress handler that ends the statement at its deadline.
#include "vesk-store/read_only.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include "columns.h"
#include "vesk-pal/text.h"

namespace vesk_store {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;

constexpr int kProgressSteps = 1000;  // virtual machine steps between deadline checks
constexpr int kBusyLimitMs = 5000;

// Pragmas that only read whatever their argument.
constexpr std::array<std::string_view, 16> kReadingPragmas{
    "table_info",  "table_xinfo",      "table_list",    "index_list",    "index_info",    "index_xinfo",
    "foreign_key_list", "foreign_key_check", "collation_list", "function_list", "module_list", "pragma_list",
    "database_list", "compile_options", "integrity_check", "quick_check"};
// Pragmas that read without an argument and set a value with one.
constexpr std::array<std::string_view, 12> kQueryPragmas{
    "user_version", "schema_version", "application_id", "page_count",  "page_size",   "freelist_count",
    "encoding",     "journal_mode",   "auto_vacuum",    "data_version", "foreign_keys", "max_page_count"};

bool listed(std::string_view name, std::span<const std::string_view> list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view p) { return vesk_pal::ascii_iequals(name, p); });
}

int verdict(int action, const char* arg1, const char* arg2) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_FUNCTION:
      return arg2 && vesk_pal::ascii_iequals(arg2, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
      if (!arg1) return SQLITE_DENY;
      if (listed(arg1, kReadingPragmas)) return SQLITE_OK;
      return !arg2 && listed(arg1, kQueryPragmas) ? SQLITE_OK : SQLITE_DENY;
    }
    default: return SQLITE_DENY;
  }
}

// Denials are noted: SQLite reports some of them (a function) as plain errors.
int authorize(void* denied, int action, const char* arg1, const char* arg2, const char*, const char*) {
  const int v = verdict(action, arg1, arg2);
  if (v != SQLITE_OK) *static_cast<bool*>(denied) = true;
  return v;
}

// A nonzero return makes SQLite stop the statement with SQLITE_INTERRUPT, which query reports as
// Interrupted.
int past_deadline(void* deadline) {
  return ReadOnlyDatabase::Clock::now() >= *static_cast<ReadOnlyDatabase::Clock::time_point*>(deadline) ? 1 : 0;
}

// True when the text holds nothing but white space and SQL comments.
bool blank_sql(std::string_view s) {
  // After "select 1; -- note" the rest is " -- note", which counts as blank. After "select 1;;" it
  // is ";", which does not.
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      const size_t end = s.find('\n', i);
      i = end == std::string_view::npos ? s.size() : end + 1;
    } else if (s.substr(i, 2) == "/*") {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;  // SQLite ends an open comment at the end
    } else {
      return false;
    }
  }
  return true;
}

ReadOnlyError refused() { return {ReadOnlyFailure::Refused, {}}; }

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

}  // namespace

ReadOnlyDatabase::ReadOnlyDatabase(sqlite3* db, Clock::time_point deadline) : db_(db), deadline_(deadline) {
  sqlite3_progress_handler(db_, kProgressSteps, past_deadline, &deadline_);
  sqlite3_set_authorizer(db_, authorize, &denied_);
}

ReadOnlyDatabase::~ReadOnlyDatabase() { sqlite3_close_v2(db_); }

vesk_pal::Result<std::unique_ptr<ReadOnlyDatabase>, ReadOnlyError> ReadOnlyDatabase::open(
    const std::filesystem::path& path, Clock::time_point deadline) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  std::string message;
  if (rc != SQLITE_OK) {
    message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  } else if (sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    message = sqlite3_errmsg(db);
  }
  // A failed open can still leave a handle that needs closing. The message was copied out
  // beforehand because its text belongs to that handle.
  if (!message.empty()) {
    sqlite3_close_v2(db);
    return fail(ReadOnlyError{ReadOnlyFailure::Error, cat("打不开数据库 ", path.string(), "：", message)});
  }
  // A lock wait does not run the progress handler, so it gets its own bound: 1,200 ms left gives
  // 1200, 8 seconds gives 5000, and a past deadline gives 0, which means no waiting.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  sqlite3_busy_timeout(db, static_cast<int>(std::clamp<int64_t>(left, 0, kBusyLimitMs)));
  return std::unique_ptr<ReadOnlyDatabase>(new ReadOnlyDatabase(db, deadline));
}

vesk_pal::Result<ReadOnlyRows, ReadOnlyError> ReadOnlyDatabase::query(std::string_view sql, size_t keep) {
  // A short statement may end before the progress handler is first called, so the deadline is also
  // checked here.
  if (Clock::now() >= deadline_) return fail(ReadOnlyError{ReadOnlyFailure::Interrupted, {}});
  denied_ = false;
  Statement s;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), 0, &s.stmt, &tail);
  if (rc == SQLITE_AUTH || denied_) return fail(refused());
  if (rc == SQLITE_INTERRUPT) return fail(ReadOnlyError{ReadOnlyFailure::Interrupted, {}});
  if (rc != SQLITE_OK) return fail(ReadOnlyError{ReadOnlyFailure::Error, sqlite3_errmsg(db_)});
  // SQLite reports success with no statement for text that is empty or only comments.
  if (!s.stmt) return fail(refused());
  const std::string_view rest = tail ? sql.substr(static_cast<size_t>(tail - sql.data())) : std::string_view();
  if (!blank_sql(rest) || !sqlite3_stmt_readonly(s.stmt)) return fail(refused());

  const int columns = sqlite3_column_count(s.stmt);
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(s.stmt, i);
    names.emplace_back(name ? name : "");
  }
  ReadOnlyRows out;
  for (;;) {
    const int step = sqlite3_step(s.stmt);
    if (step == SQLITE_DONE) break;
    if (step == SQLITE_INTERRUPT) return fail(ReadOnlyError{ReadOnlyFailure::Interrupted, {}});
    // A step can recompile the statement after a schema change, which consults the authorizer
    // again.
    if (step == SQLITE_AUTH || (step != SQLITE_ROW && denied_)) return fail(refused());
    if (step != SQLITE_ROW) return fail(ReadOnlyError{ReadOnlyFailure::Error, sqlite3_errmsg(db_)});
    // Rows past keep are still stepped through to be counted: with keep 2 and five rows, rows
    // holds 2 and total is 5.
    if (out.rows.size() < keep) {
      Json row = Json::object();
      // Columns that share a name share a key, so the last one's value stays.
      for (int i = 0; i < columns; ++i) row[names[static_cast<size_t>(i)]] = column_json(s.stmt, i);
      out.rows.push_back(std::move(row));
    }
    ++out.total;
  }
  return out;
}

}  // namespace vesk_store
