#pragma once
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "temp_dir.h"

// The databases a store test runs on: a SQLite file always, and a fresh PostgreSQL database too
// when TESELA_TEST_POSTGRES names the administration database of a test cluster (make test
// starts one). Each is dropped with this object.
class TestDatabases {
 public:
  TestDatabases() {
    locations.push_back(dir_.file("test.db"));
    const char* admin = std::getenv("TESELA_TEST_POSTGRES");
    if (!admin || !*admin) return;
    admin_ = admin;
    std::random_device rd;
    name_ = "tesela_cpp_" + std::to_string(rd()) + std::to_string(rd());
    if (!psql("CREATE DATABASE " + name_)) throw std::runtime_error("no se pudo crear la base de prueba en PostgreSQL");
    const auto query = admin_.find('?');
    const std::string base = admin_.substr(0, query);
    locations.push_back(base.substr(0, base.rfind('/') + 1) + name_ +
                        (query == std::string::npos ? "" : admin_.substr(query)));
  }
  ~TestDatabases() {
    if (!name_.empty()) psql("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  TestDatabases(const TestDatabases&) = delete;
  TestDatabases& operator=(const TestDatabases&) = delete;

  std::vector<std::string> locations;

 private:
  bool psql(const std::string& sql) const {
    return std::system(("psql '" + admin_ + "' -qAtc '" + sql + "' >/dev/null").c_str()) == 0;
  }
  TempDir dir_;
  std::string admin_, name_;
};
