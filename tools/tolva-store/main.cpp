// tolva-store: one statement through the SQL store.
//
//   tolva-store sql DB.db [--restricted] SQL [PARAMS_JSON]
//
// Prints the rows as one compact JSON array. A store made here is unrestricted unless
// --restricted is given (projects always get restricted stores). Errors: the text on stderr,
// exit 1; usage: exit 2.
#include <cstdio>
#include <string>
#include <vector>

#include "vesk-store/sql_store.h"

namespace {

int usage() {
  std::fputs("usage: tolva-store sql DB.db [--restricted] SQL [PARAMS_JSON]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || args[0] != "sql") return usage();
  const std::string db = args[1];
  size_t next = 2;
  bool restricted = false;
  if (args[next] == "--restricted") {
    restricted = true;
    ++next;
  }
  if (next >= args.size() || args.size() - next > 2) return usage();
  const std::string sql = args[next];
  vesk_store::Json params = vesk_store::Json::array();
  if (next + 1 < args.size()) {
    params = vesk_store::Json::parse(args[next + 1], nullptr, false);
    if (params.is_discarded() || !params.is_array()) {
      std::fputs("tolva-store: PARAMS_JSON is no JSON array\n", stderr);
      return 2;
    }
  }
  vesk_store::SqlStore store(db, restricted);
  auto rows = vesk_store::query_json_rows(store, sql, params.get_ref<const vesk_store::Json::array_t&>());
  if (!rows) {
    std::fprintf(stderr, "%s\n", rows.error().c_str());
    return 1;
  }
  vesk_store::Json out(std::move(*rows));
  std::printf("%s\n", out.dump(-1, ' ', false, vesk_store::Json::error_handler_t::replace).c_str());
  return 0;
}
