// The SQL store: one SQLite database file reached by one connection, opened on first use and
// used by one caller at a time; SQL runs with JSON parameters and gives its rows as JSON
// objects. A restricted store refuses what would reach beyond its own file (ATTACH, DETACH,
// the pragmas that move temporary and data files), so a project's SQL stays in its database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"

struct sqlite3;

namespace vesk_store {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// NULL, Integer, Real, Text or Blob.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, Bytes>;

class SqlStore {
 public:
  SqlStore(std::filesystem::path path, bool restricted);
  ~SqlStore();
  SqlStore(const SqlStore&) = delete;
  SqlStore& operator=(const SqlStore&) = delete;

  const std::filesystem::path& path() const { return path_; }
  bool restricted() const { return restricted_; }

  // The store's mutex: every use of the connection holds it from start to end.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  friend vesk_pal::Result<sqlite3*> store_ensure_open(SqlStore& store,
                                                      const std::unique_lock<std::mutex>& held);

 private:
  const std::filesystem::path path_;
  const bool restricted_;
  std::mutex mutex_;
  sqlite3* connection_ = nullptr;  // under mutex_; open for the rest of the store's life
};

// The open connection, opening it when none is (parent folders made, read-write, created,
// URI names, busy time-out 5000 ms, the authorizer when restricted). A failed open leaves the
// store closed for the next call to try again: "打不开数据库 {path}：{message}".
vesk_pal::Result<sqlite3*> store_ensure_open(SqlStore& store,
                                             const std::unique_lock<std::mutex>& held);

// Runs one statement with positional parameters and gives one object per row, keyed by
// column name in column order. A second statement in the text is refused.
vesk_pal::Result<std::vector<Json>> query_json_rows(SqlStore& store, std::string_view sql,
                                                    std::span<const Json> params);

// Runs SQL for its effect. With parameters: one statement, bound in order, stepped to its end
// (rows it returns are passed over), giving the rows it changed. Without: the whole text as a
// batch of statements, giving how many rows the batch changed.
vesk_pal::Result<int64_t> sql_execute(SqlStore& store, std::string_view sql, std::span<const Json> params);

// Parameters as SQL values: booleans 0/1, integers (above the signed range as Real), floats,
// texts, {"$bytes": base64} as blobs, other arrays and objects as their compact JSON text.
std::vector<SqlValue> json_to_sql_values(std::span<const Json> values);

// The authorizer's verdict on one action (its SQLite action code and first argument): true
// denies it.
bool deny_unsafe_sql(int action, const char* arg1);

}  // namespace vesk_store
