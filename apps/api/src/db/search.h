#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tesela::db {
class Connection;
}

// Text search, the same on both engines: a search index family declared by the migrations
// (SQLite: an FTS5 trigram table over the folded text, kept by triggers; PostgreSQL: a trigram
// index over the folded text) and the conditions that use it.
namespace tesela::db::search {

// Lower case without accents: PostgreSQL's unaccent rules for Latin letters and punctuation,
// then ASCII lower case, which is what `tesela_fold` does on PostgreSQL.
std::string fold(std::string_view text);

struct Index {
  std::string table;  // SQLite: the FTS5 table, with the row's `id` and the folded `body`
  std::string text;   // the indexed text as an expression over the searched row
};

// A condition with its bound values, in order.
struct Condition {
  std::string sql;
  std::vector<std::string> values;
};

// Rows whose text contains `needle` anywhere, accents and case aside, as a condition on `idColumn`.
Condition contains(const Connection& conn, const Index& index, const std::string& idColumn, std::string_view needle);

}  // namespace tesela::db::search
