// Read-only access to a database file for text written by someone other than the project (an
// AI model): its own connection opened read-only with query_only set, one statement that must
// be read-only by SQLite's own judgement, an authorizer that lets through only reads, functions
// and pragmas that read, and a deadline after which the running statement is interrupted.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-store/sql_store.h"

struct sqlite3;

namespace vesk_store {

enum class ReadOnlyFailure {
  Refused,      // the text would write, holds a second statement, or asks for more than reading
  Interrupted,  // the deadline passed while it ran
  Error,        // it could not be opened, compiled or run (the text says why)
};
struct ReadOnlyError {
  ReadOnlyFailure kind = ReadOnlyFailure::Error;
  std::string text;
};

struct ReadOnlyRows {
  uint64_t total = 0;      // rows the statement produced
  std::vector<Json> rows;  // the first of them, keyed by column name in column order
};

class ReadOnlyDatabase {
 public:
  using Clock = std::chrono::steady_clock;
  ~ReadOnlyDatabase();
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  // Opens `path` (URI names allowed) without creating it; nothing done on it can change it.
  // "打不开数据库 {path}：{message}" when it cannot be opened.
  static vesk_pal::Result<std::unique_ptr<ReadOnlyDatabase>, ReadOnlyError> open(const std::filesystem::path& path,
                                                                                  Clock::time_point deadline);

  // Runs one statement, keeping at most `keep` rows and counting the rest. Text after the
  // statement may only be white space and comments.
  vesk_pal::Result<ReadOnlyRows, ReadOnlyError> query(std::string_view sql, size_t keep);

 private:
  explicit ReadOnlyDatabase(sqlite3* db, Clock::time_point deadline);
  sqlite3* db_;
  Clock::time_point deadline_;
  bool denied_ = false;  // the authorizer refused something in the current statement
};

}  // namespace vesk_store
