#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/database.h"

namespace tesela::db {

// A row type's columns, each declared once beside the field it fills: the SELECT list and the
// reader come from the same declaration, so they cannot drift apart.
//   Columns<User>().add("u.id", &User::id).add("u.mfa_enrolled_at IS NOT NULL", &User::mfaEnrolled)
// Fields may be std::string, int64_t, bool (non-zero) and their std::optional forms (NULL).
template <typename Row>
class Columns {
 public:
  template <typename T>
  Columns&& add(std::string sql, T Row::*field) && {
    add(std::move(sql), field);
    return std::move(*this);
  }
  template <typename T>
  Columns& add(std::string sql, T Row::*field) & {
    list_ += (list_.empty() ? "" : ", ") + sql;
    readers_.push_back([field](Row& row, const Statement& st, int c) { row.*field = read<T>(st, c); });
    return *this;
  }

  // "a, b, c" for SELECT.
  const std::string& list() const { return list_; }
  Row read(const Statement& st) const {
    Row row;
    for (size_t c = 0; c < readers_.size(); ++c) readers_[c](row, st, static_cast<int>(c));
    return row;
  }

 private:
  template <typename T>
  static T read(const Statement& st, int c) {
    if constexpr (std::is_same_v<T, std::string>) return st.text(c);
    else if constexpr (std::is_same_v<T, int64_t>) return st.int64(c);
    else if constexpr (std::is_same_v<T, bool>) return st.int64(c) != 0;
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) return st.optionalText(c);
    else if constexpr (std::is_same_v<T, std::optional<int64_t>>)
      return st.isNull(c) ? std::nullopt : std::optional<int64_t>(st.int64(c));
    else static_assert(sizeof(T) == 0, "tipo de columna no admitido");
  }

  std::string list_;
  std::vector<std::function<void(Row&, const Statement&, int)>> readers_;
};

}  // namespace tesela::db
