// The JSON value of one result column, shared by the store's queries and the read-only ones.
#pragma once

#include "vesk-store/sql_store.h"

struct sqlite3_stmt;

namespace vesk_store {

// Integers and finite reals as numbers, texts (invalid UTF-8 replaced), blobs as
// {"$bytes": base64}, NULL and non-finite reals as null.
Json column_json(sqlite3_stmt* stmt, int i);

}  // namespace vesk_store
