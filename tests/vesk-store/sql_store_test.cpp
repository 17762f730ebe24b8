// The SQL store against SQLite files in a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "vesk-store/sql_store.h"

namespace {

namespace fs = std::filesystem;
using vesk_store::Json;
using vesk_store::SqlStore;

// Statements run through a SqlStore on a database in a temporary folder, and the resulting rows or
// error are compared as JSON or text. TempFolder owns that folder and deletes it on destruction,
// so each test declares it before the store, which is then destroyed first. The cases cover how
// values travel in both directions, which statements are accepted, what a restricted store
// refuses, and recovery after a failed open. The last test repeats key cases through the command
// line tool.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/vesk-store-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempFolder() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

// The parameters must be a JSON array: get_ref throws for any other type, which is why the default
// is an empty array and not a null value.
vesk_pal::Result<std::vector<Json>> query(SqlStore& s, const char* sql, Json params = Json::array()) {
  return vesk_store::query_json_rows(s, sql, params.get_ref<const Json::array_t&>());
}

// Turns success and failure alike into one string, so a test can compare either with a single
// expectation and a mismatch shows the actual error.
std::string rows_text(const vesk_pal::Result<std::vector<Json>>& rows) {
  if (!rows) return "error: " + rows.error();
  return Json(*rows).dump();
}

TEST(SqlStore, ColumnValuesAsJson) {
  TempFolder dir;
  SqlStore s(dir / "a.db", false);
  // Unnamed columns take their expression text as key. Blobs become base64 under $bytes, so the
  // single byte FF gives "/w==". JSON has no infinity, so 1e999 comes back as null; of two columns
  // named a the later value wins, in the first one's place; and the invalid UTF-8 byte in 41 FF 42
  // becomes a replacement character.
  const std::pair<const char*, const char*> cases[] = {
      {"select 5, 2.5, null, 'x', cast('abc' as blob) as b",
       R"([{"5":5,"2.5":2.5,"null":null,"'x'":"x","b":{"$bytes":"YWJj"}}])"},
      {"select x'FF' as a, x'FFFF' as b, x'' as c", R"([{"a":{"$bytes":"/w=="},"b":{"$bytes":"//8="},"c":{"$bytes":""}}])"},
      {"select 1e999 as inf, -1e999 as ninf", R"([{"inf":null,"ninf":null}])"},
      {"select 1 as a, 2 as b, 3 as a", R"([{"a":3,"b":2}])"},
      {"select cast(x'41FF42' as text) as t", R"([{"t":"A\uFFFDB"}])"},
      {"select 9223372036854775807 as big, -9223372036854775808 as small",
       R"([{"big":9223372036854775807,"small":-9223372036854775808}])"},
      {"select 1 where 0", "[]"},
  };
  for (auto [sql, expected] : cases) {
    auto rows = query(s, sql);
    // Replacement characters are compared as JSON values, not as escapes.
    EXPECT_EQ(Json(*rows), Json::parse(expected)) << sql << " gave " << rows_text(rows);
  }
}

TEST(SqlStore, ParametersAreBoundByPosition) {
  TempFolder dir;
  SqlStore s(dir / "p.db", false);
  struct Case {
    Json value;
    const char* type;
    Json back;
  };
  // Each case gives the value bound, the SQLite type it must take and the JSON read back. Arrays
  // and plain objects are stored as their compact text, while an object with $bytes becomes a
  // blob: the space in "YW Jj" is ignored, and a $bytes that is no string gives an empty blob.
  // 18446744073709551615 exceeds a signed 64-bit integer and is bound as a real, rounded to 2^64.
  const Case cases[] = {
      {Json(true), "integer", Json(1)},
      {Json(), "null", Json()},
      {Json(1.5), "real", Json(1.5)},
      {Json("it's; drop table t"), "text", Json("it's; drop table t")},
      {Json::array({1, 2}), "text", Json("[1,2]")},
      {Json{{"k", 1}, {"a", "b"}}, "text", Json(R"({"k":1,"a":"b"})")},
      {Json{{"$bytes", "YW Jj"}}, "blob", Json{{"$bytes", "YWJj"}}},
      {Json{{"$bytes", 5}}, "blob", Json{{"$bytes", ""}}},
      {Json(18446744073709551615ull), "real", Json(18446744073709551616.0)},
      {Json(-1), "integer", Json(-1)},
  };
  for (const Case& c : cases) {
    // Both uses of ?1 refer to the same parameter, so one value yields its type and its content.
    auto rows = query(s, "select typeof(?1) as t, ?1 as v", Json::array({c.value}));
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ((*rows)[0]["t"], c.type) << c.value.dump();
    // The dumps are compared because JSON equality treats 1 and 1.0 as equal, while their texts
    // differ.
    EXPECT_EQ((*rows)[0]["v"].dump(), c.back.dump()) << c.value.dump();
  }
  // Named and numbered parameters take their place in SQLite's order.
  EXPECT_EQ(rows_text(query(s, "select :a as a, ?5 as b", Json::array({1, 2, 3, 4, 5}))),
            R"([{"a":1,"b":5}])");
}

TEST(SqlStore, OneStatementWithTheRightNumberOfParameters) {
  TempFolder dir;
  SqlStore s(dir / "n.db", false);
  // Each entry pairs by index with the message in the next array, so the two must be kept in step.
  // Five values for two places are reported as "Got 3", like three values: the count ends at the
  // first surplus one. In "select 1; selec" the second part's own syntax error is reported rather
  // than the rule of one statement.
  const std::pair<const char*, Json> failures[] = {
      {"select 1; select 2", Json::array()},
      {"select ?1, ?2", Json::array({1})},
      {"select ?1, ?2", Json::array({1, 2, 3})},
      {"select ?1, ?2", Json::array({1, 2, 3, 4, 5})},
      {"select 1; selec", Json::array()},
      {"select from", Json::array()},
      {"select * from missing", Json::array()},
  };
  const char* messages[] = {
      "Multiple statements provided",
      "Wrong number of parameters passed to query. Got 1, needed 2",
      "Wrong number of parameters passed to query. Got 3, needed 2",
      "Wrong number of parameters passed to query. Got 3, needed 2",
      "near \"selec\": syntax error",
      "near \"from\": syntax error",
      "no such table: missing",
  };
  for (size_t i = 0; i < std::size(failures); ++i)
    EXPECT_EQ(rows_text(query(s, failures[i].first, failures[i].second)),
              std::string("error: ") + messages[i]);
  // Blank space and comments after the semicolon do not count as a second statement.
  EXPECT_EQ(rows_text(query(s, "select 1 as one;  \n-- done\n /* really */ ")), R"([{"one":1}])");
  EXPECT_EQ(rows_text(query(s, "create table t(a, b)")), "[]");
  EXPECT_EQ(rows_text(query(s, "insert into t values (?1, ?2)", Json::array({1, "x"}))), "[]");
  EXPECT_EQ(rows_text(query(s, "select * from t")), R"([{"a":1,"b":"x"}])");
  // A step error (a constraint) leaves the store usable.
  ASSERT_TRUE(query(s, "create table u(a unique)"));
  // Two equal values in one insert: SQLite undoes the whole statement, so the first row disappears
  // too and the count below is 0.
  EXPECT_EQ(rows_text(query(s, "insert into u values (1), (1)")),
            "error: UNIQUE constraint failed: u.a");
  EXPECT_EQ(rows_text(query(s, "select count(*) as n from u")), R"([{"n":0}])");
}

TEST(SqlStore, RestrictedStoresStayInTheirFile) {
  TempFolder dir;
  const std::string other = (dir / "other.db").string();
  SqlStore r(dir / "r.db", true);
  const std::string refused[] = {
      "ATTACH '" + other + "' AS x",
      "DETACH x",
      "PRAGMA temp_store_directory = '/tmp'",
      "pragma Data_Store_Directory='/tmp'",
  };
  for (const std::string& sql : refused) {
    auto rows = vesk_store::query_json_rows(r, sql, {});
    ASSERT_FALSE(rows) << sql;
    EXPECT_NE(rows.error().find("not authorized"), std::string::npos) << sql << ": " << rows.error();
  }
  // VACUUM INTO attaches its target while it runs, and is refused there.
  auto vacuum = vesk_store::query_json_rows(r, "VACUUM INTO '" + other + "'", {});
  ASSERT_FALSE(vacuum);
  EXPECT_EQ(vacuum.error(), "authorization denied");
  EXPECT_FALSE(fs::exists(other));
  ASSERT_TRUE(query(r, "create table t(a integer)"));
  EXPECT_EQ(rows_text(query(r, "PRAGMA user_version")), R"([{"user_version":0}])");
  EXPECT_EQ(rows_text(query(r, "PRAGMA table_info(t)")),
            R"([{"cid":0,"name":"a","type":"INTEGER","notnull":0,"dflt_value":null,"pk":0}])");
  // Calls the check directly, where true means refuse. It has to cope with a null argument, which
  // no statement above shows on its own.
  EXPECT_TRUE(vesk_store::deny_unsafe_sql(0, nullptr));
  EXPECT_TRUE(vesk_store::deny_unsafe_sql(34, nullptr));
  EXPECT_FALSE(vesk_store::deny_unsafe_sql(19, "table_info"));

  SqlStore open(dir / "o.db", false);
  // The same ATTACH that was refused above succeeds on an unrestricted store and creates the other
  // file, which shows that the restriction made the difference.
  EXPECT_TRUE(vesk_store::query_json_rows(open, "ATTACH '" + other + "' AS x", {}));
  EXPECT_TRUE(fs::exists(other));
}

TEST(SqlStore, AFailedOpenIsTriedAgain) {
  TempFolder dir;
  // The parent is a file, so no folder can be made there.
  std::ofstream(dir / "blocked") << "x";
  // Constructing the store reports nothing; the open error comes with the first query.
  SqlStore s(dir / "blocked" / "d.db", false);
  auto rows = query(s, "select 1 as one");
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error(), "打不开数据库 " + (dir / "blocked" / "d.db").string() + "：unable to open database file");
  // With the file out of the way, the same store object opens on its next query and creates both
  // the folder and the database, so the earlier failure was not remembered.
  fs::remove(dir / "blocked");
  EXPECT_EQ(rows_text(query(s, "select 1 as one")), R"([{"one":1}])");
  EXPECT_TRUE(fs::exists(dir / "blocked" / "d.db"));
}

TEST(SqlStore, ToolRunsTheAcceptanceStatements) {
  TempFolder dir;
  const std::string db = (dir / "s.db").string();
  using tolva_test::run_program;
  auto r = run_program("tolva-store", {"sql", db, "--restricted", "ATTACH '" + (dir / "x.db").string() + "' AS x"});
  // The tool exits with 1 when the statement fails, its message going to the error output, and
  // with 2 when the arguments themselves are unusable.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("not authorized"), std::string::npos) << r.err;
  r = run_program("tolva-store", {"sql", db, "--restricted", "PRAGMA user_version"});
  EXPECT_EQ(r.out, "[{\"user_version\":0}]\n");
  r = run_program("tolva-store", {"sql", db, "select 1; select 2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Multiple statements provided\n");
  r = run_program("tolva-store", {"sql", db, "select ?1, ?2", "[1,2,3]"});
  EXPECT_EQ(r.err, "Wrong number of parameters passed to query. Got 3, needed 2\n");
  r = run_program("tolva-store", {"sql", db, "select 5, 2.5, null, 'x', cast('abc' as blob) as b"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, R"([{"5":5,"2.5":2.5,"null":null,"'x'":"x","b":{"$bytes":"YWJj"}}])" "\n");
  // Two kinds of unusable arguments: no statement at all, and parameters that are valid JSON but
  // an object instead of an array.
  EXPECT_EQ(run_program("tolva-store", {"sql", db}).exit_code, 2);
  EXPECT_EQ(run_program("tolva-store", {"sql", db, "select 1", "{}"}).exit_code, 2);
}

}  // namespace
