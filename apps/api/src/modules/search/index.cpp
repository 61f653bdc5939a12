/*
 * Keeps the sources a rebuild reads behind a mutex and refills the search index from them.
 * setSources replaces the list. rebuild empties the store and upserts every entry the sources
 * emit, all in one transaction. rebuildIfMissing does this only when the store counts no rows.
 */
#include <mutex>

#include "db/database.h"
#include "modules/search/handlers.h"
#include "modules/search/module.h"
#include "modules/search/store.h"

namespace tesela::modules::search {
namespace {

std::vector<Source>& sources() {
  static std::vector<Source> all;
  return all;
}
std::mutex sourcesMutex;

}  // namespace

void index(db::Connection& conn, const Entry& entry, int64_t nowMs) { store::upsert(conn, entry, nowMs); }

void setSources(std::vector<Source> all) {
  std::lock_guard lock(sourcesMutex);
  sources() = std::move(all);
}

int64_t rebuild(db::Connection& conn, int64_t nowMs) {
  std::vector<Source> all;
  {
    std::lock_guard lock(sourcesMutex);
    // The list is copied so the lock is released before the sources run their queries inside the
    // transaction.
    all = sources();
  }
  return conn.transaction([&] {
    store::clear(conn);
    int64_t written = 0;
    for (const auto& source : all)
      source(conn, [&](const Entry& e) {
        store::upsert(conn, e, nowMs);
        ++written;
      });
    return written;
  });
}

int64_t rebuildIfMissing(db::Connection& conn, int64_t nowMs) {
  if (store::count(conn) > 0) return 0;
  return rebuild(conn, nowMs);
}

}  // namespace tesela::modules::search
