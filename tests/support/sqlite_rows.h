// Reads a query's rows from an SQLite file as texts ("NULL" for NULL), for tests that check
// what a writer left in a database.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolva_test {

inline std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& db, const char* sql) {
  std::vector<std::vector<std::string>> out;
  sqlite3* c = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.string().c_str(), &c, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << db;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(c, sql, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(c);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(s);
  sqlite3_close(c);
  return out;
}

}  // namespace tolva_test
